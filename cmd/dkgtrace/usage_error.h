#pragma once

// How every verb of dkgtrace refuses a bad command line.

#include <iosfwd>
#include <string>

namespace dkgvec::dkgtrace {

// A bad command line: the reason and a pointer to --help on err. Returns 2, the status of a
// usage error.
int UsageError(std::ostream& err, const std::string& msg);

}  // namespace dkgvec::dkgtrace
