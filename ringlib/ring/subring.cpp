/*
 * Sets up arithmetic modulo one number q and, when q is a suitable prime, the root tables its
 * transforms read. Construction fills in the reduction constants first, then builds the
 * transformer, which holds a pointer to the still empty table. generateNTTConstants later checks
 * the modulus, finds or verifies a generator of the multiplicative group, and fills that same
 * table in place. The row operations pass the stored constants to the vector kernels and need no
 * tables.
 */
#include "ringlib/ring/subring.h"

#include <cxxabi.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/primes.h"
#include "ringlib/ring/vec_ops.h"
#include "ringlib/utils/factorization/factorization.h"

namespace dkgvec::ring {

namespace {
// The lower bound also rules out zero, which would pass the bit test, and makes N a multiple of 8,
// as the row kernels require.
bool validDegree(int64_t N) { return N >= 8 && (N & (N - 1)) == 0; }

errors::Error degreeError() {
  return errors::Error(
      errors::Sprintf("invalid ring degree: must be a power of 2 greater than %d", 8));
}

// Reverses the lowest k bits of j.
uint64_t bitrev(uint64_t j, int k) {
  // With k = 3, j = 1 gives 4 and j = 3 gives 6; k = 0 gives 0.
  uint64_t r = 0;
  for (int i = 0; i < k; ++i) r |= ((j >> i) & 1) << (k - 1 - i);
  return r;
}

// The name of a type as the code writes it ("ring::NumberTheoreticTransformerStandard").
std::string nameOf(const std::type_info& ti) {
  int status = 0;
  // The demangler returns a malloc'd buffer, so the deleter must be free, not delete.
  const std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name != nullptr ? std::string(name.get()) : std::string(ti.name());
}

// k such that kN is the root order whose tables a transform of this kind reads: 2 for the
// standard kind, 4 for the conjugate-invariant one, 0 for another kind.
uint64_t rootOrderMultiple(const NumberTheoreticTransformer* t) {
  // A dynamic_cast of a null pointer yields null, so a null t falls through to 0.
  if (dynamic_cast<const NumberTheoreticTransformerStandard*>(t) != nullptr) return 2;
  if (dynamic_cast<const NumberTheoreticTransformerConjugateInvariant*>(t) != nullptr) return 4;
  return 0;
}
}  // namespace

uint64_t detail::maskFor(uint64_t q) {
  // Using q - 1, the largest residue, keeps the mask tight: q = 17 gives 5 bits and mask 31, while
  // q = 16 gives 15. Width 64 is handled apart because shifting a 64-bit word by 64 is undefined.
  const int b = static_cast<int>(std::bit_width(q - 1));
  return b == 64 ? ~uint64_t{0} : (uint64_t{1} << b) - 1;
}

errors::Error detail::checkNthRoot(const NumberTheoreticTransformer* t, int64_t N,
                                   uint64_t NthRoot) {
  const uint64_t k = rootOrderMultiple(t);
  const auto root = static_cast<unsigned long long>(NthRoot);
  // NthRoot < kN, without forming kN for a huge N.
  if (!std::has_single_bit(NthRoot) || (k != 0 && NthRoot / k < static_cast<uint64_t>(N))) {
    // With k = 0 only the power-of-two test can have failed, so there is no minimum to report.
    if (k == 0)
      return errors::Error(
          errors::Sprintf("invalid NthRoot: NthRoot=%llu is not a power of two", root));
    return errors::Error(errors::Sprintf(
        "invalid NthRoot: NthRoot=%llu must be a power of two of at least %lluN=%llu for the %s "
        "transform",
        root, static_cast<unsigned long long>(k),
        static_cast<unsigned long long>(k * static_cast<uint64_t>(N)),
        k == 2 ? "standard" : "conjugate-invariant"));
  }
  if (NthRoot > kMaxNthRoot)
    return errors::Error(errors::Sprintf(
        "invalid NthRoot: NthRoot=%llu exceeds 2^24, the bound on transform tables", root));
  return {};
}

int SubRing::Type() const {
  const NumberTheoreticTransformer* t = ntt.get();
  switch (rootOrderMultiple(t)) {
    case 2:
      return 0;
    case 4:
      return 1;
    default:
      break;
  }
  // The null test must come first: typeid applied to a dereferenced null pointer throws.
  errors::Panic("invalid NumberTheoreticTransformer type: " +
                (t == nullptr ? std::string("<nil>") : nameOf(typeid(*t))));
}

errors::Result<SubRing> NewSubRingWithCustomNTT(int64_t N, uint64_t Modulus, NTTConstructor ntt,
                                                int64_t NthRoot) {
  if (!validDegree(N)) return degreeError();
  if (NthRoot <= 0)
    errors::Panic(errors::Sprintf("invalid NthRoot: NthRoot=%lld should be greater than 0",
                                  static_cast<long long>(NthRoot)));
  SubRing s;
  s.N = N;
  s.Modulus = Modulus;
  s.Mask = detail::maskFor(Modulus);
  s.BRedConstant = GenBRedConstant(Modulus);
  // MRedConstant is the inverse of q modulo 2^64, which an even q lacks; for a power of two it
  // stays 0.
  if ((Modulus & (Modulus - 1)) != 0) s.MRedConstant = GenMRedConstant(Modulus);
  // The table lives on the heap behind a shared pointer, so the transformer's pointer survives the
  // return of s. Copies of a SubRing share one table, and building it through one copy changes it
  // for the others.
  s.Table().NthRoot = static_cast<uint64_t>(NthRoot);
  // The constructors below read N, the modulus and both constants from s, so these must be set
  // before this call.
  s.ntt = ntt(s, N);
  // The lower bound on NthRoot depends on the kind of transformer, so the check has to wait until
  // one exists.
  DKGVEC_TRY(detail::checkNthRoot(s.ntt.get(), N, s.Table().NthRoot));
  return s;
}

errors::Error CheckFactors(uint64_t m, std::span<const uint64_t> factors) {
  // Every prime divides 0, so no finite list reduces it to 1.
  if (m == 0) return errors::Error("incomplete factor list: 0 has no finite factorisation");
  // Repeated division removes each prime with its multiplicity: m = 12 with {2, 3} goes 12, 3, 1,
  // while {2} alone leaves 3 and is refused. A prime that does not divide m is accepted.
  for (uint64_t f : factors) {
    // Must precede the division: f = 0 would divide by zero and f = 1 would loop forever.
    if (!IsPrime(f)) return errors::Error("composite factor");
    while (m % f == 0) m /= f;
  }
  if (m != 1) return errors::Error("incomplete factor list");
  return {};
}

errors::Error CheckPrimitiveRoot(uint64_t g, uint64_t q, std::span<const uint64_t> factors) {
  // A prime missing from the list would let a non-generator pass, so completeness is checked
  // first. For q = 17 and the factor 2, g = 3 passes since 3^8 = 16, while g = 2 fails since 2^8 =
  // 1.
  DKGVEC_TRY(CheckFactors(q - 1, factors));
  for (uint64_t f : factors)
    if (ModExp(g, (q - 1) / f, q) == 1) return errors::Error("invalid primitive root");
  return {};
}

PrimitiveRootResult PrimitiveRoot(uint64_t q, std::optional<std::vector<uint64_t>> factors) {
  if (factors.has_value()) {
    // The list is handed back even on error, because generateTables stores it before looking at
    // the error.
    if (errors::Error e = CheckFactors(q - 1, *factors)) return {0, std::move(factors), e};
  } else {
    std::vector<uint64_t> f;
    for (const bignum::Int& p : factorization::GetFactors(bignum::NewInt(q - 1)))
      f.push_back(bignum::Uint64(p));
    factors = std::move(f);
  }
  // 2 is never tried. An empty list would accept nothing; the callers never reach here with one.
  if (factors->empty()) return {0, std::move(factors), errors::Error("incomplete factor list")};
  // The search has no upper bound and relies on q being prime, which generateTables checks
  // beforehand. For q = 41 with factors 2 and 5, 3 is rejected because 3^8 = 1, 4 and 5 because
  // their 20th powers are 1, and 6 is returned.
  for (uint64_t g = 3;; ++g) {
    bool generator = true;
    for (uint64_t p : *factors) {
      if (ModExp(g, (q - 1) / p, q) == 1) {
        generator = false;
        break;
      }
    }
    if (generator) return {g, std::move(factors), {}};
  }
}

errors::Error SubRing::generateNTTConstants() {
  errors::Error err = generateTables();
  // Written on success too, so that a good build clears the text of an earlier refusal.
  Table().BuildError = err ? err.Text() : std::string();
  return err;
}

errors::Error SubRing::generateTables() {
  const uint64_t q = Modulus;
  if (N == 0 || q == 0) return errors::Error("invalid t parameters (missing)");
  NTTTable& t = Table();
  const uint64_t nthRoot = t.NthRoot;
  // Repeated here because ntt and the table can be changed after construction. The mask test on q
  // below also needs a power of two to mean q mod NthRoot.
  DKGVEC_TRY(detail::checkNthRoot(ntt.get(), N, nthRoot));
  if (!IsPrime(q))
    return errors::Error(
        errors::Sprintf("invalid modulus: %llu is not prime)", static_cast<unsigned long long>(q)));
  if ((q & (nthRoot - 1)) != 1)
    return errors::Error(errors::Sprintf("invalid modulus: %llu != 1 mod NthRoot)",
                                         static_cast<unsigned long long>(q)));
  // Below this bound 8q fits in 64 bits, which the unreduced words of the lazy forward transform
  // need.
  if (q >= kTransformModulusBound)
    return errors::Error(
        errors::Sprintf("invalid modulus: %llu is not below 2^61, the bound of the lazy transforms",
                        static_cast<unsigned long long>(q)));
  // A known root is verified only if the factors are known too; otherwise the search runs and
  // replaces it. A root of 0 means none is set.
  if (t.PrimitiveRoot != 0 && Factors.has_value()) {
    DKGVEC_TRY(CheckPrimitiveRoot(t.PrimitiveRoot, q, *Factors));
  } else {
    PrimitiveRootResult r = PrimitiveRoot(q, Factors);
    t.PrimitiveRoot = r.g;
    Factors = std::move(r.factors);
    if (r.err) return r.err;
  }
  const uint64_t g = t.PrimitiveRoot;
  // Above the kind's own root order the transform reads only the prefix of the tables that
  // equals that order's tables, so the scale is that order's.
  const uint64_t multiple = rootOrderMultiple(ntt.get());
  const uint64_t order = multiple != 0 ? multiple * static_cast<uint64_t>(N) : nthRoot;
  // The inverse comes from Fermat's little theorem, x^(q-2), so q must be prime. For N = 8 the
  // standard kind inverts 8 and the conjugate-invariant kind 16, even under a larger NthRoot. The
  // ring:: prefix is needed because the member MForm hides the free function.
  t.NInv = ring::MForm(ModExp(order / 2, q - 2, q), q, BRedConstant);
  // The division is exact since q = 1 mod NthRoot, so psi = g^c has order exactly NthRoot. For q =
  // 17, NthRoot = 16 and g = 3, c is 1, psi is 3 and psiInv is 3^15 = 6, with 3*6 = 1 mod 17.
  const uint64_t c = (q - 1) / nthRoot;
  const uint64_t psi = ModExp(g, c, q);
  const uint64_t psiInv = ModExp(g, q - 1 - c, q);
  const uint64_t psiM = ring::MForm(psi, q, BRedConstant);
  const uint64_t psiInvM = ring::MForm(psiInv, q, BRedConstant);

  const uint64_t half = nthRoot / 2;
  const int k = static_cast<int>(std::bit_width(half)) - 1;
  t.RootsForward.assign(half, 0);
  t.RootsBackward.assign(half, 0);
  t.RootsForward[0] = t.RootsBackward[0] = ring::MForm(1, q, BRedConstant);
  // MRed of two Montgomery forms is the Montgomery form of the product.
  for (uint64_t j = 1; j < half; ++j) {
    // Slot bitrev(j) holds psi^j, and walking j upward means the previous power is already stored.
    // For NthRoot = 16 the first four slots hold exponents 0, 4, 2, 6, which is the whole table of
    // order 8 for the root psi^2; this is the prefix property that NInv relies on.
    const uint64_t cur = bitrev(j, k), prev = bitrev(j - 1, k);
    t.RootsForward[cur] = MRed(t.RootsForward[prev], psiM, q, MRedConstant);
    t.RootsBackward[cur] = MRed(t.RootsBackward[prev], psiInvM, q, MRedConstant);
  }
  return {};
}

void SubRing::Add(std::span<const uint64_t> p1, std::span<const uint64_t> p2,
                  std::span<uint64_t> p3) const {
  addvec(p1, p2, p3, Modulus);
}
void SubRing::Reduce(std::span<const uint64_t> p1, std::span<uint64_t> p2) const {
  reducevec(p1, p2, Modulus, BRedConstant);
}
void SubRing::MulCoeffsMontgomeryThenAdd(std::span<const uint64_t> p1, std::span<const uint64_t> p2,
                                         std::span<uint64_t> p3) const {
  // The kernel's product carries a factor 2^-64, so if one of p1 and p2 is in Montgomery form, the
  // plain product is added.
  mulcoeffsmontgomerythenaddvec(p1, p2, p3, Modulus, MRedConstant);
}
void SubRing::MForm(std::span<const uint64_t> p1, std::span<uint64_t> p2) const {
  mformvec(p1, p2, Modulus, BRedConstant);
}
void SubRing::IMForm(std::span<const uint64_t> p1, std::span<uint64_t> p2) const {
  imformvec(p1, p2, Modulus, MRedConstant);
}

namespace {
numberTheoreticTransformerBase baseOf(const SubRing& r) {
  // Passing the shared table pointer keeps the table alive as long as the transformer, and lets it
  // see roots that are filled in later.
  return {r.NTTTablePtr(), r.N, r.Modulus, r.MRedConstant, r.BRedConstant};
}
}  // namespace

std::shared_ptr<NumberTheoreticTransformer> NewNumberTheoreticTransformerStandard(const SubRing& r,
                                                                                  int64_t) {
  return std::make_shared<NumberTheoreticTransformerStandard>(baseOf(r));
}

std::shared_ptr<NumberTheoreticTransformer> NewNumberTheoreticTransformerConjugateInvariant(
    const SubRing& r, int64_t) {
  return std::make_shared<NumberTheoreticTransformerConjugateInvariant>(baseOf(r));
}

}  // namespace dkgvec::ring
