/*
 * Decodes round-2 messages from bytes and fits a decoding failure into round 2's checking order.
 * DecodeReceived puts each vector that DecodeExactly accepts into the received messages and
 * reports the first failure. RefusedBeforeDecoding then tells whether a refusal round 2 found in
 * those messages comes earlier; if not, RefusalOf words the decoding failure as a round-2 refusal.
 */
#include "known_answer/negative/wire_message.h"

namespace dkgvec::negative {

namespace pu = protocols::utils;
using protocols::common::Check;
using protocols::common::Round2Error;

errors::Result<pu::PolyVector> DecodeExactly(std::span<const uint8_t> bytes) {
  pu::PolyVector v;
  if (errors::Error e = v.UnmarshalBinary(bytes)) return errors::Error("cut short: " + e.Text());
  // The encoding is canonical, so the bytes the decoder read are the vector's BinarySize.
  const auto used = static_cast<std::size_t>(v.BinarySize());
  // A 72-byte vector followed by one zero byte gives used = 72 and size 73, hence "1 bytes after
  // the vector's 72".
  if (used != bytes.size())
    return errors::Error(
        errors::Sprintf("%zu bytes after the vector's %zu", bytes.size() - used, used));
  return v;
}

std::optional<Undecodable> DecodeReceived(const WireBytes& wire,
                                          protocols::common::ReceivedMessages& in) {
  // WireKey orders by sender, then share, blind, commitments, then k: the checking order.
  std::optional<Undecodable> first;
  for (const auto& [key, bytes] : wire) {
    // After the first failure only that sender's remaining messages are skipped. Later senders are
    // still decoded, but their failures do not replace the first.
    if (first && key.sender == first->key.sender) continue;
    errors::Result<pu::PolyVector> v = DecodeExactly(bytes);
    if (!v.ok()) {
      if (!first) first = Undecodable{key, v.error().Text()};
      continue;
    }
    if (key.object == Object::Commitments) {
      // A new list: the old one shares its records with the honest messages.
      std::vector<pu::PolyVector> list = in.Commits.at(key.sender);
      // The index must lie within the sender's existing list: at throws otherwise, and a negative
      // commitment converts to a huge index.
      list.at(static_cast<std::size_t>(key.commitment)) = std::move(v).value();
      in.Commits[key.sender] = std::move(list);
      // The entry kept beside the old list must not outlive it once a commitment has been
      // replaced.
      in.CommitValues.erase(key.sender);
    } else {
      (key.object == Object::Share ? in.Shares : in.Blinds)[key.sender] = std::move(v).value();
    }
  }
  return first;
}

bool RefusedBeforeDecoding(const Round2Error& found, const Undecodable& u) {
  const int s = u.key.sender;
  // Presence counts for any sender, a commitment count only for u's own. With s = 2, an absent
  // message of sender 3 comes first, but a wrong count of sender 3 does not.
  return found && (found.FoundBy() == Check::Presence || found.Sender() < s ||
                   (found.Sender() == s && found.FoundBy() == Check::CommitmentCount));
}

Round2Error RefusalOf(const Undecodable& u, const errors::Sentinel& failed) {
  const int s = u.key.sender;
  const std::string what = u.key.object == Object::Commitments
                               ? errors::Sprintf("commitment %d", u.key.commitment)
                               : std::string(ObjectName(u.key.object));
  return Round2Error(failed,
                     errors::Sprintf("party %d sent a malformed %s: not one vector's bytes: %s", s,
                                     what.c_str(), u.why.c_str()),
                     s, u.key.object, Check::Shape);
}

}  // namespace dkgvec::negative
