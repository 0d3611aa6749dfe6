/*
 * Forms matrix-vector products over polynomial rings, samples the vectors and matrices that enter
 * them, and takes results back to coefficient form and rounds them. A product first tries to
 * describe each matrix row as raw pointers for a fused kernel, chosen by the active path, and
 * otherwise falls back to the ring's own multiply-and-add. Both routes add into the result, so the
 * caller must zero it first unless it wants a running sum.
 */
#include "protocols/utils/utils.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ringlib/ring/avx2_kernels.h"
#include "ringlib/ring/ifma_kernels.h"
#include "ringlib/ring/modq_path.h"
#include "ringlib/ring/vec_ops.h"

namespace dkgvec::protocols::utils {

namespace {
constexpr std::size_t kMaxFusedCols = 16;

// Row pointers of M[i][*], vec[*] and result[i] at one level, for ring::
// mulcoeffsmontgomerysumthenaddvec.
struct RowView {
  // The pointers borrow the polynomials' storage, so a view is valid only while none of them is
  // resized.
  const uint64_t* m[kMaxFusedCols];
  const uint64_t* v[kMaxFusedCols];
  uint64_t* c;
  std::size_t cols, n;
};

// Fills rv when every row is n words long and the kernel's bounds hold (q < 2^59, 1 to 16
// columns); otherwise false, and the product takes the ring's step-by-step calls.
bool viewRow(const ring::SubRing& s, std::size_t level, const structs::Vector<ring::Poly>& Mi,
             const PolyVector& vec, const ring::Poly& out, RowView& rv) {
  rv.cols = Mi.size();
  if (rv.cols == 0 || rv.cols > kMaxFusedCols || vec.size() < rv.cols) return false;
  if (s.Modulus >= (uint64_t{1} << 59)) return false;
  if (out.Coeffs.size() <= level) return false;
  // A missing first entry gives n = 0 here, and the loop below then rejects the row at j = 0.
  rv.n = Mi[0].Coeffs.size() > level ? Mi[0].Coeffs[level].size() : 0;
  if (out.Coeffs[level].size() < rv.n) return false;
  for (std::size_t j = 0; j < rv.cols; ++j) {
    if (Mi[j].Coeffs.size() <= level || vec[j].Coeffs.size() <= level) return false;
    // Matrix entries must agree exactly on n, while vector entries may be longer, their extra
    // words being ignored.
    if (Mi[j].Coeffs[level].size() != rv.n || vec[j].Coeffs[level].size() < rv.n) return false;
    rv.m[j] = Mi[j].Coeffs[level].data();
    rv.v[j] = vec[j].Coeffs[level].data();
  }
  rv.c = out.Coeffs[level].data();
  return true;
}
}  // namespace

void FusedRowProduct(const ring::SubRing& s, const uint64_t* const* m, const uint64_t* const* v,
                     std::size_t cols, uint64_t* c, std::size_t n) {
  const ring::ModQPath path = ring::ActiveModQPath();
  if (path == ring::ModQPath::kIfma)
    ring::mulcoeffsmontgomerysumthenaddvecIfma(m, v, cols, c, n, s.Modulus, s.MRedConstant,
                                               s.BRedConstant);
  else if (path == ring::ModQPath::kAvx2Fma)
    ring::mulcoeffsmontgomerysumthenaddvecAvx2(m, v, cols, c, n, s.Modulus, s.MRedConstant,
                                               s.BRedConstant);
  else
    ring::mulcoeffsmontgomerysumthenaddvec(m, v, cols, c, n, s.Modulus, s.MRedConstant,
                                           s.BRedConstant);
}

// Adds M*vec to result, which must hold at least M.size() polynomials. Keeping the old contents is
// what lets commitInto add a second product onto the first.
void MatrixVectorMul(const ring::Ring& r, const PolyMatrix& M, const PolyVector& vec,
                     PolyVector& result) {
  const auto levels = static_cast<std::size_t>(r.Level() + 1);
  for (std::size_t i = 0; i < M.size(); ++i) {
    RowView views[4];
    bool fused = levels <= 4 && r.SubRings.size() >= levels;
    // Every level is checked before any product is written. Were a level to fail after an earlier
    // one had been added, the fallback would add that earlier level a second time.
    for (std::size_t l = 0; fused && l < levels; ++l)
      fused = viewRow(r.SubRings[l], l, M[i], vec, result[i], views[l]);
    if (fused) {
      for (std::size_t l = 0; l < levels; ++l) {
        const RowView& w = views[l];
        FusedRowProduct(r.SubRings[l], w.m, w.v, w.cols, w.c, w.n);
      }
      continue;
    }
    for (std::size_t j = 0; j < M[i].size(); ++j)
      r.MulCoeffsMontgomeryThenAdd(M[i][j], vec[j], result[i]);
  }
}

namespace {
// The Montgomery factor put on here is the one a later Montgomery product removes, so only one
// operand of such a product should carry it.
ring::Poly draw(const ring::Ring& r, ring::Sampler& sampler, bool NTT, bool montgomery) {
  ring::Poly p = sampler.ReadNew();
  if (NTT) r.NTT(p, p);
  if (montgomery) r.MForm(p, p);
  return p;
}
}  // namespace

PolyVector SamplePolyVector(const ring::Ring& r, int64_t length, ring::Sampler& sampler, bool NTT,
                            bool montgomery) {
  std::vector<ring::Poly> v;
  // A negative length is clamped because the cast would turn it into a huge reservation; the loop
  // then yields an empty vector.
  v.reserve(static_cast<std::size_t>(std::max<int64_t>(length, 0)));
  for (int64_t i = 0; i < length; ++i) v.push_back(draw(r, sampler, NTT, montgomery));
  return PolyVector(std::move(v));
}

// Entries are drawn row by row, left to right, from one stream. With a keyed generator this order
// is part of the result: changing it would give a different matrix for the same key.
PolyMatrix SamplePolyMatrix(const ring::Ring& r, int64_t rows, int64_t cols, ring::Sampler& sampler,
                            bool NTT, bool montgomery) {
  std::vector<PolyVector> m;
  m.reserve(static_cast<std::size_t>(std::max<int64_t>(rows, 0)));
  for (int64_t i = 0; i < rows; ++i)
    m.push_back(SamplePolyVector(r, cols, sampler, NTT, montgomery));
  return PolyMatrix(std::move(m));
}

void ConvertVectorFromNTT(const ring::Ring& r, PolyVector& vec) {
  for (ring::Poly& p : vec) {
    // Expects input that carries the Montgomery factor; a plain vector would come out scaled by
    // the factor's inverse.
    r.IMForm(p, p);
    r.INTT(p, p);
  }
}

// Divides the first row by 2^roundingVal, rounding to nearest with ties upward: for roundingVal =
// 3, half is 4, so 11 gives 15 >> 3 = 1 and 12 gives 16 >> 3 = 2. The sum with half must fit in 64
// bits, and the quotients are not reduced by the new ring's modulus.
ring::Poly RoundCoefficients(const ring::Ring&, const ring::Ring& newRing, const ring::Poly& poly,
                             uint64_t roundingVal) {
  ring::Poly out = newRing.NewPoly();
  if (poly.Coeffs.empty()) return out;
  const std::span<const uint64_t> in = poly.At(0);
  const std::span<uint64_t> dst = out.At(0);
  // A row longer than the new degree is cut to it rather than written past the end.
  const std::size_t n = std::min(in.size(), dst.size());
  // Zero needs its own branch, since roundingVal - 1 would wrap and make the shift undefined.
  // Shifts of 64 or more are undefined too, so they leave out as NewPoly made it.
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
  std::vector<ring::Poly> out;
  out.reserve(v.size());
  for (const ring::Poly& p : v) out.push_back(RoundCoefficients(r, newRing, p, roundingVal));
  return PolyVector(std::move(out));
}

}  // namespace dkgvec::protocols::utils
