// The shared run path: entries on several threads at once, and messages changed between the
// rounds for one receiver only.

#include "known_answer/feldman/feldman_run.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::feldman {
namespace {

// (printf 'feldvec:master:'; printf
// '\x7d\x14\xc9\xa3\x50\x6e\x2b\x88\x00\x00\x00\x02\x00\x00\x00\x03') | b3sum
constexpr const char* kMaster23 =
    "74ee1361cf6e12e0179b3e4bb7c66e04dab437f5e44fa65e46a3887ec8f2fb1f";

TEST(FeldmanRun, EntriesOnSeveralThreadsEqualTheSameEntriesRunAlone) {
  const std::vector<std::pair<int, int>> configs = {{2, 3}, {3, 5}, {2, 3}, {4, 6}, {3, 5}};
  std::vector<kat::Json> alone;
  for (auto [t, n] : configs) alone.push_back(ReportEntry(t, n).value());
  EXPECT_EQ(alone[0].at("master_seed_hex"), kMaster23);

  std::vector<kat::Json> threaded(configs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < configs.size(); ++i)
    threads.emplace_back(
        [&, i] { threaded[i] = ReportEntry(configs[i].first, configs[i].second).value(); });
  for (std::thread& th : threads) th.join();
  for (std::size_t i = 0; i < configs.size(); ++i) EXPECT_EQ(threaded[i], alone[i]) << i;
}

// Round 2 with the commitments evaluated for a group of receivers at once (no hook) and with
// every receiver evaluating them itself (a hook that changes nothing): the same entry, for n
// below, at and above a group of receivers.
TEST(FeldmanRun, CommitValuesForAGroupGiveTheSameEntry) {
  const kat::Round2Hook unchanged = [](int, protocols::common::ReceivedMessages& in) {
    EXPECT_TRUE(in.CommitValues.empty());
  };
  for (auto [t, n] : std::vector<std::pair<int, int>>{
           {2, 3}, {1, kat::kValueGroup}, {9, kat::kValueGroup + 1}, {12, kat::kValueGroup + 5}}) {
    const feldman::Run grouped = kat::RunEntry<Feldman>(t, n).value();
    const feldman::Run each = kat::RunEntry<Feldman>(t, n, unchanged).value();
    EXPECT_EQ(kat::EntryJSON(kat::Objects(grouped)), kat::EntryJSON(kat::Objects(each)))
        << "t=" << t << " n=" << n;
  }
}

// Round 2 does not look at the commitments of a sender whose value the group pass computed, so
// that pass takes only commitments of the ring's shape: a commitment with one polynomial too
// many (which the Horner pass alone would read past) gets no value, and round 2 refuses it at
// the shape check with the text it gives without grouped values.
TEST(FeldmanRun, CommitValuesLeaveAMisshapedCommitmentToRound2) {
  feldman::Run run = kat::Setup<Feldman>(2, 3).value();
  ASSERT_FALSE(kat::Round1(run));
  protocols::utils::PolyVector longer = run.round1[1].Commits[1].CopyNew();
  longer.PushBack(longer[0].CopyNew());
  run.round1[1].Commits[1] = longer;

  const auto values = kat::CommitValues(run, 0, 3, kat::Sequential);
  EXPECT_EQ(values[0].size(), 3u);
  EXPECT_TRUE(values[1].empty());
  EXPECT_EQ(values[2].size(), 3u);
  const errors::Error e = kat::Round2(run);
  EXPECT_TRUE(e.Is(dkg::ErrShareVerification)) << e.Text();
  EXPECT_EQ(e.Text(),
            "Round2(party=0): dkg: share verification failed: party 1 sent a malformed "
            "commitment 1: 9 polynomials, expected 8");
}

TEST(FeldmanRun, AHookChangesOneReceiversInputsOnly) {
  feldman::Run run = kat::Setup<Feldman>(2, 3).value();
  ASSERT_FALSE(kat::Round1(run));
  const std::string before = kat::hashVectorHex(run.round1[1].Shares.at(2));
  // Sender 1's share for receiver 2, one coefficient off: receiver 2's check must fail, and
  // neither the sender's output nor another receiver's inputs may change.
  const errors::Error e =
      kat::Round2(run, [](int receiver, protocols::common::ReceivedMessages& in) {
        if (receiver != 2) return;
        protocols::utils::PolyVector v = in.Shares.at(1).CopyNew();
        v[0].At(0)[0] = (v[0].At(0)[0] + 1) % dkg::kQ;
        in.Shares[1] = v;
      });
  EXPECT_TRUE(e.Is(dkg::ErrShareVerification)) << e.Text();
  EXPECT_EQ(e.Text().rfind("Round2(party=2): dkg: share verification failed: party 1 ", 0), 0u)
      << e.Text();
  EXPECT_EQ(run.round2.size(), 2u);  // receivers 0 and 1 passed
  EXPECT_EQ(kat::hashVectorHex(run.round1[1].Shares.at(2)), before);
  EXPECT_EQ(kat::hashVectorHex(kat::InputsFor(run, 2).Shares.at(1)), before);
}

// Agreement compares the parties' rounded keys: a copy with the same words agrees, and a key
// one word off is named with the SHA-256 of each key's wire bytes.
TEST(FeldmanRun, AgreementNamesTheFirstPartyWhoseKeyDiffers) {
  feldman::Run run = kat::Setup<Feldman>(2, 3).value();
  ASSERT_FALSE(kat::Round1(run));
  ASSERT_FALSE(kat::Round2(run));
  EXPECT_FALSE(kat::CheckAgreement(run));
  run.round2[1].BTilde = run.round2[1].BTilde.CopyNew();
  EXPECT_FALSE(kat::CheckAgreement(run));

  const auto wireHash = [](const protocols::utils::PolyVector& v) {
    return hash::Hex(hash::Sha256(v.MarshalBinary().value()));
  };
  protocols::utils::PolyVector changed = run.round2[2].BTilde.CopyNew();
  changed[3].At(0)[5] ^= 1;
  run.round2[2].BTilde = changed;
  EXPECT_EQ(kat::CheckAgreement(run).Text(),
            "entry t=2 n=3: party 2 bTilde hash mismatch: " + wireHash(changed) + " vs " +
                wireHash(run.round2[0].BTilde));
}

}  // namespace
}  // namespace dkgvec::feldman
