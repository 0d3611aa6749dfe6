/*
 * Sentinels that the Feldman session passes by address to the shared configuration and round-2
 * checks, whose refusals carry them; inline gives each one address program-wide.
 */
#pragma once

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkg {

inline const errors::Sentinel ErrInvalidPartyCount{"dkg: need at least 2 parties"};
inline const errors::Sentinel ErrInvalidThreshold{"dkg: threshold must be > 0 and < total parties"};
inline const errors::Sentinel ErrInvalidPartyID{"dkg: party ID out of range"};
inline const errors::Sentinel ErrMissingData{"dkg: missing share or commitment data"};
inline const errors::Sentinel ErrShareVerification{"dkg: share verification failed"};

}  // namespace dkgvec::dkg
