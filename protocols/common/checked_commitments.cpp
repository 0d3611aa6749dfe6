/*
 * Turns raw commitment vectors into CheckedCommitments after one look at their shapes and words,
 * and evaluates only that type at a set of points, so the check has to come first.
 */
#include "protocols/common/checked_commitments.h"

#include <algorithm>

#include "protocols/common/params.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"

namespace dkgvec::protocols::common {

std::optional<CheckedCommitments> CheckCommitments(const ring::Ring& R,
                                                   const std::vector<utils::PolyVector>& C) {
  const bool sound = std::ranges::none_of(C, [&](const utils::PolyVector& c) {
    // The shape is tested first: || stops there, so words are read only from a vector of the
    // expected shape.
    return utils::vectorShapeProblem(R, c, kM).has_value() ||
           utils::vectorWordProblem(R, c).has_value();
  });
  if (!sound) return std::nullopt;
  return CheckedCommitments(C);
}

std::vector<CommitValue> CommitValuesAt(const ring::Ring& R, const CheckedCommitments& C,
                                        std::span<const uint64_t> xs) {
  std::vector<utils::PolyVector> values;
  std::vector<CommitValue> out;
  // On false, whatever is in values is dropped, so out is either complete or empty.
  if (!utils::hornerEvalNTTPoints(R, C.Commits(), xs, kM, values)) return out;
  out.reserve(values.size());
  for (utils::PolyVector& v : values) out.push_back(CommitValue(std::move(v)));
  return out;
}

}  // namespace dkgvec::protocols::common
