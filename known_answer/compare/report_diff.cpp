#include "known_answer/compare/report_diff.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <utility>
#include <vector>

#include "known_answer/compare/exit_status.h"
#include "known_answer/compare/json_path.h"
#include "known_answer/compare/own_report.h"
#include "known_answer/compare/report_compare.h"
#include "known_answer/compare/report_shape.h"
#include "known_answer/program/run_plan.h"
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
  return errors::Printable(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// "byte B (line L, column C)" of a place in text, counted from 0 for the byte and from 1 for
// line and column.
std::string placeOf(std::string_view text, std::size_t at) {
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  return errors::Sprintf("byte %zu (line %zu, column %zu)", at, line, at - lineStart + 1);
}

// When GOT's value of a hex member is no hex of the length EXPECTED's has (a hash's 64 digits,
// say), why not.
std::optional<std::string> notHex(const MemberDiff& d, Protocol p) {
  const Member* row = kat::FindMember(p, d.member);
  if (!row || (row->form != kat::Form::Hex && row->form != kat::Form::Hashes)) return std::nullopt;
  if (!d.got.is_string() || !d.expected.is_string()) return std::nullopt;
  const std::string& g = d.got.get_ref<const std::string&>();
  const std::size_t want = d.expected.get_ref<const std::string&>().size();
  const auto bad = std::find_if_not(g.begin(), g.end(), [](char ch) {
    return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
  });
  if (bad != g.end())
    return errors::Sprintf(
        "not %zu hex digits: character %zu, %s, is not a hex digit", want,
        static_cast<std::size_t>(bad - g.begin()) + 1,
        // One byte of a character beyond ASCII is no text of its own.
        Json(std::string(1, *bad)).dump(-1, ' ', true, Json::error_handler_t::replace).c_str());
  if (g.size() != want) return errors::Sprintf("not %zu hex digits: %zu of them", want, g.size());
  return std::nullopt;
}

// For the result line: how many differing values are no hex of their member's length.
std::string malformedSummary(const Comparison& c, Protocol p) {
  std::size_t count = 0;
  const MemberDiff* first = nullptr;
  for (const MemberDiff& d : c.diffs)
    if (notHex(d, p)) {
      ++count;
      if (!first) first = &d;
    }
  if (!first) return "";
  return errors::Sprintf(
      "; %zu of the differing values %s not hex of the member's length, first "
      "at %s (%s)",
      count, count == 1 ? "is" : "are", first->path.c_str(), notHex(*first, p)->c_str());
}

// The first member of an object (or of the entries and parties within) that stands out of the
// report's order, or nothing.
std::optional<std::string> outOfOrder(const Json& obj, const std::string& path, Protocol p,
                                      Level level) {
  if (!obj.is_object()) return std::nullopt;
  const std::vector<const Member*> rows = kat::MembersOf(p, level);
  std::size_t at = 0;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const Member* m) { return m->name == it.key(); });
    if (row == rows.end()) continue;
    const auto pos = static_cast<std::size_t>(row - rows.begin());
    if (pos < at) return JoinPath(path, it.key());
    at = pos;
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

// A few bytes of text from at, as a JSON string of ASCII alone (every control character and
// every other byte escaped), safe to print.
std::string excerpt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return "nothing";
  return Json(std::string(text.substr(at, 12))).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// The byte of text that is byte at of text with its CR LF line ends made LF.
std::size_t beforeLineEnds(std::string_view text, std::size_t at) {
  std::size_t kept = 0, i = 0;
  for (; i < text.size() && kept < at; ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) ++kept;
  while (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  return i;
}

// GOT's text as it is, and how many bytes of it come before the text the layout is judged on.
struct FileText {
  std::string_view whole;
  std::size_t skipped;
};

// Where lf (GOT's text, its line ends made LF) first departs from the report's layout of got,
// its values: the byte of lf, and a few of the report's bytes from there. The report's text is
// laid out again piece by piece against lf, never whole.
struct Departure {
  std::size_t at = 0;
  bool found = false;  // false: every byte of the report's matched, up to its final line feed
  std::string report;
};

Departure departureOf(std::string_view lf, const Json& got) {
  Departure d;
  kat::WriteIndentedJSON(got, [&](std::string_view piece) {
    if (!d.found) {
      std::size_t k = 0;
      while (k < piece.size() && d.at + k < lf.size() && lf[d.at + k] == piece[k]) ++k;
      d.at += k;
      if (k == piece.size()) return true;
      d.found = true;
      piece.remove_prefix(k);
    }
    d.report.append(piece.substr(0, 12 - d.report.size()));
    return d.report.size() < 12;
  });
  return d;
}

// Whether byte at of text is inside a JSON string.
bool inString(std::string_view text, std::size_t at) {
  bool in = false, escaped = false;
  for (std::size_t i = 0; i < at; ++i) {
    if (escaped)
      escaped = false;
    else if (text[i] == '\\' && in)
      escaped = true;
    else if (text[i] == '"')
      in = !in;
  }
  return in;
}

// The kind of layout that departs at d: escaping, indentation, spacing, number spelling, the
// final line feed, or other bytes.
const char* kindOf(std::string_view lf, const Departure& d) {
  if (!d.found) return "final line feed";
  if (inString(lf, d.at)) return "escaping";
  const std::size_t lineStart = d.at == 0 ? 0 : lf.rfind('\n', d.at - 1) + 1;  // npos + 1 is 0
  const bool leading = std::all_of(lf.begin() + static_cast<std::ptrdiff_t>(lineStart),
                                   lf.begin() + static_cast<std::ptrdiff_t>(d.at),
                                   [](char ch) { return ch == ' '; });
  const char g = d.at < lf.size() ? lf[d.at] : '\0';
  const char x = d.report.empty() ? '\0' : d.report[0];
  const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  const auto numeric = [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch)) != 0 || ch == '-' || ch == '+' ||
           ch == '.' || ch == 'e' || ch == 'E';
  };
  if (leading && (g == ' ' || g == '\t' || x == ' ')) return "indentation";
  if (space(g) || space(x)) return "spacing";
  if (numeric(g) || numeric(x)) return "number spelling";
  return "other bytes";
}

// How lf (GOT's text, its line ends made LF) first departs from the report's layout of got: the
// kind and the byte of original, GOT's text as it is (of the whole file, counted from its first
// byte). Nothing when the layout is the report's.
std::optional<std::string> layoutDifference(std::string_view lf, std::string_view original,
                                            const Json& got, const FileText& file) {
  Departure d = departureOf(lf, got);
  if (!d.found) {
    if (lf.size() == d.at + 1 && lf[d.at] == '\n') return std::nullopt;
    // The final line feed: missing, or followed by more.
    if (d.at < lf.size() && lf[d.at] == '\n') ++d.at;
    d.report = d.at < lf.size() && lf[d.at - 1] == '\n' ? "" : "\n";
  }
  const std::size_t byte =
      file.skipped + (lf.size() == original.size() ? d.at : beforeLineEnds(original, d.at));
  return std::string("layout: ") + kindOf(lf, d) + ", first at " + placeOf(file.whole, byte) +
         ": GOT has " + excerpt(file.whole, byte) + " where the report has " +
         (d.report.empty() ? std::string("nothing") : excerpt(d.report, 0));
}

// The UTF-8 encoding of U+FEFF, which some editors put before a document. The parser skips it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// How GOT's text differs from the report's layout when its values agree. A byte-order mark is
// named as such, and the layout is judged on the text after it.
std::vector<std::string> textDifferences(std::string_view text, const Json& got,
                                         const Comparison& c, Protocol p) {
  std::vector<std::string> kinds;
  const FileText file{
      text, text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0};
  if (file.skipped > 0) {
    kinds.push_back("a byte-order mark (EF BB BF) before the document; reports have none");
    text.remove_prefix(kByteOrderMark.size());
  }
  std::string crlfAsLf;
  if (text.find("\r\n") != std::string::npos) {
    kinds.push_back("line ends (CR LF, not LF)");
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) crlfAsLf += text[i];
  }
  const std::string_view lf = crlfAsLf.empty() ? text : std::string_view(crlfAsLf);
  if (!c.caseOnly.empty())
    kinds.push_back(
        errors::Sprintf("upper-case hex, first at %s, %zu in all (reports use "
                        "lower-case hex)",
                        c.caseOnly.front().c_str(), c.caseOnly.size()));
  if (auto path = outOfOrder(got, "", p, Level::Header))
    kinds.push_back("member order, first at " + *path);
  if (c.entriesReordered) kinds.push_back("entry order");
  if (c.partiesReordered) kinds.push_back("party order");
  if (auto layout = layoutDifference(lf, text, got, file)) kinds.push_back(*layout);
  return kinds;
}

// Lines that one entry or party each can give, of which a file of many entries gives many.
constexpr std::size_t kShownLines = 12;
constexpr std::size_t kShownPath = 4096;

void printCapped(std::ostream& out, const char* head, const std::vector<std::string>& lines,
                 const char* what) {
  for (std::size_t i = 0; i < lines.size() && i < kShownLines; ++i) out << head << lines[i] << "\n";
  if (lines.size() > kShownLines)
    out << "... and " << lines.size() - kShownLines << " more " << what << "\n";
}

void printList(std::ostream& out, const char* title, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  out << title << " (" << lines.size() << "):\n";
  for (std::size_t i = 0; i < lines.size() && i < kShownLines; ++i) out << "  " << lines[i] << "\n";
  if (lines.size() > kShownLines) out << "  ... and " << lines.size() - kShownLines << " more\n";
}

void printFirstDifference(std::ostream& out, const Comparison& c, const Json& expected,
                          Protocol p) {
  const MemberDiff& d = c.diffs.front();
  out << "first differing member: " << d.path << "\n";
  out << "  covers:   " << DescribeMember(d.member) << "\n";
  out << "  got:      " << shortValue(d.got) << "\n";
  if (auto why = notHex(d, p)) out << "            " << *why << "\n";
  out << "  expected: " << shortValue(d.expected) << "\n";
  out << "agree before it, in order of dependency:\n";
  if (c.agreeing.empty()) out << "  (nothing: it is the first member compared)\n";
  // The groups nearest to the difference matter most; of many, the first and the last few.
  for (std::size_t i = 0; i < c.agreeing.size(); ++i) {
    if (c.agreeing.size() > 2 * kShownLines && i == kShownLines) {
      out << "  ... and " << c.agreeing.size() - 2 * kShownLines << " more\n";
      i = c.agreeing.size() - kShownLines;
    }
    out << "  " << c.agreeing[i] << "\n";
  }
  if (d.entry >= 0) {
    const Json& entry = expected.at("entries").at(static_cast<std::size_t>(d.entry));
    const Member* row = kat::FindMember(p, d.member);
    const std::string place = row ? kat::TracePlace(*row, d.party, d.item) : std::string();
    if (!place.empty())
      out << "look first at: dkgtrace trace " << Info(p).name << " " << entry.at("t").get<int>()
          << " " << entry.at("n").get<int>() << ", at " << place << "\n";
  }
  // Counts per member, in the order their first difference was met.
  std::vector<std::pair<std::string, std::size_t>> counts;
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

std::string_view DescribeMember(std::string_view member) {
  for (const Member& m : kat::ReportMembers())
    if (m.name == member) return m.covers;
  return {};
}

namespace {

// One side of the comparison: what it is called in the output, its bytes and its JSON.
struct Side {
  std::string label;
  std::string text;
  Json json;
  // The program's own report with members left out of its entries outside the run plan: only
  // GOT's members are there to compare, and the text is no whole report's.
  bool trimmed = false;
  // The entries whose order GOT's may break: all but those computed outside the run plan.
  std::size_t ordered = SIZE_MAX;
};

// GOT or EXPECTED (what) read from path, or from standard input for "-"; the path is shown as
// every other text from outside: escaped, and cut when very long.
errors::Result<Side> readSide(const std::string& what, const std::string& path) {
  const bool standardInput = path == kStandardInput;
  const std::string label =
      what + " " + (standardInput ? "(standard input)" : errors::Printable(path, kShownPath));
  DKGVEC_TRY_ASSIGN(std::string text, standardInput ? kat::ReadStandardInput(label)
                                                    : kat::ReadInputFile(path, label));
  DKGVEC_TRY_ASSIGN(Json json, kat::ParseInput(text, label));
  return Side{label, std::move(text), std::move(json), false, SIZE_MAX};
}

// The program's own report as diff compares GOT with it (own_report.h).
errors::Result<Side> ownReport(Protocol p, const Json& got, const DiffOptions& options) {
  const bool shaped = !ShapeProblem(got, p, Completeness::Partial);
  DKGVEC_TRY_ASSIGN(OwnReport own, OwnReportFor(p, got, shaped, {options.jobs, options.progress}));
  return Side{std::move(own.label), std::move(own.text), std::move(own.json), own.trimmed,
              kat::kCases.size()};
}

// Why GOT or EXPECTED cannot be compared as p's reports, or nothing.
std::optional<std::string> shapeProblem(const Side& got, const Side& expected, Protocol p) {
  const std::string name(Info(p).name);
  const std::optional<std::string> expectedProblem = ShapeProblem(
      expected.json, p, expected.trimmed ? Completeness::Partial : Completeness::Complete);
  if (std::optional<ShapeFault> fault = FindShapeFault(got.json, p, Completeness::Partial)) {
    // Lists too long or short for an entry's t and n often mean mislabelled t or n.
    if (!expectedProblem && fault->entry)
      if (auto u =
              EntryMismatch(got.json.at("entries"), *fault->entry, expected.json.at("entries")))
        fault->text += "; " + *u;
    return got.label + " is not shaped like a " + name + " report: " + fault->text;
  }
  if (expectedProblem)
    return expected.label + " is not shaped like a complete " + name +
           " report: " + *expectedProblem;
  return std::nullopt;
}

// Why nothing at all could be compared, or nothing: any member of a report is compared, t and
// n at least for an entry that matches one, and an entry that matches none is a difference.
std::optional<std::string> nothingCompared(const Comparison& c, const Side& got, Protocol p) {
  if (c.compared > 0 || !c.unmatched.empty()) return std::nullopt;
  std::string why = got.label + " holds no member of a " + std::string(Info(p).name) + " report";
  // The names as the other lists show them: the first kShownLines, then how many more.
  for (std::size_t i = 0; i < c.unknown.size() && i < kShownLines; ++i)
    why += (i ? ", " : ": ") + c.unknown[i];
  if (c.unknown.size() > kShownLines)
    why += " and " + std::to_string(c.unknown.size() - kShownLines) + " more";
  if (!c.unknown.empty()) why += c.unknown.size() == 1 ? " is not one" : " are not";
  return why;
}

// The two sides and whether their bytes are identical, else where they first differ.
bool printBytes(std::ostream& out, const Side& got, const Side& expected) {
  const std::string& a = got.text;
  const std::string& b = expected.text;
  out << got.label << " (" << a.size() << " bytes)\n";
  out << "compared with " << expected.label << " (" << b.size() << " bytes)\n";
  if (a == b && expected.trimmed) {
    // Equal to a text that lacks members of a report: GOT lacks them too.
    out << "bytes: identical to the members computed, which are not all of a report's\n";
    return false;
  }
  if (a == b) {
    out << "bytes: identical\n";
    return true;
  }
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  out << "bytes: differ, first at " << placeOf(a, at) << "\n";
  return false;
}

// How entries and parties were paired, and hex that differs only in case.
void printPairing(std::ostream& out, const Comparison& c) {
  printCapped(out, "no match: ", c.unmatched, "entries that match nothing");
  printCapped(out, "note: ", c.notes, "notes");
  if (!c.caseOnly.empty())
    out << "note: hex differs only in case, first at " << c.caseOnly.front() << ", "
        << c.caseOnly.size() << " in all (reports use lower-case hex); compared regardless of "
        << "case\n";
}

// The result line and the exit status; for agreeing values, how the text differs.
int printResult(std::ostream& out, const Comparison& c, const Side& got, Protocol p) {
  const std::string name(Info(p).name);
  out << "compared: " << c.compared << " values\n";
  if (c.Differs()) {
    out << "result: a value differs" << malformedSummary(c, p) << "\n";
    return kExitValueDiffers;
  }
  const std::vector<std::string> kinds = textDifferences(got.text, got.json, c, p);
  out << "result: every value present agrees";
  if (!c.notCompared.empty()) out << "; the report is partial";
  if (!c.unknown.empty()) out << "; GOT holds members that " << name << " reports do not have";
  out << "\n";
  printList(out, "the text differs in", kinds);
  return kExitAgrees;
}

}  // namespace

int Diff(Protocol p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err, const DiffOptions& options) {
  auto fail = [&](const std::string& msg) {
    err << "dkgtrace diff: " << msg << "\n";
    return kExitFailed;
  };
  errors::Result<Side> got = readSide("GOT", gotPath);
  if (!got.ok()) return fail(got.error().Text());
  errors::Result<Side> expected =
      expectedPath ? readSide("EXPECTED", *expectedPath) : ownReport(p, got.value().json, options);
  if (!expected.ok()) return fail(expected.error().Text());
  if (auto why = shapeProblem(got.value(), expected.value(), p)) return fail(*why);

  const Comparison c =
      CompareReports(got.value().json, expected.value().json, p, expected.value().ordered);
  if (auto why = nothingCompared(c, got.value(), p)) return fail(*why);
  if (printBytes(out, got.value(), expected.value())) return kExitDone;
  printPairing(out, c);
  if (!c.diffs.empty()) printFirstDifference(out, c, expected.value().json, p);
  printList(out, "not compared", c.notCompared);
  printList(out, ("not in " + std::string(Info(p).name) + " reports").c_str(), c.unknown);
  return printResult(out, c, got.value(), p);
}

}  // namespace dkgvec::dkgtrace
