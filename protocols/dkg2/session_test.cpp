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
#include <map>
#include <span>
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
#include "testing/wire.h"

namespace dkgvec::dkg2 {
namespace {

using testutil::Wire;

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
  // mkstemp writes the chosen name over the six X characters, so the string must be writable, and
  // path names the real file afterwards.
  std::string path = (std::filesystem::temp_directory_path() / "dkg2_session_test_XXXXXX").string();
  const int fd = mkstemp(path.data());
  // The failure comes back as text in place of a digest, so the caller's comparison fails and
  // prints the reason.
  if (fd < 0) return "mkstemp failed";
  std::FILE* f = fdopen(fd, "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  // Closing flushes the buffered bytes to the file, which must happen before the tool opens it by
  // name.
  std::fclose(f);
  std::string out;
  if (std::FILE* p = popen(("b3sum --no-names " + path).c_str(), "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, p)) out = line;
    pclose(p);
  }
  std::filesystem::remove(path);
  // A 32-byte digest is 64 hex digits; the cut drops the newline that fgets keeps. If the tool
  // prints nothing, the result is empty and matches no digest.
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

struct Trio {
  std::vector<DKGSession> sessions;
  std::vector<Round1Output> outs;

  // As the sender's polynomials share storage with outs, a test must copy a vector before it edits
  // or resizes anything inside it.
  ReceivedMessages For(int receiver) const {
    return MessagesFor(std::span<const Round1Output>(outs), receiver);
  }
};

const Trio& trio() {
  static const Trio t = [] {
    Trio out;
    for (int i = 0; i < 3; ++i) {
      out.sessions.push_back(session(i, 3, 2));
      // The seeds are filled with 0x20, 0x21 and 0x22, so the three parties draw different
      // coefficients and a mix-up between senders cannot cancel out.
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
  // The first row breaks all three rules and must report the count, as that check comes first.
  const Case cases[] = {
      {5, 1, 9, &ErrInvalidPartyCount},
      {0, 3, 3, &ErrInvalidThreshold},
      {3, 3, 2, &ErrInvalidPartyID},
  };
  for (const Case& c : cases) {
    sign::K = -7;
    const errors::Result<DKGSession> s = dkg2::NewDKGSession(params(), c.partyID, c.n, c.t);
    EXPECT_TRUE(s.error().Is(*c.want)) << s.error().Text();
    // The text equals the sentinel's own, so a configuration refusal adds no detail to it.
    EXPECT_EQ(s.error().Text(), c.want->text);
    EXPECT_EQ(sign::K.load(), -7);
  }
  DKGSession s = session(0, 3, 2);
  EXPECT_EQ(s.Round1WithSeed(Bytes(31)).error().Text(),
            "dkg2: Round1WithSeed: expected 32-byte seed, got 31");
  // The length check returns before the coefficient vectors are touched, so a refused seed leaves
  // a new session empty.
  EXPECT_TRUE(s.CCoeffs().empty());
}

// Keys: printf 'mirel.dkg2.A.v1' | b3sum --no-names, and the same for 'mirel.dkg2.B.v1'.
TEST(PublicMatrixTest, TagKeysGiveSharedDistinctMatrices) {
  const ring::Ring& R = *params().R;
  // Rebuilds a matrix by hand from its generator key. The draws go row by row, and each polynomial
  // is transformed and then put in Montgomery form; drawing by columns would put the same
  // polynomials in other places.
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
  // Another ID, party count and threshold must still give the same matrices, because they depend
  // on the tags alone. Parties could not check each other's commitments otherwise.
  const DKGSession other = session(0, 5, 4);
  EXPECT_TRUE(s.APublic().Equal(A));
  EXPECT_TRUE(s.BPublic().Equal(B));
  EXPECT_TRUE(other.APublic().Equal(A));
  EXPECT_TRUE(other.BPublic().Equal(B));
  // Were A and B equal, a commitment would be A*NTT(c + r): it would fix only the sum, and
  // swapping a share with its blind would go unnoticed.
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
  // A second sampler with the same seed and settings replays the stream, so the test can name the
  // exact draw behind each coefficient polynomial.
  ring::GaussianSampler g(prng, params().R, ring::DiscreteGaussian{kSigma, kBound}, false);
  // The sampler runs on from the c vectors into the r vectors without a restart. Had round 1 drawn
  // c_0, r_0, c_1 and so on, c_0 would still match and c_1 would be the first to fail.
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
            // With threshold 2 the polynomial is a line, evaluated at j + 1. For party 2,
            // coefficients 5 and kQ - 2 give 5 + 3*(kQ - 2), which reduces to kQ - 1, that is 5 -
            // 6 = -1.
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
    // The pieces are joined in index order with nothing between them, so this also pins that the
    // digest adds no count or separator.
    Bytes all;
    for (const PolyVector& c : o.Commits) {
      const Bytes w = Wire(c);
      all.insert(all.end(), w.begin(), w.end());
    }
    EXPECT_EQ(ToHex(o.CommitDigest()), b3sum(all));
  }
  // printf '' | b3sum --no-names
  EXPECT_EQ(ToHex(Round1Output{}.CommitDigest()),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(Round2Test, TamperedInputFailsForThatSender) {
  struct Case {
    const char* name;
    int sender;
    void (*mutate)(Vectors& shares, Vectors& blinds, Commits& commits, int s);
    const char* wantPrefix;
  };
  // Swapping exchanges two well-formed vectors, so the shape checks pass and only the equation can
  // refuse: its left side becomes A*NTT(blind) + B*NTT(share). Sender 0 is the receiver itself,
  // whose messages are checked like the others.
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
         // One polynomial short of the seven a blind needs, on a copy, so the shared trio keeps
         // its full vector.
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
    ReceivedMessages in = t.For(0);
    c.mutate(in.Shares, in.Blinds, in.Commits, c.sender);
    const auto r = t.sessions[0].Round2(in);
    EXPECT_TRUE(r.error().Is(ErrShareVerification)) << c.name << ": " << r.error().Text();
    // The swap rows leave the index open, since the first differing row depends on the values; the
    // short-commitment row gives its whole text.
    EXPECT_THAT(r.error().Text(), StartsWith(c.wantPrefix)) << c.name;
  }
}

}  // namespace
}  // namespace dkgvec::dkg2
