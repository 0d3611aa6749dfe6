#pragma once

// An expected file of a conformance round, checked before anything is judged against it: it is
// outside input too (a round directory can be edited), so every member the judge reads is
// checked for its type and range here, and a file that fails names the member.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "known_answer/conformance/conformance_files.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

// The largest tc_id a round uses: the vector files number their tests from 1 up.
inline constexpr int64_t kMaxTcId = (int64_t{1} << 31) - 1;

// Members of an expected test that say how to judge it, never answered by a response.
bool JudgeOnlyMember(std::string_view key);

struct ExpectedTest {
  int64_t tcId = 0;
  std::size_t index = 0;  // in the file's "tests"
  std::string about;      // what the test is and where to look; may be empty
  // The negative vectors' rule: "protocol", or "hardening" with the check's flag; empty in
  // files that do not say.
  std::string rule;
  std::string hardeningCheck;
};

struct ExpectedFile {
  kat::Json doc;
  Kind kind = Kind::Report;
  std::optional<Protocol> program;  // report and negative files
  std::string component;            // component files
  std::vector<ExpectedTest> tests;
  // The one-line reason of each hardening check the file's tests name.
  std::map<std::string, std::string> hardeningSummaries;

  const kat::Json& Want(const ExpectedTest& t) const { return doc.at("tests")[t.index]; }
};

// The file, or "<member>: <what is wrong>" (e.g. "tests/3/tc_id: 4294967297 is not in 1..").
errors::Result<ExpectedFile> CheckExpected(kat::Json doc);

}  // namespace dkgvec::dkgtrace
