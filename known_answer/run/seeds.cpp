/*
 * Each seed is the BLAKE3 digest of a prefix followed by fixed-width fields, written to a fresh
 * sink in an order that is part of the result.
 */
#include "known_answer/run/seeds.h"

#include "ringlib/utils/hash/blake3.h"

namespace dkgvec::kat {

namespace {
template <std::size_t W>
void putBE(hash::Blake3Sink& h, uint64_t v) {
  std::array<uint8_t, W> b{};
  // The top byte goes first: with W = 4 and v = 10 the shifts 24, 16, 8, 0 give 00 00 00 0a.
  for (std::size_t i = 0; i < W; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (W - 1 - i)));
  h.Write(b);
}

void putText(hash::Blake3Sink& h, std::string_view s) {
  h.Write({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}
}  // namespace

Seed deriveMaster(std::string_view prefix, uint64_t constant, int64_t t, int64_t n) {
  hash::Blake3Sink h;
  putText(h, prefix);
  putBE<8>(h, constant);
  putBE<4>(h, static_cast<uint32_t>(t));
  putBE<4>(h, static_cast<uint32_t>(n));
  return h.Sum();
}

Seed derivePartySeed(std::string_view prefix, const Seed& master, int64_t partyID) {
  hash::Blake3Sink h;
  putText(h, prefix);
  h.Write(master);
  putBE<4>(h, static_cast<uint32_t>(partyID));
  return h.Sum();
}

}  // namespace dkgvec::kat
