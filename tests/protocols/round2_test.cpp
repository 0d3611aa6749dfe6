// Round 2 as both protocols run it over the one core (protocols/common/round2.h): which check
// refuses first, the refusal's text and the sender and object it blames as data, and the results
// every receiver agrees on. Each test runs once per protocol (a typed test over the Feldman and
// the Pedersen session).

#include "protocols/common/round2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "protocols/common/checked_commitments.h"
#include "protocols/common/combined_round2.h"
#include "protocols/dkg/session.h"
#include "protocols/dkg2/session.h"
#include "protocols/utils/horner.h"
#include "protocols/utils/utils_naive.h"
#include "testing/must.h"
#include "testing/wire.h"

namespace dkgvec::protocols::common {
namespace {

using testutil::Wire;

using testutil::Must;
using utils::PolyMatrix;
using utils::PolyVector;
namespace nv = utils::naive;
using Bytes = std::vector<uint8_t>;

// What a test needs to tell the two protocols apart.
struct Feldman {
  using Session = dkg::DKGSession;
  using Round1Output = dkg::Round1Output;
  using Round2Output = dkg::Round2Output;
  static constexpr bool kBlinds = false;
  static constexpr const char* kMissing = "dkg: missing share or commitment data: ";
  static constexpr const char* kFailed = "dkg: share verification failed: ";
  static const errors::Sentinel& Missing() { return dkg::ErrMissingData; }
  static const errors::Sentinel& Failed() { return dkg::ErrShareVerification; }
  static errors::Result<Session> New(const Params& p, int i, int n, int t) {
    return dkg::NewDKGSession(p, i, n, t);
  }
  static std::vector<const PolyMatrix*> Matrices(const Session& s) { return {&s.A()}; }
  static std::vector<std::vector<PolyVector>> Secrets(const Session& s) { return {s.Coeffs()}; }
  // The sums round 2 returns, each with the map it sums.
  static std::vector<std::pair<const PolyVector*, const std::map<int, PolyVector>*>> Sums(
      const Round2Output& r, const ReceivedMessages& in) {
    return {{&r.SecretShare, &in.Shares}};
  }
  static const PolyVector& Key(const Round2Output& r) { return r.BTilde; }
};

struct Pedersen {
  using Session = dkg2::DKGSession;
  using Round1Output = dkg2::Round1Output;
  using Round2Output = dkg2::Round2Output;
  static constexpr bool kBlinds = true;
  static constexpr const char* kMissing = "dkg2: missing share, blind, or commitment data: ";
  static constexpr const char* kFailed = "dkg2: share verification failed: ";
  static const errors::Sentinel& Missing() { return dkg2::ErrMissingData; }
  static const errors::Sentinel& Failed() { return dkg2::ErrShareVerification; }
  static errors::Result<Session> New(const Params& p, int i, int n, int t) {
    return dkg2::NewDKGSession(p, i, n, t);
  }
  static std::vector<const PolyMatrix*> Matrices(const Session& s) {
    return {&s.APublic(), &s.BPublic()};
  }
  static std::vector<std::vector<PolyVector>> Secrets(const Session& s) {
    return {s.CCoeffs(), s.RCoeffs()};
  }
  static std::vector<std::pair<const PolyVector*, const std::map<int, PolyVector>*>> Sums(
      const Round2Output& r, const ReceivedMessages& in) {
    return {{&r.SecretShare, &in.Shares}, {&r.BlindShare, &in.Blinds}};
  }
  static const PolyVector& Key(const Round2Output& r) { return r.BPed; }
};

const Params& params() {
  static const Params p = Must(NewParams());
  return p;
}

// n parties of threshold t after round 1, party i on the seed of 32 bytes 0x40 + i.
template <class P>
struct Parties {
  std::vector<typename P::Session> sessions;
  std::vector<typename P::Round1Output> outs;

  Parties(int t, int n) {
    for (int i = 0; i < n; ++i) {
      sessions.push_back(Must(P::New(params(), i, n, t)));
      outs.push_back(
          Must(sessions.back().Round1WithSeed(Bytes(32, static_cast<uint8_t>(0x40 + i)))));
    }
  }
  ReceivedMessages For(int receiver) const {
    return MessagesFor(std::span<const typename P::Round1Output>(outs), receiver);
  }
  // The wire bytes of every round-1 message, to show that round 2 changed none.
  std::vector<Bytes> AllWire() const {
    std::vector<Bytes> all;
    for (const auto& o : outs) {
      for (const PolyVector& c : o.Commits) all.push_back(Wire(c));
      for (const auto& [j, v] : o.Shares) all.push_back(Wire(v));
      if constexpr (P::kBlinds)
        for (const auto& [j, v] : o.Blinds) all.push_back(Wire(v));
    }
    return all;
  }
};

template <class P>
const Parties<P>& trio() {
  static const Parties<P> p(2, 3);
  return p;
}

template <class P>
class Round2Test : public ::testing::Test {};
using BothProtocols = ::testing::Types<Feldman, Pedersen>;
TYPED_TEST_SUITE(Round2Test, BothProtocols);

// What a refusal must say and blame.
struct Want {
  const char* text;  // after the sentinel's text; nullptr: accepted
  int sender;
  Object object;
};

template <class P>
void expectRefusal(const errors::Result<typename P::Round2Output, Round2Error>& r,
                   const errors::Sentinel& cause, const std::string& text, int sender,
                   Object object, Check check, const std::string& where) {
  EXPECT_TRUE(r.error().Is(cause)) << where << ": " << r.error().Text();
  EXPECT_EQ(r.error().FoundBy(), check) << where;
  EXPECT_EQ(r.error().Text(), text) << where;
  EXPECT_EQ(r.error().Sender(), sender) << where;
  EXPECT_EQ(r.error().Blamed(), object) << where;
  EXPECT_FALSE(r.has_value()) << where;
}

// Presence is checked sender by sender: share, then blind (Pedersen), then commitments. A
// Feldman receiver reads no blinds, so a missing blind is no fault there.
TYPED_TEST(Round2Test, MissingDataIsReportedPerSenderInIndexOrder) {
  using P = TypeParam;
  struct Case {
    std::vector<int> shares, blinds, commits;  // dropped senders
    Want feldman, pedersen;
  };
  const Case cases[] = {
      {{1},
       {},
       {},
       {"missing share from party 1", 1, Object::Share},
       {"missing share from party 1", 1, Object::Share}},
      {{1},
       {},
       {0},
       {"missing commitment from party 0", 0, Object::Commitments},
       {"missing commitment from party 0", 0, Object::Commitments}},
      {{0},
       {},
       {0},
       {"missing share from party 0", 0, Object::Share},
       {"missing share from party 0", 0, Object::Share}},
      {{2},
       {},
       {2},
       {"missing share from party 2", 2, Object::Share},
       {"missing share from party 2", 2, Object::Share}},
      {{},
       {},
       {2},
       {"missing commitment from party 2", 2, Object::Commitments},
       {"missing commitment from party 2", 2, Object::Commitments}},
      {{}, {1}, {}, {nullptr, -1, Object::Share}, {"missing blind from party 1", 1, Object::Blind}},
      {{1},
       {1},
       {1},
       {"missing share from party 1", 1, Object::Share},
       {"missing share from party 1", 1, Object::Share}},
      {{},
       {0},
       {0},
       {"missing commitment from party 0", 0, Object::Commitments},
       {"missing blind from party 0", 0, Object::Blind}},
      {{0},
       {1},
       {1},
       {"missing share from party 0", 0, Object::Share},
       {"missing share from party 0", 0, Object::Share}},
      {{2},
       {},
       {1},
       {"missing commitment from party 1", 1, Object::Commitments},
       {"missing commitment from party 1", 1, Object::Commitments}},
  };
  const Parties<P>& t = trio<P>();
  for (const Case& c : cases)
    for (int receiver = 0; receiver < 3; ++receiver) {
      ReceivedMessages in = t.For(receiver);
      for (const int s : c.shares) in.Shares.erase(s);
      for (const int s : c.blinds) in.Blinds.erase(s);
      for (const int s : c.commits) in.Commits.erase(s);
      const Want& want = P::kBlinds ? c.pedersen : c.feldman;
      const auto r = t.sessions[receiver].Round2(in);
      const std::string where = std::string(want.text ? want.text : "accepted") + ", receiver " +
                                std::to_string(receiver);
      if (want.text == nullptr) {
        EXPECT_TRUE(r.ok()) << where << ": " << r.error().Text();
        continue;
      }
      expectRefusal<P>(r, P::Missing(), std::string(P::kMissing) + want.text, want.sender,
                       want.object, Check::Presence, where);
    }
}

TYPED_TEST(Round2Test, KeysBeyondThePartiesAreIgnored) {
  using P = TypeParam;
  const Parties<P>& t = trio<P>();
  ReceivedMessages in = t.For(0);
  in.Shares[7] = PolyVector();
  in.Blinds[3] = PolyVector(2);
  in.Commits[-1] = {};
  EXPECT_TRUE(t.sessions[0].Round2(in).ok());
}

// A word at or above Q where the honest one was, first or last coefficient of a share, a blind
// (Pedersen) or either commitment, is refused by every receiver before any arithmetic, naming
// the sender, the object and the word. The forged words are those of NonCanonicalWords (checked
// against Python in the utils tests); the lazy sums take some of them for the honest residue.
TYPED_TEST(Round2Test, NonCanonicalWordsAreRefusedNamingTheSender) {
  using P = TypeParam;
  struct Case {
    int sender;
    Object object;       // Share, Blind or Commitments
    std::size_t commit;  // for Commitments
    std::size_t poly, coeff;
  };
  const Case cases[] = {
      {1, Object::Share, 0, 0, 0},       {2, Object::Share, 0, 6, 255},
      {2, Object::Blind, 0, 0, 0},       {1, Object::Blind, 0, 6, 255},
      {1, Object::Commitments, 0, 0, 0}, {2, Object::Commitments, 0, 7, 255},
      {2, Object::Commitments, 1, 3, 0}, {1, Object::Commitments, 1, 7, 255},
  };
  const Parties<P>& t = trio<P>();
  for (const Case& c : cases) {
    if (c.object == Object::Blind && !P::kBlinds) continue;
    for (int receiver = 0; receiver < 3; ++receiver) {
      ReceivedMessages in = t.For(receiver);
      PolyVector& target = c.object == Object::Share   ? in.Shares[c.sender]
                           : c.object == Object::Blind ? in.Blinds[c.sender]
                                                       : in.Commits[c.sender][c.commit];
      target = target.CopyNew();
      const uint64_t honest = target[c.poly].At(0)[c.coeff];
      ASSERT_LT(honest, kQ);
      const std::string named = c.object == Object::Share ? "share"
                                : c.object == Object::Blind
                                    ? "blind"
                                    : "commitment " + std::to_string(c.commit);
      for (const nv::NonCanonicalWord& f : nv::NonCanonicalWords(honest, kQ)) {
        target[c.poly].At(0)[c.coeff] = f.word;
        expectRefusal<P>(
            t.sessions[receiver].Round2(in), P::Failed(),
            std::string(P::kFailed) +
                errors::Sprintf(
                    "party %d sent a non-canonical %s: polynomial %zu, coefficient %zu is %llu, "
                    "not below Q",
                    c.sender, named.c_str(), c.poly, c.coeff,
                    static_cast<unsigned long long>(f.word)),
            c.sender, c.object, Check::WordBelowQ,
            std::string(f.name) + ", receiver " + std::to_string(receiver));
      }
    }
  }
}

// A share one off in a reduced word passes every shape and word check and fails the equation:
// the refusal blames the sender's opening, not one message.
TYPED_TEST(Round2Test, AShareOffByOneFailsTheEquationBlamingTheOpening) {
  using P = TypeParam;
  const Parties<P>& t = trio<P>();
  ReceivedMessages in = t.For(1);
  in.Shares[2] = in.Shares[2].CopyNew();
  in.Shares[2][0].At(0)[17] = (in.Shares[2][0].At(0)[17] + 1) % kQ;
  const auto r = t.sessions[1].Round2(in);
  EXPECT_TRUE(r.error().Is(P::Failed())) << r.error().Text();
  EXPECT_EQ(r.error().Text().rfind(std::string(P::kFailed) + "party 2 share", 0), 0u)
      << r.error().Text();
  EXPECT_EQ(r.error().Sender(), 2);
  EXPECT_EQ(r.error().Blamed(), Object::Opening);
  EXPECT_EQ(r.error().FoundBy(), Check::Equation);
}

// Commitment values made for some senders only (senders 0 and 2 of receiver 1, none for sender
// 1 between them): the result is that of a round 2 given none. A value is trusted for the
// commitments it was made from: one made from sender 2's commitments with one word changed fails
// that sender's equation, so the value given is the one checked against.
TYPED_TEST(Round2Test, ValuesForSomeSendersOnlyGiveTheResultOfNone) {
  using P = TypeParam;
  const Parties<P>& t = trio<P>();
  constexpr int receiver = 1;
  const ring::Ring& R = *params().R;
  const uint64_t x[] = {receiver + 1};
  const auto valueOf = [&](const std::vector<PolyVector>& C) {
    std::vector<CommitValue> v = CommitValuesAt(R, CheckCommitments(R, C).value(), x);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(Wire(v.at(0).Value()),
              Wire(utils::hornerEvalNTT(R, C, bignum::NewInt(receiver + 1), ModulusQ(), kM)));
    return std::move(v.at(0));
  };
  const auto plain = t.sessions[receiver].Round2(t.For(receiver));
  ASSERT_TRUE(plain.ok()) << plain.error().Text();

  ReceivedMessages in = t.For(receiver);
  in.CommitValues.emplace(0, valueOf(t.outs[0].Commits));
  in.CommitValues.emplace(2, valueOf(t.outs[2].Commits));
  const auto some = t.sessions[receiver].Round2(in);
  ASSERT_TRUE(some.ok()) << some.error().Text();
  EXPECT_EQ(Wire(P::Key(some.value())), Wire(P::Key(plain.value())));
  for (std::size_t i = 0; i < P::Sums(plain.value(), in).size(); ++i)
    EXPECT_EQ(Wire(*P::Sums(some.value(), in)[i].first),
              Wire(*P::Sums(plain.value(), in)[i].first));

  std::vector<PolyVector> changed;
  for (const PolyVector& c : t.outs[2].Commits) changed.push_back(c.CopyNew());
  changed.back()[kM - 1].At(0)[5] = (changed.back()[kM - 1].At(0)[5] + 1) % kQ;
  in.CommitValues.erase(2);
  in.CommitValues.emplace(2, valueOf(changed));
  const auto off = t.sessions[receiver].Round2(in);
  ASSERT_FALSE(off.ok());
  EXPECT_TRUE(off.error().Is(P::Failed())) << off.error().Text();
  EXPECT_EQ(off.error().Sender(), 2);
  EXPECT_EQ(off.error().FoundBy(), Check::Equation);
}

// Round 2 one sender at a time keeps nothing of what it was handed: fed copies that are changed
// as soon as each is added, it gives the output of Round2 on the originals. A refusal is kept,
// later senders are not looked at, and finishing before every sender passed is a programming
// error.
TYPED_TEST(Round2Test, AStreamKeepsNoMessageAndItsFirstRefusal) {
  using P = TypeParam;
  const Parties<P>& t = trio<P>();
  constexpr int receiver = 2;
  const auto whole = t.sessions[receiver].Round2(t.For(receiver));
  ASSERT_TRUE(whole.ok()) << whole.error().Text();

  protocols::common::Round2Stream stream = t.sessions[receiver].StreamRound2();
  for (int s = 0; s < 3; ++s) {
    const auto& out = t.outs[static_cast<std::size_t>(s)];
    PolyVector share = out.Shares.at(receiver).CopyNew(), blind;
    std::vector<PolyVector> commits;
    for (const PolyVector& c : out.Commits) commits.push_back(c.CopyNew());
    protocols::common::Opening o{&share, nullptr};
    if constexpr (P::kBlinds) {
      blind = out.Blinds.at(receiver).CopyNew();
      o.blind = &blind;
    }
    ASSERT_FALSE(stream.Add(o, commits)) << s;
    share[0].At(0)[0] ^= 1;
    commits[0][0].At(0)[0] ^= 1;
    if constexpr (P::kBlinds) blind[0].At(0)[0] ^= 1;
  }
  const typename P::Round2Output streamed = t.sessions[receiver].FinishRound2(stream);
  for (std::size_t i = 0; i < P::Sums(whole.value(), t.For(receiver)).size(); ++i)
    EXPECT_EQ(Wire(*P::Sums(streamed, t.For(receiver))[i].first),
              Wire(*P::Sums(whole.value(), t.For(receiver))[i].first));
  EXPECT_EQ(Wire(P::Key(streamed)), Wire(P::Key(whole.value())));

  protocols::common::Round2Stream refusing = t.sessions[receiver].StreamRound2();
  const auto opening = [&](int s) {
    const auto& out = t.outs[static_cast<std::size_t>(s)];
    protocols::common::Opening o{&out.Shares.at(receiver), nullptr};
    if constexpr (P::kBlinds) o.blind = &out.Blinds.at(receiver);
    return o;
  };
  ASSERT_FALSE(refusing.Add(opening(0), t.outs[0].Commits));
  const std::vector<PolyVector> fewer(t.outs[1].Commits.begin(), t.outs[1].Commits.end() - 1);
  const auto first = refusing.Add(opening(1), fewer);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Sender(), 1);
  EXPECT_EQ(first->FoundBy(), Check::CommitmentCount);
  const auto again = refusing.Add(opening(2), t.outs[2].Commits);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Text(), first->Text());
  EXPECT_EQ(refusing.Next(), 2);
  EXPECT_DEATH(t.sessions[receiver].FinishRound2(refusing), "finished before every sender");
  protocols::common::Round2Stream early = t.sessions[receiver].StreamRound2();
  EXPECT_DEATH(t.sessions[receiver].FinishRound2(early), "finished before every sender");
}

// A session that forgets its secret vectors after round 1 runs round 2 as before, and a round 1
// after it draws them again from the seed: the forgetting drops only the session's own hold
// on them, so a copy kept elsewhere keeps its words.
TYPED_TEST(Round2Test, ErasedCoefficientsChangeNeitherRoundAndAKeptCopyStays) {
  using P = TypeParam;
  const Parties<P>& t = trio<P>();
  typename P::Session s = Must(P::New(params(), 1, 3, 2));
  const Bytes seed(32, 0x41);  // party 1's seed in trio()
  Must(s.Round1WithSeed(seed));
  const std::vector<std::vector<PolyVector>> kept = P::Secrets(s);
  std::vector<Bytes> keptWire;
  for (const auto& vs : kept)
    for (const PolyVector& v : vs) keptWire.push_back(Wire(v));
  ASSERT_EQ(keptWire.size(), (P::kBlinds ? 2u : 1u) * 2u);

  s.EraseCoefficients();
  for (const auto& vs : P::Secrets(s)) EXPECT_TRUE(vs.empty());
  const auto after = s.Round2(t.For(1));
  const auto before = t.sessions[1].Round2(t.For(1));
  ASSERT_TRUE(after.ok()) << after.error().Text();
  ASSERT_TRUE(before.ok()) << before.error().Text();
  EXPECT_EQ(Wire(P::Key(after.value())), Wire(P::Key(before.value())));

  std::size_t i = 0;
  for (const auto& vs : kept)
    for (const PolyVector& v : vs) EXPECT_EQ(Wire(v), keptWire[i++]);
  const auto again = Must(s.Round1WithSeed(seed));
  i = 0;
  for (const auto& vs : P::Secrets(s))
    for (const PolyVector& v : vs) EXPECT_EQ(Wire(v), keptWire[i++]);
  EXPECT_EQ(Wire(again.Shares.at(2)), Wire(t.outs[1].Shares.at(2)));
}

// (t, n) = (3, 5): every receiver's sums are the exact sums of what it received, its rounded key
// has the shape of RXi with values in [0, 2^18], all agree on the key and the public matrices,
// no two hold the same secret share (or blind share), and round 2 changed no input.
TYPED_TEST(Round2Test, PartiesAgreeOnKeyAndMatricesKeepTheirOwnSumsAndChangeNoInput) {
  using P = TypeParam;
  constexpr int n = 5;
  const Parties<P> parties(3, n);
  const std::vector<Bytes> before = parties.AllWire();

  std::vector<typename P::Round2Output> results;
  for (int j = 0; j < n; ++j) {
    const ReceivedMessages in = parties.For(j);
    auto r2 = parties.sessions[j].Round2(in);
    ASSERT_TRUE(r2.ok()) << "party " << j << ": " << r2.error().Text();
    results.push_back(std::move(r2).value());
    for (const auto& [got, received] : P::Sums(results.back(), in)) {
      ASSERT_EQ(got->size(), 7u);
      for (int v = 0; v < kNvec; ++v)
        for (int i = 0; i < kN; ++i) {
          uint64_t sum = 0;
          for (int s = 0; s < n; ++s) sum = (sum + received->at(s)[v].At(0)[i]) % kQ;
          ASSERT_EQ((*got)[v].At(0)[i], sum) << j << "," << v << "," << i;
        }
    }
    const PolyVector& key = P::Key(results.back());
    ASSERT_EQ(key.size(), 8u);
    for (const ring::Poly& p : key) {
      ASSERT_EQ(p.Coeffs.size(), 1u);
      ASSERT_EQ(p.N(), kN);
      for (const uint64_t w : p.At(0)) ASSERT_LE(w, uint64_t{1} << 18);
    }
  }
  for (int j = 1; j < n; ++j) {
    const auto mine = P::Matrices(parties.sessions[j]);
    const auto first = P::Matrices(parties.sessions[0]);
    for (std::size_t m = 0; m < mine.size(); ++m) EXPECT_TRUE(mine[m]->Equal(*first[m])) << j;
    EXPECT_EQ(Wire(P::Key(results[j])), Wire(P::Key(results[0]))) << "party " << j;
    for (int k = 0; k < j; ++k) {
      const ReceivedMessages none;
      const auto a = P::Sums(results[j], none), b = P::Sums(results[k], none);
      for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NE(Wire(*a[i].first), Wire(*b[i].first)) << j << "," << k << "," << i;
    }
  }
  EXPECT_EQ(parties.AllWire(), before);
}

// The check of an entry's round 2 in one combination (combined_round2.h), for a table of
// receivers, with the given weight of each sender: for every receiver of `receivers`, its
// output, or nothing where its check failed.
template <class P>
std::vector<std::optional<typename P::Round2Output>> combined(
    const Parties<P>& p, const std::vector<typename P::Round1Output>& outs,
    const std::vector<uint64_t>& w, const std::vector<int>& receivers) {
  const ring::Ring& R = *params().R;
  const int t = p.sessions[0].T();
  std::vector<CheckedCommitments> checked;
  std::vector<SenderWeight> weights;
  CombinedCommitments D(params(), t);
  for (std::size_t s = 0; s < outs.size(); ++s) {
    checked.push_back(CheckCommitments(R, outs[s].Commits).value());
    weights.emplace_back(params(), w[s]);
    for (int k = 0; k < t; ++k) D.Add(k, weights.back(), checked.back());
  }
  std::vector<std::optional<typename P::Round2Output>> got;
  for (const int j : receivers) {
    CombinedRound2 check = p.sessions[j].CombineRound2();
    bool added = true;
    for (std::size_t s = 0; s < outs.size(); ++s) {
      Opening o{&outs[s].Shares.at(j), nullptr};
      if constexpr (P::kBlinds) o.blind = &outs[s].Blinds.at(j);
      added &= check.Add(o, checked[s], weights[s]);
    }
    EXPECT_TRUE(added);
    got.push_back(p.sessions[j].FinishCombined(check, D));
  }
  return got;
}

// One changed word of a round-1 message: whose (sender), which object, for which receiver (or,
// for a commitment, which C_k), which polynomial and coefficient, and what is added mod Q.
struct ChangedWord {
  int sender;
  Object object;  // Share, Blind or Commitments
  int item;       // the receiver of a share or blind; k of a commitment
  int poly;
  int coeff;
  uint64_t delta;
};

// Every changed word of a share, a blind or a commitment, at coefficients 0, 100 and 255 of
// every polynomial of every message of every sender, by 1, -1 or 2^47 in turn.
std::vector<ChangedWord> everyChangedWord(int t, int n, bool blinds) {
  const uint64_t deltas[] = {1, kQ - 1, uint64_t{1} << 47};
  const int coeffs[] = {0, 100, kN - 1};
  std::vector<ChangedWord> all;
  std::size_t d = 0;
  const auto add = [&](int s, Object o, int item, int polys) {
    for (int v = 0; v < polys; ++v)
      for (const int c : coeffs) all.push_back({s, o, item, v, c, deltas[d++ % 3]});
  };
  for (int s = 0; s < n; ++s) {
    for (int j = 0; j < n; ++j) {
      add(s, Object::Share, j, kNvec);
      if (blinds) add(s, Object::Blind, j, kNvec);
    }
    for (int k = 0; k < t; ++k) add(s, Object::Commitments, k, kM);
  }
  return all;
}

// Honest messages pass every receiver's combined check with Round2's own output, whatever the
// nonzero weights; every single changed word of any share, blind or commitment fails the check
// of the receiver that reads it (a commitment: every receiver), at several (t, n) and with both
// random weights and the extreme ones, 1 and Q - 1.
TYPED_TEST(Round2Test, TheCombinedCheckPassesHonestMessagesAndCatchesEveryChangedWord) {
  using P = TypeParam;
  struct Config {
    int t, n;
  };
  for (const Config c : {Config{1, 2}, Config{2, 3}, Config{4, 6}}) {
    const Parties<P> p(c.t, c.n);
    std::vector<int> everyone(static_cast<std::size_t>(c.n));
    for (int j = 0; j < c.n; ++j) everyone[static_cast<std::size_t>(j)] = j;
    std::mt19937_64 random(static_cast<uint64_t>(c.n));
    std::vector<uint64_t> drawn, extreme;
    for (int s = 0; s < c.n; ++s) {
      drawn.push_back(random() % (kQ - 1) + 1);
      extreme.push_back(s % 2 == 0 ? 1 : kQ - 1);
    }
    for (const std::vector<uint64_t>& w : {drawn, extreme}) {
      const auto honest = combined(p, p.outs, w, everyone);
      for (int j = 0; j < c.n; ++j) {
        const auto want = p.sessions[j].Round2(p.For(j));
        ASSERT_TRUE(want.ok()) << want.error().Text();
        ASSERT_TRUE(honest[static_cast<std::size_t>(j)].has_value())
            << c.t << "," << c.n << "," << j;
        const auto& got = *honest[static_cast<std::size_t>(j)];
        EXPECT_EQ(Wire(P::Key(got)), Wire(P::Key(want.value())));
        for (std::size_t i = 0; i < P::Sums(got, {}).size(); ++i)
          EXPECT_EQ(Wire(*P::Sums(got, {})[i].first), Wire(*P::Sums(want.value(), {})[i].first));
      }
      for (const ChangedWord& cw : everyChangedWord(c.t, c.n, P::kBlinds)) {
        std::vector<typename P::Round1Output> outs = p.outs;
        auto& out = outs[static_cast<std::size_t>(cw.sender)];
        PolyVector* changed = nullptr;
        if (cw.object == Object::Commitments) {
          changed = &out.Commits[static_cast<std::size_t>(cw.item)];
        } else if (cw.object == Object::Share) {
          changed = &out.Shares.at(cw.item);
        } else if constexpr (P::kBlinds) {
          changed = &out.Blinds.at(cw.item);
        }
        *changed = changed->CopyNew();
        uint64_t& word = (*changed)[static_cast<std::size_t>(cw.poly)].At(0)[cw.coeff];
        word = (word + cw.delta) % kQ;
        const std::vector<int> readers =
            cw.object == Object::Commitments ? everyone : std::vector<int>{cw.item};
        const auto got = combined(p, outs, w, readers);
        for (std::size_t r = 0; r < readers.size(); ++r)
          EXPECT_FALSE(got[r].has_value())
              << "t=" << c.t << " n=" << c.n << " sender " << cw.sender << " object "
              << static_cast<int>(cw.object) << " item " << cw.item << " poly " << cw.poly
              << " coeff " << cw.coeff << " read by " << readers[r];
      }
    }
  }
}

// What the combination does not vouch for is refused before it is summed: a share of the wrong
// shape, a word not below Q, or a sender with the wrong count of commitments fails that
// receiver's Add, and its Finish gives nothing; commitments of the wrong shape or with a word
// not below Q are not checked commitments at all.
TYPED_TEST(Round2Test, TheCombinedCheckRefusesWhatItCannotSum) {
  using P = TypeParam;
  const Parties<P>& t = trio<P>();
  const ring::Ring& R = *params().R;
  const CheckedCommitments good = CheckCommitments(R, t.outs[1].Commits).value();
  const std::vector<PolyVector> fewer(t.outs[1].Commits.begin(), t.outs[1].Commits.end() - 1);
  const CheckedCommitments short1 = CheckCommitments(R, fewer).value();
  PolyVector narrow(
      std::vector<ring::Poly>(t.outs[1].Shares.at(0).begin(), t.outs[1].Shares.at(0).end() - 1));
  PolyVector unreduced = t.outs[1].Shares.at(0).CopyNew();
  unreduced[3].At(0)[9] = kQ;
  struct Case {
    const char* what;
    const PolyVector* share;
    const CheckedCommitments* commits;
  };
  for (const Case& c : {Case{"a share of six polynomials", &narrow, &good},
                        Case{"a share word equal to Q", &unreduced, &good},
                        Case{"one commitment too few", &t.outs[1].Shares.at(0), &short1}}) {
    CombinedRound2 check = t.sessions[0].CombineRound2();
    Opening o{&t.outs[0].Shares.at(0), nullptr};
    if constexpr (P::kBlinds) o.blind = &t.outs[0].Blinds.at(0);
    const SenderWeight five(params(), 5);
    ASSERT_TRUE(check.Add(o, CheckCommitments(R, t.outs[0].Commits).value(), five)) << c.what;
    o.share = c.share;
    if constexpr (P::kBlinds) o.blind = &t.outs[1].Blinds.at(0);
    EXPECT_FALSE(check.Add(o, *c.commits, five)) << c.what;
    CombinedCommitments D(params(), 2);
    EXPECT_FALSE(t.sessions[0].FinishCombined(check, D).has_value()) << c.what;
  }
  std::vector<PolyVector> wide = t.outs[2].Commits, high = t.outs[2].Commits;
  wide[0] = PolyVector(std::vector<ring::Poly>(wide[0].begin(), wide[0].end() - 1));
  high[1] = high[1].CopyNew();
  high[1][7].At(0)[255] = kQ + 3;
  EXPECT_FALSE(CheckCommitments(R, wide).has_value());
  EXPECT_FALSE(CheckCommitments(R, high).has_value());
}

}  // namespace
}  // namespace dkgvec::protocols::common
