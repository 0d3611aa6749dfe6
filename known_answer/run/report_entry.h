#pragma once

// The report's header and entries, laid out member by member as the member table lists them.

#include "known_answer/run/parallel_for.h"
#include "known_answer/run/program_info.h"
#include "known_answer/run/report_json.h"
#include "known_answer/run/run_objects.h"

namespace dkgvec::kat {

// Every header member before "entries": the program's constants.
Json HeaderJSON(const ProgramInfo& program);

// The entry of a finished run: its configuration, seeds and the report hash of every object,
// the parties' hashes spread with `parties`.
Json EntryJSON(const RunObjects& run, const ParallelFor& parties = Sequential);

}  // namespace dkgvec::kat
