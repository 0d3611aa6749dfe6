#pragma once

// Judging one response file of a conformance round against its expected file: every test of
// the expected file passed, failed (with the first value that differs and where to look) or
// missing from the response.

#include <string>
#include <vector>

#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

struct TestFailure {
  int tcId = 0;
  std::string path;      // the first differing value within the test, e.g. "result"
  std::string got;       // printable: escaped and cut
  std::string expected;  // printable
  std::string look;      // where to look: the building block, the trace path, the vector
};

struct FileVerdict {
  int passed = 0;
  int failed = 0;
  int missing = 0;
  std::vector<TestFailure> failures;  // in the expected file's order
  std::vector<int> missingIds;
  std::vector<std::string> unknown;  // tc_ids of the response that the request does not have
};

// expected is a file prompt wrote; response what an implementation wrote, read with the
// bounded readers. An error says why the response is not shaped like a response to this
// request (not an object, another kind or program, no tests, a test without an integer tc_id,
// a tc_id twice).
errors::Result<FileVerdict> Judge(const kat::Json& expected, const kat::Json& response);

// The judgement when no response file exists: every test missing.
FileVerdict AllMissing(const kat::Json& expected);

}  // namespace dkgvec::dkgtrace
