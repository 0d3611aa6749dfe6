#pragma once

// The signing package's process-wide parameters, set by the key-generation sessions: the number
// of parties and the threshold. Nothing in the generators reads them.

namespace sign {

extern int K;
extern int Threshold;

}  // namespace sign
