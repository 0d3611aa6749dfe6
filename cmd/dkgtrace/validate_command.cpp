#include "cmd/dkgtrace/validate_command.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/conformance/conformance_files.h"
#include "known_answer/conformance/conformance_judge.h"
#include "known_answer/report/bounded_json.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

const char* const kValidateSynopsis = "dkgtrace validate DIR";

const char* const kValidateHelp = R"(validate: judges the response files in DIR/responses/ against
  the expected files that dkgtrace prompt wrote to DIR/expected/, file by file of the same
  name (docs/conformance.md). Every test of an expected file is passed, failed or missing
  (no response test with its tc_id, or no response file). Prints per kind the passed, failed
  and missing counts, and for each failed test its tc_id, the first value that differs (its
  path within the test, what the response holds, what was expected) and where to look: the
  member's object and its place in dkgtrace trace for a report entry, the vector and its
  comment for a negative test, the building block's file and test for a component. Responses
  are read with the limits of every reader of outside input (those of diff); what they hold is
  escaped and cut when printed. A response test whose tc_id the request has not is named and
  counts as a difference.
)";

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShownFailures = 20;
constexpr std::size_t kShownIds = 10;

errors::Result<kat::Json> readJSON(const std::string& path, const std::string& label) {
  DKGVEC_TRY_ASSIGN(const std::string text, kat::ReadInputFile(path, label));
  return kat::ParseInput(text, label);
}

struct Judged {
  std::string name;
  Kind kind;
  std::optional<FileVerdict> verdict;  // none when the response is unreadable
  std::string problem;                 // why it is unreadable, or that it is absent
};

std::string ids(const std::vector<std::string>& list) {
  std::string s;
  for (std::size_t i = 0; i < list.size() && i < kShownIds; ++i) s += (i ? ", " : "") + list[i];
  if (list.size() > kShownIds) s += errors::Sprintf(" and %zu more", list.size() - kShownIds);
  return s;
}

std::vector<std::string> asText(const std::vector<int>& v) {
  std::vector<std::string> out;
  for (int i : v) out.push_back(std::to_string(i));
  return out;
}

void printFile(std::ostream& out, const Judged& j) {
  out << "  " << j.name << ": ";
  if (!j.verdict) {
    out << j.problem << "\n";
    return;
  }
  const FileVerdict& v = *j.verdict;
  out << v.passed << " passed, " << v.failed << " failed, " << v.missing << " missing";
  if (!j.problem.empty()) out << " (" << j.problem << ")";
  out << "\n";
  for (std::size_t i = 0; i < v.failures.size(); ++i) {
    if (i == kShownFailures) {
      out << "    ... and " << v.failures.size() - kShownFailures << " more failed tests\n";
      break;
    }
    const TestFailure& f = v.failures[i];
    out << "    tc_id " << f.tcId << ": " << errors::Printable(f.path) << ": got " << f.got
        << ", expected " << f.expected << "\n";
    if (!f.look.empty()) out << "      look at: " << errors::Printable(f.look, 400) << "\n";
  }
  if (!v.missingIds.empty() && j.problem.empty())
    out << "    missing: tc_id " << ids(asText(v.missingIds)) << "\n";
  if (!v.unknown.empty())
    out << "    answers a tc_id the request has not: " << errors::Printable(ids(v.unknown)) << "\n";
}

}  // namespace

int ValidateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (AsksForHelp(args)) return WriteVerbUsage(out, kValidateSynopsis, kValidateHelp);
  if (args.size() != 2) return UsageError(err, "validate", "validate takes a directory DIR");
  const std::string dir = args[1];
  const std::string expectedDir = dir + "/expected", responseDir = dir + "/responses";
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(expectedDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") names.push_back(it->path().filename().string());
  if (ec || names.empty()) {
    err << "dkgtrace validate: no expected files in " << errors::Printable(expectedDir)
        << (ec ? ": " + ec.message() : std::string()) << " (dkgtrace prompt " << dir
        << " writes them)\n";
    return kExitFailed;
  }
  if (!fs::is_directory(responseDir, ec)) {
    err << "dkgtrace validate: no directory " << errors::Printable(responseDir)
        << " with the responses\n";
    return kExitFailed;
  }
  std::sort(names.begin(), names.end());

  std::vector<Judged> judged;
  for (const std::string& name : names) {
    errors::Result<kat::Json> expected = readJSON(expectedDir + "/" + name, "expected/" + name);
    std::optional<Kind> kind;
    if (expected.ok() && expected.value().is_object() && expected.value().contains("kind") &&
        expected.value().at("kind").is_string() && expected.value().contains("tests"))
      kind = ParseKind(expected.value().at("kind").get<std::string>());
    if (!kind) {
      err << "dkgtrace validate: "
          << (expected.ok() ? "expected/" + name + " is not an expected file of dkgtrace prompt"
                            : expected.error().Text())
          << "\n";
      return kExitFailed;
    }
    Judged j{name, *kind, std::nullopt, ""};
    const std::string path = responseDir + "/" + name;
    if (!fs::exists(path, ec)) {
      j.verdict = AllMissing(expected.value());
      j.problem = "no response file";
    } else if (errors::Result<kat::Json> response = readJSON(path, "responses/" + name);
               !response.ok()) {
      j.problem = "unreadable: " + response.error().Text();
    } else if (errors::Result<FileVerdict> v = Judge(expected.value(), response.value()); !v.ok()) {
      j.problem = "not a response to requests/" + name + ": " + v.error().Text();
    } else {
      j.verdict = std::move(v).value();
    }
    judged.push_back(std::move(j));
  }

  int passed = 0, failed = 0, missing = 0, unreadable = 0, unknown = 0;
  for (const Kind k : kAllKinds) {
    int kp = 0, kf = 0, km = 0, files = 0;
    for (const Judged& j : judged) {
      if (j.kind != k) continue;
      ++files;
      if (!j.verdict) {
        ++unreadable;
        continue;
      }
      kp += j.verdict->passed;
      kf += j.verdict->failed;
      km += j.verdict->missing;
      unknown += static_cast<int>(j.verdict->unknown.size());
    }
    if (files == 0) continue;
    out << KindName(k) << ": " << kp << " passed, " << kf << " failed, " << km << " missing\n";
    for (const Judged& j : judged)
      if (j.kind == k) printFile(out, j);
    passed += kp;
    failed += kf;
    missing += km;
  }
  out << "result: " << passed << " passed, " << failed << " failed, " << missing << " missing";
  if (unreadable) out << ", " << unreadable << " response files unreadable";
  if (unknown) out << ", " << unknown << " response tests answer no request";
  out << "\n";
  if (unreadable) {
    err << "dkgtrace validate: " << unreadable
        << " response files cannot be read or are not shaped as responses (above)\n";
    return kExitFailed;
  }
  if (failed || unknown) return kExitValueDiffers;
  return missing ? kExitAgrees : kExitDone;
}

}  // namespace dkgvec::dkgtrace
