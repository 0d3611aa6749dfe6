#pragma once

// The hostile round-2 messages of the negative vectors, for one entry and one receiving party,
// each with the verdict the protocol prescribes. The verdicts follow from the protocol's rules,
// not from running round 2: a receiver refuses a sender whose messages are absent, of the wrong
// count or shape, hold a word not below Q, or fail the commitment equation; it blames the first
// such sender in the checking order (completeness of every sender first, each message whole,
// then each sender in index order: commitment count, shapes, words, equation).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "known_answer/negative/mutation.h"
#include "known_answer/negative/verdict.h"

namespace dkgvec::negative {

struct Case {
  std::string comment;
  std::vector<Mutation> recipe;  // applied in order
  bool valid = false;
  std::vector<std::string> flags;
  int blamed = -1;          // the sender to blame, for an invalid case
  std::string blamedFirst;  // why that sender, when more than one sender's messages are wrong
  // For a case of two faults at different steps of the checking order: the one found first.
  std::optional<FirstFailure> first;
  // A case added after the first files were shipped: numbered after every earlier test, so
  // that those keep their tc_id.
  bool late = false;
};

struct CaseContext {
  int t = 0;
  int n = 0;
  int receiver = 0;
  bool pedersen = false;
  const protocols::common::ReceivedMessages* honest =
      nullptr;  // what the receiver is sent in an honest run
};

std::vector<Case> CasesFor(const CaseContext& c);

// The largest 64-bit word congruent to r mod Q.
uint64_t TopCongruent(uint64_t r);
// The largest 64-bit word congruent to w + 2^64 mod Q: adding the right multiple of Q to it in
// wrapping 64-bit arithmetic gives w, so a check computed that way takes it for w, while an
// exact reduction makes it another residue.
uint64_t WrapForgery(uint64_t w);

// Every flag the cases use, with what it means.
struct FlagNote {
  const char* flag;
  const char* note;
};
extern const std::vector<FlagNote> kFlagNotes;

// Every check of this suite that the protocol does not make, with what it refuses and why:
// the hardening a test's rule names.
struct HardeningNote {
  const char* flag;
  const char* summary;    // one line: what it refuses and why
  const char* refuses;    // what exactly
  const char* withoutIt;  // what a receiver without it accepts, and what goes wrong
};
extern const std::vector<HardeningNote> kHardeningNotes;

}  // namespace dkgvec::negative
