#pragma once

// Report hashes: SHA-256 of an object's wire bytes, as lower-case hex. The encoder writes
// straight into the hash; no copy of the bytes is kept.

#include <string>

#include "protocols/utils/utils.h"

namespace dkgvec::kat {

std::string hashVectorHex(const protocols::utils::PolyVector& v);
std::string hashMatrixHex(const protocols::utils::PolyMatrix& m);

}  // namespace dkgvec::kat
