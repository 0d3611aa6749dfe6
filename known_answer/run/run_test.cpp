// The seed derivations against b3sum, and the agreement check's message.

#include <gtest/gtest.h>

#include "known_answer/run/agreement.h"
#include "known_answer/run/seeds.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::kat {
namespace {

// Expected digests from b3sum, e.g.
//   (printf 'feldvec:master:';
//    printf '\x7d\x14\xc9\xa3\x50\x6e\x2b\x88\x00\x00\x00\x02\x00\x00\x00\x03') | b3sum
TEST(Seeds, MatchIndependentBlake3) {
  const Seed feld = deriveMaster("feldvec:master:", 0x7D14C9A3506E2B88, 2, 3);
  EXPECT_EQ(hash::Hex(feld), "74ee1361cf6e12e0179b3e4bb7c66e04dab437f5e44fa65e46a3887ec8f2fb1f");
  // The seven-byte constant enters as eight big-endian bytes with a leading zero:
  //   (printf 'pedvec:master:';
  //    printf '\x00\x5b\x3a\x9d\x71\xe4\x26\x8f\x00\x00\x00\x07\x00\x00\x00\x0b') | b3sum
  EXPECT_EQ(hash::Hex(deriveMaster("pedvec:master:", 0x5B3A9D71E4268F, 7, 11)),
            "6a71731fcb1e7a51cf823d03c0188f98955cb3b4f6ff5c16f3f59c1c185c5464");
  EXPECT_EQ(hash::Hex(derivePartySeed("feldvec:party:", feld, 0)),
            "c2d129e9d595708f423ef016921fbea0296e72281ceec4712d48b8c1cb00ab64");
  //   (printf 'feldvec:party:'; echo -n 74ee...fb1f | xxd -r -p; printf '\x00\x00\x00\x0a') | b3sum
  EXPECT_EQ(hash::Hex(derivePartySeed("feldvec:party:", feld, 10)),
            "01d0f0f296a183709ef4eb844388a7cccabca46a3819539531b94cf2e7ac10b4");
}

// A disagreement between parties is an error with the program's message, naming the party.
TEST(Agreement, DifferingPartyIsNamed) {
  EXPECT_EQ(
      SameHash(2, "bb", "aa", "party %d bTilde hash mismatch: %s vs %s", "entry t=2 n=3: ").Text(),
      "entry t=2 n=3: party 2 bTilde hash mismatch: bb vs aa");
  EXPECT_EQ(SameHash(4, "x", "y", "party %d A-matrix mismatch: %s vs %s").Text(),
            "party 4 A-matrix mismatch: x vs y");
  EXPECT_FALSE(SameHash(4, "x", "x", "party %d A-matrix mismatch: %s vs %s"));
}

}  // namespace
}  // namespace dkgvec::kat
