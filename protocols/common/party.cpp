/*
 * Validates a session's configuration and writes the signing parameters only after the last check,
 * so a refusal leaves them unchanged.
 */
#include "protocols/common/party.h"

#include "protocols/sign/sign.h"

namespace dkgvec::protocols::common {

errors::Error AcceptConfiguration(int partyID, int n, int t, const ConfigurationSentinels& s) {
  if (n < 2) return *s.partyCount;
  if (t <= 0 || t >= n) return *s.threshold;
  if (partyID < 0 || partyID >= n) return *s.partyID;
  sign::K = n;
  sign::Threshold = t;
  return {};
}

}  // namespace dkgvec::protocols::common
