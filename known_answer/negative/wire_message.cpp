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
  if (used != bytes.size())
    return errors::Error(
        errors::Sprintf("%zu bytes after the vector's %zu", bytes.size() - used, used));
  return v;
}

std::optional<Round2Error> DecodeReceived(const WireBytes& wire, int n, bool blinds,
                                          const errors::Sentinel& failed,
                                          protocols::common::ReceivedMessages& in) {
  const auto refuse = [&](const WireKey& k, const std::string& why) {
    const protocols::common::Object o = k.object == Object::Share ? protocols::common::Object::Share
                                        : k.object == Object::Blind
                                            ? protocols::common::Object::Blind
                                            : protocols::common::Object::Commitments;
    const std::string what = k.object == Object::Commitments
                                 ? errors::Sprintf("commitment %d", k.commitment)
                                 : std::string(ObjectName(k.object));
    return Round2Error(failed,
                       errors::Sprintf("party %d sent a %s that is not one vector's bytes: %s",
                                       k.sender, what.c_str(), why.c_str()),
                       k.sender, o, Check::Presence);
  };
  for (int s = 0; s < n; ++s) {
    for (const Object o : {Object::Share, Object::Blind}) {
      if (o == Object::Blind && !blinds) continue;
      std::map<int, pu::PolyVector>& map = o == Object::Share ? in.Shares : in.Blinds;
      if (!map.contains(s)) return std::nullopt;
      const auto it = wire.find({s, o, -1});
      if (it == wire.end()) continue;
      errors::Result<pu::PolyVector> v = DecodeExactly(it->second);
      if (!v.ok()) return refuse(it->first, v.error().Text());
      map[s] = std::move(v).value();
    }
    if (!in.Commits.contains(s)) return std::nullopt;
    std::vector<pu::PolyVector>& list = in.Commits.at(s);
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto it = wire.find({s, Object::Commitments, static_cast<int>(k)});
      if (it == wire.end()) continue;
      errors::Result<pu::PolyVector> v = DecodeExactly(it->second);
      if (!v.ok()) return refuse(it->first, v.error().Text());
      // A new list: the old one shares its records with the honest messages.
      std::vector<pu::PolyVector> copy = list;
      copy[k] = std::move(v).value();
      in.Commits[s] = std::move(copy);
      in.CommitValues.erase(s);
    }
  }
  return std::nullopt;
}

}  // namespace dkgvec::negative
