#pragma once

// A polynomial's values as a response gives them, set against the expected file where it gives
// fewer of them: the expected file of a component test holds only a polynomial's hash (the
// Gaussian sampler's polynomials after the third) or its first and last words (the uniform
// fills of most keys), while a response may carry every value. When the hash differs, the
// response's own values are hashed as the wire format writes them, so that the judge can say
// whether they are right and only their hash is not, or which of them could not be compared.

#include <string>

#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

// The SHA-256 (64 hex digits) of the Poly of one row that values encode to: "words" as
// residues in 0..Q-1, "values" as the Gaussian sampler's signed samples (-c held as Q - c);
// empty when values is not such a list of 256 integers.
std::string ValuesWireSha256(const kat::Json& values, bool isSigned);

// What the values of got (an object that holds "words" or "values" and a differing
// "wire_sha256") say about that hash when want gives fewer of the values; empty when got holds
// no values or want holds them all (then they are compared as every value is).
std::string UncomparedValuesNote(const kat::Json& got, const kat::Json& want,
                                 const std::string& path);

}  // namespace dkgvec::dkgtrace
