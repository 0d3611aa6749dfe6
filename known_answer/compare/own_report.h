#pragma once

// The report diff compares a GOT with when no EXPECTED is given: the program's own, computed
// in-process, and after its entries one for each configuration of GOT outside the run plan,
// computed on the same run path on a pool of threads. Of those entries only the members that
// GOT's entries of the same t and n hold are kept, so that what is held grows with GOT, not
// with the entries' full size (a GOT of bare t and n pairs up to n = 64 held 2.7 GB of hashes
// it never compared).

#include <iosfwd>
#include <string>

#include "known_answer/programs/programs.h"
#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

struct OwnReportOptions {
  int jobs = 1;  // threads for the entries outside the run plan, >= 1
  // Where a progress line of those entries is drawn (a terminal), or nowhere.
  std::ostream* progress = nullptr;
};

struct OwnReport {
  std::string label;  // what the output calls it
  std::string text;   // laid out as the program writes it
  kat::Json json;
  // Whether members were left out of the entries outside the run plan: the text is then not
  // a whole report's, and GOT's text equal to it is not a complete report.
  bool trimmed = false;
};

// got has passed the partial shape check, or its entries are not looked at (nothing is computed
// for a GOT that will be refused). The entries outside the run plan are computed once each, in
// GOT's order of first appearance, whatever the number of threads; the first that fails gives
// the error.
errors::Result<OwnReport> OwnReportFor(Protocol p, const kat::Json& got, bool gotIsShaped,
                                       const OwnReportOptions& options);

}  // namespace dkgvec::dkgtrace
