// diff against files made to break a reader: deep nesting, many members, duplicated keys, bytes
// after the document, huge files and tokens, and text meant to fake lines on a terminal. Each
// ends with its reason and the status of unreadable input (2), or is compared as any other
// file, with what it echoes escaped and cut.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cmd/dkgtrace/cli_outcome.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/compare/report_diff.h"
#include "known_answer/report/bounded_json.h"

namespace dkgvec::dkgtrace {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "dkgtrace_hostile_" + info->name() + "_" + name;
}

std::string writtenText(const std::string& name, const std::string& text) {
  const std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

std::string manyKeys(std::size_t n) {
  std::string s = "{\"n_ring\": 256";
  for (std::size_t i = 0; i < n; ++i) s += ", \"k" + std::to_string(i) + "\": 0";
  return s + "}";
}

struct Hostile {
  const char* name;
  std::string got;
  int status;
  std::string says;  // on standard error for status 2, else on standard output
};

TEST(HostileInput, EachEndsWithItsReasonAndStatus) {
  const Hostile cases[] = {
      // 10^5 levels in a member no report has: refused while parsing, with no recursion.
      {"deep", "{\"n_ring\": 256, \"x\": " + nested(100000) + "}", kExitFailed,
       "cannot be read: nested more than 64 deep, at x/0/0/0/0"},
      // 64 levels are read, compared and laid out again; 65 are not.
      {"64 levels", "{\"n_ring\": 256, \"x\": " + nested(63) + "}", kExitAgrees,
       "not in feldvec reports (1):\n  x\n"},
      {"65 levels", "{\"n_ring\": 256, \"x\": " + nested(64) + "}", kExitFailed,
       "nested more than 64 deep"},
      // Many distinct keys cost one lookup each.
      {"10^5 keys", manyKeys(100000), kExitAgrees, "not in feldvec reports (100000):\n  k0\n"},
      {"10^5 keys listed", manyKeys(100000), kExitAgrees, "  ... and 99988 more\n"},
      {"duplicated key", "{\"q\": 1, \"q\": 281474976729601}", kExitFailed,
       "cannot be read: the key \"q\" appears twice in (top level)"},
      {"duplicated key deeper",
       "{\"entries\": [{\"t\": 2, \"n\": 3, \"k1\": 0, \"k2\": 0, \"k3\": 0, \"k4\": 0, \"k5\": 0, "
       "\"k6\": 0, \"k7\": 0, \"k8\": 0, \"k9\": 0, \"k10\": 0, \"k11\": 0, \"k12\": 0, \"k13\": "
       "0, "
       "\"k14\": 0, \"k15\": 0, \"k16\": 0, \"n\": 3}]}",
       kExitFailed, "the key \"n\" appears twice in entries/0"},
      {"NUL", std::string("{\"n_ring\":256}\0{{{", 19), kExitFailed,
       "is not valid JSON: a NUL byte at byte 14"},
      {"after the value", "{\"n_ring\":256} {", kExitFailed,
       "unexpected '{'; expected end of input"},
      {"empty", "", kExitFailed, "is not valid JSON: it holds no JSON value (empty, or white"},
      {"white space only", " \n\t", kExitFailed, "it holds no JSON value"},
      {"an unterminated string", "{\"q\": \"28147", kExitFailed,
       "is not valid JSON: truncated: the text ends at byte 12, inside the document"},
      // The last byte is read and refused: not a text cut short.
      {"a bad last byte", "{\"q\": 1x", kExitFailed, "syntax error"},
      // The parser's message would hold the whole number.
      {"huge number", "{\"n_ring\": " + std::string(1000000, '7') + "}", kExitFailed, "7... (1000"},
      // A key meant to clear the screen and print a result line of its own.
      {"escape sequence in a key", "{\"n_ring\": 256, \"\\u001b[2J\\nresult: bytes identical\": 1}",
       kExitAgrees, "  \\u001b[2J\\u000aresult: bytes identical\n"},
      {"one line per entry, at most",
       [] {
         std::string s = "{\"entries\": [";
         for (int i = 0; i < 1000; ++i) s += std::string(i ? "," : "") + "{\"t\": 1, \"n\": 2}";
         return s + "]}";
       }(),
       kExitValueDiffers,
       // The first is compared with the program's (1, 2) entry; each other repeats it.
       "no match: entries/12 (t=1, n=2) repeats entries/0\n... and 987 more entries that match "
       "nothing\n"},
      // A hash with a character beyond ASCII: named as no hex digit, not a failed dump.
      {"non-ASCII in a hash",
       "{\"q\": 281474976729601, \"entries\": [{\"t\": 2, \"n\": 3, "
       "\"a_hash_hex\": \"d2\u041ebd\"}]}",
       kExitValueDiffers, "is not a hex digit"},
      {"a long differing value", "{\"description\": \"" + std::string(1000000, 'a') + "\"}",
       kExitValueDiffers, "  got:      \"" + std::string(99, 'a') + "... (1000002 bytes)\n"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunCommandLine({"diff", "feldvec", writtenText("got.json", c.got)});
    EXPECT_EQ(o.status, c.status) << o.err << o.out.substr(0, 2000);
    EXPECT_THAT(c.status == kExitFailed ? o.err : o.out, HasSubstr(c.says));
    // Nothing from the file reaches the terminal unescaped, and no line is long.
    EXPECT_THAT(o.out + o.err, Not(HasSubstr("\x1b")));
    EXPECT_THAT(o.out, Not(HasSubstr("\nresult: bytes identical")));
    for (const std::string& text : {o.out, o.err}) {
      std::size_t longest = 0, start = 0;
      for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n')
          longest = std::max(longest, i - start), start = i + 1;
      EXPECT_LT(longest, 1000u);
    }
  }
}

TEST(HostileInput, ExpectedIsReadUnderTheSameLimits) {
  const std::string got = writtenText("got.json", "{\"n_ring\": 256}");
  const Outcome o = RunCommandLine(
      {"diff", "feldvec", got, writtenText("expected.json", "{\"q\": 1, \"q\": 1}")});
  EXPECT_EQ(o.status, kExitFailed);
  EXPECT_THAT(o.err, HasSubstr("EXPECTED "));
  EXPECT_THAT(o.err, HasSubstr("the key \"q\" appears twice"));
}

TEST(HostileInput, AFileBeyondTheLimitIsRefusedUnread) {
  // A sparse file one byte over the limit: refused by its size, before any byte is read.
  const std::string path = tempPath("large.json");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kat::kMaxInputBytes + 1)), 0);
  ::close(fd);
  const Outcome o = RunCommandLine({"diff", "feldvec", path});
  ::unlink(path.c_str());
  EXPECT_EQ(o.status, kExitFailed);
  EXPECT_THAT(o.err, HasSubstr("is larger than 1073741824 bytes"));
}

// A device, a FIFO that no one writes and a directory are refused as they are opened: none is
// read, so none can block or go on for ever.
TEST(HostileInput, WhatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = testing::TempDir() + "hostile_fifo.json";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {{"/dev/zero", "(a character device)"},
               {fifo, "(a FIFO)"},
               {testing::TempDir(), "(a directory)"}};
  for (const auto& c : cases) {
    const Outcome o = RunCommandLine({"diff", "feldvec", c.path});
    EXPECT_EQ(o.status, kExitFailed) << c.path;
    EXPECT_THAT(o.err, HasSubstr("cannot read " + c.path + ": not a regular file " + c.says));
  }
  ::unlink(fifo.c_str());
}

}  // namespace
}  // namespace dkgvec::dkgtrace
