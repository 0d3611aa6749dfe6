// The recipe steps on small messages: the sums the second opening makes, against values worked
// out with Python's integers; the steps that do not fit the messages, and the integers a recipe
// cannot hold, refused with their texts.

#include "known_answer/negative/mutation.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "known_answer/negative/testing_wire.h"
#include "protocols/dkg/params.h"

namespace dkgvec::negative {
namespace {

namespace pu = protocols::utils;

constexpr uint64_t kQ = dkg::kQ;

// One polynomial of one row per list, holding the list's words.
pu::PolyVector vectorOf(const std::vector<std::vector<uint64_t>>& polys) {
  pu::PolyVector v;
  for (const std::vector<uint64_t>& words : polys) {
    ring::Poly p = ring::NewPoly(static_cast<int64_t>(words.size()), 0);
    std::ranges::copy(words, p.At(0).begin());
    v.PushBack(p);
  }
  return v;
}

std::vector<std::vector<uint64_t>> wordsOf(const pu::PolyVector& v) {
  std::vector<std::vector<uint64_t>> out;
  for (std::size_t i = 0; i < v.size(); ++i) out.emplace_back(v[i].At(0).begin(), v[i].At(0).end());
  return out;
}

TEST(AddModQ, AddsWordByWordModQWithoutWrapping) {
  pu::PolyVector a = vectorOf({{1, kQ - 1, ~uint64_t{0}}, {0, 7, kQ}});
  ASSERT_TRUE(AddModQ(a, vectorOf({{2, kQ - 1, 5}, {0, kQ - 7, 1}})));
  // (2^64 - 1 + 5) mod Q = 281473735150085; wrapping at 2^64 would give 4.
  const std::vector<std::vector<uint64_t>> want = {{3, kQ - 2, 281473735150085}, {0, 0, 1}};
  EXPECT_EQ(wordsOf(a), want);

  // Another shape leaves a as it was.
  for (const pu::PolyVector& d : {vectorOf({{1, 1, 1}}), vectorOf({{1, 1, 1}, {1, 1}}),
                                  vectorOf({{1, 1, 1}, {1, 1, 1, 1}})}) {
    EXPECT_FALSE(AddModQ(a, d));
    EXPECT_EQ(wordsOf(a), want);
  }
}

TEST(Apply, RefusesAStepThatDoesNotFitTheMessages) {
  protocols::common::ReceivedMessages in;
  in.Shares[0] = vectorOf({{5, 7, 9}, {1, 2, 3}});
  in.Shares[1] = vectorOf({{4, 4, 4}, {4, 4, 4}});
  const struct {
    const char* step;  // in the files' form
    const char* text;
  } cases[] = {
      {R"({"op": "set_word", "sender": 0, "object": "share", "polynomial": 0, "row": 0,
           "coefficient": 1, "old_word": "8", "new_word": "9"})",
       "set_word on sender 0's share: word is 7, not the old word 8"},
      {R"({"op": "set_word", "sender": 0, "object": "share", "polynomial": 2, "row": 0,
           "coefficient": 0, "old_word": "5", "new_word": "6"})",
       "set_word on sender 0's share: no polynomial 2"},
      {R"({"op": "set_word", "sender": 0, "object": "share", "polynomial": 0, "row": 0,
           "coefficient": 3, "old_word": "5", "new_word": "6"})",
       "set_word on sender 0's share: no coefficient 3"},
      {R"({"op": "swap_senders", "sender": 1, "object": "share", "other_sender": 1})",
       "swap_senders on sender 1's share: cannot swap with sender 1"},
      {R"({"op": "omit", "sender": 5, "object": "share"})", "omit on sender 5's share: absent"},
      // As for Feldman, which has no second opening.
      {R"({"op": "add_second_opening", "sender": 0})",
       "add_second_opening on sender 0's share: no second opening of this shape"},
      {R"({"op": "add_equivocation", "sender": 0, "point": 0})",
       "add_equivocation on sender 0's share: point 0 is no receiver's"},
      {R"({"op": "add_equivocation", "sender": 0, "point": 65})",
       "add_equivocation on sender 0's share: point 65 is no receiver's"},
      {R"({"op": "add_equivocation", "sender": 1, "point": 2})",
       "add_equivocation on sender 1's share: no equivocation vector of this shape"},
      // With t = 1 there is no commitment 1 to add A*NTT(g) to.
      {R"({"op": "add_equivocation", "sender": 0, "point": 1})",
       "add_equivocation on sender 0's commitments: no commitment 1"},
  };
  // g and A*NTT(g) for the messages above: shares of 2 polynomials, one commitment.
  const pu::PolyVector g = vectorOf({{1, 0, 0}, {0, 0, 0}});
  const pu::PolyVector ag = vectorOf({{1, 2, 3}});
  in.Commits[0] = {vectorOf({{0, 0, 0}})};
  for (const auto& c : cases) {
    const errors::Result<Mutation> m = MutationFromJSON(kat::Json::parse(c.step));
    ASSERT_TRUE(m.ok()) << c.step << ": " << m.error().Text();
    protocols::common::ReceivedMessages changed = in;
    const bool equivocation = m.value().op == Op::AddEquivocation && m.value().sender == 0;
    EXPECT_EQ(Apply(m.value(), changed,
                    equivocation ? OpeningDelta{nullptr, nullptr, &g, &ag} : OpeningDelta{})
                  .Text(),
              c.text);
  }
}

// point*g goes to the share, A*NTT(g) once to commitment 1, each word mod Q; the other
// commitments, and the messages the step does not name, stay as they are.
TEST(Apply, EquivocationMovesTheShareByPointTimesGAndCommitmentOne) {
  protocols::common::ReceivedMessages in;
  in.Shares[0] = vectorOf({{kQ - 1, 7}});
  in.Shares[1] = vectorOf({{4, 4}});
  in.Commits[0] = {vectorOf({{5, 5}}), vectorOf({{kQ - 2, 9}})};
  const pu::PolyVector g = vectorOf({{1, 0}}), ag = vectorOf({{3, 1}});
  const auto m =
      MutationFromJSON(kat::Json::parse(R"({"op": "add_equivocation", "sender": 0, "point": 3})"));
  ASSERT_TRUE(m.ok()) << m.error().Text();
  const protocols::common::ReceivedMessages before = in;
  ASSERT_FALSE(Apply(m.value(), in, OpeningDelta{nullptr, nullptr, &g, &ag}));
  EXPECT_EQ(wordsOf(in.Shares[0]), (std::vector<std::vector<uint64_t>>{{2, 7}}));
  EXPECT_EQ(wordsOf(in.Commits[0][0]), (std::vector<std::vector<uint64_t>>{{5, 5}}));
  EXPECT_EQ(wordsOf(in.Commits[0][1]), (std::vector<std::vector<uint64_t>>{{1, 10}}));
  EXPECT_EQ(wordsOf(in.Shares[1]), (std::vector<std::vector<uint64_t>>{{4, 4}}));
  // The senders' own records are not changed through the shared storage.
  EXPECT_EQ(wordsOf(before.Shares.at(0)), (std::vector<std::vector<uint64_t>>{{kQ - 1, 7}}));
  EXPECT_EQ(ToJSON(m.value()), kat::Json::parse(R"({"op": "add_equivocation", "sender": 0,
                                                    "point": 3})"));
}

using testutil::EncodedByHand;

// Steps on bytes start from the message's encoding (or the bytes an earlier step left) and put
// their result in the bytes the receiver is handed; the message's vector stays as it was, and
// changing it after its bytes changed, or a cut that does not shorten, is refused.
TEST(Apply, StepsOnBytesChangeTheBytesTheReceiverIsHanded) {
  protocols::common::ReceivedMessages in;
  in.Shares[0] = vectorOf({{5, 7}});
  in.Commits[0] = {vectorOf({{1, 2}, {3, kQ - 1}})};
  const auto step = [](const char* json) {
    const errors::Result<Mutation> m = MutationFromJSON(kat::Json::parse(json));
    EXPECT_TRUE(m.ok()) << json << ": " << m.error().Text();
    return m.ok() ? m.value() : Mutation{};
  };
  const Mutation append = step(R"({"op": "append_bytes", "sender": 0, "object": "share",
                                   "bytes_hex": "00ff"})");
  const Mutation cut = step(R"({"op": "truncate", "sender": 0, "object": "commitments",
                                "commitment": 0, "length": 12})");
  WireBytes wire;
  ASSERT_FALSE(Apply(append, in, wire, {}));
  ASSERT_FALSE(Apply(cut, in, wire, {}));
  std::vector<uint8_t> share = EncodedByHand({{5, 7}});
  share.insert(share.end(), {0x00, 0xff});
  const std::vector<uint8_t> commitment = EncodedByHand({{1, 2}, {3, kQ - 1}});
  EXPECT_EQ(wire.at({0, Object::Share, -1}), share);
  EXPECT_EQ(wire.at({0, Object::Commitments, 0}),
            std::vector<uint8_t>(commitment.begin(), commitment.begin() + 12));
  EXPECT_EQ(wordsOf(in.Shares.at(0)), (std::vector<std::vector<uint64_t>>{{5, 7}}));
  EXPECT_EQ(ReceivedBytes(in, wire, {0, Object::Share, -1}), share);
  EXPECT_EQ(ToJSON(append), kat::Json::parse(R"({"op": "append_bytes", "sender": 0,
                                                 "object": "share", "bytes_hex": "00ff"})"));

  const struct {
    const char* step;
    const char* text;
  } refused[] = {
      {R"({"op": "set_word", "sender": 0, "object": "share", "polynomial": 0, "row": 0,
           "coefficient": 0, "old_word": "5", "new_word": "6"})",
       "set_word on sender 0's share: its bytes were changed by an earlier step; only bytes may "
       "change after that"},
      {R"({"op": "drop_last_commitment", "sender": 0})",
       "drop_last_commitment on sender 0's share: its bytes were changed by an earlier step; only "
       "bytes may change after that"},
      {R"({"op": "truncate", "sender": 0, "object": "share", "length": 42})",
       "truncate on sender 0's share: a cut to 42 bytes does not shorten a message of 42"},
      {R"({"op": "append_bytes", "sender": 0, "object": "commitments", "commitment": 1,
           "bytes_hex": "00"})",
       "append_bytes on sender 0's commitments: no commitment 1"},
      {R"({"op": "append_bytes", "sender": 2, "object": "blind", "bytes_hex": "00"})",
       "append_bytes on sender 2's blind: absent"},
  };
  for (const auto& c : refused) {
    protocols::common::ReceivedMessages changed = in;
    WireBytes w = wire;
    EXPECT_EQ(Apply(step(c.step), changed, w, {}).Text(), c.text) << c.step;
  }
  // A caller that keeps no bytes cannot take a step on them.
  protocols::common::ReceivedMessages plain = in;
  EXPECT_EQ(Apply(append, plain, {}).Text(),
            "append_bytes on sender 0's share: a step on a message's bytes, which this caller "
            "keeps none of");
  // Omitting the message drops its bytes too.
  ASSERT_FALSE(Apply(step(R"({"op": "omit", "sender": 0, "object": "share"})"), in, wire, {}));
  EXPECT_FALSE(wire.contains({0, Object::Share, -1}));
  EXPECT_TRUE(wire.contains({0, Object::Commitments, 0}));
}

TEST(MutationFromJSON, RefusesBytesThatAreNotHex) {
  for (const char* json : {
           R"({"op": "append_bytes", "sender": 0, "object": "share", "bytes_hex": ""})",
           R"({"op": "append_bytes", "sender": 0, "object": "share", "bytes_hex": "0"})",
           R"({"op": "append_bytes", "sender": 0, "object": "share", "bytes_hex": "0g"})",
           R"({"op": "append_bytes", "sender": 0, "object": "share", "bytes_hex": "+1"})",
           R"({"op": "append_bytes", "sender": 0, "object": "share", "bytes_hex": 0})",
           R"({"op": "truncate", "sender": 0, "object": "share", "length": -1})",
           R"({"op": "truncate", "sender": 0, "object": "share"})",
       })
    EXPECT_FALSE(MutationFromJSON(kat::Json::parse(json)).ok()) << json;
}

TEST(MutationFromJSON, RefusesAnIntegerBeyondInt) {
  const struct {
    const char* json;
    const char* text;  // the refusal; empty when the step is read
  } refused[] = {
      {R"({"op": "omit", "sender": 4294967297, "object": "share"})",
       "recipe: sender 4294967297 is out of range"},
      {R"({"op": "omit", "sender": 2147483648, "object": "share"})",
       "recipe: sender 2147483648 is out of range"},
      {R"({"op": "append_zero_row", "sender": 0, "object": "share", "polynomial": -2147483649})",
       "recipe: polynomial -2147483649 is out of range"},
      {R"({"op": "swap_senders", "sender": 0, "object": "share",
           "other_sender": 18446744073709551615})",
       "recipe: other_sender 18446744073709551615 is out of range"},
  };
  for (const auto& c : refused) {
    const errors::Result<Mutation> m = MutationFromJSON(kat::Json::parse(c.json));
    ASSERT_FALSE(m.ok()) << c.json;
    EXPECT_EQ(m.error().Text(), c.text);
  }
  // The ends of int are read as they are.
  const auto last = MutationFromJSON(kat::Json::parse(
      R"({"op": "append_zero_row", "sender": 2147483647, "object": "share",
          "polynomial": -2147483648})"));
  ASSERT_TRUE(last.ok()) << last.error().Text();
  EXPECT_EQ(last.value().sender, INT_MAX);
  EXPECT_EQ(last.value().polynomial, INT_MIN);
}

}  // namespace
}  // namespace dkgvec::negative
