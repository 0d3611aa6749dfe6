/*
 * Draws the random inputs of a finished key-generation run again from their seeds and writes them
 * to a stream as JSON, next to the wire bytes and hashes of what the run holds. WriteTrace drives
 * the order: matrices, sampler tables, each party's round 1, the aggregate, each party's round 2.
 * The member table from report_members.h picks the report objects shown for a stage and names
 * their hash members, so the trace and the report share those names. The helpers compare what they
 * recompute with the run and return an error on a difference, which ends the document where it
 * stands.
 */
#include "known_answer/trace/trace.h"

#include <bit>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "known_answer/report/report_members.h"
#include "known_answer/run/object_hash.h"
#include "known_answer/run/seeds.h"
#include "known_answer/trace/json_stream.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::dkgtrace {

using kat::Json;
using protocols::utils::PolyMatrix;
using protocols::utils::PolyVector;

// Passes the inner generator's result through unchanged, so a sampler draws the same values with
// or without the counter.
buffer::IOResult CountingPRNG::Read(std::span<uint8_t> sum) {
  buffer::IOResult r = inner_->Read(sum);
  // Counts the bytes delivered, not the bytes asked for. The test keeps a count of zero or less
  // away from the unsigned cast, where -1 would add 2^64 - 1.
  if (r.n > 0) bytes_ += static_cast<uint64_t>(r.n);
  return r;
}

// streamBytes comes from CountingPRNG and the other counts from the sampler, so the two can be
// held against each other: 3 chunks of 1024 bytes go with 3072 stream bytes.
Json UniformStatsJSON(const ring::SamplerStats& s, uint64_t streamBytes) {
  Json j;
  j["stream_bytes"] = streamBytes;
  j["chunks"] = s.chunks;
  j["refills"] = s.refills;
  j["uniform_rejections"] = s.uniformRejections;
  return j;
}

// A wedge test that rejects shows up in both wedge members, so wedge_rejections is a part of
// wedge_tests and must not be added to it.
Json GaussianStatsJSON(const ring::SamplerStats& s, uint64_t streamBytes) {
  Json j;
  j["stream_bytes"] = streamBytes;
  j["chunks"] = s.chunks;
  j["refills"] = s.refills;
  j["wedge_tests"] = s.wedgeTests;
  j["wedge_rejections"] = s.wedgeRejections;
  j["tail_iterations"] = s.tailIterations;
  j["bound_rejections"] = s.boundRejections;
  return j;
}

namespace {

constexpr int64_t kGaussianMax = 12;     // floor(Bound + 0.5): the largest magnitude a sample takes
constexpr std::size_t kCandidates = 16;  // uniform candidates shown: the stream's first 128 bytes

// A view without a copy: the characters behind s must outlive the span.
std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// One object's encoding with its hash, filled by wireOf, which hands it out only after the hash
// has matched the report's.
struct Wire {
  std::vector<uint8_t> bytes;
  std::string hex;   // empty when the trace leaves the wire bytes out
  std::string hash;  // the report hash: SHA-256 of exactly these bytes
};

// The object's wire bytes and their SHA-256, which must equal the report's hash of it (the
// report hashes what the encoder streams, the trace what MarshalBinary returns).
template <class T>
errors::Result<Wire> wireOf(const T& object, bool hex = true) {
  errors::Result<std::vector<uint8_t>> b = object.MarshalBinary();
  if (!b.ok()) return b.error();
  Wire w{std::move(b).value(), {}, {}};
  // Only the hex text is optional. The hash and the comparison below run either way, so a trace
  // without wire bytes is checked just as strictly.
  if (hex) w.hex = hash::Hex(w.bytes);
  w.hash = hash::Hex(hash::Sha256(w.bytes));
  const std::string report = [&] {
    // Chosen at compile time, because the matrix and the vector have separate hash functions. Any
    // T other than PolyMatrix goes to hashVectorHex.
    if constexpr (std::is_same_v<T, PolyMatrix>)
      return kat::hashMatrixHex(object);
    else
      return kat::hashVectorHex(object);
  }();
  if (w.hash != report)
    return errors::Error("the SHA-256 of an object's wire bytes, " + w.hash +
                         ", differs from the report's hash of it, " + report);
  return w;
}

// What the trace shows of a key's stream: its root H0 and its first 64 bytes.
struct Stream {
  std::string rootHex;
  std::string headHex;
  // Raw bytes, at least 64 of them; longer than headHex shows when the caller asks for more.
  std::vector<uint8_t> head;
};

// Builds its own generator from the key, so looking at the head takes nothing from the stream a
// sampler reads.
errors::Result<Stream> streamOf(std::span<const uint8_t> key, std::size_t bytes = 64) {
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, sampling::NewKeyedPRNG(key));
  Stream s;
  s.rootHex = hash::Hex(g->Root());
  // Never below 64, since first(64) needs that many. For a matrix the caller asks for 8 * 16 = 128
  // bytes, of which the hex shows the first 64, that is, the first 8 candidates.
  s.head.resize(std::max<std::size_t>(bytes, 64));
  buffer::IOResult r = g->Read(s.head);
  if (r.err) return r.err;
  s.headHex = hash::Hex(std::span(s.head).first(64));
  return s;
}

// Copies row 0 into the JSON array, so the polynomial may be transformed in place afterwards.
Json wordsOf(const ring::Poly& p) {
  Json out = Json::array();
  for (const uint64_t x : p.At(0)) out.push_back(x);
  return out;
}

// Residues of small signed samples, back to their signed values.
errors::Result<Json> signedCoeffs(const std::vector<PolyVector>& coeffs, const char* name,
                                  int party) {
  // Nested as [k][v][coefficient]: vector k of the list, polynomial v in it, then its coefficients
  // in order.
  Json all = Json::array();
  for (std::size_t k = 0; k < coeffs.size(); ++k) {
    Json vec = Json::array();
    for (std::size_t v = 0; v < coeffs[k].size(); ++v) {
      Json poly = Json::array();
      for (const uint64_t x : coeffs[k][v].At(0)) {
        // The upper half of the residues stands for negative values: kQ - 3 becomes -3, while 5
        // stays 5. A word of kQ or more is no residue at all; it is mapped to 13, just outside the
        // range, so that the check below refuses it and the error prints the raw word.
        const int64_t s = x >= dkg::kQ      ? kGaussianMax + 1
                          : x > dkg::kQ / 2 ? -static_cast<int64_t>(dkg::kQ - x)
                                            : static_cast<int64_t>(x);
        if (s < -kGaussianMax || s > kGaussianMax)
          return errors::Error(
              errors::Sprintf("party %d: %s_%zu[%zu] holds %llu, not a Gaussian sample in -12..12",
                              party, name, k, v, static_cast<unsigned long long>(x)));
        poly.push_back(s);
      }
      vec.push_back(std::move(poly));
    }
    all.push_back(std::move(vec));
  }
  return all;
}

// The first candidates of a uniform stream as the sampler reads them (8 bytes big-endian,
// masked to the bit length of q - 1, rejected when >= q), and the first polynomial drawn, as
// drawn and after the forward transform; checked against the sampler itself and the matrix.
errors::Result<Json> uniformStart(const std::shared_ptr<const ring::Ring>& ringPtr,
                                  std::span<const uint8_t> key, const std::vector<uint8_t>& head,
                                  const ring::Poly& held) {
  // head must hold at least 8 * kCandidates bytes of the stream of this same key, and held must be
  // the first polynomial the matrix draw produced, in NTT and Montgomery form.
  const ring::Ring& R = *ringPtr;
  const ring::SubRing& s = R.SubRings[0];
  Json candidates = Json::array();
  std::vector<uint64_t> accepted;
  for (std::size_t i = 0; i < kCandidates; ++i) {
    uint64_t v = 0;
    // Shifting in the first byte first makes it the most significant: a group ending in 01 02
    // after six zero bytes gives 0x0102 = 258.
    for (std::size_t b = 0; b < 8; ++b) v = (v << 8) | head[8 * i + b];
    v &= s.Mask;
    candidates.push_back(Json{{"value", v}, {"rejected", v >= s.Modulus}});
    if (v < s.Modulus) accepted.push_back(v);
  }
  // A fresh generator puts the sampler at the start of the stream, where head was read. The
  // accepted candidates, at most 16, must then be its first coefficients, in order.
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, sampling::NewKeyedPRNG(key));
  ring::UniformSampler sampler(g, ringPtr);
  ring::Poly p = sampler.ReadNew();
  for (std::size_t i = 0; i < accepted.size(); ++i)
    if (p.At(0)[i] != accepted[i])
      return errors::Error("the uniform sampler's first coefficients are not the candidates kept");
  Json first;
  // The order matters: NTT and MForm overwrite p, so each form is recorded before the next step
  // replaces it.
  first["coeffs"] = wordsOf(p);
  R.NTT(p, p);
  first["ntt"] = wordsOf(p);
  R.MForm(p, p);
  if (!p.Equal(held))
    return errors::Error(
        "the first polynomial drawn, transformed and put in Montgomery form, "
        "differs from the matrix's first");
  return Json{{"first_candidates", std::move(candidates)}, {"first_poly", std::move(first)}};
}

// Draws the public matrix again from its key with counters attached, and checks that the run
// holds exactly this matrix (its sessions were checked to hold the same one).
errors::Result<Json> traceMatrix(const std::shared_ptr<const ring::Ring>& R, const char* name,
                                 std::span<const uint8_t> key, std::optional<std::string_view> tag,
                                 const PolyMatrix& held, const std::string& hashMember, bool wire) {
  // The same key is expanded three times: here for the whole matrix, in streamOf for the head and
  // in uniformStart for the first polynomial. Each starts at byte 0, and only this generator is
  // counted, so the statistics cover exactly one draw of the matrix.
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, sampling::NewKeyedPRNG(key));
  auto counting = std::make_shared<CountingPRNG>(g);
  ring::SamplerStats stats;
  ring::UniformSampler sampler(counting, R);
  sampler.SetStats(&stats);
  // Transformed and in Montgomery form, as the run holds it. The comparison is on those words, so
  // other flags would make it fail.
  const PolyMatrix m =
      protocols::utils::SamplePolyMatrix(*R, dkg::kM, dkg::kNvec, sampler, true, true);
  if (!m.Equal(held))
    return errors::Error(
        errors::Sprintf("matrix %s drawn again from its key differs from the run's", name));
  DKGVEC_TRY_ASSIGN(Stream stream, streamOf(key, 8 * kCandidates));
  // held[0][0] is the first entry drawn, the one uniformStart can rebuild from the start of the
  // stream.
  DKGVEC_TRY_ASSIGN(Json start, uniformStart(R, key, stream.head, held[0][0]));
  DKGVEC_TRY_ASSIGN(Wire w, wireOf(held, wire));

  Json j;
  // The members keep the order in which they are assigned, and trace_test.cpp checks that order.
  j["name"] = name;
  if (tag) {
    j["tag"] = std::string(*tag);
    j["tag_hex"] = hash::Hex(bytesOf(*tag));
  }
  j["key_hex"] = hash::Hex(key);
  j["root_h0_hex"] = stream.rootHex;
  j["stream_head_hex"] = stream.headHex;
  j["first_candidates"] = std::move(start["first_candidates"]);
  j["sampler_stats"] = UniformStatsJSON(stats, counting->Bytes());
  j["first_poly"] = std::move(start["first_poly"]);
  if (wire) j["wire_hex"] = w.hex;
  j[hashMember] = w.hash;
  return j;
}

// Hashes the sampler's three tables, so a port that builds one of them differently can be told
// apart from one that misreads the stream.
Json gaussian() {
  const ring::ZigguratTables& z = ring::Ziggurat();
  std::vector<uint8_t> kn, wn, fn;
  // Fixes the byte order to little-endian whatever the host uses: 0x01020304 is stored as 04 03 02
  // 01. The float tables go in as their bit patterns, so a difference in the last bit changes the
  // hash.
  const auto put = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // One index serves all three tables, so wn and fn must be as long as kn.
  for (std::size_t i = 0; i < z.kn.size(); ++i) {
    put(kn, z.kn[i]);
    put(wn, std::bit_cast<uint32_t>(z.wn[i]));
    put(fn, std::bit_cast<uint32_t>(z.fn[i]));
  }
  Json j;
  j["sigma"] = dkg::kSigma;
  j["bound"] = dkg::kBound;
  j["ziggurat"] = Json{{"kn_sha256", hash::Hex(hash::Sha256(kn))},
                       {"wn_sha256", hash::Hex(hash::Sha256(wn))},
                       {"fn_sha256", hash::Hex(hash::Sha256(fn))}};
  return j;
}

// The party's secret vectors drawn again from its seed with counters attached: t vectors of c,
// then (Pedersen) t of r, from one stream. Fails unless they equal what the session holds.
struct Secrets {
  // Covers c and r together, since both come from one counted stream.
  Json stats;
  Json c;
  // Stays null when no r vectors were passed in.
  Json r;
};

errors::Result<Secrets> traceSecrets(const std::shared_ptr<const ring::Ring>& R,
                                     const kat::Seed& seed, int party, int t,
                                     const std::vector<PolyVector>& heldC,
                                     const std::vector<PolyVector>* heldR) {
  DKGVEC_TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, sampling::NewKeyedPRNG(seed));
  auto counting = std::make_shared<CountingPRNG>(g);
  ring::SamplerStats stats;
  ring::GaussianSampler sampler(counting, R, ring::DiscreteGaussian{dkg::kSigma, dkg::kBound},
                                false);
  sampler.SetStats(&stats);
  // Each call continues the stream where the last one stopped, because the sampler is captured by
  // reference. The vectors stay untransformed, as signedCoeffs needs small signed coefficients.
  auto draw = [&](const std::vector<PolyVector>& held, const char* name) -> errors::Result<Json> {
    std::vector<PolyVector> drawn;
    for (int k = 0; k < t; ++k)
      drawn.push_back(protocols::utils::SamplePolyVector(*R, dkg::kNvec, sampler, false, false));
    // Must come before the loop below, which indexes held up to t - 1.
    if (held.size() != drawn.size())
      return errors::Error(errors::Sprintf("party %d: the run holds %zu vectors %s, expected %d",
                                           party, held.size(), name, t));
    for (int k = 0; k < t; ++k)
      if (!drawn[k].Equal(held[k]))
        return errors::Error(errors::Sprintf(
            "party %d: %s_%d drawn again from the party seed differs from the run's", party, name,
            k));
    return signedCoeffs(drawn, name, party);
  };
  Secrets s;
  // c has to be drawn before r: the other order would give each the other's part of the stream,
  // and both comparisons would fail.
  DKGVEC_TRY_ASSIGN(s.c, draw(heldC, "c"));
  if (heldR) {
    DKGVEC_TRY_ASSIGN(s.r, draw(*heldR, "r"));
  }
  // Read after the last draw; taken earlier, the counts would leave out r.
  s.stats = GaussianStatsJSON(stats, counting->Bytes());
  return s;
}

// Wire hex and report hashes of a list of vectors, as two parallel arrays.
errors::Error addVectors(Json& party, const kat::Member& row, const std::vector<PolyVector>& items,
                         bool wire) {
  // Entry k of both arrays belongs to items[k]. Without wire bytes, wires fills with empty strings
  // and is dropped, while the hashes are still written.
  Json wires = Json::array();
  Json hashes = Json::array();
  for (const PolyVector& v : items) {
    DKGVEC_TRY_ASSIGN(Wire w, wireOf(v, wire));
    wires.push_back(std::move(w.hex));
    hashes.push_back(std::move(w.hash));
  }
  if (wire) party[std::string(row.traceStem) + "_wire_hex"] = std::move(wires);
  party[std::string(row.name)] = std::move(hashes);
  return {};
}

// The form of addVectors for a single object: with the stem "c0_sum" the bytes go under
// "c0_sum_wire_hex", before the hash.
errors::Error addVector(Json& obj, const std::string& stem, const std::string& hashMember,
                        const PolyVector& v, bool wire) {
  DKGVEC_TRY_ASSIGN(Wire w, wireOf(v, wire));
  if (wire) obj[stem + "_wire_hex"] = std::move(w.hex);
  obj[hashMember] = std::move(w.hash);
  return {};
}

// Returns a reference into p, so the party's objects must outlive its use. A round-1 row added to
// the member table needs a case here or in traceRound1, or the trace panics.
const std::vector<PolyVector>& listOf(const kat::PartyObjects& p, kat::Object o) {
  switch (o) {
    case kat::Object::Commits:
      return p.commits;
    case kat::Object::Shares:
      return p.shares;
    case kat::Object::Blinds:
      return p.blinds;
    default:
      errors::Panic("trace: not a list of vectors");
  }
}

const PolyVector& vectorOf(const kat::PartyObjects& p, kat::Object o) {
  switch (o) {
    case kat::Object::SecretShare:
      return p.secretShare;
    // The blind share is optional in the party's objects and must be set whenever the member table
    // lists it.
    case kat::Object::BlindShare:
      return p.blindShare.value();
    case kat::Object::RoundedKey:
      return p.roundedKey;
    default:
      errors::Panic("trace: not a vector");
  }
}

// Checked, so that a reader can recompute the digest from commits_wire_hex alone.
errors::Result<std::string> checkedDigest(const kat::PartyObjects& p, int party) {
  // The encodings are absorbed one after another in index order, so the digest equals BLAKE3 over
  // their concatenation; another order gives another digest. No hex is needed here, but wireOf
  // still checks each commitment's hash.
  hash::Blake3Sink digest;
  for (const PolyVector& c : p.commits) {
    DKGVEC_TRY_ASSIGN(Wire w, wireOf(c, false));
    digest.Write(w.bytes);
  }
  const std::string digestHex = hash::Hex(p.commitDigest.value());
  if (hash::Hex(digest.Sum()) != digestHex)
    return errors::Error(errors::Sprintf(
        "party %d: CommitDigest is not BLAKE3 over the commitments' wire bytes", party));
  return digestHex;
}

errors::Error writeMatrices(const kat::RunObjects& run, const TraceOptions& opt, JsonStream& js) {
  const kat::ProgramInfo& info = *run.program;
  // Indexed by m, the count of matrix rows met so far, which also picks the name and the entry of
  // run.matrices. The member table may therefore list at most two rows of this stage, A before B.
  const std::string_view tags[2] = {info.tagA, info.tagB};
  js.OpenArray("matrices");
  std::size_t m = 0;
  for (const kat::Member* row : kat::MembersOf(info.protocol, kat::Level::Entry)) {
    if (row->stage != kat::Stage::Matrices) continue;
    // feldvec's one matrix has the all-zero key; pedvec's are keyed by BLAKE3 of their tags.
    const bool tagged = !tags[m].empty();
    const std::array<uint8_t, 32> key = tagged ? hash::Blake3(bytesOf(tags[m])) : kat::Seed{};
    DKGVEC_TRY_ASSIGN(Json mj, traceMatrix(run.R, m == 0 ? "A" : "B", key,
                                           tagged ? std::optional(tags[m]) : std::nullopt,
                                           run.matrices.at(m), std::string(row->name), opt.wire));
    // Written at once, so one matrix's JSON is held at a time.
    js.Element(mj);
    ++m;
  }
  js.Close();
  return {};
}

errors::Result<Json> traceRound1(const kat::RunObjects& run, int i, bool wire) {
  const kat::PartyObjects& party = run.parties[static_cast<std::size_t>(i)];
  Json p;
  // The rows' order in the member table becomes the order of the members in the party's object.
  for (const kat::Member* row : kat::MembersOf(run.program->protocol, kat::Level::Party)) {
    if (row->stage != kat::Stage::Round1) continue;
    switch (row->object) {
      case kat::Object::PartyID:
        p["party_id"] = i;
        break;
      // This one row expands into several members: the seed, the start of its stream, the
      // sampler's counts and the coefficients drawn. A commit digest marks a party that also has r
      // vectors; without one, traceSecrets gets a null pointer and r_coeffs is left out.
      case kat::Object::PartySeed: {
        DKGVEC_TRY_ASSIGN(Secrets sec, traceSecrets(run.R, party.seed, i, run.t, party.c,
                                                    party.commitDigest ? &party.r : nullptr));
        DKGVEC_TRY_ASSIGN(Stream stream, streamOf(party.seed));
        p["seed_hex"] = hash::Hex(party.seed);
        p["root_h0_hex"] = stream.rootHex;
        p["stream_head_hex"] = stream.headHex;
        p["sampler_stats"] = std::move(sec.stats);
        p["c_coeffs"] = std::move(sec.c);
        if (party.commitDigest) p["r_coeffs"] = std::move(sec.r);
        break;
      }
      case kat::Object::CommitDigest: {
        DKGVEC_TRY_ASSIGN(p[std::string(row->name)], checkedDigest(party, i));
        break;
      }
      default:
        // Each remaining round-1 object is taken to be a list of vectors.
        DKGVEC_TRY(addVectors(p, *row, listOf(party, row->object), wire));
    }
  }
  return p;
}

// Every receiver sums the senders' C_0 in the NTT domain, then leaves it and rounds: the sum is
// shown before the inverse transform, and checked to round to party 0's key.
errors::Result<Json> traceAggregate(const kat::RunObjects& run, bool wire) {
  const ring::Ring& R = *run.R;
  PolyVector sum;
  // The accumulator: kM polynomials, one for each entry of a commitment vector, to which the loop
  // adds each party's C_0 in place. All parties count, even when the options trace just one.
  for (int l = 0; l < dkg::kM; ++l) sum.PushBack(R.NewPoly());
  for (const kat::PartyObjects& p : run.parties)
    for (int l = 0; l < dkg::kM; ++l) R.Add(sum[l], p.commits.at(0)[l], sum[l]);
  Json a;
  DKGVEC_TRY(addVector(a, "c0_sum", "c0_sum_hash", sum, wire));
  // The inverse transform works in place, so it gets a copy and sum keeps its NTT form.
  PolyVector coeffs = sum.CopyNew();
  protocols::utils::ConvertVectorFromNTT(R, coeffs);
  if (!protocols::utils::RoundVector(R, *run.RXi, coeffs, dkg::kXi)
           .Equal(run.parties[0].roundedKey))
    return errors::Error("the sum of the C_0, transformed back and rounded, is not party 0's key");
  return a;
}

errors::Result<Json> traceRound2(const kat::RunObjects& run, int j, bool wire) {
  const kat::PartyObjects& party = run.parties[static_cast<std::size_t>(j)];
  Json p;
  // Set by hand, because the table's PartyID row belongs to round 1 and the loop below skips it.
  p["party_id"] = j;
  for (const kat::Member* row : kat::MembersOf(run.program->protocol, kat::Level::Party))
    if (row->stage == kat::Stage::Round2)
      DKGVEC_TRY(addVector(p, std::string(row->traceStem), std::string(row->name),
                           vectorOf(party, row->object), wire));
  return p;
}

}  // namespace

errors::Error WriteTrace(const kat::RunObjects& run, const TraceOptions& opt, std::ostream& out) {
  const kat::ProgramInfo& info = *run.program;
  JsonStream js(out);
  js.Member("program", std::string(info.name));
  js.Member("t", run.t);
  js.Member("n", run.n);
  // Padded to 16 digits, so the width is fixed: 0x1f is written as 000000000000001f.
  js.Member("master_constant_hex",
            errors::Sprintf("%016llx", static_cast<unsigned long long>(info.masterConstant)));
  js.Member("master_prefix", std::string(info.masterPrefix));
  js.Member("party_prefix", std::string(info.partyPrefix));
  js.Member("master_seed_hex", hash::Hex(run.master));
  DKGVEC_TRY(writeMatrices(run, opt, js));
  js.Member("gaussian", gaussian());

  // With opt.party = 3 and n = 5 this is {3}; an index outside 0..n-1 leaves the list empty, and
  // both rounds are written as empty arrays.
  std::vector<int> parties;
  for (int i = 0; i < run.n; ++i)
    if (!opt.party || *opt.party == i) parties.push_back(i);
  // One party's values at a time: the only part of the document held.
  const auto writeRound = [&](const char* key, int round, auto traceParty) -> errors::Error {
    js.OpenArray(key);
    for (int i : parties) {
      // A sink that failed takes nothing more; the caller reports the failed write.
      if (!out) return {};
      // Called before the party is traced, so progress names the party being worked on, not one
      // that is done.
      if (opt.progress) opt.progress(round, i);
      DKGVEC_TRY_ASSIGN(Json p, traceParty(run, i, opt.wire));
      js.Element(p);
    }
    js.Close();
    return {};
  };
  DKGVEC_TRY(writeRound("parties", 1, traceRound1));
  // Stands between the rounds because it needs the round-1 commitments of all parties and leads to
  // the rounded key shown in round 2.
  DKGVEC_TRY_ASSIGN(Json aggregate, traceAggregate(run, opt.wire));
  js.Member("aggregate", aggregate);
  DKGVEC_TRY(writeRound("round2", 2, traceRound2));
  // Closes the document itself, so it must follow the last member.
  js.Close();
  return {};
}

}  // namespace dkgvec::dkgtrace
