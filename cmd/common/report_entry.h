#pragma once

// The report's header and entries, laid out member by member as the member table lists them.

#include "cmd/common/parallel_for.h"
#include "cmd/common/program_info.h"
#include "cmd/common/report_json.h"
#include "cmd/common/run_objects.h"

namespace kat {

// Every header member before "entries": the program's constants.
Json HeaderJSON(const ProgramInfo& program);

// The entry of a finished run: its configuration, seeds and the report hash of every object,
// the parties' hashes spread with `parties`.
Json EntryJSON(const RunObjects& run, const ParallelFor& parties = Sequential);

}  // namespace kat
