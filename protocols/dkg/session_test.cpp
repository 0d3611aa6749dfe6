// The Feldman session: configuration checks and their order, the seed check, round 1 against
// known answers and direct evaluation, and round 2's checks (shapes, reduced words, the
// commitments), results and untouched inputs.

#include "protocols/dkg/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "protocols/sign/sign.h"
#include "protocols/utils/utils_naive.h"
#include "testing/hex.h"
#include "testing/must.h"
#include "testing/wire.h"

namespace dkgvec::dkg {
namespace {

using testutil::Wire;

using testutil::FromHex;
using testutil::Must;

namespace nv = protocols::utils::naive;
using Bytes = std::vector<uint8_t>;
using testing::ElementsAreArray;
using testing::StartsWith;

using Shares = std::map<int, PolyVector>;
using Commits = std::map<int, std::vector<PolyVector>>;

const Params& params() {
  static const Params p = Must(NewParams());
  return p;
}

DKGSession session(int partyID, int n, int t) {
  return Must(NewDKGSession(params(), partyID, n, t));
}

Bytes seedOf(uint8_t fill) { return Bytes(32, fill); }

// The first words as signed representatives, so that small values read as such: kQ - 9 comes out
// as -9.
std::vector<int64_t> centred(const ring::Poly& p, std::size_t count) {
  std::vector<int64_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(nv::Centred(p.At(0)[i], kQ));
  return out;
}
// The first words as stored, for uniform values where a sign would say nothing.
std::vector<uint64_t> head(const ring::Poly& p, std::size_t count) {
  return std::vector<uint64_t>(p.At(0).begin(),
                               p.At(0).begin() + static_cast<std::ptrdiff_t>(count));
}

// The feldvec entry (t, n) = (2, 3): sessions, their round-1 outputs, and what each receiver
// gets.
struct Trio {
  // Both vectors are indexed by party: outs[i] is what sessions[i] made in round 1.
  std::vector<DKGSession> sessions;
  std::vector<Round1Output> outs;

  // The maps returned belong to the caller, but their polynomials share storage with outs. A test
  // that alters a word must first replace the vector by its CopyNew, or it would change the
  // messages every later test sees.
  ReceivedMessages For(int receiver) const {
    return protocols::common::MessagesFor(std::span<const Round1Output>(outs), receiver);
  }
};

// Built once and shared by the tests below, which therefore only read it. Each party has t = 2
// coefficient vectors, so a share is c_0 + x c_1.
const Trio& trio() {
  static const Trio t = [] {
    // master and party 0 seed as given; parties 1 and 2 by
    // python3 -c "import sys;m=bytes.fromhex(
    //   '74ee1361cf6e12e0179b3e4bb7c66e04dab437f5e44fa65e46a3887ec8f2fb1f');
    // sys.stdout.buffer.write(b'feldvec:party:'+m+(I).to_bytes(4,'big'))" | b3sum --no-names
    // with I = 1, 2 (I = 0 reproduces the given party 0 seed).
    const char* seeds[] = {"c2d129e9d595708f423ef016921fbea0296e72281ceec4712d48b8c1cb00ab64",
                           "3b644340b38a8d5983fa692b6fae20c9c1c510a40b67bb66d83a4a1365013e8a",
                           "f9da62be4ae5ee2779e511074bbeebd079ecf59464da88b21e94191f176038b8"};
    Trio out;
    for (int i = 0; i < 3; ++i) {
      out.sessions.push_back(session(i, 3, 2));
      out.outs.push_back(Must(out.sessions.back().Round1WithSeed(FromHex(seeds[i]))));
    }
    return out;
  }();
  return t;
}

TEST(NewDKGSessionTest, ChecksInOrderAndSetsSignParametersOnlyOnSuccess) {
  struct Case {
    int partyID, n, t;
    const errors::Sentinel* want;
  };
  // Several rows are wrong in more than one way, to pin the order count, threshold, party ID. {7,
  // 1, 5} has a bad threshold and ID too but reports the count; {9, 3, 4} has a bad ID but reports
  // the threshold. The bounds show as well: t = n and t = 0 are refused, and so is partyID = n.
  const Case cases[] = {
      {0, 1, 0, &ErrInvalidPartyCount},   {7, 1, 5, &ErrInvalidPartyCount},
      {-1, 0, -1, &ErrInvalidPartyCount}, {0, 3, 3, &ErrInvalidThreshold},
      {0, 3, 0, &ErrInvalidThreshold},    {9, 3, 4, &ErrInvalidThreshold},
      {3, 3, 2, &ErrInvalidPartyID},      {-1, 3, 2, &ErrInvalidPartyID},
  };
  for (const Case& c : cases) {
    // K and Threshold are globals of the signing code, set by a successful NewDKGSession. The -7
    // is a value no accepted configuration could store, so finding it afterwards shows the refusal
    // wrote nothing.
    sign::K = -7;
    sign::Threshold = -7;
    const errors::Result<DKGSession> s = NewDKGSession(params(), c.partyID, c.n, c.t);
    EXPECT_TRUE(s.error().Is(*c.want))
        << c.partyID << "," << c.n << "," << c.t << ": " << s.error().Text();
    EXPECT_FALSE(s.has_value());
    EXPECT_EQ(sign::K.load(), -7);
    EXPECT_EQ(sign::Threshold.load(), -7);
  }
  // The accepted case must overwrite the -7 left by the loop with n and t. No coefficients exist
  // until round 1 has run.
  const errors::Result<DKGSession> s = NewDKGSession(params(), 4, 5, 3);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(sign::K.load(), 5);
  EXPECT_EQ(sign::Threshold.load(), 3);
  EXPECT_EQ(s->PartyID(), 4);
  EXPECT_EQ(s->N(), 5);
  EXPECT_EQ(s->T(), 3);
  EXPECT_TRUE(s->Coeffs().empty());
}

TEST(Round1Test, RejectsSeedsOfOtherLengthsAndLeavesTheSessionAlone) {
  DKGSession s = session(0, 3, 2);
  ASSERT_TRUE(s.Round1WithSeed(seedOf(1)).ok());
  // Copying the vector keeps the same underlying storage, so the words are also saved as bytes: an
  // overwrite in place would change before as well and go unseen by a comparison with it.
  const std::vector<PolyVector> before = s.Coeffs();
  const Bytes kept = Wire(before[0]);
  for (const std::size_t len : {31u, 33u, 0u}) {
    const errors::Result<Round1Output> r = s.Round1WithSeed(Bytes(len, 1));
    EXPECT_EQ(r.error().Text(),
              "dkg: Round1WithSeed: expected 32-byte seed, got " + std::to_string(len));
    EXPECT_FALSE(r.has_value());
  }
  ASSERT_EQ(s.Coeffs().size(), 2u);
  // Aliases catches coefficients replaced by new ones, the byte comparison below catches words
  // changed in place.
  EXPECT_TRUE(s.Coeffs()[0].Aliases(before[0]));
  EXPECT_EQ(Wire(s.Coeffs()[0]), kept);
}

TEST(Round1Test, SameSeedSameMessagesAndCoefficientsStaySmallResidues) {
  // The two sessions differ in party ID on purpose: the messages must depend on the seed and the
  // configuration alone.
  DKGSession a = session(0, 4, 3);
  DKGSession b = session(2, 4, 3);
  const Round1Output x = Must(a.Round1WithSeed(seedOf(5)));
  const Round1Output y = Must(b.Round1WithSeed(seedOf(5)));
  // A second run in the same session must not carry anything over from the first.
  const Round1Output again = Must(a.Round1WithSeed(seedOf(5)));
  const Round1Output other = Must(a.Round1WithSeed(seedOf(6)));
  ASSERT_EQ(x.Commits.size(), 3u);
  ASSERT_EQ(x.Shares.size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Wire(x.Commits[k]), Wire(y.Commits[k]));
    EXPECT_EQ(Wire(x.Commits[k]), Wire(again.Commits[k]));
    EXPECT_NE(Wire(x.Commits[k]), Wire(other.Commits[k]));
  }
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(Wire(x.Shares.at(j)), Wire(y.Shares.at(j)));
    EXPECT_EQ(Wire(x.Shares.at(j)), Wire(again.Shares.at(j)));
  }

  // The Gaussian is bounded by 12.2: a residue outside +-12 would mean another form.
  bool negative = false, positive = false;
  // b is used because it still holds the coefficients of seed 5, while a has moved on to seed 6.
  for (const PolyVector& c : b.Coeffs()) {
    ASSERT_EQ(c.size(), 7u);
    for (const ring::Poly& p : c) {
      ASSERT_EQ(p.Coeffs.size(), 1u);
      for (const uint64_t v : p.At(0)) {
        // A negative value -e is stored as kQ - e, so small values sit at both ends of the range:
        // -12 is kQ - 12. A word in Montgomery or NTT form would almost surely fall between.
        ASSERT_TRUE(v <= 12 || v >= kQ - 12) << v;
        negative |= v >= kQ - 12;
        positive |= v >= 1 && v <= 12;
      }
    }
  }
  // Both signs have to turn up, or the test would pass on a sampler that never gives negative
  // values.
  EXPECT_TRUE(negative && positive);
}

TEST(Round1Test, ThresholdTwoShareIsC0PlusXTimesC1) {
  DKGSession s = session(1, 4, 2);
  const Round1Output out = Must(s.Round1WithSeed(seedOf(9)));
  const std::vector<PolyVector>& c = s.Coeffs();
  for (int j = 0; j < 4; ++j)
    for (int v = 0; v < kNvec; ++v)
      for (int i = 0; i < kN; ++i) {
        // The sum is formed in 128 bits and reduced once, independently of the evaluation under
        // test. The point is j + 1, so party 0 gets c_0 + c_1 and party 3 gets c_0 + 4 c_1.
        const nv::u128 want =
            (nv::u128{c[0][v].At(0)[i]} + nv::u128(j + 1) * c[1][v].At(0)[i]) % kQ;
        ASSERT_EQ(out.Shares.at(j)[v].At(0)[i], static_cast<uint64_t>(want))
            << j << "," << v << "," << i;
      }
}

TEST(KnownAnswerTest, FeldvecTwoOfThree) {
  const Trio& t = trio();
  EXPECT_THAT(head(t.sessions[0].A()[0][0], 16),
              ElementsAreArray<uint64_t>(
                  {274205581274363, 145420557782506, 58725527583389, 27776938513293, 47527983277269,
                   65680540812513, 41421939364957, 213140000330907, 218838991978624,
                   136183978396368, 259333677983791, 15183806580191, 248844017304421,
                   105164450857807, 136875241350372, 213773921759715}));
  EXPECT_THAT(
      centred(t.sessions[0].Coeffs()[0][0], 32),
      ElementsAreArray<int64_t>({-9, 1, 5, 4,  1, 9,  0, 5,  -4, 1, -5, 2,  8, 5,  7,  -2,
                                 -6, 1, 2, -9, 0, -1, 1, -4, 4,  3, 0,  -2, 3, -9, 10, -4}));
  EXPECT_THAT(
      centred(t.sessions[0].Coeffs()[1][0], 32),
      ElementsAreArray<int64_t>({-11, 9,  -3, 8,  3, -2, 2, -10, -5, -2, -1, 2, 1, -2, 1, 1,
                                 7,   -2, 6,  -5, 0, -1, 0, 3,   2,  2,  10, 0, 5, -3, 5, 8}));
  EXPECT_THAT(head(t.outs[0].Commits[0][0], 16),
              ElementsAreArray<uint64_t>(
                  {262735524405277, 160525234171493, 190741862898662, 3865706205899,
                   212951153201468, 165544714256562, 272230711626303, 203893863108975,
                   246811906586836, 132745403976633, 110941801764409, 18432806396908,
                   167889786035395, 149077099203735, 20764304343171, 34907058405365}));
  // These follow from the two coefficient lists above at x = 2: the first is -9 + 2 * (-11) = -31,
  // the second 1 + 2 * 9 = 19.
  EXPECT_THAT(
      centred(t.outs[0].Shares.at(1)[0], 16),
      ElementsAreArray<int64_t>({-31, 19, -1, 20, 7, 5, 4, -15, -14, -3, -7, 6, 10, 1, 9, 0}));

  // The rounded key comes from the sum of all three parties' C_0, so these values pin the seeds of
  // parties 1 and 2 as well, not only party 0's.
  const auto r2 = t.sessions[0].Round2(t.For(0));
  ASSERT_TRUE(r2.ok()) << r2.error().Text();
  const Round2Output& r = r2.value();
  EXPECT_THAT(
      head(r.BTilde[0], 16),
      ElementsAreArray<uint64_t>({33314, 166056, 168963, 179493, 10644, 204227, 149293, 167590,
                                  100187, 199600, 260971, 5381, 87834, 111568, 171650, 38448}));
}

// Sender 2's share is also wrong in every case: sender s is examined completely first.
TEST(Round2Test, WrongCommitmentCountFailsBeforeLaterSenders) {
  struct Case {
    int sender;
    std::size_t count;
    const char* want;
  };
  // The row with sender 0 has receiver 0 refuse its own message: a party's own contribution is
  // checked like the others.
  const Case cases[] = {
      {1, 1, "dkg: share verification failed: party 1 sent 1 commits, expected 2"},
      {0, 3, "dkg: share verification failed: party 0 sent 3 commits, expected 2"},
      {1, 0, "dkg: share verification failed: party 1 sent 0 commits, expected 2"},
  };
  const Trio& t = trio();
  for (const Case& c : cases) {
    ReceivedMessages in = t.For(0);
    // The copy keeps the flipped bit out of the shared trio.
    in.Shares[2] = in.Shares[2].CopyNew();
    in.Shares[2][0].At(0)[0] ^= 1;
    // Shrinks the list or pads it with the sender's own first commitment, so that the count is
    // wrong while every entry left is well formed.
    in.Commits[c.sender].resize(c.count, in.Commits[c.sender][0]);
    // If sender 2 were looked at before the count of an earlier sender, the text would name party
    // 2.
    const auto r = t.sessions[0].Round2(in);
    EXPECT_TRUE(r.error().Is(ErrShareVerification)) << c.want;
    EXPECT_EQ(r.error().Text(), c.want);
  }
}

// L - Rt = Abar[.][v] (.) NTT(d X^i) for a share changed by d at coefficient i of element v,
// and the transform of a monomial has no zero slot: row l differs exactly when A[l][v] is not
// all zero. A change to C_k[l] moves only Rt[l], by x^k times the change.
TEST(Round2Test, AlteredShareOrCommitmentFailsAtTheFirstDifferingIndex) {
  const Trio& t = trio();
  const DKGSession& receiver = t.sessions[1];
  for (const int v : {0, 4, 6}) {
    // The expected index is searched for in A rather than taken to be 0, since a row whose entry
    // in column v is all zero would not notice the change.
    std::size_t first = 0;
    while (first < 8 &&
           std::ranges::all_of(receiver.A()[first][v].At(0), [](uint64_t w) { return w == 0; }))
      ++first;
    ReceivedMessages in = t.For(1);
    in.Shares[2] = in.Shares[2].CopyNew();
    // Adding 1 mod kQ keeps the word reduced, so the refusal must come from the equation and not
    // from the check on the words.
    in.Shares[2][v].At(0)[17] = (in.Shares[2][v].At(0)[17] + 1) % kQ;
    const auto r = receiver.Round2(in);
    EXPECT_TRUE(r.error().Is(ErrShareVerification));
    EXPECT_EQ(r.error().Text(),
              "dkg: share verification failed: party 2 share does not match commitment at index " +
                  std::to_string(first));
  }
  struct Case {
    std::size_t k, l;
  };
  // Each pair is the commitment k and its row l. Receiver 1 checks at x = 2, so raising a word of
  // C_1[3] by 1 moves the right side by 2 in row 3 alone, and index 3 is reported; for k = 0 the
  // factor is 1.
  for (const Case c : {Case{0, 5}, Case{1, 3}, Case{0, 7}, Case{1, 0}}) {
    ReceivedMessages in = t.For(1);
    std::vector<PolyVector>& commits = in.Commits[2];
    commits[c.k] = commits[c.k].CopyNew();
    commits[c.k][c.l].At(0)[100] = (commits[c.k][c.l].At(0)[100] + 1) % kQ;
    const auto r = receiver.Round2(in);
    EXPECT_TRUE(r.error().Is(ErrShareVerification));
    EXPECT_EQ(r.error().Text(),
              "dkg: share verification failed: party 2 share does not match commitment at index " +
                  std::to_string(c.l));
  }
}

TEST(Round2Test, MalformedShapesAreErrorsNamingTheSender) {
  struct Case {
    const char* name;
    int sender;
    // Gets the maps handed to the receiver and the index of the sender to spoil; the shapes are
    // changed on copies, as the trio is shared.
    void (*mutate)(Shares&, Commits&, int);
  };
  const Case cases[] = {
      {"share of 6 polynomials", 1,
       [](Shares& s, Commits&, int i) {
         s[i] = s[i].CopyNew();
         s[i].Resize(6);
       }},
      {"commitment of 7 polynomials", 2,
       [](Shares&, Commits& c, int i) {
         // The second commitment is the one spoiled, so checking the shape of C_0 alone would not
         // be enough.
         c[i][1] = c[i][1].CopyNew();
         c[i][1].Resize(7);
       }},
      {"share polynomial with 2 rows", 1,
       [](Shares& s, Commits&, int i) {
         s[i] = s[i].CopyNew();
         // The ring here has a single modulus, so a polynomial has exactly one row and an extra
         // one is refused even with all its words zero.
         s[i][3].Coeffs.PushBack(structs::Vector<uint64_t>(kN));
       }},
      {"share polynomial with no rows", 0,
       [](Shares& s, Commits&, int i) {
         s[i] = s[i].CopyNew();
         // With no rows at all there is no At(0) to read, so the shape has to be refused before
         // any word is looked at.
         s[i][6] = ring::Poly{};
       }},
      {"share polynomial of 255 coefficients", 2,
       [](Shares& s, Commits&, int i) {
         s[i] = s[i].CopyNew();
         s[i][0].Coeffs[0].Resize(255);
       }},
      {"commitment polynomial of 255 coefficients", 1,
       [](Shares&, Commits& c, int i) {
         c[i][0] = c[i][0].CopyNew();
         c[i][0][7].Coeffs[0].Resize(255);
       }},
  };
  const Trio& t = trio();
  for (const Case& c : cases) {
    ReceivedMessages in = t.For(0);
    c.mutate(in.Shares, in.Commits, c.sender);
    const auto r = t.sessions[0].Round2(in);
    EXPECT_TRUE(r.error().Is(ErrShareVerification)) << c.name << ": " << r.error().Text();
    // Only the start of the text is compared, as the rest depends on the kind of defect. The space
    // after the number makes the match exact: party 1 would not pass for party 10.
    EXPECT_THAT(r.error().Text(), StartsWith("dkg: share verification failed: party " +
                                             std::to_string(c.sender) + " "))
        << c.name;
  }
}

}  // namespace
}  // namespace dkgvec::dkg
