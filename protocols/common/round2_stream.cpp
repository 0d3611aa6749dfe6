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
// Horner pass of step 3 looks at as it reads them; or neither their shapes nor their words,
// which CheckCommitments saw (checked_commitments.h).
enum class CommitChecks { All, ButWords, None };

// One sender's turn in a receiver's round 2: who checks, by which rules and at which point, and
// what sender s sent, with the value of its commitments here when one was made.
struct SenderTurn {
  const Checker& c;
  int s;
  const Opening& o;
  const std::vector<PolyVector>& C;
  const CommitValue* value;
};

// Step 2: sender s's messages of the count and shape this ring expects, and every word below Q.
// Round 2 computes on reduced words only: the transforms add multiples of Q to their inputs and
// the Horner steps defer their reductions, both sized for words below Q.
std::optional<Round2Error> checkWords(const SenderTurn& turn, CommitChecks commits) {
  const pu::NamedVector named[] = {{"share", turn.o.share}, {"blind", turn.o.blind}};
  const std::span<const pu::NamedVector> vectors(named, turn.o.blind != nullptr ? 2 : 1);
  const ring::Ring& R = *turn.c.me.params->R;
  const auto t = static_cast<std::size_t>(turn.c.me.t);
  const int s = turn.s;
  const std::vector<PolyVector>& C = turn.C;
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
  return Round2Error(*turn.c.rules.shareVerification, why->text, s, blamed, check);
}

// Steps 2 and 3 for one sender: its messages' shapes and words, then its verification equation,
// left(opening) = sum_k C_k x^k at this party's x, polynomial by polynomial; the first index that
// differs is named. The commitments are read once: the Horner pass tells whether each of their
// words was below Q, and only when one was not (or the pass could not tell) does step 2 look at
// them itself, for the text it names; a value made of checked commitments stands for the pass.
std::optional<Round2Error> checkSender(const SenderTurn& turn, Round2Stream::Scratch& work) {
  // Peer input, refused before any arithmetic: a wrong shape would be read out of bounds
  // below, and a word not below Q would wrap in the lazy arithmetic.
  const ring::Ring& R = *turn.c.me.params->R;
  const PolyVector* value = nullptr;
  if (turn.value != nullptr) {
    if (std::optional<Round2Error> e = checkWords(turn, CommitChecks::None)) return e;
    value = &turn.value->Value();
  } else {
    if (std::optional<Round2Error> e = checkWords(turn, CommitChecks::ButWords)) return e;
    if (work.Rt.empty()) work.Rt = pu::zeroVector(R, kM);
    if (!pu::hornerEvalNTTIntoChecked(R, turn.C, turn.c.x, ModulusQ(), kM, work.Rt))
      if (std::optional<Round2Error> e = checkWords(turn, CommitChecks::All)) return e;
    value = &work.Rt;
  }
  turn.c.left(turn.o, work.scratch, work.L);
  for (int i = 0; i < kM; ++i)
    if (!R.EqualResidues(work.L[i], (*value)[i]))
      return Round2Error(*turn.c.rules.shareVerification,
                         errors::Sprintf(turn.c.rules.mismatch, turn.s, i), turn.s, Object::Opening,
                         Check::Equation);
  return std::nullopt;
}

}  // namespace

Round2Stream::Round2Stream(const Receiver& me, const Round2Rules& rules, LeftSide left)
    : c_(me, rules, std::move(left)), sums_(*me.params, rules.blinds) {
  const ring::Ring& R = *c_.me.params->R;
  scratch_.L = pu::zeroVector(R, kM);
  scratch_.scratch = pu::zeroVector(R, kNvec);
}

std::optional<Round2Error> Round2Stream::Add(const Opening& o, const std::vector<PolyVector>& C,
                                             const CommitValue* value) {
  if (refused_) return refused_;
  if (next_ >= c_.me.n) errors::Panic("round 2: more senders than parties");
  const int s = next_++;
  refused_ = checkSender({c_, s, o, C, value}, scratch_);
  if (refused_) return refused_;
  // Step 4 and the aggregate of step 5, sender by sender in index order.
  sums_.Add(o, C[0]);
  return std::nullopt;
}

Round2Result Round2Stream::Finish() {
  if (refused_ || next_ != c_.me.n) errors::Panic("round 2: finished before every sender passed");
  return sums_.Finish();
}

}  // namespace dkgvec::protocols::common
