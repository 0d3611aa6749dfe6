#pragma once

// What tells the two generators apart outside their protocol code: the constants and texts of
// each program's report and seeds.

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace dkgvec::kat {

enum class Protocol { Feldman, Pedersen };

// A set of protocols: the programs a report member appears in.
class ProgramSet {
 public:
  constexpr ProgramSet(std::initializer_list<Protocol> ps) {
    for (const Protocol p : ps) bits_ |= bit(p);
  }
  constexpr bool Has(Protocol p) const { return (bits_ & bit(p)) != 0; }
  // In every program, or in exactly one.
  constexpr bool All() const { return bits_ == (bit(Protocol::Feldman) | bit(Protocol::Pedersen)); }
  constexpr bool operator==(const ProgramSet&) const = default;

 private:
  static constexpr unsigned bit(Protocol p) { return 1U << static_cast<unsigned>(p); }
  unsigned bits_ = 0;
};

// Everything that tells one program from the other outside its protocol code: its name, its
// report's and seeds' constants and texts. The tools read a program's record, never a literal.
struct ProgramInfo {
  Protocol protocol;
  std::string_view name;   // "feldvec", "pedvec"
  std::string_view style;  // "Feldman", "Pedersen"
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
