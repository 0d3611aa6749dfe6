/*
 * Checks a received message in stages, first the number of commitments, then polynomial shapes,
 * then words against their moduli, and returns the first problem as text naming the sender, or
 * nothing. The order is needed, because the word scan reads rows without testing that they exist.
 * The three receivedMessage functions differ in what they check of the commitments beyond their
 * number: shapes and words, shapes alone, or neither. All of them go through firstProblem, which
 * walks the vectors and applies whichever check it is handed.
 */
#include "protocols/utils/received_message.h"

#include <algorithm>

#include "ringlib/ring/vec_ops.h"

namespace dkgvec::protocols::utils {

std::optional<std::string> vectorShapeProblem(const ring::Ring& r, const PolyVector& v,
                                              std::size_t length) {
  // The match is exact, so a vector with extra polynomials is refused as well as a short one.
  if (v.size() != length) return errors::Sprintf("%zu polynomials, expected %zu", v.size(), length);
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  const auto n = static_cast<std::size_t>(r.N());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const ring::Poly& p = v[i];
    // Rows are counted before they are measured, so that Coeffs[j] exists for each j in the loop
    // below.
    if (p.Coeffs.size() != rows)
      return errors::Sprintf("polynomial %zu with %zu rows, expected %zu", i, p.Coeffs.size(),
                             rows);
    for (std::size_t j = 0; j < rows; ++j)
      if (p.Coeffs[j].size() != n)
        return errors::Sprintf("polynomial %zu with %zu coefficients in row %zu, expected %zu", i,
                               p.Coeffs[j].size(), j, n);
  }
  return std::nullopt;
}

// Call this only on vectors that have passed vectorShapeProblem, since rows are taken up to the
// ring's level untested. The first scan only tells whether some word is too large; the second runs
// just in that case and finds where.
std::optional<std::string> vectorWordProblem(const ring::Ring& r, const PolyVector& v) {
  const auto rows = static_cast<std::size_t>(r.Level() + 1);
  bool bad = false;
  for (const ring::Poly& p : v)
    for (std::size_t j = 0; j < rows; ++j)
      bad |= ring::anynotbelowvec(p.At(j), r.SubRings[j].Modulus);
  if (!bad) return std::nullopt;
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = 0; j < rows; ++j) {
      const uint64_t q = r.SubRings[j].Modulus;
      const std::span<const uint64_t> row = v[i].At(j);
      // Searching in order makes the report name the lowest polynomial, then row, then
      // coefficient. With q = 17, a row of 3, 17, 20 is reported at coefficient 1, as 17 itself is
      // already out of range.
      const auto it = std::ranges::find_if(row, [q](uint64_t w) { return w >= q; });
      if (it == row.end()) continue;
      const auto e = static_cast<std::size_t>(it - row.begin());
      const auto w = static_cast<unsigned long long>(*it);
      // With a single modulus the row number would always be 0, so the text leaves it out.
      if (rows == 1)
        return errors::Sprintf("polynomial %zu, coefficient %zu is %llu, not below Q", i, e, w);
      return errors::Sprintf(
          "polynomial %zu, row %zu, coefficient %zu is %llu, not below its modulus %llu", i, j, e,
          w, static_cast<unsigned long long>(q));
    }
  return std::nullopt;
}

namespace {
// The first problem check(vector, expected length) finds in the named vectors, then in the
// commitments in order, as "party %d sent a <kind> <name>: ..." or "party %d sent a <kind>
// commitment %d: ...".
template <class Check>
std::optional<ReceivedProblem> firstProblem(ReceivedCheck found, int sender,
                                            const std::vector<PolyVector>& commits,
                                            std::size_t commitLength,
                                            std::span<const NamedVector> vectors,
                                            std::size_t vectorLength, Check check) {
  // Anything but Shape is worded as non-canonical, so another kind of check passed in here would
  // need its own word.
  const char* kind = found == ReceivedCheck::Shape ? "malformed" : "non-canonical";
  // The named vectors take precedence: a fault in one hides any fault in the commitments. Its
  // index is returned so that the caller can tell which vector failed.
  for (std::size_t i = 0; i < vectors.size(); ++i)
    if (auto why = check(*vectors[i].vector, vectorLength))
      return ReceivedProblem{
          errors::Sprintf("party %d sent a %s %s: %s", sender, kind, vectors[i].name, why->c_str()),
          static_cast<int>(i), found};
  // Here the index is -1, as no named vector is at fault; the commitment's number k appears only
  // in the text.
  for (std::size_t k = 0; k < commits.size(); ++k)
    if (auto why = check(commits[k], commitLength))
      return ReceivedProblem{
          errors::Sprintf("party %d sent a %s commitment %zu: %s", sender, kind, k, why->c_str()),
          -1, found};
  return std::nullopt;
}
}  // namespace

namespace {
// The count, then the shapes (the commitments' too unless commitShapes is false), then the named
// vectors' words.
std::optional<ReceivedProblem> countShapesVectorWords(const ring::Ring& r, int sender,
                                                      const std::vector<PolyVector>& commits,
                                                      std::size_t t, std::size_t commitLength,
                                                      std::span<const NamedVector> vectors,
                                                      std::size_t vectorLength, bool commitShapes) {
  // Takes the place of the commitments when their shapes are to be skipped, leaving firstProblem's
  // second loop nothing to visit. Both arms of the conditional below are lvalues of one type, so
  // neither list is copied.
  static const std::vector<PolyVector> none;
  // Checked whatever commitShapes says, and ahead of everything else: with 62 commitments where t
  // is 63 and a malformed vector besides, only the count is reported.
  if (commits.size() != t)
    return ReceivedProblem{
        errors::Sprintf("party %d sent %zu commits, expected %zu", sender, commits.size(), t), -1,
        ReceivedCheck::CommitmentCount};
  // Every shape before any word, so that the fault named does not depend on where each lies.
  if (auto why =
          firstProblem(ReceivedCheck::Shape, sender, commitShapes ? commits : none, commitLength,
                       vectors, vectorLength, [&r](const PolyVector& v, std::size_t length) {
                         return vectorShapeProblem(r, v, length);
                       }))
    return why;
  // The named vectors' words, which come before the commitments' (no commitment is looked at).
  return firstProblem(ReceivedCheck::WordBelowQ, sender, {}, commitLength, vectors, vectorLength,
                      [&r](const PolyVector& v, std::size_t) { return vectorWordProblem(r, v); });
}
}  // namespace

// On success the commitments have the right shape but their words are unread. A caller can learn
// about those from hornerEvalNTTIntoChecked, whose result tells whether it saw them all below q.
std::optional<ReceivedProblem> receivedMessageProblemButCommitWords(
    const ring::Ring& r, int sender, const std::vector<PolyVector>& commits, std::size_t t,
    std::size_t commitLength, std::span<const NamedVector> vectors, std::size_t vectorLength) {
  return countShapesVectorWords(r, sender, commits, t, commitLength, vectors, vectorLength, true);
}

// Success says nothing about the commitments except their number, so their rows must not be
// indexed on the strength of it. commitLength has no effect on the result here.
std::optional<ReceivedProblem> receivedMessageProblemButCommits(
    const ring::Ring& r, int sender, const std::vector<PolyVector>& commits, std::size_t t,
    std::size_t commitLength, std::span<const NamedVector> vectors, std::size_t vectorLength) {
  return countShapesVectorWords(r, sender, commits, t, commitLength, vectors, vectorLength, false);
}

std::optional<ReceivedProblem> receivedMessageProblem(const ring::Ring& r, int sender,
                                                      const std::vector<PolyVector>& commits,
                                                      std::size_t t, std::size_t commitLength,
                                                      std::span<const NamedVector> vectors,
                                                      std::size_t vectorLength) {
  // Must come first: it establishes the commitment shapes that the word scan below depends on.
  if (auto why = receivedMessageProblemButCommitWords(r, sender, commits, t, commitLength, vectors,
                                                      vectorLength))
    return why;
  // The empty vector list keeps the named vectors, whose words were checked above, from being
  // scanned twice.
  return firstProblem(ReceivedCheck::WordBelowQ, sender, commits, commitLength, {}, vectorLength,
                      [&r](const PolyVector& v, std::size_t) { return vectorWordProblem(r, v); });
}

}  // namespace dkgvec::protocols::utils
