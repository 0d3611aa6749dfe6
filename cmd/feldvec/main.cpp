#include "cmd/common/driver.h"
#include "cmd/feldvec/feldman_run.h"

int main(int argc, char** argv) {
  return kat::RunMain(argc, argv,
                      {feldvec::header(), "../../../korvcpp/crypto/tandrel/test/kat/dkg_kat.json",
                       feldvec::runEntry});
}
