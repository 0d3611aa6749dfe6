// Recipes read from text, as another implementation's tools would hand them over: the steps of
// a good one, and each hostile text refused with its reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "known_answer/negative/negative_vectors.h"

namespace dkgvec::negative {
namespace {

using ::testing::HasSubstr;

TEST(RecipeFromText, ReadsTheStepsInOrder) {
  const auto r = RecipeFromText(
      R"([{"op": "swap_senders", "sender": 0, "object": "share", "other_sender": 2},
          {"op": "drop_last_commitment", "sender": 1, "object": "commitments"}])");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  // The size is asserted before the steps are indexed, as reading past a shorter list would be
  // undefined.
  ASSERT_EQ(r.value().size(), 2u);
  EXPECT_EQ(r.value()[0].op, Op::SwapSenders);
  EXPECT_EQ(r.value()[0].otherSender, 2);
  EXPECT_EQ(r.value()[1].op, Op::DropLastCommitment);
  EXPECT_EQ(r.value()[1].object, Object::Commitments);
}

// Each case pairs a text with a fragment its error must contain, so the wording around the
// fragment may change freely.
TEST(RecipeFromText, RefusesHostileTextWithItsReason) {
  std::string many = "[";
  // The bound is inclusive, which makes 257 steps, one more than the 256 allowed. Each step is
  // valid by itself, so only their number can be the reason for the refusal.
  for (std::size_t i = 0; i <= kMaxRecipeSteps; ++i)
    many += std::string(i ? "," : "") + R"({"op": "omit", "sender": 0})";
  many += "]";
  // The text with a NUL gives its length, 4, because a plain literal would end at the NUL. Bytes
  // count from 0, which puts the NUL at byte 2.
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"", "recipe is not valid JSON: "},
      {std::string(100000, '[') + std::string(100000, ']'), "nested more than 64 deep"},
      // Every level a long key: the path shows its first few and counts the rest.
      {[] {
         // 70 levels pass the limit of 64, and their keys alone come to 70 * 150 = 10500
         // characters, far more than an error may show.
         std::string deep;
         for (int i = 0; i < 70; ++i) deep += "{\"" + std::string(150, 'k') + "\": ";
         return deep + "0" + std::string(70, '}');
       }(),
       "more levels)"},
      {R"([{"op": "omit", "sender": 0, "sender": 1}])", "the key \"sender\" appears twice in 0"},
      {std::string("[]\0[", 4), "a NUL byte at byte 2"},
      {"[] []", "expected end of input"},
      {R"({"op": "omit"})", "recipe: not a list of steps"},
      {many, "recipe: 257 steps, at most 256"},
      {R"([{"op": "omit", "sender": 0}, {"op": "\u001b[2Jfake"}])",
       "step 1: recipe: unknown op \"\\u001b[2Jfake\""},
      {R"([{"op": "set_word", "sender": 0, "polynomial": 0, "coefficient": 0,
            "old_word": ")" +
           std::string(5000, '9') + R"(", "new_word": "1"}])",
       "old_word is not a 64-bit word: \"999"},
  };
  for (const auto& c : cases) {
    const auto r = RecipeFromText(c.text);
    ASSERT_FALSE(r.ok()) << c.text.substr(0, 200);
    EXPECT_THAT(r.error().Text(), HasSubstr(c.says));
    // However long the input, up to 200000 brackets here, the error must stay short.
    EXPECT_LT(r.error().Text().size(), 500u) << r.error().Text().substr(0, 500);
    EXPECT_EQ(r.error().Text().find('\x1b'), std::string::npos);
  }
}

}  // namespace
}  // namespace dkgvec::negative
