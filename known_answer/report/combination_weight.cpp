/*
 * Streams a fixed tag, the sender's index and its round-1 hashes through one BLAKE3 sink, then
 * reduces half of the digest to a nonzero weight; reordering the writes would change the weights.
 */
#include "known_answer/report/combination_weight.h"

#include <array>
#include <string_view>

#include "protocols/common/params.h"
#include "ringlib/utils/hash/blake3.h"

namespace dkgvec::kat {

namespace {
void feed(hash::Blake3Sink& h, std::string_view s) {
  (void)h.Write({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}
}  // namespace

uint64_t CombinationWeight(int sender, const PartyHashes& round1) {
  hash::Blake3Sink h;
  feed(h, "dkgvec round-2 combination weight");
  std::array<uint8_t, 8> index{};
  for (std::size_t b = 0; b < index.size(); ++b)
    index[b] = static_cast<uint8_t>(static_cast<uint64_t>(sender) >> (8 * b));
  (void)h.Write(index);
  for (const std::string& c : round1.commits) feed(h, c);
  for (const std::string& s : round1.shares) feed(h, s);
  for (const std::string& b : round1.blinds) feed(h, b);
  if (round1.commitDigest) (void)h.Write(*round1.commitDigest);
  const std::array<uint8_t, 32> d = h.Sum();
  __extension__ unsigned __int128 v = 0;
  // Runs from byte 15 down to 0, so d[0] ends lowest: 1, 2, then zeros give 513. The final plus 1
  // keeps a multiple of Q - 1 from giving weight 0.
  for (std::size_t b = 16; b-- > 0;) v = (v << 8) | d[b];
  // The bias of a 128-bit value taken mod Q - 1 < 2^49 is below 2^-79.
  return static_cast<uint64_t>(v % (protocols::common::kQ - 1)) + 1;
}

}  // namespace dkgvec::kat
