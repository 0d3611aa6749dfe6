#include "cmd/dkgtrace/cli.h"

#include <charconv>
#include <optional>
#include <ostream>

#include "cmd/common/command_line.h"
#include "cmd/common/report_json.h"
#include "cmd/dkgtrace/report_diff.h"
#include "cmd/dkgtrace/trace.h"

namespace dkgtrace {

const char* const kUsage = R"(usage:
  dkgtrace trace feldvec|pedvec T N [OUT]
  dkgtrace diff feldvec|pedvec GOT.json [EXPECTED.json]
  dkgtrace --help
  dkgtrace --version

trace: runs the generator's computation for one (T, N), 1 <= T < N <= 64, with the same
  master constant and domain prefixes as its report, and writes every value in the order it
  is computed as one indented JSON document to OUT (standard output without OUT):
    program, t, n, master_constant_hex, master_prefix, party_prefix, master_seed_hex
    matrices[]     A (and B for pedvec): tag and tag_hex (pedvec), key_hex, stream_head_hex
                   (the first 64 bytes of the key's stream), sampler_stats, wire_hex (the
                   matrix's wire bytes, which the report hashes) and a_hash_hex / b_hash_hex
    parties[i]     party_id, seed_hex, stream_head_hex, sampler_stats, c_coeffs (and r_coeffs):
                   t vectors of 7 polynomials of 256 signed integers in -12..12;
                   commits_wire_hex[k], commits_hash_hex[k], commit_digest_hex (pedvec),
                   shares_wire_hex[j], shares_hash_hex[j], blinds_wire_hex[j] and
                   blinds_hash_hex[j] (pedvec)
    round2[j]      party_id, secret_share_wire_hex, secret_share_hash, then btilde_wire_hex and
                   btilde_hash (feldvec) or blind_share_* and b_ped_* (pedvec)
  Hash members carry the report's member names: entries/E/parties/i/X of a report is
  parties/i/X of the trace for round-1 members and round2/i/X for round-2 members.
  sampler_stats counts what the sampler drew: stream_bytes, chunks (1024-byte reads),
  refills (reads after a fill's first), and uniform_rejections (candidates >= Q) for a
  matrix; wedge_tests, wedge_rejections, tail_iterations and bound_rejections for a party.
  Before anything is written, the matrices and secret vectors drawn again from their keys
  are checked against what the run holds, and the hash of every object's bytes shown against
  the report's hash of that object.
  Exit status: 0 written; 1 OUT cannot be written; 2 bad arguments or a failed run; 3 a value
  drawn again or a hash disagrees with the generator.

diff: compares GOT with EXPECTED, or, without EXPECTED, with the generator's own report for
  the run plan computed in-process and laid out exactly as the program writes it. GOT may be
  partial: any subset of the entries, matched by their t and n (not by position), and any
  subset of the members of each entry and party; only each entry's t and n are required.
  Parties are matched by party_id. Members present must have their report's type and list
  length. Says whether the bytes are identical; if not, first how entries and parties were
  paired (entries whose t and n match nothing, with the entry they would match; parties in
  another order, or holding other parties' values, with the order that matches; hex that
  differs only in case), then the first differing member in order of dependency (header
  parameters; then per entry t, n, party_id, master_seed_hex, seed_hex, a_hash_hex,
  b_hash_hex, commits_hash_hex, commit_digest_hex, shares_hash_hex, blinds_hash_hex,
  secret_share_hash, blind_share_hash, btilde_hash / b_ped_hash; description last), what
  object and form it covers, which members agree before it, and where the trace shows it;
  then what was not compared. Hex compares regardless of case. "identical" is said only of a
  complete, byte-identical report.
  Exit status: 0 identical bytes; 1 a value differs (or an entry's t and n match no entry);
  2 unreadable input, invalid JSON, or not shaped like the program's report; 3 every value
  present agrees, but the report is partial or only its text differs (layout, member, entry
  or party order, line ends, upper-case hex).
)";

namespace {

int usageError(std::ostream& err, const std::string& msg) {
  err << "dkgtrace: " << msg << "\n"
      << "see dkgtrace --help\n";
  return 2;
}

// A decimal integer and nothing else.
std::optional<int> parseInt(const std::string& s) {
  int v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

int trace(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 4 || args.size() > 5)
    return usageError(err, "trace takes a program, T, N and an optional OUT");
  const std::optional<Protocol> p = ParseProgram(args[1]);
  if (!p) return usageError(err, "unknown program \"" + args[1] + "\": feldvec or pedvec");
  const std::optional<int> t = parseInt(args[2]);
  const std::optional<int> n = parseInt(args[3]);
  if (!t) return usageError(err, "T is not a decimal integer: \"" + args[2] + "\"");
  if (!n) return usageError(err, "N is not a decimal integer: \"" + args[3] + "\"");
  if (*t < 1 || *t >= *n || *n > 64)
    return usageError(err, "need 1 <= T < N <= 64, got T=" + args[2] + " N=" + args[3]);

  const errors::Result<kat::RunObjects> run = RunObjectsOf(*p, *t, *n);
  if (!run.ok()) {
    err << "dkgtrace trace: " << run.error().Text() << "\n";
    return 2;
  }
  errors::Result<kat::Json> doc = Trace(run.value());
  if (!doc.ok()) {
    err << "dkgtrace trace: " << doc.error().Text() << "\n";
    return 3;
  }
  if (args.size() == 5) {
    if (errors::Error e = kat::writeJSON(args[4], doc.value())) {
      err << "dkgtrace trace: " << e.Text() << "\n";
      return 1;
    }
    err << "dkgtrace trace: wrote " << args[4] << "\n";
  } else {
    out << kat::IndentedJSON(doc.value()) << '\n';
  }
  return 0;
}

int diff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 3 || args.size() > 4)
    return usageError(err, "diff takes a program, GOT and an optional EXPECTED");
  const std::optional<Protocol> p = ParseProgram(args[1]);
  if (!p) return usageError(err, "unknown program \"" + args[1] + "\": feldvec or pedvec");
  std::optional<std::string> expected;
  if (args.size() == 4) expected = args[3];
  return Diff(*p, args[2], expected, out, err);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usageError(err, "no verb given");
  const std::string& verb = args[0];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    out << "dkgtrace: traces one entry of the feldvec and pedvec known-answer reports and "
           "compares reports.\n\n"
        << kUsage;
    return 0;
  }
  if (verb == "--version") {
    out << kat::VersionLine("dkgtrace");
    return 0;
  }
  if (verb == "trace") return trace(args, out, err);
  if (verb == "diff") return diff(args, out, err);
  return usageError(err, "unknown verb \"" + verb + "\"");
}

}  // namespace dkgtrace
