#include "protocols/common/round2_stream.h"

#include <span>
#include <utility>

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"

namespace dkgvec::protocols::common {

namespace pu = protocols::utils;
using pu::PolyVector;

namespace {

// How much of the commitments step 2 looks at: all of them; all but their words, which the
// Horner pass of step 3 looks at as it reads them; or neither their shapes nor their words, which
// the caller that computed their value saw (ReceivedMessages::CommitValues).
enum class CommitChecks { All, ButWords, None };

// Step 2: sender s's messages of the count and shape this ring expects, and every word below Q.
// Round 2 computes on reduced words only: the transforms add multiples of Q to their inputs and
// the Horner steps defer their reductions, both sized for words below Q.
std::optional<Round2Error> checkWords(const Receiver& me, const Round2Rules& rules, int s,
                                      const Opening& o, const std::vector<PolyVector>& C,
                                      CommitChecks commits) {
  const pu::NamedVector named[] = {{"share", o.share}, {"blind", o.blind}};
  const std::span<const pu::NamedVector> vectors(named, o.blind != nullptr ? 2 : 1);
  const ring::Ring& R = *me.params->R;
  const auto t = static_cast<std::size_t>(me.t);
  const std::optional<pu::ReceivedProblem> why =
      commits == CommitChecks::All ? pu::receivedMessageProblem(R, s, C, t, kM, vectors, kNvec)
      : commits == CommitChecks::ButWords
          ? pu::receivedMessageProblemButCommitWords(R, s, C, t, kM, vectors, kNvec)
          : pu::receivedMessageProblemButCommits(R, s, C, t, kM, vectors, kNvec);
  if (!why) return std::nullopt;
  const Object blamed = why->vector < 0    ? Object::Commitments
                        : why->vector == 0 ? Object::Share
                                           : Object::Blind;
  const Check check = why->check == pu::ReceivedCheck::CommitmentCount ? Check::CommitmentCount
                      : why->check == pu::ReceivedCheck::Shape         ? Check::Shape
                                                                       : Check::WordBelowQ;
  return Round2Error(*rules.shareVerification, why->text, s, blamed, check);
}

// Steps 2 and 3 for sender s: its messages' shapes and words, then its verification equation,
// left(opening) = sum_k C_k x^k at this party's x, polynomial by polynomial; the first index that
// differs is named. The commitments are read once: the Horner pass tells whether each of their
// words was below Q, and only when one was not (or the pass could not tell) does step 2 look at
// them itself, for the text it names; a value the caller computed (ReceivedMessages::
// CommitValues) stands for the pass. L is scratch of kM polynomials, scratch of kNvec for the
// left side; Rt is empty until a sender without a value needs it, then kM polynomials.
std::optional<Round2Error> checkSender(const Receiver& me, const Round2Rules& rules,
                                       const LeftSide& left, const bignum::Int& x, int s,
                                       const Opening& o, const std::vector<PolyVector>& C,
                                       const PolyVector* value, PolyVector& scratch, PolyVector& L,
                                       PolyVector& Rt) {
  // Peer input, refused before any arithmetic: a wrong shape would be read out of bounds
  // below, and a word not below Q would wrap in the lazy arithmetic.
  const ring::Ring& R = *me.params->R;
  if (value != nullptr && value->size() == static_cast<std::size_t>(kM)) {
    // The caller that computed the value saw every commitment's shape and words.
    if (std::optional<Round2Error> e = checkWords(me, rules, s, o, C, CommitChecks::None)) return e;
  } else {
    if (std::optional<Round2Error> e = checkWords(me, rules, s, o, C, CommitChecks::ButWords))
      return e;
    if (Rt.empty()) Rt = pu::zeroVector(R, kM);
    if (!pu::hornerEvalNTTIntoChecked(R, C, x, ModulusQ(), kM, Rt))
      if (std::optional<Round2Error> e = checkWords(me, rules, s, o, C, CommitChecks::All))
        return e;
    value = &Rt;
  }
  left(o, scratch, L);
  for (int i = 0; i < kM; ++i)
    if (!R.EqualResidues(L[i], (*value)[i]))
      return Round2Error(*rules.shareVerification, errors::Sprintf(rules.mismatch, s, i), s,
                         Object::Opening, Check::Equation);
  return std::nullopt;
}

}  // namespace

Round2Stream::Round2Stream(const Receiver& me, const Round2Rules& rules, LeftSide left)
    : me_(me), rules_(rules), left_(std::move(left)), x_(bignum::NewInt(me.partyID + 1)) {
  const ring::Ring& R = *me_.params->R;
  L_ = pu::zeroVector(R, kM);
  scratch_ = pu::zeroVector(R, kNvec);
  shares_ = pu::zeroVector(R, kNvec);
  if (rules_.blinds) blinds_ = pu::zeroVector(R, kNvec);
  aggregate_ = pu::zeroVector(R, kM);
}

std::optional<Round2Error> Round2Stream::Add(const Opening& o, const std::vector<PolyVector>& C,
                                             const PolyVector* value) {
  if (refused_) return refused_;
  if (next_ >= me_.n) errors::Panic("round 2: more senders than parties");
  const int s = next_++;
  refused_ = checkSender(me_, rules_, left_, x_, s, o, C, value, scratch_, L_, rt_);
  if (refused_) return refused_;
  // Step 4 and the aggregate of step 5, sender by sender in index order: exact sums mod Q, so
  // the words are those of summing after every check.
  const ring::Ring& R = *me_.params->R;
  for (int v = 0; v < kNvec; ++v) pu::polyAddCoeffwise(R, shares_[v], (*o.share)[v], ModulusQ());
  if (rules_.blinds)
    for (int v = 0; v < kNvec; ++v) pu::polyAddCoeffwise(R, blinds_[v], (*o.blind)[v], ModulusQ());
  for (int l = 0; l < kM; ++l) R.Add(aggregate_[l], C[0][l], aggregate_[l]);
  return std::nullopt;
}

Round2Result Round2Stream::Finish() {
  if (refused_ || next_ != me_.n) errors::Panic("round 2: finished before every sender passed");
  const ring::Ring& R = *me_.params->R;
  Round2Result out;
  out.secretShare = std::move(shares_);
  out.blindShare = std::move(blinds_);
  // The sum is plain, so the factor 2^-64 stays in the coefficients: the key carries it.
  pu::ConvertVectorFromNTT(R, aggregate_);
  out.roundedKey = pu::RoundVector(R, *me_.params->RXi, aggregate_, kXi);
  return out;
}

}  // namespace dkgvec::protocols::common
