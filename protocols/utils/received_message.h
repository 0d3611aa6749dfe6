#pragma once

// The checks of what peers send, before any arithmetic touches it: shapes, then reduced words.
// Each names the first problem it finds, as the context of a verification error.
//
// Round 2 relies on every received word being in [0, Q): the forward transform adds multiples
// of Q to its inputs and the Horner steps over the commitments defer their reductions, both
// sized for words below Q; Add subtracts Q at most once; and the sums reduce exactly, so a word
// that wrapped on its way through a check would be accepted as one residue and summed as
// another.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocols/utils/utils.h"

namespace dkgvec::protocols::utils {

// Why a received vector does not have the shape this ring and protocol expect, or nothing:
// exactly `length` polynomials, each of level+1 rows of N words.
std::optional<std::string> vectorShapeProblem(const ring::Ring& r, const PolyVector& v,
                                              std::size_t length);

// Why v holds a word that is not below the modulus of its row, or nothing; v has the ring's
// shape (vectorShapeProblem gave nothing). The words are compared without a branch, and only a
// failure looks for the first offending one: "polynomial %d, coefficient %d is %d, not below Q"
// (with the row and its modulus named on rings of more than one level).
std::optional<std::string> vectorWordProblem(const ring::Ring& r, const PolyVector& v);

// Why what one sender sent cannot be checked, as the context of a verification error, or
// nothing: exactly t commitments of `commitLength` polynomials, and each named vector of
// `vectorLength`, every polynomial of the ring's shape, and then every word reduced. The texts
// name the sender: "party %d sent %d commits, expected %d", "party %d sent a malformed
// <name>: ...", "party %d sent a malformed commitment %d: ...", "party %d sent a non-canonical
// <name>: ...", "party %d sent a non-canonical commitment %d: ...".
struct NamedVector {
  const char* name;
  const PolyVector* vector;
};
// Which check found a problem, in the order they are made.
enum class ReceivedCheck { CommitmentCount, Shape, WordBelowQ };
struct ReceivedProblem {
  std::string text;
  int vector;  // the index of the named vector at fault, or -1 for the commitments
  ReceivedCheck check;
  bool operator==(const ReceivedProblem&) const = default;
};
std::optional<ReceivedProblem> receivedMessageProblem(const ring::Ring& r, int sender,
                                                      const std::vector<PolyVector>& commits,
                                                      std::size_t t, std::size_t commitLength,
                                                      std::span<const NamedVector> vectors,
                                                      std::size_t vectorLength);

// The same checks less the commitments' words, the last that receivedMessageProblem makes: for a
// caller whose own pass over those words tells whether each was reduced (hornerEvalNTTChecked),
// and that asks receivedMessageProblem for the text when one was not. Nothing here means that
// receivedMessageProblem finds nothing, or a commitment word not below Q.
std::optional<ReceivedProblem> receivedMessageProblemButCommitWords(
    const ring::Ring& r, int sender, const std::vector<PolyVector>& commits, std::size_t t,
    std::size_t commitLength, std::span<const NamedVector> vectors, std::size_t vectorLength);

// The same checks less the commitments' shapes and words: the count and the named vectors only,
// for a caller that has seen every commitment of the expected shape with every word reduced
// (one check of a sender's commitments for all receivers). Nothing here then means that
// receivedMessageProblem finds nothing.
std::optional<ReceivedProblem> receivedMessageProblemButCommits(
    const ring::Ring& r, int sender, const std::vector<PolyVector>& commits, std::size_t t,
    std::size_t commitLength, std::span<const NamedVector> vectors, std::size_t vectorLength);

}  // namespace dkgvec::protocols::utils
