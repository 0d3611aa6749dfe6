// The diff verb and the command line: identical reports, one changed member, the order of
// dependency, layout-only differences, and malformed input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dkgtrace/cli_outcome.h"
#include "known_answer/program/driver.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_entry.h"
#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {
namespace {

using kat::Json;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the command line in process and checks the exit status and the text it prints. The diff
// tests start from a reference report that is built once and cached, change a copy of its JSON or
// its text, write the result to a temporary file and pass that path to the verb, with or without
// an EXPECTED file. Without one, the tool computes the reference itself. The statuses checked are
// 0 for identical bytes, 1 for a differing value or an unmatched entry, 3 for agreeing values in a
// partial or differently written report, and 2 for input or arguments that cannot be used. The Cli
// tests check argument errors, help, trace output and the progress line in the same way.
constexpr auto run = &RunCommandLine;

// The report as the program assembles it, from the program's own pieces.
const Json& report(const std::string& program) {
  // Entries follow the order of kat::kCases, and the tests below rely on that order by index:
  // entries/0 is (t=2, n=3), entries/1 is (3, 5), entries/2 is (5, 7) and entries/3 is (7, 11).
  // Reordering or extending the table changes the paths, counts and byte offsets expected here.
  const auto build = [](Protocol p) {
    Json r = kat::HeaderJSON(Info(p));
    for (const kat::Case& c : kat::kCases) r["entries"].push_back(ReportEntry(p, c.t, c.n).value());
    return r;
  };
  // Both reports are built on the first call, whichever program is asked for, and later calls
  // return the same objects. They are handed out as const references, so a test copies one before
  // editing it and cannot disturb the tests that run after it.
  static const Json feld = build(Protocol::Feldman);
  static const Json ped = build(Protocol::Pedersen);
  // Any name other than "feldvec" selects the Pedersen report.
  return program == "feldvec" ? feld : ped;
}

// The running test's name is part of the path, so tests do not overwrite each other's files.
// Within one test the same name gives the same path. GoogleTest has no current test outside a
// running one, so this must be called from a test body, not from a static initializer.
std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "dkgtrace_" + info->name() + "_" + name;
}

// Written the way the programs write their reports.
std::string written(const std::string& name, const Json& j) {
  const std::string path = tempPath(name);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a string.
  const errors::Error e = kat::WriteJSON(path, j);
  EXPECT_FALSE(e) << e.Text();
  return path;
}

std::string writtenText(const std::string& name, const std::string& text) {
  const std::string path = tempPath(name);
  // Binary mode keeps LF, CR LF and the byte-order mark exactly as given, which the cases on byte
  // offsets need. The temporary stream is closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// GOT's text from the reference report (as the program lays it out) and its text.
using Edit = std::function<std::string(Json report, const std::string& text)>;

// An edit of the parsed report. The result is laid out again as the program does it, with a final
// line feed, so the text differs from the reference only where f changed something.
Edit onJson(std::function<void(Json&)> f) {
  // r is taken by value: f works on a copy, and each case starts from the unedited reference.
  return [f](Json r, const std::string&) {
    f(r);
    return kat::IndentedJSON(r) + "\n";
  };
}

// GOT's text with the first `from` of the report's replaced by `to`.
Edit replacedOnce(std::string from, std::string to) {
  // If `from` is not in the text, find gives npos and replace throws std::out_of_range. A case
  // whose pattern no longer occurs in the report therefore fails, instead of comparing unedited
  // text.
  return
      [from, to](Json, std::string text) { return text.replace(text.find(from), from.size(), to); };
}

std::string upper(std::string s) {
  // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
  // the cast to unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One GOT and what diff must answer. Each string in `says` has to occur somewhere in the output;
// neither their order nor the text between them is checked.
struct DiffCase {
  const char* name;
  Edit edit;
  int status;
  std::vector<std::string> says;
};

// One reference report, each case a GOT made from it by hand: identical, values that differ,
// partial reports, text-only differences of each kind, permuted parties, mislabelled entries
// and malformed input.
TEST(Diff, CasesAgainstOneReference) {
  const DiffCase cases[] = {
      {"identical", [](Json, const std::string& text) { return text; }, 0, {"bytes: identical\n"}},
      {"one hash changed",
       onJson([](Json& r) { r["entries"][2]["parties"][4]["btilde_hash"] = std::string(64, 'e'); }),
       1,
       {"first differing member: entries/2/parties/4/btilde_hash\n",
        "  entries/1 (t=3, n=5): every member\n", "differing members: 1 (btilde_hash 1)\n",
        "result: a value differs\n"}},
      {"one entry only",
       onJson([](Json& r) { r["entries"] = Json::array({r["entries"][1]}); }),
       3,
       {"not compared (3):\n", "  entries (t=2, n=3): no such entry in GOT\n",
        "  entries (t=7, n=11): no such entry in GOT\n",
        "result: every value present agrees; the report is partial\n"}},
      {"round-1 members only",
       onJson([](Json& r) {
         // Members are listed with the parties folded into "*", so two members erased from every
         // party of four entries make 4 * 2 = 8 lines not compared, however many parties each
         // entry has.
         for (Json& e : r["entries"])
           for (Json& q : e["parties"]) q.erase("secret_share_hash"), q.erase("btilde_hash");
       }),
       3,
       {"not compared (8):\n", "  entries/0/parties/*/secret_share_hash\n",
        "  entries/3/parties/*/btilde_hash\n",
        "result: every value present agrees; the report is partial\n"}},
      {"one party lacks a member",
       onJson([](Json& r) { r["entries"][2]["parties"][4].erase("seed_hex"); }),
       3,
       {"  entries/2/parties/*/seed_hex of 1 of the 7 parties\n"}},
      {"compact layout",
       [](Json r, const std::string&) { return r.dump(); },
       3,
       {"bytes: differ, first at byte 1 (line 1, column 2)\n",
        "result: every value present agrees\n", "the text differs in (1):\n",
        "  layout: spacing, first at byte 1 (line 1, column 2): GOT has "
        "\"\\\"description\" where the report has \"\\n  \\\"descript\"\n"}},
      {"no final line feed",
       [](Json, const std::string& text) { return text.substr(0, text.size() - 1); },
       3,
       {"  layout: final line feed, first at byte 39259 (line 639, column 2): GOT has nothing "
        "where the report has \"\\n\"\n"}},
      {"tabs for indentation",
       replacedOnce("\n      \"t\"", "\n\t\t\t\"t\""),
       3,
       {"  layout: indentation, first at byte 543 (line 10, column 1): GOT has "
        "\"\\t\\t\\t\\\"t\\\": 2,\\n \" where the report has \"      \\\"t\\\": 2\"\n"}},
      {"a letter escaped",
       replacedOnce("\"DKG", "\"\\u0044KG"),
       3,
       {"  layout: escaping, first at byte 20 (line 2, column 19): GOT has \"\\\\u0044KG Fel\" "
        "where the report has \"DKG Feldman \"\n"}},
      {"a zero spelt with a minus sign",
       replacedOnce("\"party_id\": 0", "\"party_id\": -0"),
       3,
       {"  layout: number spelling, first at byte 803 (line 16, column 23): GOT has "
        "\"-0,\\n        \" where the report has \"0,\\n         \"\n"}},
      {"hashes of the wrong length",
       onJson([](Json& r) {
         // Two malformed values in one entry: a hash cut to 63 of its 64 digits, and a seed with a
         // space in it. The seed is named first because seed_hex comes before a_hash_hex in the
         // order of dependency. Characters are counted from 1, so the space in "abc xyz" is
         // character 4.
         Json& h = r["entries"][1]["a_hash_hex"];
         h = h.get<std::string>().substr(0, 63);
         r["entries"][1]["parties"][2]["seed_hex"] = "abc xyz";
       }),
       1,
       {"first differing member: entries/1/parties/2/seed_hex\n",
        "            not 64 hex digits: character 4, \" \", is not a hex digit\n",
        "result: a value differs; 2 of the differing values are not hex of the member's length, "
        "first at entries/1/parties/2/seed_hex (not 64 hex digits: character 4, \" \", is not a "
        "hex digit)\n"}},
      {"member order",
       onJson([](Json& r) {
         // Json keeps members in the order of insertion, so erasing t and adding it again moves it
         // to the end of the entry with its value, 3, unchanged. With sorted keys this edit would
         // have no effect.
         r["entries"][1].erase("t");
         r["entries"][1]["t"] = 3;
       }),
       3,
       {"  member order, first at entries/1/t\n"}},
      {"line ends",
       [](Json, const std::string& text) {
         // Every line end changes, yet the expected count of text differences is 1: CR LF is
         // reported as a single difference of its own and not also as layout.
         std::string crlf;
         for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       },
       3,
       {"the text differs in (1):\n", "  line ends (CR LF, not LF)\n"}},
      {"a byte-order mark",
       [](Json, const std::string& text) { return "\xEF\xBB\xBF" + text; },
       3,
       {"the text differs in (1):\n",
        "  a byte-order mark (EF BB BF) before the document; reports have none\n"}},
      {"a byte-order mark and a tab",
       [](Json, std::string text) {
         // Replaces three characters, the line feed and two spaces before "q", by a line feed and
         // one tab. The tab is at byte 446 of the text without the mark; the mark's three bytes
         // make it 449.
         return "\xEF\xBB\xBF" + text.replace(text.find("\n  \"q\""), 3, "\n\t");
       },
       3,
       // The byte is the file's, counted from the mark's first: GOT's bytes there are the tab's.
       {"the text differs in (2):\n",
        "  layout: indentation, first at byte 449 (line 3, column 1): GOT has "
        "\"\\t\\\"q\\\": 281474\"",
        "  a byte-order mark (EF BB BF) before the document; reports have none\n"}},
      {"upper-case hex",
       onJson([](Json& r) {
         // Entry 3 has n = 11, so index 10 is the last share hash of party 6. Only the case of its
         // letters changes: the value still agrees, and the status is 3, not 1.
         Json& h = r["entries"][3]["parties"][6]["shares_hash_hex"][10];
         h = upper(h.get<std::string>());
       }),
       3,
       {"note: hex differs only in case, first at entries/3/parties/6/shares_hash_hex/10, 1 in all",
        "  upper-case hex, first at entries/3/parties/6/shares_hash_hex/10, 1 in all ("}},
      {"parties listed in another order",
       onJson([](Json& r) {
         // Whole parties change places, each keeping its party_id, so the ids read 3, 1, 2, 0, 4.
         // Matching by party_id still pairs every party with its own values, and only the order is
         // reported.
         Json& ps = r["entries"][1]["parties"];
         std::swap(ps[0], ps[3]);
       }),
       3,
       {"note: entries/1: GOT lists the parties in the order party_id 3, 1, 2, 0, 4; EXPECTED "
        "lists them by party index, and they are compared by party_id\n",
        "  party order\n"}},
      {"parties' values permuted",
       onJson([](Json& r) {
         // Unlike the case above, the ids are written anew after the move, so values sit under the
         // wrong party_id and the status is 1. GOT's parties 0, 1, 2 hold EXPECTED's 2, 0, 1. The
         // inverse, 1, 2, 0, is the order in which to read GOT's parties to get EXPECTED's: its
         // party 0 is at GOT's 1, its 1 at GOT's 2, its 2 at GOT's 0.
         Json& ps = r["entries"][0]["parties"];
         ps = Json::array({ps[2], ps[0], ps[1]});
         for (int i = 0; i < 3; ++i) ps[i]["party_id"] = i;
       }),
       1,
       {"note: entries/0: the parties are permuted: GOT's parties 0, 1, 2 hold the values of "
        "EXPECTED's parties 2, 0, 1 (by seed_hex); GOT's parties in the order 1, 2, 0 match "
        "EXPECTED's\n",
        "first differing member: entries/0/parties/0/seed_hex\n"}},
      {"entries in another order",
       onJson([](Json& r) { std::swap(r["entries"][0], r["entries"][3]); }),
       3,
       {"note: entries/3 (t=2, n=3) is compared with EXPECTED's entries/0, which has the same t "
        "and n\n",
        "result: every value present agrees\n", "  entry order\n"}},
      {"t mislabelled in a report without commitments",
       onJson([](Json& r) {
         // Only the (3, 5) entry is kept, and it is labelled t = 4. commits_hash_hex holds t items
         // per party, so it is erased to leave no list whose length contradicts the label. The
         // entry can then be read, and its master_seed_hex shows which entry it really is.
         r["entries"] = Json::array({r["entries"][1]});
         r["entries"][0]["t"] = 4;
         for (Json& q : r["entries"][0]["parties"]) q.erase("commits_hash_hex");
       }),
       1,
       {"no match: entries/0 (t=4, n=5) has the master_seed_hex of EXPECTED's entries/1 (t=3, "
        "n=5): t or n is mislabelled\n",
        "  entries (t=3, n=5): GOT's entries/0 would match it, with this t and n\n",
        "result: a value differs\n"}},
      {"an entry matching none beside a changed hash",
       onJson([](Json& r) {
         // The reference here is a file without a (1, 2) entry, so this entry has nothing to be
         // compared with. The differing seed in entries/1 must still be found and entries/0 still
         // be listed as agreeing.
         r["entries"].push_back(Json{{"t", 1}, {"n", 2}});
         r["entries"][1]["parties"][0]["seed_hex"] = std::string(64, '0');
       }),
       1,
       {"no match: entries/4 (t=1, n=2): no entry of EXPECTED has this t and n",
        "first differing member: entries/1/parties/0/seed_hex\n",
        "  entries/0 (t=2, n=3): every member\n"}},
      {"an entry twice",
       onJson([](Json& r) { r["entries"].push_back(r["entries"][1]); }),
       1,
       {"no match: entries/4 (t=3, n=5) repeats entries/1\n", "result: a value differs\n"}},
      {"one member no report has",
       onJson([](Json& r) { r["entries"][2]["parties"][1]["note"] = "mine"; }),
       3,
       {"not in feldvec reports (1):\n  entries/2/parties/1/note\n",
        "result: every value present agrees; GOT holds members that feldvec reports do not "
        "have\n"}},
      // Malformed input: the reason on standard error.
      {"cut short",
       [](Json, const std::string& text) { return text.substr(0, 100); },
       2,
       {"dkgtrace diff: GOT ",
        " is not valid JSON: truncated: the text ends at byte 100, inside the document; "}},
      {"not JSON",
       replacedOnce("\"description\":", "\"description\";"),
       2,
       {"dkgtrace diff: GOT ", " is not valid JSON: [json.exception.parse_error"}},
      {"n mislabelled",
       onJson([](Json& r) { r["entries"][2]["n"] = 8; }),
       2,
       {"entries/2/parties: 7 items, expected n = 8; entries/2 (t=5, n=8) has the "
        "master_seed_hex of EXPECTED's entries/2 (t=5, n=7): t or n is mislabelled\n"}},
      {"a list of the wrong type",
       onJson([](Json& r) { r["entries"][0]["parties"][1]["shares_hash_hex"] = "00"; }),
       2,
       {"entries/0/parties/1/shares_hash_hex: expected an array"}},
      {"nothing of a report",
       [](Json, const std::string&) { return std::string("{\"foo\": 1}\n"); },
       2,
       {"dkgtrace diff: GOT ", " holds no member of a feldvec report: foo is not one\n"}},
      {"many members of no report: the first twelve named",
       [](Json, const std::string&) {
         // Builds an object with the keys k0 to k999. Twelve are named, which leaves 1000 - 12 =
         // 988 for the count at the end of the message.
         std::string t = "{";
         for (int i = 0; i < 1000; ++i) t += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": 1";
         return t + "}\n";
       },
       2,
       {" holds no member of a feldvec report: k0, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11 "
        "and 988 more are not\n"}},
  };
  const Json& ref = report("feldvec");
  // This must match the program's layout byte for byte, final line feed included, or the
  // "identical" case would not give status 0.
  const std::string refText = kat::IndentedJSON(ref) + "\n";
  const std::string expected = writtenText("expected.json", refText);
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    // got.json is overwritten for each case, which works because each run ends before the next
    // file is written. EXPECTED is written once and shared by all cases.
    const Outcome o =
        run({"diff", "feldvec", writtenText("got.json", c.edit(ref, refText)), expected});
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    // What the comparison says goes to standard output; why the input is unreadable, to
    // standard error.
    for (const std::string& line : c.says)
      EXPECT_THAT(c.status == 2 ? o.err : o.out, HasSubstr(line));
  }
}

// Entries at other positions than EXPECTED's are out of order only when their order differs: a
// report of some entries of the run plan, or of configurations outside it, is not.
TEST(Diff, EntryOrderIsSaidOnlyOfEntriesInAnotherOrder) {
  const Json& ref = report("feldvec");
  // Builds a report with the reference's header and only the given entries, in the given order.
  const auto entries = [&](std::vector<Json> list) {
    Json r = ref;
    r["entries"] = Json(std::move(list));
    return r;
  };
  const Json e = ref["entries"];
  // A list of pairs that each begin with a string becomes an object, here {"t": 1, "n": 2}. This
  // pair is not in the run plan, and the entry holds nothing to compare beyond its label.
  const Json outside = Json{{"t", 1}, {"n", 2}};
  const struct {
    const char* name;
    Json got;
    bool outOfOrder;
  } cases[] = {
      {"the second and the fourth", entries({e[1], e[3]}), false},
      {"the fourth before the second", entries({e[3], e[1]}), true},
      {"one outside the plan", entries({outside}), false},
      {"the plan, then one outside it", entries({e[0], e[1], e[2], e[3], outside}), false},
      // Entries outside the plan have no place in the program's order to be out of.
      {"one outside the plan before the plan's", entries({outside, e[2]}), false},
      {"one outside the plan between two of the plan's in order", entries({e[1], outside, e[3]}),
       false},
      {"one outside the plan between two of the plan's not in order",
       entries({e[3], outside, e[1]}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No EXPECTED file is given, so the tool computes the reference, including the (1, 2) entry
    // that the plan lacks. Every case leaves out entries of the plan or the members of the bare
    // entry, so the status is 3 whatever the order.
    const Outcome o = run({"diff", "feldvec", written("got.json", c.got)});
    EXPECT_EQ(o.status, 3) << o.out << o.err;
    // Each phrase must be present exactly when outOfOrder is true. In the first case the plan's
    // fourth entry stands at index 1, but it still follows the second, so neither phrase may
    // appear.
    EXPECT_EQ(o.out.find("entry order") != std::string::npos, c.outOfOrder) << o.out;
    EXPECT_EQ(o.out.find("which has the same t and n") != std::string::npos, c.outOfOrder) << o.out;
  }
}

// Entries outside the run plan, computed on 1 and on 4 threads: the same output, byte for byte.
// Their members that GOT lacks are not held, and the text is never called identical; the
// entries' values are those of the same entries computed alone here, on the programs' path.
TEST(Diff, EntriesOutsideThePlanGiveTheSameOutcomeOnEveryThreadCount) {
  Json got = kat::HeaderJSON(Info(Protocol::Pedersen));
  got["entries"] = Json::array();
  // Bare pairs, whole entries and a repeat, in no order of the plan's.
  for (const auto& [t, n] : std::vector<std::pair<int, int>>{
           {1, 2}, {5, 9}, {2, 4}, {8, 9}, {1, 2}, {3, 8}, {6, 12}, {1, 9}}) {
    Json e = ReportEntry(Protocol::Pedersen, t, n).value();
    // The n = 9 entries, at indices 1, 3 and 7, lose one member per party, (6, 12) at index 6
    // stays whole, and the others shrink to bare t and n. The reference thus has to handle
    // partial, complete and empty entries in one run.
    if (n == 9) {
      for (Json& q : e["parties"]) q.erase("secret_share_hash");
    } else if (t != 6) {
      e = Json{{"t", t}, {"n", n}};
    }
    got["entries"].push_back(std::move(e));
  }
  // The only wrong value: entries/3 is (8, 9), whose parties hold eight commitments each, and this
  // is item 4 of party 7. The expected count of one differing member depends on everything else
  // being left as computed.
  got["entries"][3]["parties"][7]["commits_hash_hex"][4] = std::string(64, 'c');
  const std::string path = written("got.json", got);
  std::optional<Outcome> first;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const Outcome o = run({"diff", "pedvec", path, "--jobs", jobs});
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_THAT(o.out, HasSubstr("first differing member: entries/3/parties/7/commits_hash_hex/4\n"
                                 "  covers:   commitment"));
    EXPECT_THAT(o.out, HasSubstr("look first at: dkgtrace trace pedvec 8 9, at parties/7/"));
    // The eight pairs hold seven distinct ones. Six are named and (1, 9) is the "1 more"; the
    // repeated (1, 2) is not counted again but reported as a repeat of entries/0.
    EXPECT_THAT(o.out, HasSubstr("with the entries (1, 2), (5, 9), (2, 4), (8, 9), (3, 8), "
                                 "(6, 12) and 1 more of GOT outside its run plan (of their "
                                 "members, those GOT holds)"));
    EXPECT_THAT(o.out, HasSubstr("no match: entries/4 (t=1, n=2) repeats entries/0\n"));
    // Every other value GOT holds, made one entry at a time on one thread, agrees.
    EXPECT_THAT(o.out, HasSubstr("differing members: 1 (commits_hash_hex 1)\n"));
    EXPECT_THAT(o.out, Not(HasSubstr("entry order")));
    // The run with one job is kept as the reference for the run with four. Both streams must then
    // be equal byte for byte, so the order in which threads finish may not show in the output.
    if (!first) {
      first = o;
      continue;
    }
    EXPECT_EQ(o.out, first->out);
    EXPECT_EQ(o.err, first->err);
  }
  // Only bare pairs: every computed member beyond t, n and the pairing ones is left out, so a
  // GOT laid out as that text is still partial.
  Json bare = kat::HeaderJSON(Info(Protocol::Pedersen));
  bare["entries"] = Json::array({Json{{"t", 1}, {"n", 2}}});
  const Outcome o = run({"diff", "pedvec", written("bare.json", bare), "--jobs", "2"});
  EXPECT_EQ(o.status, 3) << o.out << o.err;
  EXPECT_THAT(o.out, HasSubstr("result: every value present agrees; the report is partial\n"));
}

// The file comes from kat::WriteJSON and the reference is computed by the tool. Status 0 requires
// equal bytes, so this ties the tool's own layout to that of the written reports.
TEST(Diff, InProcessReferenceIsTheProgramsLayout) {
  const Outcome o = run({"diff", "pedvec", written("got.json", report("pedvec"))});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_THAT(o.out, HasSubstr("bytes: identical"));
}

TEST(Diff, NamesTheOneChangedMember) {
  Json got = report("feldvec");
  // Entry 0 has t = 2, so each party holds two commitments. With party 1's first one changed, "the
  // 2 before it" in the list below are party 0's items 0 and 1.
  got["entries"][0]["parties"][1]["commits_hash_hex"][0] = std::string(64, 'a');
  const Outcome o = run({"diff", "feldvec", written("got.json", got)});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_THAT(o.out, HasSubstr("first differing member: entries/0/parties/1/commits_hash_hex/0\n"));
  EXPECT_THAT(o.out,
              HasSubstr("covers:   commitment C_k (item k): Vector of 8 Poly, NTT form, plain"));
  EXPECT_THAT(o.out, HasSubstr("got:      \"" + std::string(64, 'a') + "\""));
  for (const char* agreed :
       {"  q, n_ring, m, nvec, xi\n", "  entries/0/t, n\n", "  entries/0/master_seed_hex\n",
        "  entries/0/parties/*/seed_hex\n", "  entries/0/a_hash_hex\n",
        "  entries/0/parties/*/commits_hash_hex/*: the 2 before it\n"})
    EXPECT_THAT(o.out, HasSubstr(agreed));
  EXPECT_THAT(o.out, HasSubstr("dkgtrace trace feldvec 2 3, at parties/1/commits_wire_hex/0"));
  EXPECT_THAT(o.out, HasSubstr("differing members: 1 (commits_hash_hex 1)"));
}

TEST(Diff, AnEarlierStepIsNamedBeforeALaterOne) {
  // Party 2's seed comes before party 0's commitment, although it comes later in the file.
  const std::string expected = written("expected.json", report("pedvec"));
  Json got = report("pedvec");
  got["entries"][3]["parties"][0]["commits_hash_hex"][1] = std::string(64, '0');
  got["entries"][3]["parties"][2]["seed_hex"] = std::string(64, '1');
  const Outcome o = run({"diff", "pedvec", written("got.json", got), expected});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_THAT(o.out, HasSubstr("first differing member: entries/3/parties/2/seed_hex\n"));
  EXPECT_THAT(o.out, HasSubstr("  entries/2 (t=5, n=7): every member\n"));
  EXPECT_THAT(o.out, HasSubstr("  entries/3/parties/*/seed_hex: the 2 before it\n"));
  // a_hash_hex comes after the seeds in the order of dependency, so it may not be listed among the
  // members that agree before the first difference, even though its value is unchanged.
  EXPECT_THAT(o.out, Not(HasSubstr("entries/3/a_hash_hex\n")));
  EXPECT_THAT(o.out, HasSubstr("differing members: 2 (seed_hex 1, commits_hash_hex 1)"));
}

TEST(Diff, MalformedInputExitsTwoWithTheReason) {
  const std::string expected = written("expected.json", report("feldvec"));
  // Each case needs a file name of its own: the whole table, files included, is built before the
  // first run, so a shared name would leave every case reading the last file written.
  auto changed = [&](const std::string& name, auto edit) {
    Json j = report("feldvec");
    edit(j);
    return written(name, j);
  };
  // The first path is never written, which gives the "cannot read" case. For length.json, one of
  // party 0's five share hashes is removed, hence 4 items against n = 5.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {tempPath("absent.json"), "cannot read"},
      {writtenText("text.json", "{\"entries\": [1,"), "is not valid JSON"},
      {changed("no_t.json", [](Json& j) { j["entries"][2].erase("t"); }),
       "entries/2: missing member \"t\""},
      {changed("type.json", [](Json& j) { j["entries"][0]["t"] = "2"; }),
       "entries/0/t: expected an integer, found string"},
      {changed("length.json",
               [](Json& j) { j["entries"][1]["parties"][0]["shares_hash_hex"].erase(0); }),
       "entries/1/parties/0/shares_hash_hex: 4 items, expected n = 5"},
      {changed("mislabelled.json", [](Json& j) { j["entries"][1]["n"] = 6; }),
       "entries/1/parties: 5 items, expected n = 6; entries/1 (t=3, n=6) has the "
       "master_seed_hex of EXPECTED's entries/1 (t=3, n=5): t or n is mislabelled"},
      {changed("other.json", [](Json& j) { j["entries"][0]["b_hash_hex"] = "00"; }),
       "entries/0/b_hash_hex: a member of pedvec reports only"},
      {written("pedvec.json", report("pedvec")), "(this looks like a pedvec report)"},
  };
  for (const auto& [got, reason] : cases) {
    const Outcome o = run({"diff", "feldvec", got, expected});
    EXPECT_EQ(o.status, 2) << got;
    EXPECT_THAT(o.err, HasSubstr(reason)) << got;
  }
}

TEST(Cli, ArgumentsOutsideTheRangeExitTwo) {
  // The refused values include t equal to n, t = 0 and n = 65. Parties are numbered from 0, so
  // --party 3 with n = 3 is one past the last. The rest are missing, unknown or misspelt
  // arguments.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"replay"},
                                             {"trace", "feldvec", "3", "3"},
                                             {"trace", "feldvec", "0", "3"},
                                             {"trace", "pedvec", "2", "65"},
                                             {"trace", "pedvec", "2", "3x"},
                                             {"trace", "fieldvec", "2", "3"},
                                             {"trace", "feldvec", "2"},
                                             {"trace", "feldvec", "2", "3", "--party", "3"},
                                             {"trace", "feldvec", "2", "3", "--party"},
                                             {"trace", "feldvec", "2", "3", "--wire"},
                                             {"diff", "feldvec"},
                                             {"diff", "pedvecs", "a.json"}}) {
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 2) << ::testing::PrintToString(args);
    // The reason and one line pointing to the verb's help (the whole help's without a known
    // verb), not the help itself.
    const bool verb = !args.empty() && (args[0] == "trace" || args[0] == "diff");
    const std::string who = verb ? "dkgtrace " + args[0] : "dkgtrace";
    // MatchesRegex has to match the whole text, so standard error holds exactly two lines: the
    // reason, which may not contain a line feed, and the pointer to the help.
    EXPECT_THAT(o.err, ::testing::MatchesRegex(who + ": [^\n]+\nsee " + who + " --help\n"))
        << ::testing::PrintToString(args);
    EXPECT_EQ(o.out, "");
  }
}

TEST(Cli, HelpDescribesBothVerbs) {
  const Outcome o = run({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.out, HasSubstr("dkgtrace trace feldvec|pedvec T N [OUT]"));
  EXPECT_THAT(o.out, HasSubstr("dkgtrace diff feldvec|pedvec GOT.json [EXPECTED.json]"));
}

TEST(Cli, TraceWritesOneDocumentToOutOrStandardOutput) {
  const std::string path = tempPath("trace.json");
  const Outcome toFile = run({"trace", "feldvec", "2", "3", path});
  // ASSERT stops the test here, because reading the file makes no sense if the run that writes it
  // failed.
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as the declaration
  // of a function.
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const Outcome toStdout = run({"trace", "feldvec", "2", "3"});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(text, toStdout.out);
  // parse throws if anything but white space follows the value, so this also checks that the
  // output is one document. (2, 3) is the reference's entries/0, so both must have the same master
  // seed.
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc.at("master_seed_hex"), report("feldvec")["entries"][0]["master_seed_hex"]);
}

TEST(Cli, ProgressOnlyOnATerminal) {
  const std::string path = tempPath("trace.json");
  for (const bool terminal : {false, true}) {
    std::ostringstream out, err;
    // Calls Run directly in order to set the terminal flag, which decides whether progress is
    // drawn.
    ASSERT_EQ(dkgtrace::Run({"trace", "pedvec", "2", "3", path, "--no-wire"}, out, err, terminal),
              0);
    const std::string e = err.str();
    // Progress counts parties from 1, unlike the paths in reports: "party 3 of 3" is parties/2.
    // The closing "wrote" line is expected with and without a terminal.
    EXPECT_EQ(e.find("running round 2, party 3 of 3") != std::string::npos, terminal) << e;
    EXPECT_EQ(e.find("writing round 1, party 1 of 3") != std::string::npos, terminal) << e;
    EXPECT_THAT(e, ::testing::EndsWith("dkgtrace trace: wrote " + path + "\n"));
  }
}

}  // namespace
}  // namespace dkgvec::dkgtrace
