#include "ringlib/utils/factorization/factorization.h"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::factorization {

namespace {

// The non-negative remainder of a modulo n > 0 (the % of mpz_class truncates toward zero).
Int mod(const Int& a, const Int& n) {
  Int r;
  mpz_mod(r.get_mpz_t(), a.get_mpz_t(), n.get_mpz_t());
  return r;
}

Int gcdOf(const Int& a, const Int& b) {
  Int r;
  mpz_gcd(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

// Fills buf completely; getrandom may return short counts and is interrupted by signals.
void readRandom(unsigned char* buf, std::size_t len) {
  std::size_t off = 0;
  while (off < len) {
    const ssize_t got = getrandom(buf + off, len - off, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      errors::Panic(std::string("factorization: random source: ") + std::strerror(errno));
    }
    off += static_cast<std::size_t>(got);
  }
}

// A divisor strictly between 1 and a composite m: Pollard's rho, else the elliptic-curve method.
Int properDivisor(const Int& m) {
  Int f = GetFactorPollardRho(m);
  if (f == 1 || f == m) f = GetFactorECM(m);
  return f;
}

// The primes dividing f, each at least once. Either method may return a composite divisor
// (rho does when its walk closes modulo two primes at the same step), so such a divisor is
// split again until every part passes the primality test.
std::vector<Int> primeDivisors(Int f) {
  std::vector<Int> primes, pending{std::move(f)};
  while (!pending.empty()) {
    Int c = std::move(pending.back());
    pending.pop_back();
    if (IsPrime(c)) {
      primes.push_back(std::move(c));
      continue;
    }
    Int d = properDivisor(c);
    mpz_divexact(c.get_mpz_t(), c.get_mpz_t(), d.get_mpz_t());
    pending.push_back(std::move(d));
    pending.push_back(std::move(c));
  }
  return primes;
}

}  // namespace

namespace detail {

const std::vector<unsigned long>& smallPrimes() {
  static const std::vector<unsigned long> primes = [] {
    constexpr unsigned long kLimit = 100000;
    // Odd numbers only, a byte each (every process builds this list once, at its first ring).
    std::vector<uint8_t> composite(kLimit / 2, 0);  // entry k stands for 2k + 1
    std::vector<unsigned long> out{2};
    out.reserve(9592);
    for (unsigned long i = 3; i < kLimit; i += 2) {
      if (composite[i / 2]) continue;
      out.push_back(i);
      for (unsigned long j = i * i; j < kLimit; j += 2 * i) composite[j / 2] = 1;
    }
    return out;
  }();
  return primes;
}

Int randomBelow(const Int& n) {
  if (n <= 1) return Int(0);
  const Int max = n - 1;
  const std::size_t bits = mpz_sizeinbase(max.get_mpz_t(), 2);
  const std::size_t len = (bits + 7) / 8;
  // The leading byte is masked to the bit length of n - 1, so each try succeeds with p > 1/2.
  const unsigned char topMask = static_cast<unsigned char>(0xFFu >> (8 * len - bits));
  std::vector<unsigned char> buf(len);
  Int r;
  for (;;) {
    readRandom(buf.data(), len);
    buf[0] &= topMask;
    mpz_import(r.get_mpz_t(), len, 1, 1, 0, 0, buf.data());
    if (r < n) return r;
  }
}

Checked checkThenAdd(const Weierstrass& curve, const Point& P, const Point& Q) {
  // These are the denominators of Add's slope: when the gcd is 1 the inverse exists.
  Int g;
  if (P == Q) {
    mpz_mul_2exp(g.get_mpz_t(), P.Y.get_mpz_t(), 1);
  } else {
    mpz_sub(g.get_mpz_t(), Q.X.get_mpz_t(), P.X.get_mpz_t());
  }
  mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), curve.N.get_mpz_t());  // of |g|; gcd(0, N) = N
  if (g != 1) return Checked{Point{}, std::move(g)};
  return Checked{curve.Add(P, Q), Int(1)};
}

Checked checkThenMul(const Weierstrass& curve, Point P, uint64_t k) {
  Point R = Point::Identity();
  while (k > 0) {
    if (k & 1) {
      Checked s = checkThenAdd(curve, P, R);
      if (s.g != 1) return s;
      R = std::move(s.P);
    }
    if (k > 1) {
      Checked s = checkThenAdd(curve, P, P);
      if (s.g != 1) return s;
      P = std::move(s.P);
    }
    k >>= 1;
  }
  return Checked{std::move(R), Int(1)};
}

}  // namespace detail

bool IsPrime(const Int& m) {
  static const Int kLimit = bignum::NewInt("0xffffffffffffffff");
  // GMP runs Baillie-PSW, then (reps - 24) Miller-Rabin rounds.
  return mpz_probab_prime_p(m.get_mpz_t(), m < kLimit ? 24 : 88) != 0;
}

std::vector<Int> GetFactors(const Int& m) {
  if (m < 1) errors::Panic("factorization: GetFactors needs m >= 1");
  Int r = m;
  if (IsPrime(r)) return {r};

  // Ordered by value, so the result is ascending whatever order the divisors are found in.
  std::set<Int> found;
  for (const unsigned long p : detail::smallPrimes()) {
    // Once p^2 > r, no larger small prime divides r unless r itself is that prime, which the
    // loop below adds: stopping changes no result.
    if (mpz_cmp_ui(r.get_mpz_t(), p * p) < 0) break;
    if (!mpz_divisible_ui_p(r.get_mpz_t(), p)) continue;
    do {
      mpz_divexact_ui(r.get_mpz_t(), r.get_mpz_t(), p);
    } while (mpz_divisible_ui_p(r.get_mpz_t(), p));
    found.insert(Int(p));
  }

  // Each pass removes the primes of a divisor f with 1 < f < r, so r strictly decreases to 1.
  while (r != 1) {
    if (IsPrime(r)) {
      found.insert(r);
      break;
    }
    for (Int& p : primeDivisors(properDivisor(r))) {
      while (mpz_divisible_p(r.get_mpz_t(), p.get_mpz_t()))
        mpz_divexact(r.get_mpz_t(), r.get_mpz_t(), p.get_mpz_t());
      found.insert(std::move(p));
    }
  }
  return std::vector<Int>(found.begin(), found.end());
}

Int GetFactorPollardRho(const Int& m) {
  if (IsPrime(m)) return m;
  // Modulo 0 the walk is undefined, and modulo 1 it would never leave d = 1.
  if (m < 2) return Int(1);
  Int x, y, d;
  const auto step = [&m](Int& v, unsigned long c) {
    v *= v;
    mpz_mod(v.get_mpz_t(), v.get_mpz_t(), m.get_mpz_t());
    v += c;
    mpz_mod(v.get_mpz_t(), v.get_mpz_t(), m.get_mpz_t());
  };
  for (unsigned long c = 1; c <= 9; ++c) {
    x = 2;
    y = 2;
    // x and y stay in [0, m), so once they meet |x - y| = 0 and d = m: the walk is finite.
    for (;;) {
      step(x, c);
      step(y, c);
      step(y, c);
      d = x - y;
      mpz_gcd(d.get_mpz_t(), d.get_mpz_t(), m.get_mpz_t());
      if (d == 1) continue;
      if (d < m) return d;
      break;
    }
  }
  return Int(1);
}

Int GetFactorECM(const Int& N) {
  if (N < 2 || IsPrime(N)) return N;

  // B = e^sqrt(2 x ln x) with x = (L + 1) ln 2, evaluated in this order so that the number of
  // steps per curve does not depend on how the compiler would regroup it.
  const double L = static_cast<double>(mpz_sizeinbase(N.get_mpz_t(), 2));
  const double x = (L + 1) / 1.4426950408889634;
  const double twoX = 2 * x;
  const double lnX = std::log(x);
  const double product = twoX * lnX;
  const double root = std::sqrt(product);
  const double bound = std::exp(root);

  for (;;) {
    auto [curve, P] = NewRandomWeierstrassCurve(N);
    double counter = 0.0;
    // After the step with multiplier k, P = k! * P0.
    for (uint64_t k = 2; counter < bound; ++k, counter += 1) {
      detail::Checked s = detail::checkThenMul(curve, std::move(P), k);
      if (s.g != 1) {
        if (s.g != N) return s.g;
        break;  // the identity was met modulo every prime factor at once: try another curve
      }
      P = std::move(s.P);
    }
  }
}

Point Weierstrass::Add(const Point& P, const Point& Q) const {
  if (P.IsIdentity()) return Q;
  if (Q.IsIdentity()) return P;
  mpz_srcptr n = N.get_mpz_t();
  // In place on a few locals: the elliptic-curve method spends nearly all its time here.
  Int t, lambda;
  mpz_add(t.get_mpz_t(), P.Y.get_mpz_t(), Q.Y.get_mpz_t());
  // Q = -P. Tested modulo N so that a point with Y = 0, its own negative, is caught as well.
  if (P.X == Q.X && mpz_divisible_p(t.get_mpz_t(), n)) return Point::Identity();

  if (P == Q) {
    // numerator (3 (X^2 mod N) + A) mod N into lambda, denominator 2Y mod N into t
    mpz_mul(lambda.get_mpz_t(), P.X.get_mpz_t(), P.X.get_mpz_t());
    mpz_mod(lambda.get_mpz_t(), lambda.get_mpz_t(), n);
    mpz_mul_ui(lambda.get_mpz_t(), lambda.get_mpz_t(), 3);
    mpz_add(lambda.get_mpz_t(), lambda.get_mpz_t(), A.get_mpz_t());
    mpz_mod(lambda.get_mpz_t(), lambda.get_mpz_t(), n);
    mpz_mul_2exp(t.get_mpz_t(), P.Y.get_mpz_t(), 1);
  } else {
    mpz_sub(lambda.get_mpz_t(), Q.Y.get_mpz_t(), P.Y.get_mpz_t());
    mpz_sub(t.get_mpz_t(), Q.X.get_mpz_t(), P.X.get_mpz_t());
  }
  mpz_mod(t.get_mpz_t(), t.get_mpz_t(), n);
  if (mpz_invert(t.get_mpz_t(), t.get_mpz_t(), n) == 0) {
    errors::Panic("factorization: Weierstrass.Add: slope denominator not invertible modulo N");
  }
  mpz_mul(lambda.get_mpz_t(), lambda.get_mpz_t(), t.get_mpz_t());
  mpz_mod(lambda.get_mpz_t(), lambda.get_mpz_t(), n);

  Point out;
  // X = (lambda^2 mod N - P.X - Q.X) mod N
  mpz_mul(t.get_mpz_t(), lambda.get_mpz_t(), lambda.get_mpz_t());
  mpz_mod(t.get_mpz_t(), t.get_mpz_t(), n);
  mpz_sub(t.get_mpz_t(), t.get_mpz_t(), P.X.get_mpz_t());
  mpz_sub(t.get_mpz_t(), t.get_mpz_t(), Q.X.get_mpz_t());
  mpz_mod(out.X.get_mpz_t(), t.get_mpz_t(), n);
  // Y = ((P.X - X) lambda mod N - P.Y) mod N
  mpz_sub(t.get_mpz_t(), P.X.get_mpz_t(), out.X.get_mpz_t());
  mpz_mul(t.get_mpz_t(), t.get_mpz_t(), lambda.get_mpz_t());
  mpz_mod(t.get_mpz_t(), t.get_mpz_t(), n);
  mpz_sub(t.get_mpz_t(), t.get_mpz_t(), P.Y.get_mpz_t());
  mpz_mod(out.Y.get_mpz_t(), t.get_mpz_t(), n);
  return out;
}

std::pair<Weierstrass, Point> NewRandomWeierstrassCurve(const Int& N) {
  // Modulo 1 the discriminant is always 0, so no curve would ever be accepted.
  if (N < 2) errors::Panic("factorization: NewRandomWeierstrassCurve needs N >= 2");
  for (;;) {
    Int A = detail::randomBelow(N);
    Int x = detail::randomBelow(N);
    Int y = detail::randomBelow(N);
    // Chosen so that (x, y) lies on the curve.
    Int B = mod(y * y - x * x * x - A * x, N);
    const Int disc = mod(4 * A * A * A + 27 * B * B, N);
    if (disc == 0 || gcdOf(N, disc) != 1) continue;
    return {Weierstrass{std::move(A), std::move(B), N}, Point{std::move(x), std::move(y)}};
  }
}

}  // namespace dkgvec::factorization
