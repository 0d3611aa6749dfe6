// The accumulate verb in-process: its progress line, with standard output and standard error on
// one terminal, never stands in front of a line of digests, and --check against the shipped
// digests and against a file with one digest changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dkgtrace/cli.h"
#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {
namespace {

using ::testing::HasSubstr;

// What a terminal shows of text: a carriage return goes back to the start of the line, and what
// follows writes over it.
std::vector<std::string> screen(const std::string& text) {
  std::vector<std::string> lines(1);
  std::size_t col = 0;
  for (const char c : text) {
    if (c == '\n') {
      lines.emplace_back();
      col = 0;
    } else if (c == '\r') {
      col = 0;
    } else {
      std::string& line = lines.back();
      if (col < line.size())
        line[col] = c;
      else
        line.push_back(c);
      ++col;
    }
  }
  return lines;
}

TEST(AccumulateCommand, ProgressOnASharedTerminalLeavesOnlyTheDigestLines) {
  std::ostringstream terminal;
  ASSERT_EQ(dkgtrace::Run({"accumulate", "feldvec", "--max-n", "12", "--jobs", "2"}, terminal,
                          terminal, true),
            0);
  const std::string text = terminal.str();
  ASSERT_NE(text.find(" left "), std::string::npos) << "no progress line was drawn";
  const std::vector<std::string> lines = screen(text);
  ASSERT_EQ(lines.size(), 11u + 1 + 1 + 1);  // n = 2..12, all, the summary, after the last \n
  for (int n = 2; n <= 12; ++n) {
    const std::string& line = lines[static_cast<std::size_t>(n - 2)];
    // Blanks left by a cleared bar are all that may follow a digest line's 64 digits.
    EXPECT_THAT(line, ::testing::MatchesRegex("n=" + std::to_string(n) + " [0-9a-f]{64} *"));
  }
  EXPECT_THAT(lines[11], ::testing::MatchesRegex("all [0-9a-f]{64} *"));
  EXPECT_THAT(lines[12], ::testing::StartsWith("dkgtrace accumulate feldvec: 66 entries"));
  EXPECT_THAT(lines[13], ::testing::MatchesRegex(" *"));
}

std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "dkgtrace_" + info->name() + "_" + name;
}

TEST(AccumulateCommand, CheckComparesWithTheShippedDigests) {
  const std::string shipped = std::string(DKGVEC_KAT_DIR) + "/accumulated.json";
  std::ifstream f(shipped);
  kat::Json digests = kat::Json::parse(f);
  std::string& five = digests["pedvec"]["per_n"]["5"].get_ref<std::string&>();
  const std::string computed = five;
  five[0] = five[0] == '0' ? '1' : '0';
  const std::string changed = tempPath("changed.json");
  std::ofstream(changed) << digests.dump(2);
  kat::Json lacking = digests;
  lacking["pedvec"]["per_n"].erase("7");
  const std::string lacks = tempPath("lacks.json");
  std::ofstream(lacks) << lacking.dump(2);

  const struct {
    std::vector<std::string> check;
    int status;
    std::string says;
  } cases[] = {
      {{"--check"}, 0, "check: the digests of n = 2..8 and all agree with " + shipped + "\n"},
      {{"--check", shipped}, 0, "agree with"},
      {{"--check", changed},
       1,
       "check: 1 of the digests differs:\n  n=5 " + computed + ", " + changed + " has " + five +
           "\n"},
      {{"--check", lacks}, 2, lacks + " holds no accumulated digests of pedvec: no digest of n=7"},
      {{"--check", tempPath("absent.json")}, 2, "cannot read " + tempPath("absent.json")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.check));
    std::vector<std::string> args = {"accumulate", "pedvec", "--max-n", "8"};
    args.insert(args.end(), c.check.begin(), c.check.end());
    // --check before the other options takes no value from them.
    if (c.check.size() == 1) args = {"accumulate", "pedvec", "--check", "--max-n", "8"};
    std::ostringstream out, err;
    EXPECT_EQ(dkgtrace::Run(args, out, err, false), c.status) << err.str();
    EXPECT_THAT(err.str(), HasSubstr(c.says));
    // A file that cannot be used fails before the run: no digest is written.
    EXPECT_EQ(out.str().empty(), c.status == 2) << out.str();
  }
}

}  // namespace
}  // namespace dkgvec::dkgtrace
