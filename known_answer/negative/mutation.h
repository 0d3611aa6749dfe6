#pragma once

// One change to the round-2 messages a receiver is handed, as a recipe that anyone can apply to
// their own honest messages: which sender, which object (share, blind or the commitments),
// where, and the new word or the operation. Its JSON form is the one the negative vector files
// carry (kat/README.md).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "known_answer/report/report_json.h"
#include "protocols/common/received_messages.h"
#include "protocols/common/round2_error.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::negative {

enum class Op {
  SetWord,               // the word at (polynomial, row 0, coefficient) of a share or blind,
                         // or of commitment k, becomes newWord
  SwapSenders,           // the receiver gets sender's object as otherSender's and the other way
  SwapShareAndBlind,     // sender's share arrives as its blind and its blind as its share
  DropLastCommitment,    // t - 1 commitments
  AppendZeroCommitment,  // t + 1 commitments, the last of 8 zero polynomials of one row each
  DropLastPolynomial,    // a share or blind of 6 polynomials, or commitment k of 7
  AppendZeroRow,         // polynomial gets a second row of 256 zero words
  DropLastCoefficient,   // row 0 of polynomial loses its last word: 255 coefficients
  Omit,                  // the object does not arrive at all
  AddSecondOpening,      // share += d and blind += e word by word mod Q (the file's opening)
  AddEquivocation,       // share += point*g and commitment 1 += A*NTT(g) mod Q (the file's g)
  AppendBytes,           // the bytes of a share or blind, or of commitment k, gain `bytes` after
                         // the vector's encoding
  Truncate,              // the bytes of a share or blind, or of commitment k, keep only their
                         // first `length`: the message is cut short
};

// The message a step changes: a share, a blind or the commitments (never the opening, which
// round 2 computes and no sender sends).
using Object = protocols::common::Object;

struct Mutation {
  Op op = Op::SetWord;
  int sender = 0;
  Object object = Object::Share;
  int otherSender = -1;  // SwapSenders
  int commitment = -1;   // the commitment k, for an operation on one of the commitments
  int polynomial = -1;   // SetWord, AppendZeroRow, DropLastCoefficient
  int coefficient = -1;  // SetWord
  int point = 0;         // AddEquivocation: the receiver's evaluation point, receiver + 1
  uint64_t oldWord = 0;  // SetWord: the honest word found there
  uint64_t newWord = 0;
  std::string newWordIs;  // SetWord: how newWord follows from oldWord, e.g. "old_word + 1 mod Q"
  std::vector<uint8_t> bytes;  // AppendBytes
  std::size_t length = 0;      // Truncate: the bytes kept, fewer than the message has
};

// One message as bytes: a sender's share or blind (commitment -1), or its commitment k.
struct WireKey {
  int sender = 0;
  Object object = Object::Share;
  int commitment = -1;
  auto operator<=>(const WireKey&) const = default;
};
// The bytes of the messages that recipe steps changed as bytes (AppendBytes, Truncate), as the
// receiver is handed them; every other message is handed as its vector's encoding. The
// receiver decodes these before round 2 (wire_message.h).
using WireBytes = std::map<WireKey, std::vector<uint8_t>>;

// The (sender, object) pairs a mutation changes, in the order the files list them.
struct Touched {
  int sender;
  Object object;
  bool operator==(const Touched&) const = default;
};
std::vector<Touched> TouchedBy(const Mutation& m);

// The vectors AddSecondOpening adds (empty for Feldman), and those AddEquivocation adds: g to
// the share, point times, and A*NTT(g) to commitment 1.
struct OpeningDelta {
  const protocols::utils::PolyVector* share = nullptr;
  const protocols::utils::PolyVector* blind = nullptr;
  const protocols::utils::PolyVector* equivocationShare = nullptr;
  const protocols::utils::PolyVector* equivocationCommitment = nullptr;
};

// a <- a + d word by word mod Q over row 0 of every polynomial, exact for any words (a sum
// past 2^64 does not wrap). False, with a unchanged, when d is not of a's shape.
bool AddModQ(protocols::utils::PolyVector& a, const protocols::utils::PolyVector& d);

// Applies m to in, replacing every record it changes by a changed copy, so that the senders'
// outputs, which in shares storage with, stay as they are; a step on bytes puts the message's
// changed bytes in wire. An error when m does not fit in (an absent object, an index out of
// range, an old word that is not there, a cut that does not shorten the message) or changes as
// a vector a message whose bytes a step changed already.
errors::Error Apply(const Mutation& m, protocols::common::ReceivedMessages& in, WireBytes& wire,
                    const OpeningDelta& delta);
// The same for a caller that keeps no bytes: a step on bytes is an error.
errors::Error Apply(const Mutation& m, protocols::common::ReceivedMessages& in,
                    const OpeningDelta& delta);

// Whether m changes the bytes of a message rather than its vector.
bool ChangesBytes(const Mutation& m);

const char* ObjectName(Object o);
kat::Json ToJSON(const Mutation& m);
errors::Result<Mutation> MutationFromJSON(const kat::Json& j);

// SHA-256 of an object as received: the wire bytes of the share or blind vector, or of the
// commitment vectors one after another with no count in front, each message's bytes taken from
// wire where a step changed them; nothing when it is absent.
std::optional<std::string> ReceivedHash(const protocols::common::ReceivedMessages& in, int sender,
                                        Object o, const WireBytes& wire = {});

// The bytes of one message as received: from wire where a step changed them, else its vector's
// encoding. The message must be there (in.Shares, in.Blinds or commitment k of in.Commits).
std::vector<uint8_t> ReceivedBytes(const protocols::common::ReceivedMessages& in,
                                   const WireBytes& wire, const WireKey& key);

}  // namespace dkgvec::negative
