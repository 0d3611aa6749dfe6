// Judging a response test that holds K members beyond those asked for: linear in the
// response's size (it once took 20 s at K = 10^5, one ordered lookup per member). A report
// entry (feldvec's (2, 3)) and a component test, each with K extra members.

#include <benchmark/benchmark.h>

#include <string>

#include "known_answer/conformance/conformance_judge.h"
#include "known_answer/programs/programs.h"

namespace dkgvec::dkgtrace {
namespace {

using kat::Json;

// Both sides of one Judge call, built once and then only read, so each iteration judges the same
// input.
struct Case {
  ExpectedFile expected;
  Json response;
};

// The response is a copy of the one expected test plus the extras, so it must pass. Names such as
// extra_0 match no expected member: answeredMembers drops them, while orderDifference still walks
// past each one.
Case reportCase(int64_t extra) {
  Json entry = ReportEntry(Protocol::Feldman, 2, 3).value();
  Json want = {{"tc_id", 1}};
  for (const auto& [k, v] : entry.items()) want[k] = v;
  Json got = want;
  for (int64_t i = 0; i < extra; ++i) got["extra_" + std::to_string(i)] = i;
  Json doc = {{"kind", "report"}, {"program", "feldvec"}, {"tests", Json::array({want})}};
  // Going through text gives the expected file's non-negative integers the unsigned type they have
  // when parsed from a file.
  return {CheckExpected(Json::parse(doc.dump())).value(),
          {{"kind", "report"}, {"program", "feldvec"}, {"tests", Json::array({got})}}};
}

// Here the judge walks only the expected members, so the extras matter just to the lookups in the
// response.
Case componentCase(int64_t extra) {
  Json want = {{"tc_id", 1}, {"forward", Json::array()}};
  for (int i = 0; i < 256; ++i) want["forward"].push_back(i);
  Json got = want;
  for (int64_t i = 0; i < extra; ++i) got["extra_" + std::to_string(i)] = i;
  Json doc = {{"kind", "components"}, {"component", "ntt"}, {"tests", Json::array({want})}};
  return {CheckExpected(Json::parse(doc.dump())).value(),
          {{"kind", "components"}, {"component", "ntt"}, {"tests", Json::array({got})}}};
}

// The case is built before the loop, which keeps the cost of adding K members out of the timing.
void judgeWith(benchmark::State& state, Case (*make)(int64_t)) {
  const Case c = make(state.range(0));
  for (auto _ : state) {
    const errors::Result<FileVerdict> v = Judge(c.expected, c.response);
    // A failing test could return early and time less work.
    if (!v.ok() || v.value().passed != 1) state.SkipWithError("the right answer did not pass");
    benchmark::DoNotOptimize(v);
  }
  // Gives the complexity fit its K.
  state.SetComplexityN(state.range(0));
}

void BM_JudgeReportEntryWithExtraMembers(benchmark::State& state) { judgeWith(state, reportCase); }
void BM_JudgeComponentTestWithExtraMembers(benchmark::State& state) {
  judgeWith(state, componentCase);
}

// Runs K = 1000, 10000 and 100000, then fits the times to a line in K.
BENCHMARK(BM_JudgeReportEntryWithExtraMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_JudgeComponentTestWithExtraMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace dkgvec::dkgtrace
