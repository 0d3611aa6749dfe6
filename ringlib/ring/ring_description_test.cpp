// Ring descriptions: the exact JSON of a ring, rebuilding rings of both transformer kinds with
// identical tables, the error texts of the rebuild, hostile descriptions (each an error, the
// receiving ring untouched), and the JSON of DiscreteGaussian.

#include "ringlib/ring/ring_description.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "testing/modulus_q.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::ring {
namespace {

using testutil::kQ;

// 2^50 - 2^14 + 1, prime and 1 mod 512.
constexpr uint64_t kQ1 = 0x3FFFFFFFFC001;
constexpr const char* kRJSON = R"([{"Type":0,"LogN":8,"NthRoot":2,"Modulus":281474976729601,)"
                               R"("Factors":[2,3,5,14621,167113],"PrimitiveRoot":11}])";

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

Ring mustRing(errors::Result<Ring> r) {
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return std::move(r).value();
}

std::string marshal(const Ring& r) {
  errors::Result<Bytes> b = MarshalJSON(r);
  EXPECT_TRUE(b.ok()) << b.error().Text();
  return b.ok() ? textOf(b.value()) : std::string();
}

// Everything a rebuilt ring must share with the original, and its transformer bound to its own
// tables: a forward transform agrees with the original's and the inverse undoes it.
void expectSameRing(const Ring& got, const Ring& want) {
  ASSERT_EQ(got.SubRings.size(), want.SubRings.size());
  for (std::size_t i = 0; i < want.SubRings.size(); ++i) {
    SCOPED_TRACE(i);
    const SubRing& g = got.SubRings[i];
    const SubRing& w = want.SubRings[i];
    EXPECT_EQ(g.Type(), w.Type());
    EXPECT_EQ(g.N, w.N);
    EXPECT_EQ(g.Modulus, w.Modulus);
    EXPECT_EQ(g.Factors, w.Factors);
    EXPECT_EQ(g.Mask, w.Mask);
    EXPECT_EQ(g.BRedConstant, w.BRedConstant);
    EXPECT_EQ(g.MRedConstant, w.MRedConstant);
    EXPECT_EQ(g.Table().NthRoot, w.Table().NthRoot);
    EXPECT_EQ(g.Table().PrimitiveRoot, w.Table().PrimitiveRoot);
    EXPECT_EQ(g.Table().RootsForward, w.Table().RootsForward);
    EXPECT_EQ(g.Table().RootsBackward, w.Table().RootsBackward);
    EXPECT_EQ(g.Table().NInv, w.Table().NInv);
  }
  EXPECT_EQ(got.ModulusAtLevel, want.ModulusAtLevel);
  EXPECT_EQ(got.RescaleConstants, want.RescaleConstants);
  EXPECT_EQ(got.Level(), want.Level());
  EXPECT_EQ(got.Pool().GetLevel(), want.Level());

  Poly in = want.NewPoly();
  for (std::size_t l = 0; l < want.SubRings.size(); ++l)
    for (std::size_t k = 0; k < in.At(l).size(); ++k)
      in.At(l)[k] = (k * 0x9E3779B97F4A7C15u + l) % want.SubRings[l].Modulus;
  Poly a = in.CopyNew(), b = in.CopyNew();
  want.NTT(a, a);
  got.NTT(b, b);
  EXPECT_TRUE(a.Equal(b));
  got.INTT(b, b);
  EXPECT_TRUE(b.Equal(in));
}

// Round trip through both description forms: the description rebuilds the same ring, and the
// rebuilt ring describes itself with the same bytes.
void expectRoundTrip(const Ring& want) {
  const std::string json = marshal(want);
  Ring got = mustRing(NewRing(8, std::vector<uint64_t>{17}));  // replaced entirely
  const errors::Error err = UnmarshalJSON(got, bytesOf(json));
  ASSERT_FALSE(err) << json.substr(0, 200) << ": " << err.Text();
  expectSameRing(got, want);
  EXPECT_NE(got.SubRings[0].NTTTablePtr(), want.SubRings[0].NTTTablePtr());
  EXPECT_EQ(marshal(got), json);

  errors::Result<Bytes> bin = MarshalBinary(want);
  ASSERT_TRUE(bin.ok());
  Ring fromBinary = mustRing(NewRing(8, std::vector<uint64_t>{17}));
  const errors::Error errBinary = UnmarshalBinary(fromBinary, bin.value());
  ASSERT_FALSE(errBinary) << errBinary.Text();
  expectSameRing(fromBinary, want);
}

TEST(RingDescription, SystemRingJSONAndRoundTrip) {
  const Ring R = mustRing(NewRing(256, std::vector<uint64_t>{kQ}));
  EXPECT_EQ(marshal(R), kRJSON);
  errors::Result<Bytes> bin = MarshalBinary(R);
  ASSERT_TRUE(bin.ok());
  EXPECT_EQ(textOf(bin.value()), kRJSON);

  expectRoundTrip(R);
  Ring got;
  ASSERT_FALSE(UnmarshalBinary(got, bytesOf(kRJSON)));
  const SubRing& s = got.SubRings.at(0);
  EXPECT_EQ(s.Modulus, kQ);
  EXPECT_THAT(*s.Factors, ElementsAre(2, 3, 5, 14621, 167113));
  EXPECT_EQ(s.Table().PrimitiveRoot, 11u);
  EXPECT_EQ(s.Table().NInv, 281474971879681u);
  EXPECT_EQ(s.Table().RootsForward[1], 160962472254350u);
  EXPECT_THAT(got.RescaleConstants, IsEmpty());
}

TEST(RingDescription, RoundTripsOfChainsAndConjugateInvariantRings) {
  expectRoundTrip(mustRing(NewRing(256, std::vector<uint64_t>{kQ, kQ1})));

  uint64_t q = (uint64_t{1} << 50) + 1;  // the largest prime below 2^50 that is 1 mod 1024
  do q -= 1024;
  while (!testutil::IsPrime64(q));
  const Ring ci = mustRing(NewRingWithCustomNTT(
      256, std::vector<uint64_t>{q}, NewNumberTheoreticTransformerConjugateInvariant, 1024));
  EXPECT_THAT(marshal(ci), StartsWith(R"([{"Type":1,"LogN":8,"NthRoot":4,"Modulus":)" +
                                      std::to_string(q) + R"(,"Factors":[2,)"));
  expectRoundTrip(ci);
}

// Rings the constructors build at the sizes descriptions allow: the largest degree the 61-bit
// primes of Qi60 serve (Qi60()[0] = 2305843009211596801 is 1 mod 2^19), NthRoot 8N of both
// kinds, and a modulus whose q - 1 has three prime factors that Pollard's rho does not separate
// (514927728302828033 - 1 = 2^9 * 100003 * 100271 * 100297, generator 3; python3 sympy).
TEST(RingDescription, RoundTripsAtTheSupportedSizes) {
  const NTTConstructor std = NewNumberTheoreticTransformerStandard;
  const NTTConstructor ci = NewNumberTheoreticTransformerConjugateInvariant;
  const uint64_t q61 = 2305843009211596801;
  struct Case {
    const char* name;
    int64_t n;
    NTTConstructor ctor;
    int64_t nthRoot;
    uint64_t q;
  };
  const Case cases[] = {
      {"N=2^17 over a 61-bit prime", int64_t{1} << 17, std, int64_t{1} << 18, q61},
      {"N=2^16, NthRoot=8N, standard", int64_t{1} << 16, std, int64_t{1} << 19, q61},
      {"N=2^16, NthRoot=8N, conjugate-invariant", int64_t{1} << 16, ci, int64_t{1} << 19, q61},
      {"q - 1 with a composite rho divisor", 256, std, 512, 514927728302828033},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ring r =
        mustRing(NewRingWithCustomNTT(c.n, std::vector<uint64_t>{c.q}, c.ctor, c.nthRoot));
    expectRoundTrip(r);
  }
  const Ring r = mustRing(NewRing(256, std::vector<uint64_t>{514927728302828033}));
  EXPECT_THAT(*r.SubRings[0].Factors, ElementsAre(2, 100003, 100271, 100297));
  EXPECT_EQ(r.SubRings[0].Table().PrimitiveRoot, 3u);
}

TEST(RingDescription, SubRingWithoutFactorsIsWrittenWithAnEmptyList) {
  errors::Result<Ring> rxi = NewRing(256, std::vector<uint64_t>{0x40000});
  ASSERT_TRUE(rxi.has_value());
  EXPECT_EQ(marshal(rxi.value()),
            R"([{"Type":0,"LogN":8,"NthRoot":2,"Modulus":262144,"Factors":[],"PrimitiveRoot":0}])");
}

TEST(RingDescription, RootSearchFromAListAnyKeyOrderUnknownKeysIgnored) {
  Ring got;
  const errors::Error err =
      UnmarshalJSON(got, bytesOf(R"([{"PrimitiveRoot":0,"Factors":[2,3,5,14621,167113],)"
                                 R"("Modulus":281474976729601,"LogN":8,"NthRoot":2,)"
                                 R"("Extra":{"a":[]},"type":7}])"));
  ASSERT_FALSE(err) << err.Text();
  expectSameRing(got, mustRing(NewRing(256, std::vector<uint64_t>{kQ})));
}

subRingParametersLiteral rLiteral(uint8_t logN = 8, uint8_t mult = 2) {
  return {0, logN, mult, kQ, {2, 3, 5, 14621, 167113}, 11};
}

TEST(RingDescription, RecordsMustAgreeOnDegreeAndNthRoot) {
  const char* kText = "invalid SubRings: all SubRings must have the same ring degree and NthRoot";
  // Each record builds on its own (kQ is 1 mod 512); only the pair disagrees.
  for (const auto& [a, b] :
       {std::pair{rLiteral(8, 2), rLiteral(7, 2)}, std::pair{rLiteral(7, 4), rLiteral(7, 2)}}) {
    errors::Result<Ring> r = detail::newRingFromParametersLiteral({a, b});
    EXPECT_EQ(r.error().Text(), kText);
    EXPECT_FALSE(r.has_value());
  }
}

TEST(RingDescription, TableErrorReturnsThePartlyBuiltRing) {
  subRingParametersLiteral bad = rLiteral();
  bad.Modulus = 0x40000;
  errors::Result<Ring> r = detail::newRingFromParametersLiteral({rLiteral(), bad, rLiteral()});
  EXPECT_EQ(r.error().Text(), "invalid modulus: 262144 is not prime)");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->SubRings.size(), 2u);
  EXPECT_EQ(r->SubRings[1].Modulus, 0x40000u);
  EXPECT_THAT(r->SubRings[1].Table().RootsForward, IsEmpty());
  EXPECT_EQ(r->Level(), 1);
}

// R's record with some members' raw JSON text replaced; an empty text removes the member.
std::string rec(std::initializer_list<std::pair<std::string, std::string>> overrides = {}) {
  std::vector<std::pair<std::string, std::string>> members = {{"Type", "0"},
                                                              {"LogN", "8"},
                                                              {"NthRoot", "2"},
                                                              {"Modulus", "281474976729601"},
                                                              {"Factors", "[2,3,5,14621,167113]"},
                                                              {"PrimitiveRoot", "11"}};
  for (const auto& [k, v] : overrides)
    for (auto& m : members)
      if (m.first == k) m.second = v;
  std::string out = "{";
  for (const auto& [k, v] : members) {
    if (v.empty()) continue;
    if (out.size() > 1) out += ",";
    out += "\"" + k + "\":" + v;
  }
  return out + "}";
}
// The records given, as a description.
std::string desc(const std::string& records) {
  std::string out = "[";  // appended, not concatenated: GCC 12 warns falsely on "[" + string
  out += records;
  out += "]";
  return out;
}
std::string one(const std::string& key, const std::string& text) {
  return desc(rec({{key, text}}));
}
std::string list(const std::string& item, std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
  return out + "]";
}

struct Hostile {
  std::string json;
  std::string text;  // the whole error text, or its start when prefix is set
  bool prefix = false;
  bool description = false;  // caused by ErrInvalidRingDescription
};

TEST(RingDescription, HostileDescriptionsAreRejectedAndLeaveTheRingUnchanged) {
  const std::string d = "invalid ring description: ";
  const std::string s0 = d + "sub-ring 0: ";
  uint64_t bigPrime = (uint64_t{1} << 63) + 1;  // the smallest prime above 2^63 that is 1 mod 512
  while (!testutil::IsPrime64(bigPrime)) bigPrime += 512;
  const std::vector<Hostile> cases = {
      // Not JSON, or not the shape of a description.
      {"", d + "not valid JSON: ", true, true},
      {"[{]", d + "not valid JSON: ", true, true},
      {std::string(kRJSON) + " x", d + "not valid JSON: ", true, true},
      {std::string(kRJSON).substr(0, 40), d + "not valid JSON: ", true, true},
      {"{}", d + "not a JSON array", false, true},
      {"\"abc\"", d + "not a JSON array", false, true},
      {"[]", d + "no sub-rings", false, true},
      {"[1]", d + "sub-ring 0 is not a JSON object", false, true},
      {desc(rec() + ",[]"), d + "sub-ring 1 is not a JSON object", false, true},
      {std::string(100000, '[') + std::string(100000, ']'), d + "nested too deeply", false, true},
      {one("Factors", "[[2]]"), d + "nested too deeply", false, true},
      {list(rec(), 65), d + "more than 64 sub-rings", false, true},
      {list("{}", 100000), d + "more than 64 sub-rings", false, true},
      // Members of the wrong type or out of range.
      {one("Type", "\"0\""), s0 + "Type is not an unsigned 8-bit integer", false, true},
      {one("Type", "300"), s0 + "Type is not an unsigned 8-bit integer", false, true},
      {one("Type", "-1"), s0 + "Type is not an unsigned 8-bit integer", false, true},
      {one("LogN", "8.0"), s0 + "LogN is not an unsigned 8-bit integer", false, true},
      {one("LogN", "true"), s0 + "LogN is not an unsigned 8-bit integer", false, true},
      {one("NthRoot", "2e0"), s0 + "NthRoot is not an unsigned 8-bit integer", false, true},
      {one("Modulus", "18446744073709551616"), s0 + "Modulus is not an unsigned 64-bit integer",
       false, true},
      {one("Modulus", "-281474976729601"), s0 + "Modulus is not an unsigned 64-bit integer", false,
       true},
      {one("PrimitiveRoot", "[11]"), s0 + "PrimitiveRoot is not an unsigned 64-bit integer", false,
       true},
      {one("Factors", "\"2,3\""), s0 + "Factors is not a list of unsigned 64-bit integers", false,
       true},
      {one("Factors", "{\"0\":2}"), s0 + "Factors is not a list of unsigned 64-bit integers", false,
       true},
      {one("Factors", "[2,-3]"), s0 + "Factors is not a list of unsigned 64-bit integers", false,
       true},
      // Degrees and roots outside what the library allocates and transforms. Up to 2^24 table
      // words in all get as far as the modulus check (Q is not 1 mod 2^24).
      {one("LogN", "0"), d + "LogN=0 is outside [3, 23]", false, true},
      {one("LogN", "2"), d + "LogN=2 is outside [3, 23]", false, true},
      {one("LogN", "23"), "invalid modulus: 281474976729601 != 1 mod NthRoot)"},
      {one("LogN", "24"), d + "LogN=24 is outside [3, 23]", false, true},
      {one("LogN", "63"), d + "LogN=63 is outside [3, 23]", false, true},
      {desc(rec({{"LogN", "23"}, {"NthRoot", "4"}})),
       d + "tables of 33554432 words in all exceed 2^24", false, true},
      {desc(rec({{"LogN", "23"}}) + "," + rec({{"LogN", "3"}})),
       d + "tables of 16777232 words in all exceed 2^24", false, true},
      {desc(rec({{"LogN", "22"}}) + "," + rec({{"LogN", "22"}})),
       "invalid modulus: 281474976729601 != 1 mod NthRoot)"},
      {one("LogN", "64"), "invalid t parameters (missing)"},
      {one("LogN", "255"), "invalid t parameters (missing)"},
      {one("NthRoot", "0"), "invalid ring type: NthRoot must be at least 2N but is 0N"},
      {one("NthRoot", "1"), "invalid ring type: NthRoot must be at least 2N but is 1N"},
      {one("NthRoot", "3"), d + "NthRoot=3N is not a power of two times N", false, true},
      {one("NthRoot", "255"), d + "NthRoot=255N is not a power of two times N", false, true},
      {desc(rec({{"LogN", "16"}, {"NthRoot", "128"}})),
       "invalid modulus: 281474976729601 != 1 mod NthRoot)"},
      {one("Type", "1"), "invalid ring type: NthRoot must be at least 4N but is 2N"},
      {one("Type", "2"), "invalid ring type"},
      {one("Type", "255"), "invalid ring type"},
      // Moduli the tables or the word kernels cannot take.
      {one("Modulus", "0"), "invalid t parameters (missing)"},
      {one("Modulus", "1"), "invalid modulus: 1 is not prime)"},
      {one("Modulus", "2"), "invalid modulus: 2 != 1 mod NthRoot)"},
      {one("Modulus", "281474976729602"), "invalid modulus: 281474976729602 is not prime)"},
      {one("Modulus", "1000003"), "invalid modulus: 1000003 != 1 mod NthRoot)"},
      {one("Modulus", "18446744073709551615"),
       "invalid modulus: 18446744073709551615 is not prime)"},
      {one("Modulus", std::to_string(bigPrime)),
       "invalid modulus: " + std::to_string(bigPrime) +
           " is not below 2^61, the bound of the lazy transforms"},
      // The first prime above 2^61 that is 1 mod 512 (python3: sympy.isprime).
      {one("Modulus", "2305843009213704193"),
       "invalid modulus: 2305843009213704193 is not below 2^61, the bound of the lazy transforms"},
      // Factor lists and roots.
      {one("Factors", ""), "incomplete factor list"},
      {one("Factors", "[]"), "incomplete factor list"},
      {one("Factors", "null"), "incomplete factor list"},
      {one("Factors", "[2,3,5,14621]"), "incomplete factor list"},
      {one("Factors", "[2,3,5,14621,167113,4]"), "composite factor"},
      {one("Factors", "[0,2,3,5,14621,167113]"), "composite factor"},
      {one("Factors", list("2", 65)), s0 + "more than 64 factors", false, true},
      {one("Factors", list("167113", 100000)), s0 + "more than 64 factors", false, true},
      // Refused as the text is read: a key twice, a NUL byte, bytes after the array, more
      // members than any record needs, and a text beyond the size limit.
      {one("Modulus", "281474976729601, \"Modulus\": 7"),
       d + "the key \"Modulus\" appears twice in an object", false, true},
      {std::string(kRJSON) + std::string(1, '\0') + "[",
       d + "not valid JSON: a NUL byte at byte " + std::to_string(std::string(kRJSON).size()),
       false, true},
      {std::string(kRJSON) + "[", d + "not valid JSON: ", true, true},
      {[] {
         std::string members;
         for (int i = 0; i < 65; ++i) {
           members += i ? ",\"x" : "\"x";
           members += std::to_string(i);
           members += "\":0";
         }
         return "[{" + members + "}]";
       }(),
       d + "an object of more than 64 members", false, true},
      {[] {
         std::string spaced(kDescriptionMaxBytes + 2, ' ');
         spaced.front() = '[';
         spaced.back() = ']';
         return spaced;
       }(),
       d + "1048578 bytes, at most 1048576", false, true},
      // The parser's message is cut, not the whole number.
      {one("Modulus", std::string(100000, '9')), d + "not valid JSON: ", true, true},
      // A factor >= q would make the root search reject every candidate.
      {desc(rec({{"Factors", "[2,3,5,14621,167113,281474976729601]"}, {"PrimitiveRoot", "0"}})),
       d + "factor 281474976729601 is not below the modulus", false, true},
      {one("PrimitiveRoot", "3"), "invalid primitive root"},
      {one("PrimitiveRoot", "1"), "invalid primitive root"},
      {one("PrimitiveRoot", "281474976729612"),
       "invalid primitive root: 281474976729612 is not below the modulus"},
  };

  const Ring R = mustRing(NewRing(256, std::vector<uint64_t>{kQ}));
  Ring target = R;
  const std::string before = marshal(target);
  const auto table = target.SubRings[0].NTTTablePtr();
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.json.size() > 200 ? c.json.substr(0, 200) + "..." : c.json);
    const errors::Error err = UnmarshalJSON(target, bytesOf(c.json));
    ASSERT_TRUE(err);
    if (c.prefix)
      EXPECT_THAT(err.Text(), StartsWith(c.text));
    else
      EXPECT_EQ(err.Text(), c.text);
    EXPECT_EQ(err.Is(ErrInvalidRingDescription), c.description);
    EXPECT_EQ(marshal(target), before);
    EXPECT_EQ(target.SubRings[0].NTTTablePtr(), table);
  }
  expectSameRing(target, R);
}

TEST(DiscreteGaussianJSON, MembersInOrderShortestDecimalsZeroesLeftOut) {
  const struct {
    DiscreteGaussian X;
    std::string json;
  } cases[] = {
      {{3.2, 19.2}, R"({"Type":"DiscreteGaussian","Sigma":3.2,"Bound":19.2})"},
      {{0, 19.2}, R"({"Type":"DiscreteGaussian","Bound":19.2})"},
      {{3.2, 0}, R"({"Type":"DiscreteGaussian","Sigma":3.2})"},
      {{0, 0}, R"({"Type":"DiscreteGaussian"})"},
      // The protocols' parameters, and a sum whose shortest round-trip form needs 17 digits.
      {{6.108187070284607, 12.216374140569213},
       R"({"Type":"DiscreteGaussian","Sigma":6.108187070284607,"Bound":12.216374140569213})"},
      {{0.1 + 0.2, 1}, R"({"Type":"DiscreteGaussian","Sigma":0.30000000000000004,"Bound":1})"},
      // The exponent form, without a plus sign or leading zeros, wherever it is the shorter.
      {{1e-7, 1e21}, R"({"Type":"DiscreteGaussian","Sigma":1e-7,"Bound":1e21})"},
      {{1.7976931348623157e308, 5e-324},
       R"({"Type":"DiscreteGaussian","Sigma":1.7976931348623157e308,"Bound":5e-324})"},
      {{-2.5e-8, 123456}, R"({"Type":"DiscreteGaussian","Sigma":-2.5e-8,"Bound":123456})"},
      // 100 and 1e2 tie, and the plain form is kept; 1e5 is shorter than 100000.
      {{100, 1e5}, R"({"Type":"DiscreteGaussian","Sigma":100,"Bound":1e5})"},
      {{0.001, 1.5e300}, R"({"Type":"DiscreteGaussian","Sigma":1e-3,"Bound":1.5e300})"},
  };
  for (const auto& c : cases) {
    auto got = c.X.MarshalJSON();
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), c.json);
    // Each written number reads back to the same double.
    for (const auto& [key, v] : {std::pair{"\"Sigma\":", c.X.Sigma}, {"\"Bound\":", c.X.Bound}}) {
      if (v == 0) continue;
      const std::size_t at = c.json.find(key);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(std::strtod(c.json.c_str() + at + std::string(key).size(), nullptr), v);
    }
  }
}

TEST(DiscreteGaussianJSON, NonFiniteMembersAreErrors) {
  for (const DiscreteGaussian X : {DiscreteGaussian{std::nan(""), 1}, DiscreteGaussian{1, INFINITY},
                                   DiscreteGaussian{-INFINITY, 0}}) {
    auto got = X.MarshalJSON();
    EXPECT_FALSE(got.ok());
    EXPECT_THAT(got.error().Text(), ::testing::StartsWith("json: unsupported value: "));
  }
}

}  // namespace
}  // namespace dkgvec::ring
