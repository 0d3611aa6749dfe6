// The negative verb's command line: arguments, where the document goes, exit statuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "cmd/dkgtrace/cli_outcome.h"

namespace dkgvec::dkgtrace {
namespace {

using ::testing::HasSubstr;

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "dkgtrace_negative_" + name;
}

// Covers a missing program, an unknown one and one argument too many; each must leave standard
// output empty and end the error text with the pointer to help.
TEST(NegativeCli, BadArgumentsExitTwoPointingToHelp) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"negative"}, {"negative", "fieldvec"}, {"negative", "feldvec", "a.json", "b.json"}}) {
    const Outcome o = RunCommandLine(args);
    EXPECT_EQ(o.status, 2) << ::testing::PrintToString(args);
    EXPECT_THAT(o.err, ::testing::EndsWith("\nsee dkgtrace negative --help\n"));
    EXPECT_EQ(o.out, "");
  }
}

TEST(NegativeCli, HelpNamesTheVerb) {
  const Outcome o = RunCommandLine({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.out, HasSubstr("dkgtrace negative feldvec|pedvec [OUT]"));
}

// Runs the verb once per destination and compares the bytes, so it fails if the two ways out
// format differently or if the document varies between runs.
TEST(NegativeCli, OutAndStandardOutputGetTheSameDocument) {
  for (const char* prog : {"feldvec", "pedvec"}) {
    const std::string path = tempPath(std::string(prog) + ".json");
    const Outcome toFile = RunCommandLine({"negative", prog, path});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_THAT(toFile.err, HasSubstr("wrote " + path));
    // Binary mode keeps line endings as they were written; a text-mode read could translate them
    // on some platforms.
    std::ifstream f(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const Outcome toStdout = RunCommandLine({"negative", prog});
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(text, toStdout.out) << prog;
  }
}

TEST(NegativeCli, AnOutThatCannotBeWrittenExitsTwo) {
  // A regular file as the parent directory: the write fails without touching anything else.
  const std::string parent = tempPath("not_a_directory");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the command runs.
  std::ofstream(parent) << "x";
  const Outcome o = RunCommandLine({"negative", "feldvec", parent + "/vectors.json"});
  EXPECT_EQ(o.status, 2);
  // Bad arguments exit with 2 as well, so the verb's own message prefix is checked too.
  EXPECT_THAT(o.err, HasSubstr("dkgtrace negative: "));
  // The blocking file must still hold its one byte: the failed write may not replace or truncate
  // it.
  std::ifstream f(parent);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), "x");
}

}  // namespace
}  // namespace dkgvec::dkgtrace
