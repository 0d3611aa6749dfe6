#include "cmd/dkgtrace/diff_command.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/compare/report_diff.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_members.h"

namespace dkgvec::dkgtrace {

const char* const kDiffSynopsis = "dkgtrace diff feldvec|pedvec GOT.json [EXPECTED.json]";

namespace {

constexpr const char* kDiffText =
    R"(diff: compares GOT with EXPECTED or, without EXPECTED, with the generator's own report
  computed in-process and laid out exactly as the program writes it: the entries of the run
  plan, then one entry for each t and n of GOT outside the plan (1 <= t < n <= 64), computed
  on the same run path. GOT may be partial: any subset of the entries, matched by their t and
  n (not by position), and any subset of the members of each entry and party; only each
  entry's t and n are required. Parties are matched by party_id. Members present must have
  their report's type and list length. Says whether the bytes are identical; if not, first
  how entries and parties were paired (entries whose t and n match nothing, with the entry
  they would match; entries that repeat an earlier one's t and n; parties in another order,
  or holding other parties' values, with the order that matches; hex that differs only in
  case), then the first differing member in order of dependency (below), what object and
  form it covers, which members agree before it, and where the trace shows it; then what was
  not compared, and the members GOT holds that no report of the program has.
  Hex compares regardless of case. "identical" is said only of a complete, byte-identical
  report.
  GOT and EXPECTED are read with bounded resources: at most 1 GiB, nesting at most 64 deep,
  at most 2^24 values, no key twice in an object, no NUL byte and nothing after the value;
  anything else is unreadable input (status 2). Text from the files is printed escaped
  (control characters as \u00XX) and cut past 100 bytes with its length; lists of one line
  per entry show 12 lines and how many more there are.
  The order of dependency, in which members are compared:
)";

// names joined by ", ", first before them, in lines of at most 96 columns, each after the first
// starting with indent.
std::string wrapped(const std::vector<std::string>& names, const std::string& first,
                    const std::string& indent) {
  std::string text, line = first;
  bool fresh = true;  // nothing on the line yet but its start
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string word = names[i] + (i + 1 < names.size() ? "," : "");
    if (!fresh && line.size() + 1 + word.size() > 96) {
      text += line + "\n";
      line = indent;
      fresh = true;
    }
    if (!fresh) line += " ";
    line += word;
    fresh = false;
  }
  return text + line + "\n";
}

// The member table's rows in increasing step, each name once; members of one step that no
// program has both of (btilde_hash, b_ped_hash) as "a / b".
template <class Which>
std::vector<std::string> inOrder(const Which& which) {
  std::vector<const kat::Member*> rows;
  for (const kat::Member& m : kat::ReportMembers())
    if (m.form != kat::Form::Entries && m.form != kat::Form::Parties && which(m))
      rows.push_back(&m);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const kat::Member* a, const kat::Member* b) { return a->step < b->step; });
  std::vector<std::string> names;
  const kat::Member* previous = nullptr;
  for (const kat::Member* m : rows) {
    if (previous && previous->name == m->name) continue;
    const bool alternative = previous && previous->step == m->step && !previous->in.All() &&
                             !m->in.All() && previous->in != m->in;
    if (alternative)
      names.back() += " / " + std::string(m->name);
    else
      names.emplace_back(m->name);
    previous = m;
  }
  return names;
}

}  // namespace

std::string DiffHelp() {
  int entriesStep = 0;
  for (const kat::Member& m : kat::ReportMembers())
    if (m.form == kat::Form::Entries) entriesStep = m.step;
  const auto header = [&](bool before) {
    return [=](const kat::Member& m) {
      return m.level == kat::Level::Header && (m.step < entriesStep) == before;
    };
  };
  const auto inEntries = [](const kat::Member& m) { return m.level != kat::Level::Header; };
  const std::string indent = "      ";
  return kDiffText + wrapped(inOrder(header(true)), "    header: ", indent) +
         wrapped(inOrder(inEntries), "    per entry, each over all parties: ", indent) +
         wrapped(inOrder(header(false)), "    last: ", indent);
}

int DiffCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (AsksForHelp(args)) return WriteVerbUsage(out, kDiffSynopsis, DiffHelp());
  if (args.size() < 3 || args.size() > 4)
    return UsageError(err, "diff", "diff takes a program, GOT and an optional EXPECTED");
  const std::optional<Protocol> p = ProgramArgument(err, "diff", args[1]);
  if (!p) return kExitFailed;
  std::optional<std::string> expected;
  if (args.size() == 4) expected = args[3];
  return Diff(*p, args[2], expected, out, err);
}

}  // namespace dkgvec::dkgtrace
