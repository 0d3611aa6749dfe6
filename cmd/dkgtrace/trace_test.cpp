// The trace against the real reports' entries, the values behind its hashes, and the samplers'
// counts on crafted streams and on the real ones.

#include "cmd/dkgtrace/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgtrace {
namespace {

using kat::Json;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kQ = 0x1000000004A01;

Bytes fromHex(const std::string& h) {
  Bytes out(h.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(std::stoi(h.substr(2 * i, 2), nullptr, 16));
  return out;
}

uint64_t le64(const Bytes& b, std::size_t off) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[off + static_cast<std::size_t>(i)];
  return v;
}

// Coefficient k of polynomial v in the wire bytes of a Vector of Poly with one row of 256
// words each: count, then per polynomial its row count, row length and words.
uint64_t coeffAt(const Bytes& wire, std::size_t v, std::size_t k) {
  return le64(wire, 8 + v * 2064 + 16 + 8 * k);
}

uint64_t residue(int64_t s) {
  return s < 0 ? kQ - static_cast<uint64_t>(-s) : static_cast<uint64_t>(s);
}

std::string str(const Json& j) { return j.get<std::string>(); }

// Every wire member decodes to bytes of the expected size whose SHA-256 is the hash beside it.
void expectHashedWire(const std::string& wireHex, const std::string& hashHex, std::size_t size) {
  const Bytes wire = fromHex(wireHex);
  EXPECT_EQ(wire.size(), size);
  EXPECT_EQ(hash::Hex(hash::Sha256(wire)), hashHex);
}

Json traced(Protocol p, int t, int n) {
  errors::Result<Json> r = Trace(p, t, n);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return r.ok() ? r.value() : Json();
}

constexpr std::size_t kMatrixBytes = 8 + 8 * (8 + 7 * 2064);
constexpr std::size_t kVec7Bytes = 8 + 7 * 2064;
constexpr std::size_t kVec8Bytes = 8 + 8 * 2064;

// t = 2: the share for party j is c_0 + (j+1) c_1 mod Q, coefficient by coefficient.
void expectSharesFromCoeffs(const Json& party, const char* coeffs, const char* shares, int n) {
  const Json& c = party.at(coeffs);
  for (int j = 0; j < n; ++j) {
    const Bytes wire = fromHex(str(party.at(shares).at(j)));
    for (std::size_t v = 0; v < 7; ++v)
      for (std::size_t k = 0; k < 256; ++k) {
        // Q < 2^49 and j + 1 <= 3: no overflow.
        const uint64_t c0 = residue(c[0][v][k].get<int64_t>());
        const uint64_t c1 = residue(c[1][v][k].get<int64_t>());
        const uint64_t want = (c0 + static_cast<uint64_t>(j + 1) * c1) % kQ;
        ASSERT_EQ(coeffAt(wire, v, k), want)
            << shares << " " << j << " poly " << v << " coeff " << k;
      }
  }
}

TEST(Trace, FeldvecHashesEqualTheReportEntry) {
  const Json ref = ReportEntry(Protocol::Feldman, 2, 3).value();
  const Json tr = traced(Protocol::Feldman, 2, 3);
  ASSERT_TRUE(tr.is_object());
  EXPECT_EQ(tr.at("master_seed_hex"), ref.at("master_seed_hex"));
  const Json& a = tr.at("matrices").at(0);
  EXPECT_EQ(a.at("key_hex"), std::string(64, '0'));
  EXPECT_EQ(a.at("a_hash_hex"), ref.at("a_hash_hex"));
  expectHashedWire(str(a.at("wire_hex")), str(a.at("a_hash_hex")), kMatrixBytes);
  for (int i = 0; i < 3; ++i) {
    const Json& p = tr.at("parties").at(i);
    const Json& r2 = tr.at("round2").at(i);
    const Json& want = ref.at("parties").at(i);
    EXPECT_EQ(p.at("seed_hex"), want.at("seed_hex"));
    EXPECT_EQ(p.at("commits_hash_hex"), want.at("commits_hash_hex"));
    EXPECT_EQ(p.at("shares_hash_hex"), want.at("shares_hash_hex"));
    EXPECT_EQ(r2.at("secret_share_hash"), want.at("secret_share_hash"));
    EXPECT_EQ(r2.at("btilde_hash"), want.at("btilde_hash"));
    for (int k = 0; k < 2; ++k)
      expectHashedWire(str(p.at("commits_wire_hex").at(k)), str(p.at("commits_hash_hex").at(k)),
                       kVec8Bytes);
    for (int j = 0; j < 3; ++j)
      expectHashedWire(str(p.at("shares_wire_hex").at(j)), str(p.at("shares_hash_hex").at(j)),
                       kVec7Bytes);
    expectHashedWire(str(r2.at("secret_share_wire_hex")), str(r2.at("secret_share_hash")),
                     kVec7Bytes);
    expectHashedWire(str(r2.at("btilde_wire_hex")), str(r2.at("btilde_hash")), kVec8Bytes);
    expectSharesFromCoeffs(p, "c_coeffs", "shares_wire_hex", 3);
  }
}

TEST(Trace, PedvecHashesEqualTheReportEntry) {
  const Json ref = ReportEntry(Protocol::Pedersen, 2, 3).value();
  const Json tr = traced(Protocol::Pedersen, 2, 3);
  ASSERT_TRUE(tr.is_object());
  EXPECT_EQ(tr.at("master_seed_hex"), ref.at("master_seed_hex"));
  const char* tags[2] = {"mirel.dkg2.A.v1", "mirel.dkg2.B.v1"};
  const char* members[2] = {"a_hash_hex", "b_hash_hex"};
  for (int m = 0; m < 2; ++m) {
    const Json& mat = tr.at("matrices").at(m);
    const std::string tag = tags[m];
    EXPECT_EQ(mat.at("key_hex"),
              hash::Hex(hash::Blake3({reinterpret_cast<const uint8_t*>(tag.data()), tag.size()})));
    EXPECT_EQ(mat.at(members[m]), ref.at(members[m]));
    expectHashedWire(str(mat.at("wire_hex")), str(mat.at(members[m])), kMatrixBytes);
  }
  for (int i = 0; i < 3; ++i) {
    const Json& p = tr.at("parties").at(i);
    const Json& r2 = tr.at("round2").at(i);
    const Json& want = ref.at("parties").at(i);
    for (const char* k : {"seed_hex", "commits_hash_hex", "commit_digest_hex", "shares_hash_hex",
                          "blinds_hash_hex"})
      EXPECT_EQ(p.at(k), want.at(k)) << k;
    for (const char* k : {"secret_share_hash", "blind_share_hash", "b_ped_hash"})
      EXPECT_EQ(r2.at(k), want.at(k)) << k;
    Bytes commits;
    for (int k = 0; k < 2; ++k) {
      expectHashedWire(str(p.at("commits_wire_hex").at(k)), str(p.at("commits_hash_hex").at(k)),
                       kVec8Bytes);
      const Bytes w = fromHex(str(p.at("commits_wire_hex").at(k)));
      commits.insert(commits.end(), w.begin(), w.end());
    }
    EXPECT_EQ(p.at("commit_digest_hex"), hash::Hex(hash::Blake3(commits)));
    for (int j = 0; j < 3; ++j) {
      expectHashedWire(str(p.at("shares_wire_hex").at(j)), str(p.at("shares_hash_hex").at(j)),
                       kVec7Bytes);
      expectHashedWire(str(p.at("blinds_wire_hex").at(j)), str(p.at("blinds_hash_hex").at(j)),
                       kVec7Bytes);
    }
    expectHashedWire(str(r2.at("blind_share_wire_hex")), str(r2.at("blind_share_hash")),
                     kVec7Bytes);
    expectHashedWire(str(r2.at("b_ped_wire_hex")), str(r2.at("b_ped_hash")), kVec8Bytes);
    expectSharesFromCoeffs(p, "c_coeffs", "shares_wire_hex", 3);
    expectSharesFromCoeffs(p, "r_coeffs", "blinds_wire_hex", 3);
  }
}

// Serves a fixed byte string, then zeros.
class ScriptedPRNG final : public sampling::PRNG {
 public:
  explicit ScriptedPRNG(Bytes b) : bytes_(std::move(b)) {}
  buffer::IOResult Read(std::span<uint8_t> sum) override {
    for (uint8_t& x : sum) x = pos_ < bytes_.size() ? bytes_[pos_++] : (++pos_, 0);
    return {static_cast<int64_t>(sum.size()), {}};
  }

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

void putBE(Bytes& b, uint64_t v) {
  for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putLE(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::shared_ptr<const ring::Ring> ringQ() {
  errors::Result<dkg::Params> p = dkg::NewParams();
  EXPECT_TRUE(p.ok());
  return p.value().R;
}

TEST(Trace, UniformCountsOfACraftedStream) {
  // First chunk: 64 pairs of a rejected candidate (Q itself, once masked to 49 bits) and an
  // accepted one; then accepted candidates only. 256 coefficients need 64 + 128 + 64 of them.
  Bytes script;
  for (uint64_t i = 0; i < 64; ++i) {
    putBE(script, (uint64_t{0x7FFF} << 49) | kQ);
    putBE(script, i);
  }
  for (uint64_t i = 64; i < 256; ++i) putBE(script, i);
  auto counting = std::make_shared<CountingPRNG>(std::make_shared<ScriptedPRNG>(script));
  ring::SamplerStats stats;
  ring::UniformSampler sampler(counting, ringQ());
  sampler.SetStats(&stats);
  const ring::Poly p = sampler.ReadNew();
  for (std::size_t k = 0; k < 256; ++k) ASSERT_EQ(p.At(0)[k], k);
  EXPECT_EQ(UniformStatsJSON(stats, counting->Bytes()),
            Json::parse(R"({"stream_bytes": 3072, "chunks": 3, "refills": 2,
                            "uniform_rejections": 64})"));
}

TEST(Trace, GaussianCountsOfACraftedStream) {
  Bytes script;
  // Strip 0 beyond kn[0]: the tail. Its first iteration fails (U(w1) tiny, U(w2) = 1), its
  // second gives r = 3.44..., which times Sigma is beyond the bound and is drawn again.
  putLE(script, 0x7FFFFF80);
  putLE(script, 1);
  putLE(script, (uint64_t{1} << 53) - 1);
  putLE(script, (uint64_t{1} << 53) - 1);
  putLE(script, (uint64_t{1} << 53) - 1);
  // Strip 1 (kn[1] = 0) always takes the wedge test: U = 1 rejects, U = 0 accepts a tiny x.
  putLE(script, 0x80000001);
  putLE(script, (uint64_t{1} << 53) - 1);
  putLE(script, 0x80000001);
  putLE(script, 0);
  // Then 255 immediate accepts in strip 2, x tiny as well.
  for (int k = 1; k < 256; ++k) putLE(script, 0x80000002);
  auto counting = std::make_shared<CountingPRNG>(std::make_shared<ScriptedPRNG>(script));
  ring::SamplerStats stats;
  ring::GaussianSampler sampler(counting, ringQ(), ring::DiscreteGaussian{dkg::kSigma, dkg::kBound},
                                false);
  sampler.SetStats(&stats);
  const ring::Poly p = sampler.ReadNew();
  for (std::size_t k = 0; k < 256; ++k) ASSERT_EQ(p.At(0)[k], 0u);
  // 264 slots of 8 bytes: three chunks.
  EXPECT_EQ(GaussianStatsJSON(stats, counting->Bytes()),
            Json::parse(R"({"stream_bytes": 3072, "chunks": 3, "refills": 2, "wedge_tests": 2,
                            "wedge_rejections": 1, "tail_iterations": 2,
                            "bound_rejections": 1})"));
}

uint64_t u(const Json& stats, const char* k) { return stats.at(k).get<uint64_t>(); }

// Every 8-byte slot a fill reads lies in its chunks, and its last chunk is needed: with F fills,
// 1024 (chunks - F) < 8 slots <= 1024 chunks.
void expectSlotsFit(const Json& s, uint64_t slots, uint64_t fills) {
  EXPECT_EQ(u(s, "stream_bytes"), 1024 * u(s, "chunks"));
  EXPECT_EQ(u(s, "chunks"), fills + u(s, "refills"));
  EXPECT_LE(8 * slots, 1024 * u(s, "chunks"));
  EXPECT_GT(8 * slots, 1024 * (u(s, "chunks") - fills));
}

TEST(Trace, CountsAgreeWithTheBytesDrawn) {
  const int t = 3, n = 5;
  const Json tr = traced(Protocol::Pedersen, t, n);
  ASSERT_TRUE(tr.is_object());
  for (const Json& m : tr.at("matrices")) {
    const Json& s = m.at("sampler_stats");
    expectSlotsFit(s, 56 * 256 + u(s, "uniform_rejections"), 56);
  }
  for (const Json& p : tr.at("parties")) {
    const Json& s = p.at("sampler_stats");
    const uint64_t coeffs = 2 * t * 7 * 256;
    // One slot per attempt, one per wedge test, two per tail iteration; an attempt ends in a
    // deviate (kept or beyond the bound) or in a rejected wedge.
    const uint64_t attempts = coeffs + u(s, "bound_rejections") + u(s, "wedge_rejections");
    expectSlotsFit(s, attempts + u(s, "wedge_tests") + 2 * u(s, "tail_iterations"), 2 * t * 7);
  }
}

TEST(Trace, RefusesConfigurationsOutsideTheRange) {
  for (auto [t, n] : {std::pair{0, 3}, {3, 3}, {4, 3}, {2, 65}}) {
    errors::Result<Json> r = Trace(Protocol::Feldman, t, n);
    EXPECT_FALSE(r.ok()) << t << " " << n;
  }
}

}  // namespace
}  // namespace dkgtrace
