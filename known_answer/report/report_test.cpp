// The report's text layout and escapes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "known_answer/report/report_json.h"

namespace dkgvec::kat {
namespace {

TEST(IndentedJSON, TwoSpacesPerLevelOneMemberPerLine) {
  Json v;
  v["s"] = "x";
  v["n"] = 281474976729601u;
  v["list"] = Json::array({1, "a"});
  v["obj"] = Json::object();
  v["obj"]["k"] = Json::array();
  v["empty"] = Json::object();
  // Written by hand from the layout rules: members in insertion order, ": " after the key,
  // commas at line ends, closing brackets at the enclosing level.
  const std::string want =
      "{\n"
      "  \"s\": \"x\",\n"
      "  \"n\": 281474976729601,\n"
      "  \"list\": [\n"
      "    1,\n"
      "    \"a\"\n"
      "  ],\n"
      "  \"obj\": {\n"
      "    \"k\": []\n"
      "  },\n"
      "  \"empty\": {}\n"
      "}";
  EXPECT_EQ(IndentedJSON(v), want);
}

TEST(IndentedJSON, EscapesHtmlAndLineSeparatorsKeepsOtherUtf8Raw) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<a> & b", "\"\\u003ca\\u003e \\u0026 b\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"l\nr\rt\t\x01", "\"l\\nr\\rt\\t\\u0001\""},
      // The middle dot and the em dash of the Pedersen description stay raw UTF-8.
      {"A\xC2\xB7"
       "B \xE2\x80\x94 C",
       "\"A\xC2\xB7"
       "B \xE2\x80\x94 C\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(IndentedJSON(Json(c.in)), c.out) << c.in;
}

}  // namespace
}  // namespace dkgvec::kat
