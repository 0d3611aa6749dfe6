#include "known_answer/negative/verdict.h"

#include <array>
#include <charconv>
#include <string_view>

namespace dkgvec::negative {

std::optional<int> BlamedSender(const errors::Error& e) {
  const std::string_view text = e.Text();
  constexpr std::string_view kParty = "party ";
  for (std::size_t at = text.find(kParty); at != std::string_view::npos;
       at = text.find(kParty, at + 1)) {
    const char* first = text.data() + at + kParty.size();
    int sender = 0;
    auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), sender);
    if (ec == std::errc() && ptr != first) return sender;
  }
  return std::nullopt;
}

Verdict VerdictOf(const errors::Error& e) {
  if (!e) return {true, -1};
  return {false, BlamedSender(e).value_or(-1)};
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

std::optional<FirstFailure> FirstFailureOf(const errors::Error& e) {
  if (!e) return std::nullopt;
  const std::optional<int> sender = BlamedSender(e);
  if (!sender) return std::nullopt;
  const std::string_view text = e.Text();
  // Round 2's phrase for each check and object; the sentinels' own texts hold none of them.
  struct Phrase {
    std::string_view words;
    Check check;
    Object object;
  };
  constexpr std::array<Phrase, 9> kPhrases = {{
      {"missing share from", Check::Presence, Object::Share},
      {"missing blind from", Check::Presence, Object::Blind},
      {"missing commitment from", Check::Presence, Object::Commitments},
      {"sent a malformed share", Check::Shape, Object::Share},
      {"sent a malformed blind", Check::Shape, Object::Blind},
      {"sent a malformed commitment", Check::Shape, Object::Commitments},
      {"sent a non-canonical share", Check::WordBelowQ, Object::Share},
      {"sent a non-canonical blind", Check::WordBelowQ, Object::Blind},
      {"sent a non-canonical commitment", Check::WordBelowQ, Object::Commitments},
  }};
  for (const Phrase& p : kPhrases)
    if (text.find(p.words) != std::string_view::npos)
      return FirstFailure{p.check, *sender, p.object};
  if (text.find(" commits, expected ") != std::string_view::npos)
    return FirstFailure{Check::CommitmentCount, *sender, Object::Commitments};
  if (text.find("match commitment at index") != std::string_view::npos)
    return FirstFailure{Check::Equation, *sender, std::nullopt};
  return std::nullopt;
}

}  // namespace dkgvec::negative
