#pragma once

// The trace of one report entry: every value the generator computes for one (t, n), in the order
// it computes them, with the wire bytes behind each report hash and the samplers' rare-path
// counts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "cmd/common/report_json.h"
#include "ringlib/ring/sampler.h"
#include "ringlib/utils/errors/errors.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgtrace {

enum class Program { Feldvec, Pedvec };

std::optional<Program> ParseProgram(std::string_view name);
std::string_view ProgramName(Program p);

// The generator's own entry for (t, n), computed in-process; does not return on a protocol
// failure.
kat::Json RunEntry(Program p, int t, int n);
kat::Json Header(Program p);

// Hands out the bytes of another generator and counts them.
class CountingPRNG final : public sampling::PRNG {
 public:
  explicit CountingPRNG(std::shared_ptr<sampling::PRNG> inner) : inner_(std::move(inner)) {}
  buffer::IOResult Read(std::span<uint8_t> sum) override;
  uint64_t Bytes() const { return bytes_; }

 private:
  std::shared_ptr<sampling::PRNG> inner_;
  uint64_t bytes_ = 0;
};

kat::Json UniformStatsJSON(const ring::SamplerStats& s, uint64_t streamBytes);
kat::Json GaussianStatsJSON(const ring::SamplerStats& s, uint64_t streamBytes);

// An error outside 1 <= t < n <= 64, when a value drawn again differs from what the sessions
// hold, and when a hash differs from the generator's own entry.
errors::Result<kat::Json> Trace(Program p, int t, int n);

}  // namespace dkgtrace
