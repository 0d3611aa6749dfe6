#include "protocols/common/params.h"

namespace dkgvec::protocols::common {

const bignum::Int& ModulusQ() {
  static const bignum::Int q = bignum::NewInt(kQ);
  return q;
}

std::vector<uint64_t> SharePoints(int count, int first) {
  std::vector<uint64_t> xs;
  for (int j = first; j < first + count; ++j) xs.push_back(static_cast<uint64_t>(j) + 1);
  return xs;
}

errors::Result<Params> NewParams() {
  const uint64_t q[] = {kQ};
  DKGVEC_TRY_ASSIGN(
      ring::Ring r,
      ring::NewRingWithCustomNTT(kN, q, ring::NewNumberTheoreticTransformerStandard, kNthRoot));
  const uint64_t qXi[] = {kQXi};
  // 2^18 is not prime, so no tables are built; the ring record that comes back with the error
  // is all RXi is needed for, so the error is not propagated.
  errors::Result<ring::Ring> rxi =
      ring::NewRingWithCustomNTT(kN, qXi, ring::NewNumberTheoreticTransformerStandard, kNthRoot);
  if (!rxi.has_value()) return rxi.error();
  return Params{std::make_shared<const ring::Ring>(std::move(r)),
                std::make_shared<const ring::Ring>(std::move(rxi).value())};
}

}  // namespace dkgvec::protocols::common
