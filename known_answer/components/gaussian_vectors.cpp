/*
 * Builds the JSON document of known-answer tests for the discrete Gaussian sampler. For keys taken
 * from the reports or found by search, the library's sampler and a step-by-step walk read the same
 * stream separately, and a disagreement in a coefficient or a compared count throws
 * std::logic_error, so no document comes out. The walk supplies the attempt-by-attempt detail and
 * the signed values, the sampler the statistics and the hashed polynomial. Other tests need no key
 * and feed slots or deviates straight to one step. The add functions all write into one
 * ComponentFile, which is set up with its explanatory text first and turned into the document
 * last.
 */
#include "known_answer/components/gaussian_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "known_answer/components/fixed_stream.h"
#include "known_answer/components/gaussian_walk.h"
#include "known_answer/components/searches.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::components {

namespace {

// Shows a single by its exact bits, so two results one rounding apart stay distinct: 1.0f gives
// 0x3f800000. The memcpy reads the representation without breaking the aliasing rules.
std::string bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return errors::Sprintf("0x%08x", b);
}

// Written as text because a JSON number above 2^53 loses low bits in readers that hold numbers as
// doubles. The cast makes the argument fit %llx whatever type uint64_t is on the platform.
std::string hex64(uint64_t w) {
  return errors::Sprintf("0x%016llx", static_cast<unsigned long long>(w));
}

// Turns one coefficient's walk into JSON, with every attempt in the order drawn. The members of an
// attempt depend on its path, so a reader of the file must look at path before asking for a wedge
// or tail member.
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
    // Only a wedge test draws a second word and computes U', s and e; on other paths these fields
    // hold nothing that was drawn, so they are left out.
    if (a.path == Path::WedgeAccepted || a.path == Path::WedgeRejected) {
      j["wedge_word"] = hex64(a.w);
      j["u_prime_bits"] = bitsOf(a.uPrime);
      j["s_bits"] = bitsOf(a.s);
      j["e_bits"] = bitsOf(a.e);
    }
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

// The refill count isn't written. A chunk is 1024 bytes, so a polynomial that took 3 chunks shows
// 3072 stream bytes, including the unused end of the last chunk.
Json statsJSON(const ring::SamplerStats& s) {
  return Json{{"stream_bytes", s.chunks * 1024},
              {"wedge_tests", s.wedgeTests},
              {"wedge_rejections", s.wedgeRejections},
              {"tail_iterations", s.tailIterations},
              {"bound_rejections", s.boundRejections}};
}

// Compares the five counts that statsJSON writes or derives its bytes from. StatsOf also fills in
// refills, which is not compared here.
bool sameStats(const ring::SamplerStats& a, const ring::SamplerStats& b) {
  return a.chunks == b.chunks && a.wedgeTests == b.wedgeTests &&
         a.wedgeRejections == b.wedgeRejections && a.tailIterations == b.tailIterations &&
         a.boundRejections == b.boundRejections;
}

// The first count polynomials of key's stream, walked and drawn by the sampler; both must
// agree in every coefficient and count. Full values for the first `full` of them.
Json polys(std::span<const uint8_t> key, int count, int full, ring::SamplerStats* total) {
  const std::shared_ptr<const ring::Ring> R = ProgramRing();
  // Two generators from the same key give the sampler and the walk the same bytes independently.
  // With one shared generator each would consume chunks meant for the other, and the comparison
  // would fail.
  std::shared_ptr<sampling::KeyedPRNG> sampled = sampling::NewKeyedPRNG(key).value();
  ring::GaussianSampler g(sampled, R, ring::DiscreteGaussian{dkg::kSigma, dkg::kBound}, false);
  std::shared_ptr<sampling::KeyedPRNG> walked = sampling::NewKeyedPRNG(key).value();
  Json out = Json::array();
  uint64_t offset = 0;
  for (int i = 0; i < count; ++i) {
    // A new record in each pass keeps the counts to one polynomial. It dies at the end of the
    // pass, so the sampler must be given the next one before it draws again.
    ring::SamplerStats stats;
    g.SetStats(&stats);
    const ring::Poly p = g.ReadNew();
    // A new reader for each polynomial over the same generator starts on a fresh chunk and drops
    // what was left of the previous one. 256 coefficients of one slot each use exactly 2 chunks
    // (256 * 8 = 2048 bytes); a single extra slot opens a third, whose other 127 slots are
    // discarded.
    SlotReader r(walked);
    std::vector<CoefficientWalk> walks;
    for (int k = 0; k < 256; ++k) walks.push_back(WalkCoefficient(r));
    const ring::SamplerStats mine = StatsOf(walks, r.Chunks());
    // Values alone could agree while the paths differ, so the counts are compared before the
    // coefficients.
    if (!sameStats(mine, stats))
      throw std::logic_error("the walk's counts differ from the sampler's");
    Json values = Json::array();
    for (int k = 0; k < 256; ++k) {
      const uint64_t word = p.At(0)[k];
      const int64_t v = walks[k].value;
      // The sampler holds residues and the walk signed values, so a negative value is mapped
      // first: -3 must appear as Q - 3, and 0 must appear as 0, not Q.
      if (word != (v >= 0 ? static_cast<uint64_t>(v) : dkg::kQ - static_cast<uint64_t>(-v)))
        throw std::logic_error("the walk's coefficient differs from the sampler's");
      values.push_back(v);
    }
    Json j;
    j["stream_offset"] = offset;
    j["sampler_stats"] = statsJSON(stats);
    j["wire_sha256"] = Sha256Hex(p.MarshalBinary().value());
    // Beyond the first full polynomials only the offset, statistics and hash are written, though
    // all 256 coefficients have been compared above in either case.
    if (i < full) {
      j["first_coefficient"] = walkJSON(walks[0]);
      j["values"] = values;
    }
    // The next polynomial begins at a chunk boundary, so the offset moves by whole chunks and not
    // by the slots used: after 3 chunks it is 3072 further on.
    offset += stats.chunks * 1024;
    // A caller that wants no sum passes null. The sum leaves out refills, which statsJSON doesn't
    // show.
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

// The word the library's sampler writes for coefficient 0 when its first slot is u: the final
// step checked on the sampler itself rather than on the walk.
uint64_t sampledWord(uint32_t u) {
  // ReadNew draws a whole polynomial, so the source has to go on after this slot; the zero bytes
  // that follow serve the other coefficients, whose words are ignored. The upper 4 bytes of the
  // slot stay zero because only the first 4 hold u.
  Bytes slot(8, 0);
  for (int b = 0; b < 4; ++b) slot[b] = static_cast<uint8_t>(u >> (8 * b));
  ring::GaussianSampler g(std::make_shared<FixedStream>(slot), ProgramRing(),
                          ring::DiscreteGaussian{dkg::kSigma, dkg::kBound}, false);
  return g.ReadNew().At(0)[0];
}

// A fast-path slot of strip 127 whose deviate gives magnitude c: j = 128 m + 127, from the
// estimate of m up, the first that lands on c.
uint32_t fastSlotOf(uint64_t c) {
  const ring::ZigguratTables& z = ring::Ziggurat();
  // Adding 128 to j leaves its low 7 bits, the strip, unchanged, so this is the smallest step in x
  // that stays in strip 127.
  const double perStep = 128.0 * static_cast<double>(z.wn[127]);
  // The estimate aims at x = c / sigma, where sigma * x is c itself, the middle of the interval
  // that rounds to c. For c = 0 it gives m = 0 and so j = 127.
  for (uint32_t m = static_cast<uint32_t>(static_cast<double>(c) / dkg::kSigma / perStep);; ++m) {
    const uint32_t j = 128 * m + 127;
    const double x = static_cast<double>(j) * static_cast<double>(z.wn[127]);
    // At kn[127] the slot would leave the fast path, and beyond the bound its deviate would be
    // dropped. Since x grows with m, neither condition can clear again, so this check also ends
    // the loop.
    if (j >= z.kn[127] || !WithinBound(x)) throw std::logic_error("no fast slot of magnitude c");
    // The returned j has bit 31 clear, which leaves that bit free for the caller to set the sign.
    if (FinalMagnitude(x) == c) return j;
  }
}

// (c, sign) to the coefficient's word, each checked on the sampler fed a slot that gives it.
Json finalSteps() {
  Json in = Json::array(), words = Json::array();
  // 12 is the largest magnitude the bound allows: at x = 2, sigma * x + 0.5 is about 12.716, which
  // truncates to 12.
  for (uint64_t c = 0; c <= 12; ++c)
    for (uint32_t sign = 0; sign <= 1; ++sign) {
      const uint64_t w = CoefficientWord(c, sign);
      // The shift binds tighter than the OR, so the sign lands in bit 31 of the slot and leaves j
      // and the strip as fastSlotOf chose them.
      if (sampledWord(fastSlotOf(c) | sign << 31) != w)
        throw std::logic_error("the final step differs from the sampler's");
      in.push_back(Json{{"c", c}, {"sign", sign}});
      words.push_back(w);
    }
  // The two arrays run in parallel: words[i] is the result for in[i], with both signs of c = 0
  // first, then both signs of c = 1, and so on.
  return Json{{"in", in}, {"words", words}};
}

// Deviates fed to the bound test and the final rounding: x = 2 (x * sigma is the bound
// exactly) and its neighbours, (k - 0.5) / sigma for k = 1 .. 12 and its neighbours (where c
// steps from k - 1 to k), and the one x near 0.5 / sigma where rounding sigma * x before
// adding 0.5 gives c = 1 instead of 0.
constexpr double kUnfusedStep = 0.08185734887400932;

Json deviates() {
  std::vector<double> xs = {0.0, kUnfusedStep};
  for (const double x : {2.0}) {
    // Just below 2, exactly 2 and just above 2 show that the bound is inclusive: the first two are
    // kept and the third is dropped.
    xs.push_back(std::nextafter(x, 0.0));
    xs.push_back(x);
    xs.push_back(std::nextafter(x, 3.0));
  }
  for (int k = 1; k <= 12; ++k) {
    // For k = 1 this is about 0.0819 and for k = 12 about 1.883. All lie strictly between 0 and
    // 13, so the two nextafter calls move one double down and one double up.
    const double x = (k - 0.5) / dkg::kSigma;
    xs.push_back(std::nextafter(x, 0.0));
    xs.push_back(x);
    xs.push_back(std::nextafter(x, 13.0));
  }
  // The deviate is a literal tied to the value of sigma. If sigma changed, it could stop telling
  // the fused step from the unfused one, and the test would no longer show anything, so building
  // stops here.
  if (FinalMagnitude(kUnfusedStep) == FinalMagnitude(kUnfusedStep, Variant::FinalUnfused))
    throw std::logic_error("the unfused final step does not differ at its deviate");
  Json in = Json::array(), out = Json::array();
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // Even positions get sign 1 and odd ones sign 0, so the first deviate, 0.0, has sign 1 and
    // kUnfusedStep has sign 0.
    const uint32_t sign = i % 2 == 0 ? 1 : 0;
    in.push_back(Json{{"x", DoubleText(xs[i])}, {"sign", sign}});
    Json o{{"beyond_bound", !WithinBound(xs[i])}};
    // A deviate beyond the bound is drawn again and has no magnitude, so its entry carries only
    // beyond_bound. The entry is still added, which keeps out[i] matched with in[i].
    if (WithinBound(xs[i])) {
      const uint64_t c = FinalMagnitude(xs[i]);
      o["c"] = c;
      o["word"] = CoefficientWord(c, sign);
    }
    out.push_back(std::move(o));
  }
  return Json{{"in", in}, {"out", out}};
}

// Sets up the header of the document: the explanation of each member, the meaning of each flag and
// the search recipe. The text restates in words what WalkCoefficient, walkJSON and statsJSON do,
// with constants spelled out, so a change to their behaviour, member names or constants has to be
// repeated in these strings.
ComponentFile gaussianFile() {
  ComponentFile f(
      "gaussian_sampler", "1.2.0",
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
       "drawn again.",
       "In full: an attempt's x is j * wn[strip] on the fast path and in a wedge test (a "
       "rejected wedge test shows the x it rejected), and the tail's returned deviate "
       "fma(-a, 0.29047645161474317, 3.442619855899) on the tail; beyond_bound is true only for a "
       "deviate the ziggurat "
       "returned and the bound test then dropped (x*sigma above the bound), so false for a "
       "rejected wedge test, whose deviate never reaches that test. A tail iteration's "
       "accepted says that x*x is at most y + y: the iteration that returns; every other one "
       "failed. After the attempts, c = fma(sigma, x, 0.5) truncated toward zero and sign are "
       "those of the last attempt (the one kept), value is the signed sample (+c for sign 1, "
       "-c for sign 0), and slots is the number of 8-byte slots the coefficient took: one per "
       "attempt, one more per wedge test, two more per tail iteration. In sampler_stats, "
       "tail_iterations counts every iteration of the tail's loop, the accepting one "
       "included (one tail that fails its test once and then passes counts 2).",
       "The variant tests (flag Variant) give keys found by search whose walk of coefficient 0, "
       "or whose first polynomial's values, differ when one float detail is done another way "
       "(input.search.variant and variant_text; for values, differs_at gives the first "
       "differing coefficient, its value and the variant's). The direct-input tests feed one "
       "step its input: final_steps (c, sign) give the coefficient's word; deviates (x as "
       "decimal text, sign) give beyond_bound and, for a deviate kept, c and the word; "
       "slots_hex (an attempt's slot and its wedge's word, zero bytes after them) give "
       "coefficient 0's walk and word, and search.variant_path the path the variant takes."},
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
           {"Search", "The key was found by a search over the keys of counters (search)."},
           {"Variant",
            "The key tells a float detail apart: under the variant that input.search names "
            "(variant_text says what it does), coefficient 0's walk or the first polynomial's "
            "values differ from the ones given."},
           {"DirectInput",
            "A step of the sampler fed its input directly, not from a key's stream: values "
            "that no key reaches in a search of sensible size."}});
  // The bound comes from the same constant that the searches below are run with, so the published
  // recipe follows the code when it changes.
  f.Set(
      "search",
      Json{{"key_of_counter", "key(c) = c as 8 bytes little-endian, then 24 zero bytes (32 bytes)"},
           {"bound", kGaussianSearchBound},
           {"recipe",
            "for c = 0 .. bound - 1, walk coefficient 0 of the first polynomial of key(c)'s "
            "stream; the key of a search is the smallest c whose walk satisfies its "
            "predicate; its check lists every c below a smaller bound that does"}});
  return f;
}

// The party seeds' secret polynomials, as the reports draw them.
void addPartySecrets(ComponentFile& f) {
  for (const NamedKey& k : ReportKeys()) {
    // The other report keys are skipped: only names containing "party" stand for a party seed.
    if (k.name.find("party") == std::string::npos) continue;
    ring::SamplerStats total;
    // Each list c_0, c_1, r_0 and r_1 has 7 polynomials, so the first party of pedvec draws 4 * 7
    // = 28 and the others 2 * 7 = 14. The description below uses the same number to decide whether
    // to mention r_0 and r_1.
    const int count = k.name == "pedvec_2_3_party_0" ? 28 : 14;
    // All count polynomials are drawn and compared, and the total covers all of them; only the
    // first three show their values and the walk of coefficient 0.
    Json ps = polys(k.key, count, 3, &total);
    f.Add(k.name + "_secrets",
          "the " + std::to_string(count) + " secret polynomials that " + k.name +
              " draws in (2, 3) (c_0[0..6], c_1[0..6]" +
              (count == 28 ? ", r_0[0..6], r_1[0..6]" : "") + "), values for the first three",
          {"PartySeed", "ConsecutiveFills"},
          Json{{"key_hex", hash::Hex(k.key)}, {"polynomials", count}},
          Json{{"polynomials", ps}, {"total_sampler_stats", statsJSON(total)}});
  }
}

// The smallest key of each rare path of coefficient 0, found by search.
void addPathSearches(ComponentFile& f) {
  // Maps the name of a search to the flag it earns. A search whose name has no entry here adds no
  // flag of its own, and nothing reports that, so a new search needs a line in this table.
  const std::pair<const char*, const char*> flagOf[] = {{"tail", "Tail"},
                                                        {"tail_repeated", "TailRepeated"},
                                                        {"wedge_accepted", "WedgeAccepted"},
                                                        {"wedge_rejected", "WedgeRejected"},
                                                        {"strip_1", "Strip1"},
                                                        {"bound_rejected", "BoundRejected"},
                                                        {"zero_with_sign_0", "ZeroSignZero"}};
  for (const GaussianSearch& s : GaussianSearches()) {
    // One match is enough for the key itself; the full list of matches is made further down, up to
    // the smaller check bound only.
    const std::vector<uint64_t> found = GaussianMatches(s, kGaussianSearchBound, 1);
    if (found.empty()) throw std::logic_error(std::string("no key below the bound: ") + s.name);
    const Bytes key = CounterKey(found[0]);
    // Every rare path the key's coefficient 0 takes, not only the one searched for.
    std::vector<std::string> flags;
    // Walked once more on its own, because the predicates of the other searches need the whole
    // walk and not just the counter.
    const CoefficientWalk first = FirstCoefficient(key);
    for (const GaussianSearch& other : GaussianSearches())
      if (other.matches(first))
        for (const auto& [n, flag] : flagOf)
          if (std::string_view(n) == other.name) flags.push_back(flag);
    // The flag says what coefficient 0 ends with, whatever path it took to get there.
    if (first.c == 0 && first.sign == 0 &&
        std::find(flags.begin(), flags.end(), "ZeroSignZero") == flags.end())
      flags.push_back("ZeroSignZero");
    flags.push_back("Search");
    // The check lists every matching counter below a small bound, so a reader can test a
    // reimplemented search without running it up to the counter found.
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
}

// Keys that tell a float detail apart: coefficient 0 walks differently under the variant.
void addVariantWalk(ComponentFile& f, const VariantSearches& v) {
  // A zero check bound marks a variant that has no walk test; addVariantValues treats its own
  // bound the same way, so a variant may have one test, both or neither.
  if (v.walkCheckBound == 0) return;
  const std::string name = VariantName(v.variant);
  const std::vector<uint64_t> found = VariantWalkMatches(v.variant, kGaussianSearchBound, 1);
  if (found.empty()) throw std::logic_error("no key below the bound: " + name + " walk");
  const Bytes key = CounterKey(found[0]);
  // The expected output comes from polys, which applies no variant. The variant appears in the
  // input description only, so an implementation that matches the output has the float detail
  // right.
  f.Add(
      "variant_" + name + "_walk",
      "the smallest counter whose coefficient 0 walks differently under the variant " + name +
          ": " + VariantText(v.variant),
      {"Variant", "Search"},
      Json{{"key_hex", hash::Hex(key)},
           {"polynomials", 1},
           {"search",
            Json{{"predicate",
                  "coefficient 0's walk under the variant differs from the sampler's in "
                  "a member the file shows (a path, a slot, a bit of U', s or e, x, c)"},
                 {"variant", name},
                 {"variant_text", VariantText(v.variant)},
                 {"counter", found[0]},
                 {"check", Json{{"bound", v.walkCheckBound},
                                {"counters", VariantWalkMatches(v.variant, v.walkCheckBound)}}}}}},
      Json{{"polynomials", polys(key, 1, 1, nullptr)}});
}

// Keys whose first polynomial's values differ under the variant.
void addVariantValues(ComponentFile& f, const VariantSearches& v) {
  if (v.valueCheckBound == 0) return;
  const std::string name = VariantName(v.variant);
  const std::vector<ValuesDifference> found =
      VariantValueMatches(v.variant, kGaussianSearchBound, 1);
  if (found.empty()) throw std::logic_error("no key below the bound: " + name + " values");
  const ValuesDifference& d = found[0];
  const Bytes key = CounterKey(d.counter);
  Json counters = Json::array();
  // A second search, without a limit on matches but with a lower bound, collects the counters for
  // the check; the coefficient and values of those matches are dropped.
  for (const ValuesDifference& m : VariantValueMatches(v.variant, v.valueCheckBound))
    counters.push_back(m.counter);
  // differs_at names the coefficient where the two polynomials part, with both values, so a
  // failing implementation can see whether it produced the variant's value.
  f.Add(
      "variant_" + name + "_values",
      "the smallest counter whose first polynomial's values differ under the variant " + name +
          ": " + VariantText(v.variant),
      {"Variant", "Search"},
      Json{{"key_hex", hash::Hex(key)},
           {"polynomials", 1},
           {"search", Json{{"predicate", "the first polynomial's values under the variant differ"},
                           {"variant", name},
                           {"variant_text", VariantText(v.variant)},
                           {"counter", d.counter},
                           {"differs_at", Json{{"coefficient", d.coefficient},
                                               {"value", d.value},
                                               {"variant_value", d.variantValue}}},
                           {"check", Json{{"bound", v.valueCheckBound}, {"counters", counters}}}}}},
      Json{{"polynomials", polys(key, 1, 1, nullptr)}});
}

// The last step and the bound test fed their inputs directly.
void addFinalSteps(ComponentFile& f) {
  const Json steps = finalSteps();
  f.Add("final_step_signs",
        "the last step fed (c, sign) directly: c for sign 1, Q - c for sign 0 and c above 0, 0 for "
        "c = 0 with either sign (never Q)",
        {"DirectInput", "ZeroSignZero"}, Json{{"final_steps", steps["in"]}},
        Json{{"words", steps["words"]}});
  // These results come from WithinBound, FinalMagnitude and CoefficientWord directly, since a
  // chosen double x cannot be fed to the sampler, which makes x from a slot.
  const Json devs = deviates();
  f.Add("final_step_deviates",
        "deviates fed to the bound test and the rounding directly: x = 2, where x*sigma is "
        "the bound itself (kept), and its neighbours; x near (k - 0.5)/sigma, where c steps "
        "from k - 1 to k; and x = 0.08185734887400932, whose c is 0 by one fma and 1 when "
        "sigma*x is rounded before 0.5 is added. The sign alternates, 1 first",
        {"DirectInput"}, Json{{"deviates", devs["in"]}}, Json{{"steps", devs["out"]}});
}

// Wedge tests fed directly: the first slot pair of the documented scan whose decision flips
// under each variant of the wedge, which no key's first polynomial below 2^20 reaches for
// wedge_unfused.
void addWedgeDirect(ComponentFile& f) {
  for (const Variant v : WedgeFlipVariants()) {
    const std::optional<WedgeSlots> found = FindWedgeFlip(v);
    if (!found) throw std::logic_error(std::string("no wedge slots flip ") + VariantName(v));
    const Bytes bytes = WedgeSlotBytes(*found);
    // Each reader gets its own FixedStream, because the read position lives in the stream; a
    // shared one would give the second walk only the zeros after the slots.
    SlotReader right(std::make_shared<FixedStream>(bytes));
    SlotReader other(std::make_shared<FixedStream>(bytes));
    const CoefficientWalk walk = WalkCoefficient(right);
    const CoefficientWalk variant = WalkCoefficient(other, v);
    ring::SamplerStats stats;
    ring::GaussianSampler g(std::make_shared<FixedStream>(bytes), ProgramRing(),
                            ring::DiscreteGaussian{dkg::kSigma, dkg::kBound}, false);
    g.SetStats(&stats);
    const uint64_t word = g.ReadNew().At(0)[0];
    // Exactly one wedge test is expected, since the zero slots that follow belong to strip 0,
    // which has none. If the wedge rejects, the next slot has j = 0, so x = 0 and the word is 0.
    if (word != CoefficientWord(walk.c, walk.sign) || stats.wedgeTests != 1 ||
        stats.wedgeRejections != (walk.attempts[0].path == Path::WedgeRejected ? 1u : 0u))
      throw std::logic_error("the wedge slots' walk differs from the sampler's");
    const std::string name = VariantName(v);
    f.Add("wedge_direct_" + name,
          "a wedge test fed directly whose decision flips under the variant " + name + ": " +
              VariantText(v),
          {"DirectInput", "Variant"},
          Json{{"slots_hex", Json::array({hash::Hex(std::span(bytes).first(8)),
                                          hash::Hex(std::span(bytes).last(8))})},
               {"search",
                Json{{"recipe",
                      "strips i = 2 .. 127; in each, u = j for j the smallest value at least "
                      "kn[i] with j AND 0x7F = i, then j + 128, ... (64 of them); for each u, "
                      "with x = j * wn[i], e = exp((-0.5*x)*x) and D = fn[i-1] - fn[i] in double: "
                      "w = llround(U' * (2^53 - 1)) for the 9 singles U' from 4 below to 4 above "
                      "float((float(e) - fn[i]) / D), then llround((e - fn[i]) / D * (2^53 - 1)) "
                      "+ d for d = -8 .. 8; the first (u, w) whose decision differs under the "
                      "variant. The slots are u as 4 bytes little-endian with 4 zero bytes, and "
                      "w as 8 bytes little-endian; zero bytes follow"},
                     {"variant", name},
                     {"variant_text", VariantText(v)},
                     {"variant_path", PathName(variant.attempts[0].path)}}}},
          Json{{"first_coefficient", walkJSON(walk)}, {"word", word}});
  }
}

}  // namespace

Json GaussianVectors() {
  ComponentFile f = gaussianFile();
  addPartySecrets(f);
  addPathSearches(f);
  // Variants marked appended are added after the direct-input tests, the others before them, so
  // adding an appended one leaves the order of the earlier tests as it was.
  const auto addVariants = [&f](bool appended) {
    for (const VariantSearches& v : VariantSearchList())
      if (v.appended == appended) {
        addVariantWalk(f, v);
        addVariantValues(f, v);
      }
  };
  addVariants(false);
  addFinalSteps(f);
  addWedgeDirect(f);
  addVariants(true);
  // Document is called on f as an rvalue, so f must not be used after this line.
  return std::move(f).Document();
}

}  // namespace dkgvec::components
