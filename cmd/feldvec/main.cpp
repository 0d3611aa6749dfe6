#include <new>

#include "cmd/common/driver.h"
#include "cmd/runs/feldman/feldman_run.h"
#include "ringlib/utils/errors/errors.h"

int main(int argc, char** argv) try {
  return kat::RunMain(argc, argv, feldman::Program(), feldman::ReportEntry);
} catch (const std::bad_alloc&) {
  errors::OutOfMemory();
}
