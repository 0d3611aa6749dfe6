#pragma once

// The protocol's round 2 read literally, which decides each negative test's rule: "protocol"
// when this reading gives the file's verdict, blamed sender and results, "hardening" when only
// the checks this suite adds do. Read literally, round 2 is handed decoded vectors (bytes after
// a vector are left unread, as the general decoder leaves them); it checks that every sender's
// messages are present, then sender by sender the number of commitments and the commitment
// equation over Z_Q, every word taken mod Q; and it requires, without checking, at least 7
// polynomials in a share or blind and 8 in a commitment, each with a row 0 of at least 256
// words, of which it reads the first 7 (8) polynomials' row 0. Messages that break that
// requirement, or that decode to no vector, are outside its preconditions: it has no verdict
// for them.

#include <optional>
#include <string>

#include "known_answer/negative/mutation.h"

namespace dkgvec::negative {

// What the literal reading computes with. Senders before `stop` have their messages as it
// reads them (every word reduced mod Q, only the polynomials and the row it reads); the sender
// `stop` and those after have the honest messages, which pass, so that round 2 of the library
// on `in` refuses exactly the first sender before `stop` whose equation fails, or accepts with
// the literal results when stop is -1.
struct LiteralInput {
  protocols::common::ReceivedMessages in;
  int stop = -1;  // the sender the reading refuses before its equation: absent, or a wrong count
  std::optional<std::string> outside;  // why the messages are outside the preconditions
};

// received: what the receiver is handed after a recipe (with wire, the bytes steps changed);
// honest: the honest messages of the same receiver. t is the entry's threshold.
errors::Result<LiteralInput> ReadLiterally(const protocols::common::ReceivedMessages& received,
                                           const WireBytes& wire,
                                           const protocols::common::ReceivedMessages& honest, int n,
                                           int t, bool blinds);

}  // namespace dkgvec::negative
