#pragma once

// Prime factorisation for primitive-root searches: trial division by the primes below 100 000,
// then Pollard's rho, then Lenstra's elliptic-curve method on short Weierstrass curves.
//
// All numbers are non-negative. Only the elliptic-curve method is randomised (it draws its
// curves from the operating system's cryptographic source); everything else is deterministic.

#include <cstdint>
#include <utility>
#include <vector>

#include "ringlib/utils/bignum/bignum.h"

namespace dkgvec::factorization {

using bignum::Int;

// Baillie-PSW below 2^64 - 1 (exact there); above, Baillie-PSW and 64 Miller-Rabin rounds.
bool IsPrime(const Int& m);

// The distinct prime divisors of m >= 1, ascending; empty for m = 1. Panics for m < 1, which
// every prime divides. A composite divisor returned by Pollard's rho or the elliptic-curve
// method is split further until every listed factor passes IsPrime.
std::vector<Int> GetFactors(const Int& m);

// m itself if m is prime, a divisor strictly between 1 and m if one of the polynomials
// x^2 + c, c = 1..9, reveals one, else 1. Returns 1 for m < 2.
Int GetFactorPollardRho(const Int& m);

// N itself if N is prime or N < 2, else a divisor strictly between 1 and N. Runs until it finds
// one: a curve whose arithmetic meets the identity modulo every prime factor at once is
// replaced by a fresh one.
Int GetFactorECM(const Int& N);

// A point of a Weierstrass curve modulo N, coordinates in [0, N). The identity is (0, 1).
struct Point {
  Int X;
  Int Y;

  static Point Identity() { return Point{Int(0), Int(1)}; }
  bool IsIdentity() const { return X == 0 && Y == 1; }
  bool operator==(const Point& o) const { return X == o.X && Y == o.Y; }
};

// y^2 = x^3 + A*x + B modulo N, with A, B in [0, N).
struct Weierstrass {
  Int A;
  Int B;
  Int N;

  // P + Q modulo N, for points with coordinates in [0, N). Doubles when P and Q have equal
  // coordinates. Panics when the slope's denominator has no inverse modulo N; the checked
  // addition of the elliptic-curve method rules that out beforehand.
  Point Add(const Point& P, const Point& Q) const;
};

// A uniformly random curve modulo N >= 2 with 4*A^3 + 27*B^2 non-zero and prime to N, and a
// uniformly random point on it. Panics for N < 2 (no such curve exists) or when the random
// source fails.
std::pair<Weierstrass, Point> NewRandomWeierstrassCurve(const Int& N);

namespace detail {

// A point together with the gcd met while computing it: g = 1 means P is valid; otherwise g is
// a divisor of N greater than 1 and P is unspecified.
struct Checked {
  Point P;
  Int g;
};

// The 9592 primes below 100 000, ascending.
const std::vector<unsigned long>& smallPrimes();

// Uniform in [0, n) from the operating system's cryptographic source; 0 for n <= 1.
Int randomBelow(const Int& n);

// P + Q, unless the denominator of the slope shares a factor with the curve's N.
Checked checkThenAdd(const Weierstrass& curve, const Point& P, const Point& Q);

// k * P by right-to-left double-and-add, each addition checked; stops at the first gcd != 1.
Checked checkThenMul(const Weierstrass& curve, Point P, uint64_t k);

}  // namespace detail

}  // namespace dkgvec::factorization
