/*
 * Parses a trace command line, runs the named program's computation for the given (T, N), and
 * streams the resulting JSON trace to standard output or to a file. parseArguments yields either
 * checked arguments or an exit status whose message is already on err, so TraceCommand only has to
 * return it. TraceCommand then opens OUT, obtains the run's objects and hands both to
 * WriteTraceCommand, which chooses between Abort and Commit once the writing ends. Both phases
 * draw on one Progress line, which is cleared before the messages that follow them.
 */
#include "cmd/dkgtrace/trace_command.h"

#include <optional>
#include <ostream>
#include <variant>

#include "cmd/dkgtrace/decimal.h"
#include "cmd/dkgtrace/output_buffer.h"
#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/programs/programs.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

const char* const kTraceSynopsis =
    "dkgtrace trace feldvec|pedvec T N [OUT] [--party I] [--no-wire]";

// The upper bound is spelled out as 64 here, while parseArguments builds its range message from
// kMaxN, so a change to one needs a change to the other.
const char* const kTraceHelp =
    R"(trace: runs the generator's computation for one (T, N), 1 <= T < N <= 64, with the same
  master constant and domain prefixes as its report, through the same run as the program, and
  writes every value in the order it is computed as one indented JSON document to OUT
  (standard output without OUT), as it goes:
    program, t, n, master_constant_hex, master_prefix, party_prefix, master_seed_hex
    matrices[]     A (and B for pedvec): tag and tag_hex (pedvec), key_hex, root_h0_hex (the
                   root H0 of the key's BLAKE2Xb stream), stream_head_hex (the stream's first
                   64 bytes), first_candidates (the first 16 uniform candidates, 8 bytes
                   big-endian masked to 49 bits, each with rejected: value >= Q),
                   sampler_stats, first_poly (A[0][0] as drawn, "coeffs", and after the forward
                   transform, before the Montgomery form, "ntt"), wire_hex (the matrix's wire
                   bytes, which the report hashes) and a_hash_hex / b_hash_hex
    gaussian       sigma, bound, ziggurat: SHA-256 of each table, kn as 128 uint32 and wn, fn
                   as 128 IEEE binary32, all little-endian
    parties[i]     party_id, seed_hex, root_h0_hex, stream_head_hex, sampler_stats, c_coeffs
                   (and r_coeffs): t vectors of 7 polynomials of 256 signed integers in
                   -12..12; commits_wire_hex[k], commits_hash_hex[k], commit_digest_hex
                   (pedvec), shares_wire_hex[j], shares_hash_hex[j], blinds_wire_hex[j] and
                   blinds_hash_hex[j] (pedvec)
    aggregate      c0_sum_wire_hex and c0_sum_hash: the sum of every party's C_0 (Vector of 8
                   Poly, NTT form), before the inverse transform and the rounding
    round2[j]      party_id, secret_share_wire_hex, secret_share_hash, then btilde_wire_hex and
                   btilde_hash (feldvec) or blind_share_* and b_ped_* (pedvec)
  --party I: only party I in parties and round2. --no-wire: no *_wire_hex members; the hashes
  stay. Progress goes to standard error when it is a terminal.
  Hash members carry the report's member names: entries/E/parties/i/X of a report is
  parties/i/X of the trace for round-1 members and round2/i/X for round-2 members.
  sampler_stats counts what the sampler drew: stream_bytes, chunks (1024-byte reads),
  refills (reads after a fill's first), and uniform_rejections (candidates >= Q) for a
  matrix; wedge_tests, wedge_rejections, tail_iterations and bound_rejections for a party.
  As it writes, the trace checks the matrices and secret vectors drawn again from their keys
  against what the run holds, the SHA-256 of every object's bytes against the report's hash
  of that object, the first candidates against the sampler, and the aggregate against the
  rounded key. On a failed check it stops.
  OUT is written as the programs write their reports: a regular file (or a new name) only
  once the trace is complete, through a temporary file beside it that is renamed over it,
  keeping its mode, owner and group and following links; a device, a pipe, a path to an open
  descriptor (/dev/stdout) and a file with other hard links or of another owner are written
  in place. On a failure a file at OUT is left as it was; a device, a pipe or standard output
  has what was written.
)";

namespace {

// One line of progress on a terminal, written over the one before.
class Progress {
 public:
  Progress(std::ostream& err, bool on, int n) : err_(err), on_(on), n_(n) {}
  // The line starts with "\r" and has no newline, so each call overwrites the last. party counts
  // from 0 and is shown from 1: party 0 of 3 reads "party 1 of 3". The trailing blanks wipe the
  // digit left over when the party number drops from 10 back to 1.
  void Show(const char* what, int round, int party) {
    if (on_)
      err_ << "\rdkgtrace trace: " << what << " round " << round << ", party " << party + 1
           << " of " << n_ << "   " << std::flush;
  }
  void Clear() {
    // With a one-digit round and two-digit party and count, Show's line is 50 characters long, so
    // 64 blanks cover it. Longer wording in Show may need a wider blank here.
    if (on_) err_ << "\r" << std::string(64, ' ') << "\r" << std::flush;
  }

 private:
  std::ostream& err_;
  bool on_;
  int n_;
};

// Built only after every check has passed, so 1 <= t < n holds and options.party, when set, is in
// 0..n-1. An empty out means standard output.
struct TraceArguments {
  Protocol program;
  int t;
  int n;
  std::optional<std::string> out;
  TraceOptions options;
};

int usageError(std::ostream& err, const std::string& msg) { return UsageError(err, "trace", msg); }

// The arguments, or the exit status of a usage error already said on err.
std::variant<TraceArguments, int> parseArguments(const std::vector<std::string>& args,
                                                 std::ostream& err) {
  std::vector<std::string> pos;
  TraceOptions options;
  // Options may stand before, between or after the positional arguments. When --party is repeated,
  // the last one wins.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--no-wire") {
      options.wire = false;
    } else if (args[i] == "--party") {
      // Checked before ++i below, which would otherwise read past the end: for {"trace",
      // "--party"}, i is 1 and i + 1 equals the size.
      if (i + 1 == args.size()) return usageError(err, "--party needs a party index");
      const std::optional<int> party = ParseDecimal(args[++i]);
      if (!party) return usageError(err, "--party: not a decimal integer: \"" + args[i] + "\"");
      // The range check waits until N is known, since N may come later on the command line.
      options.party = *party;
    } else if (args[i].starts_with("--")) {
      return usageError(err, "unknown option \"" + args[i] + "\"");
    } else {
      // Only words starting with "--" are taken for options, so a word such as -x lands here and
      // is judged by its position.
      pos.push_back(args[i]);
    }
  }
  if (pos.size() < 3 || pos.size() > 4)
    return usageError(err, "trace takes a program, T, N and an optional OUT");
  const std::optional<Protocol> p = ProgramArgument(err, "trace", pos[0]);
  // ProgramArgument has already written the usage error, so only the status is returned.
  if (!p) return kExitFailed;
  const std::optional<int> t = ParseDecimal(pos[1]);
  const std::optional<int> n = ParseDecimal(pos[2]);
  if (!t) return usageError(err, "T is not a decimal integer: \"" + pos[1] + "\"");
  if (!n) return usageError(err, "N is not a decimal integer: \"" + pos[2] + "\"");
  if (!ConfigurationInRange(*t, *n))
    return usageError(
        err, "need 1 <= T < N <= " + std::to_string(kMaxN) + ", got T=" + pos[1] + " N=" + pos[2]);
  // Parties count from 0: with N = 3, the values 0, 1 and 2 pass and 3 is refused.
  if (options.party && (*options.party < 0 || *options.party >= *n))
    return usageError(err, "--party " + std::to_string(*options.party) + " is not in 0.." +
                               std::to_string(*n - 1));
  return TraceArguments{*p, *t, *n, pos.size() == 4 ? std::optional(pos[3]) : std::nullopt,
                        options};
}

}  // namespace

int TraceCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 bool errIsTerminal) {
  // Naming --party here makes the word after it a value, so "--party --help" reaches
  // parseArguments instead of printing the usage.
  if (AsksForHelp(args, {"--party"})) return WriteVerbUsage(out, kTraceSynopsis, kTraceHelp);
  std::variant<TraceArguments, int> parsed = parseArguments(args, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  TraceArguments& a = std::get<TraceArguments>(parsed);

  // OUT is opened first, so that one that cannot be written fails before the run. It is written
  // as the programs write their reports: a file beside it, renamed over it once the trace is
  // complete; a device or pipe in place.
  kat::ReportFile file;
  if (a.out) {
    if (const errors::Error e = file.Open(*a.out)) {
      err << "dkgtrace trace: " << e.Text() << "\n";
      return kExitFailed;
    }
  }

  // The callbacks below hold this object by reference, so it has to live until WriteTraceCommand
  // returns.
  Progress progress(err, errIsTerminal, a.n);
  const errors::Result<kat::RunObjects> run = RunObjectsOf(
      a.program, a.t, a.n, [&](int round, int party) { progress.Show("running", round, party); });
  // Cleared whether or not the run succeeded, so that an error message starts on an empty line.
  progress.Clear();
  if (!run.ok()) {
    err << "dkgtrace trace: " << run.error().Text() << "\n";
    return kExitFailed;
  }
  a.options.progress = [&](int round, int party) { progress.Show("writing", round, party); };
  return WriteTraceCommand(run.value(), a.options, a.out ? &file : nullptr, a.out.value_or(""), out,
                           err, [&] { progress.Clear(); });
}

int WriteTraceCommand(const kat::RunObjects& run, const TraceOptions& options,
                      kat::ReportFile* file, const std::string& path, std::ostream& out,
                      std::ostream& err, const std::function<void()>& clearProgress) {
  // The lambda dereferences file, so fileStream may be written to only when file is set. The
  // choice of sink below keeps to that.
  OutputBuffer fileBuffer([&](std::string_view bytes) { return file->Write(bytes); });
  std::ostream fileStream(&fileBuffer);
  std::ostream& sink = file != nullptr ? fileStream : out;
  const errors::Error e = WriteTrace(run, options, sink);
  clearProgress();
  if (e) {
    // Nothing is committed after a failed trace. Standard output cannot be taken back, so there
    // the message says that the trace is incomplete.
    if (file != nullptr) file->Abort();
    err << "dkgtrace trace: " << e.Text()
        << (file != nullptr ? "" : " (the trace written is incomplete)") << "\n";
    return kExitFailed;
  }
  if (file != nullptr) {
    // The flush has to come first: it pushes the last buffered bytes to the file, and that write
    // can fail too. Failure() is read after it, and Commit runs only if no write failed, so a
    // trace cut short does not replace OUT.
    fileStream.flush();
    errors::Error w = fileBuffer.Failure();
    if (!w) w = file->Commit();
    if (w) {
      err << "dkgtrace trace: " << w.Text() << "\n";
      return kExitFailed;
    }
    err << "dkgtrace trace: wrote " << errors::Printable(path, 4096) << "\n";
  }
  return kExitDone;
}

}  // namespace dkgvec::dkgtrace
