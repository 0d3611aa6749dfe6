#include "cmd/dkgtrace/accumulate_command.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>

#include "cmd/dkgtrace/decimal.h"
#include "cmd/dkgtrace/usage.h"
#include "known_answer/accumulate/accumulate.h"
#include "known_answer/accumulate/progress_bar.h"
#include "known_answer/accumulate/shipped_digests.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_file.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::dkgtrace {

const char* const kAccumulateSynopsis =
    "dkgtrace accumulate feldvec|pedvec [--max-n K] [--jobs J] [--dump FILE] [--check [SHIPPED]]";

const char* const kAccumulateHelp =
    R"(accumulate: runs every configuration 1 <= t < n <= K (K in 2..64, default 16) exactly as the
  generator runs an entry of its report, with the same master constant, domain prefixes and
  seed derivation for that (t, n), in the order n = 2, 3, ..., K and, within one n,
  t = 1, 2, ..., n-1. Each entry gives one record: the entry's text byte for byte as it stands
  in the generator's report, from its "{" to its "}" (members indented by 6 spaces, the
  closing brace by 4: an element of "entries"; not the indentation before the "{" nor a comma
  after the "}"), followed by one line feed. Writes one line "n=N HEX" per n, HEX being the
  SHA-256 of the records of that n in order, as soon as that n is done, then one line
  "all HEX", the SHA-256 of all records in order, to standard output; a run stopped by
  SIGINT, SIGTERM or SIGHUP keeps the lines written, and a FILE as it was. FILE, if given,
  receives all records in order, so that its SHA-256 is the last digest; it is opened before
  the run and written as the programs write their reports (through a temporary file renamed
  over it at the end; a device or pipe in place), so that a failed run or write leaves a file
  at FILE as it was.
  J worker threads (1..1024; by default as many as the processors the process may run on, its
  CPU affinity as taskset sets it) run the entries and the parties within them; the digests
  are the same for every J. On a terminal, standard error shows a progress bar, cleared
  before each line of digests and at the end; its estimate of the time left weighs each entry
  by its expected cost. The digests are defined, with their values for K = 4, in
  docs/implementers-guide.md (section 10).
  --check compares the digests with those of SHIPPED, a file laid out as kat/accumulated.json
  (by default the one installed with dkgtrace, kat/accumulated.json in its documentation
  directory, or else the one of the source tree it was built from): every n up to K, and the
  final digest when SHIPPED has a run of K. SHIPPED is read before the run, with the bounds of
  any input (a file that cannot be read or lacks a digest of an n up to K is status 2);
  standard error says whether every digest agrees or which ones differ (status 1).
)";

namespace {

constexpr int kDefaultMaxN = 16;

// The shipped digests for --check without a file: those installed with this program, when it
// runs from an installed tree, else those of the source tree it was built from. Both paths are
// fixed at build time (the first relative to the program's own file), never taken from the
// environment.
std::string shippedAccumulated() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed =
        self.parent_path() / DKGVEC_INSTALLED_KAT_FROM_BIN / "accumulated.json";
    if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal();
  }
  return DKGVEC_SHIPPED_ACCUMULATED;
}

}  // namespace

int UsableProcessors() {
  // The affinity mask, in a set large enough for any machine's processors.
  const unsigned hardware = std::max(std::thread::hardware_concurrency(), 1u);
  for (std::size_t cpus = std::max<std::size_t>(hardware, CPU_SETSIZE); cpus <= (1u << 20);
       cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool got = sched_getaffinity(0, size, set) == 0;
    const int e = errno;
    const int count = got ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got) return std::clamp(count, 1, kMaxJobs);
    if (e != EINVAL) break;  // EINVAL: the set is smaller than the kernel's
  }
  return std::clamp(static_cast<int>(hardware), 1, kMaxJobs);
}

namespace {

struct AccumulateArguments {
  Protocol program;
  int maxN = kDefaultMaxN;
  int jobs = 0;
  std::optional<std::string> dump;
  std::optional<std::string> check;  // the file of digests to check against
};

int usageError(std::ostream& err, const std::string& msg) {
  return UsageError(err, "accumulate", msg);
}

// The arguments, or the exit status of a usage error already said on err.
std::variant<AccumulateArguments, int> parseArguments(const std::vector<std::string>& args,
                                                      std::ostream& err) {
  if (args.size() < 2) return usageError(err, "needs a program: " + ProgramNames());
  const std::optional<Protocol> p = ProgramArgument(err, "accumulate", args[1]);
  if (!p) return kExitFailed;
  AccumulateArguments a{*p, kDefaultMaxN, UsableProcessors(), std::nullopt, std::nullopt};
  for (std::size_t i = 2; i < args.size(); i += 2) {
    const std::string& opt = args[i];
    if (opt == "--check") {
      // Its value is optional: the next argument, unless it is an option ("./--x" for a file of
      // that name).
      const bool valued = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
      a.check = valued ? args[i + 1] : shippedAccumulated();
      i -= valued ? 0 : 1;
      continue;
    }
    if (opt != "--max-n" && opt != "--jobs" && opt != "--dump")
      return usageError(err, "unknown argument \"" + opt + "\"");
    if (i + 1 == args.size()) return usageError(err, opt + " needs a value");
    const std::string& value = args[i + 1];
    if (opt == "--dump") {
      a.dump = value;
      continue;
    }
    const std::optional<int> v = ParseDecimal(value);
    if (!v) return usageError(err, opt + " is not a decimal integer: \"" + value + "\"");
    if (opt == "--max-n" && (*v < kMinAccumulatedN || *v > kMaxN))
      return usageError(err, "--max-n must be in " + std::to_string(kMinAccumulatedN) + ".." +
                                 std::to_string(kMaxN) + ", got " + value);
    if (opt == "--jobs" && (*v < 1 || *v > kMaxJobs))
      return usageError(err, "--jobs must be in 1.." + std::to_string(kMaxJobs) + ", got " + value);
    (opt == "--max-n" ? a.maxN : a.jobs) = *v;
  }
  return a;
}

struct Timed {
  errors::Result<Accumulated> result;
  double seconds;
};

// The entries run and folded, with a progress bar on err when asked, each record written to
// dump when it is open, and each n's line written to out as soon as that n is done, so that a
// run stopped by a signal keeps what it computed (a FILE is then left as it was: its temporary
// file is removed).
Timed runEntries(const AccumulateArguments& a, kat::ReportFile* dump, std::ostream& out,
                 std::ostream& err, bool progress) {
  std::optional<ProgressBar> bar;
  if (progress) {
    const std::vector<Configuration> order = AccumulationOrder(a.maxN);
    double weight = 0;
    for (const Configuration& c : order) weight += EntryCost(c);
    bar.emplace(err, order.size(), weight);
  }
  AccumulateHooks hooks;
  if (bar) hooks.computed = [&](const Configuration& c) { bar->Done(EntryCost(c)); };
  if (dump) hooks.record = [&](std::string_view r) { return dump->Write(r); };
  hooks.completed = [&](int n, const Digest& d) {
    // Standard output may be the terminal the bar is drawn on.
    if (bar) bar->Clear();
    out << "n=" << n << " " << hash::Hex(d) << "\n";
    out.flush();
  };
  const EntrySource entry = [prog = a.program](int t, int n, const kat::ParallelFor& parties) {
    return ReportEntry(prog, t, n, parties);
  };
  const auto start = std::chrono::steady_clock::now();
  errors::Result<Accumulated> result = Accumulate(entry, a.maxN, a.jobs, hooks);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (bar) bar->Finish();
  return {std::move(result), seconds};
}

void writeDigests(const AccumulateArguments& a, const Accumulated& acc, double seconds,
                  std::ostream& out, std::ostream& err) {
  out << "all " << hash::Hex(acc.all) << "\n";
  char summary[160];
  std::snprintf(summary, sizeof summary, "%d entries, n up to %d, in %.2f s on %d threads",
                acc.entries, a.maxN, seconds, a.jobs);
  err << "dkgtrace accumulate " << Info(a.program).name << ": " << summary << "\n";
}

int failed(std::ostream& err, const errors::Error& e) {
  err << "dkgtrace accumulate: " << e.Text() << "\n";
  return kExitFailed;
}

// The outcome of --check, on err, and its exit status.
int checked(const AccumulateArguments& a, const ShippedDigests& shipped, const Accumulated& acc,
            std::ostream& err) {
  const std::string who = "dkgtrace accumulate " + std::string(Info(a.program).name) + ": ";
  const std::vector<std::string> differ = DigestDifferences(shipped, acc);
  if (differ.empty()) {
    err << who << "check: the digests of n = 2.." << a.maxN << (shipped.all ? " and all" : "")
        << " agree with " << shipped.label << "\n";
    if (!shipped.all)
      err << who << "check: " << shipped.label << " has no run of K = " << a.maxN
          << ", so the final digest is not checked\n";
    return kExitDone;
  }
  err << who << "check: " << differ.size() << " of the digests "
      << (differ.size() == 1 ? "differs" : "differ") << ":\n";
  for (const std::string& line : differ) err << "  " << line << "\n";
  return kExitValueDiffers;
}

}  // namespace

int AccumulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool progress) {
  if (AsksForHelp(args, {"--max-n", "--jobs", "--dump"}))
    return WriteVerbUsage(out, kAccumulateSynopsis, kAccumulateHelp);
  std::variant<AccumulateArguments, int> parsed = parseArguments(args, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const AccumulateArguments& a = std::get<AccumulateArguments>(parsed);

  // FILE is opened first, so that one that cannot be written fails before the run, and written
  // as the programs write their reports: an existing file is replaced only once every record is
  // in, and is left as it was when the run or a write fails.
  // So is the file to check against: one that cannot be read fails before the run.
  std::optional<ShippedDigests> shipped;
  if (a.check) {
    errors::Result<ShippedDigests> read = ReadShippedDigests(*a.check, a.program, a.maxN);
    if (!read.ok()) return failed(err, read.error());
    shipped = std::move(read).value();
  }
  kat::ReportFile dump;
  if (a.dump)
    if (const errors::Error e = dump.Open(*a.dump)) return failed(err, e);
  const Timed run = runEntries(a, a.dump ? &dump : nullptr, out, err, progress);
  if (!run.result.ok()) return failed(err, run.result.error());
  if (a.dump)
    if (const errors::Error e = dump.Commit()) return failed(err, e);
  writeDigests(a, run.result.value(), run.seconds, out, err);
  return shipped ? checked(a, *shipped, run.result.value(), err) : kExitDone;
}

}  // namespace dkgvec::dkgtrace
