#pragma once

// The checks that the parties of one entry agree where they must, as error values with the
// program's message.

#include <string>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::kat {

// prefix + fmt(party, got, want) when got differs from want, else no error. fmt takes %d, %s, %s.
errors::Error SameHash(int party, const std::string& got, const std::string& want, const char* fmt,
                       const std::string& prefix = "");

}  // namespace dkgvec::kat
