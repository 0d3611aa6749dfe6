#include "protocols/utils/utils.h"

#include "ringlib/ring/modular_reduction.h"

#include <algorithm>
#include <array>

namespace protocols::utils {

namespace {
constexpr std::size_t kMaxFusedCols = 16;

// Row pointers of M[i][*], vec[*] and result[i] at one level, when every row is n words long
// and the lazy sums below cannot overflow; otherwise nothing.
struct RowView {
  const uint64_t* m[kMaxFusedCols];
  const uint64_t* v[kMaxFusedCols];
  uint64_t* c;
  std::size_t cols, n;
};

bool viewRow(const ring::SubRing& s, std::size_t level, const structs::Vector<ring::Poly>& Mi,
             const PolyVector& vec, const ring::Poly& out, RowView& rv) {
  rv.cols = Mi.size();
  if (rv.cols == 0 || rv.cols > kMaxFusedCols || vec.size() < rv.cols) return false;
  // c + cols terms each below 2q stay below 2^64.
  if (s.Modulus >= (uint64_t{1} << 59)) return false;
  if (out.Coeffs.size() <= level) return false;
  rv.n = Mi[0].Coeffs.size() > level ? Mi[0].Coeffs[level].size() : 0;
  if (out.Coeffs[level].size() < rv.n) return false;
  for (std::size_t j = 0; j < rv.cols; ++j) {
    if (Mi[j].Coeffs.size() <= level || vec[j].Coeffs.size() <= level) return false;
    if (Mi[j].Coeffs[level].size() != rv.n || vec[j].Coeffs[level].size() < rv.n) return false;
    rv.m[j] = Mi[j].Coeffs[level].data();
    rv.v[j] = vec[j].Coeffs[level].data();
  }
  rv.c = out.Coeffs[level].data();
  return true;
}

// result word = (c + sum_j m_j*v_j*2^-64) mod q. When c is reduced this is exactly what the
// chain of MulCoeffsMontgomeryThenAdd calls gives (each step reduced, so the chain is exact
// arithmetic mod q). The products are summed whole, T = sum_j m_j*v_j < cols*q*2^64 < 2^127
// (one factor of each below q, as for MRed; q < 2^59, cols <= 16), and T*2^-64 is taken once:
// hi(T) + q - hi(lo(T)*q^-1*q) is congruent to it and below 17q, so c plus it stays below 2^64
// and one BRedAdd reduces it.
void mulRowLazy(const ring::SubRing& s, const RowView& rv) {
  const uint64_t q = s.Modulus, mred = s.MRedConstant;
  const std::array<uint64_t, 2> bred = s.BRedConstant;
  for (std::size_t e = 0; e < rv.n; ++e) {
    uint64_t acc = rv.c[e];
    if (acc < q) {
      ring::u128 t = 0;
      for (std::size_t j = 0; j < rv.cols; ++j) t += ring::mul128(rv.m[j][e], rv.v[j][e]);
      const uint64_t h = ring::hi64(ring::mul128(ring::lo64(t) * mred, q));
      acc = ring::BRedAdd(acc + ring::hi64(t) + q - h, q, bred);
    } else {
      // An unreduced accumulator: the step-by-step reductions themselves.
      for (std::size_t j = 0; j < rv.cols; ++j)
        acc = ring::CRed(acc + ring::MRed(rv.m[j][e], rv.v[j][e], q, mred), q);
    }
    rv.c[e] = acc;
  }
}
}  // namespace

void MatrixVectorMul(const ring::Ring& r, const PolyMatrix& M, const PolyVector& vec,
                     const PolyVector& result) {
  const auto levels = static_cast<std::size_t>(r.Level() + 1);
  for (std::size_t i = 0; i < M.size(); ++i) {
    RowView views[4];
    bool fused = levels <= 4 && r.SubRings.size() >= levels;
    for (std::size_t l = 0; fused && l < levels; ++l)
      fused = viewRow(r.SubRings[l], l, M[i], vec, result[i], views[l]);
    if (fused) {
      for (std::size_t l = 0; l < levels; ++l) mulRowLazy(r.SubRings[l], views[l]);
      continue;
    }
    for (std::size_t j = 0; j < M[i].size(); ++j)
      r.MulCoeffsMontgomeryThenAdd(M[i][j], vec[j], result[i]);
  }
}

namespace {
ring::Poly draw(const ring::Ring& r, ring::Sampler& sampler, bool NTT, bool montgomery) {
  ring::Poly p = sampler.ReadNew();
  if (NTT) r.NTT(p, p);
  if (montgomery) r.MForm(p, p);
  return p;
}
}  // namespace

PolyVector SamplePolyVector(const ring::Ring& r, int64_t length, ring::Sampler& sampler, bool NTT,
                            bool montgomery) {
  PolyVector v;
  for (int64_t i = 0; i < length; ++i) v.PushBack(draw(r, sampler, NTT, montgomery));
  return v;
}

PolyMatrix SamplePolyMatrix(const ring::Ring& r, int64_t rows, int64_t cols, ring::Sampler& sampler,
                            bool NTT, bool montgomery) {
  PolyMatrix m;
  for (int64_t i = 0; i < rows; ++i) m.PushBack(SamplePolyVector(r, cols, sampler, NTT, montgomery));
  return m;
}

void ConvertVectorFromNTT(const ring::Ring& r, const PolyVector& vec) {
  for (const ring::Poly& p : vec) {
    r.IMForm(p, p);
    r.INTT(p, p);
  }
}

ring::Poly RoundCoefficients(const ring::Ring&, const ring::Ring& newRing, const ring::Poly& poly,
                             uint64_t roundingVal) {
  ring::Poly out = newRing.NewPoly();
  if (poly.Coeffs.empty()) return out;
  const std::span<const uint64_t> in = poly.At(0);
  const std::span<uint64_t> dst = out.At(0);
  // A row longer than the new degree is cut to it rather than written past the end.
  const std::size_t n = std::min(in.size(), dst.size());
  if (roundingVal == 0) {
    std::copy_n(in.begin(), n, dst.begin());
  } else if (roundingVal < 64) {
    const uint64_t half = uint64_t{1} << (roundingVal - 1);
    for (std::size_t i = 0; i < n; ++i) dst[i] = (in[i] + half) >> roundingVal;
  }
  return out;
}

PolyVector RoundVector(const ring::Ring& r, const ring::Ring& newRing, const PolyVector& v,
                       uint64_t roundingVal) {
  PolyVector out;
  for (const ring::Poly& p : v) out.PushBack(RoundCoefficients(r, newRing, p, roundingVal));
  return out;
}

}  // namespace protocols::utils
