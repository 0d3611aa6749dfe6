#pragma once

// Creating the n sessions of one report entry, for either protocol.

#include <utility>
#include <vector>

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

}  // namespace kat
