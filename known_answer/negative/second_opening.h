#pragma once

// What the round-2 equation can and cannot tell apart, from the public matrices alone. In the
// NTT domain the ring splits into 256 copies of Z_Q, so A*NTT(d) + B*NTT(e) is, slot by slot, an
// 8x7 (or 8x14) matrix over Z_Q times a vector. A share change d passes the Feldman check iff
// A*NTT(d) = 0, and a (share, blind) change (d, e) passes the Pedersen check iff
// A*NTT(d) + B*NTT(e) = 0: the ranks of those slot matrices decide which changes exist.

#include <cstddef>

#include "protocols/utils/utils.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::negative {

// The smallest rank over the 256 slots of A, B and [A | B]. B is null for Feldman, whose b and
// ab are then 0.
struct SlotRanks {
  std::size_t a = 0;
  std::size_t b = 0;
  std::size_t ab = 0;
};
SlotRanks MinSlotRanks(const ring::Ring& R, const protocols::utils::PolyMatrix& A,
                       const protocols::utils::PolyMatrix* B);

// A second opening of every Pedersen commitment: (d, e), coefficient form, reduced, with
// A*NTT(d) + B*NTT(e) = 0. Fixed by d_0 = 1 (the constant polynomial) and d_1..d_5 = 0; in every
// slot, d_6 and e solve the 8x8 system [A column 6 | B] (d_6, e) = -A column 0. An error when
// that system is singular in some slot.
struct SecondOpening {
  protocols::utils::PolyVector shareDelta;
  protocols::utils::PolyVector blindDelta;
};
errors::Result<SecondOpening> FindSecondOpening(const ring::Ring& R,
                                                const protocols::utils::PolyMatrix& A,
                                                const protocols::utils::PolyMatrix& B);

}  // namespace dkgvec::negative
