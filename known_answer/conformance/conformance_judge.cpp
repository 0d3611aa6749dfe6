#include "known_answer/conformance/conformance_judge.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "known_answer/compare/json_path.h"
#include "known_answer/compare/report_compare.h"
#include "known_answer/compare/report_diff.h"
#include "known_answer/compare/report_shape.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_members.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

// Members of an expected test that a response does not answer.
bool notAnswered(const std::string& key) { return key == "tc_id" || key == "about"; }

std::string shown(const Json& v) {
  return errors::Printable(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool lowerHex(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

bool sameValue(const Json& got, const Json& want) {
  if (got == want) return true;
  // Hex compares regardless of case, as diff compares it.
  if (!got.is_string() || !want.is_string() || !lowerHex(want.get<std::string>())) return false;
  std::string g = got.get<std::string>();
  for (char& c : g) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return g == want.get<std::string>();
}

// The first value of want that got does not hold, walking want (the expected file's value, of
// bounded depth) in its own order.
bool firstDifference(const Json& got, const Json& want, const std::string& path, TestFailure& f) {
  const auto differs = [&](const std::string& g) {
    f.path = Where(path);
    f.got = g;
    f.expected = shown(want);
    return true;
  };
  if (want.is_object()) {
    if (!got.is_object()) return differs(shown(got));
    for (const auto& [k, v] : want.items()) {
      if (path.empty() && notAnswered(k)) continue;
      if (!got.contains(k)) {
        f.path = JoinPath(path, k);
        f.got = "(absent)";
        f.expected = shown(v);
        return true;
      }
      if (firstDifference(got.at(k), v, JoinPath(path, k), f)) return true;
    }
    return false;
  }
  if (want.is_array()) {
    if (!got.is_array() || got.size() != want.size())
      return differs(got.is_array() ? errors::Sprintf("a list of %zu items", got.size())
                                    : shown(got));
    for (std::size_t i = 0; i < want.size(); ++i)
      if (firstDifference(got[i], want[i], JoinPath(path, std::to_string(i)), f)) return true;
    return false;
  }
  return sameValue(got, want) ? false : differs(shown(got));
}

std::string about(const Json& want) {
  return want.contains("about") ? want.at("about").get<std::string>() : std::string();
}

// A report entry: its shape, its t and n, then every member in order of dependency, as diff
// compares it, with the trace's place of the first that differs.
std::optional<TestFailure> judgeEntry(Protocol p, const Json& got, const Json& want) {
  TestFailure f;
  f.look = about(want);
  for (const char* key : {"t", "n"})
    if (!got.contains(key) || got.at(key) != want.at(key)) {
      f.path = key;
      f.got = got.contains(key) ? shown(got.at(key)) : "(absent)";
      f.expected = shown(want.at(key));
      return f;
    }
  Json gotEntry = Json::object(), wantEntry = Json::object();
  for (const auto& [k, v] : got.items())
    if (!notAnswered(k)) gotEntry[k] = v;
  for (const auto& [k, v] : want.items())
    if (!notAnswered(k)) wantEntry[k] = v;
  const Json gotReport = {{"entries", Json::array({gotEntry})}};
  const Json wantReport = {{"entries", Json::array({wantEntry})}};
  if (const auto problem = ShapeProblem(gotReport, p, Completeness::Partial)) {
    f.path = "(shape)";
    f.got = errors::Printable(*problem, 200);
    f.expected = "a report entry of " + std::string(Info(p).name);
    return f;
  }
  const Comparison c = CompareReports(gotReport, wantReport, p);
  const std::string prefix = "entries/0/";
  const auto local = [&](const std::string& path) {
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
  };
  if (!c.diffs.empty()) {
    const MemberDiff& d = c.diffs.front();
    f.path = local(d.path);
    f.got = shown(d.got);
    f.expected = shown(d.expected);
    const std::string covers(DescribeMember(d.member));
    const kat::Member* row = kat::FindMember(p, d.member);
    const std::string place = row ? kat::TracePlace(*row, d.party, d.item) : std::string();
    f.look = covers;
    if (!place.empty())
      f.look +=
          errors::Sprintf("; dkgtrace trace %s %d %d, at %s", std::string(Info(p).name).c_str(),
                          want.at("t").get<int>(), want.at("n").get<int>(), place.c_str());
    return f;
  }
  // Only the entry's own members are asked for; the report's header is not.
  const auto absent = std::find_if(c.notCompared.begin(), c.notCompared.end(),
                                   [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  if (absent != c.notCompared.end()) {
    f.path = local(*absent);
    f.got = "(absent)";
    f.expected = "the member, as the report has it";
    return f;
  }
  return std::nullopt;
}

std::optional<TestFailure> judgeTest(const Json& file, const Json& got, const Json& want) {
  if (file.at("kind") == "report")
    return judgeEntry(*ParseProgram(file.at("program").get<std::string>()), got, want);
  TestFailure f;
  if (!firstDifference(got, want, "", f)) return std::nullopt;
  f.look = about(want);
  return f;
}

}  // namespace

FileVerdict AllMissing(const Json& expected) {
  FileVerdict v;
  for (const Json& t : expected.at("tests")) v.missingIds.push_back(t.at("tc_id").get<int>());
  v.missing = static_cast<int>(v.missingIds.size());
  return v;
}

errors::Result<FileVerdict> Judge(const Json& expected, const Json& response) {
  if (!response.is_object()) return errors::Error("not a JSON object");
  for (const char* key : {"kind", "program", "component"}) {
    if (!expected.contains(key)) continue;
    if (!response.contains(key))
      return errors::Error(
          errors::Sprintf("no \"%s\" (expected %s)", key, shown(expected.at(key)).c_str()));
    if (response.at(key) != expected.at(key))
      return errors::Error(errors::Sprintf("\"%s\" is %s, expected %s", key,
                                           shown(response.at(key)).c_str(),
                                           shown(expected.at(key)).c_str()));
  }
  if (!response.contains("tests") || !response.at("tests").is_array())
    return errors::Error("no list \"tests\"");
  std::map<int64_t, const Json*> byId;
  const Json& tests = response.at("tests");
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const Json& t = tests[i];
    if (!t.is_object() || !t.contains("tc_id") || !t.at("tc_id").is_number_integer())
      return errors::Error(errors::Sprintf("tests/%zu: not an object with an integer tc_id", i));
    const int64_t id = t.at("tc_id").get<int64_t>();
    if (!byId.emplace(id, &t).second)
      return errors::Error(
          errors::Sprintf("tests/%zu: tc_id %lld a second time", i, static_cast<long long>(id)));
  }
  FileVerdict v;
  for (const Json& want : expected.at("tests")) {
    const int id = want.at("tc_id").get<int>();
    const auto it = byId.find(id);
    if (it == byId.end()) {
      ++v.missing;
      v.missingIds.push_back(id);
      continue;
    }
    const Json& got = *it->second;
    byId.erase(it);
    if (std::optional<TestFailure> f = judgeTest(expected, got, want)) {
      f->tcId = id;
      ++v.failed;
      v.failures.push_back(std::move(*f));
    } else {
      ++v.passed;
    }
  }
  for (const auto& [id, t] : byId) v.unknown.push_back(std::to_string(id));
  return v;
}

}  // namespace dkgvec::dkgtrace
