// The answer list of a request test: every member with its form, and nothing of the outcome.

#include "known_answer/conformance/answer_forms.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace dkgvec::dkgtrace {
namespace {

using kat::Json;

// member -> "form" or "form (when)".
std::map<std::string, std::string> listed(const Json& answer) {
  std::map<std::string, std::string> m;
  for (const Json& a : answer)
    m[a.at("member").get<std::string>()] =
        a.at("form").get<std::string>() +
        (a.contains("when") ? " (" + a.at("when").get<std::string>() + ")" : "");
  return m;
}

TEST(AnswerForms, NamesEveryMemberWithItsForm) {
  const Json t = Json::parse(R"({"tc_id": 1, "about": "judge only", "rule": "protocol",
    "x": "0.25", "u": "0x025cb801", "sha256": "00ff", "n": 3, "ok": true, "path": "wedge",
    "words": [1, 2, 3, 4], "polys": [{"v": [1], "h": "ab"}, {"h": "cd"}]})");
  const auto m = listed(AnswerForms({&t}, {&t}));
  const std::map<std::string, std::string> want = {
      {"x", "decimal text of a double"},
      {"u", "0x and 8 hex digits"},
      {"sha256", "4 hex digits"},
      {"n", "integer"},
      {"ok", "true or false"},
      {"path", "text"},
      {"words", "list of 4 items"},
      {"words/*", "integer"},
      {"polys", "list"},
      {"polys/*", "object"},
      {"polys/*/v", "list of 1 items (in the first 1 items)"},
      {"polys/*/v/*", "integer"},
      {"polys/*/h", "2 hex digits"},
  };
  EXPECT_EQ(m, want);
}

// Tests with a verdict share one list, so a valid test's result hashes tell nothing; members
// of a list inside a list come from every test of the file (a walk's attempts follow its path).
TEST(AnswerForms, TellsNothingOfTheOutcome) {
  const Json valid = Json::parse(R"({"tc_id": 1, "result": "valid", "blamed_sender": null,
                                     "key_sha256": "ab"})");
  const Json invalid = Json::parse(R"({"tc_id": 2, "result": "invalid", "blamed_sender": 1})");
  const Json both = AnswerForms({&valid, &invalid}, {&valid, &invalid});
  EXPECT_EQ(listed(both), (std::map<std::string, std::string>{
                              {"result", "text"},
                              {"blamed_sender", "integer or null"},
                              {"key_sha256", "2 hex digits (not in every case)"}}));
  const Json fast = Json::parse(R"({"tc_id": 3, "polys": [{"attempts": [{"path": "fast"}]}]})");
  const Json wedge = Json::parse(
      R"({"tc_id": 4, "polys": [{"attempts": [{"path": "wedge", "wedge_word": "0x00"}]}]})");
  const auto m = listed(AnswerForms({&fast}, {&fast, &wedge}));
  EXPECT_EQ(m.at("polys/*/attempts/*/wedge_word"), "0x and 2 hex digits (not in every case)");
  EXPECT_EQ(m.at("polys/*/attempts/*/path"), "text");
}

}  // namespace
}  // namespace dkgvec::dkgtrace
