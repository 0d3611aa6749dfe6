#include "protocols/sign/sign.h"

namespace sign {

std::atomic<int> K{0};
std::atomic<int> Threshold{0};

}  // namespace sign
