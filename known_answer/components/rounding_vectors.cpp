/*
 * Builds the rounding step's test document in two tests: a short list of edge words written out in
 * full, and every tie with both neighbours, given by a rule and a hash. The expected values come
 * from the programs' own RoundCoefficients through rounded, not from a formula here. Both tests
 * depend on the constants below agreeing with each other: kHalf follows kXi, while kTies is set
 * apart.
 */
#include "known_answer/components/rounding_vectors.h"

#include <stdexcept>

#include "protocols/dkg/params.h"
#include "protocols/utils/utils.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::components {

namespace {

constexpr uint64_t kQ = dkg::kQ;
constexpr uint64_t kXi = 30;
// Half the divisor 2^30, so 2 * kHalf stands for 2^30 below. Adding it before the shift rounds
// half up: 2^29 - 1 becomes 2^30 - 1 and gives 0, while 2^29 becomes 2^30 and gives 1.
constexpr uint64_t kHalf = uint64_t{1} << (kXi - 1);
// The ties k * 2^30 + 2^29 below Q: k = 0 .. 2^18 - 1 (the next, 2^48 + 2^29, is above Q).
constexpr uint64_t kTies = uint64_t{1} << 18;

// The words rounded by the programs' own step, 256 at a time (a polynomial's row), in order.
std::vector<uint64_t> rounded(std::span<const uint64_t> words) {
  const dkg::Params p = dkg::NewParams().value();
  std::vector<uint64_t> out;
  out.reserve(words.size());
  // The last row may be short: the 19 edge words fill part of one polynomial, the 786432 tie words
  // exactly 3072.
  for (std::size_t at = 0; at < words.size(); at += 256) {
    ring::Poly poly = p.R->NewPoly();
    const std::size_t n = std::min<std::size_t>(256, words.size() - at);
    std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(at), n, poly.At(0).begin());
    const ring::Poly r = protocols::utils::RoundCoefficients(*p.R, *p.RXi, poly, kXi);
    // Copies back just the n words that were put in, so the output matches the input in length and
    // order.
    out.insert(out.end(), r.At(0).begin(), r.At(0).begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

}  // namespace

Json RoundingVectors() {
  ComponentFile f(
      "rounding", "1.1.0",
      {"The rounding step of the public key and of the rounded aggregated commitment: a word c "
       "of [0, Q) becomes (c + 2^29) shifted right by 30 bits: the unsigned representative "
       "rounded half up, without centring and without reduction modulo 2^18: values 0 .. 2^18, "
       "where every c from 2^48 - 2^29 up gives 2^18 itself.",
       "A test gives words (or, for every tie, the rule that lists them) and their rounded "
       "values in order; the ties are c = k * 2^30 + 2^29, which round up to k + 1."},
      Json{{"Tie", "Words exactly halfway between two multiples of 2^30: they round up."},
           {"TieNeighbour", "The words one below and one above a tie."},
           {"Top",
            "Words from 2^48 - 2^29 up to Q - 1: they give 2^18, not 0 (no wrap modulo 2^18)."},
           {"Ends", "0 and Q - 1, the ends of the range."},
           {"AllTies",
            "Every tie below Q with both neighbours, k = 0 .. 2^18 - 1, given by their rule; "
            "the rounded values as their SHA-256 over 8-byte little-endian words."}});

  // In order these give 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, then 2^18 - 2, 2^18 - 1, 2^18 - 1 around the
  // last tie but one, 2^18 - 1, 2^18, 2^18 around the last tie, and 2^18 for the remaining three.
  const std::vector<uint64_t> edges = {0,
                                       1,
                                       kHalf - 1,
                                       kHalf,
                                       kHalf + 1,
                                       2 * kHalf - 1,
                                       2 * kHalf,
                                       3 * kHalf - 1,
                                       3 * kHalf,
                                       3 * kHalf + 1,
                                       (kTies - 2) * 2 * kHalf + kHalf - 1,
                                       (kTies - 2) * 2 * kHalf + kHalf,
                                       (kTies - 2) * 2 * kHalf + kHalf + 1,
                                       (uint64_t{1} << 48) - kHalf - 1,
                                       (uint64_t{1} << 48) - kHalf,
                                       (uint64_t{1} << 48) - kHalf + 1,
                                       uint64_t{1} << 48,
                                       kQ - 2,
                                       kQ - 1};
  f.Add("edges",
        "0 and 1; the first ties 2^29 and 3 * 2^29 with their neighbours, and 2^30 - 1, 2^30 "
        "between them; the last tie but one (2^48 - 3 * 2^29) with its neighbours; the last tie "
        "2^48 - 2^29, which gives 2^18, with its neighbours; 2^48, Q - 2 and Q - 1",
        {"Tie", "TieNeighbour", "Top", "Ends"}, Json{{"words", Words(edges)}},
        Json{{"rounded", Words(rounded(edges))}});

  std::vector<uint64_t> all;
  all.reserve(3 * kTies);
  // Three words for each k, in the order of the offsets -1, 0, 1 that the test states: a reader
  // rebuilds the input from that rule, so order and offsets must stay in step with it.
  for (uint64_t k = 0; k < kTies; ++k)
    for (const uint64_t d : {kHalf - 1, kHalf, kHalf + 1}) all.push_back(k * 2 * kHalf + d);
  // The last word is the last tie plus one, so the tie itself is one less. This stops the run if
  // kTies no longer fits Q or kXi.
  if (all.back() - 1 >= kQ) throw std::logic_error("a tie at or above Q");
  const std::vector<uint64_t> r = rounded(all);
  Bytes le;
  le.reserve(8 * r.size());
  // Least significant byte first, eight bytes a word: 2^18 is written 00 00 04 00 00 00 00 00. The
  // hash covers 6291456 bytes.
  for (const uint64_t w : r)
    for (int b = 0; b < 8; ++b) le.push_back(static_cast<uint8_t>(w >> (8 * b)));
  // The six words at each end let a reader find a slip without the hash: 0, 1, 1, 1, 2, 2 at the
  // start and 262142, 262143, 262143, 262143, 262144, 262144 at the end.
  f.Add("every_tie",
        "every tie k * 2^30 + 2^29 below Q, k = 0 .. 2^18 - 1 ascending, each as the three "
        "words tie - 1, tie, tie + 1: 786432 words",
        {"AllTies", "Tie", "TieNeighbour", "Top"},
        Json{{"ties", Json{{"first_k", 0}, {"last_k", kTies - 1}, {"offsets", {-1, 0, 1}}}}},
        Json{{"count", r.size()},
             {"first_rounded", FirstWords(r, 6)},
             {"last_rounded", LastWords(r, 6)},
             {"rounded_sha256", Sha256Hex(le)}});
  return std::move(f).Document();
}

}  // namespace dkgvec::components
