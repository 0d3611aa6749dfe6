#include "cmd/dkgtrace/trace.h"

#include <map>
#include <string>
#include <vector>

#include "cmd/common/seeds.h"
#include "cmd/common/sessions.h"
#include "cmd/dkgtrace/report_diff.h"
#include "cmd/feldvec/feldman_run.h"
#include "cmd/pedvec/pedersen_run.h"
#include "protocols/dkg/session.h"
#include "protocols/dkg2/session.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgtrace {

using kat::Json;
using protocols::utils::PolyMatrix;
using protocols::utils::PolyVector;

std::optional<Program> ParseProgram(std::string_view name) {
  if (name == "feldvec") return Program::Feldvec;
  if (name == "pedvec") return Program::Pedvec;
  return std::nullopt;
}

std::string_view ProgramName(Program p) { return p == Program::Feldvec ? "feldvec" : "pedvec"; }

Json RunEntry(Program p, int t, int n) {
  return p == Program::Feldvec ? feldvec::runEntry(t, n) : pedvec::runEntry(t, n);
}

Json Header(Program p) { return p == Program::Feldvec ? feldvec::header() : pedvec::header(); }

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

struct Names {
  uint64_t constant;
  const char* masterPrefix;
  const char* partyPrefix;
};

Names namesOf(Program p) {
  if (p == Program::Feldvec)
    return {feldvec::kMasterConstant, feldvec::kMasterPrefix, feldvec::kPartyPrefix};
  return {pedvec::kMasterConstant, pedvec::kMasterPrefix, pedvec::kPartyPrefix};
}

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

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

errors::Result<std::shared_ptr<sampling::KeyedPRNG>> keyed(std::span<const uint8_t> key) {
  return sampling::NewKeyedPRNG(key);
}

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

// Draws the public matrix again from its key with counters attached, and checks that every
// session holds exactly this matrix.
errors::Result<Json> traceMatrix(const std::shared_ptr<const ring::Ring>& R, const char* name,
                                 std::span<const uint8_t> key, std::optional<std::string_view> tag,
                                 const std::vector<const PolyMatrix*>& held,
                                 const char* hashMember) {
  TRY_ASSIGN(std::shared_ptr<sampling::KeyedPRNG> g, keyed(key));
  auto counting = std::make_shared<CountingPRNG>(g);
  ring::SamplerStats stats;
  ring::UniformSampler sampler(counting, R);
  sampler.SetStats(&stats);
  const PolyMatrix m =
      protocols::utils::SamplePolyMatrix(*R, dkg::kM, dkg::kNvec, sampler, true, true);
  for (std::size_t i = 0; i < held.size(); ++i)
    if (!m.Equal(*held[i]))
      return errors::Error(errors::Sprintf(
          "matrix %s drawn again from its key differs from the one party %zu's session holds", name,
          i));
  TRY_ASSIGN(Wire w, wireOf(*held[0]));
  TRY_ASSIGN(std::string head, streamHead(key));

  Json j;
  j["name"] = name;
  if (tag) {
    j["tag"] = std::string(*tag);
    j["tag_hex"] = hash::Hex(bytesOf(*tag));
  }
  j["key_hex"] = hash::Hex(key);
  j["stream_head_hex"] = head;
  j["sampler_stats"] = UniformStatsJSON(stats, counting->Bytes());
  j["wire_hex"] = w.hex;
  j[hashMember] = w.hash;
  return j;
}

// The party's secret vectors drawn again from its seed with counters attached: t vectors of c,
// then (Pedersen) t of r, from one stream. Fails unless they equal what the session holds.
struct Secrets {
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
  auto draw = [&](const std::vector<PolyVector>& held, const char* name) -> errors::Result<Json> {
    std::vector<PolyVector> drawn;
    for (int k = 0; k < t; ++k)
      drawn.push_back(protocols::utils::SamplePolyVector(*R, dkg::kNvec, sampler, false, false));
    if (held.size() != drawn.size())
      return errors::Error(errors::Sprintf(
          "party %d: the session holds %zu vectors %s, expected %d", party, held.size(), name, t));
    for (int k = 0; k < t; ++k)
      if (!drawn[k].Equal(held[k]))
        return errors::Error(errors::Sprintf(
            "party %d: %s_%d drawn again from the party seed differs from the session's", party,
            name, k));
    return signedCoeffs(drawn, name, party);
  };
  Secrets s;
  TRY_ASSIGN(s.c, draw(heldC, "c"));
  if (heldR) {
    TRY_ASSIGN(s.r, draw(*heldR, "r"));
  }
  s.stats = GaussianStatsJSON(stats, counting->Bytes());
  return s;
}

// Wire hex and report hashes of a list of vectors, as two parallel arrays.
errors::Error addVectors(Json& party, const std::string& member,
                         const std::vector<PolyVector>& items) {
  Json wires = Json::array();
  Json hashes = Json::array();
  for (const PolyVector& v : items) {
    TRY_ASSIGN(Wire w, wireOf(v));
    wires.push_back(std::move(w.hex));
    hashes.push_back(std::move(w.hash));
  }
  party[member + "_wire_hex"] = std::move(wires);
  party[member + "_hash_hex"] = std::move(hashes);
  return {};
}

errors::Error addVector(Json& obj, const std::string& member, const PolyVector& v) {
  TRY_ASSIGN(Wire w, wireOf(v));
  obj[member + "_wire_hex"] = std::move(w.hex);
  obj[member + "_hash"] = std::move(w.hash);
  return {};
}

errors::Result<std::vector<PolyVector>> byIndex(const std::map<int, PolyVector>& m, int n,
                                                int party, const char* what) {
  std::vector<PolyVector> out;
  for (int j = 0; j < n; ++j) {
    auto it = m.find(j);
    if (it == m.end())
      return errors::Error(errors::Sprintf("party %d missing %s for %d", party, what, j));
    out.push_back(it->second);
  }
  return out;
}

Json head(Program p, int t, int n, const kat::Seed& master) {
  const Names names = namesOf(p);
  Json doc;
  doc["program"] = std::string(ProgramName(p));
  doc["t"] = t;
  doc["n"] = n;
  doc["master_constant_hex"] =
      errors::Sprintf("%016llx", static_cast<unsigned long long>(names.constant));
  doc["master_prefix"] = names.masterPrefix;
  doc["party_prefix"] = names.partyPrefix;
  doc["master_seed_hex"] = hash::Hex(master);
  return doc;
}

errors::Result<Json> traceFeldman(int t, int n) {
  const Names names = namesOf(Program::Feldvec);
  const kat::Seed master = kat::deriveMaster(names.masterPrefix, names.constant, t, n);
  TRY_ASSIGN(dkg::Params params, dkg::NewParams());
  // A session that cannot be created stops the run, as in the programs.
  std::vector<dkg::DKGSession> sessions = kat::NewSessions(params, n, t, dkg::NewDKGSession);
  Json doc = head(Program::Feldvec, t, n, master);

  std::vector<const PolyMatrix*> held;
  for (const dkg::DKGSession& s : sessions) held.push_back(&s.A());
  const std::array<uint8_t, 32> zeroKey{};
  TRY_ASSIGN(Json a, traceMatrix(params.R, "A", zeroKey, std::nullopt, held, "a_hash_hex"));
  doc["matrices"] = Json::array({std::move(a)});

  std::vector<dkg::Round1Output> outs;
  Json parties = Json::array();
  for (int i = 0; i < n; ++i) {
    const kat::Seed seed = kat::derivePartySeed(names.partyPrefix, master, i);
    errors::Result<dkg::Round1Output> out = sessions[i].Round1WithSeed(seed);
    if (!out.ok()) return out.error().Prefix(errors::Sprintf("Round1WithSeed(party=%d): ", i));
    TRY_ASSIGN(Secrets sec, traceSecrets(params.R, seed, i, t, sessions[i].Coeffs(), nullptr));
    TRY_ASSIGN(std::string streamHex, streamHead(seed));
    TRY_ASSIGN(const std::vector<PolyVector> shares, byIndex(out.value().Shares, n, i, "share"));

    Json p;
    p["party_id"] = i;
    p["seed_hex"] = hash::Hex(seed);
    p["stream_head_hex"] = streamHex;
    p["sampler_stats"] = std::move(sec.stats);
    p["c_coeffs"] = std::move(sec.c);
    TRY(addVectors(p, "commits", out.value().Commits));
    TRY(addVectors(p, "shares", shares));
    parties.push_back(std::move(p));
    outs.push_back(std::move(out).value());
  }
  doc["parties"] = std::move(parties);

  Json round2 = Json::array();
  for (int j = 0; j < n; ++j) {
    errors::Result<dkg::Round2Output> r = sessions[j].Round2(
        kat::ItemsFor(outs, j, &dkg::Round1Output::Shares), kat::CommitsOf(outs));
    if (!r.ok()) return r.error().Prefix(errors::Sprintf("Round2(party=%d): ", j));
    Json p;
    p["party_id"] = j;
    TRY(addVector(p, "secret_share", r.value().SecretShare));
    TRY(addVector(p, "btilde", r.value().BTilde));
    round2.push_back(std::move(p));
  }
  doc["round2"] = std::move(round2);
  return doc;
}

errors::Result<Json> tracePedersen(int t, int n) {
  const Names names = namesOf(Program::Pedvec);
  const kat::Seed master = kat::deriveMaster(names.masterPrefix, names.constant, t, n);
  TRY_ASSIGN(dkg::Params params, dkg2::NewParams());
  // A session that cannot be created stops the run, as in the programs.
  std::vector<dkg2::DKGSession> sessions = kat::NewSessions(params, n, t, dkg2::NewDKGSession);
  Json doc = head(Program::Pedvec, t, n, master);

  Json matrices = Json::array();
  const std::string_view tags[2] = {dkg2::tagA, dkg2::tagB};
  for (int m = 0; m < 2; ++m) {
    std::vector<const PolyMatrix*> held;
    for (const dkg2::DKGSession& s : sessions) held.push_back(m == 0 ? &s.APublic() : &s.BPublic());
    const std::array<uint8_t, 32> key = hash::Blake3(bytesOf(tags[m]));
    TRY_ASSIGN(Json mj, traceMatrix(params.R, m == 0 ? "A" : "B", key, tags[m], held,
                                    m == 0 ? "a_hash_hex" : "b_hash_hex"));
    matrices.push_back(std::move(mj));
  }
  doc["matrices"] = std::move(matrices);

  std::vector<dkg2::Round1Output> outs;
  Json parties = Json::array();
  for (int i = 0; i < n; ++i) {
    const kat::Seed seed = kat::derivePartySeed(names.partyPrefix, master, i);
    errors::Result<dkg2::Round1Output> res = sessions[i].Round1WithSeed(seed);
    if (!res.ok()) return res.error().Prefix(errors::Sprintf("Round1WithSeed(party=%d): ", i));
    const dkg2::Round1Output& out = res.value();
    TRY_ASSIGN(Secrets sec,
               traceSecrets(params.R, seed, i, t, sessions[i].CCoeffs(), &sessions[i].RCoeffs()));
    TRY_ASSIGN(std::string streamHex, streamHead(seed));
    TRY_ASSIGN(const std::vector<PolyVector> shares, byIndex(out.Shares, n, i, "share"));
    TRY_ASSIGN(const std::vector<PolyVector> blinds, byIndex(out.Blinds, n, i, "blind"));

    // Checked, so that a reader can recompute the digest from commits_wire_hex alone.
    hash::Blake3Sink digest;
    for (const PolyVector& c : out.Commits) {
      TRY_ASSIGN(Wire w, wireOf(c));
      digest.Write(w.bytes);
    }
    const std::string digestHex = hash::Hex(out.CommitDigest());
    if (hash::Hex(digest.Sum()) != digestHex)
      return errors::Error(errors::Sprintf(
          "party %d: CommitDigest is not BLAKE3 over the commitments' wire bytes", i));

    Json p;
    p["party_id"] = i;
    p["seed_hex"] = hash::Hex(seed);
    p["stream_head_hex"] = streamHex;
    p["sampler_stats"] = std::move(sec.stats);
    p["c_coeffs"] = std::move(sec.c);
    p["r_coeffs"] = std::move(sec.r);
    TRY(addVectors(p, "commits", out.Commits));
    p["commit_digest_hex"] = digestHex;
    TRY(addVectors(p, "shares", shares));
    TRY(addVectors(p, "blinds", blinds));
    parties.push_back(std::move(p));
    outs.push_back(std::move(res).value());
  }
  doc["parties"] = std::move(parties);

  Json round2 = Json::array();
  for (int j = 0; j < n; ++j) {
    errors::Result<dkg2::Round2Output> r =
        sessions[j].Round2(kat::ItemsFor(outs, j, &dkg2::Round1Output::Shares),
                           kat::ItemsFor(outs, j, &dkg2::Round1Output::Blinds), kat::CommitsOf(outs));
    if (!r.ok()) return r.error().Prefix(errors::Sprintf("Round2(party=%d): ", j));
    Json p;
    p["party_id"] = j;
    TRY(addVector(p, "secret_share", r.value().SecretShare));
    TRY(addVector(p, "blind_share", r.value().BlindShare));
    TRY(addVector(p, "b_ped", r.value().BPed));
    round2.push_back(std::move(p));
  }
  doc["round2"] = std::move(round2);
  return doc;
}

// The report entry the trace implies, member for member in the report's layout.
Json entryOf(Program p, const Json& doc) {
  const bool ped = p == Program::Pedvec;
  Json e;
  e["t"] = doc.at("t");
  e["n"] = doc.at("n");
  e["master_seed_hex"] = doc.at("master_seed_hex");
  e["a_hash_hex"] = doc.at("matrices").at(0).at("a_hash_hex");
  if (ped) e["b_hash_hex"] = doc.at("matrices").at(1).at("b_hash_hex");
  Json parties = Json::array();
  for (std::size_t i = 0; i < doc.at("parties").size(); ++i) {
    const Json& r1 = doc.at("parties").at(i);
    const Json& r2 = doc.at("round2").at(i);
    Json q;
    q["party_id"] = r1.at("party_id");
    q["seed_hex"] = r1.at("seed_hex");
    q["commits_hash_hex"] = r1.at("commits_hash_hex");
    if (ped) q["commit_digest_hex"] = r1.at("commit_digest_hex");
    q["shares_hash_hex"] = r1.at("shares_hash_hex");
    if (ped) q["blinds_hash_hex"] = r1.at("blinds_hash_hex");
    q["secret_share_hash"] = r2.at("secret_share_hash");
    if (ped) {
      q["blind_share_hash"] = r2.at("blind_share_hash");
      q["b_ped_hash"] = r2.at("b_ped_hash");
    } else {
      q["btilde_hash"] = r2.at("btilde_hash");
    }
    parties.push_back(std::move(q));
  }
  e["parties"] = std::move(parties);
  return e;
}

}  // namespace

errors::Result<Json> Trace(Program p, int t, int n) {
  if (t < 1 || t >= n || n > kMaxParties)
    return errors::Error(
        errors::Sprintf("need 1 <= T < N <= %d, got T=%d N=%d", kMaxParties, t, n));
  errors::Result<Json> doc = p == Program::Feldvec ? traceFeldman(t, n) : tracePedersen(t, n);
  if (!doc.ok()) return doc;
  const Json reference = RunEntry(p, t, n);
  if (std::optional<std::string> path = FirstDifferingPath(entryOf(p, doc.value()), reference))
    return errors::Error(errors::Sprintf("the trace disagrees with %s's own entry at %s",
                                         std::string(ProgramName(p)).c_str(), path->c_str()));
  return doc;
}

}  // namespace dkgtrace
