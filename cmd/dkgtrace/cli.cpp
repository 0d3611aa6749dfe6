#include "cmd/dkgtrace/cli.h"

#include <cstdio>
#include <optional>
#include <ostream>

#include "cmd/dkgtrace/accumulate_command.h"
#include "cmd/dkgtrace/decimal.h"
#include "cmd/dkgtrace/negative_command.h"
#include "cmd/dkgtrace/report_diff.h"
#include "cmd/dkgtrace/trace.h"
#include "cmd/dkgtrace/trace_command.h"
#include "cmd/dkgtrace/usage_error.h"
#include "known_answer/program/command_line.h"
#include "known_answer/report/report_file.h"
#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

const char* const kUsage = R"(usage:
  dkgtrace trace feldvec|pedvec T N [OUT] [--party I] [--no-wire]
  dkgtrace diff feldvec|pedvec GOT.json [EXPECTED.json]
  dkgtrace negative feldvec|pedvec [OUT]
  dkgtrace accumulate feldvec|pedvec [--max-n K] [--jobs J] [--dump FILE]
  dkgtrace --help
  dkgtrace --version

trace: runs the generator's computation for one (T, N), 1 <= T < N <= 64, with the same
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
  in place. On a failure
  a file at OUT is left as it was; a device, a pipe or standard output has what was written.
  Exit status: 0 written; 1 OUT or standard output cannot be written; 2 bad arguments or a
  failed run; 3 a value drawn again or a hash disagrees with the generator.

diff: compares GOT with EXPECTED, or, without EXPECTED, with the generator's own report for
  the run plan computed in-process and laid out exactly as the program writes it. GOT may be
  partial: any subset of the entries, matched by their t and n (not by position), and any
  subset of the members of each entry and party; only each entry's t and n are required.
  Parties are matched by party_id. Members present must have their report's type and list
  length. Says whether the bytes are identical; if not, first how entries and parties were
  paired (entries whose t and n match nothing, with the entry they would match; entries that
  repeat an earlier one's t and n; parties in another order, or holding other parties'
  values, with the order that matches; hex that differs only in case), then the first
  differing member in order of dependency (header parameters; then per entry t, n,
  party_id, master_seed_hex, seed_hex, a_hash_hex, b_hash_hex, commits_hash_hex,
  commit_digest_hex, shares_hash_hex, blinds_hash_hex, secret_share_hash, blind_share_hash,
  btilde_hash / b_ped_hash; description last), what object and form it covers, which
  members agree before it, and where the trace shows it; then what was not compared, and
  the members GOT holds that no report of the program has.
  Hex compares regardless of case. "identical" is said only of a complete, byte-identical
  report.
  Exit status: 0 identical bytes; 1 a value differs (or an entry's t and n match no entry);
  2 unreadable input, invalid JSON, not shaped like the program's report, or holding no
  member of one, or standard output cannot be written; 3 every value present agrees, but the report is partial, holds members that
  no report of the program has, or only its text differs (layout, member, entry or party
  order, line ends, upper-case hex).
)";

namespace {

// One line of progress on a terminal, written over the one before.
class Progress {
 public:
  Progress(std::ostream& err, bool on, int n) : err_(err), on_(on), n_(n) {}
  void Show(const char* what, int round, int party) {
    if (on_)
      err_ << "\rdkgtrace trace: " << what << " round " << round << ", party " << party + 1
           << " of " << n_ << "   " << std::flush;
  }
  void Clear() {
    if (on_) err_ << "\r" << std::string(64, ' ') << "\r" << std::flush;
  }

 private:
  std::ostream& err_;
  bool on_;
  int n_;
};

int trace(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          bool errIsTerminal) {
  std::vector<std::string> pos;
  TraceOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--no-wire") {
      options.wire = false;
    } else if (args[i] == "--party") {
      if (i + 1 == args.size()) return UsageError(err, "--party needs a party index");
      const std::optional<int> party = ParseDecimal(args[++i]);
      if (!party) return UsageError(err, "--party: not a decimal integer: \"" + args[i] + "\"");
      options.party = *party;
    } else if (args[i].starts_with("--")) {
      return UsageError(err, "unknown option \"" + args[i] + "\"");
    } else {
      pos.push_back(args[i]);
    }
  }
  if (pos.size() < 3 || pos.size() > 4)
    return UsageError(err, "trace takes a program, T, N and an optional OUT");
  const std::optional<Protocol> p = ParseProgram(pos[0]);
  if (!p) return UsageError(err, "unknown program \"" + pos[0] + "\": feldvec or pedvec");
  const std::optional<int> t = ParseDecimal(pos[1]);
  const std::optional<int> n = ParseDecimal(pos[2]);
  if (!t) return UsageError(err, "T is not a decimal integer: \"" + pos[1] + "\"");
  if (!n) return UsageError(err, "N is not a decimal integer: \"" + pos[2] + "\"");
  if (!ConfigurationInRange(*t, *n))
    return UsageError(
        err, "need 1 <= T < N <= " + std::to_string(kMaxN) + ", got T=" + pos[1] + " N=" + pos[2]);
  if (options.party && (*options.party < 0 || *options.party >= *n))
    return UsageError(err, "--party " + std::to_string(*options.party) + " is not in 0.." +
                               std::to_string(*n - 1));

  // OUT is opened first, so that one that cannot be written fails before the run. It is written
  // as the programs write their reports: a file beside it, renamed over it once the trace is
  // complete; a device or pipe in place.
  const std::optional<std::string> path = pos.size() == 4 ? std::optional(pos[3]) : std::nullopt;
  kat::ReportFile file;
  if (path) {
    if (const errors::Error e = file.Open(*path)) {
      err << "dkgtrace trace: " << e.Text() << "\n";
      return 1;
    }
  }

  Progress progress(err, errIsTerminal, *n);
  const errors::Result<kat::RunObjects> run = RunObjectsOf(
      *p, *t, *n, [&](int round, int party) { progress.Show("running", round, party); });
  progress.Clear();
  if (!run.ok()) {
    err << "dkgtrace trace: " << run.error().Text() << "\n";
    return 2;
  }
  options.progress = [&](int round, int party) { progress.Show("writing", round, party); };

  return WriteTraceCommand(run.value(), options, path ? &file : nullptr, path.value_or(""), out,
                           err, [&] { progress.Clear(); });
}

int diff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 3 || args.size() > 4)
    return UsageError(err, "diff takes a program, GOT and an optional EXPECTED");
  const std::optional<Protocol> p = ParseProgram(args[1]);
  if (!p) return UsageError(err, "unknown program \"" + args[1] + "\": feldvec or pedvec");
  std::optional<std::string> expected;
  if (args.size() == 4) expected = args[3];
  return Diff(*p, args[2], expected, out, err);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
  if (args.empty()) return UsageError(err, "no verb given");
  const std::string& verb = args[0];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    out << "dkgtrace: traces one entry of the feldvec and pedvec known-answer reports and "
           "compares reports.\n\n"
        << kUsage << '\n'
        << kNegativeUsage << '\n'
        << kAccumulateUsage;
    return 0;
  }
  if (verb == "--version") {
    out << kat::VersionLine("dkgtrace");
    return 0;
  }
  if (verb == "trace") return trace(args, out, err, errIsTerminal);
  if (verb == "diff") return diff(args, out, err);
  if (verb == "negative") return Negative(args, out, err);
  if (verb == "accumulate") return AccumulateCommand(args, out, err, errIsTerminal);
  return UsageError(err, "unknown verb \"" + verb + "\"");
}

int StatusAfterFailedOutput(const std::vector<std::string>& args, int status) {
  if (!args.empty() && args[0] == "diff") return kDiffBadInput;
  return status == 0 ? 1 : status;
}

}  // namespace dkgvec::dkgtrace
