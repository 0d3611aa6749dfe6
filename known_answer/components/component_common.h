#pragma once

// What every component file shares: its header, its numbered test cases, the keys it draws
// from, and the ways it writes bytes and words.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "known_answer/report/report_json.h"
#include "ringlib/ring/ring.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::components {

using kat::Json;
using Bytes = std::vector<uint8_t>;

// The file's header: generator, generator_version, component, header lines and notes (every
// flag the file uses, with its meaning). Tests are appended with Add. The version is the file's
// own: it moves when that file's tests do (1.1.0 appended the variant and direct-input tests and
// the rounding file; 1.2.0 tests to the Gaussian sampler's and the wire format's files), apart
// from the programs' reports.
class ComponentFile {
 public:
  ComponentFile(std::string_view component, std::string_view version,
                std::vector<std::string> header, Json notes);
  // Appends a test with the next tc_id; every flag must be one of the notes.
  void Add(std::string name, std::string comment, std::vector<std::string> flags, Json input,
           Json expected);
  // Adds a member after the header and before tests (a search recipe, constants).
  void Set(const std::string& member, Json value) { doc_[member] = std::move(value); }
  Json Document() &&;

 private:
  Json doc_;
  Json tests_ = Json::array();
};

// A named key of the file, with its bytes.
struct NamedKey {
  std::string name;
  Bytes key;
};
// The keys of the reports: the matrix keys of both programs and three (2, 3) party seeds
// (feldvec's parties 0 and 1, pedvec's party 0).
std::vector<NamedKey> ReportKeys();

// The key of search counter c: c as 8 bytes little-endian, then 24 zero bytes (counter 0 is
// feldvec's matrix key).
Bytes CounterKey(uint64_t c);

// The first n bytes of key's stream.
Bytes StreamBytes(std::span<const uint8_t> key, std::size_t n);

// A byte string as the files show it: its hex when it is at most maxHex bytes long, otherwise
// its SHA-256 with the first and last 32 bytes; always with its length.
Json BytesSummary(std::span<const uint8_t> b, std::size_t maxHex = 64);

Json Words(std::span<const uint64_t> w);
// The first and last count words.
Json FirstWords(std::span<const uint64_t> w, std::size_t count);
Json LastWords(std::span<const uint64_t> w, std::size_t count);

std::string Sha256Hex(std::span<const uint8_t> b);

// The programs' ring: degree 256 over Q = 0x1000000004A01.
std::shared_ptr<const ring::Ring> ProgramRing();

// A double in the form that reads back to the same value.
std::string DoubleText(double x);

}  // namespace dkgvec::components
