/*
 * Judges one round of response files against the expected files its manifest lists, then prints
 * the verdicts and derives an exit status from them. The manifest and the files it lists are
 * checked first, and a problem there ends the command before a response is read. From then on a
 * vector of Judged carries the state: listedFile creates each entry, judgeResponses fills in its
 * verdict, and a sort by dependencyRank sets the order for printing. printLookFirst depends on
 * that sort, since it stops at the first entry with failures.
 */
#include "cmd/dkgtrace/validate_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <system_error>

#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/conformance/conformance_files.h"
#include "known_answer/conformance/conformance_judge.h"
#include "known_answer/conformance/expected_file.h"
#include "known_answer/conformance/round_manifest.h"
#include "known_answer/report/bounded_json.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

const char* const kValidateSynopsis = "dkgtrace validate DIR";

const char* const kValidateHelp = R"(validate: judges the response files in DIR/responses/ against
  the expected files that dkgtrace prompt wrote to DIR/expected/, file by file of the same
  name (docs/conformance.md). The round must be whole: DIR/manifest.json, which prompt writes
  last, must be there, and every request and expected file it lists must be there with the
  bytes it lists (status 2 otherwise, naming what is missing or changed); files it does not
  list are ignored, with one line saying so. Every test of an expected file is passed, failed
  or missing (no response test with its tc_id, or no response file); the tests of a response
  file that cannot be read or is not shaped as a response fail, with the reason. Values are
  compared as their documented forms: integers as JSON integers of exactly that value (1.0 or
  a wrapped unsigned fails, naming the form), doubles as the double their text reads back to,
  hex regardless of case. Prints the files in order of dependency (stream, chunking,
  uniform, Gaussian, transform, wire, report entries, negative, accumulated) with "look here
  first" for the lowest that fails, then per kind and file the passed, failed and missing
  counts, and for each failed test its tc_id, the first value that differs (a value before
  the count or hash it implies), what the response holds and what was expected, and where to
  look. A negative test whose verdict comes from a hardening check of these vectors fails as
  "lacks the hardening check FLAG" with the check's reason; a first_failure that differs while
  the verdict and blamed sender agree is an acceptable difference, counted and shown, not
  failed. Responses are read with the limits of every reader of outside input (those of
  diff); what they hold is escaped and cut when printed. A response test whose tc_id the
  request has not is named and counts as a difference.
)";

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShownFailures = 20;
// Limits only how many ids or acceptable differences are printed. The counts and the exit status
// come from the whole lists.
constexpr std::size_t kShownIds = 10;

// One listed file on its way through the command. listedFile leaves verdict empty, and
// judgeResponses must fill it before anything is printed.
struct Judged {
  std::string name;
  ExpectedFile expected;
  FileVerdict verdict;
  // Set when the response file does not exist, so that printFile says so once instead of listing
  // every missing tc_id.
  bool noResponse = false;
};

// The place of a file in the order of dependency: the blocks first (the stream, then what
// reads it), then the entries built of them, the negative tests, and the digests of entries.
int dependencyRank(const ExpectedFile& f) {
  // These kinds are ranked without looking at component. Their ranks follow those of the blocks,
  // which end at 6.
  if (f.kind == Kind::Report) return 7;
  if (f.kind == Kind::Negative) return 8;
  if (f.kind == Kind::Accumulated) return 9;
  static constexpr std::string_view kBlocks[] = {"stream",   "chunk", "uniform",
                                                 "gaussian", "ntt",   "wire"};
  // The position in kBlocks is both the search order and the rank, so a component naming two
  // blocks gets the lower one: "uniform stream" ranks 0, not 2. Reordering the array changes what
  // is reported as the lowest failure.
  for (std::size_t i = 0; i < std::size(kBlocks); ++i)
    if (f.component.find(kBlocks[i]) != std::string::npos) return static_cast<int>(i);
  // The same rank as "ntt", which is at index 4 in kBlocks.
  if (f.component.find("transform") != std::string::npos) return 4;
  // A component that names no known block sorts after "wire" (5) and before the report entries
  // (7).
  return 6;
}

// Joins at most kShownIds ids and counts the rest: 13 ids print as the first ten followed by " and
// 3 more".
std::string ids(const std::vector<int64_t>& list) {
  std::string s;
  for (std::size_t i = 0; i < list.size() && i < kShownIds; ++i)
    s += (i ? ", " : "") + std::to_string(list[i]);
  if (list.size() > kShownIds) s += errors::Sprintf(" and %zu more", list.size() - kShownIds);
  return s;
}

// The same for ids that are text. Each goes through Printable with a limit of 30, since these can
// come from a response file.
std::string ids(const std::vector<std::string>& list) {
  std::string s;
  for (std::size_t i = 0; i < list.size() && i < kShownIds; ++i)
    s += (i ? ", " : "") + errors::Printable(list[i], 30);
  if (list.size() > kShownIds) s += errors::Sprintf(" and %zu more", list.size() - kShownIds);
  return s;
}

void printFailure(std::ostream& out, const TestFailure& f, const char* indent) {
  out << indent << "tc_id " << f.tcId << ": " << errors::Printable(f.path) << ": got " << f.got
      << ", expected " << f.expected << "\n";
  if (!f.look.empty()) out << indent << "  look at: " << errors::Printable(f.look, 400) << "\n";
}

void printFile(std::ostream& out, const Judged& j) {
  const FileVerdict& v = j.verdict;
  out << "  " << errors::Printable(j.name) << ": " << v.passed << " passed, " << v.failed
      << " failed, " << v.missing << " missing";
  if (!v.acceptable.empty()) out << ", " << v.acceptable.size() << " acceptable differences";
  if (j.noResponse) out << " (no response file)";
  out << "\n";
  if (!v.unreadable.empty())
    out << "    every test failed: " << errors::Printable(v.unreadable, 400) << "\n";
  std::size_t shown = 0;
  // Failures that share a missing hardening check are gathered by flag, so that one cause prints
  // as one entry with its tc_ids. The map also makes the flags print in sorted order.
  std::map<std::string, std::vector<int64_t>> lacking;  // hardening flag -> tc_ids
  for (const TestFailure& f : v.failures) {
    if (!f.hardeningCheck.empty()) {
      lacking[f.hardeningCheck].push_back(f.tcId);
      continue;
    }
    if (shown++ == kShownFailures) continue;
    printFailure(out, f, "    ");
  }
  if (shown > kShownFailures)
    out << "    ... and " << shown - kShownFailures << " more failed tests\n";
  for (const auto& [flag, tcs] : lacking) {
    const auto reason = j.expected.hardeningSummaries.find(flag);
    out << "    lacks the hardening check " << errors::Printable(flag) << ": tc_id " << ids(tcs)
        << "\n";
    // The expected file may hold no summary for a flag, and then the reason line is left out.
    if (reason != j.expected.hardeningSummaries.end())
      out << "      " << errors::Printable(reason->second, 300) << "\n";
    // One failure is enough to illustrate the flag, so the loop stops at the first. There is at
    // least one, because lacking was filled from this same list.
    for (const TestFailure& f : v.failures)
      if (f.hardeningCheck == flag) {
        printFailure(out, f, "      ");
        break;
      }
  }
  for (std::size_t i = 0; i < v.acceptable.size() && i < kShownIds; ++i) {
    const TestFailure& a = v.acceptable[i];
    out << "    acceptable: tc_id " << a.tcId << ": " << errors::Printable(a.path) << ": got "
        << a.got << ", expected " << a.expected
        << " (the order of checks within one sender is not fixed)\n";
  }
  if (v.acceptable.size() > kShownIds)
    out << "    ... and " << v.acceptable.size() - kShownIds << " more acceptable differences\n";
  // Without a response file every test is missing, and the file's first line already says so.
  if (!v.missingIds.empty() && !j.noResponse) {
    out << "    missing: tc_id " << ids(v.missingIds) << " (" << errors::Printable(j.name);
    if (j.expected.program) out << ", program " << Info(*j.expected.program).name;
    out << ")\n";
  }
  if (!v.unknown.empty())
    out << "    answers a tc_id the request has not: " << ids(v.unknown) << "\n";
}

// path is what gets opened, while label is the name handed on for error messages, so that these
// can speak of "responses/NAME" without the directory.
errors::Result<kat::Json> readJSON(const std::string& path, const std::string& label,
                                   std::string* text = nullptr) {
  DKGVEC_TRY_ASSIGN(std::string t, kat::ReadInputFile(path, label));
  errors::Result<kat::Json> doc = kat::ParseInput(t, label);
  if (text) *text = std::move(t);
  return doc;
}

// Ends a command that could not judge the round, as distinct from one that judged it and found
// differences.
int notDone(std::ostream& err, const std::string& msg) {
  err << "dkgtrace validate: " << msg << "\n";
  return kExitFailed;
}

// The file f of the manifest, or nothing with the problem added: its request and expected
// files must be there with the bytes the manifest lists, and the expected file well formed
// with the number of tests listed.
std::optional<Judged> listedFile(const std::string& dir, const ManifestFile& f,
                                 std::vector<std::string>& problems) {
  // Filled by the check of the expected file, so the bytes parsed below are the very bytes whose
  // hash was compared, without a second read.
  std::string text;
  const auto check = [&](const char* sub, const std::string& sha) {
    const std::string label = std::string(sub) + "/" + f.name;
    errors::Result<std::string> t = kat::ReadInputFile(dir + "/" + label, label);
    if (!t.ok()) {
      problems.push_back(label + " is missing or unreadable: " + t.error().Text());
      return false;
    }
    if (Sha256Hex(t.value()) != sha) {
      problems.push_back(label + " is not the file manifest.json lists (its SHA-256 differs)");
      return false;
    }
    // The request is needed only for its hash, so its text is dropped.
    if (std::string(sub) == "expected") text = std::move(t).value();
    return true;
  };
  // The || stops at the first failure, and each later step returns after its own, so a listed file
  // adds at most one problem.
  if (!check("requests", f.requestSha256) || !check("expected", f.expectedSha256))
    return std::nullopt;
  errors::Result<kat::Json> doc = kat::ParseInput(text, "expected/" + f.name);
  // A parse error is carried over into the same result type, so that malformed JSON and a badly
  // shaped expected file are reported in one place.
  errors::Result<ExpectedFile> e =
      doc.ok() ? CheckExpected(std::move(doc).value()) : errors::Result<ExpectedFile>(doc.error());
  if (!e.ok()) {
    problems.push_back("expected/" + f.name + ": " + e.error().Text());
    return std::nullopt;
  }
  if (static_cast<int64_t>(e.value().tests.size()) != f.tests) {
    problems.push_back(errors::Sprintf("expected/%s holds %zu tests, manifest.json lists %lld",
                                       f.name.c_str(), e.value().tests.size(),
                                       static_cast<long long>(f.tests)));
    return std::nullopt;
  }
  return Judged{f.name, std::move(e).value(), {}, false};
}

// The names in DIR/expected/ that the manifest does not list, sorted.
std::vector<std::string> unlistedFiles(const std::string& dir, const std::vector<Judged>& judged) {
  std::set<std::string> listed;
  // judged can stand in for the manifest's list only because the caller has already stopped on any
  // problem, so that every listed file has an entry.
  for (const Judged& j : judged) listed.insert(j.name);
  std::vector<std::string> ignored;
  std::error_code ec;
  // The error_code forms keep an unreadable directory from throwing. An error just ends the
  // listing, which feeds only the "ignored" line and no verdict.
  for (fs::directory_iterator it(dir + "/expected", ec), end; !ec && it != end; it.increment(ec))
    if (!listed.count(it->path().filename().string()))
      ignored.push_back(it->path().filename().string());
  std::sort(ignored.begin(), ignored.end());
  return ignored;
}

// Each file judged on its response: every test missing without a response file, every test
// failed when the response cannot be read or is no response to the request.
void judgeResponses(const std::string& responseDir, std::vector<Judged>& judged) {
  for (Judged& j : judged) {
    const std::string path = responseDir + "/" + j.name;
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present and fails below as
    // unreadable. Only ENOENT means missing; another error, such as a denied directory, also goes
    // on to the read and fails there with its reason.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
      j.verdict = AllMissing(j.expected);
      j.noResponse = true;
    } else if (errors::Result<kat::Json> response = readJSON(path, "responses/" + j.name);
               !response.ok()) {
      // A response that cannot be read or parsed fails its tests instead of ending the command, so
      // the other files are still judged.
      j.verdict = AllFailed(j.expected, "unreadable: " + response.error().Text());
    } else if (errors::Result<FileVerdict> v = Judge(j.expected, response.value()); !v.ok()) {
      j.verdict =
          AllFailed(j.expected, "not a response to requests/" + j.name + ": " + v.error().Text());
    } else {
      j.verdict = std::move(v).value();
    }
  }
}

// The lowest failing file in order of dependency: what fails later may follow from it.
void printLookFirst(std::ostream& out, const std::vector<Judged>& judged) {
  for (const Judged& j : judged) {
    const FileVerdict& v = j.verdict;
    // Files with only missing tests are passed over, since a test without an answer does not point
    // to a wrong block.
    if (v.failed == 0) continue;
    out << "look here first: " << errors::Printable(j.name);
    // A failure not tied to a hardening check is preferred as the place to look. If there is none,
    // the first failure is taken, and with an empty list only the file is named.
    const auto first = std::find_if(v.failures.begin(), v.failures.end(),
                                    [](const TestFailure& f) { return f.hardeningCheck.empty(); });
    const TestFailure* f = first != v.failures.end() ? &*first
                           : v.failures.empty()      ? nullptr
                                                     : &v.failures.front();
    if (f) out << " tc_id " << f->tcId << ", " << errors::Printable(f->path);
    out << " (the lowest block that fails; later failures may follow from it)\n";
    return;
  }
}

// The counts per kind with every file of it, then the result line; returns the exit status.
int printVerdicts(std::ostream& out, const std::vector<Judged>& judged) {
  int passed = 0, failed = 0, missing = 0, unknown = 0, hardening = 0;
  std::size_t acceptable = 0;
  // The loop visits only the kinds listed here, so a new Kind has to be added or its files would
  // be left out of the counts and the exit status.
  static constexpr Kind kOrder[] = {Kind::Components, Kind::Report, Kind::Negative,
                                    Kind::Accumulated};
  for (const Kind k : kOrder) {
    int kp = 0, kf = 0, km = 0, files = 0;
    for (const Judged& j : judged) {
      if (j.expected.kind != k) continue;
      ++files;
      kp += j.verdict.passed;
      kf += j.verdict.failed;
      km += j.verdict.missing;
      unknown += static_cast<int>(j.verdict.unknown.size());
      acceptable += j.verdict.acceptable.size();
      // Adds 1 for each failure that names a hardening check. These are part of the failed count,
      // not additional to it.
      for (const TestFailure& f : j.verdict.failures) hardening += !f.hardeningCheck.empty();
    }
    // A kind without files in this round gets no line of zeros.
    if (files == 0) continue;
    out << KindName(k) << ": " << kp << " passed, " << kf << " failed, " << km << " missing\n";
    for (const Judged& j : judged)
      if (j.expected.kind == k) printFile(out, j);
    passed += kp;
    failed += kf;
    missing += km;
  }
  out << "result: " << passed << " passed, " << failed << " failed, " << missing << " missing";
  if (hardening) out << " (" << hardening << " failed lack a hardening check)";
  if (acceptable) out << ", " << acceptable << " acceptable differences";
  if (unknown) out << ", " << unknown << " response tests answer no request";
  out << "\n";
  // Answers to tests the request has not count as a difference even when nothing failed.
  // Acceptable differences do not affect the status.
  if (failed || unknown) return kExitValueDiffers;
  return missing ? kExitAgrees : kExitDone;
}

}  // namespace

int ValidateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (AsksForHelp(args)) return WriteVerbUsage(out, kValidateSynopsis, kValidateHelp);
  if (args.size() != 2) return UsageError(err, "validate", "validate takes a directory DIR");
  const std::string dir = args[1];
  // An empty DIR would turn the paths below into "/manifest.json" and "/responses", at the root of
  // the file system.
  if (dir.empty()) return UsageError(err, "validate", "DIR is empty");
  // Used in messages only. Files are opened through dir, since the printable form may be escaped
  // or cut.
  const std::string shownDir = errors::Printable(dir, 400);
  const std::string again = " (dkgtrace prompt " + shownDir + " --replace writes a whole round)";

  errors::Result<kat::Json> manifestDoc = readJSON(dir + "/" + kManifestName, kManifestName);
  if (!manifestDoc.ok())
    return notDone(err, "the round in " + shownDir +
                            " is not whole: " + manifestDoc.error().Text() +
                            "; prompt writes manifest.json last, so a round without one was "
                            "stopped or not written by it" +
                            again);
  errors::Result<Manifest> manifest = CheckManifest(manifestDoc.value());
  if (!manifest.ok()) return notDone(err, "manifest.json: " + manifest.error().Text() + again);

  std::vector<std::string> problems;
  std::vector<Judged> judged;
  // Goes through the whole manifest before stopping, so that one run names every file that is
  // missing or changed.
  for (const ManifestFile& f : manifest.value().files)
    if (std::optional<Judged> j = listedFile(dir, f, problems)) judged.push_back(std::move(*j));
  if (!problems.empty()) {
    for (const std::string& p : problems) err << "dkgtrace validate: " << p << "\n";
    return notDone(err, "the round in " + shownDir + " is not the one prompt wrote" + again);
  }
  // Without this, a manifest with no files would print zero counts and end with kExitDone, as if
  // everything had passed.
  if (judged.empty()) return notDone(err, "manifest.json lists no files" + again);
  const std::vector<std::string> ignored = unlistedFiles(dir, judged);

  const std::string responseDir = dir + "/responses";
  std::error_code ec;
  // A missing responses directory ends the command here, whereas a single missing file inside it
  // is reported as missing tests.
  if (!fs::is_directory(responseDir, ec))
    return notDone(err,
                   "no directory " + errors::Printable(responseDir, 400) + " with the responses");
  judgeResponses(responseDir, judged);
  // Has to come before both print functions: printLookFirst takes the first failing entry as the
  // lowest block, and printVerdicts keeps this order within each kind. Files of equal rank go by
  // name, so the output does not depend on the manifest's order.
  std::stable_sort(judged.begin(), judged.end(), [](const Judged& a, const Judged& b) {
    const int ra = dependencyRank(a.expected), rb = dependencyRank(b.expected);
    return ra != rb ? ra < rb : a.name < b.name;
  });

  if (!ignored.empty()) out << "ignored, not in manifest.json: expected/" << ids(ignored) << "\n";
  printLookFirst(out, judged);
  return printVerdicts(out, judged);
}

}  // namespace dkgvec::dkgtrace
