// The conformance judge on files from outside: an expected file (a round directory can be
// edited) and a response. The first byte picks the role of the rest (bit 0: an expected file,
// judged against itself as the response; otherwise a response, judged against a small
// expected file of each kind that compares values of every form).
// The oracle: checking and judging end in a verdict or an error, never in a crash; the counts
// add up to the expected file's tests; an expected file of values passes as its own response
// (a report entry's shape is the report's, so that kind is left out); nothing printed holds a
// raw control character, so no text from the input can start a line of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "known_answer/conformance/conformance_judge.h"
#include "known_answer/report/bounded_json.h"

namespace dkgvec {
namespace {

using kat::Json;

bool printable(const std::string& s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

void checkVerdict(const dkgtrace::ExpectedFile& e, const dkgtrace::FileVerdict& v) {
  FUZZ_CHECK(v.passed + v.failed + v.missing == static_cast<int>(e.tests.size()));
  for (const auto* list : {&v.failures, &v.acceptable})
    for (const dkgtrace::TestFailure& f : *list)
      // The path is the expected file's keys, escaped where it is printed; the values are
      // escaped here already.
      FUZZ_CHECK(printable(f.got) && printable(f.expected) && f.got.size() < 4096 &&
                 f.expected.size() < 4096);
  for (const std::string& id : v.unknown) FUZZ_CHECK(printable(id));
}

const dkgtrace::ExpectedFile& expectedOfEveryForm() {
  static const dkgtrace::ExpectedFile e =
      dkgtrace::CheckExpected(Json::parse(R"({"kind": "components", "component": "any",
        "tests": [{"tc_id": 1, "v": -9, "w": 18446744073709551615, "x": "0.0628177085333221",
                   "u": "0x025cb801", "h": "00ff", "b": true, "n": null, "t": "fast",
                   "l": [1, [2, {"y": "1e-3"}]], "o": {"values": [1, 2], "wire_sha256": "ab"}},
                  {"tc_id": 2, "first_failure": {"check": "shape"}, "result": "invalid"}]})"))
          .value();
  return e;
}

}  // namespace
}  // namespace dkgvec

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dkgvec;
  if (size == 0) return 0;
  const bool asExpected = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  errors::Result<Json> doc = kat::ParseInput(text, "input");
  if (!doc.ok()) return 0;
  if (!asExpected) {
    const errors::Result<dkgtrace::FileVerdict> v =
        dkgtrace::Judge(expectedOfEveryForm(), doc.value());
    if (v.ok()) checkVerdict(expectedOfEveryForm(), v.value());
    return 0;
  }
  errors::Result<dkgtrace::ExpectedFile> e = dkgtrace::CheckExpected(doc.value());
  if (!e.ok()) {
    FUZZ_CHECK(printable(e.error().Text()) && e.error().Text().size() < 4096);
    return 0;
  }
  const errors::Result<dkgtrace::FileVerdict> v = dkgtrace::Judge(e.value(), doc.value());
  FUZZ_CHECK(v.ok());
  checkVerdict(e.value(), v.value());
  if (e.value().kind != dkgtrace::Kind::Report)
    FUZZ_CHECK(v.value().passed == static_cast<int>(e.value().tests.size()));
  return 0;
}
