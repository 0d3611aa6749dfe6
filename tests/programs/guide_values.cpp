// The worked values of docs/implementers-guide.md, computed with the library: one line per
// value, "name<TAB>value", in the guide's own spelling. check_guide.py compares them with the
// values the guide shows. All are for the (t, n) = (2, 3) entry unless the name says otherwise.

#include <blake2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "known_answer/feldman/feldman_run.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/program/driver.h"
#include "known_answer/report/report_json.h"
#include "known_answer/run/seeds.h"
#include "protocols/dkg/session.h"
#include "protocols/dkg2/session.h"
#include "protocols/utils/coeffs.h"
#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/buffer/words.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"
#include "ringlib/utils/sampling/keyed_prng.h"
#include "testing/wire.h"

namespace dkgvec {
namespace {

using protocols::utils::PolyVector;
using Bytes = std::vector<uint8_t>;

// The one modulus of all the arithmetic below. The reading back of signed values, the powers of
// the root and the rejection of uniform candidates all assume residues in [0, q).
constexpr uint64_t kQ = dkg::kQ;

// The value must hold no tab or newline, since one tab and one line end are all that delimit it;
// lists are therefore joined with spaces or semicolons.
void put(const char* name, const std::string& value) {
  std::printf("%s\t%s\n", name, value.c_str());
}
void put(const char* name, uint64_t v) { put(name, std::to_string(v)); }

// No padding: 26 gives 0x1a. Where leading zeros matter, the callers format with a fixed width
// instead.
std::string hexWord(uint64_t v) {
  return errors::Sprintf("0x%llx", static_cast<unsigned long long>(v));
}

std::string hex(std::span<const uint8_t> b) { return hash::Hex(b); }

// Bytes [off, off + len) of b, as hex.
std::string hexAt(const std::vector<uint8_t>& b, std::size_t off, std::size_t len) {
  // subspan does not check its arguments, so off + len must not exceed b.size().
  return hash::Hex(std::span(b).subspan(off, len));
}

// The characters alone, without a terminating zero, so that prefixes and tags can be joined to
// other bytes and hashed as they are.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The separator goes in only once there is text before it, so {1, 2} gives "1 2" and an empty
// range gives an empty string.
template <class Range>
std::string joined(const Range& r) {
  std::string out;
  for (const auto& v : r) {
    if (!out.empty()) out += ' ';
    out += std::to_string(v);
  }
  return out;
}

// The row must hold at least k words; nothing here checks it.
std::string firstWords(std::span<const uint64_t> row, std::size_t k) {
  return joined(std::vector<uint64_t>(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(k)));
}

// A residue of a small signed value, back to the value.
int64_t centred(uint64_t x) {
  // Residues above q/2 stand for negatives: q - 3 gives -3, while 3 stays 3. Needs x < q, or the
  // subtraction wraps.
  return x > kQ / 2 ? -static_cast<int64_t>(kQ - x) : static_cast<int64_t>(x);
}

// Meaningful only for rows in coefficient form with small entries, such as secrets and shares; a
// transformed row would give large numbers of either sign.
std::string firstSigned(std::span<const uint64_t> row, std::size_t k) {
  std::vector<int64_t> v;
  for (std::size_t i = 0; i < k; ++i) v.push_back(centred(row[i]));
  return joined(v);
}

std::string floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return errors::Sprintf("0x%08x", u);
}

// Lines already put stay in the output, because std::exit flushes stdout; the exit status 1 is
// what marks the list as cut short.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "guide_values: %s\n", why.c_str());
  std::exit(1);
}

// The digest covers the object's wire bytes, not its words in memory; an object that fails to
// marshal ends the program inside Wire.
template <class T>
std::string hashOf(const T& object) {
  return hex(hash::Sha256(testutil::Wire(object)));
}

// Passes each read on to the inner stream and adds up what it delivered. A sampler given this
// wrapper draws the same values as without it, and Count() tells how far it has read, including
// bytes it fetched but has not yet used.
class CountingPRNG final : public sampling::PRNG {
 public:
  explicit CountingPRNG(std::shared_ptr<sampling::PRNG> inner) : inner_(std::move(inner)) {}
  buffer::IOResult Read(std::span<uint8_t> sum) override {
    buffer::IOResult r = inner_->Read(sum);
    // r.n and not sum.size(), so a short read counts only the bytes that arrived.
    bytes_ += static_cast<uint64_t>(r.n);
    return r;
  }
  uint64_t Count() const { return bytes_; }

 private:
  std::shared_ptr<sampling::PRNG> inner_;
  uint64_t bytes_ = 0;
};

// Each call makes a new generator, so the result is the stream from byte 0; two calls with one key
// give the same prefix and do not continue each other.
Bytes stream(std::span<const uint8_t> key, std::size_t n) {
  std::shared_ptr<sampling::KeyedPRNG> g = sampling::NewKeyedPRNG(key).value();
  Bytes out(n);
  if (g->Read(out).err) fail("stream read");
  return out;
}

// The 64-byte BLAKE2b parameter block, byte by byte as the guide lays it out: the XOF digest
// length 0xFFFFFFFF in bytes 12-15, salt and personalisation zero.
Bytes paramBlock(uint8_t keyLength, uint8_t fanout, uint8_t depth, uint32_t leafLength,
                 uint32_t nodeOffset, uint8_t innerLength) {
  // Starts from zeros, so the bytes not set below, among them the node depth in byte 16, need no
  // lines of their own.
  Bytes b(64, 0);
  b[0] = 64;
  b[1] = keyLength;
  b[2] = fanout;
  b[3] = depth;
  buffer::PutLE<uint32_t>(b.data() + 4, leafLength);
  buffer::PutLE<uint32_t>(b.data() + 8, nodeOffset);
  buffer::PutLE<uint32_t>(b.data() + 12, 0xFFFFFFFF);
  b[17] = innerLength;
  return b;
}

// One BLAKE2b hash under a hand-made parameter block. blake2b_init_param takes the parameters
// alone and hashes no key, so for a keyed hash the caller must pass the padded key block as the
// data.
Bytes blake2bWith(const Bytes& param, std::span<const uint8_t> block) {
  blake2b_param p;
  // Works because blake2b_param is laid out as the 64 bytes of the block itself; param must be at
  // least that long.
  std::memcpy(&p, param.data(), sizeof(p));
  blake2b_state s;
  if (blake2b_init_param(&s, &p) != 0) fail("blake2b_init_param");
  blake2b_update(&s, block.data(), block.size());
  Bytes out(64);
  blake2b_final(&s, out.data(), out.size());
  return out;
}

void constants(const ring::Ring& R) {
  const ring::SubRing& s = R.SubRings[0];
  const ring::NTTTable& tab = s.Table();
  put("q", kQ);
  put("mask", hexWord(s.Mask));
  put("mred", hexWord(s.MRedConstant));
  put("bred", hexWord(s.BRedConstant[0]) + " " + hexWord(s.BRedConstant[1]));
  // The Montgomery form of 1 is the radix modulo q, and the conversion back applied to 1 gives the
  // inverse of the radix.
  put("mont_one", ring::MForm(1, kQ, s.BRedConstant));
  put("inv_mont", ring::IMForm(1, kQ, s.MRedConstant));
  put("factors", joined(*s.Factors));
  put("g", tab.PrimitiveRoot);
  // g has order q - 1, so this power has order 512: psi^512 = 1 and psi^256 = -1, as a transform
  // modulo X^256 + 1 needs.
  const uint64_t psi = ring::ModExp(tab.PrimitiveRoot, (kQ - 1) / 512, kQ);
  put("psi", psi);
  // The inverse without a negative exponent: g^(q-1) = 1, so the two exponents adding up to q - 1
  // make the product 1.
  put("psi_inv", ring::ModExp(tab.PrimitiveRoot, kQ - 1 - (kQ - 1) / 512, kQ));
  put("ninv", tab.NInv);
  put("roots_fwd_0_3", firstWords(tab.RootsForward, 4));
  put("roots_bwd_0_3", firstWords(tab.RootsBackward, 4));
  // X transformed: the slots are the odd powers of psi in bit-reversed order.
  ring::Poly x = R.NewPoly();
  // The polynomial X takes the value r at a root r, so its transform shows each slot's root
  // directly.
  x.At(0)[1] = 1;
  R.NTT(x, x);
  put("ntt_of_x_0_1", firstWords(x.At(0), 2));
  // The root of slot 1: 1 reversed over 8 bits is 128, and 2 * 128 + 1 = 257. It must equal the
  // second word put just above.
  put("psi_257", ring::ModExp(psi, 257, kQ));
}

// Builds the hash inputs by hand and compares their BLAKE3 with the library's derivation before
// putting them, so a byte layout shown in the guide is one that really gives the seed.
void seeds() {
  const kat::ProgramInfo& fp = feldman::Program();
  const kat::ProgramInfo& pp = pedersen::Program();
  const kat::Seed fm = kat::deriveMaster(fp.masterPrefix, fp.masterConstant, 2, 3);
  Bytes in = bytesOf(fp.masterPrefix);
  // Most significant byte first: i = 7 shifts by 56 bits, i = 0 by none.
  for (int i = 7; i >= 0; --i) in.push_back(static_cast<uint8_t>(fp.masterConstant >> (8 * i)));
  // t = 2 and n = 3, each as four bytes big-endian.
  for (const int b : {0, 0, 0, 2, 0, 0, 0, 3}) in.push_back(static_cast<uint8_t>(b));
  if (hash::Blake3(in) != fm) fail("master seed input layout");
  put("feld_master_input", hex(in));
  put("feld_master_seed", hex(fm));
  Bytes pin = bytesOf(fp.partyPrefix);
  pin.insert(pin.end(), fm.begin(), fm.end());
  // The party index as four bytes, here for party 0.
  pin.insert(pin.end(), 4, uint8_t{0});
  const kat::Seed p0 = kat::derivePartySeed(fp.partyPrefix, fm, 0);
  if (hash::Blake3(pin) != p0) fail("party seed input layout");
  put("feld_party0_input", hex(pin));
  put("feld_party0_seed", hex(p0));
  put("feld_party1_seed", hex(kat::derivePartySeed(fp.partyPrefix, fm, 1)));
  const kat::Seed pm = kat::deriveMaster(pp.masterPrefix, pp.masterConstant, 2, 3);
  // Sixteen digits, zeros kept: this constant begins with a zero byte, which a plain %llx would
  // drop, leaving fewer than the eight bytes that are hashed.
  put("ped_master_constant_be",
      errors::Sprintf("%016llx", static_cast<unsigned long long>(pp.masterConstant)));
  put("ped_master_seed", hex(pm));
  put("ped_party0_seed", hex(kat::derivePartySeed(pp.partyPrefix, pm, 0)));
  put("ped_tag_a_hex", hex(bytesOf(pp.tagA)));
  put("ped_tag_b_hex", hex(bytesOf(pp.tagB)));
  put("ped_key_a", hex(hash::Blake3(bytesOf(dkg2::tagA))));
  put("ped_key_b", hex(hash::Blake3(bytesOf(dkg2::tagB))));
}

// Rebuilds the start of the keyed stream from plain BLAKE2b: a keyed root hash H0, then output
// block 0 as a hash of H0, checked against the library's stream.
void blake2x() {
  const std::array<uint8_t, 32> zero{};
  // The root: a 32-byte key, with fanout and depth 1 as in sequential hashing.
  const Bytes rootParam = paramBlock(32, 1, 1, 0, 0, 0);
  // An output block: no key, fanout and depth 0, leaf and inner length 64. The node offset is the
  // block's number.
  const Bytes blockParam0 = paramBlock(0, 0, 0, 64, 0, 64);
  put("b2x_root_param", hex(rootParam));
  put("b2x_block_param_0", hex(blockParam0));
  // Blocks differ only in the node offset, so bytes 8-15 are enough: 01000000 for the offset, then
  // ffffffff for the XOF length.
  put("b2x_block_param_1_bytes_8_15", hexAt(paramBlock(0, 0, 0, 64, 1, 64), 8, 8));
  // Keyed BLAKE2b first hashes the key padded to a full 128-byte block; this is that block, passed
  // as data.
  std::array<uint8_t, 128> keyBlock{};
  const Bytes h0 = blake2bWith(rootParam, keyBlock);
  const Bytes s = stream(zero, 1024 + 64);
  // The stream's block 0 must be BLAKE2b of this H0 under the output-block parameters.
  if (blake2bWith(blockParam0, h0) != Bytes(s.begin(), s.begin() + 64))
    fail("H0 does not give block 0");
  put("feld_h0", hex(h0));
  put("feld_stream_0_31", hexAt(s, 0, 32));
  put("feld_stream_32_63", hexAt(s, 32, 32));
  put("feld_stream_1016_1023", hexAt(s, 1016, 8));
  const Bytes sa = stream(hash::Blake3(bytesOf(dkg2::tagA)), 16);
  put("ped_a_stream_0_15", hex(sa));

  // Uniform candidates: 8 bytes big-endian, masked, rejected when >= q.
  std::string cands;
  // Candidate k comes from bytes 8k to 8k + 7, so the eight use the first 64 bytes.
  for (int k = 0; k < 8; ++k) {
    uint64_t v = 0;
    for (int b = 0; b < 8; ++b) v = (v << 8) | s[8 * k + b];
    v &= (uint64_t{1} << 49) - 1;
    if (!cands.empty()) cands += ' ';
    // A rejected candidate stays in the list, marked with a star, so that the positions still
    // match the stream.
    cands += std::to_string(v) + (v >= kQ ? "*" : "");
  }
  put("feld_uniform_candidates", cands);
}

// Replays the sampling of the Feldman matrix from its stream, follows the first element through
// each form up to the one the session stores, and puts the hashes of the public matrices of both
// protocols.
void publicMatrix(const dkg::Params& params, const dkg::DKGSession& s0,
                  const dkg2::DKGSession& p0) {
  const ring::Ring& R = *params.R;
  const std::array<uint8_t, 32> zero{};
  auto counting = std::make_shared<CountingPRNG>(sampling::NewKeyedPRNG(zero).value());
  ring::SamplerStats stats;
  ring::UniformSampler u(counting, params.R);
  u.SetStats(&stats);
  ring::Poly a00 = u.ReadNew();
  put("feld_a00_sampled_0_3", firstWords(a00.At(0), 4));
  // Must come before the loop below, which reads on from the same stream.
  put("feld_a00_stream_bytes", counting->Count());
  // The other 55 of the 56 elements, drawn only to advance the counters; the two totals after it
  // then cover the whole matrix.
  for (int k = 1; k < 56; ++k) u.ReadNew();
  put("feld_a_stream_bytes", counting->Count());
  put("feld_a_rejections", stats.uniformRejections);
  R.NTT(a00, a00);
  put("feld_a00_ntt_0_3", firstWords(a00.At(0), 4));
  // The session keeps its matrix transformed and in Montgomery form, so the comparison below holds
  // only after both steps.
  R.MForm(a00, a00);
  put("feld_a00_mont_0_3", firstWords(a00.At(0), 4));
  if (!a00.Equal(s0.A()[0][0])) fail("A[0][0] differs from the session's");
  const Bytes w = testutil::Wire(s0.A());
  put("feld_a_wire_bytes", w.size());
  put("feld_a_wire_0_31", hexAt(w, 0, 32));
  put("feld_a_hash", hashOf(s0.A()));
  put("ped_a_hash", hashOf(p0.APublic()));
  put("ped_b_hash", hashOf(p0.BPublic()));
}

void ziggurat() {
  const ring::ZigguratTables& z = ring::Ziggurat();
  put("zig_kn_0_1_2_127", hexWord(z.kn[0]) + " " + hexWord(z.kn[1]) + " " + hexWord(z.kn[2]) + " " +
                              hexWord(z.kn[127]));
  put("zig_wn_0_127", floatBits(z.wn[0]) + " " + floatBits(z.wn[127]));
  put("zig_fn_0_1_127", floatBits(z.fn[0]) + " " + floatBits(z.fn[1]) + " " + floatBits(z.fn[127]));
  // The tables as little-endian bytes, 512 for each. Shifting them out one by one makes the
  // digests independent of the host's byte order.
  Bytes kn, wn, fn;
  for (int i = 0; i < 128; ++i) {
    uint32_t f, g;
    std::memcpy(&f, &z.wn[i], 4);
    std::memcpy(&g, &z.fn[i], 4);
    for (int b = 0; b < 4; ++b) {
      kn.push_back(static_cast<uint8_t>(z.kn[i] >> (8 * b)));
      wn.push_back(static_cast<uint8_t>(f >> (8 * b)));
      fn.push_back(static_cast<uint8_t>(g >> (8 * b)));
    }
  }
  put("zig_kn_sha256", hex(hash::Sha256(kn)));
  put("zig_wn_sha256", hex(hash::Sha256(wn)));
  put("zig_fn_sha256", hex(hash::Sha256(fn)));
}

// The first draws of party 0's Gaussian stream, slot by slot (a slot is 8 bytes of the chunk),
// up to the first tail: which path each attempt takes and the coefficient it gives.
void gaussianSlots(const kat::Seed& seed) {
  // Repeats the sampler's decisions by hand. k counts slots and coeffs counts accepted
  // coefficients; they drift apart, since a wedge test takes a second slot and a refused draw
  // gives no coefficient.
  const ring::ZigguratTables& z = ring::Ziggurat();
  const Bytes s = stream(seed, 1024);
  put("feld_p0_stream_0_15", hexAt(s, 0, 16));
  put("feld_p0_slot0_u", errors::Sprintf("%08x", buffer::GetLE<uint32_t>(s.data())));
  std::string walk;
  std::size_t k = 0;
  for (int coeffs = 0; coeffs < 6;) {
    const uint32_t u = buffer::GetLE<uint32_t>(s.data() + 8 * k);
    // One word serves three uses: the low 31 bits are the magnitude j, the lowest 7 of them also
    // choose the strip i, and the top bit is the sign. So 0x80000005 gives j = 5, i = 5, sign 1.
    const uint32_t j = u & 0x7FFFFFFF, i = u & 0x7F, sign = u >> 31;
    const double x = static_cast<double>(j) * static_cast<double>(z.wn[i]);
    if (!walk.empty()) walk += "; ";
    if (k == 0) put("feld_p0_slot0_x", errors::Sprintf("%.17g", x));
    bool accept = j < z.kn[i];
    // Strip 0 has no wedge: a miss there goes to the tail, which this walk does not follow, and
    // there would be no fn[i - 1] to read below.
    if (!accept && i == 0) fail("the walk reached a tail draw");
    walk += errors::Sprintf("%zu: i=%u s=%u %s", k, i, sign, accept ? "fast" : "wedge");
    if (!accept) {
      // The wedge test takes the slot after the draw's own. Its low 53 bits over 2^53 - 1 give a
      // number from 0 to 1, both ends possible.
      const uint64_t w = buffer::GetLE<uint64_t>(s.data() + 8 * (k + 1));
      const float uf = static_cast<float>(static_cast<double>(w & ((uint64_t{1} << 53) - 1)) /
                                          9007199254740991.0);
      // A height between fn[i] and fn[i - 1], in single precision with one rounding. Near a tie
      // the rounding decides the outcome, so the types and the order of operations matter here and
      // in the next line.
      const float sv = std::fmaf(z.fn[i - 1] - z.fn[i], uf, z.fn[i]);
      const float e = static_cast<float>(std::exp((-0.5 * x) * x));
      accept = sv < e;
      if (walk.find("U'") == std::string::npos)
        put("feld_p0_wedge", errors::Sprintf("x=%.17g U'=%s s=%s e=%s", x, floatBits(uf).c_str(),
                                             floatBits(sv).c_str(), floatBits(e).c_str()));
      walk += errors::Sprintf(" with slot %zu %s", k + 1, accept ? "accepted" : "rejected");
      // Steps over the slot the wedge test used, whether it accepted or not.
      ++k;
    }
    ++k;
    if (!accept) continue;
    // The bound applies to the scaled value before rounding; a draw beyond it is dropped and the
    // walk goes on at the next slot.
    if (x * dkg::kSigma > dkg::kBound) {
      walk += " beyond the bound";
      continue;
    }
    // Adding 0.5 and cutting off rounds to the nearest integer, as x is never negative: 2.7
    // becomes 3.2, then 3. The sign is shown apart, as s.
    const auto c = static_cast<uint64_t>(std::fma(dkg::kSigma, x, 0.5));
    walk += errors::Sprintf(" c=%llu", static_cast<unsigned long long>(c));
    ++coeffs;
  }
  put("feld_p0_walk", walk);
}

// Follows party 0 through the finished run: its Gaussian draws, its first commitment and share,
// then the sums of round 2. Whatever is transformed here is a copy or a new vector, so the run's
// own objects keep their values.
void feldmanSteps(const feldman::Run& run) {
  const ring::Ring& R = *run.params.R;
  const std::vector<dkg::Round1Output>& outs = run.round1;
  const kat::Seed& seed = run.seeds[0];
  gaussianSlots(seed);
  auto counting = std::make_shared<CountingPRNG>(sampling::NewKeyedPRNG(seed).value());
  ring::SamplerStats stats;
  ring::GaussianSampler g(counting, run.params.R, ring::DiscreteGaussian{dkg::kSigma, dkg::kBound},
                          false);
  g.SetStats(&stats);
  g.ReadNew();
  put("feld_p0_poly0_stream_bytes", counting->Count());
  // Thirteen more, 14 polynomials in all; the byte count and statistics put next cover all of
  // them.
  for (int k = 1; k < 14; ++k) g.ReadNew();
  put("feld_p0_gaussian_stats",
      errors::Sprintf("%llu %llu %llu %llu %llu",
                      static_cast<unsigned long long>(counting->Count()),
                      static_cast<unsigned long long>(stats.wedgeTests),
                      static_cast<unsigned long long>(stats.wedgeRejections),
                      static_cast<unsigned long long>(stats.tailIterations),
                      static_cast<unsigned long long>(stats.boundRejections)));
  const std::vector<PolyVector>& c = run.sessions[0].Coeffs();
  put("feld_p0_c0_0_first8", firstSigned(c[0][0].At(0), 8));
  put("feld_p0_c1_0_first8", firstSigned(c[1][0].At(0), 8));
  put("feld_p0_c0_0_residues_0_1", firstWords(c[0][0].At(0), 2));
  // CopyNew and not a plain copy, which would share its words: the transform in place would then
  // overwrite the session's coefficients.
  ring::Poly t = c[0][0].CopyNew();
  R.NTT(t, t);
  put("feld_p0_ntt_c0_0_0_3", firstWords(t.At(0), 4));
  put("feld_p0_commit0_0_0_3", firstWords(outs[0].Commits[0][0].At(0), 4));
  put("feld_p0_commit0_wire_24_31", hexAt(testutil::Wire(outs[0].Commits[0]), 24, 8));
  put("feld_p0_commits_hash_0", hashOf(outs[0].Commits[0]));
  put("feld_p0_share1_0_first8", firstSigned(outs[0].Shares.at(1)[0].At(0), 8));
  put("feld_p0_share1_wire_0_31", hexAt(testutil::Wire(outs[0].Shares.at(1)), 0, 32));
  put("feld_p0_shares_hash_1", hashOf(outs[0].Shares.at(1)));

  // Round 2 of party 0, step by step, beside the session's own results.
  PolyVector P = protocols::utils::zeroVector(R, dkg::kM);
  // Adds the constant-term commitments of all three parties, entry by entry.
  for (int a = 0; a < 3; ++a)
    for (int l = 0; l < dkg::kM; ++l) R.Add(P[l], outs[a].Commits[0][l], P[l]);
  put("feld_r2_sum0_0_3", firstWords(P[0].At(0), 4));
  // Out of Montgomery form first, then back to coefficients. Only entry 0 is taken further; the
  // other entries stay plain sums.
  R.IMForm(P[0], P[0]);
  put("feld_r2_sum0_imform_0_3", firstWords(P[0].At(0), 4));
  R.INTT(P[0], P[0]);
  put("feld_r2_sum0_coeffs_0_3", firstWords(P[0].At(0), 4));
  const dkg::Round2Output& r = run.round2[0];
  put("feld_r2_btilde0_0_3", firstWords(r.BTilde[0].At(0), 4));
  put("feld_r2_p0_secret_first8", firstSigned(r.SecretShare[0].At(0), 8));
  put("feld_r2_p0_secret_share_hash", hashOf(r.SecretShare));
  put("feld_r2_btilde_hash", hashOf(r.BTilde));
  // The check of sender 1's share at party 0: A * NTT(share) against C_0 + 1 * C_1.
  PolyVector L = protocols::utils::zeroVector(R, dkg::kM);
  // Only the left side is worked out here. The session compared both sides when the run was made,
  // and a mismatch would have ended the program there.
  protocols::utils::MatrixVectorMul(R, run.sessions[0].A(),
                                    protocols::utils::nttCopies(R, outs[1].Shares.at(0)), L);
  put("feld_r2_check_1_to_0", firstWords(L[0].At(0), 2));
}

// Reads everything from the finished run and recomputes no step, unlike the Feldman walk above.
void pedersenSteps(const pedersen::Run& run) {
  const std::vector<dkg2::Round1Output>& outs = run.round1;
  put("ped_p0_r0_0_first8", firstSigned(run.sessions[0].RCoeffs()[0][0].At(0), 8));
  put("ped_p0_commit0_0_0_3", firstWords(outs[0].Commits[0][0].At(0), 4));
  put("ped_p0_commit_digest", hex(outs[0].CommitDigest()));
  put("ped_p0_shares_hash_1", hashOf(outs[0].Shares.at(1)));
  put("ped_p0_blinds_hash_1", hashOf(outs[0].Blinds.at(1)));
  const dkg2::Round2Output& r = run.round2[0];
  put("ped_r2_bped0_0_3", firstWords(r.BPed[0].At(0), 4));
  put("ped_r2_b_ped_hash", hashOf(r.BPed));
}

// Takes the value out of a result, or ends the program with the error's text; the check must come
// before value().
template <class T>
T ok(errors::Result<T> r) {
  if (!r.ok()) fail(r.error().Text());
  return std::move(r).value();
}

// The whole report as the program writes it: its size and SHA-256, and the description
// member's line without its indentation.
void report(const char* name, const kat::ProgramInfo& program,
            errors::Result<kat::Json> (*entry)(int, int)) {
  const std::string text = ok(kat::ReportText(program, entry));
  // The first quote opens the first member's name, so this relies on the description being that
  // member and standing on one line. The cut ends before the newline.
  const std::size_t from = text.find('"');
  put((std::string(name) + "_description_line").c_str(),
      text.substr(from, text.find('\n', from) - from));
  // A view of the text's own bytes, without a copy; text must outlive it.
  const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  put((std::string(name) + "_report_bytes").c_str(), text.size());
  put((std::string(name) + "_report_sha256").c_str(), hex(hash::Sha256(b)));
}

// The accumulated digests for K = 4: the record of (1, 2), the digest of n = 2 and the final
// digest, folded here from the program's entries.
void accumulated(const char* name, errors::Result<kat::Json> (*entry)(int, int)) {
  const auto sha = [](const std::string& s) {
    return hex(hash::Sha256({reinterpret_cast<const uint8_t*>(s.data()), s.size()}));
  };
  std::string all;
  for (int n = 2; n <= 4; ++n) {
    std::string ofN;
    // A record is the entry's JSON and one newline. The order is part of the digest: n rising and,
    // within each n, t from 1 to n - 1.
    for (int t = 1; t < n; ++t) ofN += kat::IndentedJSON(entry(t, n).value(), 2) + "\n";
    // n = 2 has the single record (1, 2), so the size of ofN is that record's size.
    if (n == 2) {
      put((std::string(name) + "_acc_record_1_2_bytes").c_str(), ofN.size());
      put((std::string(name) + "_acc_n2").c_str(), sha(ofN));
    }
    // Joins the records themselves, not their digests: the final value hashes the text of all 1 +
    // 2 + 3 = 6 entries.
    all += ofN;
  }
  put((std::string(name) + "_acc_k4_all").c_str(), sha(all));
}

}  // namespace
}  // namespace dkgvec

namespace dkgvec {
namespace {

// Runs the (2, 3) entry of each protocol once and hands the finished runs to the steps that read
// them. The reports and accumulated digests at the end call the programs' own entry functions
// instead. A failed run or cross-check ends the program at once with status 1.
int guideValues() {
  const feldman::Run feld = ok(kat::RunEntry<feldman::Feldman>(2, 3));
  const pedersen::Run ped = ok(kat::RunEntry<pedersen::Pedersen>(2, 3));
  constants(*feld.params.R);
  seeds();
  blake2x();
  publicMatrix(feld.params, feld.sessions[0], ped.sessions[0]);
  ziggurat();
  feldmanSteps(feld);
  pedersenSteps(ped);
  report("feld", feldman::Program(), feldman::ReportEntry);
  report("ped", pedersen::Program(), pedersen::ReportEntry);
  accumulated("feld", feldman::ReportEntry);
  accumulated("ped", pedersen::ReportEntry);
  return 0;
}

}  // namespace
}  // namespace dkgvec

int main() { return dkgvec::guideValues(); }
