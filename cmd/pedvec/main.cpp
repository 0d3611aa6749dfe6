/*
 * Passes the command line, the Pedersen program and its entry function to RunMain.
 */
#include "cmd/common/driver.h"
#include "cmd/runs/pedersen/pedersen_run.h"

int main(int argc, char** argv) {
  return kat::RunMain(argc, argv, pedersen::Program(), pedersen::ReportEntry);
}
