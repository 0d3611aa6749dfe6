// ReportFile written in pieces: nothing at the path changes before Commit, and a file given up
// leaves the directory as it was.

#include "known_answer/report/report_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace dkgvec::kat {
namespace {

namespace fs = std::filesystem;

fs::path freshDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("report_file_" + std::string(info->name()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(ReportFile, PiecesReplaceTheFileOnlyAtCommit) {
  const fs::path dir = freshDir();
  const fs::path path = dir / "trace.json";
  std::ofstream(path, std::ios::binary) << "old";
  ::chmod(path.c_str(), 0604);
  ReportFile f;
  ASSERT_FALSE(f.Open(path.string()));
  ASSERT_FALSE(f.Write("{\n"));
  ASSERT_FALSE(f.Write("}\n"));
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(names(dir).size(), 2u);  // the file and the temporary file beside it
  ASSERT_FALSE(f.Commit());
  EXPECT_EQ(contents(path), "{\n}\n");
  EXPECT_EQ(names(dir), std::set<std::string>{"trace.json"});
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
}

TEST(ReportFile, GivenUpLeavesTheDirectoryAsItWas) {
  const fs::path dir = freshDir();
  std::ofstream(dir / "old.json", std::ios::binary) << "old";
  for (const char* name : {"old.json", "new.json"}) {
    {
      ReportFile f;
      ASSERT_FALSE(f.Open((dir / name).string()));
      ASSERT_FALSE(f.Write("part of a trace"));
      if (name[0] == 'o') f.Abort();  // else the destructor gives it up
    }
    EXPECT_EQ(names(dir), std::set<std::string>{"old.json"}) << name;
    EXPECT_EQ(contents(dir / "old.json"), "old");
  }
}

TEST(ReportFile, AFailedWriteIsKeptUntilTheEnd) {
  ReportFile f;
  ASSERT_FALSE(f.Open("/dev/full"));
  // /dev/full takes no byte: the first write fails, and every later call returns that failure.
  const errors::Error e = f.Write("x");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Text(), "write /dev/full: no space left on device");
  EXPECT_EQ(f.Write("y").Text(), e.Text());
  EXPECT_EQ(f.Commit().Text(), e.Text());
  struct stat st {};
  ASSERT_EQ(::lstat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace dkgvec::kat
