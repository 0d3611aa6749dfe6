// The accumulated digests: the order, the fold against SHA-256 computed here over records built
// here, independence of the thread count, and the pool's loop nested inside its jobs.

#include "known_answer/accumulate/accumulate.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "known_answer/accumulate/progress_bar.h"
#include "known_answer/accumulate/work_pool.h"
#include "known_answer/programs/programs.h"

namespace dkgvec::dkgtrace {
namespace {

using kat::Json;
using kat::Protocol;

EntrySource entryOf(Protocol p) {
  return
      [p](int t, int n, const kat::ParallelFor& parties) { return ReportEntry(p, t, n, parties); };
}

Digest sha256(const std::string& s) {
  Digest d{};
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d.data());
  return d;
}

TEST(AccumulationOrderTest, GrowsNThenT) {
  const std::vector<std::pair<int, int>> want = {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {3, 4}};
  std::vector<std::pair<int, int>> got;
  for (const Configuration& c : AccumulationOrder(4)) got.emplace_back(c.t, c.n);
  EXPECT_EQ(got, want);
  for (int k : {2, 16, 64}) EXPECT_EQ(AccumulationOrder(k).size(), std::size_t(k * (k - 1) / 2));
}

// An entry as the report nests it: its members at six spaces, its closing brace at four.
TEST(FoldedRecordTest, IsTheEntryAtTheDepthOfTheReportsEntries) {
  Json e;
  e["t"] = 1;
  e["parties"] = Json::array({Json{{"party_id", 0}}});
  EXPECT_EQ(FoldedRecord(e),
            "{\n"
            "      \"t\": 1,\n"
            "      \"parties\": [\n"
            "        {\n"
            "          \"party_id\": 0\n"
            "        }\n"
            "      ]\n"
            "    }\n");
}

// The real entries for n <= 4, folded here: each record built from the run's entry, the
// digests taken with OpenSSL's one-shot SHA-256 over the concatenated records.
TEST(AccumulateTest, RealEntriesUpToFourAgreeWithAFoldDoneHere) {
  for (Protocol p : {Protocol::Feldman, Protocol::Pedersen}) {
    std::string all;
    std::vector<Digest> perN;
    for (int n = 2; n <= 4; ++n) {
      std::string ofN;
      for (int t = 1; t < n; ++t) ofN += kat::IndentedJSON(ReportEntry(p, t, n).value(), 2) + "\n";
      perN.push_back(sha256(ofN));
      all += ofN;
    }
    const Accumulated acc = Accumulate(entryOf(p), 4, 3).value();
    EXPECT_EQ(acc.entries, 6);
    EXPECT_EQ(acc.perN, perN) << Info(p).name;
    EXPECT_EQ(acc.all, sha256(all)) << Info(p).name;
  }
}

TEST(AccumulateTest, SameDigestsForEveryThreadCount) {
  for (Protocol p : {Protocol::Feldman, Protocol::Pedersen}) {
    const Accumulated one = Accumulate(entryOf(p), 6, 1).value();
    for (int jobs : {2, 4, 7}) {
      const Accumulated many = Accumulate(entryOf(p), 6, jobs).value();
      EXPECT_EQ(many.all, one.all) << Info(p).name << " jobs=" << jobs;
      EXPECT_EQ(many.perN, one.perN) << Info(p).name << " jobs=" << jobs;
    }
  }
}

// A cheap stand-in entry whose value comes from its parties' loop: records reach the hook in
// the documented order, each exactly once, over the whole range of n.
TEST(AccumulateTest, FoldsInTheDocumentedOrderOnAnyThreadCount) {
  const EntrySource entry = [](int t, int n,
                               const kat::ParallelFor& parties) -> errors::Result<Json> {
    std::vector<int> v(static_cast<std::size_t>(n));
    parties(n, [&](int i) { v[static_cast<std::size_t>(i)] = (i + 1) * t; });
    Json e;
    e["t"] = t;
    e["n"] = n;
    e["v"] = v;
    return e;
  };
  for (int jobs : {1, 5}) {
    std::vector<Json> seen;
    int lastDone = 0;
    AccumulateHooks hooks;
    hooks.record = [&](std::string_view r) {
      seen.push_back(Json::parse(r));
      return errors::Error();
    };
    hooks.folded = [&](int done) { EXPECT_EQ(done, ++lastDone); };
    const Accumulated acc = Accumulate(entry, 64, jobs, hooks).value();
    ASSERT_EQ(seen.size(), std::size_t(64 * 63 / 2));
    std::size_t k = 0;
    for (const Configuration& c : AccumulationOrder(64)) {
      EXPECT_EQ(seen[k]["t"], c.t);
      EXPECT_EQ(seen[k]["n"], c.n);
      EXPECT_EQ(seen[k]["v"][static_cast<std::size_t>(c.n - 1)], c.n * c.t);
      ++k;
    }
    EXPECT_EQ(acc.perN.size(), 63u);
  }
}

// A failed entry ends the fold at its place in the order, with its configuration named. Every
// entry calls its parties' loop, as a real one does, so that an entry still queued when the fold
// stops would reach a loop that is gone (which AddressSanitizer reports).
TEST(AccumulateTest, StopsAtTheFirstFailedEntryInOrder) {
  const EntrySource entry = [](int t, int n,
                               const kat::ParallelFor& parties) -> errors::Result<Json> {
    std::vector<int> v(static_cast<std::size_t>(n));
    parties(n, [&](int i) { v[static_cast<std::size_t>(i)] = i; });
    if (n == 5 && t >= 2) return errors::Error(errors::Sprintf("boom %d", t));
    return Json{{"t", t}, {"n", n}, {"v", v}};
  };
  for (int jobs : {1, 4}) {
    int folded = 0;
    AccumulateHooks hooks;
    hooks.folded = [&](int done) { folded = done; };
    const errors::Result<Accumulated> r = Accumulate(entry, 8, jobs, hooks);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "t=2 n=5: boom 2");
    EXPECT_EQ(folded, 1 + 2 + 3 + 1);  // n = 2, 3, 4, then t = 1 of n = 5
  }
}

// A record that cannot be kept (the dump's write failed) stops the fold there, with that error.
TEST(AccumulateTest, AFailedRecordStopsTheFold) {
  const EntrySource entry = [](int t, int n, const kat::ParallelFor&) -> errors::Result<Json> {
    return Json{{"t", t}, {"n", n}};
  };
  for (int jobs : {1, 4}) {
    int records = 0;
    int folded = 0;
    AccumulateHooks hooks;
    hooks.record = [&](std::string_view) {
      return ++records == 3 ? errors::Error("write FILE: no space left on device")
                            : errors::Error();
    };
    hooks.folded = [&](int done) { folded = done; };
    const errors::Result<Accumulated> r = Accumulate(entry, 8, jobs, hooks);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "write FILE: no space left on device");
    EXPECT_EQ(records, 3);
    EXPECT_EQ(folded, 2);
  }
}

// The report entries computed from the test's own thread, every parties' loop offered to all
// four workers (the pool hands a loop only to workers that are waiting, so each loop waits for
// them first), against the entries of the shipped reports.
TEST(WorkPoolTest, EntriesWithThePartiesOnEveryWorkerAreTheShippedOnes) {
  const std::unique_ptr<WorkPool> owned = WorkPool::Start(4).value();
  WorkPool& pool = *owned;
  const kat::ParallelFor everyWorker = [&pool](int count, const std::function<void(int)>& body) {
    while (pool.Idle() < pool.Threads()) std::this_thread::yield();
    pool.ParallelFor(count, body);
  };
  for (Protocol p : {Protocol::Feldman, Protocol::Pedersen}) {
    const std::string name(Info(p).name);
    std::ifstream f(std::string(DKGVEC_KAT_DIR) + "/" + name + ".json");
    ASSERT_TRUE(f.good()) << name;
    const Json shipped = Json::parse(f);
    ASSERT_EQ(shipped.at("entries").size(), 4u);
    for (const Json& want : shipped.at("entries")) {
      const int t = want.at("t").get<int>();
      const int n = want.at("n").get<int>();
      EXPECT_EQ(ReportEntry(p, t, n, everyWorker).value(), want)
          << name << " t=" << t << " n=" << n;
    }
  }
}

// The bar is filled by the weight done, not by the count: one entry of nine tenths of the weight
// fills 27 of its 30 places. Clearing blanks every column drawn and returns to the line's start.
TEST(ProgressBarTest, FillsByWeightAndClearsWhatItDrew) {
  std::ostringstream out;
  ProgressBar bar(out, 2, 10.0);
  bar.Done(9.0);
  const std::string drawn = out.str();
  ASSERT_EQ(drawn.rfind("\r1/2 [" + std::string(27, '#') + "...] elapsed 0:00, left ", 0), 0u)
      << drawn;
  bar.Clear();
  const std::string width = drawn.substr(1);  // after the return to the line's start
  EXPECT_EQ(out.str(), drawn + "\r" + std::string(width.size(), ' ') + "\r");
  // Drawn again at once after a clear, however soon, and cleared for good at the end.
  bar.Done(1.0);
  EXPECT_NE(out.str().find("2/2 [" + std::string(30, '#') + "]"), std::string::npos);
  const std::size_t before = out.str().size();
  bar.Finish();
  EXPECT_EQ(out.str().back(), '\r');
  EXPECT_GT(out.str().size(), before);
}

// Each entry is reported as computed, once, whatever order the entries finish in.
TEST(AccumulateTest, ReportsEveryEntryComputedOnce) {
  const EntrySource entry = [](int t, int n, const kat::ParallelFor&) -> errors::Result<Json> {
    return Json{{"t", t}, {"n", n}};
  };
  for (int jobs : {1, 4}) {
    std::vector<std::pair<int, int>> seen;
    AccumulateHooks hooks;
    hooks.computed = [&](const Configuration& c) { seen.emplace_back(c.t, c.n); };
    ASSERT_TRUE(Accumulate(entry, 12, jobs, hooks).ok());
    std::sort(seen.begin(), seen.end(), [](auto a, auto b) {
      return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    std::vector<std::pair<int, int>> want;
    for (const Configuration& c : AccumulationOrder(12)) want.emplace_back(c.t, c.n);
    EXPECT_EQ(seen, want) << jobs << " threads";
  }
}

// Jobs that each run loops, more jobs than threads: every index runs once, nothing waits forever.
TEST(WorkPoolTest, LoopsInsideJobsRunEveryIndexOnce) {
  for (int threads : {1, 2, 4}) {
    constexpr int kJobs = 12;
    std::vector<std::vector<std::atomic<int>>> hits(kJobs);
    for (int j = 0; j < kJobs; ++j) hits[j] = std::vector<std::atomic<int>>(std::size_t(j * 3));
    std::atomic<int> finished = 0;
    {
      const std::unique_ptr<WorkPool> owned = WorkPool::Start(threads).value();
      WorkPool& pool = *owned;
      for (int j = 0; j < kJobs; ++j)
        pool.Submit([&, j] {
          pool.ParallelFor(j * 3, [&](int i) { ++hits[j][std::size_t(i)]; });
          ++finished;
        });
    }
    EXPECT_EQ(finished, kJobs);
    for (int j = 0; j < kJobs; ++j)
      for (const std::atomic<int>& h : hits[j]) EXPECT_EQ(h, 1) << threads << " threads, job " << j;
  }
}

}  // namespace
}  // namespace dkgvec::dkgtrace
