/*
 * Builds the test vectors of the uniform sampler and checks the sampler on the way. For the tests
 * made from keys, fills draws polynomials with the library's sampler and fillOf works each out
 * again from the raw stream bytes; a difference in words, rejections or chunks throws.
 * directCandidates makes a like comparison for single candidates fed through a FixedStream, while
 * the whole-matrix test records hashes without recomputing the words. Searches pick the unlucky
 * counters and CounterKey turns them into keys. UniformVectors adds the groups in turn to one
 * ComponentFile.
 */
#include "known_answer/components/uniform_vectors.h"

#include <stdexcept>

#include "known_answer/components/fixed_stream.h"
#include "known_answer/components/searches.h"
#include "protocols/dkg/params.h"
#include "protocols/utils/utils.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::components {

namespace {

// Ones in bits 0 to 48: 2^49 + 5 becomes 5, while 2^48 stays as it is.
constexpr uint64_t kMask = (uint64_t{1} << 49) - 1;
// Limits just the list of rejected indices; the rejected count still covers the whole fill.
constexpr std::size_t kShownRejections = 8;

// One fill read from the stream's bytes at offset (a multiple of 1024): the candidates in
// order, big-endian and masked, until 256 are below Q; checked against the sampler's poly.
Json fillOf(const Bytes& stream, std::size_t offset, const ring::Poly& drawn,
            const ring::SamplerStats& stats, bool words) {
  std::vector<uint64_t> kept;
  Json rejectedAt = Json::array();
  uint64_t candidates = 0, rejected = 0;
  std::size_t at = offset;
  while (kept.size() < 256) {
    // A candidate needs 8 whole bytes. A stream that is too short throws here instead of being
    // read past its end, so the length chosen in fills must leave room for an unlucky fill.
    if (at + 8 > stream.size()) throw std::logic_error("the stream given to fillOf is short");
    uint64_t v = 0;
    // The first byte ends up highest, so six zero bytes and then 01 02 give 258. The mask comes
    // after all 8 bytes are in, which means the top 15 bits cannot cause a rejection.
    for (int b = 0; b < 8; ++b) v = (v << 8) | stream[at + b];
    v &= kMask;
    at += 8;
    // Q - 1 is kept and Q is rejected. Rejecting, where a reduction modulo Q would favour some
    // values, leaves the values below Q equally likely.
    if (v >= dkg::kQ) {
      // The candidate is not counted yet, so the stored number is its index from 0: a fill whose
      // very first candidate fails lists 0.
      if (rejectedAt.size() < kShownRejections) rejectedAt.push_back(candidates);
      ++rejected;
    } else {
      kept.push_back(v);
    }
    ++candidates;
  }
  // Rounds up to whole chunks, since the rest of the last one is dropped: 300 candidates take 2400
  // bytes, and (2400 + 1023) / 1024 = 3. A fill of 256 candidates takes 2048 bytes and gives
  // exactly 2.
  const uint64_t chunks = (candidates * 8 + 1023) / 1024;
  const auto poly = drawn.At(0);
  // The words are compared in order, so the right values in a wrong order fail too. The counts can
  // match only if stats covers this one fill.
  if (!std::equal(kept.begin(), kept.end(), poly.begin()) || stats.uniformRejections != rejected ||
      stats.chunks != chunks)
    throw std::logic_error("the uniform sampler and the candidates of its stream disagree");
  Json j;
  j["stream_offset"] = offset;
  j["stream_bytes"] = chunks * 1024;
  j["candidates"] = candidates;
  j["rejected"] = rejected;
  j["first_rejected_candidates"] = rejectedAt;
  // True when the last chunk is used to its end: 512 candidates fill 4 chunks, while 513 need a
  // fifth and leave most of it unread.
  j["ends_at_chunk_end"] = candidates * 8 == chunks * 1024;
  j["wire_sha256"] = Sha256Hex(drawn.MarshalBinary().value());
  // Without words just four words from each end are written; the hash above still covers the whole
  // polynomial.
  if (words) {
    j["words"] = Words(poly);
  } else {
    j["first_words"] = FirstWords(poly, 4);
    j["last_words"] = LastWords(poly, 4);
  }
  return j;
}

// The first count fills of key's stream, each with its place in the stream.
Json fills(std::span<const uint8_t> key, int count, bool words) {
  const std::shared_ptr<const ring::Ring> R = ProgramRing();
  ring::UniformSampler u(sampling::NewKeyedPRNG(key).value(), R);
  // Twelve chunks a fill hold 1536 candidates, six for each of the 256 words to keep. These bytes
  // are drawn apart from the sampler's own stream object, which still starts at byte 0.
  const Bytes stream = StreamBytes(key, static_cast<std::size_t>(count) * 12 * 1024);
  Json out = Json::array();
  std::size_t offset = 0;
  for (int i = 0; i < count; ++i) {
    // New for each fill, because fillOf compares the counts with a single fill. The sampler holds
    // a pointer to it, so SetStats must come again before every draw.
    ring::SamplerStats stats;
    u.SetStats(&stats);
    const ring::Poly p = u.ReadNew();
    Json f = fillOf(stream, offset, p, stats, words);
    // Whole chunks are added, not the bytes of the candidates, because the next fill starts on a
    // fresh chunk. This must be read before f is moved into out.
    offset += f["stream_bytes"].get<std::size_t>();
    out.push_back(std::move(f));
  }
  return out;
}

// The candidates fed directly, as the 8 bytes a chunk holds: at and around Q, the mask's edges
// (bit 48 kept, bit 49 and above dropped), and byte strings whose big-endian and little-endian
// readings differ.
Bytes beBytes(uint64_t w) {
  Bytes b(8);
  // Byte 0 takes the top 8 bits (shift 56) and byte 7 the lowest (shift 0), the inverse of the
  // read in fillOf before its mask.
  for (int i = 0; i < 8; ++i)
    b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(w >> (56 - 8 * i));
  return b;
}

// One candidate through the library's sampler: a fill whose first candidate it is, followed by
// zero bytes (candidates 0, kept). Returns the word kept first and whether the candidate was
// rejected.
std::pair<uint64_t, bool> sampledCandidate(const Bytes& candidate) {
  ring::SamplerStats stats;
  ring::UniformSampler u(std::make_shared<FixedStream>(candidate), ProgramRing());
  u.SetStats(&stats);
  const ring::Poly p = u.ReadNew();
  // The zero candidates after it are never rejected, so a count of 1 can come only from the
  // candidate under test. If it was rejected, the first word is a 0 from those zero bytes and says
  // nothing about the candidate.
  return {p.At(0)[0], stats.uniformRejections == 1};
}

Json directCandidates() {
  constexpr uint64_t kQ = dkg::kQ;
  constexpr uint64_t b48 = uint64_t{1} << 48, b49 = uint64_t{1} << 49;
  // The text of accept_test_direct describes these 16 inputs in this order, so a change here needs
  // the same change there.
  const std::vector<Bytes> inputs = {
      beBytes(0),
      beBytes(kQ - 1),
      beBytes(kQ),
      beBytes(kQ + 1),
      beBytes(b49 - 1),
      beBytes(b48 - 1),
      beBytes(b48),
      beBytes(b49),
      beBytes(b49 + kQ - 1),
      beBytes(b49 + kQ),
      beBytes(~uint64_t{0}),
      beBytes(~(b49 - 1)),
      beBytes(~(b49 - 1) | (kQ - 1)),
      beBytes(258),
      beBytes(0x0201000000000000),
      beBytes(0x004A000000000100),
  };
  Json in = Json::array(), out = Json::array();
  for (const Bytes& b : inputs) {
    uint64_t v = 0;
    for (const uint8_t byte : b) v = v << 8 | byte;
    v &= kMask;
    const bool accepted = v < kQ;
    // The rule worked out above is held against the sampler's own decision. The word is compared
    // only for an accepted candidate: 2^49 + Q - 1 must come back as Q - 1, while 2^49 + Q is
    // rejected and leaves just the filler 0.
    const auto [word, rejected] = sampledCandidate(b);
    if (rejected == accepted || (accepted && word != v))
      throw std::logic_error("the sampler's accept test differs from the candidates' rule");
    // The two arrays run in parallel: entry i of out is the result of entry i of in.
    in.push_back(hash::Hex(b));
    out.push_back(Json{{"value", v}, {"accepted", accepted}});
  }
  return Json{{"in", in}, {"out", out}};
}

// Makes the file with its notes and flags but no tests yet. The bounds written under search are
// the constants the searches below run with, so the text follows when a bound changes.
ComponentFile uniformFile() {
  ComponentFile f(
      "uniform_sampler", "1.1.0",
      {"The uniform sampler: a fill reads a fresh 1024-byte chunk of the key's stream, takes "
       "8-byte candidates big-endian, masks them to 49 bits (2^49 - 1) and keeps those below "
       "Q until 256 are kept, refilling the chunk when it is used up; the rest of its last "
       "chunk is dropped, and the next fill starts at the next multiple of 1024.",
       "A test gives a key and the fills drawn from its fresh stream, in order: where each "
       "starts (stream_offset), the bytes it spends (stream_bytes, whole chunks), the "
       "candidates read and rejected, the indices of its first rejected candidates (0 = the "
       "fill's first), whether its last candidate was a chunk's last 8 bytes, the SHA-256 of "
       "the polynomial's wire bytes (one row of 256 words) and its words.",
       "The unlucky keys come from searches over the keys of counters (search); each states its "
       "recipe, its bound and what it finds at a smaller bound.",
       "A direct-input test gives candidates_hex, each 8 bytes as they stand in a chunk, and "
       "for each the value after the big-endian read and the mask 2^49 - 1, and whether it is "
       "kept (below Q) or rejected."},
      Json{{"ReportKey", "A matrix key of the reports: the first fills of a public matrix."},
           {"ConsecutiveFills", "Several fills from one stream: each starts on a fresh chunk."},
           {"Matrix", "A whole 8x7 public matrix as the programs draw it, row by row."},
           {"ManyRejections", "Found by search: the first polynomial rejects the most candidates."},
           {"EndsAtChunkEnd",
            "Found by search: the first fill's last candidate is the last 8 bytes of a chunk, "
            "so the fill reads no further chunk and the next fill starts right after it."},
           {"ByteOrder",
            "Found by search: the first fill read with its candidates little-endian reads as "
            "many candidates (so rejects as many and spends as many bytes): only the words "
            "and the hash tell that mistake apart."},
           {"DirectInput",
            "The accept test fed candidates directly (8 bytes as a chunk holds them): values "
            "at and around Q and the mask's edges, which no key's stream reaches."}});
  f.Set("search", Json{{"key_of_counter",
                        "key(c) = c as 8 bytes little-endian, then 24 zero bytes (32 bytes); "
                        "key(0) is feldvec's matrix key"},
                       {"bound", kUniformSearchBound},
                       {"check_bound", kUniformCheckBound}});
  return f;
}

// The first fills of the reports' matrix keys.
void addMatrixKeyFills(ComponentFile& f) {
  for (const NamedKey& k : ReportKeys()) {
    if (k.name.find("matrix") == std::string::npos) continue;
    // The count 4 stands in the input and in the call of fills, and the two must agree. All the
    // words are given for feldvec_matrix_a; the other matrix keys get the four words at each end.
    f.Add(k.name + "_first_fills",
          "the first four polynomials of the matrix stream of " + k.name +
              " (the matrix's row 0, columns 0 to 3)",
          {"ReportKey", "ConsecutiveFills"}, Json{{"key_hex", hash::Hex(k.key)}, {"fills", 4}},
          Json{{"fills", fills(k.key, 4, k.name == "feldvec_matrix_a")}});
  }
}

// The whole matrix of feldvec, as drawn and as held (NTT form, Montgomery form).
void addWholeMatrix(ComponentFile& f) {
  const std::shared_ptr<const ring::Ring> R = ProgramRing();
  // Counts over all 56 fills together, since it is set once and not renewed between them. It hangs
  // on u alone, so the second drawing below does not double the numbers.
  ring::SamplerStats stats;
  ring::UniformSampler u(sampling::NewKeyedPRNG(Bytes(32, 0)).value(), R);
  u.SetStats(&stats);
  const protocols::utils::PolyMatrix raw =
      protocols::utils::SamplePolyMatrix(*R, dkg::kM, dkg::kNvec, u, false, false);
  // The first sampler has moved on by a whole matrix. A second one from the same key starts over
  // and draws the same values, so the two hashes differ by the form of the matrix and not by its
  // content.
  ring::UniformSampler u2(sampling::NewKeyedPRNG(Bytes(32, 0)).value(), R);
  const protocols::utils::PolyMatrix held =
      protocols::utils::SamplePolyMatrix(*R, dkg::kM, dkg::kNvec, u2, true, true);
  f.Add("feldvec_matrix_a_whole",
        "feldvec's 8x7 matrix A: 56 fills row by row; the wire bytes of the matrix as drawn, "
        "and after the forward transform and the Montgomery factor (the report's a_hash_hex)",
        {"ReportKey", "Matrix", "ConsecutiveFills"},
        Json{{"key_hex", hash::Hex(Bytes(32, 0))}, {"rows", dkg::kM}, {"columns", dkg::kNvec}},
        Json{{"stream_bytes", stats.chunks * 1024},
             {"rejected", stats.uniformRejections},
             {"coefficient_form_wire_sha256", Sha256Hex(raw.MarshalBinary().value())},
             {"ntt_montgomery_wire_sha256", Sha256Hex(held.MarshalBinary().value())}});
}

// The key that rejects the most candidates below the search bound.
void addMostRejected(ComponentFile& f) {
  // The bounds are 2^18 = 262144 and 2^9 = 512 counters. The small search gives the file a result
  // that can be checked quickly; the rejections of the best key itself are shown by its first
  // fill.
  const MostRejected best = SearchMostRejected(kUniformSearchBound);
  const MostRejected small = SearchMostRejected(kUniformCheckBound);
  const Bytes key = CounterKey(best.counter);
  f.Add("most_rejected",
        "the counter c below the bound whose first polynomial rejects the most candidates (the "
        "smallest c among equals), and the fill after it",
        {"ManyRejections", "ConsecutiveFills"},
        Json{{"key_hex", hash::Hex(key)},
             {"fills", 2},
             {"search",
              Json{{"recipe",
                    "for c = 0 .. bound - 1 draw the first polynomial of key(c); take the c "
                    "with the most rejected candidates, the smallest among equals"},
                   {"counter", best.counter},
                   {"check", Json{{"bound", kUniformCheckBound},
                                  {"counter", small.counter},
                                  {"rejected", small.rejected}}}}}},
        Json{{"fills", fills(key, 2, true)}});
}

// The first key whose first fill ends at a chunk's end.
void addChunkEnd(ComponentFile& f) {
  // The scan runs in counter order, so a limit of 1 yields the smallest match. first[0] needs the
  // check for an empty result on the next line.
  const std::vector<uint64_t> first = ChunkEndMatches(kUniformSearchBound, 1);
  if (first.empty()) throw std::logic_error("no fill ends at a chunk end below the bound");
  const Bytes key = CounterKey(first[0]);
  f.Add("ends_at_chunk_end",
        "the smallest counter c whose first fill ends exactly at the end of a chunk, and the "
        "fill after it, which starts at the next byte",
        {"EndsAtChunkEnd", "ConsecutiveFills"},
        Json{{"key_hex", hash::Hex(key)},
             {"fills", 2},
             {"search",
              Json{{"recipe",
                    "the smallest c whose first polynomial's candidates number a multiple of "
                    "128 (8 * candidates = stream_bytes)"},
                   {"counter", first[0]},
                   {"check", Json{{"bound", kUniformCheckBound},
                                  {"counters", ChunkEndMatches(kUniformCheckBound)}}}}}},
        Json{{"fills", fills(key, 2, true)}});
}

// The first key whose fill read little-endian takes as many candidates.
void addByteOrder(ComponentFile& f) {
  // As in addChunkEnd, the limit of 1 gives the smallest match, while the call for the check bound
  // further down has no limit and lists all of its matches.
  const std::vector<uint64_t> first = ByteOrderSameCountMatches(kUniformSearchBound, 1);
  if (first.empty()) throw std::logic_error("no byte-order key below the bound");
  const Bytes key = CounterKey(first[0]);
  f.Add("byte_order_same_counts",
        "the smallest counter c whose first fill, its candidates read little-endian, reads as "
        "many candidates as the sampler: the counts agree and the words differ",
        {"ByteOrder"},
        Json{{"key_hex", hash::Hex(key)},
             {"fills", 1},
             {"search",
              Json{{"recipe",
                    "the smallest c whose first polynomial, each candidate's 8 bytes read "
                    "little-endian instead of big-endian (then masked and tested as ever), "
                    "takes as many candidates"},
                   {"counter", first[0]},
                   {"check", Json{{"bound", kUniformCheckBound},
                                  {"counters", ByteOrderSameCountMatches(kUniformCheckBound)}}}}}},
        Json{{"fills", fills(key, 1, true)}});
}

// The accept test fed its candidates directly.
void addAcceptTest(ComponentFile& f) {
  const Json d = directCandidates();
  f.Add("accept_test_direct",
        "the accept test fed candidates directly: 0, Q - 1, Q, Q + 1, 2^49 - 1, 2^48 - 1, 2^48, "
        "2^49 (masked to 0), 2^49 + Q - 1, 2^49 + Q, 2^64 - 1, every bit above 48 set with "
        "the low 49 clear, and with Q - 1 below them; then 00..0102 (258), 0201..00 (2^48 "
        "after the mask; 258 if read little-endian) and Q - 1's little-endian bytes (256 read "
        "big-endian)",
        {"DirectInput"}, Json{{"candidates_hex", d["in"]}}, Json{{"candidates", d["out"]}});
}

}  // namespace

// The order of these calls is the order of the tests in the file. A group put in between would
// shift the tests after it, so new ones belong at the end.
Json UniformVectors() {
  ComponentFile f = uniformFile();
  addMatrixKeyFills(f);
  addWholeMatrix(f);
  addMostRejected(f);
  addChunkEnd(f);
  addByteOrder(f);
  addAcceptTest(f);
  return std::move(f).Document();
}

}  // namespace dkgvec::components
