#include "cmd/common/agreement.h"

namespace kat {

errors::Error SameHash(int party, const std::string& got, const std::string& want, const char* fmt,
                       const std::string& prefix) {
  if (got == want) return {};
  return errors::Error(prefix + errors::Sprintf(fmt, party, got.c_str(), want.c_str()));
}

errors::Error FirstDisagreement(const std::vector<std::string>& hashes, const char* fmt,
                                const std::string& prefix) {
  for (std::size_t j = 1; j < hashes.size(); ++j)
    TRY(SameHash(static_cast<int>(j), hashes[j], hashes[0], fmt, prefix));
  return {};
}

}  // namespace kat
