/*
 * Parses the arguments of the diff verb, hands them to Diff, which does the comparison, and builds
 * the verb's help. DiffCommand answers a request for help first, then returns the status of a
 * usage error, and calls Diff only with arguments that parseArguments accepted. The end of the
 * help, the order in which members are compared, is computed from kat::ReportMembers() by inOrder
 * and laid out by wrapped, so it follows the steps of the member table.
 */
#include "cmd/dkgtrace/diff_command.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <variant>

#include "cmd/dkgtrace/accumulate_command.h"
#include "cmd/dkgtrace/decimal.h"
#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/compare/report_diff.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_members.h"

namespace dkgvec::dkgtrace {

const char* const kDiffSynopsis =
    "dkgtrace diff feldvec|pedvec GOT.json [EXPECTED.json] [--jobs J]";

namespace {

// DiffHelp appends its lists directly to this text, so the last line must stay the heading of the
// order and end with a line feed.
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
  GOT or EXPECTED may be "-", standard input (not both).
  The entries outside the run plan are computed once each, on J threads (1..1024; by default
  as many as the processors the process may run on, as for accumulate), with a progress line
  on standard error when it is a terminal; the outcome is the same for every J. Of each only
  the members that GOT's entries of its t and n hold are kept, so that what is held grows
  with GOT: at most every configuration of n <= 64 is computed, as accumulate --max-n 64
  does, within the memory bound accumulate's entries have.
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
  // text holds the finished lines, line the one being filled.
  std::string text, line = first;
  bool fresh = true;  // nothing on the line yet but its start
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The comma is part of the word, so it counts towards the width and cannot start a line.
    const std::string word = names[i] + (i + 1 < names.size() ? "," : "");
    // The 1 is the space before the word: a line of 90 columns takes a word of 5 (90 + 1 + 5 =
    // 96), while one of 6 starts a new line. A word too long for any line still goes on a fresh
    // one, without an empty line before it.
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
  // Stable, so that rows of one step keep the table's order; the loop below compares neighbours
  // only and depends on this order to find repeated names and alternatives.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const kat::Member* a, const kat::Member* b) { return a->step < b->step; });
  std::vector<std::string> names;
  const kat::Member* previous = nullptr;
  for (const kat::Member* m : rows) {
    if (previous && previous->name == m->name) continue;
    // Two neighbours are alternatives when they share a step, neither is in all programs, and
    // their sets of programs differ.
    const bool alternative = previous && previous->step == m->step && !previous->in.All() &&
                             !m->in.All() && previous->in != m->in;
    // names cannot be empty here: previous is set only after a name was added.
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
  // The step of the Entries row divides the header members: were it 5, a header member of step 3
  // would be listed before the entries and one of step 7 under "last".
  int entriesStep = 0;
  for (const kat::Member& m : kat::ReportMembers())
    if (m.form == kat::Form::Entries) entriesStep = m.step;
  const auto header = [&](bool before) {
    // Captures by copy, because the returned predicate outlives the parameter before.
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

namespace {

struct DiffArguments {
  Protocol program;
  std::string got;
  std::optional<std::string> expected;
  // From 1 to kMaxJobs, whether given or taken from UsableProcessors.
  int jobs;
};

// The arguments, or the exit status of a usage error already said on err.
std::variant<DiffArguments, int> parseArguments(const std::vector<std::string>& args,
                                                std::ostream& err) {
  const auto usage = [&](const std::string& msg) { return UsageError(err, "diff", msg); };
  std::vector<std::string> files;
  // 0 means that --jobs was not given; the range check below keeps a given value from being 0.
  int jobs = 0;
  // Starts after the verb. --jobs may stand anywhere among the names, and the last one given
  // counts: "diff feldvec --jobs 4 got.json" leaves files = {feldvec, got.json} and jobs = 4.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--jobs") {
      files.push_back(args[i]);
      continue;
    }
    if (i + 1 == args.size()) return usage("--jobs needs a value");
    // Advancing i here consumes the value, which the loop would otherwise take for a file name.
    const std::optional<int> v = ParseDecimal(args[++i]);
    if (!v) return usage("--jobs is not a decimal integer: \"" + args[i] + "\"");
    if (*v < 1 || *v > kMaxJobs)
      return usage("--jobs must be in 1.." + std::to_string(kMaxJobs) + ", got " + args[i]);
    jobs = *v;
  }
  // The program's name is counted too: two names are the program and GOT, three add EXPECTED.
  if (files.size() < 2 || files.size() > 3)
    return usage("diff takes a program, GOT and an optional EXPECTED");
  const std::optional<Protocol> p = ProgramArgument(err, "diff", files[0]);
  if (!p) return kExitFailed;
  DiffArguments a{*p, files[1], std::nullopt, jobs > 0 ? jobs : UsableProcessors()};
  if (files.size() == 3) a.expected = files[2];
  // An absent expected equals no string, so GOT alone may be "-".
  if (a.got == kStandardInput && a.expected == kStandardInput)
    return usage("GOT and EXPECTED cannot both be standard input (\"-\")");
  return a;
}

}  // namespace

int DiffCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool progress) {
  // Asked before parsing, so that help needs no otherwise valid arguments.
  if (AsksForHelp(args, {"--jobs"})) return WriteVerbUsage(out, kDiffSynopsis, DiffHelp());
  std::variant<DiffArguments, int> parsed = parseArguments(args, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  // Refers into parsed, which therefore has to live until Diff returns.
  const DiffArguments& a = std::get<DiffArguments>(parsed);
  // err is passed a second time, as the stream for progress, only when progress is wanted;
  // otherwise that pointer is null.
  return Diff(a.program, a.got, a.expected, out, err, {a.jobs, progress ? &err : nullptr});
}

}  // namespace dkgvec::dkgtrace
