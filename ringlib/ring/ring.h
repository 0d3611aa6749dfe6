#pragma once

// Ring: Z_Q[X]/(X^N + 1) in residue-number-system form over a chain of word-sized primes, one
// SubRing per prime. Read-only once built; a finished ring may be shared.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ringlib/ring/poly.h"
#include "ringlib/ring/subring.h"
#include "ringlib/utils/bignum/bignum.h"
#include "ringlib/utils/structs/pool.h"

namespace dkgvec::ring {

// Scratch arrays of N words. Nothing in the programs draws from it.
struct BufferPool {
  int64_t level = 0;
  std::shared_ptr<structs::SyncPool<std::shared_ptr<std::vector<uint64_t>>>> bufferPool;

  int64_t GetLevel() const { return level; }
};

class Ring {
 public:
  std::vector<SubRing> SubRings;
  std::vector<bignum::Int> ModulusAtLevel;
  std::vector<std::vector<uint64_t>> RescaleConstants;

  int64_t N() const;
  int64_t Level() const { return level_; }
  int LogN() const;
  int64_t MaxLevel() const { return static_cast<int64_t>(SubRings.size()) - 1; }
  uint64_t NthRoot() const { return SubRings.empty() ? 0 : SubRings[0].Table().NthRoot; }
  std::vector<uint64_t> ModuliChain() const;
  const BufferPool& Pool() const { return pool_; }

  // A zero polynomial of level+1 rows of N words.
  Poly NewPoly() const { return ring::NewPoly(N(), Level()); }

  // Level by level, rows 0..Level(); the last polynomial receives the result and may be an input.
  void NTT(const Poly& p1, Poly& p2) const;
  void INTT(const Poly& p1, Poly& p2) const;
  void Add(const Poly& p1, const Poly& p2, Poly& p3) const;
  void Reduce(const Poly& p1, Poly& p2) const;
  void MulCoeffsMontgomeryThenAdd(const Poly& p1, const Poly& p2, Poly& p3) const;
  void MForm(const Poly& p1, Poly& p2) const;
  void IMForm(const Poly& p1, Poly& p2) const;
  // Whether the operands hold the same residues in rows 0..Level() and the same words in any
  // rows above; neither is changed.
  bool Equal(const Poly& p1, const Poly& p2) const;

  errors::Error generateNTTConstants(const std::vector<uint64_t>* primitiveRoots,
                                     const std::vector<std::vector<uint64_t>>* factors);

  // Used by the constructors and by the description loader.
  void setLevel(int64_t level) { level_ = level; }
  void setPool(BufferPool p) { pool_ = std::move(p); }

 private:
  // Rows 0..level of every operand must exist.
  void checkRows(std::initializer_list<const Poly*> ps) const;
  // checkRows, and each row at least as long as p1's.
  void checkOperands(std::initializer_list<const Poly*> ps) const;

  int64_t level_ = 0;
  BufferPool pool_;
};

errors::Result<Ring> NewRing(int64_t N, std::span<const uint64_t> Moduli);
// Returns the ring together with its error when table generation fails.
errors::Result<Ring> NewRingWithCustomNTT(int64_t N, std::span<const uint64_t> ModuliChain,
                                          NTTConstructor ntt, int64_t NthRoot);
// At most one pool to reuse; more is a programming error.
BufferPool NewPool(const Ring& r, std::span<const BufferPool> pools = {});

namespace detail {
// The rows of RescaleConstants, for the constructors and the description loader.
std::vector<std::vector<uint64_t>> newRescaleConstants(const std::vector<SubRing>& subRings);
}  // namespace detail

}  // namespace dkgvec::ring
