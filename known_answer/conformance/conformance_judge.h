#pragma once

// Judging one response file of a conformance round against its expected file: every test of
// the expected file passed, failed (with the first value that differs and where to look) or
// missing from the response. Values are compared as their documented forms (member_form.h).
// Of a failing test the first differing value shown is the one nearest the mistake: a word or
// coefficient before a count it implies, a count before a hash. For the negative vectors, a
// first_failure that differs while the verdict and blamed sender agree is an acceptable
// difference (the order of checks within one sender is this implementation's), counted and
// shown but not failed.

#include <cstdint>
#include <string>
#include <vector>

#include "known_answer/conformance/expected_file.h"
#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

struct TestFailure {
  int64_t tcId = 0;
  std::string path;            // the first differing value within the test, e.g. "result"
  std::string got;             // printable: escaped once and cut, with the form it was written in
  std::string expected;        // printable
  std::string look;            // where to look: the building block, the trace path, the vector
  std::string hardeningCheck;  // the flag of a negative test whose verdict is the hardening's
};

struct FileVerdict {
  int passed = 0;
  int failed = 0;
  int missing = 0;
  std::vector<TestFailure> failures;    // in the expected file's order
  std::vector<TestFailure> acceptable;  // passed, with a difference the vectors allow
  std::vector<int64_t> missingIds;
  std::vector<std::string> unknown;  // tc_ids of the response that the request does not have
  std::string unreadable;            // why the response could not be judged; its tests failed
};

// response is what an implementation wrote, read with the bounded readers. An error says why it
// is not shaped like a response to this request (not an object, another kind or program, no
// tests, a test without an integer tc_id, a tc_id twice).
errors::Result<FileVerdict> Judge(const ExpectedFile& expected, const kat::Json& response);

// The judgement when no response file exists: every test missing.
FileVerdict AllMissing(const ExpectedFile& expected);

// The judgement of a response that cannot be read or is not shaped as one: every test failed,
// for that reason.
FileVerdict AllFailed(const ExpectedFile& expected, std::string reason);

}  // namespace dkgvec::dkgtrace
