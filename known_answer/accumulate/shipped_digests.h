#pragma once

// The accumulated digests of a file laid out as kat/accumulated.json, for checking a run against
// them: per program, "per_n" maps each n to the SHA-256 of its records, and "runs" lists for
// each K its final digest "all".

#include <optional>
#include <string>
#include <vector>

#include "known_answer/accumulate/accumulate.h"
#include "known_answer/programs/programs.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

struct ShippedDigests {
  std::string label;               // the file as messages name it, escaped
  std::vector<std::string> perN;   // perN[n - 2], for n = 2..maxN, in hex
  std::optional<std::string> all;  // the final digest of a run of maxN, if the file has one
};

// p's digests up to maxN from the file at path, read with the bounds of any input from outside
// (bounded_json.h), or why they cannot be: the file cannot be read, is not JSON, or lacks p,
// per_n or a digest of some n up to maxN, or holds one that is not 64 hex digits.
errors::Result<ShippedDigests> ReadShippedDigests(const std::string& path, Protocol p, int maxN);

// One line for each digest of acc that differs from the file's, in order: "n=N" or "all", the
// computed digest and the file's. Empty when every one agrees.
std::vector<std::string> DigestDifferences(const ShippedDigests& shipped, const Accumulated& acc);

}  // namespace dkgvec::dkgtrace
