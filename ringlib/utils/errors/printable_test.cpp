#include "ringlib/utils/errors/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace dkgvec::errors {
namespace {

TEST(Printable, EscapesWhatATerminalWouldActOnAndKeepsOtherText) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"entries/0/seed_hex", "entries/0/seed_hex"},
      {"", ""},
      // An escape sequence and a faked line of its own.
      {"\x1b[2J\nresult: bytes identical", "\\u001b[2J\\u000aresult: bytes identical"},
      {std::string("a\0b", 3), "a\\u0000b"},
      {"\t\r\x7f", "\\u0009\\u000d\\u007f"},
      {"back\\slash", "back\\\\slash"},
      // C1 controls (U+009B, CSI) and the separators and bidirectional controls.
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},
      {"\xe2\x80\xa8\xe2\x80\xae\xe2\x81\xa6", "\\u2028\\u202e\\u2066"},
      // Other UTF-8 stays: a middle dot, an em dash, a four-byte character.
      {"A\xc2\xb7"
       "B\xe2\x80\x94\xf0\x9f\x98\x80",
       "A\xc2\xb7"
       "B\xe2\x80\x94\xf0\x9f\x98\x80"},
      // Bytes that start no valid sequence: a stray continuation, an overlong '/', a surrogate,
      // a cut sequence.
      {"\x80", "\\x80"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xe2\x80", "\\xe2\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
}

TEST(Printable, CutsALongTextAtACharacterAndSaysItsLength) {
  EXPECT_EQ(Printable(std::string(10000000, '7'), 5), "77777... (10000000 bytes)");
  EXPECT_EQ(Printable("12345", 5), "12345");
  // The cut never splits a character: the two-byte middle dot at bytes 4-5 is left out.
  EXPECT_EQ(Printable("abcd\xc2\xb7"
                      "e",
                      5),
            "abcd... (7 bytes)");
  EXPECT_EQ(Printable(std::string(kPrintableLength + 1, 'x')),
            std::string(kPrintableLength, 'x') + "... (101 bytes)");
}

}  // namespace
}  // namespace dkgvec::errors
