#include "protocols/sign/sign.h"

namespace sign {

int K = 0;
int Threshold = 0;

}  // namespace sign
