/*
 * Writes a two-line refusal to err and hands back status 2.
 */
#include "cmd/dkgtrace/usage_error.h"

#include <ostream>

namespace dkgvec::dkgtrace {

int UsageError(std::ostream& err, const std::string& msg) {
  err << "dkgtrace: " << msg << "\n"
      << "see dkgtrace --help\n";
  return 2;
}

}  // namespace dkgvec::dkgtrace
