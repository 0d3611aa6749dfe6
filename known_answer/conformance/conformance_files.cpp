/*
 * Builds pairs of JSON documents, a request with test inputs and an expected half with the
 * matching outputs, joined by tc_id. PromptFiles walks the kinds and calls one builder per program
 * for report and negative files, one for all programs together for accumulated digests, and one
 * per component. An error from a builder ends the whole call. Once every pair stands,
 * attachAnswers reads the expected halves and writes into each request test the list of members to
 * answer, so it has to run after the builders and needs each tc_id in both halves.
 */
#include "known_answer/conformance/conformance_files.h"

#include <algorithm>
#include <unordered_map>

#include "dkgvec/version.h"
#include "known_answer/accumulate/accumulate.h"
#include "known_answer/components/components.h"
#include "known_answer/conformance/answer_forms.h"
#include "known_answer/conformance/negative_request.h"
#include "known_answer/program/run_plan.h"
#include "known_answer/programs/programs.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

// The members every request and expected file begins with.
Json head(Kind k, std::string_view what, std::string_view whatName) {
  // An empty whatName leaves that member out, as for the accumulated file, which covers several
  // programs. Builders call this once for each half, so both begin with the same members.
  Json d;
  d["kind"] = KindName(k);
  if (!whatName.empty()) d[std::string(whatName)] = what;
  d["generator"] = "dkgtrace prompt";
  d["generator_version"] = dkgvec::kVersion;
  d["format_version"] = kConformanceFormatVersion;
  return d;
}

// Each configuration of kCases is run here through ReportEntry, so the cost grows with maxN. The
// first run that fails ends the file with its error.
errors::Result<PromptedFile> reportFile(Protocol p, int maxN) {
  const std::string_view name = Info(p).name;
  PromptedFile f{std::string(name) + "-report.json", head(Kind::Report, name, "program"),
                 head(Kind::Report, name, "program")};
  f.request["request"] =
      "For every test, run the program's whole protocol for t and n as a report entry is run "
      "(the master seed and party seeds derived from t and n, as the report's are) and write "
      "one response test per tc_id: the tc_id, then every member of the report entry (t, n, "
      "master_seed_hex, the matrix hashes, parties with all their hashes), named, formed and "
      "ordered as in the report; each test's answer lists every member and its form.";
  Json tests = Json::array(), expected = Json::array();
  int id = 0;
  for (const kat::Case& c : kat::kCases) {
    // Skipped before id moves on, so the tc_ids run from 1 without gaps and the last id is also
    // the number of tests.
    if (c.n > maxN) continue;
    tests.push_back({{"tc_id", ++id}, {"t", c.t}, {"n", c.n}});
    DKGVEC_TRY_ASSIGN(const Json entry, ReportEntry(p, c.t, c.n));
    // The id already raised for the request test is reused here, which is what pairs the two
    // halves. The entry's members are copied to the top level, next to tc_id, since the response
    // is asked for in that shape.
    Json e = {{"tc_id", id}};
    for (const auto& [k, v] : entry.items()) e[k] = v;
    // For the judge only: AnswerForms leaves this member out, so the request does not ask for it.
    e["about"] = errors::Sprintf("%s entry t=%d n=%d", std::string(name).c_str(), c.t, c.n);
    expected.push_back(std::move(e));
  }
  f.request["number_of_tests"] = id;
  f.request["tests"] = std::move(tests);
  f.expected["tests"] = std::move(expected);
  return f;
}

errors::Result<PromptedFile> negativeFile(Protocol p) {
  DKGVEC_TRY_ASSIGN(RequestPair pair, NegativeRequest(p));
  return PromptedFile{std::string(Info(p).name) + "-negative.json", std::move(pair.request),
                      std::move(pair.expected)};
}

// One file for all the programs: id is not reset between them, so a tc_id is unique in the file
// and not just within a program.
errors::Result<PromptedFile> accumulatedFile(const std::vector<Protocol>& programs, int maxN,
                                             int jobs) {
  PromptedFile f{"accumulated.json", head(Kind::Accumulated, "", ""),
                 head(Kind::Accumulated, "", "")};
  f.request["request"] =
      "Run every configuration of the test's program as a report entry is run and fold each "
      "entry's text, as it stands in the report, into SHA-256 digests (the accumulated "
      "digests). A test with n: the configurations t = 1..n-1 of that n; write per_n, the "
      "SHA-256 of their records in order. A test with max_n: every configuration "
      "1 <= t < n <= max_n; write entries, their number, and all, the SHA-256 of all records "
      "in order.";
  Json tests = Json::array(), expected = Json::array();
  int id = 0;
  for (const Protocol p : programs) {
    const std::string name(Info(p).name);
    const EntrySource source = [p](int t, int n, const kat::ParallelFor& parties) {
      return ReportEntry(p, t, n, parties);
    };
    // One run per program yields the digests of every n and the digest over all of them, so the
    // per_n and max_n tests below rest on the same records.
    DKGVEC_TRY_ASSIGN(const Accumulated a, Accumulate(source, maxN, jobs));
    // perN starts at kMinAccumulatedN, hence the offset in the index. Each program adds maxN -
    // kMinAccumulatedN + 1 of these tests, then the one max_n test.
    for (int n = kMinAccumulatedN; n <= maxN; ++n) {
      tests.push_back({{"tc_id", ++id}, {"program", name}, {"n", n}});
      expected.push_back(
          {{"tc_id", id},
           {"per_n", hash::Hex(a.perN[static_cast<std::size_t>(n - kMinAccumulatedN)])},
           {"about", errors::Sprintf("%s n=%d: the records of t = 1..%d; dkgtrace accumulate "
                                     "%s --max-n %d --dump FILE writes them, and dkgtrace diff "
                                     "%s compares each entry (docs/accumulated-vectors.md)",
                                     name.c_str(), n, n - 1, name.c_str(), n, name.c_str())}});
    }
    // By the rule in the request, max_n = 4 covers t = 1 for n = 2, t = 1..2 for n = 3 and t =
    // 1..3 for n = 4, so 6 entries.
    tests.push_back({{"tc_id", ++id}, {"program", name}, {"max_n", maxN}});
    expected.push_back(
        {{"tc_id", id},
         {"entries", a.entries},
         {"all", hash::Hex(a.all)},
         {"about", errors::Sprintf("%s max_n=%d: every record of n = 2..%d, in order; the "
                                   "per_n tests narrow it to one n",
                                   name.c_str(), maxN, maxN)}});
  }
  f.request["number_of_tests"] = id;
  f.request["tests"] = std::move(tests);
  f.expected["tests"] = std::move(expected);
  return f;
}

// A component file split: the request keeps each test's tc_id, name and input, the expected
// file its expected output.
PromptedFile componentFile(const components::ComponentKind& c) {
  const Json doc = c.make();
  PromptedFile f{"components-" + std::string(c.name) + ".json",
                 head(Kind::Components, c.name, "component"),
                 head(Kind::Components, c.name, "component")};
  f.request["request"] =
      "For every test, compute the building block's outputs from the test's input as "
      "kat/components/" +
      std::string(c.name) +
      ".json defines them, and write one response test per tc_id: the tc_id, then every "
      "member the test's answer lists, in the form it says (docs/conformance.md).";
  Json tests = Json::array(), expected = Json::array();
  // The tc_ids come from the component document and are not renumbered, so about can point back to
  // it. They must be unique there, as attachAnswers looks expected tests up by them.
  for (const Json& t : doc.at("tests")) {
    // The comment says what a test without a value of its own encodes (feldvec's A as held).
    tests.push_back({{"tc_id", t.at("tc_id")},
                     {"name", t.at("name")},
                     {"comment", t.value("comment", std::string())},
                     {"input", t.at("input")}});
    // The answer list is later derived from this object, so a member left out here is neither
    // judged nor asked for.
    Json e = {{"tc_id", t.at("tc_id")}};
    // The texts of this library's refusals are not part of the contract, as with the
    // negative vectors: only the outcome and the values are asked for.
    for (const auto& [k, v] : t.at("expected").items())
      if (k != "library_error" && k != "reason") e[k] = v;
    e["about"] =
        errors::Sprintf("kat/components/%s.json tc_id %d (%s): %s", std::string(c.name).c_str(),
                        t.at("tc_id").get<int>(), t.at("name").get<std::string>().c_str(),
                        t.value("comment", std::string()).c_str());
    expected.push_back(std::move(e));
  }
  // Has to be read before tests is moved from on the next line.
  f.request["number_of_tests"] = tests.size();
  f.request["tests"] = std::move(tests);
  f.expected["tests"] = std::move(expected);
  return f;
}

}  // namespace

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Report:
      return "report";
    case Kind::Negative:
      return "negative";
    case Kind::Accumulated:
      return "accumulated";
    case Kind::Components:
      return "components";
  }
  return "";
}

// Goes through kAllKinds, so a new kind is parsed, and written by PromptFiles, only once it is
// listed there as well as named in KindName.
std::optional<Kind> ParseKind(std::string_view name) {
  for (const Kind k : kAllKinds)
    if (KindName(k) == name) return k;
  return std::nullopt;
}

// Gives every test of the request the list of members its response holds (answer_forms.h).
// Where the members follow from the outcome (negative tests; component tests with a result),
// the list is that of every such test of the same list, so that it tells nothing of the outcome.
void attachAnswers(PromptedFile& f) {
  // Holds pointers into f.expected, which stays unchanged while the answers are written into
  // f.request. A request test whose tc_id is not in here makes at() throw.
  std::unordered_map<int64_t, const Json*> expected;
  for (const Json& e : f.expected.at("tests")) expected[e.at("tc_id").get<int64_t>()] = &e;
  // The lists of the negative request (groups' tests, multi-receiver tests) apart: their
  // tests answer with other members.
  const auto answerAll = [&](std::vector<Json*> tests, bool byOutcome) {
    std::vector<const Json*> outcome, file;
    for (const Json* t : tests) {
      const Json* e = expected.at(t->at("tc_id").get<int64_t>());
      file.push_back(e);
      // With byOutcome every test counts. Otherwise only those with a result member do, and the
      // rest get a list of their own.
      if (byOutcome || e->contains("result")) outcome.push_back(e);
    }
    // If a valid test holds key_sha256 and an invalid one does not, both get the same list, with
    // key_sha256 marked "not in every case".
    const Json shared = AnswerForms(outcome, file);
    for (Json* t : tests) {
      const Json* e = expected.at(t->at("tc_id").get<int64_t>());
      (*t)["answer"] = byOutcome || e->contains("result") ? shared : AnswerForms({e}, file);
    }
  };
  const auto all = [](Json& list) {
    std::vector<Json*> out;
    for (Json& t : list) out.push_back(&t);
    return out;
  };
  if (f.request.contains("tests")) answerAll(all(f.request.at("tests")), false);
  if (f.request.contains("test_groups")) {
    std::vector<Json*> tests;
    for (Json& g : f.request.at("test_groups"))
      for (Json& t : g.at("tests")) tests.push_back(&t);
    // The tests of all groups go in as one list, so a group's own list cannot hint at the verdicts
    // in it.
    answerAll(tests, true);
  }
  if (f.request.contains("multi_receiver_tests"))
    answerAll(all(f.request.at("multi_receiver_tests")), true);
}

errors::Result<std::vector<PromptedFile>> PromptFiles(const PromptOptions& o) {
  std::vector<PromptedFile> files;
  for (const Kind k : kAllKinds) {
    // The outer loop sets the order of the files, whatever the order of o.kinds, and a kind named
    // twice there is still written once.
    if (std::find(o.kinds.begin(), o.kinds.end(), k) == o.kinds.end()) continue;
    switch (k) {
      case Kind::Report:
        for (const Protocol p : o.programs) {
          DKGVEC_TRY_ASSIGN(PromptedFile f, reportFile(p, o.maxN));
          files.push_back(std::move(f));
        }
        break;
      case Kind::Negative:
        for (const Protocol p : o.programs) {
          DKGVEC_TRY_ASSIGN(PromptedFile f, negativeFile(p));
          files.push_back(std::move(f));
        }
        break;
      case Kind::Accumulated: {
        DKGVEC_TRY_ASSIGN(PromptedFile f, accumulatedFile(o.programs, o.maxN, o.jobs));
        files.push_back(std::move(f));
        break;
      }
      case Kind::Components:
        for (const components::ComponentKind& c : components::ComponentKinds())
          files.push_back(componentFile(c));
        break;
    }
  }
  // Changes the requests in place, last, because the lists are taken from the finished expected
  // halves.
  for (PromptedFile& f : files) attachAnswers(f);
  return files;
}

}  // namespace dkgvec::dkgtrace
