// The diff verb and the command line: identical reports, one changed member, the order of
// dependency, layout-only differences, and malformed input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/common/driver.h"
#include "cmd/common/report_json.h"
#include "cmd/dkgtrace/cli.h"
#include "cmd/common/report_entry.h"
#include "cmd/dkgtrace/programs.h"

namespace dkgtrace {
namespace {

using kat::Json;
using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = Run(args, out, err);
  return {status, out.str(), err.str()};
}

// The report as the program assembles it, from the program's own pieces.
const Json& report(const std::string& program) {
  const auto build = [](Protocol p) {
    Json r = kat::HeaderJSON(Info(p));
    for (const kat::Case& c : kat::kCases) r["entries"].push_back(ReportEntry(p, c.t, c.n).value());
    return r;
  };
  static const Json feld = build(Protocol::Feldman);
  static const Json ped = build(Protocol::Pedersen);
  return program == "feldvec" ? feld : ped;
}

std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "dkgtrace_" + info->name() + "_" + name;
}

// Written the way the programs write their reports.
std::string written(const std::string& name, const Json& j) {
  const std::string path = tempPath(name);
  const errors::Error e = kat::writeJSON(path, j);
  EXPECT_FALSE(e) << e.Text();
  return path;
}

std::string writtenText(const std::string& name, const std::string& text) {
  const std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(Diff, IdenticalReportsExitZero) {
  const Outcome o = run({"diff", "feldvec", written("got.json", report("feldvec"))});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_THAT(o.out, HasSubstr("bytes: identical"));
}

TEST(Diff, NamesTheOneChangedMember) {
  Json got = report("feldvec");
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
  EXPECT_THAT(o.out, Not(HasSubstr("entries/3/a_hash_hex\n")));
  EXPECT_THAT(o.out, HasSubstr("differing members: 2 (seed_hex 1, commits_hash_hex 1)"));
}

TEST(Diff, SameValuesInAnotherLayoutStillDiffer) {
  const std::string expected = written("expected.json", report("feldvec"));
  const Outcome compact =
      run({"diff", "feldvec", writtenText("compact.json", report("feldvec").dump()), expected});
  EXPECT_EQ(compact.status, 1);
  EXPECT_THAT(compact.out, HasSubstr("bytes: differ, first at byte 1 (line 1, column 2)"));
  EXPECT_THAT(compact.out, HasSubstr("only the text differs"));

  Json reordered = report("feldvec");
  reordered["entries"][1].erase("t");
  reordered["entries"][1]["t"] = 3;
  const Outcome o = run({"diff", "feldvec", written("reordered.json", reordered), expected});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.out, HasSubstr("differ in order or number at entries/1/n"));
}

TEST(Diff, MalformedInputExitsTwoWithTheReason) {
  const std::string expected = written("expected.json", report("feldvec"));
  auto changed = [&](const std::string& name, auto edit) {
    Json j = report("feldvec");
    edit(j);
    return written(name, j);
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {tempPath("absent.json"), "cannot read"},
      {writtenText("text.json", "{\"entries\": [1,"), "is not valid JSON"},
      {changed("missing.json", [](Json& j) { j["entries"][2]["parties"][4].erase("seed_hex"); }),
       "entries/2/parties/4: missing member \"seed_hex\""},
      {changed("type.json", [](Json& j) { j["entries"][0]["t"] = "2"; }),
       "entries/0/t: expected an integer, found string"},
      {changed("length.json",
               [](Json& j) { j["entries"][1]["parties"][0]["shares_hash_hex"].erase(0); }),
       "entries/1/parties/0/shares_hash_hex: 4 items, expected n = 5"},
      {changed("entries.json", [](Json& j) { j["entries"].erase(3); }), "has 3 entries"},
      {written("pedvec.json", report("pedvec")), "(this looks like a pedvec report)"},
  };
  for (const auto& [got, reason] : cases) {
    const Outcome o = run({"diff", "feldvec", got, expected});
    EXPECT_EQ(o.status, 2) << got;
    EXPECT_THAT(o.err, HasSubstr(reason)) << got;
  }
}

TEST(Cli, ArgumentsOutsideTheRangeExitTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"replay"},
                                             {"trace", "feldvec", "3", "3"},
                                             {"trace", "feldvec", "0", "3"},
                                             {"trace", "pedvec", "2", "65"},
                                             {"trace", "pedvec", "2", "3x"},
                                             {"trace", "fieldvec", "2", "3"},
                                             {"trace", "feldvec", "2"},
                                             {"diff", "feldvec"},
                                             {"diff", "pedvecs", "a.json"}}) {
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 2) << ::testing::PrintToString(args);
    EXPECT_THAT(o.err, HasSubstr("usage:"));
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
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  std::ifstream f(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const Outcome toStdout = run({"trace", "feldvec", "2", "3"});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(text, toStdout.out);
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc.at("master_seed_hex"), report("feldvec")["entries"][0]["master_seed_hex"]);
}

}  // namespace
}  // namespace dkgtrace
