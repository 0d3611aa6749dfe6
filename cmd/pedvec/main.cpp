#include "cmd/common/driver.h"
#include "cmd/pedvec/pedersen_run.h"

int main(int argc, char** argv) {
  return kat::RunMain(argc, argv,
                      {pedvec::header(),
                       "../../../korvcpp/crypto/mirel/dkg2/test/kat/dkg2_kat.json",
                       pedvec::runEntry});
}
