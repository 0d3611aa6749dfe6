/*
 * Builds the test document of the Gaussian sampler. Each polynomial is produced twice from the
 * same key, once by the library's sampler and once by the attempt-by-attempt walk, and any
 * difference in a coefficient or a compared count throws, so no document comes out of a
 * disagreement. The tests cover first the party seeds, with many polynomials from one stream, then
 * one searched key for each rare path. The helpers above GaussianVectors turn walks and statistics
 * into JSON.
 */
#include "known_answer/components/gaussian_vectors.h"

#include <cstring>
#include <stdexcept>

#include "known_answer/components/gaussian_walk.h"
#include "known_answer/components/searches.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::components {

namespace {

// memcpy takes the bit pattern without converting the value, so the text fixes the float exactly:
// 1.0f gives 0x3f800000.
std::string bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return errors::Sprintf("0x%08x", b);
}

// The cast makes the argument match %llx on platforms where uint64_t is unsigned long. Leading
// zeros are kept: 255 gives 0x00000000000000ff.
std::string hex64(uint64_t w) {
  return errors::Sprintf("0x%016llx", static_cast<unsigned long long>(w));
}

// Writes the members that depend on the path only where the walk filled them in, so a reader can
// tell an unused field from a zero. The attempts stay in draw order, and the last one is the one
// that gave the value.
Json walkJSON(const CoefficientWalk& w) {
  Json attempts = Json::array();
  for (const Attempt& a : w.attempts) {
    Json j;
    j["slot"] = a.slot;
    j["u"] = errors::Sprintf("0x%08x", a.u);
    j["strip"] = a.strip;
    j["sign"] = a.sign;
    j["j"] = a.j;
    j["path"] = PathName(a.path);
    // Either outcome of the wedge test consumed a second slot, so both show its word and the two
    // sides of the comparison, s and e.
    if (a.path == Path::WedgeAccepted || a.path == Path::WedgeRejected) {
      j["wedge_word"] = hex64(a.w);
      j["u_prime_bits"] = bitsOf(a.uPrime);
      j["s_bits"] = bitsOf(a.s);
      j["e_bits"] = bitsOf(a.e);
    }
    // Each iteration took two slots. Failed iterations are listed too, because they also move the
    // stream forward.
    if (a.path == Path::Tail) {
      Json its = Json::array();
      for (const TailIteration& t : a.tail)
        its.push_back(Json{{"w1", hex64(t.w1)},
                           {"w2", hex64(t.w2)},
                           {"x", DoubleText(t.x)},
                           {"y", DoubleText(t.y)},
                           {"accepted", t.accepted}});
      j["tail_iterations"] = its;
    }
    j["x"] = DoubleText(a.x);
    j["beyond_bound"] = a.beyondBound;
    attempts.push_back(std::move(j));
  }
  return Json{
      {"attempts", attempts}, {"c", w.c}, {"sign", w.sign}, {"value", w.value}, {"slots", w.slots}};
}

Json statsJSON(const ring::SamplerStats& s) {
  // Chunks are turned into bytes: 3 chunks give 3072. The figure counts whole chunks, including
  // the unused end of the last one.
  return Json{{"stream_bytes", s.chunks * 1024},
              {"wedge_tests", s.wedgeTests},
              {"wedge_rejections", s.wedgeRejections},
              {"tail_iterations", s.tailIterations},
              {"bound_rejections", s.boundRejections}};
}

// Compares the five counts that statsJSON shows. refills is left out; StatsOf works it out from
// chunks.
bool sameStats(const ring::SamplerStats& a, const ring::SamplerStats& b) {
  return a.chunks == b.chunks && a.wedgeTests == b.wedgeTests &&
         a.wedgeRejections == b.wedgeRejections && a.tailIterations == b.tailIterations &&
         a.boundRejections == b.boundRejections;
}

// The first count polynomials of key's stream, walked and drawn by the sampler; both must
// agree in every coefficient and count. Full values for the first `full` of them.
Json polys(std::span<const uint8_t> key, int count, int full, ring::SamplerStats* total) {
  const std::shared_ptr<const ring::Ring> R = ProgramRing();
  std::shared_ptr<sampling::KeyedPRNG> sampled = sampling::NewKeyedPRNG(key).value();
  ring::GaussianSampler g(sampled, R, ring::DiscreteGaussian{dkg::kSigma, dkg::kBound}, false);
  // A second generator from the same key, so that the walk reads the same bytes without moving the
  // sampler's position. Both generators live through the whole loop and must stay in step from one
  // polynomial to the next.
  std::shared_ptr<sampling::KeyedPRNG> walked = sampling::NewKeyedPRNG(key).value();
  Json out = Json::array();
  uint64_t offset = 0;
  for (int i = 0; i < count; ++i) {
    ring::SamplerStats stats;
    // Must precede ReadNew, so that the draws are counted in this polynomial's own, zeroed stats.
    g.SetStats(&stats);
    const ring::Poly p = g.ReadNew();
    // A new reader for each polynomial drops what is left of the last chunk, as the sampler does,
    // while walked keeps its place in the stream. One reader kept across polynomials would use up
    // those leftover slots and part from the sampler.
    SlotReader r(walked);
    std::vector<CoefficientWalk> walks;
    for (int k = 0; k < 256; ++k) walks.push_back(WalkCoefficient(r));
    // The counts are compared before the coefficients, so a walk that took a different number of
    // chunks is reported as such.
    const ring::SamplerStats mine = StatsOf(walks, r.Chunks());
    if (!sameStats(mine, stats))
      throw std::logic_error("the walk's counts differ from the sampler's");
    Json values = Json::array();
    for (int k = 0; k < 256; ++k) {
      const uint64_t word = p.At(0)[k];
      const int64_t v = walks[k].value;
      // The sampler holds a negative value v as Q - |v|: for v = -3 the word is 0x1000000004A01 -
      // 3 = 0x10000000049FE. Zero goes through the first branch whatever its sign bit, so the
      // expected word is 0 and not Q.
      if (word != (v >= 0 ? static_cast<uint64_t>(v) : dkg::kQ - static_cast<uint64_t>(-v)))
        throw std::logic_error("the walk's coefficient differs from the sampler's");
      values.push_back(v);
    }
    Json j;
    j["stream_offset"] = offset;
    j["sampler_stats"] = statsJSON(stats);
    j["wire_sha256"] = Sha256Hex(p.MarshalBinary().value());
    // Polynomials after the first `full` are still checked in every coefficient; they are only
    // shown in short form, by hash and counts.
    if (i < full) {
      j["first_coefficient"] = walkJSON(walks[0]);
      j["values"] = values;
    }
    // A polynomial starts on a chunk boundary. A chunk has 128 slots, so 256 coefficients need at
    // least two chunks: if the first polynomial takes three, the second starts at offset 3072.
    offset += stats.chunks * 1024;
    // total may be null when the caller wants no sum. The counts are added to what it holds, so
    // the caller starts it at zero.
    if (total) {
      total->chunks += stats.chunks;
      total->wedgeTests += stats.wedgeTests;
      total->wedgeRejections += stats.wedgeRejections;
      total->tailIterations += stats.tailIterations;
      total->boundRejections += stats.boundRejections;
    }
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace

// Declares all flags in the notes first, since Add refuses a flag without one, then adds the party
// tests and the searched keys.
Json GaussianVectors() {
  ComponentFile f(
      "gaussian_sampler",
      {"The discrete Gaussian sampler with the programs' Sigma = 6.108187070284607 and Bound = "
       "12.216374140569213: 8-byte slots from 1024-byte chunks of the key's stream (a fresh "
       "chunk per polynomial), a 128-strip ziggurat, each coefficient drawn until x*sigma is at "
       "most "
       "Bound, c = fma(sigma, x, 0.5) truncated, the value +c for sign bit 1 and -c for sign "
       "bit 0 (held as Q - c, and 0 for c = 0).",
       "A test gives a key and its first polynomials in order: where each starts in the stream, "
       "its sampler statistics (stream bytes, wedge tests, wedge rejections, tail iterations, "
       "bound rejections), the SHA-256 of its wire bytes (residues, one row of 256 words), and "
       "for the first ones the signed values and the walk of coefficient 0 attempt by attempt.",
       "A walk's attempt: its slot (0 = the fill's first), u (the slot's first 4 bytes, "
       "little-endian), strip = u AND 0x7F, sign = u shifted right by 31, j = u AND 0x7FFFFFFF, "
       "the path (fast, "
       "wedge_accepted, wedge_rejected, tail), for a wedge test the slot word and U', s, e as "
       "single-precision bit patterns, for the tail each iteration's words and x, y; x is the "
       "deviate (doubles as decimal text that reads back exactly), beyond_bound says it was "
       "drawn again."},
      Json{{"PartySeed", "A party seed of the reports: the party's secret polynomials."},
           {"ConsecutiveFills", "Several polynomials from one stream, each on a fresh chunk."},
           {"Tail",
            "Coefficient 0's first attempt takes the tail (strip 0, j at least kn[0]); a tail "
            "deviate is above 3.44 and so always beyond the bound."},
           {"TailRepeated", "The tail's test fails at least once before it returns."},
           {"WedgeAccepted", "Coefficient 0's first attempt passes the wedge test."},
           {"WedgeRejected", "Coefficient 0's first attempt fails the wedge test."},
           {"Strip1",
            "Coefficient 0's first attempt is in strip 1: kn[1] = 0, always a wedge test."},
           {"BoundRejected",
            "Coefficient 0's first deviate, from the fast path or the wedge, exceeds the bound."},
           {"ZeroSignZero", "Coefficient 0 is c = 0 with sign bit 0: the word is 0, never Q."},
           {"Search", "The key was found by a search over the keys of counters (search)."}});
  f.Set(
      "search",
      Json{{"key_of_counter", "key(c) = c as 8 bytes little-endian, then 24 zero bytes (32 bytes)"},
           {"bound", kGaussianSearchBound},
           {"recipe",
            "for c = 0 .. bound - 1, walk coefficient 0 of the first polynomial of key(c)'s "
            "stream; the key of a search is the smallest c whose walk satisfies its "
            "predicate; its check lists every c below a smaller bound that does"}});

  for (const NamedKey& k : ReportKeys()) {
    // Leaves out the matrix keys, whose streams feed uniform polynomials and not Gaussian ones.
    if (k.name.find("party") == std::string::npos) continue;
    ring::SamplerStats total;
    // 14 is two vectors of 7 polynomials (c_0 and c_1); 28 adds r_0 and r_1. The comment text
    // below depends on this count, so the two must change together.
    const int count = k.name == "pedvec_2_3_party_0" ? 28 : 14;
    Json ps = polys(k.key, count, 3, &total);
    f.Add(k.name + "_secrets",
          "the " + std::to_string(count) + " secret polynomials that " + k.name +
              " draws in (2, 3) (c_0[0..6], c_1[0..6]" +
              (count == 28 ? ", r_0[0..6], r_1[0..6]" : "") + "), values for the first three",
          {"PartySeed", "ConsecutiveFills"},
          Json{{"key_hex", hash::Hex(k.key)}, {"polynomials", count}},
          Json{{"polynomials", ps}, {"total_sampler_stats", statsJSON(total)}});
  }

  // Links a search's name to its flag. The names must match those in GaussianSearches exactly: a
  // name missing here adds no flag and raises no error.
  const std::pair<const char*, const char*> flagOf[] = {{"tail", "Tail"},
                                                        {"tail_repeated", "TailRepeated"},
                                                        {"wedge_accepted", "WedgeAccepted"},
                                                        {"wedge_rejected", "WedgeRejected"},
                                                        {"strip_1", "Strip1"},
                                                        {"bound_rejected", "BoundRejected"},
                                                        {"zero_with_sign_0", "ZeroSignZero"}};
  for (const GaussianSearch& s : GaussianSearches()) {
    // The search runs each time the document is built, so the recorded counter follows from the
    // predicate and is not a stored constant.
    const std::vector<uint64_t> found = GaussianMatches(s, kGaussianSearchBound, 1);
    if (found.empty()) throw std::logic_error(std::string("no key below the bound: ") + s.name);
    const Bytes key = CounterKey(found[0]);
    // Every rare path the key's coefficient 0 takes, not only the one searched for.
    std::vector<std::string> flags;
    const CoefficientWalk first = FirstCoefficient(key);
    // Tries the key against every predicate, its own included, so a test can carry several flags.
    // A strip 1 key, for example, also passes or fails a wedge test.
    for (const GaussianSearch& other : GaussianSearches())
      if (other.matches(first))
        for (const auto& [n, flag] : flagOf)
          if (std::string_view(n) == other.name) flags.push_back(flag);
    flags.push_back("Search");
    f.Add(std::string("first_coefficient_") + s.name,
          std::string("the smallest counter whose coefficient 0: ") + s.recipe, flags,
          Json{{"key_hex", hash::Hex(key)},
               {"polynomials", 1},
               {"search", Json{{"predicate", s.recipe},
                               {"counter", found[0]},
                               {"check", Json{{"bound", s.checkBound},
                                              {"counters", GaussianMatches(s, s.checkBound)}}}}}},
          Json{{"polynomials", polys(key, 1, 1, nullptr)}});
  }
  return std::move(f).Document();
}

}  // namespace dkgvec::components
