#pragma once

// The two generators as dkgtrace reaches them: by name, and through their shared runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "known_answer/feldman/feldman_run.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/report/report_json.h"
#include "known_answer/run/parallel_for.h"
#include "known_answer/run/program_info.h"
#include "known_answer/run/run_objects.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

using kat::Protocol;

// Every program, in the order the tools list and run them.
inline constexpr Protocol kProtocols[] = {Protocol::Feldman, Protocol::Pedersen};

// The one place where the choice of a program becomes its protocol's run traits: calls f with
// feldman::Feldman or pedersen::Pedersen, whose kProgram is the program's record.
template <class F>
decltype(auto) WithProtocol(Protocol p, F&& f) {
  if (p == Protocol::Feldman) return std::forward<F>(f)(feldman::Feldman{});
  return std::forward<F>(f)(pedersen::Pedersen{});
}

// "feldvec or pedvec", for messages that list the programs.
std::string ProgramNames();

// The configurations the tools run and read: 1 <= t < n <= kMaxN.
inline constexpr int kMaxN = 64;
constexpr bool ConfigurationInRange(int64_t t, int64_t n) { return 1 <= t && t < n && n <= kMaxN; }

std::optional<Protocol> ParseProgram(std::string_view name);
const kat::ProgramInfo& Info(Protocol p);

// Told which round a party has reached: round 1 after sender i's, round 2 before receiver j's.
using RunProgress = std::function<void(int round, int party)>;

// The objects of the program's whole run for (t, n), or the failure that stopped it.
errors::Result<kat::RunObjects> RunObjectsOf(Protocol p, int t, int n,
                                             const RunProgress& progress = {});

// The program's report entry for (t, n), and its whole report byte for byte as the program
// writes it.
errors::Result<kat::Json> ReportEntry(Protocol p, int t, int n,
                                      const kat::ParallelFor& parties = kat::Sequential);
errors::Result<std::string> OwnReportText(Protocol p);

}  // namespace dkgvec::dkgtrace
