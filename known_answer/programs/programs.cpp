#include "known_answer/programs/programs.h"

#include "known_answer/feldman/feldman_run.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/program/driver.h"
#include "known_answer/report/report_entry.h"

namespace dkgvec::dkgtrace {

std::optional<Protocol> ParseProgram(std::string_view name) {
  if (name == feldman::Program().name) return Protocol::Feldman;
  if (name == pedersen::Program().name) return Protocol::Pedersen;
  return std::nullopt;
}

const kat::ProgramInfo& Info(Protocol p) {
  return p == Protocol::Feldman ? feldman::Program() : pedersen::Program();
}

errors::Result<kat::RunObjects> RunObjectsOf(Protocol p, int t, int n,
                                             const RunProgress& progress) {
  kat::Round1Hook round1;
  kat::Round2Hook round2;
  if (progress) {
    round1 = [&](int i) { progress(1, i); };
    round2 = [&](int j, protocols::common::ReceivedMessages&) { progress(2, j); };
  }
  if (p == Protocol::Feldman) {
    DKGVEC_TRY_ASSIGN(const feldman::Run run,
                      kat::RunEntry<feldman::Feldman>(t, n, round2, round1));
    return feldman::Objects(run);
  }
  DKGVEC_TRY_ASSIGN(const pedersen::Run run,
                    kat::RunEntry<pedersen::Pedersen>(t, n, round2, round1));
  return pedersen::Objects(run);
}

errors::Result<kat::Json> ReportEntry(Protocol p, int t, int n, const kat::ParallelFor& parties) {
  return p == Protocol::Feldman ? kat::ReportEntry<feldman::Feldman>(t, n, parties)
                                : kat::ReportEntry<pedersen::Pedersen>(t, n, parties);
}

errors::Result<std::string> OwnReportText(Protocol p) {
  return kat::ReportText(Info(p), [p](int t, int n) { return ReportEntry(p, t, n); });
}

}  // namespace dkgvec::dkgtrace
