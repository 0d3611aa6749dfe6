// The recipe steps on small messages: the sums the second opening makes, against values worked
// out with Python's integers; the steps that do not fit the messages, and the integers a recipe
// cannot hold, refused with their texts.

#include "known_answer/negative/mutation.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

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
  };
  for (const auto& c : cases) {
    const errors::Result<Mutation> m = MutationFromJSON(kat::Json::parse(c.step));
    ASSERT_TRUE(m.ok()) << c.step << ": " << m.error().Text();
    protocols::common::ReceivedMessages changed = in;
    EXPECT_EQ(Apply(m.value(), changed, OpeningDelta{}).Text(), c.text);
  }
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
