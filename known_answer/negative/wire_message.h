#pragma once

// Round-2 messages handed over as bytes, decoded before round 2 looks at them. A message must
// be exactly one vector's encoding: bytes after the vector, and a message cut short, are
// refused, blaming its sender. The library's general decoder (UnmarshalBinary) reads a value
// and leaves what follows unread; a receiver that decoded messages so would accept two byte
// strings as the same message, and a digest or an echo of what each receiver was sent would
// then differ between receivers that agree on every value.
//
// Decoding is part of the presence step: sender by sender (0..n-1), its share, its blind and
// each of its commitments must arrive, whole. So a message cut short or with bytes after it is
// found after an absent message of an earlier sender and before an absent message of a later
// one, and before any sender's count, shape, words or equation.

#include <cstdint>
#include <optional>
#include <span>

#include "known_answer/negative/mutation.h"
#include "protocols/common/round2_error.h"

namespace dkgvec::negative {

// The vector the bytes encode, or why they are not exactly one: the decoder's reason for bytes
// that end before the vector does, or how many bytes follow it.
errors::Result<protocols::utils::PolyVector> DecodeExactly(std::span<const uint8_t> bytes);

// Decodes every message of wire into in, in the order of the presence step, and returns the
// refusal of the first that is not exactly one vector (wrapping `failed`, the protocol's
// verification sentinel, and naming the sender and object, found by the presence check). The
// decoding stops at the first absent message, which round 2 then refuses before anything later.
std::optional<protocols::common::Round2Error> DecodeReceived(
    const WireBytes& wire, int n, bool blinds, const errors::Sentinel& failed,
    protocols::common::ReceivedMessages& in);

}  // namespace dkgvec::negative
