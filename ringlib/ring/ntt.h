#pragma once

// Negacyclic number-theoretic transforms of one row of words modulo q. Twiddles are held in
// Montgomery form and multiplied with MRedLazy, so words stay lazily reduced inside a transform
// and are brought into [0, q) once at its end.
//
// Moduli must lie below 2^61 (kTransformModulusBound). The forward schedules let words grow to
// just under 8q before a stage brings them back below 4q, and MRedLazy needs its operand times
// a twiddle below q * 2^64: both hold exactly when 8q <= 2^64. Table generation refuses larger
// moduli, so no transformer ever runs over one.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace dkgvec::ring {

inline constexpr uint64_t kTransformModulusBound = uint64_t{1} << 61;

// Transform tables of one sub-ring. RootsForward[bitrev(j)] = psi^j * 2^64 mod q and
// RootsBackward[bitrev(j)] = psi^-j * 2^64 mod q for j < NthRoot/2. A transform reads the first N
// (standard) or 3N/2 (conjugate-invariant) words, which for a larger NthRoot are a prefix of the
// tables of the smallest root order of its kind, 2N or 4N; NInv is half that order inverted, in
// Montgomery form (N^-1 for the standard transform), so that Backward inverts Forward for every
// NthRoot. Empty until generated; BuildError holds the text of the error that left them empty, so
// that a transform on them can say why (empty while they were never generated, or once they are).
struct NTTTable {
  uint64_t NthRoot = 0;
  uint64_t PrimitiveRoot = 0;
  std::vector<uint64_t> RootsForward;
  std::vector<uint64_t> RootsBackward;
  uint64_t NInv = 0;
  std::string BuildError;
};

// The transforms of one row. In: the first N words of p1, below 4q (Forward) or 2q (Backward):
// the bounds the lazy schedules are proved for. Larger words are not refused, and from about
// 2^64/4 (65534q for the programs' Q) a sum inside passes 2^64, so the result is no longer
// congruent. Words of p2 past N are kept. A transform on tables that were not built stops the
// program with the error that left them empty (NTTTable::BuildError).
class NumberTheoreticTransformer {
 public:
  virtual ~NumberTheoreticTransformer() = default;
  // p2 <- inverse transform of p1, every word in [0, q). p2 may be p1.
  virtual void Backward(std::span<const uint64_t> p1, std::span<uint64_t> p2) const = 0;
  // The same as Backward, whose scaling leaves nothing lazy to keep. Called nowhere in the
  // programs.
  virtual void BackwardLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const = 0;
  // p2 <- forward transform of p1, every word in [0, q). p2 may be p1.
  virtual void Forward(std::span<const uint64_t> p1, std::span<uint64_t> p2) const = 0;
  // Forward without its last reduction: for p1 in [0, q), every word congruent to Forward's and
  // below 8q. Called nowhere in the programs.
  virtual void ForwardLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const = 0;
};

struct IfmaTwiddles;
struct Avx2Twiddles;

// The transformer's whole state: constants copied from its sub-ring, and a reference to the
// sub-ring's table, which is filled after the transformer is made.
struct numberTheoreticTransformerBase {
  std::shared_ptr<const NTTTable> Table;
  int64_t N = 0;
  uint64_t Modulus = 0;
  uint64_t MRedConstant = 0;
  std::array<uint64_t, 2> BRedConstant{};
};

// Forward and Backward take the AVX-512 IFMA kernels (ifma_kernels.h) or the AVX2 FMA kernels
// (avx2_kernels.h) where ActiveModQPath() says so and the modulus, degree and input words allow,
// and the scalar ones otherwise: the same words either way. The twiddles of the kernels the
// processor supports are derived from the table on first use.
class NumberTheoreticTransformerStandard final : public NumberTheoreticTransformer {
 public:
  explicit NumberTheoreticTransformerStandard(numberTheoreticTransformerBase b)
      : b_(std::move(b)) {}
  void Backward(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;
  void BackwardLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;
  void Forward(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;
  void ForwardLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;

 private:
  // The twiddles of the table for the faster kernels, each null where those kernels do not apply
  // or are not supported here (all null while the table is not filled, asked again next time).
  struct FastTwiddles {
    std::shared_ptr<const IfmaTwiddles> ifma;
    std::shared_ptr<const Avx2Twiddles> avx2;
  };
  const FastTwiddles& fastTwiddles() const;

  numberTheoreticTransformerBase b_;
  mutable std::mutex fastMutex_;
  mutable std::atomic<bool> fastBuilt_{false};
  mutable FastTwiddles fast_;
};

class NumberTheoreticTransformerConjugateInvariant final : public NumberTheoreticTransformer {
 public:
  explicit NumberTheoreticTransformerConjugateInvariant(numberTheoreticTransformerBase b)
      : b_(std::move(b)) {}
  void Backward(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;
  void BackwardLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;
  void Forward(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;
  void ForwardLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2) const override;

 private:
  numberTheoreticTransformerBase b_;
};

// Standard negacyclic transform (NthRoot = 2N): lazy core, then BRedAdd over the row.
void NTTStandard(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                 uint64_t mred, const std::array<uint64_t, 2>& bred,
                 std::span<const uint64_t> roots);
// Inverse: lazy core, then the scaling by NInv; for N >= 16 (and q < 2^64/6) the 16-way core
// with the scaling folded into its last stage, which gives the same words.
void INTTStandard(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t nInv,
                  uint64_t Q, uint64_t mred, std::span<const uint64_t> roots);
void NTTConjugateInvariant(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                           uint64_t Q, uint64_t mred, const std::array<uint64_t, 2>& bred,
                           std::span<const uint64_t> roots);
void INTTConjugateInvariant(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                            uint64_t nInv, uint64_t Q, uint64_t mred,
                            std::span<const uint64_t> roots);

// The cores, exposed so that tests can compare the plain and the 16-way variants.
namespace detail {
void nttCoreLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                 uint64_t mred, std::span<const uint64_t> roots);
void inttCoreLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                  uint64_t mred, std::span<const uint64_t> roots);
void nttLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
             uint64_t mred, std::span<const uint64_t> roots);
void nttUnrolled16Lazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                       uint64_t mred, std::span<const uint64_t> roots);
void inttLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
              uint64_t mred, std::span<const uint64_t> roots);
void inttUnrolled16Lazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N, uint64_t Q,
                        uint64_t mred, std::span<const uint64_t> roots);
// The 16-way inverse with the scaling by nInv folded into its last stage, which INTTStandard takes
// for N >= 16 (its last stage needs q < 2^64/6, which every modulus with tables meets). Out:
// reduced, the same words as inttUnrolled16Lazy followed by MRed(., nInv).
void inttUnrolled16Scaled(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                          uint64_t nInv, uint64_t Q, uint64_t mred,
                          std::span<const uint64_t> roots);
void nttCoreConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                                   uint64_t Q, uint64_t mred, std::span<const uint64_t> roots);
void inttCoreConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                                    uint64_t Q, uint64_t mred, std::span<const uint64_t> roots);
void nttConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                               uint64_t Q, uint64_t mred, std::span<const uint64_t> roots);
void nttConjugateInvariantOddStagesLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2,
                                        int64_t N, uint64_t Q, uint64_t mred,
                                        std::span<const uint64_t> roots);
void inttConjugateInvariantLazy(std::span<const uint64_t> p1, std::span<uint64_t> p2, int64_t N,
                                uint64_t Q, uint64_t mred, std::span<const uint64_t> roots);
}  // namespace detail

}  // namespace dkgvec::ring
