/*
 * Turns a response's JSON list of polynomial values back into wire bytes and hashes them, so that
 * a wrong hash can be told apart from values that could not be compared. UncomparedValuesNote
 * picks the list and its range, ValuesWireSha256 lays out the words, and wordOf checks and maps
 * each value. One value out of range empties the hash, which the note then reports as a case of
 * its own.
 */
#include "known_answer/conformance/polynomial_values.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "known_answer/compare/json_path.h"
#include "known_answer/conformance/member_form.h"
#include "protocols/dkg/params.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

constexpr std::size_t kDegree = 256;

// Low byte first: 256 goes out as the bytes 00 01 followed by six zero bytes.
void putWord(std::vector<uint8_t>& out, uint64_t w) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

// The word of one value, or nothing when it is no integer of its range: a residue in 0..Q-1,
// or for a signed sample one of -(Q-1)..Q-1, -c held as Q - c.
std::optional<uint64_t> wordOf(const Json& v, bool isSigned) {
  if (!v.is_number_integer()) return std::nullopt;
  // The unsigned test comes first because a value of 2^63 or more would turn negative when read as
  // int64_t.
  if (v.is_number_unsigned() || v.get<int64_t>() >= 0)
    return v.get<uint64_t>() < dkg::kQ ? std::optional<uint64_t>(v.get<uint64_t>()) : std::nullopt;
  if (!isSigned) return std::nullopt;
  // Adding 1 before the negation keeps the smallest int64_t from overflowing. For -3 this gives
  // -(-2) + 1 = 3, which is held as Q - 3.
  const uint64_t c = static_cast<uint64_t>(-(v.get<int64_t>() + 1)) + 1;
  return c < dkg::kQ ? std::optional<uint64_t>(dkg::kQ - c) : std::nullopt;
}

}  // namespace

std::string ValuesWireSha256(const Json& values, bool isSigned) {
  if (!values.is_array() || values.size() != kDegree) return {};
  std::vector<uint8_t> wire;
  wire.reserve(16 + 8 * kDegree);
  putWord(wire, 1);  // one row
  putWord(wire, kDegree);
  for (const Json& v : values) {
    const std::optional<uint64_t> w = wordOf(v, isSigned);
    if (!w) return {};
    putWord(wire, *w);
  }
  return hash::Hex(hash::Sha256(wire));
}

std::string UncomparedValuesNote(const Json& got, const Json& want, const std::string& path) {
  const char* key = got.contains("words") ? "words" : got.contains("values") ? "values" : nullptr;
  if (key == nullptr || want.contains(key) || !want.contains("wire_sha256")) return {};
  const std::string where = JoinPath(path, key);
  const bool partial = want.contains("first_words") || want.contains("last_words");
  const std::string given = partial ? "gives only the first and last words of this polynomial"
                                    : "gives no values of this polynomial";
  // Only "values" may hold negative samples; a negative number under "words" makes the hash empty.
  const std::string sha = ValuesWireSha256(got.at(key), std::string(key) == "values");
  if (sha.empty())
    return "the response's " + where +
           " are not 256 values of their range, and the expected file " + given +
           ": they were not compared";
  if (!ScalarDifference(Json(sha), want.at("wire_sha256"), Form::Hex))
    return "the response's " + where + " encode to the expected wire_sha256, so they are right " +
           "and its wire_sha256 is not theirs";
  return "the expected file " + given + ", so the response's " + where +
         " were not compared one by one; they encode to " + sha +
         ", not the expected wire_sha256, so one of them differs" +
         (partial ? " (those the expected file gives agree)" : "");
}

}  // namespace dkgvec::dkgtrace
