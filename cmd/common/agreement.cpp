/*
 * Compares two hash strings, giving an empty Error when equal, otherwise prefix plus the formatted
 * party and hashes.
 */
#include "cmd/common/agreement.h"

namespace kat {

errors::Error SameHash(int party, const std::string& got, const std::string& want, const char* fmt,
                       const std::string& prefix) {
  if (got == want) return {};
  return errors::Error(prefix + errors::Sprintf(fmt, party, got.c_str(), want.c_str()));
}

}  // namespace kat
