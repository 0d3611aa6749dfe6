/*
 * Gives the Pedersen session its refusal sentinels, three for the configuration checks in
 * NewDKGSession and two for round 2, with texts that carry the dkg2 prefix.
 */
#pragma once

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkg2 {

inline const errors::Sentinel ErrInvalidPartyCount{"dkg2: need at least 2 parties"};
inline const errors::Sentinel ErrInvalidThreshold{
    "dkg2: threshold must be > 0 and < total parties"};
inline const errors::Sentinel ErrInvalidPartyID{"dkg2: party ID out of range"};
inline const errors::Sentinel ErrMissingData{"dkg2: missing share, blind, or commitment data"};
inline const errors::Sentinel ErrShareVerification{"dkg2: share verification failed"};

}  // namespace dkgvec::dkg2
