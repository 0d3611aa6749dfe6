/*
 * Streams an object's wire encoding into SHA-256 and returns the digest as hex, through one
 * template for vectors and matrices.
 */
#include "known_answer/run/object_hash.h"

#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::kat {

namespace {
template <class T>
std::string hashOf(const T& object) {
  hash::Sha256Sink sink;
  buffer::IOResult r = object.WriteTo(sink);
  // The return type carries only a string, so a write error panics here.
  if (r.err) errors::Panic(r.err.Text());
  return hash::Hex(sink.Sum());
}
}  // namespace

std::string hashVectorHex(const protocols::utils::PolyVector& v) { return hashOf(v); }
std::string hashMatrixHex(const protocols::utils::PolyMatrix& m) { return hashOf(m); }

}  // namespace dkgvec::kat
