/*
 * Builds the list of negative test cases for one receiver of a key-generation run: each case is a
 * recipe of changes to the honest messages, the expected verdict, and the sender to blame.
 * CasesFor picks the senders to corrupt, then hands one Builder to a series of functions that each
 * append a family of cases, so the order of those calls is the order of the list. The Builder
 * reads the honest words for the old values in recipes but changes no message itself. Which fault
 * is blamed follows one order of checks: presence for all senders, then, sender by sender,
 * commitment count, decoding, shapes, words below Q and the equation. The two tables at the end
 * explain the flags the cases carry and the checks they exercise.
 */
#include "known_answer/negative/negative_cases.h"

#include <algorithm>

#include "protocols/dkg/params.h"
#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::negative {

namespace {

constexpr uint64_t kQ = dkg::kQ;
// Serves both as a replacement word, 2^64 - 1, and as the upper bound that TopCongruent climbs
// towards.
constexpr uint64_t kAllOnes = ~uint64_t{0};

// A position inside one vector, both indices from 0. The row is left out because well-formed
// messages have one row per polynomial. Valid polynomials are 0 to 6 for a share or blind and 0 to
// 7 for a commitment; coefficients run from 0 to 255.
struct Place {
  int polynomial;
  int coefficient;
};

// The casts would turn a negative index into a huge one, so p must name a real position; the -1
// used elsewhere for "not given" must not reach this function.
uint64_t wordAt(const protocols::utils::PolyVector& v, Place p) {
  return v[static_cast<std::size_t>(p.polynomial)].At(0)[static_cast<std::size_t>(p.coefficient)];
}

// Collects cases while the functions below run. The methods that make a Mutation leave the list
// alone, so several can be combined into one recipe; invalid, ordered and valid are what append a
// case.
class Builder {
 public:
  // The context is kept by reference, so it must outlive the Builder.
  explicit Builder(const CaseContext& c) : c_(c) {}

  // Reads a word of the honest messages, whatever steps the recipe already holds. The sender must
  // have sent that object, which is why callers ask for blind words only when c.pedersen is set. k
  // selects the commitment and is ignored for a share or blind.
  uint64_t word(int sender, Object o, Place p, int k = 0) const {
    if (o == Object::Commitments)
      return wordAt(c_.honest->Commits.at(sender)[static_cast<std::size_t>(k)], p);
    return wordAt((o == Object::Blind ? c_.honest->Blinds : c_.honest->Shares).at(sender), p);
  }

  // Makes a step that replaces one word. The old word is recorded beside the new one, and applying
  // the step is refused when the message holds something else, so no earlier step in the same
  // recipe may have changed this word. The text in is describes how w was derived, and must agree
  // with it.
  Mutation setWord(int sender, Object o, Place p, uint64_t w, const char* is, int k = -1) const {
    Mutation m;
    m.op = Op::SetWord;
    m.sender = sender;
    m.object = o;
    // A share or blind has no commitment index, so -1 is stored even if k was passed. For
    // commitments the caller has to pass k, since the default would record -1.
    m.commitment = o == Object::Commitments ? k : -1;
    m.polynomial = p.polynomial;
    m.coefficient = p.coefficient;
    // Shares and blinds arrive here with k = -1; raising it to 0 keeps the index given to word in
    // range.
    m.oldWord = word(sender, o, p, std::max(k, 0));
    m.newWord = w;
    m.newWordIs = is;
    return m;
  }

  // Makes a step that carries no words. The polynomial comes before the commitment, so dropping a
  // polynomial of commitment 0 is written with -1, 0 at the end. Steps on the commitment list, or
  // on share and blind together, are made without an object and then carry Share.
  static Mutation op(Op o, int sender, Object obj = Object::Share, int polynomial = -1,
                     int commitment = -1) {
    Mutation m;
    m.op = o;
    m.sender = sender;
    m.object = obj;
    m.polynomial = polynomial;
    m.commitment = commitment;
    return m;
  }

  // Adds a case that must be refused with the given sender blamed. It may still hold two faults:
  // why then explains the choice of sender.
  void invalid(std::string comment, std::vector<Mutation> recipe, std::vector<std::string> flags,
               int blamed, std::string why = {}) {
    // The values follow the field order of Case, with false as the verdict. The empty optional
    // means that the case does not say which check fails first.
    cases_.push_back({std::move(comment), std::move(recipe), false, std::move(flags), blamed,
                      std::move(why), std::nullopt, late_});
  }
  // Two faults at different steps of the checking order, the first found being `first`.
  void ordered(std::string comment, std::vector<Mutation> recipe, std::vector<std::string> flags,
               FirstFailure first, std::string why = {}) {
    // The flag is added here so that callers need not list it. The blamed sender is taken from
    // first as well, so the two cannot disagree.
    flags.push_back("CheckOrder");
    cases_.push_back({std::move(comment), std::move(recipe), false, std::move(flags), first.sender,
                      std::move(why), first, late_});
  }
  // Adds a case that must be accepted: nobody is blamed, hence -1, and there is no failing check
  // to name.
  void valid(std::string comment, std::vector<Mutation> recipe, std::vector<std::string> flags) {
    cases_.push_back({std::move(comment),
                      std::move(recipe),
                      true,
                      std::move(flags),
                      -1,
                      {},
                      std::nullopt,
                      late_});
  }
  // The cases added from here on are late (Case::late).
  void late() { late_ = true; }

  // Moves the list out, so it has to be the last call on a Builder.
  std::vector<Case> take() { return std::move(cases_); }

 private:
  const CaseContext& c_;
  std::vector<Case> cases_;
  // Copied into each case as it is added and not reset, so a case's place relative to the call of
  // late() decides its mark.
  bool late_ = false;
};

// Words the place the same way in the comments of all share and blind cases.
std::string at(const char* what, Place p) {
  return errors::Sprintf("%s polynomial %d, coefficient %d", what, p.polynomial, p.coefficient);
}

// The non-canonical replacements of one share or blind word.
void nonCanonicalWords(Builder& b, int s, Object o, const char* flag, Place p) {
  const char* name = ObjectName(o);
  // The honest word is below Q, so each replacement below breaks the range rule through the new
  // value alone.
  const uint64_t w = b.word(s, o, p);
  // The sum is deliberately not reduced: taking it mod Q would give the honest word back, and the
  // case would change nothing.
  b.invalid(at(name, p) + " replaced by word + Q: the same residue, but not below Q",
            {b.setWord(s, o, p, w + kQ, "old_word + Q")}, {flag, "EqualModQ"}, s);
  b.invalid(at(name, p) + " replaced by 2^64 - 1", {b.setWord(s, o, p, kAllOnes, "2^64 - 1")},
            {flag, "AllOnes"}, s);
  // Unlike word + Q, this value has a different residue from the honest word. It looks unchanged
  // just to arithmetic that drops a multiple of 2^64 along the way.
  b.invalid(at(name, p) + " replaced by the largest word congruent to word + 2^64 mod Q",
            {b.setWord(s, o, p, WrapForgery(w),
                       "the largest 64-bit word congruent to old_word + "
                       "2^64 mod Q")},
            {flag, "WrappingForgery"}, s);
}

// Cases of two faults at different steps of the checking order, in one sender and in two, so
// that the order is decided by a test: each states the check that finds its first fault.
// The word edits the check-order cases combine.
struct WordEdits {
  // The edits go through the const setWord, so making one adds no case and reads no state but the
  // honest messages.
  Builder& b;
  // The reduction keeps the new word below Q even for Q - 1, which becomes 0. The word is thus
  // well formed but wrong, and a fault of this kind is left for the equation to find.
  Mutation plusOne(int sender, Object o, Place p, int k = -1) const {
    return b.setWord(sender, o, p, (b.word(sender, o, p, std::max(k, 0)) + 1) % kQ,
                     "old_word + 1 mod Q", k);
  }
  // Has no commitment index, so it is meant for shares and blinds; the commitment edits use
  // topCommitment instead.
  Mutation plusQ(int sender, Object o, Place p) const {
    return b.setWord(sender, o, p, b.word(sender, o, p) + kQ, "old_word + Q");
  }
  Mutation allOnes(int sender, Object o, Place p) const {
    return b.setWord(sender, o, p, kAllOnes, "2^64 - 1");
  }
  // Replaces the first word of commitment k by another word of the same residue. The value of the
  // commitment mod Q is unchanged, so an exact equation could not notice it and the range check
  // has to.
  Mutation topCommitment(int sender, int k) const {
    const Place first{0, 0};
    return b.setWord(sender, Object::Commitments, first,
                     TopCongruent(b.word(sender, Object::Commitments, first, k)),
                     "the largest 64-bit word congruent to old_word mod Q", k);
  }
};

// One sender, two faults: the blamed sender is the same either way; the check is not.
void oneSenderOrderCases(Builder& b, const CaseContext& c, int s) {
  // lastPlace is the very last word of a share or blind: polynomial 6 of 7, coefficient 255 of
  // 256. A fault there is found after a scan of the whole object.
  const Place first{0, 0}, lastPlace{6, 255};
  const Object share = Object::Share, blind = Object::Blind, commits = Object::Commitments;
  const WordEdits e{b};
  const Mutation omitShare = Builder::op(Op::Omit, s, share);
  const Mutation dropCommitment = Builder::op(Op::DropLastCommitment, s);
  const Mutation appendCommitment = Builder::op(Op::AppendZeroCommitment, s);
  const Mutation shortShare = Builder::op(Op::DropLastPolynomial, s, share);
  const Mutation twoRows = Builder::op(Op::AppendZeroRow, s, share, 0);
  // The trailing -1, 0 names no polynomial and commitment 0, leaving that commitment with 7 of its
  // 8 polynomials.
  const Mutation shortCommitment = Builder::op(Op::DropLastPolynomial, s, commits, -1, 0);
  using F = FirstFailure;

  // Both faults belong to s, so a verifier that ran the checks in another order would still blame
  // the right sender. The stated check and object are what tell the two orders apart.
  b.ordered("a share word changed and the commitments missing: presence before the equation",
            {e.plusOne(s, share, first), Builder::op(Op::Omit, s, commits)},
            {"ModifiedShare", "MissingCommitments"}, F{Check::Presence, s, commits});
  b.ordered("the share missing and t - 1 commitments: presence before the count",
            {omitShare, dropCommitment}, {"MissingShare", "WrongCommitmentCount"},
            F{Check::Presence, s, share});
  b.ordered("t + 1 commitments and a share of 6 polynomials: the count before the shapes",
            {appendCommitment, shortShare}, {"WrongCommitmentCount", "MalformedShare"},
            F{Check::CommitmentCount, s, commits});
  b.ordered("t + 1 commitments and a share word replaced by 2^64 - 1: the count before the words",
            {appendCommitment, e.allOnes(s, share, first)},
            {"WrongCommitmentCount", "NonCanonicalShare", "AllOnes"},
            F{Check::CommitmentCount, s, commits});
  // The share would come first if each object were checked completely before the next, shape and
  // then words. Expecting the commitments here requires one pass over the shapes and a second over
  // the words.
  b.ordered(
      "commitment 0 of 7 polynomials and a share word replaced by 2^64 - 1: every "
      "object's shape before any word",
      {shortCommitment, e.allOnes(s, share, first)},
      {"MalformedCommitment", "NonCanonicalShare", "AllOnes"}, F{Check::Shape, s, commits});
  // The recipe damages the commitment before the share, yet the share is found first: the order of
  // the steps in a recipe has no influence on the order of the checks.
  b.ordered(
      "commitment 0 of 7 polynomials and a share whose polynomial 0 has 2 rows: the "
      "share's shape before the commitments'",
      {shortCommitment, twoRows}, {"MalformedCommitment", "MalformedShare"},
      F{Check::Shape, s, share});
  // The share's fault sits in its last word and the commitment's in its first, so the expected
  // answer needs the whole share scanned before any commitment word is looked at.
  b.ordered(
      "a commitment word replaced by the largest 64-bit word equal to it mod Q and a "
      "share word replaced by word + Q: the share's words before the commitments'",
      {e.topCommitment(s, 0), e.plusQ(s, share, lastPlace)},
      {"NonCanonicalCommitment", "NonCanonicalShare", "EqualModQ"}, F{Check::WordBelowQ, s, share});
  // The bad word is in the last commitment, so the range check has to cover all t of them before
  // the equation is evaluated. With t = 3, that is commitment 2. Stopping earlier would report the
  // changed share through the equation instead.
  b.ordered(
      "a share word changed and a word of commitment t - 1 replaced by the largest "
      "64-bit word equal to it mod Q: every word before the equation",
      {e.plusOne(s, share, first), e.topCommitment(s, c.t - 1)},
      {"ModifiedShare", "NonCanonicalCommitment", "EqualModQ"}, F{Check::WordBelowQ, s, commits});
  // These cases read or omit a blind, which the scheme has only when c.pedersen is set. Together
  // with the cases above they place the blind between share and commitments in the order.
  if (c.pedersen) {
    b.ordered(
        "the blind missing and a share word replaced by word + Q: presence before the "
        "words",
        {Builder::op(Op::Omit, s, blind), e.plusQ(s, share, first)},
        {"MissingBlind", "NonCanonicalShare", "EqualModQ"}, F{Check::Presence, s, blind});
    b.ordered(
        "a share word replaced by 2^64 - 1 and a blind of 6 polynomials: every shape "
        "before any word",
        {e.allOnes(s, share, first), Builder::op(Op::DropLastPolynomial, s, blind)},
        {"NonCanonicalShare", "AllOnes", "MalformedBlind"}, F{Check::Shape, s, blind});
    b.ordered(
        "a blind word replaced by word + Q and a commitment word replaced by the largest "
        "64-bit word equal to it mod Q: the blind's words before the commitments'",
        {e.topCommitment(s, 0), e.plusQ(s, blind, first)},
        {"NonCanonicalCommitment", "NonCanonicalBlind", "EqualModQ"},
        F{Check::WordBelowQ, s, blind});
    // Both faults are at the same place and of the same kind, so nothing but the order of the two
    // objects decides which is reported.
    b.ordered(
        "a blind word and a share word each replaced by word + Q: the share's words "
        "before the blind's",
        {e.plusQ(s, blind, lastPlace), e.plusQ(s, share, lastPlace)},
        {"NonCanonicalBlind", "NonCanonicalShare", "EqualModQ"}, F{Check::WordBelowQ, s, share});
  }
}

// Two senders, the later one at fault at an earlier step.
void twoSenderOrderCases(Builder& b, const CaseContext& c, int lo, int hi) {
  const Place first{0, 0}, lastPlace{6, 255};
  const Object share = Object::Share, blind = Object::Blind;
  // The cases below rely on lo being less than hi, since senders are verified in index order and
  // the expected blame depends on which comes first.
  const WordEdits e{b};
  using F = FirstFailure;
  const auto why = [&](int blamed, const char* reason) {
    return errors::Sprintf("sender %d is blamed: %s", blamed, reason);
  };
  // If each sender were checked completely in turn, lo's count would be reported. Blaming hi shows
  // that presence is a separate pass over all senders.
  b.ordered(
      errors::Sprintf("sender %d sends t + 1 commitments and sender %d's share is missing", lo, hi),
      {Builder::op(Op::AppendZeroCommitment, lo), Builder::op(Op::Omit, hi, share)},
      {"WrongCommitmentCount", "MissingShare", "TwoFaults"}, F{Check::Presence, hi, share},
      why(hi,
          "every sender's messages must be present before any sender's count is "
          "checked"));
  // The faults are as far apart as they can be after the presence pass: lo fails at the last
  // check, hi at the first. No object is named because the equation involves the share and the
  // commitments, and the blind if there is one, together.
  b.ordered(
      errors::Sprintf("sender %d's share changed and sender %d sends t - 1 commitments", lo, hi),
      {e.plusOne(lo, share, first), Builder::op(Op::DropLastCommitment, hi)},
      {"ModifiedShare", "WrongCommitmentCount", "TwoFaults"}, F{Check::Equation, lo, std::nullopt},
      why(lo, "each sender is checked to its equation before the next sender's count"));
  // The shape check comes before the word check within a sender, but not across senders, so lo's
  // last word is reported although hi's share is malformed.
  b.ordered(errors::Sprintf("sender %d's share word replaced by 2^64 - 1 and sender %d's share of "
                            "6 polynomials",
                            lo, hi),
            {e.allOnes(lo, share, lastPlace), Builder::op(Op::DropLastPolynomial, hi, share)},
            {"NonCanonicalShare", "AllOnes", "MalformedShare", "TwoFaults"},
            F{Check::WordBelowQ, lo, share},
            why(lo, "each sender's words are checked before the next sender's shapes"));
  b.ordered(
      errors::Sprintf("sender %d's share polynomial 0 has 2 rows and sender %d sends t + 1 "
                      "commitments",
                      lo, hi),
      {Builder::op(Op::AppendZeroRow, lo, share, 0), Builder::op(Op::AppendZeroCommitment, hi)},
      {"MalformedShare", "WrongCommitmentCount", "TwoFaults"}, F{Check::Shape, lo, share},
      why(lo, "each sender's shapes are checked before the next sender's count"));
  if (c.pedersen)
    b.ordered(
        errors::Sprintf("sender %d's blind word changed and sender %d's blind missing", lo, hi),
        {e.plusOne(lo, blind, first), Builder::op(Op::Omit, hi, blind)},
        {"ModifiedBlind", "MissingBlind", "TwoFaults"}, F{Check::Presence, hi, blind},
        why(hi, "every sender's messages must be present before any is verified"));
}

// s is used alone for the cases of one sender, while lo and hi are used as an ordered pair;
// CasesFor makes s one of the two.
void checkOrderCases(Builder& b, const CaseContext& c, int s, int lo, int hi) {
  oneSenderOrderCases(b, c, s);
  twoSenderOrderCases(b, c, lo, hi);
}

// Messages handed over as bytes that are not exactly one vector: bytes after it, or cut short.
// Each is refused, blaming its sender, when it is decoded: after its sender's count, before
// its shapes (wire_message.h).
void wireCases(Builder& b, const CaseContext& c, int s, int lo, int hi) {
  // Passes -1 for the polynomial, since a step on bytes addresses a whole encoded message. The
  // commitment index is needed for commitments, because each one is encoded by itself.
  const auto bytesOp = [](Op o, int sender, Object obj, int commitment = -1) {
    Mutation m = Builder::op(o, sender, obj, -1, commitment);
    return m;
  };
  const auto append = [&](int sender, Object obj, std::vector<uint8_t> bytes, int k = -1) {
    Mutation m = bytesOp(Op::AppendBytes, sender, obj, k);
    m.bytes = std::move(bytes);
    return m;
  };
  // length is the number of bytes kept, not the number removed, and must be less than the full
  // size: a cut that does not shorten the message is refused when applied.
  const auto cut = [&](int sender, Object obj, std::size_t length, int k = -1) {
    Mutation m = bytesOp(Op::Truncate, sender, obj, k);
    m.length = length;
    return m;
  };
  // The wire sizes: a vector's count, then per polynomial its row count, row length and words.
  constexpr std::size_t kPolyBytes = 8 + 8 + 8 * 256;
  // One polynomial takes 8 + 8 + 2048 = 2064 bytes, so a share takes 8 + 7 * 2064 = 14456. A blind
  // has the same shape and the same size.
  constexpr std::size_t kShareBytes = 8 + 7 * kPolyBytes;
  // A zero polynomial's encoding: one row of 256 zero words.
  std::vector<uint8_t> zeroPoly(kPolyBytes, 0);
  // Integers are little-endian, so this first byte makes the row count 1. The row length starts at
  // byte 8, and a 1 in its second byte, index 9, makes it 256.
  zeroPoly[0] = 1;
  zeroPoly[9] = 1;
  const Object share = Object::Share, blind = Object::Blind, commits = Object::Commitments;

  b.invalid("the share followed by one zero byte", {append(s, share, {0})}, {"TrailingBytes"}, s);
  // The added bytes are a well-formed polynomial, so nothing in them is wrong by itself. The
  // refusal has to come from comparing the end of the vector, 8 + 8 * 2064 = 16520 bytes, with the
  // 18584 bytes received.
  b.invalid(errors::Sprintf("commitment %d followed by the bytes of a zero polynomial (2064 "
                            "bytes), which its count of 8 does not cover",
                            c.t - 1),
            {append(s, commits, zeroPoly, c.t - 1)}, {"TrailingBytes"}, s);
  b.invalid("the share cut short by its last byte", {cut(s, share, kShareBytes - 1)},
            {"TruncatedMessage"}, s);
  // The 8 bytes left still announce 7 polynomials, none of which follows.
  b.invalid("the share cut short after its count: 8 bytes", {cut(s, share, 8)},
            {"TruncatedMessage"}, s);
  // After the count and polynomial 0 come 12 more bytes: the 8 of polynomial 1's row count and the
  // first 4 of its row length. The cut therefore falls inside an integer, not between two fields.
  b.invalid(
      "commitment 0 cut short inside polynomial 1's row length: 2084 bytes, of which 2072 are "
      "the count and polynomial 0",
      {cut(s, commits, 2084, 0)}, {"TruncatedMessage"}, s);
  if (c.pedersen) {
    b.invalid("the blind followed by 8 zero bytes, a whole word",
              {append(s, blind, std::vector<uint8_t>(8, 0))}, {"TrailingBytes"}, s);
    b.invalid("the blind cut short by its last byte", {cut(s, blind, kShareBytes - 1)},
              {"TruncatedMessage"}, s);
  }
  using F = FirstFailure;
  // The count of lo is expected before the decoding failure of hi. Decoding all messages up front
  // would report hi, so this case ties decoding to the turn of each sender.
  b.ordered(
      errors::Sprintf("sender %d sends t + 1 commitments and sender %d's share is followed by one "
                      "zero byte",
                      lo, hi),
      {Builder::op(Op::AppendZeroCommitment, lo), append(hi, share, {0})},
      {"WrongCommitmentCount", "TrailingBytes", "TwoFaults"},
      F{Check::CommitmentCount, lo, commits},
      errors::Sprintf("sender %d is blamed: each sender is checked, the decoding of its "
                      "messages included, before the next sender",
                      lo));
  // Here the later sender is blamed, because the presence pass covers all senders before the first
  // message is decoded.
  b.ordered(
      errors::Sprintf("sender %d's share is followed by one zero byte and sender %d's share is "
                      "missing",
                      lo, hi),
      {append(lo, share, {0}), Builder::op(Op::Omit, hi, share)},
      {"TrailingBytes", "MissingShare", "TwoFaults"}, F{Check::Presence, hi, share},
      errors::Sprintf("sender %d is blamed: every sender's messages must be present before any "
                      "is decoded",
                      hi));
}

// Words of the share (and blind) changed: another residue, or a word not below Q.
void shareWordCases(Builder& b, const CaseContext& c, int s) {
  const Place first{0, 0}, lastPlace{6, 255};
  const Object share = Object::Share, blind = Object::Blind;
  // The four corners of the share: first and last coefficient of the first and last polynomial. A
  // check that skips an end of a row or the last polynomial would miss one of them. Two changes at
  // each corner give eight cases.
  for (const Place p : {Place{0, 0}, Place{0, 255}, Place{6, 0}, Place{6, 255}}) {
    const uint64_t w = b.word(s, share, p);
    b.invalid(at("share", p) + " plus 1 mod Q",
              {b.setWord(s, share, p, (w + 1) % kQ, "old_word + 1 mod Q")}, {"ModifiedShare"}, s);
    // Q is added before subtracting so that a word of 0 gives Q - 1 instead of wrapping below zero
    // to 2^64 - 1, which would be a non-canonical word and so another kind of fault.
    b.invalid(at("share", p) + " minus 1 mod Q",
              {b.setWord(s, share, p, (w + kQ - 1) % kQ, "old_word - 1 mod Q")}, {"ModifiedShare"},
              s);
  }
  // Three cases for each of the two places; the blind gets the same treatment below.
  for (const Place p : {first, lastPlace}) nonCanonicalWords(b, s, share, "NonCanonicalShare", p);
  if (c.pedersen)
    for (const Place p : {first, lastPlace}) nonCanonicalWords(b, s, blind, "NonCanonicalBlind", p);
}

// Two senders' shares exchanged.
void swappedSendersCase(Builder& b, int lo, int hi) {
  const Object share = Object::Share;
  // One step changes both senders' messages. It is recorded under lo, and the partner is set by
  // hand because op has no parameter for it.
  Mutation m = Builder::op(Op::SwapSenders, lo, share);
  m.otherSender = hi;
  b.invalid(errors::Sprintf("the shares of senders %d and %d swapped", lo, hi), {m},
            {"SwappedSenders", "TwoFaults"}, lo,
            errors::Sprintf("both shares are wrong; senders are verified in index order, so "
                            "sender %d is refused before sender %d is examined",
                            lo, hi));
}

// Words of the first and last commitments changed.
void commitmentWordCases(Builder& b, const CaseContext& c, int s) {
  const int last = c.t - 1;
  const Object commits = Object::Commitments;
  // Commitments have 8 polynomials where shares have 7, so their last place is {7, 255}. The pairs
  // cover the first word of the first commitment and the last word of the last; with t = 1 both
  // lie in commitment 0.
  for (const auto& [k, p] : {std::pair{0, Place{0, 0}}, std::pair{last, Place{7, 255}}}) {
    const uint64_t w = b.word(s, commits, p, k);
    const std::string where = errors::Sprintf("commitment %d, polynomial %d, coefficient %d", k,
                                              p.polynomial, p.coefficient);
    b.invalid(where + " plus 1 mod Q",
              {b.setWord(s, commits, p, (w + 1) % kQ, "old_word + 1 mod Q", k)},
              {"ModifiedCommitment"}, s);
    // The residue is the honest one, so the equation would still hold in exact arithmetic, and the
    // refusal depends on the range check.
    b.invalid(where + " replaced by the largest 64-bit word equal to it mod Q",
              {b.setWord(s, commits, p, TopCongruent(w),
                         "the largest 64-bit word congruent to old_word mod Q", k)},
              {"NonCanonicalCommitment", "EqualModQ"}, s);
  }
}

// A wrong number of commitments, and objects of a wrong shape.
void countAndShapeCases(Builder& b, const CaseContext& c, int s) {
  const Object share = Object::Share, blind = Object::Blind, commits = Object::Commitments;
  // The list itself still arrives, one entry short, which is a matter for the count check;
  // omitting the commitments altogether is left to presenceCases.
  b.invalid(errors::Sprintf("t - 1 = %d commitments: the last one dropped", c.t - 1),
            {Builder::op(Op::DropLastCommitment, s)}, {"WrongCommitmentCount"}, s);
  b.invalid(errors::Sprintf("t + 1 = %d commitments: a zero commitment appended, which leaves "
                            "the sum the share is checked against unchanged",
                            c.t + 1),
            {Builder::op(Op::AppendZeroCommitment, s)}, {"WrongCommitmentCount"}, s);

  b.invalid("a share of 6 polynomials: the last one dropped",
            {Builder::op(Op::DropLastPolynomial, s, share)}, {"MalformedShare"}, s);
  // Polynomial 0 keeps its first row intact, so code that reads just row 0 would see an honest
  // share. The extra row has to be noticed by counting rows.
  b.invalid("a share whose polynomial 0 has 2 rows: a row of 256 zero words appended",
            {Builder::op(Op::AppendZeroRow, s, share, 0)}, {"MalformedShare"}, s);
  // The fault is in the last polynomial, so checking the shape of the first one and assuming the
  // rest alike would miss it.
  b.invalid("a share whose polynomial 6 has 255 coefficients: the last one dropped",
            {Builder::op(Op::DropLastCoefficient, s, share, 6)}, {"MalformedShare"}, s);
  if (c.pedersen)
    b.invalid("a blind of 6 polynomials: the last one dropped",
              {Builder::op(Op::DropLastPolynomial, s, blind)}, {"MalformedBlind"}, s);
  b.invalid("commitment 0 of 7 polynomials: the last one dropped",
            {Builder::op(Op::DropLastPolynomial, s, commits, -1, 0)}, {"MalformedCommitment"}, s);
}

// A message that does not arrive.
void presenceCases(Builder& b, const CaseContext& c, int s) {
  const Object share = Object::Share, blind = Object::Blind, commits = Object::Commitments;
  b.invalid("the share does not arrive", {Builder::op(Op::Omit, s, share)}, {"MissingShare"}, s);
  if (c.pedersen)
    b.invalid("the blind does not arrive", {Builder::op(Op::Omit, s, blind)}, {"MissingBlind"}, s);
  // Omits the sender's whole list of commitments, not a single entry.
  b.invalid("the commitments do not arrive", {Builder::op(Op::Omit, s, commits)},
            {"MissingCommitments"}, s);
}

// The blind against the share (pedvec).
void blindCases(Builder& b, const CaseContext& c, int s) {
  const Place first{0, 0};
  const Object share = Object::Share, blind = Object::Blind;
  if (c.pedersen) {
    // Both words are read from the honest messages. The two steps of the combined case touch
    // different objects, so each still finds its recorded old word when it is applied.
    const uint64_t wb = b.word(s, blind, first);
    b.invalid(at("blind", first) + " plus 1 mod Q",
              {b.setWord(s, blind, first, (wb + 1) % kQ, "old_word + 1 mod Q")}, {"ModifiedBlind"},
              s);
    const uint64_t ws = b.word(s, share, first);
    b.invalid(at("share", first) +
                  " and the same word of the blind, each plus 1 mod Q: a "
                  "changed blind that does not make up for the changed share",
              {b.setWord(s, share, first, (ws + 1) % kQ, "old_word + 1 mod Q"),
               b.setWord(s, blind, first, (wb + 1) % kQ, "old_word + 1 mod Q")},
              {"ModifiedShare", "ModifiedBlind"}, s);
    // Both objects keep a valid shape and words below Q, so this fault gets through to the
    // equation.
    b.invalid("share and blind swapped", {Builder::op(Op::SwapShareAndBlind, s)},
              {"SwappedShareAndBlind"}, s);
    // The step carries no numbers: d and e are supplied when the recipe is applied. They must have
    // the shapes of share and blind, or the step is refused.
    b.valid(
        "share plus d and blind plus e, with (d, e) the second opening of this file: a "
        "changed blind that matches a changed share, accepted with another secret share",
        {Builder::op(Op::AddSecondOpening, s)}, {"SecondOpening"});
  }
}

// Two senders wrong at once: which one the order of the checks blames.
void twoSenderCases(Builder& b, int lo, int hi) {
  const Place first{0, 0};
  const Object share = Object::Share, commits = Object::Commitments;
  const uint64_t w = b.word(lo, share, first);
  // Blames the later sender, whereas the next case blames the earlier one: the first fault of hi
  // is found in the presence pass, the second only in its own turn. For senders 0 and 2, the blame
  // goes to 2 and then to 0.
  b.invalid(
      errors::Sprintf("sender %d's share changed and sender %d's commitments missing", lo, hi),
      {b.setWord(lo, share, first, (w + 1) % kQ, "old_word + 1 mod Q"),
       Builder::op(Op::Omit, hi, commits)},
      {"ModifiedShare", "MissingCommitments", "TwoFaults"}, hi,
      errors::Sprintf("every sender's messages are checked for presence before any is "
                      "verified, so the missing commitments of sender %d are found "
                      "before the changed share of sender %d",
                      hi, lo));
  const uint64_t w2 = b.word(hi, share, first);
  b.invalid(errors::Sprintf("sender %d's share changed and sender %d's share forged with a "
                            "non-canonical word",
                            lo, hi),
            {b.setWord(lo, share, first, (w + 1) % kQ, "old_word + 1 mod Q"),
             b.setWord(hi, share, first, WrapForgery(w2),
                       "the largest 64-bit word congruent to old_word + 2^64 mod Q")},
            {"ModifiedShare", "NonCanonicalShare", "WrappingForgery", "TwoFaults"}, lo,
            errors::Sprintf("senders are verified in index order, each one's words and "
                            "equation before the next sender's, so sender %d's failed "
                            "equation comes before sender %d's word",
                            lo, hi));
}

}  // namespace

// Returns the largest 64-bit word with the residue of r, by adding as many whole multiples of Q as
// fit below 2^64. In small numbers, with 8-bit words and Q = 10, r = 3 gives 3 + 10 * ((255 - 3) /
// 10) = 253; adding 10 once more would overflow.
uint64_t TopCongruent(uint64_t r) {
  // Reducing first makes the result depend on the residue alone, so r may be any word.
  r %= kQ;
  return r + kQ * ((kAllOnes - r) / kQ);
}

// Gives the largest word congruent to w + 2^64. With 8-bit words and Q = 10, w = 3: 256 mod 10 is
// 6, the residue is 9, and the result is 249, which matches 3 + 256 = 259 mod 10 but not 3.
uint64_t WrapForgery(uint64_t w) {
  // 2^64 does not fit in 64 bits, and shifting a 64-bit 1 by 64 is undefined, so the power is
  // formed in 128 bits; its remainder fits again.
  const uint64_t twoTo64ModQ = static_cast<uint64_t>((ring::u128{1} << 64) % kQ);
  return TopCongruent(static_cast<uint64_t>((static_cast<ring::u128>(w % kQ) + twoTo64ModQ) % kQ));
}

// Returns the cases in the order they are added. The honest case comes first, with an empty
// recipe, and shows that the messages are accepted before anything is changed.
std::vector<Case> CasesFor(const CaseContext& c) {
  Builder b(c);
  const int j = c.receiver;
  // Counting on from the receiver with wrap-around keeps the changed senders apart from it. With n
  // = 4 and receiver 3, s is 0 and s2 is 1. The receiver, s and s2 are all different when n is at
  // least 3.
  const int s = (j + 1) % c.n;   // the sender whose messages change
  const int s2 = (j + 2) % c.n;  // a second sender, for the cases of two senders
  // The wrap-around can put s2 below s: with n = 3 and receiver 1, s is 2 and s2 is 0. Sorting
  // them gives the index order that the cases of two senders expect.
  const int lo = std::min(s, s2), hi = std::max(s, s2);

  b.valid("the honest messages", {}, {"Honest"});
  shareWordCases(b, c, s);
  swappedSendersCase(b, lo, hi);
  commitmentWordCases(b, c, s);
  countAndShapeCases(b, c, s);
  presenceCases(b, c, s);
  blindCases(b, c, s);
  twoSenderCases(b, lo, hi);
  checkOrderCases(b, c, s, lo, hi);
  // Must stay between checkOrderCases and wireCases: the byte-level cases are marked late, the
  // ones before are not.
  b.late();
  wireCases(b, c, s, lo, hi);
  return b.take();
}

// Maps each flag to its explanation. The builders above pass flags as plain strings and nothing
// here checks them against this table, so a new or renamed flag has to be entered in both places
// with the same spelling. Equivocation and MultiReceiver are not set by CasesFor; they describe
// tests of several receivers.
const std::vector<FlagNote> kFlagNotes = {
    {"Honest",
     "The messages of the honest run, unchanged: round 2 accepts them, and the "
     "receiver's secret share (and blind share) and rounded key hash as given."},
    {"ModifiedShare",
     "A share word replaced by another word below Q, a different residue: the "
     "share no longer satisfies the commitment equation. Every such change is "
     "caught (see slot_ranks)."},
    {"ModifiedBlind",
     "A blind word replaced by another word below Q: the pair no longer "
     "satisfies the commitment equation."},
    {"ModifiedCommitment",
     "A commitment word replaced by another word below Q: the right side "
     "of the equation changes by a nonzero multiple of a power of the "
     "receiver's point."},
    {"NonCanonicalShare",
     "A share word not below Q. Refused before any arithmetic, whatever "
     "residue it stands for."},
    {"NonCanonicalBlind", "A blind word not below Q. Refused before any arithmetic."},
    {"NonCanonicalCommitment",
     "A commitment word not below Q. Refused before any arithmetic: "
     "every receiver sees the same bytes, and a receiver that reduced "
     "the word could disagree with one whose lazy arithmetic wrapped."},
    {"EqualModQ",
     "The new word is congruent to the old one mod Q: the same residue, written "
     "non-canonically. Refused all the same."},
    {"AllOnes", "The new word is 2^64 - 1."},
    {"WrappingForgery",
     "The new word is the largest 64-bit word congruent to old_word + 2^64 "
     "mod Q. A check computed with wrapping 64-bit arithmetic can take it for "
     "old_word and pass, while the sum of shares, reduced exactly, is off by "
     "2^64 mod Q: a forged share that corrupts the secret share unnoticed."},
    {"SwappedSenders", "Two senders' shares exchanged: each arrives under the other's index."},
    {"SwappedShareAndBlind",
     "One sender's share arrives as its blind and its blind as its "
     "share."},
    {"WrongCommitmentCount",
     "A sender's commitment list holds t - 1 or t + 1 vectors instead "
     "of t. An appended zero vector would leave the equation true."},
    {"MalformedShare",
     "A share of the wrong shape: not 7 polynomials, a polynomial not of one "
     "row, or a row not of 256 words."},
    {"MalformedBlind", "A blind of the wrong shape."},
    {"MalformedCommitment",
     "A commitment of the wrong shape: not 8 polynomials of one row of "
     "256 words."},
    {"MissingShare", "A sender's share does not arrive."},
    {"MissingBlind", "A sender's blind does not arrive."},
    {"MissingCommitments", "A sender's commitments do not arrive."},
    {"SecondOpening",
     "Share and blind changed together by (d, e) with A*NTT(d) + B*NTT(e) = 0 "
     "(second_opening): the commitment equation still holds, so round 2 as "
     "the protocol defines it accepts, and the receiver's secret share and "
     "blind share are off by d and e. The equation has no bound on the size "
     "of shares and blinds, so it does not bind the sender to one opening; "
     "the case is valid because the protocol accepts it, not because it is "
     "harmless."},
    {"CheckOrder",
     "Two faults at different steps of the checking order, in one sender or in two: "
     "first_failure names the check that finds the first (check, sender, object), and the "
     "sender blamed is its sender."},
    {"Equivocation",
     "A multi-receiver test: the sender gives receivers 0 and 1 commitment 1 plus A*NTT(g) and "
     "shares plus (receiver + 1)*g (equivocation), the others its honest messages. Each "
     "receiver's equation holds and C_0 is unchanged, so every receiver accepts with the same "
     "rounded key, but the secret shares no longer lie on one polynomial: t-subsets "
     "reconstruct different secrets. Round 2 alone cannot see it; comparing the commitments "
     "(or commit digests) each receiver saw can."},
    {"MultiReceiver",
     "A test of every receiver of one entry at once (multi_receiver_tests): each receiver's "
     "recipe, verdict, results and the commitments it saw, and the secret each t-subset of "
     "receivers reconstructs from its secret shares by Lagrange interpolation at 0."},
    {"TwoFaults",
     "Two senders' messages are wrong: the sender blamed is the one the checking "
     "order reaches first, as blamed_first says."},
    {"TrailingBytes",
     "A message handed over as bytes with bytes after its vector's encoding (steps "
     "append_bytes): it is not exactly one vector, and is refused, blaming its sender, when it "
     "is decoded, after its sender's count and before its shapes."},
    {"TruncatedMessage",
     "A message handed over as bytes that end before its vector's encoding does (steps "
     "truncate): it decodes to no vector, and is refused, blaming its sender, when it is "
     "decoded, after its sender's count and before its shapes."},
};

// Each entry gives a check's name, what it refuses and why, the inputs it catches, and what goes
// wrong without it. CanonicalWord belongs to the NonCanonical flags, ExactShape to the Malformed
// ones, and ExactEncoding to TrailingBytes and TruncatedMessage. The sizes quoted in the text, 7,
// 8 and 256, are written out by hand and must follow the parameters the cases use.
const std::vector<HardeningNote> kHardeningNotes = {
    {"CanonicalWord",
     "Refuses a share, blind or commitment word not below Q, before any arithmetic: every "
     "receiver must take the same bytes for the same residue.",
     "Any word of a share, blind or commitment that is Q or more, even one congruent to the "
     "honest word (EqualModQ), 2^64 - 1 (AllOnes) or the largest word congruent to w + 2^64 "
     "(WrappingForgery).",
     "A receiver that reduces words accepts word + Q as the honest residue: it stores and "
     "hashes a share whose bytes no other receiver has, and a commitment word written "
     "non-canonically passes the equation at one receiver and fails at another whose "
     "arithmetic, sized for words below Q, wraps; a receiver whose 64-bit arithmetic wraps "
     "takes the largest word congruent to w + 2^64 for w in its check while an exact sum is off "
     "by 2^64 mod Q: receivers that disagree on the secret."},
    {"ExactShape",
     "Refuses a share or blind not of exactly 7 polynomials, and a commitment not of exactly 8, "
     "each of one row of 256 words: round 2 neither reads past a row nor ignores part of a "
     "message.",
     "A vector of another number of polynomials, a polynomial of other than one row, a row of "
     "other than 256 words.",
     "A row of 255 words is read past its end by the transform, and fewer polynomials than 7 "
     "(8) by the product; a second row, or an eighth polynomial, is ignored, so a share is "
     "accepted and summed as one value while its bytes, as stored or hashed, say another, and "
     "the senders' messages no longer have one encoding."},
    {"ExactEncoding",
     "Refuses a message whose bytes are not exactly one vector's encoding, with bytes after it "
     "or cut short, blaming its sender: one message has one encoding.",
     "Bytes after the vector that the message's counts cover, and a message that ends before "
     "its counts say it does; both are found when the message is decoded, after its sender's "
     "count of commitments and before the shapes of its messages.",
     "Bytes after a message are left unread, so two byte strings pass as the same message: a "
     "digest or echo of what each receiver was sent differs between receivers that agree on "
     "every value, and unchecked data rides along. A message cut short has no value: a "
     "receiver that fills in zeros or drops the entry blames no one, or the wrong sender."},
};

}  // namespace dkgvec::negative
