#pragma once

// What round 2 may take on trust about a sender's commitments, as types that only this folder
// makes. CheckCommitments is the one pass that looks at their shapes and words; its result, and
// the values CommitValuesAt computes from it, vouch that every commitment was of the ring's
// shape (kM polynomials of one row of N words) with every word below Q, and that a value is
// exactly sum_k C_k x^k at its receiver's point x. Round 2 given them neither checks nor
// evaluates those commitments again; it still checks their count. They vouch for the
// commitments they were made from: a caller that changes a sender's commitments makes them
// anew.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocols/utils/utils.h"
#include "ringlib/ring/ring.h"

namespace dkgvec::protocols::common {

class CheckedCommitments {
 public:
  // C_0 .. C_{t'-1}, sharing storage with the commitments checked.
  const std::vector<utils::PolyVector>& Commits() const { return commits_; }

 private:
  explicit CheckedCommitments(std::vector<utils::PolyVector> c) : commits_(std::move(c)) {}
  friend std::optional<CheckedCommitments> CheckCommitments(
      const ring::Ring& R, const std::vector<utils::PolyVector>& C);

  std::vector<utils::PolyVector> commits_;
};

// C as checked commitments, or nothing when one is not of R's shape or holds a word not below
// Q. Any count is taken, none too: round 2 checks the count against t.
std::optional<CheckedCommitments> CheckCommitments(const ring::Ring& R,
                                                   const std::vector<utils::PolyVector>& C);

class CommitValue {
 public:
  const utils::PolyVector& Value() const { return value_; }  // kM polynomials, NTT form, reduced

 private:
  explicit CommitValue(utils::PolyVector v) : value_(std::move(v)) {}
  friend std::vector<CommitValue> CommitValuesAt(const ring::Ring& R, const CheckedCommitments& C,
                                                 std::span<const uint64_t> xs);

  utils::PolyVector value_;
};

// The commitments' value at every point of xs (item p at xs[p]), each commitment read once for
// all of them; empty when they are none or the one pass does not apply, for round 2 to
// evaluate them as usual.
std::vector<CommitValue> CommitValuesAt(const ring::Ring& R, const CheckedCommitments& C,
                                        std::span<const uint64_t> xs);

}  // namespace dkgvec::protocols::common
