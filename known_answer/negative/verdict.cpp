#include "known_answer/negative/verdict.h"

#include <array>
#include <string_view>

namespace dkgvec::negative {

Verdict VerdictOf(const protocols::common::Round2Error& e) {
  if (!e) return {true, -1};
  return {false, e.Sender()};
}

const char* CheckName(Check c) {
  switch (c) {
    case Check::Presence:
      return "presence";
    case Check::CommitmentCount:
      return "commitment_count";
    case Check::Shape:
      return "shape";
    case Check::WordBelowQ:
      return "word_below_q";
    case Check::Equation:
      return "equation";
  }
  return "";
}

std::optional<FirstFailure> FirstFailureOf(const protocols::common::Round2Error& e) {
  using Blamed = protocols::common::Object;
  if (!e) return std::nullopt;
  if (e.Blamed() == Blamed::Opening) return FirstFailure{Check::Equation, e.Sender(), std::nullopt};
  const Object object = e.Blamed() == Blamed::Share   ? Object::Share
                        : e.Blamed() == Blamed::Blind ? Object::Blind
                                                      : Object::Commitments;
  // Round 2's phrase for each check; the sentinels' own texts ("missing share, blind, or
  // commitment data") hold none of them.
  struct Phrase {
    std::string_view words;
    Check check;
  };
  constexpr std::array<Phrase, 4> kPhrases = {{
      {" from party ", Check::Presence},
      {" commits, expected ", Check::CommitmentCount},
      {" sent a malformed ", Check::Shape},
      {" sent a non-canonical ", Check::WordBelowQ},
  }};
  const std::string_view text = e.Text();
  for (const Phrase& p : kPhrases)
    if (text.find(p.words) != std::string_view::npos)
      return FirstFailure{p.check, e.Sender(), object};
  return std::nullopt;
}

}  // namespace dkgvec::negative
