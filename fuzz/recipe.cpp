// The negative vectors' recipe reader on text from outside, and every recipe it reads applied
// to the honest round-2 messages of (2, 3) as receiver 0 gets them. The first byte picks the
// program (bit 0: pedvec, with its second opening; both with the equivocation vector g); the rest
// is the recipe's JSON text.
// The oracle: reading and applying end in a value or an error, never in a crash; an error's
// text is bounded and escaped; a recipe that applies leaves the honest messages as they were and
// gives messages whose hashes can be taken.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "known_answer/feldman/feldman_run.h"
#include "known_answer/negative/equivocation.h"
#include "known_answer/negative/negative_vectors.h"
#include "known_answer/negative/second_opening.h"
#include "known_answer/negative/wire_message.h"
#include "known_answer/pedersen/pedersen_run.h"

namespace dkgvec {
namespace {

constexpr int kT = 2, kN = 3, kReceiver = 0;

struct Honest {
  protocols::common::ReceivedMessages inputs;
  negative::SecondOpening opening;  // Pedersen's
  negative::Equivocation equivocation;
  negative::OpeningDelta delta;
  std::vector<std::string> hashes;  // every sender's objects, to check that they stay
};

std::vector<std::string> hashesOf(const protocols::common::ReceivedMessages& in,
                                  const negative::WireBytes& wire = {}) {
  std::vector<std::string> out;
  for (int s = 0; s < kN; ++s)
    for (const negative::Object o :
         {negative::Object::Share, negative::Object::Blind, negative::Object::Commitments})
      out.push_back(negative::ReceivedHash(in, s, o, wire).value_or("absent"));
  return out;
}

template <class P>
Honest honest(bool pedersen) {
  errors::Result<kat::EntryRun<P>> run = kat::Setup<P>(kT, kN);
  FUZZ_CHECK(run.ok());
  FUZZ_CHECK(!kat::Round1(run.value()));
  Honest h{kat::InputsFor(run.value(), kReceiver), {}, {}, {}, {}};
  const auto m = P::Matrices(run.value().sessions[0]);
  h.equivocation = negative::MakeEquivocation(*run.value().params.R, *m[0]);
  h.delta.equivocationShare = &h.equivocation.g;
  h.delta.equivocationCommitment = &h.equivocation.aTimesG;
  if (pedersen) {
    errors::Result<negative::SecondOpening> o =
        negative::FindSecondOpening(*run.value().params.R, *m[0], *m[1]);
    FUZZ_CHECK(o.ok());
    h.opening = std::move(o).value();
    h.delta.share = &h.opening.shareDelta;
    h.delta.blind = &h.opening.blindDelta;
  }
  h.hashes = hashesOf(h.inputs);
  return h;
}

const Honest& feldmanHonest() {
  static const Honest h = honest<feldman::Feldman>(false);
  return h;
}
const Honest& pedersenHonest() {
  static const Honest h = honest<pedersen::Pedersen>(true);
  return h;
}

}  // namespace
}  // namespace dkgvec

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dkgvec;
  if (size == 0) return 0;
  const Honest& h = (data[0] & 1) != 0 ? pedersenHonest() : feldmanHonest();
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto recipe = negative::RecipeFromText(text);
  if (!recipe.ok()) {
    const std::string& why = recipe.error().Text();
    // Cut texts of at most 300 bytes of input, each byte written as at most six characters.
    FUZZ_CHECK(why.size() < 4096);
    for (const char c : why) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    return 0;
  }
  protocols::common::ReceivedMessages in = h.inputs;
  negative::WireBytes wire;
  const errors::Error applied = negative::ApplyRecipe(recipe.value(), in, wire, h.delta);
  if (!applied) {
    hashesOf(in, wire);
    // Whatever the steps left as bytes decodes, or is refused, without reading past them.
    protocols::common::ReceivedMessages decoded = in;
    negative::DecodeReceived(wire, decoded);
  }
  // The honest messages are shared with the copy, and a recipe changes copies only.
  FUZZ_CHECK(hashesOf(h.inputs) == h.hashes);
  return 0;
}
