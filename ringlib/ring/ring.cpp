/*
 * Builds a ring over a chain of moduli, with its size queries, scratch pool, running products and
 * rescale constants. NewRing checks the degree and chain, then hands over to NewRingWithCustomNTT,
 * which makes one sub-ring per modulus, derives the products and constants, sets the level and
 * pool, and generates the transform tables last. An error before the tables yields no ring, while
 * a table error comes back together with the ring. Copies of a pool share one store of arrays
 * through its shared pointer.
 */
#include "ringlib/ring/ring.h"

#include <algorithm>
#include <bit>

#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::ring {

namespace {
void checkMade(const BufferPool& p) {
  if (p.bufferPool == nullptr) errors::Panic("ring: the buffer pool of this ring was never made");
}
}  // namespace

Poly BufferPool::GetBuffPoly() const {
  checkMade(*this);
  return ring::NewPoly(static_cast<int64_t>(arrayLength), level);
}

std::shared_ptr<std::vector<uint64_t>> BufferPool::GetBuffUintArray() const {
  checkMade(*this);
  return bufferPool->Get();
}

void BufferPool::RecycleBuffUintArray(std::shared_ptr<std::vector<uint64_t>> a) const {
  checkMade(*this);
  if (a == nullptr || a->size() != arrayLength) return;
  bufferPool->Put(std::move(a));
}

int64_t Ring::N() const {
  if (SubRings.empty()) errors::Panic("ring: N() of a ring without sub-rings");
  return SubRings[0].N;
}

// Exact because N is a power of two: N = 8 has bit width 4, which gives 3.
int Ring::LogN() const { return static_cast<int>(std::bit_width(static_cast<uint64_t>(N()))) - 1; }

std::vector<uint64_t> Ring::ModuliChain() const {
  std::vector<uint64_t> out;
  out.reserve(SubRings.size());
  for (const SubRing& s : SubRings) out.push_back(s.Modulus);
  return out;
}

errors::Error Ring::generateNTTConstants(const std::vector<uint64_t>* primitiveRoots,
                                         const std::vector<std::vector<uint64_t>>* factors) {
  // Both lists are needed; one alone is ignored. The loop ends at the shortest length, so
  // sub-rings past it keep the root and factors they had.
  if (primitiveRoots != nullptr && factors != nullptr) {
    for (std::size_t i = 0;
         i < SubRings.size() && i < primitiveRoots->size() && i < factors->size(); ++i) {
      SubRings[i].Table().PrimitiveRoot = (*primitiveRoots)[i];
      SubRings[i].Factors = (*factors)[i];
    }
  }
  // The first error stops the generation; the sub-rings after it keep empty tables, and say so.
  for (std::size_t i = 0; i < SubRings.size(); ++i) {
    errors::Error err = SubRings[i].generateNTTConstants();
    if (!err) continue;
    // If index 1 of four fails, sub-rings 2 and 3 get a text naming modulus 1, and sub-ring 0
    // keeps its tables.
    for (std::size_t j = i + 1; j < SubRings.size(); ++j)
      SubRings[j].Table().BuildError =
          errors::Sprintf("the tables of modulus %zu failed first: ", i) + err.Text();
    return err;
  }
  return {};
}

// Entry [j-1][i], for i < j, is -1/q_j mod q_i in Montgomery form. With q_i = 17 and q_j = 97, 97
// mod 17 is 12, its inverse is 10, and 17 - 10 = 7 is what MForm converts.
std::vector<std::vector<uint64_t>> detail::newRescaleConstants(
    const std::vector<SubRing>& subRings) {
  // The empty case is split off because size() - 1 would wrap around.
  const std::size_t L = subRings.empty() ? 0 : subRings.size() - 1;
  std::vector<std::vector<uint64_t>> rows(L);
  for (std::size_t j = L; j >= 1; --j) {
    const uint64_t qj = subRings[j].Modulus;
    rows[j - 1].resize(j);
    for (std::size_t i = 0; i < j; ++i) {
      const SubRing& si = subRings[i];
      // q_j may exceed q_i: BRed's quotient estimate is exact modulo 2^64, so the first
      // squaring of the unreduced base still gives its true remainder.
      const uint64_t a = ModExp(qj, si.Modulus - 2, si.Modulus);
      rows[j - 1][i] = MForm(si.Modulus - a, si.Modulus, si.BRedConstant);
    }
  }
  return rows;
}

BufferPool NewPool(const Ring& r, std::span<const BufferPool> pools) {
  if (pools.size() > 1)
    errors::Panic(
        errors::Sprintf("the method takes at most 1 argument but %zu were given", pools.size()));
  BufferPool p;
  // The level is this ring's own even when the storage comes from another pool.
  p.level = r.Level();
  if (pools.size() == 1) {
    p.bufferPool = pools[0].bufferPool;
    p.arrayLength = pools[0].arrayLength;
  } else {
    p.arrayLength = r.SubRings.empty() ? 0 : static_cast<std::size_t>(r.SubRings[0].N);
    p.bufferPool = structs::NewSyncPoolUint64(p.arrayLength);
  }
  return p;
}

namespace {
// The checks of the degree and the chain, in this order, before any sub-ring is built.
errors::Error checkDegreeAndChain(int64_t N, std::span<const uint64_t> ModuliChain) {
  // The lower bound also turns away zero, which the bit test alone would pass, and it keeps N - 1
  // from overflowing.
  if (N < 8 || (N & (N - 1)) != 0)
    return errors::Error(
        errors::Sprintf("invalid ring degree: must be a power of 2 greater than %d", 8));
  if (ModuliChain.empty())
    return errors::Error("invalid ModuliChain (must be a non-empty []uint64)");
  // Equal moduli would leave q_j = 0 mod q_i, which has no inverse for the rescale constants.
  for (std::size_t i = 0; i < ModuliChain.size(); ++i)
    for (std::size_t j = i + 1; j < ModuliChain.size(); ++j)
      if (ModuliChain[i] == ModuliChain[j])
        return errors::Error("invalid ModuliChain (moduli are not distinct)");
  return {};
}
}  // namespace

errors::Result<Ring> NewRing(int64_t N, std::span<const uint64_t> Moduli) {
  // Checked here too, so that a bad degree or chain is reported before the table bound and before
  // 2 * N is formed.
  DKGVEC_TRY(checkDegreeAndChain(N, Moduli));
  // A degree whose 2N would not fit the signed NthRoot is far beyond the table bound: it gets
  // that error, with 2N formed unsigned.
  if (N > static_cast<int64_t>(kMaxNthRoot))
    return detail::checkNthRoot(nullptr, N, 2 * static_cast<uint64_t>(N));
  return NewRingWithCustomNTT(N, Moduli, NewNumberTheoreticTransformerStandard, 2 * N);
}

errors::Result<Ring> NewRingWithCustomNTT(int64_t N, std::span<const uint64_t> ModuliChain,
                                          NTTConstructor ntt, int64_t NthRoot) {
  DKGVEC_TRY(checkDegreeAndChain(N, ModuliChain));
  Ring r;
  r.ModulusAtLevel.reserve(ModuliChain.size());
  for (std::size_t i = 0; i < ModuliChain.size(); ++i) {
    bignum::Int q = bignum::NewInt(ModuliChain[i]);
    // Entry i is the product of moduli 0 to i: the chain 17, 97 gives 17, 1649.
    r.ModulusAtLevel.push_back(i == 0 ? q : bignum::Int(r.ModulusAtLevel[i - 1] * q));
  }
  for (uint64_t q : ModuliChain) {
    errors::Result<SubRing> s = NewSubRingWithCustomNTT(N, q, ntt, NthRoot);
    if (!s.ok()) return s.error();
    r.SubRings.push_back(std::move(s).value());
  }
  r.RescaleConstants = detail::newRescaleConstants(r.SubRings);
  // Must precede NewPool, which copies the level.
  r.setLevel(static_cast<int64_t>(ModuliChain.size()) - 1);
  r.setPool(NewPool(r));
  errors::Error err = r.generateNTTConstants(nullptr, nullptr);
  return {std::move(r), std::move(err)};
}

}  // namespace dkgvec::ring
