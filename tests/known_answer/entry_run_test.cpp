// The shared run path, for both programs' traits alike: entries on several threads at once,
// messages changed between the rounds for one receiver only, and the agreement of the rounded
// keys. Each test runs once per protocol (a typed test over Feldman and Pedersen).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "known_answer/feldman/feldman_run.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"
#include "testing/modulus_q.h"

namespace dkgvec::kat {
namespace {

using protocols::utils::PolyVector;
using testutil::kQ;

// What a test needs to tell the two programs apart.
struct Feldman {
  using P = feldman::Feldman;
  // (printf 'feldvec:master:'; printf
  // '\x7d\x14\xc9\xa3\x50\x6e\x2b\x88\x00\x00\x00\x02\x00\x00\x00\x03') | b3sum
  static constexpr const char* kMaster23 =
      "74ee1361cf6e12e0179b3e4bb7c66e04dab437f5e44fa65e46a3887ec8f2fb1f";
  static constexpr const char* kFailed = "dkg: share verification failed";
  static constexpr const char* kKey = "bTilde";
  static const errors::Sentinel& Failed() { return dkg::ErrShareVerification; }
  static PolyVector& Key(P::Round2Output& r) { return r.BTilde; }
};
struct Pedersen {
  using P = pedersen::Pedersen;
  // (printf 'pedvec:master:'; printf
  // '\x00\x5b\x3a\x9d\x71\xe4\x26\x8f\x00\x00\x00\x02\x00\x00\x00\x03') | b3sum
  static constexpr const char* kMaster23 =
      "c775dd5388f32ba7a3aad4af9c1e135c7d3b3536689d06c258e39c3a9b4b0e77";
  static constexpr const char* kFailed = "dkg2: share verification failed";
  static constexpr const char* kKey = "b_ped";
  static const errors::Sentinel& Failed() { return dkg2::ErrShareVerification; }
  static PolyVector& Key(P::Round2Output& r) { return r.BPed; }
};

template <class T>
class EntryRunTest : public ::testing::Test {};
using BothPrograms = ::testing::Types<Feldman, Pedersen>;
TYPED_TEST_SUITE(EntryRunTest, BothPrograms);

TYPED_TEST(EntryRunTest, EntriesOnSeveralThreadsEqualTheSameEntriesRunAlone) {
  using P = typename TypeParam::P;
  const std::vector<std::pair<int, int>> configs = {{2, 3}, {3, 5}, {2, 3}, {4, 6}, {3, 5}};
  std::vector<Json> alone;
  for (auto [t, n] : configs) alone.push_back(ReportEntry<P>(t, n).value());
  EXPECT_EQ(alone[0].at("master_seed_hex"), TypeParam::kMaster23);

  std::vector<Json> threaded(configs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < configs.size(); ++i)
    threads.emplace_back(
        [&, i] { threaded[i] = ReportEntry<P>(configs[i].first, configs[i].second).value(); });
  for (std::thread& th : threads) th.join();
  for (std::size_t i = 0; i < configs.size(); ++i) EXPECT_EQ(threaded[i], alone[i]) << i;
}

// The entry hashed object by object as it is made (senders in batches, every receiver's round 2
// one sender at a time) against the entry of the run step by step: the same entry, for n of one
// batch, of several with and without a part batch, and t from 1 to n - 1; spread over threads
// alike. A configuration the sessions refuse gives the step-by-step run's error.
TYPED_TEST(EntryRunTest, StreamedHashesGiveTheEntryOfTheRunStepByStep) {
  using P = typename TypeParam::P;
  const ParallelFor threads = [](int count, const std::function<void(int)>& body) {
    std::vector<std::thread> all;
    for (int i = 0; i < count; ++i) all.emplace_back(body, i);
    for (std::thread& th : all) th.join();
  };
  for (auto [t, n] : std::vector<std::pair<int, int>>{{1, 2},
                                                      {2, 3},
                                                      {7, kSenderBatch},
                                                      {1, kSenderBatch + 1},
                                                      {kSenderBatch, 2 * kSenderBatch},
                                                      {12, 2 * kSenderBatch + 3}}) {
    const Json want = EntryJSON(Objects(RunEntry<P>(t, n).value()));
    const std::optional<EntryHashes> streamed = StreamedHashes<P>(t, n);
    ASSERT_TRUE(streamed.has_value()) << "t=" << t << " n=" << n;
    EXPECT_EQ(EntryJSON(*streamed), want) << "t=" << t << " n=" << n;
    EXPECT_EQ(EntryJSON(StreamedHashes<P>(t, n, threads).value()), want) << "t=" << t << " n=" << n;
    EXPECT_EQ(ReportEntry<P>(t, n).value(), want) << "t=" << t << " n=" << n;
  }
  for (auto [t, n] : std::vector<std::pair<int, int>>{{0, 3}, {3, 3}, {1, 1}}) {
    EXPECT_FALSE(StreamedHashes<P>(t, n).has_value());
    const errors::Result<Json> got = ReportEntry<P>(t, n);
    const errors::Result<EntryRun<P>> step = RunEntry<P>(t, n);
    ASSERT_FALSE(got.ok());
    ASSERT_FALSE(step.ok());
    EXPECT_EQ(got.error().Text(), step.error().Text());
  }
}

TYPED_TEST(EntryRunTest, AHookChangesOneReceiversInputsOnly) {
  using P = typename TypeParam::P;
  EntryRun<P> run = Setup<P>(2, 3).value();
  ASSERT_FALSE(Round1(run));
  const std::string before = hashVectorHex(run.round1[1].Shares.at(2));
  // Sender 1's share for receiver 2, one coefficient off: receiver 2's check must fail, and
  // neither the sender's output nor another receiver's inputs may change.
  const errors::Error e = Round2(run, [](int receiver, protocols::common::ReceivedMessages& in) {
    if (receiver != 2) return;
    PolyVector v = in.Shares.at(1).CopyNew();
    v[0].At(0)[0] = (v[0].At(0)[0] + 1) % kQ;
    in.Shares[1] = v;
  });
  EXPECT_TRUE(e.Is(TypeParam::Failed())) << e.Text();
  EXPECT_EQ(e.Text().rfind(std::string("Round2(party=2): ") + TypeParam::kFailed + ": party 1 ", 0),
            0u)
      << e.Text();
  EXPECT_EQ(run.round2.size(), 2u);  // receivers 0 and 1 passed
  EXPECT_EQ(hashVectorHex(run.round1[1].Shares.at(2)), before);
  EXPECT_EQ(hashVectorHex(InputsFor(run, 2).Shares.at(1)), before);
}

// Agreement compares the parties' rounded keys: a copy with the same words agrees, and a key
// one word off is named with the SHA-256 of each key's wire bytes.
TYPED_TEST(EntryRunTest, AgreementNamesTheFirstPartyWhoseKeyDiffers) {
  using P = typename TypeParam::P;
  EntryRun<P> run = Setup<P>(2, 3).value();
  ASSERT_FALSE(Round1(run));
  ASSERT_FALSE(Round2(run));
  EXPECT_FALSE(CheckAgreement(run));
  TypeParam::Key(run.round2[1]) = TypeParam::Key(run.round2[1]).CopyNew();
  EXPECT_FALSE(CheckAgreement(run));

  const auto wireHash = [](const PolyVector& v) {
    return hash::Hex(hash::Sha256(v.MarshalBinary().value()));
  };
  PolyVector changed = TypeParam::Key(run.round2[2]).CopyNew();
  changed[3].At(0)[5] ^= 1;
  TypeParam::Key(run.round2[2]) = changed;
  EXPECT_EQ(CheckAgreement(run).Text(), std::string("entry t=2 n=3: party 2 ") + TypeParam::kKey +
                                            " hash mismatch: " + wireHash(changed) + " vs " +
                                            wireHash(TypeParam::Key(run.round2[0])));
}

}  // namespace
}  // namespace dkgvec::kat
