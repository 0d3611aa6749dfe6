/*
 * Maps a protocol chosen at run time to the code compiled for it. WithProtocol calls a generic
 * lambda with a value whose type P selects the kProgram, RunEntry or ReportEntry to use, so
 * callers need only a Protocol. ParseProgram and ProgramNames both go by the names in those
 * records.
 */
#include "known_answer/programs/programs.h"

#include "known_answer/program/driver.h"
#include "known_answer/report/report_entry.h"

namespace dkgvec::dkgtrace {

std::optional<Protocol> ParseProgram(std::string_view name) {
  for (const Protocol p : kProtocols)
    if (name == Info(p).name) return p;
  return std::nullopt;
}

const kat::ProgramInfo& Info(Protocol p) {
  // The explicit return type keeps this a reference to the static record; a deduced one would
  // return a copy.
  return WithProtocol(p, []<class P>(P) -> const kat::ProgramInfo& { return P::kProgram; });
}

std::string ProgramNames() {
  std::string names;
  for (const Protocol p : kProtocols) {
    if (!names.empty()) names += " or ";
    names += Info(p).name;
  }
  return names;
}

errors::Result<kat::RunObjects> RunObjectsOf(Protocol p, int t, int n,
                                             const RunProgress& progress) {
  kat::Round1Hook round1;
  kat::Round2Hook round2;
  // Without a progress callback both hooks stay empty. With one, it receives the round number and
  // the party index.
  if (progress) {
    round1 = [&](int i) { progress(1, i); };
    round2 = [&](int j, protocols::common::ReceivedMessages&) { progress(2, j); };
  }
  // The result type is spelled out because the body returns either an error, through the macro, or
  // the run's objects.
  return WithProtocol(p, [&]<class P>(P) -> errors::Result<kat::RunObjects> {
    DKGVEC_TRY_ASSIGN(const kat::EntryRun<P> run, kat::RunEntry<P>(t, n, round2, round1));
    return kat::Objects(run);
  });
}

errors::Result<kat::Json> ReportEntry(Protocol p, int t, int n, const kat::ParallelFor& parties) {
  return WithProtocol(p, [&]<class P>(P) { return kat::ReportEntry<P>(t, n, parties); });
}

errors::Result<std::string> OwnReportText(Protocol p) {
  return kat::ReportText(Info(p), [p](int t, int n) { return ReportEntry(p, t, n); });
}

}  // namespace dkgvec::dkgtrace
