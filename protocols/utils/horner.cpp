/*
 * Evaluates a polynomial in x whose coefficients are vectors of ring polynomials, from the highest
 * power down by acc <- acc * x + next. Shapes and modulus are tested with fusable first: if they
 * fit, one row is gathered from every coefficient vector and the whole chain is folded word by
 * word, otherwise the chain advances one vector at a time through the helpers of coeffs.cpp. The
 * multi-point functions share pointsPass, which chooses a kernel for the processor and may refuse
 * its input; hornerEvalPoints then falls back to hornerEval, while hornerEvalNTTPoints hands the
 * refusal to its caller.
 */
#include "protocols/utils/horner.h"

#include <array>

#include "protocols/utils/coeffs.h"
#include "ringlib/ring/avx2_kernels.h"
#include "ringlib/ring/ifma_kernels.h"
#include "ringlib/ring/modq_path.h"
#include "ringlib/ring/vec_ops.h"

namespace dkgvec::protocols::utils {

namespace {
// True when every listed polynomial has at least `rows` rows of exactly n words, so that the
// fused Horner steps can run over whole rows. (q - 1) < 2^63 keeps every CRed exact.
bool fusable(const std::vector<PolyVector>& vs, std::size_t length, std::size_t rows, std::size_t n,
             uint64_t q) {
  if (q < 2 || q >= (uint64_t{1} << 63)) return false;
  for (const PolyVector& v : vs) {
    // A longer vector passes, since the callers index only its first `length` polynomials.
    if (v.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
      if (v[i].Coeffs.size() < rows) return false;
      for (std::size_t j = 0; j < rows; ++j)
        if (v[i].Coeffs[j].size() != n) return false;
    }
  }
  return true;
}
}  // namespace

PolyVector hornerEvalNTT(const ring::Ring& r, const std::vector<PolyVector>& C,
                         const bignum::Int& x, const bignum::Int& q, std::size_t length) {
  // Only the shape matters here: the call below overwrites these words or clears them itself.
  PolyVector rt = zeroVector(r, length);
  hornerEvalNTTInto(r, C, x, q, length, rt);
  return rt;
}

void hornerEvalNTTInto(const ring::Ring& r, const std::vector<PolyVector>& C, const bignum::Int& x,
                       const bignum::Int& q, std::size_t length, PolyVector& rt) {
  hornerEvalNTTIntoChecked(r, C, x, q, length, rt);
}

bool hornerEvalNTTIntoChecked(const ring::Ring& r, const std::vector<PolyVector>& C,
                              const bignum::Int& x, const bignum::Int& q, std::size_t length,
                              PolyVector& rt) {
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  // Both conversions can panic, and they run before rt is written.
  const uint64_t xw = coefficientWord(x), qw = modulusWord(q);
  // The fused steps need every level's modulus to be q, as Add uses the ring's moduli.
  bool oneModulus = true;
  for (std::size_t j = 0; j < rows; ++j) oneModulus &= r.SubRings[j].Modulus == qw;
  // C must be non-empty because C.size() - 1 below would wrap around. An empty C takes the
  // stepwise path, which leaves rt at zero.
  if (!C.empty() && oneModulus && fusable(C, length, rows, static_cast<std::size_t>(r.N()), qw)) {
    const std::array<uint64_t, 2>& bred = r.SubRings[0].BRedConstant;
    // Depends only on the number of steps, x and q, so one schedule serves every row. With 63
    // vectors there are 62 multiply-and-add steps, as the top one starts the chain.
    const std::vector<uint8_t> schedule = ring::hornerlazyschedule(C.size() - 1, xw, qw);
    std::vector<std::span<const uint64_t>> in(C.size());
    bool reduced = true;
    for (std::size_t l = 0; l < length; ++l) {
      for (std::size_t j = 0; j < rows; ++j) {
        const std::span<uint64_t> a = rt[l].At(j);
        const std::size_t n = a.size();
        for (std::size_t k = 0; k < C.size(); ++k) in[k] = C[k][l].At(j);
        // With reduced words every step of the chain is exact arithmetic mod q.
        if (ring::hornerlazyvec(a, in, xw, qw, bred, schedule)) continue;
        // One refused row makes the verdict false for the whole call, even if the later rows pass.
        // The loop below recomputes the full row from the inputs, so nothing the kernel left in a
        // survives.
        reduced = false;
        for (std::size_t i = 0; i < n; ++i) {
          // Example with words 1, 2, 3 for k = 0, 1, 2 and x = 33 under a large q: acc starts at
          // 3, becomes 3 * 33 + 2 = 101, then 101 * 33 + 1 = 3334, which equals 1 + 2 * 33 + 3 *
          // 33^2.
          uint64_t acc = ring::CRed(in.back()[i], qw);
          for (std::size_t k = C.size() - 1; k-- > 0;)
            acc = ring::MulModThenAdd(acc, xw, in[k][i], qw, bred);
          a[i] = acc;
        }
      }
    }
    return reduced;
  }
  // Step by step from zero.
  zeroAll(rt);
  // The test runs before the decrement, so k goes from C.size() - 1 down to 0 without the unsigned
  // index wrapping.
  for (std::size_t k = C.size(); k-- > 0;) {
    for (std::size_t l = 0; l < length; ++l) {
      // Skipped on the first pass, when rt is still zero and the product would change nothing.
      if (k + 1 < C.size()) polyMulScalarNTT(r, rt[l], x, q);
      r.Add(rt[l], C[k][l], rt[l]);
    }
  }
  return false;
}

namespace {
// Row 0 of sum_k vs[k][i] * x^k mod q for i < length at every point x of xs, through
// ring::hornerlazyvecpoints, into fresh vectors of r's shape; false where that pass does not
// apply. In: vs non-empty and fusable over one row.
bool pointsPass(const ring::Ring& r, const std::vector<PolyVector>& vs,
                std::span<const uint64_t> xs, std::size_t length, uint64_t q,
                const std::array<uint64_t, 2>& bred, std::vector<PolyVector>& out) {
  // The IFMA and AVX2 FMA kernels, where they run, give the scalar kernel's words and need no
  // schedule.
  const ring::ModQPath path = ring::ActiveModQPath();
  const auto n = static_cast<std::size_t>(r.N());
  // At most one of the two flags is true, as both compare the same path. Each also needs an odd q
  // below its kernel's bound and a whole number of vectors per row, 8 words for IFMA and 4 for
  // AVX2: n = 12 would suit only the latter. If neither holds, the scalar kernel runs.
  const bool ifma = path == ring::ModQPath::kIfma && q < ring::kIfmaTransformModulusBound &&
                    q % 2 == 1 && n % 8 == 0;
  const bool avx2 = path == ring::ModQPath::kAvx2Fma && q < ring::kAvx2TransformModulusBound &&
                    q % 2 == 1 && n % 4 == 0;
  std::vector<std::vector<uint8_t>> schedules;
  schedules.reserve(ifma || avx2 ? 0 : xs.size());
  // A schedule depends on x, so the scalar kernel needs one per point, in the order of xs.
  if (!ifma && !avx2)
    for (const uint64_t x : xs) schedules.push_back(ring::hornerlazyschedule(vs.size() - 1, x, q));
  out.clear();
  out.reserve(xs.size());
  for (std::size_t p = 0; p < xs.size(); ++p) out.push_back(zeroVector(r, length));
  std::vector<std::span<const uint64_t>> in(vs.size());
  std::vector<std::span<uint64_t>> outs(xs.size());
  for (std::size_t l = 0; l < length; ++l) {
    for (std::size_t k = 0; k < vs.size(); ++k) in[k] = vs[k][l].At(0);
    for (std::size_t p = 0; p < xs.size(); ++p) outs[p] = out[p][l].At(0);
    if (ifma) {
      // A refusal at any polynomial abandons the whole batch, with the earlier ones already
      // written to out. Callers must discard out on false.
      if (!ring::hornerpointsIfma(outs, in, xs, q)) return false;
    } else if (avx2) {
      if (!ring::hornerpointsAvx2(outs, in, xs, q)) return false;
    } else if (!ring::hornerlazyvecpoints(outs, in, xs, q, bred, schedules)) {
      return false;
    }
  }
  return true;
}
}  // namespace

bool hornerEvalNTTPoints(const ring::Ring& r, const std::vector<PolyVector>& C,
                         std::span<const uint64_t> xs, std::size_t length,
                         std::vector<PolyVector>& out) {
  // A ring of more than one level is refused because pointsPass fills row 0 only.
  if (C.empty() || r.Level() != 0 || r.SubRings.empty()) return false;
  const uint64_t q = r.SubRings[0].Modulus;
  if (!fusable(C, length, 1, static_cast<std::size_t>(r.N()), q)) return false;
  return pointsPass(r, C, xs, length, q, r.SubRings[0].BRedConstant, out);
}

std::vector<PolyVector> hornerEvalPoints(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                                         std::span<const uint64_t> xs, const bignum::Int& q,
                                         std::size_t length) {
  std::vector<PolyVector> out;
  const uint64_t qw = modulusWord(q);
  // The order of the tests matters: pointsPass relies on a non-empty list and on the shapes
  // fusable has confirmed.
  if (!coeffs.empty() && fusable(coeffs, length, 1, static_cast<std::size_t>(r.N()), qw) &&
      pointsPass(r, coeffs, xs, length, qw, barrettConstantFor(r, qw), out))
    return out;
  // A refused pass may have left partial results here.
  out.clear();
  out.reserve(xs.size());
  for (const uint64_t x : xs) out.push_back(hornerEval(r, coeffs, bignum::NewInt(x), q, length));
  return out;
}

PolyVector hornerEval(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                      const bignum::Int& x, const bignum::Int& q, std::size_t length) {
  PolyVector result = zeroVector(r, length);
  // Precedes the conversion of x and q, so an empty list never panics over them, and it keeps
  // coeffs.size() - 1 from wrapping.
  if (coeffs.empty()) return result;
  const std::size_t last = coeffs.size() - 1;
  const uint64_t xw = coefficientWord(x), qw = modulusWord(q);
  // One row is asked for because only row 0 is evaluated, on either path; further rows of the
  // result stay zero.
  if (fusable(coeffs, length, 1, static_cast<std::size_t>(r.N()), qw)) {
    const std::array<uint64_t, 2> bred = barrettConstantFor(r, qw);
    const std::vector<uint8_t> schedule = ring::hornerlazyschedule(last, xw, qw);
    std::vector<std::span<const uint64_t>> in(coeffs.size());
    for (std::size_t i = 0; i < length; ++i) {
      const std::span<uint64_t> a = result[i].At(0);
      const std::size_t n = a.size();
      for (std::size_t k = 0; k <= last; ++k) in[k] = coeffs[k][i].At(0);
      if (ring::hornerlazyvec(a, in, xw, qw, bred, schedule)) continue;
      for (std::size_t e = 0; e < n; ++e) {
        // Starting from zero sends the top word through an exact step too, so it need not be
        // reduced beforehand: with q = 17 and a top word of 40, the first acc is 6.
        uint64_t acc = 0;
        for (std::size_t k = last + 1; k-- > 0;)
          acc = ring::MulAddModExact(acc, xw, in[k][e], qw, bred);
        a[e] = acc;
      }
    }
    return result;
  }
  // Handles absent or short rows as well: polyAddCoeffwise adds nothing for an absent row and
  // stops at the end of a short one.
  for (std::size_t k = last + 1; k-- > 0;) {
    for (std::size_t i = 0; i < length; ++i) {
      if (k < last) polyMulScalar(r, result[i], x, q);
      polyAddCoeffwise(r, result[i], coeffs[k][i], q);
    }
  }
  return result;
}

}  // namespace dkgvec::protocols::utils
