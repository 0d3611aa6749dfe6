#include "ringlib/ring/sampler_gaussian.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/utils/bignum/bignum.h"
#include "ringlib/utils/buffer/words.h"

namespace dkgvec::ring {

namespace {

constexpr std::size_t kChunk = 1024;
constexpr double kR = 3.442619855899;
constexpr double kInvR = 0.29047645161474317;   // nearest double to 1/kR
constexpr double kMask53 = 9007199254740991.0;  // 2^53 - 1

inline uint32_t loadLE32(const uint8_t* p) { return buffer::GetLE<uint32_t>(p); }
inline uint64_t loadLE64(const uint8_t* p) { return buffer::GetLE<uint64_t>(p); }
// In [0, 1].
inline double uniformFraction(uint64_t w) {
  return static_cast<double>(w & ((uint64_t{1} << 53) - 1)) / kMask53;
}

// The fill's chunk of stream and its position; every 8-byte read first refills an exhausted
// chunk with one 1024-byte Read.
struct Stream {
  const baseSampler& base;
  std::array<uint8_t, kChunk> buf;
  std::size_t ptr = 0;

  explicit Stream(const baseSampler& b) : base(b) {
    base.readFull(buf);
    if (base.stats) ++base.stats->chunks;
  }
  const uint8_t* slot() {
    if (ptr == kChunk) {
      base.readFull(buf);
      ptr = 0;
      if (base.stats) ++base.stats->chunks, ++base.stats->refills;
    }
    const uint8_t* s = buf.data() + ptr;
    ptr += 8;
    return s;
  }
};

struct Deviate {
  double x;       // >= 0
  uint32_t sign;  // 1: positive
};

// The strips' rare cases: the tail beyond r (i = 0) and the wedge test, each reading further
// slots. Returns true with the deviate in x, or false when the wedge rejects the attempt.
[[gnu::noinline]] bool slowPath(Stream& st, const ZigguratTables& z, uint32_t i, double& x) {
  SamplerStats* stats = st.base.stats;
  if (i == 0) {
    double a;
    for (;;) {
      if (stats) ++stats->tailIterations;
      const uint64_t w1 = loadLE64(st.slot());
      const uint64_t w2 = loadLE64(st.slot());
      a = std::log(uniformFraction(w1));
      x = -(a * kInvR);
      const double y = -std::log(uniformFraction(w2));
      if (x * x <= y + y) break;
    }
    x = std::fma(-a, kInvR, kR);
    return true;
  }
  // Wedge between strips i - 1 and i, in single precision.
  if (stats) ++stats->wedgeTests;
  const uint64_t w = loadLE64(st.slot());
  const float uf = static_cast<float>(uniformFraction(w));
  const float s = std::fmaf(z.fn[i - 1] - z.fn[i], uf, z.fn[i]);
  if (s < static_cast<float>(std::exp((-0.5 * x) * x))) return true;
  if (stats) ++stats->wedgeRejections;
  return false;
}

// A standard normal deviate, as its magnitude and sign.
inline Deviate normFloat64(Stream& st, const ZigguratTables& z) {
  for (;;) {
    const uint32_t u = loadLE32(st.slot());  // bytes 4..7 of the slot are skipped
    const uint32_t j = u & 0x7FFFFFFF;
    const uint32_t i = u & 0x7F;
    const uint32_t sign = u >> 31;
    double x = static_cast<double>(j) * static_cast<double>(z.wn[i]);
    if (j < z.kn[i] || slowPath(st, z, i, x)) return {x, sign};
  }
}

// c for sign 1, else -c mod q (0 for c = 0); c < q. Without a branch: the sign is a coin flip
// per coefficient, and a branch on it is mispredicted every other time.
inline uint64_t signedResidue(uint32_t sign, uint64_t c, uint64_t q) {
  const uint64_t negated = (q - c) & (0 - static_cast<uint64_t>(c != 0));
  const uint64_t keep = 0 - static_cast<uint64_t>(sign & 1);
  return (c & keep) | (negated & ~keep);
}

// A uniform integer in [0, d), read straight from the generator: ceil(b/8) big-endian bytes
// with the first byte masked to the top bits of d - 1, retried until below d.
bignum::Int uniformBelow(sampling::PRNG& prng, const bignum::Int& d) {
  const bignum::Int dm1 = d - 1;
  const std::size_t b = dm1 == 0 ? 0 : mpz_sizeinbase(dm1.get_mpz_t(), 2);
  if (b == 0) return 0;
  const std::size_t nbytes = (b + 7) / 8;
  const unsigned topBits = b % 8 == 0 ? 8 : static_cast<unsigned>(b % 8);
  std::vector<uint8_t> bytes(nbytes);
  for (;;) {
    buffer::IOResult r = prng.Read(bytes);
    if (r.err || r.n != static_cast<int64_t>(nbytes)) errors::Panic("error: crypto/rand/bigint");
    bytes[0] &= static_cast<uint8_t>((1u << topBits) - 1);
    bignum::Int v;
    mpz_import(v.get_mpz_t(), nbytes, 1, 1, 0, 0, bytes.data());
    if (v < d) return v;
  }
}

// The shortest decimal text that reads back to v (finite): the shortest digits, written plainly
// or with an exponent that has neither a plus sign nor leading zeros ("1e-7", "1e21"),
// whichever is shorter, the plain form on a tie.
void appendDouble(std::string& out, double v) {
  char plain[400];  // the longest plain form, of the smallest subnormal, has 327 characters
  char sci[32];
  const char* plainEnd =
      std::to_chars(plain, plain + sizeof(plain), v, std::chars_format::fixed).ptr;
  const char* sciEnd = std::to_chars(sci, sci + sizeof(sci), v, std::chars_format::scientific).ptr;
  const std::string_view fixed(plain, static_cast<std::size_t>(plainEnd - plain));
  const std::string_view s(sci, static_cast<std::size_t>(sciEnd - sci));
  const std::size_t e = s.find('e');
  std::string exponential(s.substr(0, e + 1));
  std::string_view digits = s.substr(e + 1);
  if (digits.front() == '-') exponential += '-';
  if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  exponential += digits;
  out += fixed.size() <= exponential.size() ? std::string(fixed) : exponential;
}

}  // namespace

const ZigguratTables& Ziggurat() {
  static const ZigguratTables tables = [] {
    ZigguratTables z{};
    double d = kR, t = kR;
    const double v = 9.91256303526217e-3;
    const double m = 2147483648.0;
    const double p = v / std::exp((-0.5 * d) * d);
    z.kn[0] = static_cast<uint32_t>((d / p) * m);
    z.kn[1] = 0;
    z.wn[0] = static_cast<float>(p / m);
    z.wn[127] = static_cast<float>(d / m);
    z.fnDouble[0] = 1.0;
    z.fnDouble[127] = std::exp((-0.5 * d) * d);
    z.fn[0] = 1.0f;
    z.fn[127] = static_cast<float>(z.fnDouble[127]);
    for (int i = 126; i >= 1; --i) {
      d = std::sqrt(-2 * std::log(v / d + std::exp((-0.5 * d) * d)));
      z.kn[i + 1] = static_cast<uint32_t>((d / t) * m);
      t = d;
      z.fnDouble[i] = std::exp((-0.5 * d) * d);
      z.fn[i] = static_cast<float>(z.fnDouble[i]);
      z.wn[i] = static_cast<float>(d / m);
    }
    return z;
  }();
  return tables;
}

errors::Result<std::string> DiscreteGaussian::MarshalJSON() const {
  for (double v : {Sigma, Bound})
    if (!std::isfinite(v)) return errors::Error(errors::Sprintf("json: unsupported value: %g", v));
  std::string out = "{\"Type\":\"DiscreteGaussian\"";
  if (Sigma != 0) {
    out += ",\"Sigma\":";
    appendDouble(out, Sigma);
  }
  if (Bound != 0) {
    out += ",\"Bound\":";
    appendDouble(out, Bound);
  }
  out += "}";
  return out;
}

std::shared_ptr<GaussianSampler> NewGaussianSampler(std::shared_ptr<sampling::PRNG> prng,
                                                    std::shared_ptr<const Ring> baseRing,
                                                    DiscreteGaussian X, bool montgomery) {
  return std::make_shared<GaussianSampler>(std::move(prng), std::move(baseRing), X, montgomery);
}

std::shared_ptr<Sampler> GaussianSampler::AtLevel(int64_t level) const {
  return std::make_shared<GaussianSampler>(base_->prng, base_->ringAtLevel(level), xe_,
                                           montgomery_);
}

template <class Store, class StoreBig>
void GaussianSampler::fill(Poly& pol, Store store, StoreBig storeBig) {
  const Ring& r = *base_->baseRing;
  base_->checkShape(pol);
  const auto n = static_cast<std::size_t>(r.N());
  const double sigma = xe_.Sigma, bound = xe_.Bound;
  Stream st(*base_);
  const ZigguratTables& zig = Ziggurat();
  if (sigma > 9007199254740992.0 && bound > 1.8446744073709552e19) {
    const bignum::Int boundInt(bound);  // truncates toward zero
    for (std::size_t k = 0; k < n; ++k) {
      bignum::Int v;
      uint32_t sign;
      do {
        const Deviate dv = normFloat64(st, zig);
        sign = dv.sign;
        v = bignum::Int(std::fma(sigma, dv.x, 0.5));
        const bignum::Int d = v >> 53;
        if (d > 0) v += uniformBelow(*base_->prng, d);
        if (v > boundInt && base_->stats) ++base_->stats->boundRejections;
      } while (v > boundInt);
      storeBig(k, sign == 1 ? bignum::Int(v) : bignum::Int(-v));
    }
    return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    Deviate dv = normFloat64(st, zig);
    while (dv.x * sigma > bound) {  // the bound test uses the rounded product
      if (base_->stats) ++base_->stats->boundRejections;
      dv = normFloat64(st, zig);
    }
    const auto c = static_cast<uint64_t>(std::fma(sigma, dv.x, 0.5));
    store(k, dv.sign, c);
  }
}

void GaussianSampler::Read(Poly& pol) {
  const Ring& r = *base_->baseRing;
  const int64_t level = r.Level();
  // Rows and moduli looked up once, not per coefficient.
  std::vector<std::pair<uint64_t*, uint64_t>> rows;
  base_->checkShape(pol);
  uint64_t smallest = ~uint64_t{0};
  for (int64_t j = 0; j <= level; ++j) {
    rows.emplace_back(pol.Coeffs[j].data(), r.SubRings[j].Modulus);
    smallest = std::min(smallest, r.SubRings[j].Modulus);
  }
  const auto storeBig = [&](std::size_t k, const bignum::Int& v) {
    for (int64_t j = 0; j <= level; ++j) {
      bignum::Int m;
      mpz_fdiv_r(m.get_mpz_t(), v.get_mpz_t(), bignum::NewInt(r.SubRings[j].Modulus).get_mpz_t());
      pol.Coeffs[j][k] = bignum::Uint64(m);
    }
  };
  // A sample is at most Bound; only a Bound that reaches some modulus needs the reduction.
  if (xe_.Bound < static_cast<double>(smallest))
    fill(
        pol,
        [&](std::size_t k, uint32_t sign, uint64_t c) {
          for (const auto& [row, q] : rows) row[k] = signedResidue(sign, c, q);
        },
        storeBig);
  else
    fill(
        pol,
        [&](std::size_t k, uint32_t sign, uint64_t c) {
          for (const auto& [row, q] : rows) row[k] = signedResidue(sign, c % q, q);
        },
        storeBig);
  if (montgomery_) r.MForm(pol, pol);
}

void GaussianSampler::ReadAndAdd(Poly& pol) {
  const Ring& r = *base_->baseRing;
  Poly tmp = r.NewPoly();
  Read(tmp);
  r.Add(pol, tmp, pol);
}

Poly GaussianSampler::ReadNew() {
  Poly p = base_->baseRing->NewPoly();
  Read(p);
  return p;
}

}  // namespace dkgvec::ring
