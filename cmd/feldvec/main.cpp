/*
 * Hands the command line to RunMain with the Feldman program; a bad_alloc ends in OutOfMemory.
 */
#include <new>

#include "known_answer/feldman/feldman_run.h"
#include "known_answer/program/driver.h"
#include "ringlib/utils/errors/errors.h"

int main(int argc, char** argv) try {
  return dkgvec::kat::RunMain(argc, argv, dkgvec::feldman::Program(), dkgvec::feldman::ReportEntry);
} catch (const std::bad_alloc&) {
  dkgvec::errors::OutOfMemory();
}
