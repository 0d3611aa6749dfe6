// The trace against the real reports' entries, the values behind its hashes, and the samplers'
// counts on crafted streams and on the real ones.

#include "known_answer/trace/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "known_answer/program/driver.h"
#include "known_answer/report/report_members.h"
#include "known_answer/trace/testing_trace.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"
#include "testing/hex.h"
#include "testing/modulus_q.h"
#include "testing/prngs.h"
#include "testing/wide_arithmetic.h"

namespace dkgvec::dkgtrace {
namespace {

using testutil::kQ;

using kat::Json;
using testutil::AfterScript;
using testutil::FromHex;
using testutil::ScriptPRNG;
using Bytes = std::vector<uint8_t>;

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
  const Bytes wire = FromHex(wireHex);
  EXPECT_EQ(wire.size(), size);
  EXPECT_EQ(hash::Hex(hash::Sha256(wire)), hashHex);
}

Json traced(Protocol p, int t, int n) {
  errors::Result<Json> r = TraceDocument(p, t, n);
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
    const Bytes wire = FromHex(str(party.at(shares).at(j)));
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
      const Bytes w = FromHex(str(p.at("commits_wire_hex").at(k)));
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
  auto counting =
      std::make_shared<CountingPRNG>(std::make_shared<ScriptPRNG>(script, AfterScript::kZeros));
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
  auto counting =
      std::make_shared<CountingPRNG>(std::make_shared<ScriptPRNG>(script, AfterScript::kZeros));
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

uint64_t mulMod(uint64_t a, uint64_t b) { return testutil::MulMod(a, b, kQ); }
uint64_t powMod(uint64_t a, uint64_t e) { return testutil::PowMod(a, e, kQ); }

std::vector<uint64_t> words(const Json& j) { return j.get<std::vector<uint64_t>>(); }

TEST(Trace, IntermediateValuesAgainstIndependentComputations) {
  const Json tr = traced(Protocol::Feldman, 2, 3);
  ASSERT_TRUE(tr.is_object());
  const Json& a = tr.at("matrices").at(0);
  // python3 -c "import hashlib; print(hashlib.blake2b(b'', digest_size=64, key=bytes(32),
  //   fanout=1, depth=1, leaf_size=0, node_offset=0xFFFFFFFF << 32, node_depth=0,
  //   inner_size=0).hexdigest())"   (BLAKE2X: XOF length 2^32-1 in parameter bytes 12-15)
  EXPECT_EQ(a.at("root_h0_hex"),
            "ecf4b492ee77449251b3f4934acd09c01e91df19851a6591a04d4c791321e778"
            "27403f95675246e8acbe51e727ee8ccbbf5c0a201cdc5fade0df80533cbdc957");

  // Candidates: 8 bytes big-endian from the stream's start, masked to 49 bits (Q < 2^49),
  // rejected when >= Q; the kept ones are the first coefficients as drawn.
  const Bytes head = FromHex(str(a.at("stream_head_hex")));
  const Json& cand = a.at("first_candidates");
  ASSERT_EQ(cand.size(), 16u);
  std::vector<uint64_t> kept;
  for (std::size_t i = 0; i < cand.size(); ++i) {
    const uint64_t v = cand[i].at("value").get<uint64_t>();
    EXPECT_EQ(cand[i].at("rejected").get<bool>(), v >= kQ) << i;
    if (i < 8) {
      uint64_t be = 0;
      for (std::size_t b = 0; b < 8; ++b) be = (be << 8) | head[8 * i + b];
      EXPECT_EQ(v, be & ((uint64_t{1} << 49) - 1)) << i;
    }
    if (v < kQ) kept.push_back(v);
  }
  const std::vector<uint64_t> coeffs = words(a.at("first_poly").at("coeffs"));
  const std::vector<uint64_t> ntt = words(a.at("first_poly").at("ntt"));
  ASSERT_EQ(coeffs.size(), 256u);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), coeffs.begin()));

  // The forward transform evaluates p at the 256 roots of X^256 + 1, the primitive 512th roots
  // of unity, in some order: compare as sets. The Montgomery form is then x * 2^64 mod Q, and
  // is A[0][0] of the matrix's wire bytes.
  uint64_t psi = 0;
  for (uint64_t g = 2; psi == 0; ++g)
    if (const uint64_t w = powMod(g, (kQ - 1) / 512); powMod(w, 256) == kQ - 1) psi = w;
  std::vector<uint64_t> evals;
  for (uint64_t i = 0, x = psi; i < 256; ++i, x = mulMod(x, mulMod(psi, psi))) {
    uint64_t y = 0;
    for (std::size_t k = 256; k-- > 0;) y = (mulMod(y, x) + coeffs[k]) % kQ;
    evals.push_back(y);
  }
  std::vector<uint64_t> sortedNtt = ntt;
  std::sort(evals.begin(), evals.end());
  std::sort(sortedNtt.begin(), sortedNtt.end());
  EXPECT_EQ(sortedNtt, evals);
  const Bytes matrix = FromHex(str(a.at("wire_hex")));
  for (std::size_t k = 0; k < 256; ++k)
    ASSERT_EQ(le64(matrix, 8 + 8 + 16 + 8 * k), testutil::WideMForm(ntt[k], kQ)) << k;

  // python3: the 128-strip tables as the sampler builds them, packed '<128I' and '<128f'
  // (kn from (d / q) * 2^31, wn = d / 2^31, fn = exp(-d^2 / 2), r = 3.442619855899,
  // v = 9.91256303526217e-3), each hashed with hashlib.sha256.
  EXPECT_EQ(tr.at("gaussian").at("ziggurat"), Json::parse(R"({
              "kn_sha256": "3d2d71878b1adeda69fe4a5f1a320d654940a6e707948890ec94bfb165b96ec4",
              "wn_sha256": "ad7d9370fef99dc77b47694a776d9fccb45aaf1326c09445e3cb14ba09600048",
              "fn_sha256": "b48fe81bd18a78dc0efbb5189baf0e24325c51d1e9aa8cb5cac1939ef900111b"})"));

  // The aggregate before the inverse transform: every party's C_0, added word by word mod Q.
  const Bytes sum = FromHex(str(tr.at("aggregate").at("c0_sum_wire_hex")));
  EXPECT_EQ(hash::Hex(hash::Sha256(sum)), tr.at("aggregate").at("c0_sum_hash"));
  std::vector<Bytes> c0;
  for (const Json& p : tr.at("parties")) c0.push_back(FromHex(str(p.at("commits_wire_hex").at(0))));
  for (std::size_t v = 0; v < 8; ++v)
    for (std::size_t k = 0; k < 256; ++k) {
      uint64_t want = 0;
      for (const Bytes& c : c0) want = (want + coeffAt(c, v, k)) % kQ;
      ASSERT_EQ(coeffAt(sum, v, k), want) << v << " " << k;
    }
}

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// The streamed document has today's members in today's order, the new ones among them.
TEST(Trace, StreamedMembersInOrder) {
  using V = std::vector<std::string>;
  const Json tr = traced(Protocol::Pedersen, 3, 5);
  ASSERT_TRUE(tr.is_object());
  EXPECT_EQ(keys(tr),
            (V{"program", "t", "n", "master_constant_hex", "master_prefix", "party_prefix",
               "master_seed_hex", "matrices", "gaussian", "parties", "aggregate", "round2"}));
  EXPECT_EQ(keys(tr.at("matrices").at(1)),
            (V{"name", "tag", "tag_hex", "key_hex", "root_h0_hex", "stream_head_hex",
               "first_candidates", "sampler_stats", "first_poly", "wire_hex", "b_hash_hex"}));
  EXPECT_EQ(keys(tr.at("parties").at(4)),
            (V{"party_id", "seed_hex", "root_h0_hex", "stream_head_hex", "sampler_stats",
               "c_coeffs", "r_coeffs", "commits_wire_hex", "commits_hash_hex", "commit_digest_hex",
               "shares_wire_hex", "shares_hash_hex", "blinds_wire_hex", "blinds_hash_hex"}));
  EXPECT_EQ(keys(tr.at("round2").at(0)),
            (V{"party_id", "secret_share_wire_hex", "secret_share_hash", "blind_share_wire_hex",
               "blind_share_hash", "b_ped_wire_hex", "b_ped_hash"}));
  // The text is the report's layout: two spaces a level, one member a line.
  const errors::Result<kat::RunObjects> run = RunObjectsOf(Protocol::Pedersen, 3, 5);
  ASSERT_TRUE(run.ok());
  std::ostringstream text;
  ASSERT_FALSE(WriteTrace(run.value(), {}, text));
  EXPECT_EQ(text.str(), kat::IndentedJSON(tr) + "\n");
}

// Every member of each run-plan entry's report, at the place the member table gives it in the
// streamed trace: the head, matrices/M, parties/i or round2/i.
TEST(Trace, StreamedRunPlanEntriesHoldTheReportsMembers) {
  TraceOptions hashesOnly;
  hashesOnly.wire = false;
  for (const Protocol p : {Protocol::Feldman, Protocol::Pedersen})
    for (const kat::Case& c : kat::kCases) {
      SCOPED_TRACE(errors::Sprintf("%s %d %d", std::string(Info(p).name).c_str(), c.t, c.n));
      const Json entry = ReportEntry(p, c.t, c.n).value();
      const Json tr = TraceDocument(p, c.t, c.n, hashesOnly).value();
      std::size_t matrix = 0, compared = 0;
      for (const kat::Member* m : kat::MembersOf(p, kat::Level::Entry)) {
        const std::string key(m->name);
        if (m->form == kat::Form::Parties) continue;
        const Json& at = m->stage == kat::Stage::Matrices ? tr.at("matrices").at(matrix++) : tr;
        EXPECT_EQ(at.at(key), entry.at(key)) << key;
        ++compared;
      }
      ASSERT_EQ(tr.at("parties").size(), static_cast<std::size_t>(c.n));
      for (std::size_t i = 0; i < tr.at("parties").size(); ++i)
        for (const kat::Member* m : kat::MembersOf(p, kat::Level::Party)) {
          const std::string key(m->name);
          const Json& at = tr.at(m->stage == kat::Stage::Round2 ? "round2" : "parties").at(i);
          EXPECT_EQ(at.at(key), entry.at("parties").at(i).at(key)) << i << " " << key;
          ++compared;
        }
      // t, n, master_seed_hex, a matrix hash or two; party_id, seed_hex, three or five lists
      // and two or three round-2 hashes a party.
      EXPECT_EQ(compared,
                p == Protocol::Feldman ? 4 + 6 * std::size_t(c.n) : 5 + 9 * std::size_t(c.n));
    }
}

// One party only, or no wire bytes: the same values as the whole trace, fewer of them.
TEST(Trace, OnePartyOrNoWireKeepsTheValues) {
  const Json whole = traced(Protocol::Feldman, 3, 5);
  TraceOptions one;
  one.party = 3;
  const Json party = TraceDocument(Protocol::Feldman, 3, 5, one).value();
  ASSERT_EQ(party.at("parties").size(), 1u);
  EXPECT_EQ(party.at("parties").at(0), whole.at("parties").at(3));
  EXPECT_EQ(party.at("round2").at(0), whole.at("round2").at(3));
  EXPECT_EQ(party.at("aggregate"), whole.at("aggregate"));

  TraceOptions noWire;
  noWire.wire = false;
  Json hashes = TraceDocument(Protocol::Feldman, 3, 5, noWire).value();
  EXPECT_EQ(hashes.dump().find("_wire_hex"), std::string::npos);
  EXPECT_EQ(hashes.at("parties").at(1).at("shares_hash_hex"),
            whole.at("parties").at(1).at("shares_hash_hex"));
  EXPECT_EQ(hashes.at("round2").at(2).at("btilde_hash"),
            whole.at("round2").at(2).at("btilde_hash"));
  EXPECT_EQ(hashes.at("matrices").at(0).at("a_hash_hex"),
            whole.at("matrices").at(0).at("a_hash_hex"));
}

}  // namespace
}  // namespace dkgvec::dkgtrace
