#pragma once

// The trace of one report entry: every value the generator computes for one (t, n), in the order
// it computes them, with the wire bytes behind each report hash, the samplers' rare-path counts
// and the intermediate values that localise a mismatch (stream roots, uniform candidates, the
// ziggurat tables, a polynomial between the transform and the Montgomery form, the aggregated
// commitment before the inverse transform).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>

#include "known_answer/programs/programs.h"
#include "known_answer/report/report_json.h"
#include "ringlib/ring/sampler.h"
#include "ringlib/utils/errors/errors.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::dkgtrace {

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

struct TraceOptions {
  std::optional<int> party;  // trace this party only (its round 1 and round 2)
  bool wire = true;          // the *_wire_hex members; without them the hashes stay
  // Told before each party's round 1 and round 2 are written.
  std::function<void(int round, int party)> progress;
};

// Writes the trace of a finished run to out as it goes, holding one party's values at a time.
// An error when a value drawn again differs from what the run holds, and when the hash of the
// bytes shown differs from the report's hash of the object; out then holds an unfinished
// document. Once out has failed, it stops without an error: the failed write is the caller's
// to report.
errors::Error WriteTrace(const kat::RunObjects& run, const TraceOptions& options,
                         std::ostream& out);

}  // namespace dkgvec::dkgtrace
