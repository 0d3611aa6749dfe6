#pragma once

// Round-2 messages handed over as bytes, decoded before round 2 looks at them. A message must
// be exactly one vector's encoding: bytes after the vector, and a message cut short, are
// refused, blaming its sender. The library's general decoder (UnmarshalBinary) reads a value
// and leaves what follows unread; a receiver that decoded messages so would accept two byte
// strings as the same message, and a digest or an echo of what each receiver was sent would
// then differ between receivers that agree on every value.
//
// In the checking order the decoding is one of each sender's checks: after the presence of
// every sender's messages and after the sender's count of commitments, before the shapes,
// words and equation of its messages (its share, its blind, then each commitment), and before
// anything of the next sender. Its refusal is found by the shape check: a message that is not
// one vector's bytes is malformed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "known_answer/negative/mutation.h"
#include "protocols/common/round2_error.h"

namespace dkgvec::negative {

// The vector the bytes encode, or why they are not exactly one: the decoder's reason for bytes
// that end before the vector does, or how many bytes follow it.
errors::Result<protocols::utils::PolyVector> DecodeExactly(std::span<const uint8_t> bytes);

// A message whose bytes are not one vector's.
struct Undecodable {
  WireKey key;
  std::string why;
};

// Decodes every message of wire into in. The first, in the checking order (senders in index
// order; the share, the blind, then each commitment), that is not exactly one vector is
// returned, and it and every later one of its sender are left in in as they were.
std::optional<Undecodable> DecodeReceived(const WireBytes& wire,
                                          protocols::common::ReceivedMessages& in);

// Whether found, what round 2 refuses in the decoded messages (DecodeReceived's in), comes
// before u's decoding in the checking order: an absent message, an earlier sender, or the count
// of u's sender.
bool RefusedBeforeDecoding(const protocols::common::Round2Error& found, const Undecodable& u);

// Round 2's refusal of u, wrapping `failed`, the protocol's verification sentinel.
protocols::common::Round2Error RefusalOf(const Undecodable& u, const errors::Sentinel& failed);

}  // namespace dkgvec::negative
