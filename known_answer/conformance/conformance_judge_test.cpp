// Judging a response file: what is not shaped as a response to its request is refused with its
// reason; each test is passed, failed at its first differing value (compared as its documented
// form), or missing; a tampered expected file is refused naming its member.

#include "known_answer/conformance/conformance_judge.h"

#include <gtest/gtest.h>

#include <string>

namespace dkgvec::dkgtrace {
namespace {

using kat::Json;

// Parsed from text, as validate reads it: non-negative integers are unsigned JSON numbers.
ExpectedFile expectedOf(const char* text) {
  errors::Result<ExpectedFile> f = CheckExpected(Json::parse(text));
  if (!f.ok()) ADD_FAILURE() << f.error().Text();
  return std::move(f).value();
}

// A small negative expected file: one invalid test, one valid with its result hashes.
const char* const kNegative = R"({
  "kind": "negative", "program": "feldvec",
  "hardening_checks": {"CanonicalWord": {"summary": "every word below Q"}},
  "tests": [
    {"tc_id": 1, "result": "invalid", "blamed_sender": 2,
     "first_failure": {"check": "shape", "sender": 2, "object": "share"}, "about": "one",
     "rule": "protocol"},
    {"tc_id": 2, "result": "valid", "blamed_sender": null,
     "secret_share_sha256": "ab", "rounded_key_sha256": "cd", "about": "two"},
    {"tc_id": 3, "result": "invalid", "blamed_sender": 0, "about": "three",
     "rule": "hardening", "hardening_check": "CanonicalWord"}
  ]})";

FileVerdict judged(const ExpectedFile& e, const Json& response) {
  const errors::Result<FileVerdict> r = Judge(e, response);
  if (!r.ok()) ADD_FAILURE() << r.error().Text();
  return r.ok() ? r.value() : FileVerdict{};
}

Json negativeResponse(const char* tests) {
  Json r = {{"kind", "negative"}, {"program", "feldvec"}};
  r["tests"] = Json::parse(tests);
  return r;
}

TEST(ConformanceJudge, RefusesWhatIsNotAResponseToTheRequest) {
  const ExpectedFile e = expectedOf(kNegative);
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
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 1.0}]})",
       "tests/0: not an object with an integer tc_id"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 18446744073709551615}]})",
       "tests/0: not an object with an integer tc_id"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 1}, {"tc_id": 1}]})",
       "tests/1: tc_id 1 a second time"},
  };
  for (const auto& c : cases) {
    const errors::Result<FileVerdict> v = Judge(e, Json::parse(c.response));
    ASSERT_FALSE(v.ok()) << c.response;
    EXPECT_NE(v.error().Text().find(c.says), std::string::npos) << v.error().Text();
  }
}

// Every value as its documented form: the legal forms of a right answer pass, each wrong form
// fails naming the form it was written in.
TEST(ConformanceJudge, ComparesEveryValueAsItsDocumentedForm) {
  const ExpectedFile e = expectedOf(R"({"kind": "components", "component": "gaussian-sampler",
    "tests": [{"tc_id": 1, "value": -9, "word": 7, "x": "0.062817708533322192",
               "u": "0x025cb801", "sha256": "abcd", "accepted": true, "path": "wedge",
               "n": null}]})");
  const Json right = Json::parse(R"({"tc_id": 1, "value": -9, "word": 7,
    "x": "0.062817708533322192", "u": "0x025cb801", "sha256": "abcd", "accepted": true,
    "path": "wedge", "n": null})");
  const struct {
    const char* member;
    const char* written;  // JSON text
    const char* got;      // "" when it passes
  } cases[] = {
      // The same double in other texts: shortest round trip, an exponent, more digits.
      {"x", R"("0.06281770853332219")", ""},
      {"x", R"("6.281770853332219e-2")", ""},
      {"x", R"("0.0628177085333221920000")", ""},
      {"u", R"("0x025CB801")", ""},
      {"sha256", R"("ABCD")", ""},
      {"x", R"("0.0628177085333222")", "\"0.0628177085333222\""},
      {"x", "0.06281770853332219",
       "0.06281770853332219, written as a number with a fraction or an exponent; decimal text "
       "in a string is expected"},
      {"x", R"("inf")", "\"inf\", which is not decimal text of a double"},
      {"value", "18446744073709551607",
       "18446744073709551607, which is -9 wrapped to an unsigned 64-bit word; a signed integer "
       "is expected"},
      {"value", "-9.0",
       "-9.0, written as a number with a fraction or an exponent; an integer is expected"},
      {"word", "7e0",
       "7.0, written as a number with a fraction or an exponent; an integer is "
       "expected"},
      {"word", R"("7")", "\"7\", written as text; an integer is expected"},
      {"u", R"("0x25cb801")", "\"0x25cb801\", 7 hex digits; 8 are expected"},
      {"u", R"("025cb801")", "\"025cb801\", without 0x in front"},
      {"sha256", R"("abcg")", "\"abcg\", which holds a character that is no hex digit"},
      {"accepted", "1", "1, written as an integer; true or false is expected"},
      {"path", R"("Wedge")", "\"Wedge\""},
      {"n", "0", "0"},
  };
  EXPECT_EQ(judged(e, {{"kind", "components"},
                       {"component", "gaussian-sampler"},
                       {"tests", Json::array({right})}})
                .passed,
            1);
  for (const auto& c : cases) {
    Json got = right;
    got[c.member] = Json::parse(c.written);
    const FileVerdict v =
        judged(e, {{"kind", "components"}, {"component", "gaussian-sampler"}, {"tests", {got}}});
    if (*c.got == '\0') {
      EXPECT_EQ(v.passed, 1) << c.member << " " << c.written;
      continue;
    }
    ASSERT_EQ(v.failed, 1) << c.member << " " << c.written;
    EXPECT_EQ(v.failures[0].path, c.member);
    EXPECT_EQ(v.failures[0].got, c.got);
  }
}

TEST(ConformanceJudge, NamesTheFirstDifferingValueOfEachTest) {
  const ExpectedFile e = expectedOf(kNegative);
  const struct {
    const char* tests;
    int passed, failed, missing;
    const char* path;  // of the first failure
    const char* got;
  } cases[] = {
      // Members beyond the expected ones are not compared.
      {R"([{"tc_id": 1, "result": "invalid", "blamed_sender": 2, "extra": 1,
            "first_failure": {"check": "shape", "sender": 2, "object": "share"}},
           {"tc_id": 2, "result": "valid", "blamed_sender": null,
            "secret_share_sha256": "AB", "rounded_key_sha256": "cd"},
           {"tc_id": 3, "result": "invalid", "blamed_sender": 0}])",
       3, 0, 0, "", ""},
      {R"([{"tc_id": 1, "result": "invalid", "blamed_sender": 0}])", 0, 1, 2, "blamed_sender", "0"},
      {R"([{"tc_id": 1, "result": "invalid", "blamed_sender": 2.0}])", 0, 1, 2, "blamed_sender",
       "2.0, written as a number with a fraction or an exponent; an integer is expected"},
      {R"([{"tc_id": 2, "result": "valid", "blamed_sender": null, "rounded_key_sha256": "cd"}])", 0,
       1, 2, "secret_share_sha256", "(absent)"},
      {R"([{"tc_id": 1, "result": "valid", "blamed_sender": null}, {"tc_id": 7}])", 0, 1, 2,
       "result", "\"valid\""},
      // Escaped once: a newline in a response shows as \u000a, not as a line of its own.
      {R"([{"tc_id": 1, "result": "in\nvalid", "blamed_sender": 2}])", 0, 1, 2, "result",
       "\"in\\u000avalid\""},
  };
  for (const auto& c : cases) {
    const FileVerdict v = judged(e, negativeResponse(c.tests));
    EXPECT_EQ(v.passed, c.passed) << c.tests;
    EXPECT_EQ(v.failed, c.failed) << c.tests;
    EXPECT_EQ(v.missing, c.missing) << c.tests;
    if (c.failed == 0) continue;
    EXPECT_EQ(v.failures.front().path, c.path);
    EXPECT_EQ(v.failures.front().got, c.got);
    EXPECT_FALSE(v.failures.front().look.empty());
  }
}

// The order of checks within one sender is this implementation's: a first_failure that
// differs while the verdict and blamed sender agree passes, counted apart; a test decided by a
// hardening check fails naming its flag.
TEST(ConformanceJudge, KeepsAcceptableDifferencesAndHardeningFailuresApart) {
  const ExpectedFile e = expectedOf(kNegative);
  const FileVerdict v = judged(e, negativeResponse(R"([
      {"tc_id": 1, "result": "invalid", "blamed_sender": 2,
       "first_failure": {"check": "word below Q", "sender": 2, "object": "share"}},
      {"tc_id": 2, "result": "valid", "blamed_sender": null,
       "secret_share_sha256": "ab", "rounded_key_sha256": "cd"},
      {"tc_id": 3, "result": "valid", "blamed_sender": null}])"));
  EXPECT_EQ(v.passed, 2);
  ASSERT_EQ(v.acceptable.size(), 1u);
  EXPECT_EQ(v.acceptable[0].tcId, 1);
  EXPECT_EQ(v.acceptable[0].path, "first_failure/check");
  ASSERT_EQ(v.failed, 1);
  EXPECT_EQ(v.failures[0].tcId, 3);
  EXPECT_EQ(v.failures[0].hardeningCheck, "CanonicalWord");
  EXPECT_EQ(e.hardeningSummaries.at("CanonicalWord"), "every word below Q");
  // A different blamed sender is a failure, whatever first_failure says.
  const FileVerdict w = judged(e, negativeResponse(R"([{"tc_id": 1, "result": "invalid",
      "blamed_sender": 1, "first_failure": {"check": "shape", "sender": 2, "object": "share"}}])"));
  EXPECT_EQ(w.failed, 1);
  EXPECT_TRUE(w.acceptable.empty());
}

// A sampler's mistake shows as the first word it got wrong, with its index, not as the stream
// bytes or the hash it implies; a list's first differing item comes before its length.
TEST(ConformanceJudge, ShowsAValueBeforeTheCountOrHashItImplies) {
  const ExpectedFile e = expectedOf(R"({"kind": "components", "component": "uniform-sampler",
    "tests": [{"tc_id": 1, "fills": [{"stream_bytes": 1024, "rejected": 0,
                                      "wire_sha256": "aa", "words": [5, 6, 7]}]}]})");
  const auto failureOf = [&](const char* fill) {
    Json t = {{"tc_id", 1}};
    t["fills"] = Json::array({Json::parse(fill)});
    const FileVerdict v =
        judged(e, {{"kind", "components"}, {"component", "uniform-sampler"}, {"tests", {t}}});
    return v.failures.empty() ? TestFailure{} : v.failures[0];
  };
  TestFailure f = failureOf(
      R"({"stream_bytes": 2048, "rejected": 1, "wire_sha256": "bb", "words": [5, 9, 7]})");
  EXPECT_EQ(f.path, "fills/0/words/1");
  EXPECT_EQ(f.got, "9");
  f = failureOf(R"({"stream_bytes": 2048, "rejected": 0, "wire_sha256": "bb", "words": [5, 6]})");
  EXPECT_EQ(f.path, "fills/0/words");
  EXPECT_EQ(f.got, "a list of 2 items; 3 are expected");
  f = failureOf(
      R"({"stream_bytes": 2048, "rejected": 0, "wire_sha256": "bb", "words": [5, 6, 7]})");
  EXPECT_EQ(f.path, "fills/0/stream_bytes");
  // Only the hash differs: the values agree, so it is their encoding.
  f = failureOf(
      R"({"stream_bytes": 1024, "rejected": 0, "wire_sha256": "bb", "words": [5, 6, 7]})");
  EXPECT_EQ(f.path, "fills/0/wire_sha256");
  EXPECT_EQ(f.look.rfind("every value of fills/0/words agrees, so the encoding differs", 0), 0u)
      << f.look;
}

// A differing hash of a polynomial whose values the response gives and the expected file does
// not (the Gaussian polynomials after the third, the uniform fills shown by their first and
// last words): the response's values, hashed as the wire writes them, tell a wrong hash of
// right values from values that differ, and the judge says which values it did not compare.
TEST(ConformanceJudge, SaysWhatTheResponsesOwnValuesShowOfADifferingHash) {
  // Values k % 5 - 2 and words 7k for k = 0..255, and their wire hashes from Python:
  //   python3 -c "import hashlib,struct; Q=0x1000000004A01; h=lambda w: hashlib.sha256(
  //   struct.pack('<QQ',1,256)+b''.join(struct.pack('<Q',x) for x in w)).hexdigest();
  //   print(h([(k%5-2)%Q for k in range(256)]), h([7*k for k in range(256)]))"
  const std::string valuesSha = "3b645cd7a29a85fd36b864679a61bb80528913c1d95777cb0d20ce4b7b7a21fe";
  const std::string wordsSha = "272ab66256f8002a18bd8be79a1843208dcd48ca3552418f1d9c5cf8efd4d1f1";
  const std::string wrongSha(64, '0');
  Json values = Json::array(), words = Json::array();
  for (int k = 0; k < 256; ++k) {
    values.push_back(k % 5 - 2);
    words.push_back(uint64_t{7} * static_cast<uint64_t>(k));
  }
  const Json firstWords = {0, 7, 14, 21}, lastWords = {1757, 1764, 1771, 1778};
  const auto changed = [](Json list, std::size_t at, const Json& v) {
    list[at] = v;
    return list;
  };
  Json shortValues = values;
  shortValues.erase(shortValues.size() - 1);
  const Json gaussianWant = {{"wire_sha256", valuesSha}};
  const Json uniformWant = {
      {"wire_sha256", wordsSha}, {"first_words", firstWords}, {"last_words", lastWords}};
  const Json uniformGot = {
      {"wire_sha256", wrongSha}, {"first_words", firstWords}, {"last_words", lastWords}};
  const auto with = [](Json o, const char* key, Json v) {
    o[key] = std::move(v);
    return o;
  };
  const struct {
    const char* what;
    Json want, got;
    std::string look;  // how the note begins
  } cases[] = {
      {"right Gaussian values, wrong hash",
       gaussianWant,
       {{"wire_sha256", wrongSha}, {"values", values}},
       "the response's polys/0/values encode to the expected wire_sha256, so they are right"},
      {"a Gaussian value differs",
       gaussianWant,
       {{"wire_sha256", wrongSha}, {"values", changed(values, 9, 3)}},
       "the expected file gives no values of this polynomial, so the response's polys/0/values "
       "were not compared one by one; they encode to "},
      {"Gaussian values not of their range",
       gaussianWant,
       {{"wire_sha256", wrongSha}, {"values", changed(values, 0, -int64_t{0x1000000004A01})}},
       "the response's polys/0/values are not 256 values of their range"},
      {"255 Gaussian values",
       gaussianWant,
       {{"wire_sha256", wrongSha}, {"values", shortValues}},
       "the response's polys/0/values are not 256 values of their range"},
      {"right uniform words, wrong hash", uniformWant, with(uniformGot, "words", words),
       "the response's polys/0/words encode to the expected wire_sha256, so they are right"},
      {"a uniform word between the first and last differs", uniformWant,
       with(uniformGot, "words", changed(words, 100, 5)),
       "the expected file gives only the first and last words of this polynomial, so the "
       "response's polys/0/words were not compared one by one"},
      {"no words in the response", uniformWant, uniformGot,
       "the first and last words agree; the words between them are in neither the expected "
       "file nor the response"},
  };
  for (const auto& c : cases) {
    Json want = {{"tc_id", 1}}, got = {{"tc_id", 1}};
    want["polys"] = Json::array({c.want});
    got["polys"] = Json::array({c.got});
    Json doc = {{"kind", "components"}, {"component", "gaussian-sampler"}};
    doc["tests"] = Json::array({want});
    const ExpectedFile e = expectedOf(doc.dump().c_str());
    const FileVerdict v =
        judged(e, {{"kind", "components"}, {"component", "gaussian-sampler"}, {"tests", {got}}});
    ASSERT_EQ(v.failed, 1) << c.what;
    EXPECT_EQ(v.failures[0].path, "polys/0/wire_sha256") << c.what;
    EXPECT_EQ(v.failures[0].look.rfind(c.look, 0), 0u) << c.what << ": " << v.failures[0].look;
  }
  // Values that differ say so, after the hash they encode to.
  Json got = {{"tc_id", 1}};
  got["polys"] = Json::array({Json{{"wire_sha256", wrongSha}, {"values", values}}});
  Json want = {{"tc_id", 1}};
  want["polys"] = Json::array({Json{{"wire_sha256", wordsSha}}});
  Json doc = {{"kind", "components"}, {"component", "gaussian-sampler"}};
  doc["tests"] = Json::array({want});
  const FileVerdict v =
      judged(expectedOf(doc.dump().c_str()),
             {{"kind", "components"}, {"component", "gaussian-sampler"}, {"tests", {got}}});
  ASSERT_EQ(v.failed, 1);
  EXPECT_NE(v.failures[0].look.find("they encode to " + valuesSha +
                                    ", not the expected wire_sha256, so one of them differs"),
            std::string::npos)
      << v.failures[0].look;
}

// A tampered expected file is refused naming the member, never a signal or a narrowed number.
TEST(ConformanceJudge, RefusesATamperedExpectedFile) {
  const struct {
    const char* doc;
    const char* says;
  } cases[] = {
      {R"([])", "(top level): not a JSON object"},
      {R"({"tests": []})", "kind: absent"},
      {R"({"kind": 3, "tests": []})", "kind: 3 is not text"},
      {R"({"kind": "nothing", "tests": []})", "kind: \"nothing\" is no kind of vector"},
      {R"({"kind": "report", "tests": []})", "program: absent"},
      {R"({"kind": "report", "program": "elgamal", "tests": []})",
       "program: \"elgamal\" is no program"},
      {R"({"kind": "negative", "program": "feldvec", "tests": 5})", "tests: not a list"},
      {R"({"kind": "negative", "program": "feldvec", "tests": {"a": 1}})", "tests: not a list"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [5]})", "tests/0: not an object"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": "1"}]})",
       "tests/0/tc_id: \"1\" is not an integer"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 4294967297}]})",
       "tests/0/tc_id: 4294967297 is out of range"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 0}]})",
       "tests/0/tc_id: 0 is out of range"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 1}, {"tc_id": 1}]})",
       "tests/1/tc_id: 1 a second time"},
      {R"({"kind": "negative", "program": "feldvec", "tests": [{"tc_id": 1, "about": 7}]})",
       "tests/0/about: 7 is not text"},
      {R"({"kind": "negative", "program": "feldvec",
           "tests": [{"tc_id": 1, "rule": "hardening"}]})",
       "tests/0/hardening_check: absent beside the rule hardening"},
      {R"({"kind": "negative", "program": "feldvec", "hardening_checks": {"X": 1}, "tests": []})",
       "hardening_checks/X: not an object with a summary"},
      {R"({"kind": "report", "program": "feldvec", "tests": [{"tc_id": 1, "n": 3}]})",
       "tests/0/t: absent"},
      {R"({"kind": "report", "program": "feldvec", "tests": [{"tc_id": 1, "t": 3, "n": 3}]})",
       "tests/0/t: 3 is out of range"},
      {R"({"kind": "report", "program": "feldvec", "tests": [{"tc_id": 1, "t": 1, "n": 65}]})",
       "tests/0/n: 65 is out of range"},
      {R"({"kind": "components", "tests": []})", "component: absent"},
  };
  for (const auto& c : cases) {
    const errors::Result<ExpectedFile> f = CheckExpected(Json::parse(c.doc));
    ASSERT_FALSE(f.ok()) << c.doc;
    EXPECT_EQ(f.error().Text().rfind(c.says, 0), 0u) << f.error().Text();
  }
}

TEST(ConformanceJudge, ATcIdTheRequestHasNotIsNamed) {
  const ExpectedFile e = expectedOf(kNegative);
  const FileVerdict v = judged(e, negativeResponse(R"([{"tc_id": 99}, {"tc_id": -4}])"));
  EXPECT_EQ(v.missing, 3);
  EXPECT_EQ(v.unknown, (std::vector<std::string>{"99", "-4"}));
}

}  // namespace
}  // namespace dkgvec::dkgtrace
