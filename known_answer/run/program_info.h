#pragma once

// What tells the two generators apart outside their protocol code: the constants and texts of
// each program's report and seeds.

#include <cstdint>
#include <string_view>

namespace dkgvec::kat {

enum class Protocol { Feldman, Pedersen };

struct ProgramInfo {
  Protocol protocol;
  std::string_view name;  // "feldvec", "pedvec"
  std::string_view description;
  uint64_t masterConstant;
  std::string_view masterPrefix;
  std::string_view partyPrefix;
  std::string_view defaultPath;
  // The tags whose BLAKE3 keys the public matrices' streams; empty for feldvec, whose one
  // matrix is keyed with 32 zero bytes.
  std::string_view tagA;
  std::string_view tagB;
};

}  // namespace dkgvec::kat
