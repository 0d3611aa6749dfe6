#include "cmd/common/agreement.h"

#include "cmd/common/driver.h"

namespace kat {

void RequireSameHash(int party, const std::string& got, const std::string& want, const char* fmt,
                     const std::string& prefix) {
  if (got != want) Fatal(prefix + errors::Sprintf(fmt, party, got.c_str(), want.c_str()));
}

void RequirePartiesAgree(const Json& parties, const char* member, const char* fmt,
                         const std::string& prefix) {
  const std::string& first = parties[0][member].get_ref<const std::string&>();
  for (std::size_t j = 1; j < parties.size(); ++j)
    RequireSameHash(static_cast<int>(j), parties[j][member].get_ref<const std::string&>(), first,
                    fmt, prefix);
}

}  // namespace kat
