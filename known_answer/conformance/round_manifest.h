#pragma once

// The manifest of a conformance round, DIR/manifest.json: what makes the round whole. prompt
// writes it last, after every request and expected file, so a round whose prompt was stopped
// has none; it lists every file with the SHA-256 of its bytes and its number of tests, and the
// arguments of the prompt. validate judges a round only when the manifest is there and every
// file it lists is there with those bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

inline constexpr char kManifestName[] = "manifest.json";

struct ManifestFile {
  std::string name;  // in requests/ and expected/, e.g. "feldvec-report.json"
  int64_t tests = 0;
  std::string requestSha256;   // 64 lower-case hex digits
  std::string expectedSha256;  // 64 lower-case hex digits
};

struct Manifest {
  kat::Json arguments;  // {"kinds": [...], "programs": [...], "max_n": N}
  std::vector<ManifestFile> files;
};

kat::Json ManifestJSON(const Manifest& m);

// The manifest a file holds, or "<member>: <what is wrong>". A name must be a plain file name
// ending in .json (no directory, no leading dot), so that a tampered manifest cannot point
// validate outside the round.
errors::Result<Manifest> CheckManifest(const kat::Json& doc);

// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace dkgvec::dkgtrace
