#include "cmd/dkgtrace/accumulate_command.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

#include "cmd/dkgtrace/accumulate.h"
#include "cmd/dkgtrace/decimal.h"
#include "cmd/dkgtrace/programs.h"
#include "cmd/dkgtrace/progress_bar.h"
#include "cmd/dkgtrace/work_pool.h"
#include "known_answer/run/report_file.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::dkgtrace {

const char* const kAccumulateUsage =
    R"(accumulate: runs every configuration 1 <= t < n <= K (K in 2..64, default 16) exactly as the
  generator runs an entry of its report, with the same master constant, domain prefixes and
  seed derivation for that (t, n), in the order n = 2, 3, ..., K and, within one n,
  t = 1, 2, ..., n-1. Each entry gives one record: the entry's text byte for byte as it stands
  in the generator's report, from its "{" to its "}" (members indented by 6 spaces, the
  closing brace by 4: an element of "entries"; not the indentation before the "{" nor a comma
  after the "}"), followed by one line feed. Writes one line "n=N HEX" per n, as soon as that n
  is done, HEX being the
  SHA-256 of the records of that n in order, then one line "all HEX", the SHA-256 of all
  records in order, to standard output. FILE, if given, receives all records in order, so
  that its SHA-256 is the last digest; it is opened before the run and written as the
  programs write their reports (through a temporary file renamed over it at the end; a
  device or pipe in place), so that a failed run or write leaves a file at FILE as it was.
  J worker threads (1..1024, default: the hardware threads) run the entries and the parties
  within them; the digests are the same for every J. On a terminal, standard error shows a
  progress bar. The digests are defined, with their values for K = 4, in
  docs/implementers-guide.md (section 10).
  Exit status: 0 done; 1 FILE (the operation, FILE and the reason on standard error) or
  standard output cannot be written, or the system refuses a thread; 2 bad arguments; 3 an
  entry's run failed (its configuration and message on standard error).
)";

namespace {

constexpr int kDefaultMaxN = 16;
// More than any machine here has hardware threads, and well within what a process may start.
constexpr int kMaxJobs = 1024;

int argumentError(std::ostream& err, const std::string& msg) {
  err << "dkgtrace accumulate: " << msg << "\n";
  return 2;
}

int hardwareThreads() {
  const unsigned h = std::thread::hardware_concurrency();
  return h == 0 ? 1 : static_cast<int>(std::min(h, static_cast<unsigned>(kMaxJobs)));
}

// Expected cost of one entry, for the progress estimate only: the rings, then per party a
// session and its round 1 (about n + t polynomial products), and round 2 against every sender's
// t commitments. Fitted roughly to single-entry timings from t=2 n=3 to t=63 n=64.
double expectedCost(const Configuration& c) {
  return 300.0 + static_cast<double>(c.n) * (32.0 + c.t + static_cast<double>(c.n) * (4.0 + c.t));
}

}  // namespace

int AccumulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool progress) {
  if (args.size() < 2) return argumentError(err, "needs a program: feldvec or pedvec");
  const std::optional<Protocol> p = ParseProgram(args[1]);
  if (!p) return argumentError(err, "unknown program \"" + args[1] + "\": feldvec or pedvec");
  int maxN = kDefaultMaxN;
  int jobs = hardwareThreads();
  std::optional<std::string> dumpPath;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    const std::string& opt = args[i];
    if (opt != "--max-n" && opt != "--jobs" && opt != "--dump")
      return argumentError(err, "unknown argument \"" + opt + "\"");
    if (i + 1 == args.size()) return argumentError(err, opt + " needs a value");
    const std::string& value = args[i + 1];
    if (opt == "--dump") {
      dumpPath = value;
      continue;
    }
    const std::optional<int> v = ParseDecimal(value);
    if (!v) return argumentError(err, opt + " is not a decimal integer: \"" + value + "\"");
    if (opt == "--max-n" && (*v < kMinAccumulatedN || *v > kMaxN))
      return argumentError(err, "--max-n must be in " + std::to_string(kMinAccumulatedN) + ".." +
                                    std::to_string(kMaxN) + ", got " + value);
    if (opt == "--jobs" && (*v < 1 || *v > kMaxJobs))
      return argumentError(err,
                           "--jobs must be in 1.." + std::to_string(kMaxJobs) + ", got " + value);
    (opt == "--max-n" ? maxN : jobs) = *v;
  }

  // FILE is opened first, so that one that cannot be written fails before the run, and written
  // as the programs write their reports: an existing file is replaced only once every record is
  // in, and is left as it was when the run or a write fails.
  kat::ReportFile dump;
  if (dumpPath)
    if (const errors::Error e = dump.Open(*dumpPath)) {
      err << "dkgtrace accumulate: " << e.Text() << "\n";
      return 1;
    }

  const std::vector<Configuration> order = AccumulationOrder(maxN);
  std::optional<ProgressBar> bar;
  if (progress) {
    std::vector<double> weights;
    for (const Configuration& c : order) weights.push_back(expectedCost(c));
    bar.emplace(err, std::move(weights));
  }
  AccumulateHooks hooks;
  if (bar) hooks.folded = [&](int done) { bar->Update(done); };
  errors::Error dumpFailure;
  if (dumpPath) hooks.record = [&](std::string_view r) { return dumpFailure = dump.Write(r); };
  // Each line as soon as its n is done, so that a run stopped by a signal keeps what it
  // computed (a FILE is then left as it was: its temporary file is removed).
  hooks.completed = [&](int n, const Digest& d) {
    out << "n=" << n << " " << hash::Hex(d) << "\n";
    out.flush();
  };

  const EntrySource entry = [prog = *p](int t, int n, const kat::ParallelFor& parties) {
    return ReportEntry(prog, t, n, parties);
  };
  const auto start = std::chrono::steady_clock::now();
  const errors::Result<Accumulated> result = Accumulate(entry, maxN, jobs, hooks);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (bar) bar->Finish();
  if (!result.ok()) {
    err << "dkgtrace accumulate: " << result.error().Text() << "\n";
    return dumpFailure || result.error().Is(ErrThreadStart) ? 1 : 3;
  }
  const Accumulated& acc = result.value();
  if (dumpPath)
    if (const errors::Error e = dump.Commit()) {
      err << "dkgtrace accumulate: " << e.Text() << "\n";
      return 1;
    }

  out << "all " << hash::Hex(acc.all) << "\n";
  char summary[160];
  std::snprintf(summary, sizeof summary, "%d entries, n up to %d, in %.2f s on %d threads",
                acc.entries, maxN, seconds, jobs);
  err << "dkgtrace accumulate " << Info(*p).name << ": " << summary << "\n";
  return 0;
}

}  // namespace dkgvec::dkgtrace
