// Judging a response file: what is not shaped as a response to its request is refused with its
// reason, and each test is passed, failed at its first differing value, or missing.

#include "known_answer/conformance/conformance_judge.h"

#include <gtest/gtest.h>

#include <string>

namespace dkgvec::dkgtrace {
namespace {

using kat::Json;

// A small negative expected file: one invalid test, one valid with its result hashes.
const Json kExpected = Json::parse(R"({
  "kind": "negative", "program": "feldvec",
  "tests": [
    {"tc_id": 1, "result": "invalid", "blamed_sender": 2, "about": "one"},
    {"tc_id": 2, "result": "valid", "blamed_sender": null,
     "secret_share_sha256": "ab", "rounded_key_sha256": "cd", "about": "two"}
  ]})");

TEST(ConformanceJudge, RefusesWhatIsNotAResponseToTheRequest) {
  const struct {
    const char* response;
    const char* says;
  } cases[] = {
      {R"([1, 2])", "not a JSON object"},
      {R"({"program": "feldvec", "tests": []})", "no \"kind\""},
      {R"({"kind": "report", "program": "feldvec", "tests": []})", "\"kind\" is \"report\""},
      {R"({"kind": "negative", "program": "pedvec", "tests": []})", "\"program\" is \"pedvec\""},
      {R"({"kind": "negative", "program": "feldvec"})", "no list \"tests\""},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": "1"}]})",
       "tests/0: not an object with an integer tc_id"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 1}, {"tc_id": 1}]})",
       "tests/1: tc_id 1 a second time"},
  };
  for (const auto& c : cases) {
    const errors::Result<FileVerdict> v = Judge(kExpected, Json::parse(c.response));
    ASSERT_FALSE(v.ok()) << c.response;
    EXPECT_NE(v.error().Text().find(c.says), std::string::npos) << v.error().Text();
  }
}

TEST(ConformanceJudge, NamesTheFirstDifferingValueOfEachTest) {
  const struct {
    const char* tests;
    int passed, failed, missing;
    const char* path;  // of the first failure
    const char* got;
  } cases[] = {
      // Hex compares regardless of case; members beyond the expected ones are not compared.
      {R"([{"tc_id": 1, "result": "invalid", "blamed_sender": 2, "extra": 1},
           {"tc_id": 2, "result": "valid", "blamed_sender": null,
            "secret_share_sha256": "AB", "rounded_key_sha256": "cd"}])",
       2, 0, 0, "", ""},
      {R"([{"tc_id": 1, "result": "invalid", "blamed_sender": 0}])", 0, 1, 1, "blamed_sender", "0"},
      {R"([{"tc_id": 2, "result": "valid", "blamed_sender": null, "rounded_key_sha256": "cd"}])", 0,
       1, 1, "secret_share_sha256", "(absent)"},
      {R"([{"tc_id": 1, "result": "valid", "blamed_sender": null}, {"tc_id": 7}])", 0, 1, 1,
       "result", "\"valid\""},
  };
  for (const auto& c : cases) {
    Json response = {{"kind", "negative"}, {"program", "feldvec"}};
    response["tests"] = Json::parse(c.tests);
    const errors::Result<FileVerdict> r = Judge(kExpected, response);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    const FileVerdict& v = r.value();
    EXPECT_EQ(v.passed, c.passed) << c.tests;
    EXPECT_EQ(v.failed, c.failed) << c.tests;
    EXPECT_EQ(v.missing, c.missing) << c.tests;
    if (c.failed == 0) continue;
    EXPECT_EQ(v.failures.front().path, c.path);
    EXPECT_EQ(v.failures.front().got, c.got);
    EXPECT_FALSE(v.failures.front().look.empty());
  }
}

TEST(ConformanceJudge, ATcIdTheRequestHasNotIsNamed) {
  Json response = {{"kind", "negative"}, {"program", "feldvec"}};
  response["tests"] = Json::parse(R"([{"tc_id": 99}])");
  const FileVerdict v = Judge(kExpected, response).value();
  EXPECT_EQ(v.missing, 2);
  ASSERT_EQ(v.unknown.size(), 1u);
  EXPECT_EQ(v.unknown[0], "99");
}

}  // namespace
}  // namespace dkgvec::dkgtrace
