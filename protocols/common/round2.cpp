#include "protocols/common/round2.h"

#include <optional>
#include <vector>

#include "protocols/utils/coeffs.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/received_message.h"

namespace dkgvec::protocols::common {

namespace pu = protocols::utils;
using pu::PolyVector;

namespace {

// Step 1: every sender's share, blind (Pedersen) and commitments present, sender by sender.
std::optional<Round2Error> checkPresence(const Receiver& me, const Round2Rules& rules,
                                         const ReceivedMessages& in) {
  const auto missing = [&](const char* what, int i, Object o) {
    return Round2Error(*rules.missingData, errors::Sprintf("missing %s from party %d", what, i), i,
                       o, Check::Presence);
  };
  for (int i = 0; i < me.n; ++i) {
    if (!in.Shares.contains(i)) return missing("share", i, Object::Share);
    if (rules.blinds && !in.Blinds.contains(i)) return missing("blind", i, Object::Blind);
    if (!in.Commits.contains(i)) return missing("commitment", i, Object::Commitments);
  }
  return std::nullopt;
}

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
    if (!R.Equal(L[i], (*value)[i]))
      return Round2Error(*rules.shareVerification, errors::Sprintf(rules.mismatch, s, i), s,
                         Object::Opening, Check::Equation);
  return std::nullopt;
}

// Step 4: sum_a v_a mod Q over the senders, coefficient by coefficient.
PolyVector sumOf(const Receiver& me, const std::map<int, PolyVector>& received) {
  const ring::Ring& R = *me.params->R;
  PolyVector sum = pu::zeroVector(R, kNvec);
  for (int a = 0; a < me.n; ++a)
    for (int v = 0; v < kNvec; ++v) pu::polyAddCoeffwise(R, sum[v], received.at(a)[v], ModulusQ());
  return sum;
}

// Step 5: sum_a C_{a,0}, then times 2^-64 out of the NTT domain, then rounded by kXi bits onto
// RXi. The sum is plain, so the factor 2^-64 stays in the coefficients: the key carries it.
// P is scratch of kM polynomials of R's shape (any words), cleared here.
PolyVector aggregateAndRound(const Receiver& me, const ReceivedMessages& in, PolyVector& P) {
  const ring::Ring& R = *me.params->R;
  pu::zeroAll(P);
  for (int a = 0; a < me.n; ++a)
    for (int l = 0; l < kM; ++l) R.Add(P[l], in.Commits.at(a)[0][l], P[l]);
  pu::ConvertVectorFromNTT(R, P);
  return pu::RoundVector(R, *me.params->RXi, P, kXi);
}

}  // namespace

errors::Result<Round2Result, Round2Error> Round2(const Receiver& me, const Round2Rules& rules,
                                                 const LeftSide& left, const ReceivedMessages& in) {
  if (std::optional<Round2Error> e = checkPresence(me, rules, in)) return *e;

  const ring::Ring& R = *me.params->R;
  const bignum::Int x = bignum::NewInt(me.partyID + 1);
  // Both sides of each sender's check, reused from one sender to the next; Rt is made only when
  // a sender comes without a value the caller computed.
  PolyVector L = pu::zeroVector(R, kM), Rt;
  PolyVector scratch = pu::zeroVector(R, kNvec);
  for (int s = 0; s < me.n; ++s) {
    const Opening o{&in.Shares.at(s), rules.blinds ? &in.Blinds.at(s) : nullptr};
    const std::vector<PolyVector>& C = in.Commits.at(s);
    const auto v = in.CommitValues.find(s);
    const PolyVector* value = v != in.CommitValues.end() ? &v->second : nullptr;
    if (std::optional<Round2Error> e =
            checkSender(me, rules, left, x, s, o, C, value, scratch, L, Rt))
      return *e;
  }

  Round2Result out;
  out.secretShare = sumOf(me, in.Shares);
  if (rules.blinds) out.blindShare = sumOf(me, in.Blinds);
  // The checks are done: L's storage serves for the aggregate.
  out.roundedKey = aggregateAndRound(me, in, L);
  return out;
}

}  // namespace dkgvec::protocols::common
