#pragma once

// SubRing: everything that arithmetic modulo one prime of the chain needs: reduction
// constants, the sampling mask, the factorisation of q - 1, the primitive root, the transform
// tables, and the transformer bound to them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ringlib/ring/ntt.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::ring {

// The largest NthRoot whose tables are built: two tables of NthRoot/2 words, 128 MiB in all.
// It covers degree 2^23 at NthRoot = 2N, far beyond the 2^17 that the 61-bit primes of
// Qi60 and Pi60 (each 1 mod 2^18) serve.
inline constexpr uint64_t kMaxNthRoot = uint64_t{1} << 24;

class SubRing {
 public:
  std::shared_ptr<NumberTheoreticTransformer> ntt;
  int64_t N = 0;
  uint64_t Modulus = 0;
  std::optional<std::vector<uint64_t>> Factors;  // absent until computed or described
  uint64_t Mask = 0;
  std::array<uint64_t, 2> BRedConstant{};
  uint64_t MRedConstant = 0;

  SubRing() : table_(std::make_shared<NTTTable>()) {}

  NTTTable& Table() { return *table_; }
  const NTTTable& Table() const { return *table_; }
  std::shared_ptr<const NTTTable> NTTTablePtr() const { return table_; }

  // 0 for the standard transformer, 1 for the conjugate-invariant one.
  int Type() const;

  // Fills PrimitiveRoot, Factors and the whole table. Refuses a modulus of 2^61 or more
  // (kTransformModulusBound) and an NthRoot that detail::checkNthRoot refuses; the refusal's
  // text stays in the table's BuildError, which a later transform names.
  errors::Error generateNTTConstants();

  // The transforms of one row, with the ranges of NumberTheoreticTransformer (ntt.h); the lazy
  // forms are NTT without its last reduction (words below 8q) and INTT itself.
  void NTT(std::span<const uint64_t> p1, std::span<uint64_t> p2) const { ntt->Forward(p1, p2); }
  void INTT(std::span<const uint64_t> p1, std::span<uint64_t> p2) const { ntt->Backward(p1, p2); }
  void NTTLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const {
    ntt->ForwardLazy(p1, p2);
  }
  void INTTLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const {
    ntt->BackwardLazy(p1, p2);
  }

  // The row forms of Ring's operations of the same names (ring.h), with their ranges and
  // factors: p1's length is the count of words, a multiple of 8, and the other rows at least as
  // long; the last row receives the result and may be an input.
  void Add(std::span<const uint64_t> p1, std::span<const uint64_t> p2,
           std::span<uint64_t> p3) const;
  void Reduce(std::span<const uint64_t> p1, std::span<uint64_t> p2) const;
  void MulCoeffsMontgomeryThenAdd(std::span<const uint64_t> p1, std::span<const uint64_t> p2,
                                  std::span<uint64_t> p3) const;
  void MForm(std::span<const uint64_t> p1, std::span<uint64_t> p2) const;
  void IMForm(std::span<const uint64_t> p1, std::span<uint64_t> p2) const;

 private:
  errors::Error generateTables();

  std::shared_ptr<NTTTable> table_;  // shared with the transformer
};

// Transformer constructors, called with the new sub-ring and N (ignored).
std::shared_ptr<NumberTheoreticTransformer> NewNumberTheoreticTransformerStandard(const SubRing& r,
                                                                                  int64_t n);
std::shared_ptr<NumberTheoreticTransformer> NewNumberTheoreticTransformerConjugateInvariant(
    const SubRing& r, int64_t n);
using NTTConstructor = std::shared_ptr<NumberTheoreticTransformer> (*)(const SubRing&, int64_t);

// Builds the record and its transformer, not the tables. NthRoot must pass detail::checkNthRoot.
errors::Result<SubRing> NewSubRingWithCustomNTT(int64_t N, uint64_t Modulus, NTTConstructor ntt,
                                                int64_t NthRoot);

// The generator g of (Z/qZ)*, searched from 3 upward, and the factors of q - 1 it used.
struct PrimitiveRootResult {
  uint64_t g = 0;
  std::optional<std::vector<uint64_t>> factors;
  errors::Error err;
};
PrimitiveRootResult PrimitiveRoot(uint64_t q, std::optional<std::vector<uint64_t>> factors);

// m = 0 has no finite factorisation and gives "incomplete factor list: ...".
errors::Error CheckFactors(uint64_t m, std::span<const uint64_t> factors);
errors::Error CheckPrimitiveRoot(uint64_t g, uint64_t q, std::span<const uint64_t> factors);

// Used by the constructors here and by the description loader.
namespace detail {

// NthRoot must be a power of two no larger than kMaxNthRoot, and at least the root order whose
// tables the transform reads: 2N for the standard kind, 4N for the conjugate-invariant one (a
// transformer of another kind sets no lower bound). t may be null.
errors::Error checkNthRoot(const NumberTheoreticTransformer* t, int64_t N, uint64_t NthRoot);

// 2^b - 1 with b the bit length of q - 1.
uint64_t maskFor(uint64_t q);

}  // namespace detail

}  // namespace dkgvec::ring
