/*
 * Rebuilds the values of one protocol run as a JSON document and refuses to return it unless it
 * agrees with the run. traceRun lays out the head, the matrices, round 1 of each party and then
 * round 2, with the member table deciding which report members belong to each stage. Matrices and
 * secret vectors are drawn again from their keys and seeds through a CountingPRNG and must equal
 * the ones held in RunObjects. Trace finally has entryOf pick a report entry out of the document
 * and compares it with the generator's. Failures travel up as errors::Error through the TRY
 * macros.
 */
#include "cmd/dkgtrace/trace.h"

#include <map>
#include <string>
#include <vector>

#include "cmd/common/report_entry.h"
#include "cmd/common/report_members.h"
#include "cmd/common/seeds.h"
#include "cmd/dkgtrace/json_path.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgtrace {

using kat::Json;
using protocols::utils::PolyMatrix;
using protocols::utils::PolyVector;

// Counts the bytes reported as delivered, not the size asked for, so a short read is counted
// correctly. The test for a positive n keeps a negative one from wrapping to a huge unsigned
// number. The result, with any error, is handed on unchanged.
buffer::IOResult CountingPRNG::Read(std::span<uint8_t> sum) {
  buffer::IOResult r = inner_->Read(sum);
  if (r.n > 0) bytes_ += static_cast<uint64_t>(r.n);
  return r;
}

Json UniformStatsJSON(const ring::SamplerStats& s, uint64_t streamBytes) {
  Json j;
  j["stream_bytes"] = streamBytes;
  j["chunks"] = s.chunks;
  j["refills"] = s.refills;
  j["uniform_rejections"] = s.uniformRejections;
  return j;
}

// The byte count is a separate argument because it is taken at the generator by CountingPRNG and
// is not part of the sampler's statistics.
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

constexpr int kMaxParties = 64;
constexpr int64_t kGaussianMax = 12;  // floor(Bound + 0.5): the largest magnitude a sample takes

// The span points into the characters of s and copies nothing, so they must outlive it.
std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// One object's encoding in the three forms the trace needs. Hex and hash are both made from the
// bytes field, so they cannot describe different encodings.
struct Wire {
  std::vector<uint8_t> bytes;
  std::string hex;
  std::string hash;  // the report hash: SHA-256 of exactly these bytes
};

template <class T>
errors::Result<Wire> wireOf(const T& object) {
  errors::Result<std::vector<uint8_t>> b = object.MarshalBinary();
  if (!b.ok()) return b.error();
  Wire w{std::move(b).value(), {}, {}};
  w.hex = hash::Hex(w.bytes);
  w.hash = hash::Hex(hash::Sha256(w.bytes));
  return w;
}

// Each call makes a new generator for the key, so a caller's reads do not advance the stream of
// another.
errors::Result<std::shared_ptr<sampling::KeyedPRNG>> keyed(std::span<const uint8_t> key) {
  return sampling::NewKeyedPRNG(key);
}

// Reads the first 64 bytes from a generator of its own. Taking them from the sampling generator
// would shift the samples drawn after them and add to the byte count.
errors::Result<std::string> streamHead(std::span<const uint8_t> key) {
  TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, keyed(key));
  std::array<uint8_t, 64> head{};
  buffer::IOResult r = g->Read(head);
  if (r.err) return r.err;
  return hash::Hex(head);
}

// Residues of small signed samples, back to their signed values.
errors::Result<Json> signedCoeffs(const std::vector<PolyVector>& coeffs, const char* name,
                                  int party) {
  Json all = Json::array();
  for (std::size_t k = 0; k < coeffs.size(); ++k) {
    Json vec = Json::array();
    for (std::size_t v = 0; v < coeffs[k].size(); ++v) {
      Json poly = Json::array();
      for (const uint64_t x : coeffs[k][v].At(0)) {
        // Residues above half the modulus stand for negative numbers: kQ - 3 becomes -3, and 3
        // stays 3. A value of kQ or more is not a reduced residue; it is mapped to 13, just
        // outside the range, so that the test below rejects it.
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

// Draws the public matrix again from its key with counters attached, and checks that the run
// holds exactly this matrix (its sessions were checked to hold the same one).
errors::Result<Json> traceMatrix(const std::shared_ptr<const ring::Ring>& R, const char* name,
                                 std::span<const uint8_t> key, std::optional<std::string_view> tag,
                                 const PolyMatrix& held, const char* hashMember) {
  TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, keyed(key));
  auto counting = std::make_shared<CountingPRNG>(g);
  ring::SamplerStats stats;
  ring::UniformSampler sampler(counting, R);
  // The counters must be attached before sampling starts, and are read only once the matrix has
  // been drawn.
  sampler.SetStats(&stats);
  const PolyMatrix m =
      protocols::utils::SamplePolyMatrix(*R, dkg::kM, dkg::kNvec, sampler, true, true);
  if (!m.Equal(held))
    return errors::Error(
        errors::Sprintf("matrix %s drawn again from its key differs from the run's", name));
  TRY_ASSIGN(Wire w, wireOf(held));
  TRY_ASSIGN(std::string head, streamHead(key));

  Json j;
  j["name"] = name;
  // A matrix without a tag gets neither tag member, rather than empty ones.
  if (tag) {
    j["tag"] = std::string(*tag);
    j["tag_hex"] = hash::Hex(bytesOf(*tag));
  }
  j["key_hex"] = hash::Hex(key);
  j["stream_head_hex"] = head;
  j["sampler_stats"] = UniformStatsJSON(stats, counting->Bytes());
  j["wire_hex"] = w.hex;
  // The hash is stored under the report's own member name, because entryOf looks it up by that
  // name.
  j[hashMember] = w.hash;
  return j;
}

// The party's secret vectors drawn again from its seed with counters attached: t vectors of c,
// then (Pedersen) t of r, from one stream. Fails unless they equal what the session holds.
struct Secrets {
  // One set of counters covers both lists, as they come from one stream. r stays null when no held
  // r vectors are passed in.
  Json stats;
  Json c;
  Json r;
};

errors::Result<Secrets> traceSecrets(const std::shared_ptr<const ring::Ring>& R,
                                     const kat::Seed& seed, int party, int t,
                                     const std::vector<PolyVector>& heldC,
                                     const std::vector<PolyVector>* heldR) {
  TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, keyed(seed));
  auto counting = std::make_shared<CountingPRNG>(g);
  ring::SamplerStats stats;
  ring::GaussianSampler sampler(counting, R, ring::DiscreteGaussian{dkg::kSigma, dkg::kBound},
                                false);
  sampler.SetStats(&stats);
  // Each call continues the stream where the one before stopped, so the order of the calls decides
  // which values come out.
  auto draw = [&](const std::vector<PolyVector>& held, const char* name) -> errors::Result<Json> {
    std::vector<PolyVector> drawn;
    for (int k = 0; k < t; ++k)
      drawn.push_back(protocols::utils::SamplePolyVector(*R, dkg::kNvec, sampler, false, false));
    // The lengths must be known to agree before the loop below indexes held by k. A run with t = 2
    // that lost a vector is reported as holding 1, expected 2.
    if (held.size() != drawn.size())
      return errors::Error(errors::Sprintf(
          "party %d: the run holds %zu vectors %s, expected %d", party, held.size(), name, t));
    for (int k = 0; k < t; ++k)
      if (!drawn[k].Equal(held[k]))
        return errors::Error(errors::Sprintf(
            "party %d: %s_%d drawn again from the party seed differs from the run's", party,
            name, k));
    return signedCoeffs(drawn, name, party);
  };
  Secrets s;
  // c has to be drawn before r. The other way round, r would receive the samples that belong to c
  // and both comparisons would fail.
  TRY_ASSIGN(s.c, draw(heldC, "c"));
  if (heldR) {
    TRY_ASSIGN(s.r, draw(*heldR, "r"));
  }
  // Taken after both draws, so that the counts include r where there is one.
  s.stats = GaussianStatsJSON(stats, counting->Bytes());
  return s;
}

// Wire hex and report hashes of a list of vectors, as two parallel arrays.
errors::Error addVectors(Json& party, const kat::Member& row,
                         const std::vector<PolyVector>& items) {
  Json wires = Json::array();
  Json hashes = Json::array();
  for (const PolyVector& v : items) {
    // Both arrays grow by one for each vector, so the hash at an index belongs to the wire hex at
    // the same index.
    TRY_ASSIGN(Wire w, wireOf(v));
    wires.push_back(std::move(w.hex));
    hashes.push_back(std::move(w.hash));
  }
  // The table row supplies both names: a stem of "commits" gives commits_wire_hex, while the
  // hashes go under the report's member name.
  party[std::string(row.traceStem) + "_wire_hex"] = std::move(wires);
  party[std::string(row.name)] = std::move(hashes);
  return {};
}

// As addVectors, but for a single vector, so the two members are plain strings and not arrays.
errors::Error addVector(Json& obj, const kat::Member& row, const PolyVector& v) {
  TRY_ASSIGN(Wire w, wireOf(v));
  obj[std::string(row.traceStem) + "_wire_hex"] = std::move(w.hex);
  obj[std::string(row.name)] = std::move(w.hash);
  return {};
}

Json head(const kat::ProgramInfo& info, int t, int n, const kat::Seed& master) {
  Json doc;
  doc["program"] = std::string(info.name);
  doc["t"] = t;
  doc["n"] = n;
  // Written as a string of 16 digits with leading zeros, so 0xab gives 00000000000000ab. As a JSON
  // number, a large 64-bit constant would lose digits in readers that use doubles.
  doc["master_constant_hex"] =
      errors::Sprintf("%016llx", static_cast<unsigned long long>(info.masterConstant));
  doc["master_prefix"] = std::string(info.masterPrefix);
  doc["party_prefix"] = std::string(info.partyPrefix);
  doc["master_seed_hex"] = hash::Hex(master);
  return doc;
}

// Returns a reference into p, so p must outlive its use. A table row whose object is not one of
// these lists ends in the panic.
const std::vector<PolyVector>& listOf(const kat::PartyObjects& p, kat::Object o) {
  switch (o) {
    case kat::Object::Commits: return p.commits;
    case kat::Object::Shares: return p.shares;
    case kat::Object::Blinds: return p.blinds;
    default: errors::Panic("trace: not a list of vectors");
  }
}

// The counterpart of listOf for single vectors. A row for BlindShare may appear only for a
// protocol whose parties hold one, since the optional is read without a test.
const PolyVector& vectorOf(const kat::PartyObjects& p, kat::Object o) {
  switch (o) {
    case kat::Object::SecretShare: return p.secretShare;
    case kat::Object::BlindShare: return p.blindShare.value();
    case kat::Object::RoundedKey: return p.roundedKey;
    default: errors::Panic("trace: not a vector");
  }
}

// Checked, so that a reader can recompute the digest from commits_wire_hex alone.
errors::Result<std::string> checkedDigest(const kat::PartyObjects& p, int party) {
  // The encodings are hashed one after another in list order with nothing between them, so a
  // changed order gives a different digest.
  hash::Blake3Sink digest;
  for (const PolyVector& c : p.commits) {
    TRY_ASSIGN(Wire w, wireOf(c));
    digest.Write(w.bytes);
  }
  const std::string digestHex = hash::Hex(p.commitDigest.value());
  if (hash::Hex(digest.Sum()) != digestHex)
    return errors::Error(errors::Sprintf(
        "party %d: CommitDigest is not BLAKE3 over the commitments' wire bytes", party));
  return digestHex;
}

errors::Result<Json> traceMatrices(const kat::RunObjects& run) {
  const kat::ProgramInfo& info = *run.program;
  const std::string_view tags[2] = {info.tagA, info.tagB};
  Json matrices = Json::array();
  // Counts matrix rows only, and selects the tag, the letter and the held matrix together. The
  // tags array has two places, so a protocol may have at most two such rows.
  std::size_t m = 0;
  for (const kat::Member* row : kat::MembersOf(info.protocol, kat::Level::Entry)) {
    if (row->stage != kat::Stage::Matrices) continue;
    // feldvec's one matrix has the all-zero key; pedvec's are keyed by BLAKE3 of their tags.
    const bool tagged = !tags[m].empty();
    const std::array<uint8_t, 32> key = tagged ? hash::Blake3(bytesOf(tags[m])) : kat::Seed{};
    TRY_ASSIGN(Json mj, traceMatrix(run.R, m == 0 ? "A" : "B", key,
                                    tagged ? std::optional(tags[m]) : std::nullopt,
                                    run.matrices.at(m), std::string(row->name).c_str()));
    matrices.push_back(std::move(mj));
    ++m;
  }
  return matrices;
}

errors::Result<Json> traceRound1(const kat::RunObjects& run, int i) {
  const kat::PartyObjects& party = run.parties[static_cast<std::size_t>(i)];
  Json p;
  // The literal names written below must match the member table, because entryOf looks values up
  // by the row's name.
  for (const kat::Member* row : kat::MembersOf(run.program->protocol, kat::Level::Party)) {
    if (row->stage != kat::Stage::Round1) continue;
    switch (row->object) {
      case kat::Object::PartyID: p["party_id"] = i; break;
      // This one row yields the seed, the stream head, the counters and the coefficients. The
      // presence of a commit digest decides whether the party also has r vectors to draw.
      case kat::Object::PartySeed: {
        TRY_ASSIGN(Secrets sec, traceSecrets(run.R, party.seed, i, run.t, party.c,
                                             party.commitDigest ? &party.r : nullptr));
        TRY_ASSIGN(std::string streamHex, streamHead(party.seed));
        p["seed_hex"] = hash::Hex(party.seed);
        p["stream_head_hex"] = streamHex;
        p["sampler_stats"] = std::move(sec.stats);
        p["c_coeffs"] = std::move(sec.c);
        if (party.commitDigest) p["r_coeffs"] = std::move(sec.r);
        break;
      }
      case kat::Object::CommitDigest: {
        TRY_ASSIGN(p[std::string(row->name)], checkedDigest(party, i));
        break;
      }
      // Other round 1 rows must name a list of vectors. A new kind of object needs a case here or
      // in listOf, which otherwise panics.
      default: TRY(addVectors(p, *row, listOf(party, row->object)));
    }
  }
  return p;
}

errors::Result<Json> traceRound2(const kat::RunObjects& run, int j) {
  const kat::PartyObjects& party = run.parties[static_cast<std::size_t>(j)];
  Json p;
  // Set by hand, as the loop below takes only round 2 rows.
  p["party_id"] = j;
  for (const kat::Member* row : kat::MembersOf(run.program->protocol, kat::Level::Party))
    if (row->stage == kat::Stage::Round2) TRY(addVector(p, *row, vectorOf(party, row->object)));
  return p;
}

errors::Result<Json> traceRun(const kat::RunObjects& run) {
  Json doc = head(*run.program, run.t, run.n, run.master);
  TRY_ASSIGN(doc["matrices"], traceMatrices(run));
  Json parties = Json::array();
  // Parties are appended in index order here and in the round 2 loop, so the same index means the
  // same party in both arrays. entryOf depends on this when it joins them.
  for (int i = 0; i < run.n; ++i) {
    TRY_ASSIGN(Json p, traceRound1(run, i));
    parties.push_back(std::move(p));
  }
  doc["parties"] = std::move(parties);
  Json round2 = Json::array();
  for (int j = 0; j < run.n; ++j) {
    TRY_ASSIGN(Json p, traceRound2(run, j));
    round2.push_back(std::move(p));
  }
  doc["round2"] = std::move(round2);
  return doc;
}

// The report entry the trace implies, member for member in the report's layout.
Json entryOf(Protocol p, const Json& doc) {
  Json e;
  // Advances once per matrix row, in the same table order as traceMatrices, so the second matrix
  // row reads its hash from the second matrix.
  std::size_t matrix = 0;
  for (const kat::Member* row : kat::MembersOf(p, kat::Level::Entry)) {
    const std::string name(row->name);
    if (row->stage == kat::Stage::Head) {
      e[name] = doc.at(name);
    } else if (row->stage == kat::Stage::Matrices) {
      e[name] = doc.at("matrices").at(matrix++).at(name);
    } else {
      Json parties = Json::array();
      for (std::size_t i = 0; i < doc.at("parties").size(); ++i) {
        Json q;
        for (const kat::Member* m : kat::MembersOf(p, kat::Level::Party)) {
          // A party's report members are split over two sections of the trace; the stage of the
          // row tells which one holds the value.
          const char* section = m->stage == kat::Stage::Round2 ? "round2" : "parties";
          q[std::string(m->name)] = doc.at(section).at(i).at(std::string(m->name));
        }
        parties.push_back(std::move(q));
      }
      e[name] = std::move(parties);
    }
  }
  return e;
}

}  // namespace

errors::Result<Json> Trace(const kat::RunObjects& run) {
  TRY_ASSIGN(Json doc, traceRun(run));
  // The trace hashes the bytes it shows; the report hashes what the encoder streams.
  const Protocol p = run.program->protocol;
  // An empty result means the two entries agree. Otherwise the path names the first place where
  // they differ, and the document is dropped.
  if (std::optional<std::string> path = FirstDifferingPath(entryOf(p, doc), kat::EntryJSON(run)))
    return errors::Error(errors::Sprintf("the trace disagrees with %s's own entry at %s",
                                         std::string(run.program->name).c_str(), path->c_str()));
  return doc;
}

errors::Result<Json> Trace(Protocol p, int t, int n) {
  // Checked before the run is computed. The bounds imply n of at least 2: t = 3 with n = 3 is
  // refused, t = 63 with n = 64 is accepted.
  if (t < 1 || t >= n || n > kMaxParties)
    return errors::Error(
        errors::Sprintf("need 1 <= T < N <= %d, got T=%d N=%d", kMaxParties, t, n));
  TRY_ASSIGN(const kat::RunObjects run, RunObjectsOf(p, t, n));
  return Trace(run);
}

}  // namespace dkgtrace
