#include "protocols/utils/coeffs.h"

#include <algorithm>
#include <array>

#include "ringlib/ring/modular_reduction.h"

namespace protocols::utils {

namespace {
// Both operands fit in a word here, so 128-bit products give the exact residues.
uint64_t word(const bignum::Int& x) {
  if (x < 0 || mpz_sizeinbase(x.get_mpz_t(), 2) > 64)
    errors::Panic("coefficient arithmetic: operand does not fit in 64 bits");
  return bignum::Uint64(x);
}

uint64_t modulusWord(const bignum::Int& q) {
  if (q < 2) errors::Panic("coefficient arithmetic: modulus below 2");
  return word(q);
}

// floor(2^128/q) for the last modulus seen: the protocols use one modulus throughout.
const std::array<uint64_t, 2>& bredFor(uint64_t q) {
  thread_local uint64_t cachedQ = 0;
  thread_local std::array<uint64_t, 2> cached{};
  if (q != cachedQ) {
    cached = ring::GenBRedConstant(q);
    cachedQ = q;
  }
  return cached;
}

// x*s mod q, exact for all words. The protocols multiply reduced words by small evaluation
// points, so the product usually fits in one word and one BRedAdd reduces it.
inline uint64_t mulMod(uint64_t x, uint64_t s, uint64_t q, const std::array<uint64_t, 2>& bred) {
  uint64_t p;
  if (!__builtin_mul_overflow(x, s, &p)) return ring::BRedAdd(p, q, bred);
  if (x < q && s < q && q < (uint64_t{1} << 63)) return ring::BRed(x, s, q, bred);
  return static_cast<uint64_t>(ring::mul128(x, s) % q);
}

// (x + y) mod q, exact for all words.
inline uint64_t addMod(uint64_t x, uint64_t y, uint64_t q) {
  if (x < q && y < q && q < (uint64_t{1} << 63)) return ring::CRed(x + y, q);
  return static_cast<uint64_t>((static_cast<ring::u128>(x) + y) % q);
}

void mulRow(std::span<uint64_t> row, std::size_t n, uint64_t s, uint64_t q) {
  n = std::min(n, row.size());
  const std::array<uint64_t, 2> bred = bredFor(q);
  for (std::size_t i = 0; i < n; ++i) row[i] = mulMod(row[i], s, q, bred);
}
}  // namespace

void polyMulScalar(const ring::Ring& r, const ring::Poly& p, const bignum::Int& s,
                   const bignum::Int& q) {
  if (p.Coeffs.empty()) return;
  mulRow(p.At(0), static_cast<std::size_t>(r.N()), word(s), modulusWord(q));
}

void polyAddCoeffwise(const ring::Ring& r, ring::Poly& a, const ring::Poly& b, const bignum::Int& q) {
  const auto n = static_cast<std::size_t>(r.N());
  if (a.Coeffs.empty()) a.Coeffs.PushBack(structs::Vector<uint64_t>(n));
  if (b.Coeffs.empty()) return;
  const uint64_t m = modulusWord(q);
  const std::span<uint64_t> x = a.At(0);
  const std::span<const uint64_t> y = b.At(0);
  const std::size_t k = std::min({n, x.size(), y.size()});
  for (std::size_t i = 0; i < k; ++i)
    x[i] = addMod(x[i], y[i], m);
}

void polyMulScalarNTT(const ring::Ring& r, const ring::Poly& p, const bignum::Int& s,
                      const bignum::Int& q) {
  const uint64_t sw = word(s), qw = modulusWord(q);
  for (std::size_t row = 0; row < p.Coeffs.size(); ++row)
    mulRow(p.At(row), static_cast<std::size_t>(r.N()), sw, qw);
}

PolyVector zeroVector(const ring::Ring& r, std::size_t length) {
  PolyVector v;
  for (std::size_t i = 0; i < length; ++i) v.PushBack(r.NewPoly());
  return v;
}

void nttInto(const ring::Ring& r, const PolyVector& v, const PolyVector& out) {
  for (std::size_t i = 0; i < v.size(); ++i) r.NTT(v[i], out[i]);
}

void zeroAll(const PolyVector& v) {
  for (const ring::Poly& p : v) p.Zero();
}

PolyVector nttCopies(const ring::Ring& r, const PolyVector& v) {
  PolyVector out;
  for (const ring::Poly& p : v) {
    ring::Poly c = p.CopyNew();
    r.NTT(c, c);
    out.PushBack(c);
  }
  return out;
}

namespace {
// True when every listed polynomial has at least `rows` rows of exactly n words, so that the
// fused Horner steps below can run over whole rows. (q - 1) < 2^63 keeps every CRed exact.
bool fusable(const std::vector<PolyVector>& vs, std::size_t length, std::size_t rows,
             std::size_t n, uint64_t q) {
  if (q < 2 || q >= (uint64_t{1} << 63)) return false;
  for (const PolyVector& v : vs) {
    if (v.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
      if (v[i].Coeffs.size() < rows) return false;
      for (std::size_t j = 0; j < rows; ++j)
        if (v[i].Coeffs[j].size() != n) return false;
    }
  }
  return true;
}

// acc <- (acc*x + c) mod q, exactly what polyMulScalar followed by polyAddCoeffwise give, for
// any words: the 128-bit sum almost always fits in one word, which one BRedAdd reduces.
inline uint64_t mulAddMod(uint64_t acc, uint64_t x, uint64_t c, uint64_t q,
                          const std::array<uint64_t, 2>& bred) {
  uint64_t p, sum;
  if (!__builtin_mul_overflow(acc, x, &p) && !__builtin_add_overflow(p, c, &sum))
    return ring::BRedAdd(sum, q, bred);
  return static_cast<uint64_t>((ring::mul128(acc, x) + c) % q);
}

// acc <- CRed((acc*x mod q) + c), exactly what polyMulScalarNTT followed by Ring::Add give
// (Add reduces once, so a word c >= q is carried as Add would carry it).
inline uint64_t mulModThenAdd(uint64_t acc, uint64_t x, uint64_t c, uint64_t q,
                              const std::array<uint64_t, 2>& bred) {
  return ring::CRed(mulMod(acc, x, q, bred) + c, q);
}

// Where Horner's rule over reduced words may run unreduced: reduceBefore[s] says whether step s
// (s = 0 is the second-highest coefficient) must reduce the accumulator first, so that
// acc*x + c stays below 2^64. The bound is the same for every word, so the schedule is fixed
// and costs no branch. Empty when even one unreduced step could overflow.
std::vector<uint8_t> lazySchedule(std::size_t steps, uint64_t x, uint64_t q) {
  const ring::u128 top = ~uint64_t{0};
  if (static_cast<ring::u128>(q - 1) * x + (q - 1) > top) return {};
  std::vector<uint8_t> reduceBefore(steps, 0);
  ring::u128 bound = q - 1;  // acc <= bound
  for (std::size_t s = 0; s < steps; ++s) {
    if (bound * x + (q - 1) > top) {
      reduceBefore[s] = 1;
      bound = q - 1;
    }
    bound = bound * x + (q - 1);
  }
  return reduceBefore;
}

// out[e] = sum_k rows[k][e] * x^k mod q for reduced words, with the reductions of the schedule
// only. Returns false when some word is not reduced; out is then to be recomputed exactly.
// T > 0 is the number of rows, fixed when compiled so that the steps unroll; T = 0 takes it
// from rows.
template <std::size_t T>
bool hornerRowLazyT(uint64_t* out, const std::vector<const uint64_t*>& rows, std::size_t n,
                    uint64_t x, uint64_t q, const std::array<uint64_t, 2>& bred,
                    const std::vector<uint8_t>& reduceBefore) {
  const std::size_t last = (T != 0 ? T : rows.size()) - 1;
  const uint64_t* const* in = rows.data();
  const uint8_t* reduce = reduceBefore.data();
  uint64_t top = 0;  // the largest word seen
  for (std::size_t e = 0; e < n; ++e) {
    uint64_t acc = in[last][e];
    top = std::max(top, acc);
    for (std::size_t s = 0; s < last; ++s) {
      if (reduce[s]) acc = ring::BRedAdd(acc, q, bred);
      const uint64_t c = in[last - 1 - s][e];
      top = std::max(top, c);
      acc = acc * x + c;
    }
    out[e] = ring::BRedAdd(acc, q, bred);
  }
  return top < q;
}

bool hornerRowLazy(uint64_t* out, const std::vector<const uint64_t*>& rows, std::size_t n,
                   uint64_t x, uint64_t q, const std::array<uint64_t, 2>& bred,
                   const std::vector<uint8_t>& reduceBefore) {
  switch (rows.size()) {
    case 1: return hornerRowLazyT<1>(out, rows, n, x, q, bred, reduceBefore);
    case 2: return hornerRowLazyT<2>(out, rows, n, x, q, bred, reduceBefore);
    case 3: return hornerRowLazyT<3>(out, rows, n, x, q, bred, reduceBefore);
    case 4: return hornerRowLazyT<4>(out, rows, n, x, q, bred, reduceBefore);
    case 5: return hornerRowLazyT<5>(out, rows, n, x, q, bred, reduceBefore);
    case 6: return hornerRowLazyT<6>(out, rows, n, x, q, bred, reduceBefore);
    case 7: return hornerRowLazyT<7>(out, rows, n, x, q, bred, reduceBefore);
    case 8: return hornerRowLazyT<8>(out, rows, n, x, q, bred, reduceBefore);
    default: return hornerRowLazyT<0>(out, rows, n, x, q, bred, reduceBefore);
  }
}
}  // namespace

PolyVector hornerEvalNTT(const ring::Ring& r, const std::vector<PolyVector>& C,
                         const bignum::Int& x, const bignum::Int& q, std::size_t length) {
  PolyVector rt = zeroVector(r, length);
  hornerEvalNTTInto(r, C, x, q, length, rt);
  return rt;
}

void hornerEvalNTTInto(const ring::Ring& r, const std::vector<PolyVector>& C, const bignum::Int& x,
                       const bignum::Int& q, std::size_t length, const PolyVector& rt) {
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  const uint64_t xw = word(x), qw = modulusWord(q);
  // The fused steps need every level's modulus to be q, as Add uses the ring's moduli.
  bool oneModulus = true;
  for (std::size_t j = 0; j < rows; ++j) oneModulus &= r.SubRings[j].Modulus == qw;
  if (!C.empty() && oneModulus && fusable(C, length, rows, static_cast<std::size_t>(r.N()), qw)) {
    const std::array<uint64_t, 2> bred = bredFor(qw);
    const std::vector<uint8_t> schedule = lazySchedule(C.size() - 1, xw, qw);
    std::vector<const uint64_t*> in(C.size());
    for (std::size_t l = 0; l < length; ++l) {
      for (std::size_t j = 0; j < rows; ++j) {
        uint64_t* a = rt[l].Coeffs[j].data();
        const std::size_t n = rt[l].Coeffs[j].size();
        for (std::size_t k = 0; k < C.size(); ++k) in[k] = C[k][l].Coeffs[j].data();
        // With reduced words every step of the chain is exact arithmetic mod q.
        if (!schedule.empty() || C.size() == 1)
          if (hornerRowLazy(a, in, n, xw, qw, bred, schedule)) continue;
        for (std::size_t i = 0; i < n; ++i) {
          uint64_t acc = ring::CRed(in.back()[i], qw);
          for (std::size_t k = C.size() - 1; k-- > 0;) acc = mulModThenAdd(acc, xw, in[k][i], qw, bred);
          a[i] = acc;
        }
      }
    }
    return;
  }
  // Step by step from zero.
  zeroAll(rt);
  for (std::size_t k = C.size(); k-- > 0;) {
    for (std::size_t l = 0; l < length; ++l) {
      if (k + 1 < C.size()) polyMulScalarNTT(r, rt[l], x, q);
      r.Add(rt[l], C[k][l], rt[l]);
    }
  }
}

PolyVector hornerEval(const ring::Ring& r, const std::vector<PolyVector>& coeffs,
                      const bignum::Int& x, const bignum::Int& q, std::size_t length) {
  PolyVector result = zeroVector(r, length);
  if (coeffs.empty()) return result;
  const std::size_t last = coeffs.size() - 1;
  const uint64_t xw = word(x), qw = modulusWord(q);
  if (fusable(coeffs, length, 1, static_cast<std::size_t>(r.N()), qw)) {
    const std::array<uint64_t, 2> bred = bredFor(qw);
    const std::vector<uint8_t> schedule = lazySchedule(last, xw, qw);
    std::vector<const uint64_t*> in(coeffs.size());
    for (std::size_t i = 0; i < length; ++i) {
      uint64_t* a = result[i].Coeffs[0].data();
      const std::size_t n = result[i].Coeffs[0].size();
      for (std::size_t k = 0; k <= last; ++k) in[k] = coeffs[k][i].Coeffs[0].data();
      if (!schedule.empty() || last == 0)
        if (hornerRowLazy(a, in, n, xw, qw, bred, schedule)) continue;
      for (std::size_t e = 0; e < n; ++e) {
        uint64_t acc = 0;
        for (std::size_t k = last + 1; k-- > 0;) acc = mulAddMod(acc, xw, in[k][e], qw, bred);
        a[e] = acc;
      }
    }
    return result;
  }
  for (std::size_t k = last + 1; k-- > 0;) {
    for (std::size_t i = 0; i < length; ++i) {
      if (k < last) polyMulScalar(r, result[i], x, q);
      polyAddCoeffwise(r, result[i], coeffs[k][i], q);
    }
  }
  return result;
}

std::optional<std::string> vectorShapeProblem(const ring::Ring& r, const PolyVector& v,
                                              std::size_t length) {
  if (v.size() != length)
    return errors::Sprintf("%zu polynomials, expected %zu", v.size(), length);
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  const auto n = static_cast<std::size_t>(r.N());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const ring::Poly& p = v[i];
    if (p.Coeffs.size() != rows)
      return errors::Sprintf("polynomial %zu with %zu rows, expected %zu", i, p.Coeffs.size(), rows);
    for (std::size_t j = 0; j < rows; ++j)
      if (p.Coeffs[j].size() != n)
        return errors::Sprintf("polynomial %zu with %zu coefficients in row %zu, expected %zu", i,
                               p.Coeffs[j].size(), j, n);
  }
  return std::nullopt;
}

namespace {
// Whether some word of row is not below q. For q <= 2^63, a word w < q has the top bit clear in
// both w and q - 1 - w, a word q <= w < 2^63 makes q - 1 - w wrap to at least 2^63, and a word
// w >= 2^63 has it set itself: subtractions and ORs only, so the loop has no branch and
// vectorises on any x86-64. Larger moduli do not occur here; they take the plain compare.
inline bool anyNotBelow(std::span<const uint64_t> row, uint64_t q) {
  uint64_t top = 0;
  if (q <= (uint64_t{1} << 63)) {
    for (const uint64_t w : row) top |= w | (q - 1 - w);
    return (top >> 63) != 0;
  }
  for (const uint64_t w : row) top |= static_cast<uint64_t>(w >= q);
  return top != 0;
}

// The first problem check(vector, expected length) finds in the named vectors, then in the
// commitments in order, as "party %d sent a <kind> <name>: ..." or "party %d sent a <kind>
// commitment %d: ...".
template <class Check>
std::optional<std::string> firstProblem(const char* kind, int sender,
                                        const std::vector<PolyVector>& commits,
                                        std::size_t commitLength,
                                        std::initializer_list<NamedVector> vectors,
                                        std::size_t vectorLength, Check check) {
  for (const NamedVector& v : vectors)
    if (auto why = check(*v.vector, vectorLength))
      return errors::Sprintf("party %d sent a %s %s: %s", sender, kind, v.name, why->c_str());
  for (std::size_t k = 0; k < commits.size(); ++k)
    if (auto why = check(commits[k], commitLength))
      return errors::Sprintf("party %d sent a %s commitment %zu: %s", sender, kind, k,
                             why->c_str());
  return std::nullopt;
}
}  // namespace

std::optional<std::string> vectorWordProblem(const ring::Ring& r, const PolyVector& v) {
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  bool bad = false;
  for (const ring::Poly& p : v)
    for (std::size_t j = 0; j < rows; ++j) bad |= anyNotBelow(p.At(j), r.SubRings[j].Modulus);
  if (!bad) return std::nullopt;
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = 0; j < rows; ++j) {
      const uint64_t q = r.SubRings[j].Modulus;
      const std::span<const uint64_t> row = v[i].At(j);
      const auto it = std::ranges::find_if(row, [q](uint64_t w) { return w >= q; });
      if (it == row.end()) continue;
      const auto e = static_cast<std::size_t>(it - row.begin());
      const auto w = static_cast<unsigned long long>(*it);
      if (rows == 1)
        return errors::Sprintf("polynomial %zu, coefficient %zu is %llu, not below Q", i, e, w);
      return errors::Sprintf(
          "polynomial %zu, row %zu, coefficient %zu is %llu, not below its modulus %llu", i, j, e,
          w, static_cast<unsigned long long>(q));
    }
  return std::nullopt;
}

std::optional<std::string> receivedMessageProblem(const ring::Ring& r, int sender,
                                                  const std::vector<PolyVector>& commits,
                                                  std::size_t t, std::size_t commitLength,
                                                  std::initializer_list<NamedVector> vectors,
                                                  std::size_t vectorLength) {
  if (commits.size() != t)
    return errors::Sprintf("party %d sent %zu commits, expected %zu", sender, commits.size(), t);
  // Every shape first: the word check reads whole rows.
  if (auto why = firstProblem("malformed", sender, commits, commitLength, vectors, vectorLength,
                              [&r](const PolyVector& v, std::size_t length) {
                                return vectorShapeProblem(r, v, length);
                              }))
    return why;
  return firstProblem("non-canonical", sender, commits, commitLength, vectors, vectorLength,
                      [&r](const PolyVector& v, std::size_t) { return vectorWordProblem(r, v); });
}

}  // namespace protocols::utils
