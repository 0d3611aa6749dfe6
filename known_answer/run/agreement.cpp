/*
 * Compares two hash strings and, only when they differ, formats the caller's printf-style message
 * behind the prefix.
 */
#include "known_answer/run/agreement.h"

namespace dkgvec::kat {

errors::Error SameHash(int party, const std::string& got, const std::string& want, const char* fmt,
                       const std::string& prefix) {
  if (got == want) return {};
  return errors::Error(prefix + errors::Sprintf(fmt, party, got.c_str(), want.c_str()));
}

}  // namespace dkgvec::kat
