/*
 * Turns the JSON of an expected file into a checked ExpectedFile, or into an error that begins
 * with the path of the member at fault. CheckExpected reads kind first, since it decides which
 * other members must be present, then the hardening summaries, then the tests in file order, and
 * stops at the first fault. Text and integers go through two small readers that look at the JSON
 * type before they convert. The document moves into the result as the last step, because
 * references into it are in use until then.
 */
#include "known_answer/conformance/expected_file.h"

#include <unordered_set>

#include "known_answer/conformance/member_form.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

errors::Error bad(const std::string& member, const std::string& why) {
  return errors::Error(member + ": " + why);
}

// An integer member within lo..hi, read without narrowing.
errors::Result<int64_t> integerIn(const Json& v, const std::string& member, int64_t lo,
                                  int64_t hi) {
  const auto range = errors::Sprintf("an integer in %lld..%lld is expected",
                                     static_cast<long long>(lo), static_cast<long long>(hi));
  if (!v.is_number_integer()) return bad(member, Shown(v, 60) + " is not an integer; " + range);
  // A number held as unsigned is compared as a word: 2^63 read as int64_t would turn negative and
  // slip under hi. The lower bound is cast only when positive, since a negative lo would become a
  // huge word, and no unsigned value lies below a lo of 0 or less. hi must not be negative.
  const bool outside = v.is_number_unsigned()
                           ? v.get<uint64_t>() > static_cast<uint64_t>(hi) ||
                                 (lo > 0 && v.get<uint64_t>() < static_cast<uint64_t>(lo))
                           : v.get<int64_t>() < lo || v.get<int64_t>() > hi;
  if (outside) return bad(member, Shown(v, 60) + " is out of range; " + range);
  return v.get<int64_t>();
}

errors::Result<std::string> textOf(const Json& v, const std::string& member) {
  if (!v.is_string()) return bad(member, Shown(v, 60) + " is not text");
  return v.get<std::string>();
}

}  // namespace

bool JudgeOnlyMember(std::string_view key) {
  return key == "tc_id" || key == "about" || key == "rule" || key == "hardening_check";
}

errors::Result<ExpectedFile> CheckExpected(Json doc) {
  ExpectedFile f;
  if (!doc.is_object()) return bad("(top level)", "not a JSON object");
  if (!doc.contains("kind")) return bad("kind", "absent");
  DKGVEC_TRY_ASSIGN(const std::string kind, textOf(doc.at("kind"), "kind"));
  const std::optional<Kind> k = ParseKind(kind);
  if (!k) return bad("kind", Shown(Json(kind), 60) + " is no kind of vector");
  f.kind = *k;
  if (f.kind == Kind::Report || f.kind == Kind::Negative) {
    if (!doc.contains("program")) return bad("program", "absent");
    DKGVEC_TRY_ASSIGN(const std::string name, textOf(doc.at("program"), "program"));
    f.program = ParseProgram(name);
    if (!f.program) return bad("program", Shown(Json(name), 60) + " is no program");
  }
  if (f.kind == Kind::Components) {
    if (!doc.contains("component")) return bad("component", "absent");
    DKGVEC_TRY_ASSIGN(f.component, textOf(doc.at("component"), "component"));
  }
  if (doc.contains("hardening_checks")) {
    const Json& checks = doc.at("hardening_checks");
    if (!checks.is_object()) return bad("hardening_checks", "not an object");
    for (const auto& [flag, about] : checks.items()) {
      // The flag is text from the file, so it is escaped for the error path, while the map below
      // is keyed by the flag as it stands.
      const std::string member = "hardening_checks/" + errors::Printable(flag);
      if (!about.is_object() || !about.contains("summary"))
        return bad(member, "not an object with a summary");
      DKGVEC_TRY_ASSIGN(f.hardeningSummaries[flag],
                        textOf(about.at("summary"), member + "/summary"));
    }
  }
  if (!doc.contains("tests") || !doc.at("tests").is_array()) return bad("tests", "not a list");
  const Json& tests = doc.at("tests");
  std::unordered_set<int64_t> seen;
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const std::string at = "tests/" + std::to_string(i);
    const Json& t = tests[i];
    if (!t.is_object()) return bad(at, "not an object");
    if (!t.contains("tc_id")) return bad(at + "/tc_id", "absent");
    ExpectedTest e;
    e.index = i;
    DKGVEC_TRY_ASSIGN(e.tcId, integerIn(t.at("tc_id"), at + "/tc_id", 1, kMaxTcId));
    // insert reports false for an id already in the set: ids 1, 2, 1 fail at tests/2/tc_id.
    if (!seen.insert(e.tcId).second)
      return bad(at + "/tc_id", std::to_string(e.tcId) + " a second time");
    if (t.contains("about")) {
      DKGVEC_TRY_ASSIGN(e.about, textOf(t.at("about"), at + "/about"));
    }
    if (t.contains("rule")) {
      DKGVEC_TRY_ASSIGN(e.rule, textOf(t.at("rule"), at + "/rule"));
      if (e.rule != "protocol" && e.rule != "hardening")
        return bad(at + "/rule", Shown(Json(e.rule), 60) + " is neither protocol nor hardening");
    }
    if (t.contains("hardening_check")) {
      DKGVEC_TRY_ASSIGN(e.hardeningCheck, textOf(t.at("hardening_check"), at + "/hardening_check"));
    }
    // Tested after both optional members are read, so an absent flag and an empty one fail alike.
    if (e.rule == "hardening" && e.hardeningCheck.empty())
      return bad(at + "/hardening_check", "absent beside the rule hardening");
    if (f.kind == Kind::Report) {
      for (const char* key : {"t", "n"})
        if (!t.contains(key)) return bad(at + "/" + key, "absent");
      // n is read before t because it bounds t: n = 3 allows t in 1..2, and the minimum of 2 keeps
      // that range from being empty.
      DKGVEC_TRY_ASSIGN(const int64_t n, integerIn(t.at("n"), at + "/n", 2, kMaxN));
      DKGVEC_TRY_ASSIGN(const int64_t tt, integerIn(t.at("t"), at + "/t", 1, n - 1));
      (void)tt;
    }
    f.tests.push_back(std::move(e));
  }
  f.doc = std::move(doc);
  return f;
}

}  // namespace dkgvec::dkgtrace
