/*
 * Maps each component file's name to the function that makes its document, so a caller can list
 * the names or pick one without running any generator.
 */
#include "known_answer/components/components.h"

#include "known_answer/components/gaussian_vectors.h"
#include "known_answer/components/ntt_vectors.h"
#include "known_answer/components/rounding_vectors.h"
#include "known_answer/components/stream_vectors.h"
#include "known_answer/components/uniform_vectors.h"
#include "known_answer/components/wire_vectors.h"

namespace dkgvec::components {

std::span<const ComponentKind> ComponentKinds() {
  // Static because the returned span only points at the array, which must outlive the call.
  static const ComponentKind kinds[] = {
      {"keyed-stream", StreamVectors},       {"uniform-sampler", UniformVectors},
      {"gaussian-sampler", GaussianVectors}, {"ntt", NttVectors},
      {"wire-format", WireVectors},          {"rounding", RoundingVectors},
  };
  return kinds;
}

}  // namespace dkgvec::components
