#pragma once

// What a speed figure was measured on: the processor (vendor, family and model as the kernel
// shows them) and the SIMD level it offers, so that figures from different hosts are not taken
// for each other.

#include <string>

namespace dkgvec::kat {

// "AuthenticAMD family 26 model 2, AVX-512 (F BW DQ VL IFMA)", or "... AVX2", or "... no AVX2";
// "not x86-64" elsewhere.
std::string HostDescription();

}  // namespace dkgvec::kat
