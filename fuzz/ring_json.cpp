// UnmarshalJSON of a Ring over arbitrary bytes. The receiving ring starts as the ring of the
// programs (degree 256, modulus 0x1000000004A01). A description that fails must leave it as it
// was; one that succeeds must be the description the new ring reports (with the primitive root
// filled in when it was left 0), and the ring's own JSON must rebuild a ring with the same
// tables, and its transforms must invert each other.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "ringlib/ring/ring.h"
#include "ringlib/ring/ring_description.h"

namespace dkgvec {
namespace {

const ring::Ring& programRing() {
  static const ring::Ring r = [] {
    const std::array<uint64_t, 1> moduli{0x1000000004A01};
    errors::Result<ring::Ring> built = ring::NewRing(256, moduli);
    FUZZ_CHECK(built.ok());
    return std::move(built).value();
  }();
  return r;
}

std::vector<uint8_t> json(const ring::Ring& r) {
  errors::Result<std::vector<uint8_t>> j = ring::MarshalJSON(r);
  FUZZ_CHECK(j.ok());
  return std::move(j).value();
}

bool sameTables(const ring::Ring& a, const ring::Ring& b) {
  if (a.SubRings.size() != b.SubRings.size()) return false;
  for (std::size_t i = 0; i < a.SubRings.size(); ++i) {
    const ring::NTTTable& x = a.SubRings[i].Table();
    const ring::NTTTable& y = b.SubRings[i].Table();
    if (x.NthRoot != y.NthRoot || x.PrimitiveRoot != y.PrimitiveRoot ||
        x.RootsForward != y.RootsForward || x.RootsBackward != y.RootsBackward || x.NInv != y.NInv)
      return false;
  }
  return true;
}

// Forward then backward transform of a reduced polynomial gives it back. Every ring that
// builds supports it: table generation accepts only moduli below 2^61 and root orders at or
// above each kind's own, whose inverse scale is that order's.
void checkTransformsInvert(const ring::Ring& r, std::span<const uint8_t> in) {
  uint64_t state = 0x9E3779B97F4A7C15u ^ in.size();
  for (uint8_t b : in) state = (state ^ b) * 0x100000001B3u;
  const ring::Poly p = r.NewPoly();
  for (std::size_t i = 0; i < p.Coeffs.size(); ++i) {
    const uint64_t q = r.SubRings[i].Modulus;
    for (uint64_t& w : p.At(i)) {
      state += 0x9E3779B97F4A7C15u;  // splitmix64
      uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      w = (z ^ (z >> 31)) % q;
    }
  }
  ring::Poly t = r.NewPoly();
  r.NTT(p, t);
  r.INTT(t, t);
  FUZZ_CHECK(t.Equal(p));
}

}  // namespace
}  // namespace dkgvec

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dkgvec;
  const std::span<const uint8_t> in(data, size);
  static const std::vector<uint8_t> before = json(programRing());

  ring::Ring r = programRing();
  const errors::Error err = ring::UnmarshalJSON(r, in);
  // The binary form is the same operation.
  ring::Ring rb = programRing();
  const errors::Error errb = ring::UnmarshalBinary(rb, in);
  FUZZ_CHECK(static_cast<bool>(err) == static_cast<bool>(errb));
  if (err) {
    FUZZ_CHECK(json(r) == before);
    FUZZ_CHECK(json(rb) == before);
    return 0;
  }

  const std::vector<uint8_t> after = json(r);
  FUZZ_CHECK(json(rb) == after);
  errors::Result<std::vector<uint8_t>> bin = ring::MarshalBinary(r);
  FUZZ_CHECK(bin.ok() && bin.value() == after);
  FUZZ_CHECK(r.Level() == r.MaxLevel());

  errors::Result<ring::ringParametersLiteral> given = ring::detail::parseRingDescription(in);
  FUZZ_CHECK(given.ok());
  const ring::ringParametersLiteral got = ring::detail::parametersLiteral(r);
  FUZZ_CHECK(got.size() == given.value().size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ring::subRingParametersLiteral want = given.value()[i];
    if (want.PrimitiveRoot == 0) want.PrimitiveRoot = got[i].PrimitiveRoot;
    FUZZ_CHECK(got[i] == want);
  }

  // The canonical description rebuilds the same ring, and is a fixed point.
  ring::Ring again = programRing();
  FUZZ_CHECK(!ring::UnmarshalJSON(again, after));
  FUZZ_CHECK(json(again) == after);
  FUZZ_CHECK(sameTables(r, again));

  checkTransformsInvert(r, in);
  return 0;
}
