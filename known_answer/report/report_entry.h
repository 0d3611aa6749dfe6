#pragma once

// The report's header and entries, laid out member by member as the member table lists them,
// and the entry of a whole run of either protocol.

#include "known_answer/report/entry_hashes.h"
#include "known_answer/report/report_json.h"
#include "known_answer/report/streamed_entry.h"
#include "known_answer/run/entry_run.h"
#include "known_answer/run/parallel_for.h"
#include "known_answer/run/program_info.h"
#include "known_answer/run/run_objects.h"

namespace dkgvec::kat {

// Every header member before "entries": the program's constants.
Json HeaderJSON(const ProgramInfo& program);

// The entry of a finished run: its configuration, seeds and the report hash of every object,
// the parties' hashes spread with `parties`.
Json EntryJSON(const RunObjects& run, const ParallelFor& parties = Sequential);
// The entry with those hashes.
Json EntryJSON(const EntryHashes& run);

// The report's entry for (t, n): the whole run, hashed, each object as soon as it is made
// (StreamedHashes). Where that run fails, the run step by step (RunEntry) gives the error, the
// one it reports.
template <RunProtocol P>
errors::Result<Json> ReportEntry(int t, int n, const ParallelFor& parties = Sequential) {
  if (std::optional<EntryHashes> h = StreamedHashes<P>(t, n, parties)) return EntryJSON(*h);
  DKGVEC_TRY_ASSIGN(const EntryRun<P> run, RunEntry<P>(t, n, {}, {}, parties));
  return EntryJSON(Objects(run), parties);
}

}  // namespace dkgvec::kat
