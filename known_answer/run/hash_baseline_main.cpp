// hash_baseline feldvec|pedvec: only the hashing of that program's whole run plan, done the
// standard way (libb2 one block at a time, libcrypto SHA-256), as a whole process to time the
// program against.

#include <cstring>
#include <iostream>

#include "known_answer/run/driver.h"
#include "known_answer/run/hash_baseline.h"

int main(int argc, char** argv) {
  const bool feldman = argc == 2 && std::strcmp(argv[1], "feldvec") == 0;
  if (!feldman && !(argc == 2 && std::strcmp(argv[1], "pedvec") == 0)) {
    std::cerr << "usage: hash_baseline feldvec|pedvec\n";
    return 2;
  }
  for (const dkgvec::kat::Case& c : dkgvec::kat::kCases)
    dkgvec::kat::RunHashLoad(feldman ? dkgvec::kat::FeldmanLoad(c.t, c.n)
                                     : dkgvec::kat::PedersenLoad(c.t, c.n));
  return 0;
}
