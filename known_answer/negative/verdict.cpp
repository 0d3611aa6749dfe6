#include "known_answer/negative/verdict.h"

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

}  // namespace dkgvec::negative
