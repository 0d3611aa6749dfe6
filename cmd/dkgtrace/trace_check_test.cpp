// What the trace refuses: a run whose objects are not what the generator draws again from the
// keys and seeds, with the message naming the object; and a configuration outside the range,
// with its message, from the library and from the command line; and the verb's exit status
// for a disagreement, with OUT left as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dkgtrace/cli_outcome.h"
#include "cmd/dkgtrace/trace_command.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/programs/programs.h"
#include "known_answer/trace/trace.h"

namespace dkgvec::dkgtrace {
namespace {

struct Tampering {
  const char* name;
  Protocol protocol;
  std::function<void(kat::RunObjects&)> change;
  const char* want;
};

TEST(TraceCheck, ADisagreementWithTheGeneratorNamesTheObject) {
  const Tampering cases[] = {
      {"a word of A", Protocol::Feldman,
       [](kat::RunObjects& r) { r.matrices[0][0][0].At(0)[0] ^= 1; },
       "matrix A drawn again from its key differs from the run's"},
      {"a word of B", Protocol::Pedersen,
       [](kat::RunObjects& r) { r.matrices[1][7][6].At(0)[255] ^= 1; },
       "matrix B drawn again from its key differs from the run's"},
      {"a coefficient of c_1", Protocol::Feldman,
       [](kat::RunObjects& r) { r.parties[2].c[1][6].At(0)[9] ^= 1; },
       "party 2: c_1 drawn again from the party seed differs from the run's"},
      {"a coefficient of r_0", Protocol::Pedersen,
       [](kat::RunObjects& r) { r.parties[1].r[0][0].At(0)[0] ^= 1; },
       "party 1: r_0 drawn again from the party seed differs from the run's"},
      {"a missing vector", Protocol::Feldman, [](kat::RunObjects& r) { r.parties[0].c.pop_back(); },
       "party 0: the run holds 1 vectors c, expected 2"},
      {"a byte of the commit digest", Protocol::Pedersen,
       [](kat::RunObjects& r) { (*r.parties[0].commitDigest)[31] ^= 1; },
       "party 0: CommitDigest is not BLAKE3 over the commitments' wire bytes"},
  };
  for (const Tampering& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh run each time: the records share the run's storage.
    errors::Result<kat::RunObjects> run = RunObjectsOf(c.protocol, 2, 3);
    ASSERT_TRUE(run.ok()) << run.error().Text();
    std::ostringstream untouched, changed;
    const errors::Error ok = WriteTrace(run.value(), {}, untouched);
    EXPECT_FALSE(ok) << ok.Text();
    c.change(run.value());
    const errors::Error e = WriteTrace(run.value(), {}, changed);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.Text(), c.want);
  }
}

std::string contentsOf(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run that disagrees with the generator is a failed run, status 2, whether the trace goes to
// standard output (cut short, and said so) or to OUT (left as it was, with no temporary file
// beside it); the same run unchanged is written with status 0.
TEST(TraceCheck, ADisagreementEndsTheVerbAsAFailedRunAndLeavesOutAsItWas) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("trace_check_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "trace.json").string();
  const std::string want = "matrix A drawn again from its key differs from the run's";
  for (const bool tampered : {true, false}) {
    for (const bool toFile : {true, false}) {
      SCOPED_TRACE(testing::Message() << "tampered " << tampered << ", to a file " << toFile);
      std::ofstream(path, std::ios::binary) << "the previous trace";
      errors::Result<kat::RunObjects> run = RunObjectsOf(Protocol::Feldman, 2, 3);
      ASSERT_TRUE(run.ok()) << run.error().Text();
      if (tampered) run.value().matrices[0][0][0].At(0)[0] ^= 1;
      kat::ReportFile file;
      if (toFile) {
        ASSERT_FALSE(file.Open(path));
      }
      std::ostringstream out, err;
      int cleared = 0;
      const int status = WriteTraceCommand(run.value(), {}, toFile ? &file : nullptr, path, out,
                                           err, [&] { ++cleared; });
      EXPECT_EQ(cleared, 1);
      if (tampered) {
        EXPECT_EQ(status, kExitFailed);
        EXPECT_EQ(err.str(), "dkgtrace trace: " + want +
                                 (toFile ? "" : " (the trace written is incomplete)") + "\n");
        EXPECT_EQ(contentsOf(path), "the previous trace");
      } else {
        EXPECT_EQ(status, kExitDone);
        EXPECT_EQ(err.str(), toFile ? "dkgtrace trace: wrote " + path + "\n" : "");
        EXPECT_EQ(toFile ? contentsOf(path).front() : out.str().front(), '{');
      }
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(TraceCheck, ConfigurationsOutsideTheRangeAreNamed) {
  struct Case {
    int t, n;
  };
  for (const Case c : {Case{0, 3}, Case{3, 3}, Case{4, 3}, Case{2, 65}}) {
    SCOPED_TRACE(testing::Message() << "T=" << c.t << " N=" << c.n);
    const std::string want =
        "need 1 <= T < N <= 64, got T=" + std::to_string(c.t) + " N=" + std::to_string(c.n);
    const Outcome o = RunCommandLine({"trace", "pedvec", std::to_string(c.t), std::to_string(c.n)});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "dkgtrace trace: " + want + "\nsee dkgtrace trace --help\n");
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
}  // namespace dkgvec::dkgtrace
