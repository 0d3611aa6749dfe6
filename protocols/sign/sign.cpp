/*
 * Holds the storage for two process-wide integers, both zero until stored to.
 */
#include "protocols/sign/sign.h"

namespace dkgvec::sign {

std::atomic<int> K{0};
std::atomic<int> Threshold{0};

}  // namespace dkgvec::sign
