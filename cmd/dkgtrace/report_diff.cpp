/*
 * Compares a report, GOT, with a reference report and prints where they differ, the exit status
 * telling the outcome. Diff reads, parses and shape-checks both texts before it writes to out, so
 * bad input leaves a message on err alone. CompareReports then gathers its findings in a
 * Comparison, which the helpers here turn into text. Equal bytes end the work early. Otherwise a
 * differing value leads to printFirstDifference, and when the values agree textDifferences works
 * out what sets the text apart.
 */
#include "cmd/dkgtrace/report_diff.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>
#include <vector>

#include "cmd/dkgtrace/json_path.h"
#include "cmd/dkgtrace/report_compare.h"
#include "cmd/dkgtrace/report_shape.h"
#include "known_answer/report/bounded_json.h"
#include "known_answer/report/report_members.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

using kat::Level;
using kat::Member;

// A value as JSON text, escaped for the terminal and cut when long.
std::string shortValue(const Json& v) {
  // An indent of -1 keeps the dump on one line. The replace handler substitutes invalid UTF-8,
  // where the default handler would throw in the middle of printing a difference.
  return errors::Printable(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The first member of an object (or of the entries and parties within) that stands out of the
// report's order, or nothing.
std::optional<std::string> outOfOrder(const Json& obj, const std::string& path, Protocol p,
                                      Level level) {
  if (!obj.is_object()) return std::nullopt;
  const std::vector<const Member*> rows = kat::MembersOf(p, level);
  // Holds the table position of the last known member met. Gaps are fine, since a partial report
  // may leave members out: positions 0, 2, 3 pass, while 0, 2, 1 names the third member because 1
  // is less than 2.
  std::size_t at = 0;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const Member* m) { return m->name == it.key(); });
    // A member the table does not know has no place in the order, so it neither fails the check
    // nor moves the position.
    if (row == rows.end()) continue;
    const auto pos = static_cast<std::size_t>(row - rows.begin());
    if (pos < at) return JoinPath(path, it.key());
    at = pos;
    // Members of the Entries and Parties forms hold objects one level down. For other forms the
    // level stays the same, which the next test takes as nothing to descend into.
    const Level inner = (*row)->form == kat::Form::Entries   ? Level::Entry
                        : (*row)->form == kat::Form::Parties ? Level::Party
                                                             : level;
    if (inner == level || !it.value().is_array()) continue;
    for (std::size_t i = 0; i < it.value().size(); ++i)
      if (auto d = outOfOrder(it.value()[i], JoinPath(JoinPath(path, it.key()), std::to_string(i)),
                              p, inner))
        return d;
  }
  return std::nullopt;
}

// How GOT's text differs from the report's layout when its values agree.
std::vector<std::string> textDifferences(const std::string& text, const Json& got,
                                         const Comparison& c, Protocol p) {
  std::vector<std::string> kinds;
  std::string lf = text;
  if (lf.find("\r\n") != std::string::npos) {
    kinds.push_back("line ends (CR LF, not LF)");
    std::string t;
    // Drops a CR only when an LF follows it. A lone CR stays in the text and so still counts
    // against the layout check below.
    for (std::size_t i = 0; i < lf.size(); ++i)
      if (!(lf[i] == '\r' && i + 1 < lf.size() && lf[i + 1] == '\n')) t += lf[i];
    lf = std::move(t);
  }
  if (!c.caseOnly.empty())
    kinds.push_back(
        errors::Sprintf("upper-case hex, first at %s, %zu in all (reports use "
                        "lower-case hex)",
                        c.caseOnly.front().c_str(), c.caseOnly.size()));
  if (auto path = outOfOrder(got, "", p, Level::Header))
    kinds.push_back("member order, first at " + *path);
  if (c.entriesReordered) kinds.push_back("entry order");
  if (c.partiesReordered) kinds.push_back("party order");
  // Laid out again piece by piece against the text, stopping at the first piece that differs.
  std::size_t at = 0;
  // The layout is generated from GOT's own values, so missing members, member order and hex case
  // do not show up here a second time as layout differences.
  const bool sameLayout = kat::WriteIndentedJSON(got,
                                                 [&](std::string_view piece) {
                                                   // The position moves on only after a full match, so
                                                   // it cannot pass the end of the text, where compare
                                                   // would throw. A text that ends too early compares
                                                   // unequal.
                                                   if (lf.compare(at, piece.size(), piece) != 0)
                                                     return false;
                                                   at += piece.size();
                                                   return true;
                                                 }) &&
                          lf.size() == at + 1 && lf[at] == '\n';
  if (!sameLayout)
    kinds.push_back(
        "layout (indentation, spacing, escaping, number spelling or the final line "
        "feed)");
  return kinds;
}

// Lines that one entry or party each can give, of which a file of many entries gives many.
constexpr std::size_t kShownLines = 12;
constexpr std::size_t kShownPath = 4096;

// Prints nothing for an empty list. With 15 lines it prints 12 and then "... and 3 more", followed
// by what.
void printCapped(std::ostream& out, const char* head, const std::vector<std::string>& lines,
                 const char* what) {
  for (std::size_t i = 0; i < lines.size() && i < kShownLines; ++i) out << head << lines[i] << "\n";
  if (lines.size() > kShownLines)
    out << "... and " << lines.size() - kShownLines << " more " << what << "\n";
}

// The title carries the full count even when the lines are cut. An empty list prints no title
// either, so callers need not test for it.
void printList(std::ostream& out, const char* title, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  out << title << " (" << lines.size() << "):\n";
  for (std::size_t i = 0; i < lines.size() && i < kShownLines; ++i) out << "  " << lines[i] << "\n";
  if (lines.size() > kShownLines) out << "  ... and " << lines.size() - kShownLines << " more\n";
}

// Needs at least one entry in c.diffs, as it takes the front one. Diff calls it only then.
void printFirstDifference(std::ostream& out, const Comparison& c, const Json& expected,
                          Protocol p) {
  const MemberDiff& d = c.diffs.front();
  out << "first differing member: " << d.path << "\n";
  out << "  covers:   " << DescribeMember(d.member) << "\n";
  out << "  got:      " << shortValue(d.got) << "\n";
  out << "  expected: " << shortValue(d.expected) << "\n";
  out << "agree before it, in order of dependency:\n";
  if (c.agreeing.empty()) out << "  (nothing: it is the first member compared)\n";
  // The groups nearest to the difference matter most; of many, the first and the last few.
  for (std::size_t i = 0; i < c.agreeing.size(); ++i) {
    // With 30 groups it prints 0 to 11, then "... and 6 more", and jumps to 18 to print the last
    // 12. Up to 24 groups are printed in full.
    if (c.agreeing.size() > 2 * kShownLines && i == kShownLines) {
      out << "  ... and " << c.agreeing.size() - 2 * kShownLines << " more\n";
      i = c.agreeing.size() - kShownLines;
    }
    out << "  " << c.agreeing[i] << "\n";
  }
  if (d.entry >= 0) {
    // The entry index is applied to EXPECTED, which has passed the complete shape check, so
    // entries, t and n can be looked up without further tests.
    const Json& entry = expected.at("entries").at(static_cast<std::size_t>(d.entry));
    const Member* row = kat::FindMember(p, d.member);
    const std::string place = row ? kat::TracePlace(*row, d.party, d.item) : std::string();
    if (!place.empty())
      out << "look first at: dkgtrace trace " << Info(p).name << " " << entry.at("t").get<int>()
          << " " << entry.at("n").get<int>() << ", at " << place << "\n";
  }
  // Counts per member, in the order their first difference was met.
  std::vector<std::pair<std::string, std::size_t>> counts;
  // A linear search in a vector keeps the members in the order met, which a sorted map would lose.
  for (const MemberDiff& m : c.diffs) {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& e) { return e.first == m.member; });
    if (it == counts.end())
      counts.emplace_back(m.member, 1);
    else
      ++it->second;
  }
  out << "differing members: " << c.diffs.size() << " (";
  for (std::size_t i = 0; i < counts.size(); ++i)
    out << (i ? ", " : "") << counts[i].first << " " << counts[i].second;
  out << ")\n";
}

}  // namespace

// Searches the rows of all protocols and levels together; the first row with the name decides the
// text.
std::string_view DescribeMember(std::string_view member) {
  for (const Member& m : kat::ReportMembers())
    if (m.name == member) return m.covers;
  return {};
}

int Diff(Protocol p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err) {
  const std::string name(Info(p).name);
  auto fail = [&](const std::string& msg) {
    err << "dkgtrace diff: " << msg << "\n";
    return kDiffBadInput;
  };
  // Paths are shown as every other text from outside: escaped, and cut when very long.
  const std::string gotLabel = "GOT " + errors::Printable(gotPath, kShownPath);
  const std::string expectedLabel = expectedPath
                                        ? "EXPECTED " + errors::Printable(*expectedPath, kShownPath)
                                        : "the " + name + " report computed in-process";
  errors::Result<std::string> gotText = kat::ReadInputFile(gotPath, gotLabel);
  if (!gotText.ok()) return fail(gotText.error().Text());
  // The report computed in-process goes through the same parsing and shape check as one read from
  // a file.
  errors::Result<std::string> expectedText =
      expectedPath ? kat::ReadInputFile(*expectedPath, expectedLabel) : OwnReportText(p);
  if (!expectedText.ok()) return fail(expectedText.error().Text());

  errors::Result<Json> got = kat::ParseInput(gotText.value(), gotLabel);
  if (!got.ok()) return fail(got.error().Text());
  errors::Result<Json> expected = kat::ParseInput(expectedText.value(), expectedLabel);
  if (!expected.ok()) return fail(expected.error().Text());
  // Worked out before GOT is checked but reported after it, because the hint for a misshapen GOT
  // may consult EXPECTED's entries only if their shape is sound.
  const std::optional<std::string> expectedProblem = ShapeProblem(expected.value(), p);
  if (auto why = ShapeProblem(got.value(), p, Completeness::Partial)) {
    // Lists too long or short for an entry's t and n often mean mislabelled t or n.
    std::size_t k = 0;
    // The scan succeeds only if the problem text starts with an entry path: "entries/3" followed
    // by anything gives k = 3. Problems elsewhere get no hint.
    if (!expectedProblem && std::sscanf(why->c_str(), "entries/%zu", &k) == 1)
      if (auto u = EntryMismatch(got.value().at("entries"), k, expected.value().at("entries")))
        *why += "; " + *u;
    return fail(gotLabel + " is not shaped like a " + name + " report: " + *why);
  }
  if (expectedProblem)
    return fail(expectedLabel + " is not shaped like a complete " + name +
                " report: " + *expectedProblem);

  const std::string& a = gotText.value();
  const std::string& b = expectedText.value();
  const Comparison c = CompareReports(got.value(), expected.value(), p);
  // Any member of a report is compared, t and n at least for an entry that matches one; an
  // entry that matches none is a difference of its own.
  if (c.compared == 0 && c.unmatched.empty()) {
    std::string why = gotLabel + " holds no member of a " + name + " report";
    // Two unknown members x and y end the message with ": x, y are not", a single one with ": x is
    // not one".
    for (std::size_t i = 0; i < c.unknown.size(); ++i) why += (i ? ", " : ": ") + c.unknown[i];
    if (!c.unknown.empty()) why += c.unknown.size() == 1 ? " is not one" : " are not";
    return fail(why);
  }
  out << gotLabel << " (" << a.size() << " bytes)\n";
  out << "compared with " << expectedLabel << " (" << b.size() << " bytes)\n";
  if (a == b) {
    out << "bytes: identical\n";
    return kDiffIdentical;
  }
  // If one text is the beginning of the other, this stops at the length of the shorter one.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (a[i] == '\n') ++line, lineStart = i + 1;
  out << "bytes: differ, first at byte " << at << " (line " << line << ", column "
      << at - lineStart + 1 << ")\n";

  printCapped(out, "no match: ", c.unmatched, "entries that match nothing");
  printCapped(out, "note: ", c.notes, "notes");
  if (!c.caseOnly.empty())
    out << "note: hex differs only in case, first at " << c.caseOnly.front() << ", "
        << c.caseOnly.size() << " in all (reports use lower-case hex); compared regardless of "
        << "case\n";
  // The list can be empty even when the reports differ, since an entry without a match is kept in
  // c.unmatched.
  if (!c.diffs.empty()) printFirstDifference(out, c, expected.value(), p);
  printList(out, "not compared", c.notCompared);
  printList(out, ("not in " + name + " reports").c_str(), c.unknown);
  out << "compared: " << c.compared << " values\n";
  if (c.Differs()) {
    out << "result: a value differs\n";
    return kDiffValueDiffers;
  }
  // Reached only when the bytes differ but no compared value does, so the cause lies in the text,
  // in absent members or in unknown ones.
  const std::vector<std::string> kinds = textDifferences(a, got.value(), c, p);
  out << "result: every value present agrees";
  if (!c.notCompared.empty()) out << "; the report is partial";
  if (!c.unknown.empty()) out << "; GOT holds members that " << name << " reports do not have";
  out << "\n";
  printList(out, "the text differs in", kinds);
  return kDiffAgrees;
}

}  // namespace dkgvec::dkgtrace
