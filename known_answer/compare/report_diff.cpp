#include "known_answer/compare/report_diff.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <utility>
#include <vector>

#include "known_answer/compare/exit_status.h"
#include "known_answer/compare/json_path.h"
#include "known_answer/compare/report_compare.h"
#include "known_answer/compare/report_shape.h"
#include "known_answer/program/driver.h"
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
std::string placeOf(const std::string& text, std::size_t at) {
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
std::size_t beforeLineEnds(const std::string& text, std::size_t at) {
  std::size_t kept = 0, i = 0;
  for (; i < text.size() && kept < at; ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) ++kept;
  while (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  return i;
}

// Where and how lf (GOT's text, its line ends made LF) first departs from the report's layout of
// got, its values: the kind (indentation, spacing, escaping, number spelling, final line feed)
// and the byte of original, GOT's text as it is. Nothing when the layout is the report's. The
// report's text is laid out again piece by piece against lf, never whole.
std::optional<std::string> layoutDifference(const std::string& lf, const std::string& original,
                                            const Json& got) {
  std::size_t at = 0;
  bool found = false;
  std::string report;  // the report's bytes from the first that differs, a few of them
  kat::WriteIndentedJSON(got, [&](std::string_view piece) {
    if (!found) {
      std::size_t k = 0;
      while (k < piece.size() && at + k < lf.size() && lf[at + k] == piece[k]) ++k;
      at += k;
      if (k == piece.size()) return true;
      found = true;
      piece.remove_prefix(k);
    }
    report.append(piece.substr(0, 12 - report.size()));
    return report.size() < 12;
  });
  if (!found) {
    if (lf.size() == at + 1 && lf[at] == '\n') return std::nullopt;
    // The final line feed: missing, or followed by more.
    if (at < lf.size() && lf[at] == '\n') ++at;
    report = at < lf.size() && lf[at - 1] == '\n' ? "" : "\n";
  }
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < at; ++i) {
    if (escaped)
      escaped = false;
    else if (lf[i] == '\\' && inString)
      escaped = true;
    else if (lf[i] == '"')
      inString = !inString;
  }
  const std::size_t lineStart = at == 0 ? 0 : lf.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const bool leading =
      std::all_of(lf.begin() + static_cast<std::ptrdiff_t>(lineStart),
                  lf.begin() + static_cast<std::ptrdiff_t>(at), [](char ch) { return ch == ' '; });
  const char g = at < lf.size() ? lf[at] : '\0';
  const char x = report.empty() ? '\0' : report[0];
  const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  const auto numeric = [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch)) != 0 || ch == '-' || ch == '+' ||
           ch == '.' || ch == 'e' || ch == 'E';
  };
  const char* kind = !found                                           ? "final line feed"
                     : inString                                       ? "escaping"
                     : leading && (g == ' ' || g == '\t' || x == ' ') ? "indentation"
                     : space(g) || space(x)                           ? "spacing"
                     : numeric(g) || numeric(x)                       ? "number spelling"
                                                                      : "layout";
  const std::size_t byte = lf.size() == original.size() ? at : beforeLineEnds(original, at);
  return std::string("layout: ") + kind + ", first at " + placeOf(original, byte) + ": GOT has " +
         excerpt(original, byte) + " where the report has " +
         (report.empty() ? std::string("nothing") : excerpt(report, 0));
}

// How GOT's text differs from the report's layout when its values agree.
std::vector<std::string> textDifferences(const std::string& text, const Json& got,
                                         const Comparison& c, Protocol p) {
  std::vector<std::string> kinds;
  std::string crlfAsLf;
  if (text.find("\r\n") != std::string::npos) {
    kinds.push_back("line ends (CR LF, not LF)");
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) crlfAsLf += text[i];
  }
  const std::string& lf = crlfAsLf.empty() ? text : crlfAsLf;
  if (!c.caseOnly.empty())
    kinds.push_back(
        errors::Sprintf("upper-case hex, first at %s, %zu in all (reports use "
                        "lower-case hex)",
                        c.caseOnly.front().c_str(), c.caseOnly.size()));
  if (auto path = outOfOrder(got, "", p, Level::Header))
    kinds.push_back("member order, first at " + *path);
  if (c.entriesReordered) kinds.push_back("entry order");
  if (c.partiesReordered) kinds.push_back("party order");
  if (auto layout = layoutDifference(lf, text, got)) kinds.push_back(*layout);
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
};

// GOT or EXPECTED (what) read from path; the path is shown as every other text from outside:
// escaped, and cut when very long.
errors::Result<Side> readSide(const std::string& what, const std::string& path) {
  const std::string label = what + " " + errors::Printable(path, kShownPath);
  DKGVEC_TRY_ASSIGN(std::string text, kat::ReadInputFile(path, label));
  DKGVEC_TRY_ASSIGN(Json json, kat::ParseInput(text, label));
  return Side{label, std::move(text), std::move(json)};
}

// The configurations of GOT's entries that the run plan lacks, each once, in GOT's order; only
// entries that have an integer t and n in 1 <= t < n <= kMaxN.
std::vector<kat::Case> outOfPlan(const Json& got) {
  std::vector<kat::Case> out;
  if (!got.is_object() || !got.contains("entries") || !got.at("entries").is_array()) return out;
  for (const Json& e : got.at("entries")) {
    if (!e.is_object() || !e.contains("t") || !e.contains("n")) continue;
    if (!e.at("t").is_number_integer() || !e.at("n").is_number_integer()) continue;
    const int64_t t = e.at("t").get<int64_t>(), n = e.at("n").get<int64_t>();
    if (!ConfigurationInRange(t, n)) continue;
    const auto same = [&](const kat::Case& c) { return c.t == t && c.n == n; };
    if (std::any_of(kat::kCases.begin(), kat::kCases.end(), same) ||
        std::any_of(out.begin(), out.end(), same))
      continue;
    out.push_back({static_cast<int>(t), static_cast<int>(n)});
  }
  return out;
}

// The program's own report, computed in-process; when GOT holds entries of configurations
// outside the run plan, the program's entries for those after the plan's, computed on the same
// run path, so that they are compared member by member as the plan's are.
errors::Result<Side> ownReport(Protocol p, const Json& got) {
  const std::string name(Info(p).name);
  DKGVEC_TRY_ASSIGN(std::string text, OwnReportText(p));
  DKGVEC_TRY_ASSIGN(Json json,
                    kat::ParseInput(text, "the " + name + " report computed in-process"));
  // Only for a GOT that will be compared: a run per entry is not spent on one to be refused.
  const std::vector<kat::Case> extra =
      ShapeProblem(got, p, Completeness::Partial) ? std::vector<kat::Case>() : outOfPlan(got);
  std::string label = "the " + name + " report computed in-process";
  if (extra.empty()) return Side{label, std::move(text), std::move(json)};
  label += extra.size() == 1 ? ", with the entry" : ", with the entries";
  constexpr std::size_t kNamed = 6;  // configurations named in the label, of any number
  for (std::size_t i = 0; i < extra.size(); ++i) {
    DKGVEC_TRY_ASSIGN(Json entry, ReportEntry(p, extra[i].t, extra[i].n));
    json.at("entries").push_back(std::move(entry));
    if (i < kNamed) label += errors::Sprintf("%s (%d, %d)", i ? "," : "", extra[i].t, extra[i].n);
  }
  if (extra.size() > kNamed) label += errors::Sprintf(" and %zu more", extra.size() - kNamed);
  label += " of GOT outside its run plan";
  return Side{label, kat::IndentedJSON(json) + "\n", std::move(json)};
}

// Why GOT or EXPECTED cannot be compared as p's reports, or nothing.
std::optional<std::string> shapeProblem(const Side& got, const Side& expected, Protocol p) {
  const std::string name(Info(p).name);
  const std::optional<std::string> expectedProblem = ShapeProblem(expected.json, p);
  if (auto why = ShapeProblem(got.json, p, Completeness::Partial)) {
    // Lists too long or short for an entry's t and n often mean mislabelled t or n.
    std::size_t k = 0;
    if (!expectedProblem && std::sscanf(why->c_str(), "entries/%zu", &k) == 1)
      if (auto u = EntryMismatch(got.json.at("entries"), k, expected.json.at("entries")))
        *why += "; " + *u;
    return got.label + " is not shaped like a " + name + " report: " + *why;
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
         std::ostream& out, std::ostream& err) {
  auto fail = [&](const std::string& msg) {
    err << "dkgtrace diff: " << msg << "\n";
    return kExitFailed;
  };
  errors::Result<Side> got = readSide("GOT", gotPath);
  if (!got.ok()) return fail(got.error().Text());
  errors::Result<Side> expected =
      expectedPath ? readSide("EXPECTED", *expectedPath) : ownReport(p, got.value().json);
  if (!expected.ok()) return fail(expected.error().Text());
  if (auto why = shapeProblem(got.value(), expected.value(), p)) return fail(*why);

  const Comparison c = CompareReports(got.value().json, expected.value().json, p);
  if (auto why = nothingCompared(c, got.value(), p)) return fail(*why);
  if (printBytes(out, got.value(), expected.value())) return kExitDone;
  printPairing(out, c);
  if (!c.diffs.empty()) printFirstDifference(out, c, expected.value().json, p);
  printList(out, "not compared", c.notCompared);
  printList(out, ("not in " + std::string(Info(p).name) + " reports").c_str(), c.unknown);
  return printResult(out, c, got.value(), p);
}

}  // namespace dkgvec::dkgtrace
