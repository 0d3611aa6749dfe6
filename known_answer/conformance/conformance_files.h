#pragma once

// The files of a conformance round: for each kind of vector, a request file holding the inputs
// of every test under a tc_id and nothing of the answers, and its expected file, holding per
// tc_id what a right response holds. prompt writes both, apart; validate judges responses
// against the expected files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "known_answer/programs/programs.h"
#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

// The version of the request, expected and manifest files' format. 2: every request test
// lists the members to answer with their forms (answer), component tests carry their comment,
// negative tests ask for first_failure and their expected files say which rule decides the
// verdict; a round is whole only with its manifest.
inline constexpr int kConformanceFormatVersion = 2;

// In the order prompt writes them.
enum class Kind { Report, Negative, Accumulated, Components };

inline constexpr Kind kAllKinds[] = {Kind::Report, Kind::Negative, Kind::Accumulated,
                                     Kind::Components};

std::string_view KindName(Kind k);  // "report", "negative", "accumulated", "components"
std::optional<Kind> ParseKind(std::string_view name);

struct PromptOptions {
  std::vector<Kind> kinds;  // each once
  // The largest n of the report entries (those of the run plan up to it) and of the
  // accumulated configurations, 2..64.
  int maxN = 11;
  int jobs = 1;  // threads for the accumulated configurations' expected digests
  // The programs whose report, negative and accumulated tests are asked for, each once; the
  // component tests are every program's building blocks and come with either.
  std::vector<Protocol> programs{std::begin(kProtocols), std::end(kProtocols)};
};

// One request file and its expected counterpart, both named `name` in their directories.
struct PromptedFile {
  std::string name;  // e.g. "feldvec-report.json"
  kat::Json request;
  kat::Json expected;
};

// Every file of the kinds asked for, in kind order; a failed run is an error.
errors::Result<std::vector<PromptedFile>> PromptFiles(const PromptOptions& o);

}  // namespace dkgvec::dkgtrace
