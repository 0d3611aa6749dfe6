// Messages handed over as bytes: exactly one vector's encoding is decoded, bytes after it and
// bytes cut short (at every kind of place: inside the count, after it, inside a row length,
// inside a word) are refused; the first refusal in the checking order is the one reported, and
// only after what round 2 finds earlier (presence, an earlier sender, the sender's count).

#include "known_answer/negative/wire_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "known_answer/negative/testing_wire.h"
#include "protocols/dkg/errors.h"

namespace dkgvec::negative {
namespace {

namespace pu = protocols::utils;
using protocols::common::Check;
using protocols::common::Round2Error;
using ::testing::HasSubstr;

using testutil::EncodedByHand;

TEST(DecodeExactly, TakesOneVectorAndNothingElse) {
  const std::vector<uint8_t> whole = EncodedByHand({{7, 0x0102030405060708}, {9, 10}});
  ASSERT_EQ(whole.size(), 8u + 2 * (16 + 16));
  const errors::Result<pu::PolyVector> v = DecodeExactly(whole);
  ASSERT_TRUE(v.ok()) << v.error().Text();
  ASSERT_EQ(v.value().size(), 2u);
  EXPECT_EQ(v.value()[0].At(0)[1], 0x0102030405060708u);
  EXPECT_EQ(v.value()[1].At(0)[1], 10u);

  const auto after = [&](std::vector<uint8_t> extra) {
    std::vector<uint8_t> b = whole;
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
  };
  const auto cut = [&](std::size_t n) {
    return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
  };
  const struct {
    std::vector<uint8_t> bytes;
    const char* says;
  } refused[] = {
      {after({0}), "1 bytes after the vector's 72"},
      // A whole polynomial more than the count says is not read either.
      {after(EncodedByHand({{1, 2}})), "40 bytes after the vector's 72"},
      {{}, "cut short: "},
      {cut(4), "cut short: "},                 // inside the count
      {cut(8), "cut short: "},                 // after the count
      {cut(8 + 32 + 12), "cut short: "},       // inside polynomial 1's row length
      {cut(whole.size() - 1), "cut short: "},  // inside the last word
  };
  for (const auto& c : refused) {
    const errors::Result<pu::PolyVector> r = DecodeExactly(c.bytes);
    ASSERT_FALSE(r.ok()) << c.bytes.size() << " bytes";
    EXPECT_THAT(r.error().Text(), HasSubstr(c.says)) << c.bytes.size() << " bytes";
  }
}

// The honest messages of two senders, with one commitment each.
protocols::common::ReceivedMessages twoSenders() {
  protocols::common::ReceivedMessages in;
  for (int s = 0; s < 2; ++s) {
    pu::PolyVector v;
    v.PushBack(ring::NewPoly(2, 0));
    in.Shares[s] = v;
    in.Commits[s] = {v};
  }
  return in;
}

TEST(DecodeReceived, DecodesEveryMessageAndReportsTheFirstThatIsNotOneVector) {
  const std::vector<uint8_t> good = EncodedByHand({{3, 4}});
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  const std::vector<uint8_t> shortened(good.begin(), good.end() - 1);
  {
    protocols::common::ReceivedMessages in = twoSenders();
    const WireBytes wire = {{{1, Object::Commitments, 0}, shortened},
                            {{1, Object::Share, -1}, trailing},
                            {{0, Object::Commitments, 0}, good}};
    const std::optional<Undecodable> u = DecodeReceived(wire, in);
    ASSERT_TRUE(u);
    // Sender 1's share comes before its commitments, whatever order the steps had.
    EXPECT_EQ(u->key, (WireKey{1, Object::Share, -1}));
    EXPECT_EQ(u->why, "1 bytes after the vector's 40");
    EXPECT_EQ(in.Commits.at(0)[0][0].At(0)[1], 4u);  // decoded
    EXPECT_EQ(in.Shares.at(1)[0].At(0)[0], 0u);      // as it was
  }
  protocols::common::ReceivedMessages in = twoSenders();
  EXPECT_FALSE(DecodeReceived({{{1, Object::Share, -1}, good}}, in));
  EXPECT_EQ(in.Shares.at(1)[0].At(0)[0], 3u);
}

TEST(DecodeReceived, IsRefusedAfterWhatComesBeforeItInTheCheckingOrder) {
  const Undecodable u{{2, Object::Blind, -1}, "cut short: x"};
  const auto found = [](int sender, Check check) {
    return Round2Error(dkg::ErrShareVerification, "x", sender,
                       protocols::common::Object::Commitments, check);
  };
  const struct {
    Round2Error found;
    bool before;
  } cases[] = {
      {Round2Error(), false},
      {found(3, Check::Presence), true},  // every sender's presence comes first
      {found(1, Check::Equation), true},  // an earlier sender wholly
      {found(2, Check::CommitmentCount), true},
      {found(2, Check::Shape), false},  // the sender's shapes come after its decoding
      {found(2, Check::Equation), false},
      {found(3, Check::CommitmentCount), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RefusedBeforeDecoding(c.found, u), c.before) << c.found.Text();
  const Round2Error r = RefusalOf(u, dkg::ErrShareVerification);
  EXPECT_TRUE(r.Is(dkg::ErrShareVerification));
  EXPECT_EQ(r.Sender(), 2);
  EXPECT_EQ(r.Blamed(), protocols::common::Object::Blind);
  EXPECT_EQ(r.FoundBy(), Check::Shape);
  EXPECT_THAT(r.Text(), HasSubstr("party 2 sent a malformed blind: not one vector's bytes"));
}

}  // namespace
}  // namespace dkgvec::negative
