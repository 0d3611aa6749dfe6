#pragma once

// Creating the n sessions of one report entry and routing their round-1 messages, for either
// protocol.

#include <map>
#include <utility>
#include <vector>

#include "protocols/utils/utils.h"

#include "cmd/common/driver.h"
#include "ringlib/utils/errors/errors.h"

namespace kat {

// newSession(params, i, n, t) for i = 0..n-1; a failure stops the process with
// "NewDKGSession(%d, %d, %d): %w".
template <class Params, class NewSession>
auto NewSessions(const Params& params, int n, int t, NewSession newSession) {
  using Session = std::decay_t<decltype(newSession(params, 0, n, t).value())>;
  std::vector<Session> sessions;
  sessions.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto s = newSession(params, i, n, t);
    if (!s.ok())
      Fatal(errors::Sprintf("NewDKGSession(%d, %d, %d): %s", i, n, t, s.error().Text().c_str()));
    sessions.push_back(std::move(s).value());
  }
  return sessions;
}

// A fresh map, keyed by sender, of what each round-1 output holds for receiver j under member
// (its shares or its blinds); every output has an item for j.
template <class Out>
std::map<int, protocols::utils::PolyVector> ItemsFor(
    const std::vector<Out>& outs, int j,
    std::map<int, protocols::utils::PolyVector> Out::*member) {
  std::map<int, protocols::utils::PolyVector> m;
  for (std::size_t i = 0; i < outs.size(); ++i) m[static_cast<int>(i)] = (outs[i].*member).at(j);
  return m;
}

// A fresh map, keyed by sender, of every round-1 output's commitments.
template <class Out>
std::map<int, std::vector<protocols::utils::PolyVector>> CommitsOf(const std::vector<Out>& outs) {
  std::map<int, std::vector<protocols::utils::PolyVector>> m;
  for (std::size_t i = 0; i < outs.size(); ++i) m[static_cast<int>(i)] = outs[i].Commits;
  return m;
}

}  // namespace kat
