// The Pedersen session: its own sentinels and seed check, the tag-derived matrices, the order
// in which round 1 draws its Gaussians, shares and blinds against direct evaluation, the commit
// digest against b3sum, and round 2's checks (shapes, reduced words, the commitments) and
// agreed results.

#include "protocols/dkg2/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "protocols/dkg/session.h"
#include "protocols/sign/sign.h"
#include "protocols/utils/utils_naive.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/sampling/keyed_prng.h"
#include "testing/hex.h"
#include "testing/must.h"

namespace dkgvec::dkg2 {
namespace {

using testutil::FromHex;
using testutil::Must;
using testutil::ToHex;

namespace nv = protocols::utils::naive;
using namespace protocols::common;  // the shared constants: kQ, kM, kNvec, ...
using Bytes = std::vector<uint8_t>;
using testing::StartsWith;

using Vectors = std::map<int, PolyVector>;
using Commits = std::map<int, std::vector<PolyVector>>;

// The digest of the external tool, over a temporary file holding data.
std::string b3sum(const Bytes& data) {
  std::string path = (std::filesystem::temp_directory_path() / "dkg2_session_test_XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) return "mkstemp failed";
  std::FILE* f = fdopen(fd, "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  std::string out;
  if (std::FILE* p = popen(("b3sum --no-names " + path).c_str(), "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, p)) out = line;
    pclose(p);
  }
  std::filesystem::remove(path);
  return out.substr(0, 64);
}

const Params& params() {
  static const Params p = Must(NewParams());
  return p;
}

DKGSession session(int partyID, int n, int t) {
  return Must(dkg2::NewDKGSession(params(), partyID, n, t));
}

Bytes seedOf(uint8_t fill) { return Bytes(32, fill); }
Bytes wire(const PolyVector& v) { return v.MarshalBinary().value(); }

struct Trio {
  std::vector<DKGSession> sessions;
  std::vector<Round1Output> outs;

  Vectors sharesFor(int receiver) const {
    Vectors m;
    for (int s = 0; s < 3; ++s) m[s] = outs[s].Shares.at(receiver);
    return m;
  }
  Vectors blindsFor(int receiver) const {
    Vectors m;
    for (int s = 0; s < 3; ++s) m[s] = outs[s].Blinds.at(receiver);
    return m;
  }
  Commits commits() const {
    Commits m;
    for (int s = 0; s < 3; ++s) m[s] = outs[s].Commits;
    return m;
  }
};

const Trio& trio() {
  static const Trio t = [] {
    Trio out;
    for (int i = 0; i < 3; ++i) {
      out.sessions.push_back(session(i, 3, 2));
      out.outs.push_back(
          Must(out.sessions.back().Round1WithSeed(seedOf(static_cast<uint8_t>(0x20 + i)))));
    }
    return out;
  }();
  return t;
}

TEST(NewDKGSessionTest, UsesItsOwnSentinelsAndSeedText) {
  struct Case {
    int partyID, n, t;
    const errors::Sentinel* want;
  };
  const Case cases[] = {
      {5, 1, 9, &ErrInvalidPartyCount},
      {0, 3, 3, &ErrInvalidThreshold},
      {3, 3, 2, &ErrInvalidPartyID},
  };
  for (const Case& c : cases) {
    sign::K = -7;
    const errors::Result<DKGSession> s = dkg2::NewDKGSession(params(), c.partyID, c.n, c.t);
    EXPECT_TRUE(s.error().Is(*c.want)) << s.error().Text();
    EXPECT_EQ(s.error().Text(), c.want->text);
    EXPECT_EQ(sign::K.load(), -7);
  }
  DKGSession s = session(0, 3, 2);
  EXPECT_EQ(s.Round1WithSeed(Bytes(31)).error().Text(),
            "dkg2: Round1WithSeed: expected 32-byte seed, got 31");
  EXPECT_TRUE(s.CCoeffs().empty());
}

// Keys: printf 'mirel.dkg2.A.v1' | b3sum --no-names, and the same for 'mirel.dkg2.B.v1'.
TEST(PublicMatrixTest, TagKeysGiveSharedDistinctMatrices) {
  const ring::Ring& R = *params().R;
  const auto fromKey = [&](std::string_view keyHex) {
    auto prng = Must(sampling::NewKeyedPRNG(FromHex(keyHex)));
    ring::UniformSampler u(prng, params().R);
    PolyMatrix m;
    for (int i = 0; i < kM; ++i) {
      PolyVector row;
      for (int j = 0; j < kNvec; ++j) {
        ring::Poly p = u.ReadNew();
        R.NTT(p, p);
        R.MForm(p, p);
        row.PushBack(p);
      }
      m.PushBack(row);
    }
    return m;
  };
  const PolyMatrix A = fromKey("5f06b7bf54d1e03923a401f0c6e3124d42057e97a6be51cfd01c1085fd4ed0bb");
  const PolyMatrix B = fromKey("8d31c4e6df4682a0b727180e7e01e8562efb73ed5b2bfd8fbd4d9eb559532e80");

  const DKGSession s = session(1, 3, 2);
  const DKGSession other = session(0, 5, 4);
  EXPECT_TRUE(s.APublic().Equal(A));
  EXPECT_TRUE(s.BPublic().Equal(B));
  EXPECT_TRUE(other.APublic().Equal(A));
  EXPECT_TRUE(other.BPublic().Equal(B));
  EXPECT_FALSE(A.Equal(B));
  const dkg::DKGSession feldman = Must(dkg::NewDKGSession(params(), 1, 3, 2));
  EXPECT_FALSE(feldman.A().Equal(A));
  EXPECT_FALSE(feldman.A().Equal(B));
}

TEST(Round1Test, DrawsAllOfCThenAllOfRFromOneGaussianStream) {
  constexpr int t = 3;
  DKGSession s = session(0, 4, t);
  ASSERT_TRUE(s.Round1WithSeed(seedOf(0x77)).ok());
  ASSERT_EQ(s.CCoeffs().size(), std::size_t{t});
  ASSERT_EQ(s.RCoeffs().size(), std::size_t{t});

  auto prng = Must(sampling::NewKeyedPRNG(seedOf(0x77)));
  ring::GaussianSampler g(prng, params().R, ring::DiscreteGaussian{kSigma, kBound}, false);
  for (const std::vector<PolyVector>* coeffs : {&s.CCoeffs(), &s.RCoeffs()})
    for (int k = 0; k < t; ++k) {
      ASSERT_EQ((*coeffs)[k].size(), std::size_t{kNvec});
      for (int e = 0; e < kNvec; ++e)
        EXPECT_TRUE((*coeffs)[k][e].Equal(g.ReadNew()))
            << (coeffs == &s.CCoeffs() ? "c" : "r") << "_" << k << "[" << e << "]";
    }
}

TEST(Round1Test, ThresholdTwoSharesAndBlindsAreLinearInTheIndex) {
  const Trio& t = trio();
  for (int p = 0; p < 3; ++p) {
    const DKGSession& s = t.sessions[p];
    for (const auto& [coeffs, sent] :
         {std::pair{&s.CCoeffs(), &t.outs[p].Shares}, std::pair{&s.RCoeffs(), &t.outs[p].Blinds}}) {
      ASSERT_EQ(sent->size(), 3u);
      for (int j = 0; j < 3; ++j)
        for (int v = 0; v < kNvec; ++v)
          for (int i = 0; i < kN; ++i) {
            const nv::u128 want =
                (nv::u128{(*coeffs)[0][v].At(0)[i]} + nv::u128(j + 1) * (*coeffs)[1][v].At(0)[i]) %
                kQ;
            ASSERT_EQ(sent->at(j)[v].At(0)[i], static_cast<uint64_t>(want))
                << p << ":" << j << "," << v << "," << i;
          }
    }
  }
}

TEST(CommitDigestTest, IsBlake3OverTheCommitmentsWireBytes) {
  const Trio& t = trio();
  for (const Round1Output& o : t.outs) {
    Bytes all;
    for (const PolyVector& c : o.Commits) {
      const Bytes w = wire(c);
      all.insert(all.end(), w.begin(), w.end());
    }
    EXPECT_EQ(ToHex(o.CommitDigest()), b3sum(all));
  }
  // printf '' | b3sum --no-names
  EXPECT_EQ(ToHex(Round1Output{}.CommitDigest()),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(Round2Test, MissingDataIsReportedPerSenderShareThenBlindThenCommitment) {
  struct Case {
    std::vector<int> shares, blinds, commits;  // dropped senders
    const char* want;
  };
  const char* p = "dkg2: missing share, blind, or commitment data: ";
  const Case cases[] = {
      {{}, {1}, {}, "missing blind from party 1"},
      {{1}, {1}, {1}, "missing share from party 1"},
      {{}, {0}, {0}, "missing blind from party 0"},
      {{0}, {1}, {1}, "missing share from party 0"},
      {{2}, {}, {1}, "missing commitment from party 1"},
      {{}, {}, {2}, "missing commitment from party 2"},
  };
  const Trio& t = trio();
  for (const Case& c : cases) {
    Vectors shares = t.sharesFor(2), blinds = t.blindsFor(2);
    Commits commits = t.commits();
    for (const int s : c.shares) shares.erase(s);
    for (const int s : c.blinds) blinds.erase(s);
    for (const int s : c.commits) commits.erase(s);
    const errors::Result<Round2Output> r = t.sessions[2].Round2(shares, blinds, commits);
    EXPECT_TRUE(r.error().Is(ErrMissingData)) << c.want;
    EXPECT_EQ(r.error().Text(), std::string(p) + c.want);
  }
}

TEST(Round2Test, TamperedInputFailsForThatSender) {
  struct Case {
    const char* name;
    int sender;
    void (*mutate)(Vectors& shares, Vectors& blinds, Commits& commits, int s);
    const char* wantPrefix;
  };
  const Case cases[] = {
      {"share and blind swapped", 1,
       [](Vectors& sh, Vectors& bl, Commits&, int s) { std::swap(sh[s], bl[s]); },
       "dkg2: share verification failed: party 1 share/blind do not match commitment at index "},
      {"share and blind swapped", 2,
       [](Vectors& sh, Vectors& bl, Commits&, int s) { std::swap(sh[s], bl[s]); },
       "dkg2: share verification failed: party 2 share/blind do not match commitment at index "},
      {"blind of 6 polynomials", 0,
       [](Vectors&, Vectors& bl, Commits&, int s) {
         bl[s] = bl[s].CopyNew();
         bl[s].Resize(6);
       },
       "dkg2: share verification failed: party 0 "},
      {"blind polynomial of 255 coefficients", 1,
       [](Vectors&, Vectors& bl, Commits&, int s) {
         bl[s] = bl[s].CopyNew();
         bl[s][2].Coeffs[0].Resize(255);
       },
       "dkg2: share verification failed: party 1 "},
      {"one commitment short", 1, [](Vectors&, Vectors&, Commits& c, int s) { c[s].pop_back(); },
       "dkg2: share verification failed: party 1 sent 1 commits, expected 2"},
  };
  const Trio& t = trio();
  for (const Case& c : cases) {
    Vectors shares = t.sharesFor(0), blinds = t.blindsFor(0);
    Commits commits = t.commits();
    c.mutate(shares, blinds, commits, c.sender);
    const errors::Result<Round2Output> r = t.sessions[0].Round2(shares, blinds, commits);
    EXPECT_TRUE(r.error().Is(ErrShareVerification)) << c.name << ": " << r.error().Text();
    EXPECT_THAT(r.error().Text(), StartsWith(c.wantPrefix)) << c.name;
  }
}

// A word at or above Q where the honest one was, first or last coefficient of a share, a blind
// or either commitment, is refused by every receiver before any arithmetic, naming the sender,
// the object and the word (forged words as in NonCanonicalWords, checked against Python).
TEST(Round2Test, NonCanonicalWordsAreRefusedNamingTheSender) {
  struct Case {
    int sender;
    const char* object;  // "share", "blind" or "commitment"
    std::size_t commit, poly, coeff;
  };
  const Case cases[] = {
      {1, "share", 0, 0, 0},      {2, "share", 0, 6, 255},      {2, "blind", 0, 0, 0},
      {1, "blind", 0, 6, 255},    {1, "commitment", 0, 0, 0},   {2, "commitment", 0, 7, 255},
      {2, "commitment", 1, 3, 0}, {1, "commitment", 1, 7, 255},
  };
  const Trio& t = trio();
  for (const Case& c : cases)
    for (int receiver = 0; receiver < 3; ++receiver) {
      Vectors shares = t.sharesFor(receiver), blinds = t.blindsFor(receiver);
      Commits commits = t.commits();
      const std::string object(c.object);
      PolyVector& target = object == "share"   ? shares[c.sender]
                           : object == "blind" ? blinds[c.sender]
                                               : commits[c.sender][c.commit];
      target = target.CopyNew();
      const uint64_t honest = target[c.poly].At(0)[c.coeff];
      ASSERT_LT(honest, kQ);
      const std::string named =
          object == "commitment" ? object + " " + std::to_string(c.commit) : object;
      for (const nv::NonCanonicalWord& f : nv::NonCanonicalWords(honest, kQ)) {
        target[c.poly].At(0)[c.coeff] = f.word;
        const errors::Result<Round2Output> r = t.sessions[receiver].Round2(shares, blinds, commits);
        EXPECT_TRUE(r.error().Is(ErrShareVerification)) << f.name;
        EXPECT_EQ(r.error().Text(),
                  errors::Sprintf("dkg2: share verification failed: party %d sent a "
                                  "non-canonical %s: polynomial %zu, coefficient %zu is %llu, not "
                                  "below Q",
                                  c.sender, named.c_str(), c.poly, c.coeff,
                                  static_cast<unsigned long long>(f.word)))
            << f.name << ", receiver " << receiver;
      }
    }
}

TEST(Round2Test, PartiesAgreeOnTheRoundedCommitmentAndChangeNoInput) {
  const Trio& t = trio();
  std::vector<Bytes> before;
  for (const Round1Output& o : t.outs) {
    for (const PolyVector& c : o.Commits) before.push_back(wire(c));
    for (const auto& m : {&o.Shares, &o.Blinds})
      for (const auto& [j, v] : *m) before.push_back(wire(v));
  }

  std::vector<Round2Output> results;
  for (int j = 0; j < 3; ++j) {
    const Vectors shares = t.sharesFor(j), blinds = t.blindsFor(j);
    errors::Result<Round2Output> r2 = t.sessions[j].Round2(shares, blinds, t.commits());
    ASSERT_TRUE(r2.ok()) << "party " << j << ": " << r2.error().Text();
    results.push_back(std::move(r2).value());
    const Round2Output& r = results.back();
    for (const auto& [got, in] :
         {std::pair{&r.SecretShare, &shares}, std::pair{&r.BlindShare, &blinds}}) {
      ASSERT_EQ(got->size(), 7u);
      for (int v = 0; v < kNvec; ++v)
        for (int i = 0; i < kN; ++i) {
          uint64_t sum = 0;
          for (int s = 0; s < 3; ++s) sum = (sum + in->at(s)[v].At(0)[i]) % kQ;
          ASSERT_EQ((*got)[v].At(0)[i], sum) << j << "," << v << "," << i;
        }
    }
    ASSERT_EQ(r.BPed.size(), 8u);
    for (const ring::Poly& p : r.BPed) {
      ASSERT_EQ(p.Coeffs.size(), 1u);
      ASSERT_EQ(p.N(), kN);
      for (const uint64_t w : p.At(0)) ASSERT_LE(w, uint64_t{1} << 18);
    }
  }
  for (int j = 1; j < 3; ++j) {
    EXPECT_EQ(wire(results[j].BPed), wire(results[0].BPed)) << "party " << j;
    for (int k = 0; k < j; ++k) {
      EXPECT_NE(wire(results[j].SecretShare), wire(results[k].SecretShare));
      EXPECT_NE(wire(results[j].BlindShare), wire(results[k].BlindShare));
    }
  }

  std::vector<Bytes> after;
  for (const Round1Output& o : t.outs) {
    for (const PolyVector& c : o.Commits) after.push_back(wire(c));
    for (const auto& m : {&o.Shares, &o.Blinds})
      for (const auto& [j, v] : *m) after.push_back(wire(v));
  }
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace dkgvec::dkg2
