#pragma once

// The negative vectors of one protocol as one JSON document: for the entries (1, 2), (2, 3),
// (3, 5) and (10, 11) and two receivers of each, the hostile round-2 messages of
// negative_cases with their recipes, the SHA-256 of every changed message's wire bytes, the
// verdict, and the rule that decides it. Before the document is returned, the library's own
// round 2 (after decoding the messages handed over as bytes) decides every case: a verdict,
// blamed sender or result hash that differs from the case's is an error, and no document is
// made. The rule is computed: "protocol" where the protocol's round 2 read literally
// (literal_reading.h) gives the same verdict, blamed sender and results, else "hardening",
// naming the check of this suite that refused.

#include <string_view>
#include <vector>

#include "known_answer/negative/mutation.h"
#include "known_answer/negative/verdict.h"
#include "known_answer/report/report_json.h"
#include "known_answer/run/program_info.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::negative {

struct GroupPlan {
  int t;
  int n;
  std::vector<int> receivers;
};
extern const std::vector<GroupPlan> kGroupPlan;

// A recipe, the list of steps a test of the files holds, read from outside: its JSON text is
// read with the limits of every reader of outside input (bounded_json.h), then each step with
// MutationFromJSON. An error names the step that cannot be read. The files' recipes have one or
// two steps; more than kMaxRecipeSteps are refused, as each step copies the objects it changes.
inline constexpr std::size_t kMaxRecipeSteps = 256;
errors::Result<std::vector<Mutation>> RecipeFromText(std::string_view text);

// Applies the steps in order; steps on bytes put the changed bytes in wire, which the receiver
// decodes before round 2 (DecodeReceived of wire_message.h). Without wire, such a step is an
// error.
errors::Error ApplyRecipe(const std::vector<Mutation>& recipe,
                          protocols::common::ReceivedMessages& in, WireBytes& wire,
                          const OpeningDelta& delta);
errors::Error ApplyRecipe(const std::vector<Mutation>& recipe,
                          protocols::common::ReceivedMessages& in, const OpeningDelta& delta);

// The (sender, object) pairs the steps change, each once, in the order they are first changed.
std::vector<Touched> TouchedByRecipe(const std::vector<Mutation>& recipe);

// How many of the steps add the second opening. A valid case's secret and blind shares are the
// honest ones plus that many times d and e: each opening moves one sender's share and blind,
// and the receiver sums them.
int OpeningsAdded(const std::vector<Mutation>& recipe);

// A case's first_failure: {"check", "sender", "object"}, the object null for the equation.
kat::Json FirstFailureJSON(const FirstFailure& f);

// The library's round 2 decided a case otherwise than the case says.
inline const errors::Sentinel ErrDisagreement{"negative vectors: round 2 disagrees with a test"};

errors::Result<kat::Json> NegativeVectors(kat::Protocol p);

}  // namespace dkgvec::negative
