#include "cmd/common/driver.h"
#include "cmd/runs/feldman/feldman_run.h"

int main(int argc, char** argv) {
  return kat::RunMain(argc, argv, feldman::Program(), feldman::ReportEntry);
}
