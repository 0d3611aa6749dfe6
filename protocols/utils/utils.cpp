#include "protocols/utils/utils.h"

#include <algorithm>

namespace protocols::utils {

void MatrixVectorMul(const ring::Ring& r, const PolyMatrix& M, const PolyVector& vec,
                     const PolyVector& result) {
  for (std::size_t i = 0; i < M.size(); ++i)
    for (std::size_t j = 0; j < M[i].size(); ++j)
      r.MulCoeffsMontgomeryThenAdd(M[i][j], vec[j], result[i]);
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
