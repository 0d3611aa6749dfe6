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

// Scratch arrays of N words, shared by every copy of the pool. Nothing in the programs draws
// from it.
struct BufferPool {
  int64_t level = 0;
  std::shared_ptr<structs::SyncPool<std::shared_ptr<std::vector<uint64_t>>>> bufferPool;
  std::size_t arrayLength = 0;  // N, the length of every array the pool hands out

  int64_t GetLevel() const { return level; }
  // A new zero polynomial of GetLevel()+1 rows of N words (N as the pool's arrays), in storage
  // of its own: the pool's arrays are single rows and never become a polynomial's.
  Poly GetBuffPoly() const;
  // An array of N words: one given back before, with the words its last user left, or a new
  // zero-filled one.
  std::shared_ptr<std::vector<uint64_t>> GetBuffUintArray() const;
  // Gives an array back for a later GetBuffUintArray. Only arrays of exactly N words are kept
  // (a null one, or one of another length, is dropped), so that every array handed out is N
  // long.
  void RecycleBuffUintArray(std::shared_ptr<std::vector<uint64_t>> a) const;
  // The operations above on a pool that was never made (the ring of a description that failed)
  // stop the program: a programming error.
};

// Ranges: "reduced" is [0, q) in every row i, with q the modulus of sub-ring i; "any words" is
// [0, 2^64). Every operation works on rows 0..Level() of its operands (each must have them),
// with the first operand's row length as the count of words (the other rows at least as long);
// rows above Level() are neither read nor written, except by the comparisons. The last
// polynomial of each operation receives the result and may be one of its inputs. Nothing here
// allocates, except NewPoly and ModuliChain.
class Ring {
 public:
  std::vector<SubRing> SubRings;
  std::vector<bignum::Int> ModulusAtLevel;
  std::vector<std::vector<uint64_t>> RescaleConstants;

  int64_t N() const;
  int64_t Level() const { return level_; }
  int LogN() const;
  int64_t MaxLevel() const { return static_cast<int64_t>(SubRings.size()) - 1; }
  // The number of moduli of the chain, every sub-ring counted whatever the level.
  int64_t ModuliChainLength() const { return static_cast<int64_t>(SubRings.size()); }
  uint64_t NthRoot() const { return SubRings.empty() ? 0 : SubRings[0].Table().NthRoot; }
  std::vector<uint64_t> ModuliChain() const;
  const BufferPool& Pool() const { return pool_; }

  // A zero polynomial of level+1 rows of N words.
  Poly NewPoly() const { return ring::NewPoly(N(), Level()); }

  // p2 <- the negacyclic transform of p1's first N words of each row (Forward of the sub-ring's
  // transformer): the evaluations at the odd powers of psi, in bit-reversed order. In: words
  // below 4q; a word at or above 4q is not refused, and one beyond about 2^64/4 (about 65534q
  // for the programs' Q) comes back not congruent, as a sum inside passes 2^64. Out: reduced.
  // Words of p2 past N are left as they were. A ring whose tables were not built (it came back
  // with their error) stops the program, naming that error.
  void NTT(const Poly& p1, Poly& p2) const;
  // p2 <- the inverse of NTT, scaled by N^-1 so that INTT(NTT(a)) = a. In: words below 2q, with
  // the same caveat beyond (about 2^64/4). Out: reduced.
  void INTT(const Poly& p1, Poly& p2) const;
  // p3 <- p1 + p2 mod q. In: reduced. Out: reduced.
  void Add(const Poly& p1, const Poly& p2, Poly& p3) const;
  // p2 <- p1 mod q. In: any words. Out: reduced.
  void Reduce(const Poly& p1, Poly& p2) const;
  // p3 <- p3 + p1*p2*2^-64 mod q, word by word: the product carries the factor 2^-64 of a
  // Montgomery product, so one operand in Montgomery form (MForm) and one plain give the plain
  // product. In: reduced (p1*p2 < q*2^64 is what the product needs, p3 below q). Out: reduced.
  void MulCoeffsMontgomeryThenAdd(const Poly& p1, const Poly& p2, Poly& p3) const;
  // p2 <- p1*2^64 mod q, the Montgomery form. In: any words. Out: reduced.
  void MForm(const Poly& p1, Poly& p2) const;
  // p2 <- p1*2^-64 mod q, out of the Montgomery form. In: any words. Out: reduced.
  void IMForm(const Poly& p1, Poly& p2) const;
  // Whether p1 and p2 hold the same residues, as declared: false at once (changing nothing) when
  // a row 0..Level() differs in length between them; otherwise both are reduced in place
  // (Reduce(p1, p1), Reduce(p2, p2): a word q + 5 becomes 5 in the caller's polynomial), then
  // the whole coefficient tables are compared word for word, rows above Level() included.
  // In: any words. The operands are handles (a const one still reaches its words, as with
  // Poly::Zero), so const polynomials are taken too and reduced all the same; a caller whose
  // operands must not change takes EqualResidues.
  bool Equal(const Poly& p1, const Poly& p2) const;
  // The same answer as Equal without changing either operand: rows 0..Level() compared as
  // residues, rows above word for word, different row counts unequal. In: any words.
  bool EqualResidues(const Poly& p1, const Poly& p2) const;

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
