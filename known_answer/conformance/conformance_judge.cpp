#include "known_answer/conformance/conformance_judge.h"

#include <algorithm>
#include <unordered_map>

#include "known_answer/compare/json_path.h"
#include "known_answer/compare/report_compare.h"
#include "known_answer/compare/report_diff.h"
#include "known_answer/compare/report_shape.h"
#include "known_answer/conformance/member_form.h"
#include "known_answer/conformance/polynomial_values.h"
#include "known_answer/report/report_members.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

// Which of a failing object's differing members is shown: the lowest rank, then the first.
// Values come before the counts they imply and counts before hashes, so that a mistake in a
// sampler shows as the word or coefficient it got wrong, with its index, not as a count of
// stream bytes or a hash of the polynomial.
int rankOf(std::string_view key) {
  static constexpr std::string_view kValues[] = {"words",
                                                 "first_words",
                                                 "last_words",
                                                 "values",
                                                 "value",
                                                 "forward",
                                                 "forward_montgomery",
                                                 "inverse",
                                                 "hex",
                                                 "head_hex",
                                                 "tail_hex",
                                                 "root_h0_hex",
                                                 "first_rejected_candidates",
                                                 "result",
                                                 "blamed_sender"};
  static constexpr std::string_view kCounts[] = {
      "stream_offset", "stream_bytes", "candidates",    "rejected",
      "length",        "bytes_read",   "sampler_stats", "total_sampler_stats",
      "slots",         "entries",      "offset",        "ends_at_chunk_end"};
  if (std::find(std::begin(kValues), std::end(kValues), key) != std::end(kValues)) return 0;
  if (std::find(std::begin(kCounts), std::end(kCounts), key) != std::end(kCounts)) return 2;
  if (key.find("sha256") != std::string_view::npos || key.find("hash") != std::string_view::npos ||
      key.find("digest") != std::string_view::npos || key == "per_n" || key == "all")
    return 3;
  return 1;
}

struct Difference {
  std::string path, got, expected;
  std::string note = {};  // what the rest of the object says about it
};

// The first value of want (the expected file's, of bounded depth) that got does not hold as
// its form says. Every member of got is visited at most once per member of want that
// names it, so the cost is linear in got's size for the expected files' few members per object.
std::optional<Difference> firstDifference(const Json& got, const Json& want,
                                          const std::string& path, std::string_view key, bool top) {
  const auto differs = [&](std::string g) {
    return Difference{Where(path), std::move(g), Shown(want)};
  };
  const Form form = FormOf(key, want);
  if (form == Form::Object) {
    if (!got.is_object()) return differs(Shown(got) + ", which is not an object");
    std::optional<Difference> best;
    int bestRank = 4;
    std::string bestKey;
    std::string agreeing;  // a member of values that agrees
    for (const auto& [k, v] : want.items()) {
      if (top && JudgeOnlyMember(k)) continue;
      const int rank = rankOf(k);
      if (rank >= bestRank) continue;
      const auto it = got.find(k);
      std::optional<Difference> d = it == got.end()
                                        ? Difference{JoinPath(path, k), "(absent)", Shown(v)}
                                        : firstDifference(*it, v, JoinPath(path, k), k, false);
      if (d) {
        best = std::move(d);
        bestRank = rank;
        bestKey = k;
        if (rank == 0) break;
      } else if (rank == 0 && agreeing.empty()) {
        agreeing = k;
      }
    }
    if (best && bestRank == 3 && best->note.empty()) {
      // Values the response gives beyond the expected file's, hashed as the wire writes them.
      if (bestKey == "wire_sha256") best->note = UncomparedValuesNote(got, want, path);
      // A hash of values that agree: what differs is how they are written, not what they are.
      if (best->note.empty() && (agreeing == "first_words" || agreeing == "last_words"))
        best->note =
            "the first and last words agree; the words between them are in neither "
            "the expected file nor the response, so they were not compared";
      else if (best->note.empty() && !agreeing.empty())
        best->note = "every value of " + JoinPath(path, agreeing) +
                     " agrees, so the encoding differs (each coefficient as its word in 0..Q-1, "
                     "rows and counts as the wire format writes them)";
    }
    return best;
  }
  if (form == Form::List) {
    if (!got.is_array()) return differs(Shown(got) + ", which is not a list");
    // The first item that differs, before a length that differs.
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
      if (auto d = firstDifference(got[i], want[i], JoinPath(path, std::to_string(i)), key, false))
        return d;
    if (got.size() != want.size())
      return differs(
          errors::Sprintf("a list of %zu items; %zu are expected", got.size(), want.size()));
    return std::nullopt;
  }
  if (std::optional<std::string> g = ScalarDifference(got, want, form)) return differs(*g);
  return std::nullopt;
}

std::string quoted(const std::string& key) {
  std::string q(1, '"');
  q += errors::Printable(key);
  q += '"';
  return q;
}

// Where the members of want stand in got, as a failure when their order differs: a report's
// members are written in its order, which the accumulated digests fold.
std::optional<Difference> orderDifference(const Json& got, const Json& want,
                                          const std::string& path) {
  std::string last;
  std::size_t lastAt = 0;
  bool any = false;
  for (const auto& [k, v] : got.items()) {
    if (JudgeOnlyMember(k)) continue;
    std::size_t at = 0;
    bool found = false;
    for (const auto& m : want.items()) {
      ++at;
      if ((found = m.key() == k)) break;
    }
    if (!found) continue;
    if (any && at < lastAt) {
      const std::string key = quoted(k);
      return Difference{Where(path), key + " after " + last, key + " before " + last};
    }
    last = quoted(k);
    lastAt = at;
    any = true;
  }
  return std::nullopt;
}

// The first object of got, from the top down, whose members stand in another order than
// want's: the entry, each party, and every object below them.
std::optional<Difference> orderDifferenceAtAnyLevel(const Json& got, const Json& want,
                                                    const std::string& path) {
  if (!got.is_object() || !want.is_object()) return std::nullopt;
  if (auto d = orderDifference(got, want, path)) return d;
  for (const auto& [k, w] : want.items()) {
    if (JudgeOnlyMember(k)) continue;
    const auto it = got.find(k);
    if (it == got.end()) continue;
    const std::string at = JoinPath(path, k);
    if (w.is_object()) {
      if (auto d = orderDifferenceAtAnyLevel(*it, w, at)) return d;
    } else if (w.is_array() && it->is_array()) {
      for (std::size_t i = 0; i < w.size() && i < it->size(); ++i)
        if (auto d = orderDifferenceAtAnyLevel((*it)[i], w[i], JoinPath(at, std::to_string(i))))
          return d;
    }
  }
  return std::nullopt;
}

// The members of got that want has, in got's order: all a comparison of the entry reads, so
// that members beyond them cost one look each.
Json answeredMembers(const Json& got, const Json& want) {
  Json out = Json::object();
  for (const auto& [k, v] : want.items()) {
    if (JudgeOnlyMember(k)) continue;
    const auto it = got.find(k);
    if (it != got.end()) out[k] = *it;
  }
  return out;
}

TestFailure failure(Difference d, std::string look) {
  TestFailure f;
  f.path = std::move(d.path);
  f.got = std::move(d.got);
  f.expected = std::move(d.expected);
  f.look = d.note.empty() ? std::move(look) : look.empty() ? d.note : d.note + "; " + look;
  return f;
}

// A report entry: its t and n, its shape, then every member in order of dependency, as diff
// compares it, with the trace's place of the first that differs; then the order of its members
// and of its parties.
std::optional<TestFailure> judgeEntry(Protocol p, const Json& got, const Json& want,
                                      const std::string& about) {
  if (!got.is_object()) return failure({"(top level)", Shown(got), "an object"}, about);
  for (const char* key : {"t", "n"}) {
    const auto it = got.find(key);
    if (it == got.end()) return failure({key, "(absent)", Shown(want.at(key))}, about);
    if (auto d = firstDifference(*it, want.at(key), key, key, false))
      return failure(std::move(*d), about);
  }
  const Json gotReport = {{"entries", Json::array({answeredMembers(got, want)})}};
  const Json wantReport = {{"entries", Json::array({answeredMembers(want, want)})}};
  if (const auto problem = ShapeProblem(gotReport, p, Completeness::Partial))
    return failure({"(shape)", errors::Printable(*problem, 200),
                    "a report entry of " + std::string(Info(p).name)},
                   about);
  const Comparison c = CompareReports(gotReport, wantReport, p);
  const std::string prefix = "entries/0/";
  const auto local = [&](const std::string& path) {
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
  };
  if (!c.diffs.empty()) {
    const MemberDiff& d = c.diffs.front();
    std::string look(DescribeMember(d.member));
    const kat::Member* row = kat::FindMember(p, d.member);
    const std::string place = row ? kat::TracePlace(*row, d.party, d.item) : std::string();
    if (!place.empty())
      look +=
          errors::Sprintf("; dkgtrace trace %s %lld %lld, at %s", std::string(Info(p).name).c_str(),
                          static_cast<long long>(want.at("t").get<int64_t>()),
                          static_cast<long long>(want.at("n").get<int64_t>()), place.c_str());
    return failure({local(d.path), Shown(d.got), Shown(d.expected)}, look);
  }
  // Only the entry's own members are asked for; the report's header is not.
  const auto absent = std::find_if(c.notCompared.begin(), c.notCompared.end(),
                                   [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  if (absent != c.notCompared.end())
    return failure({local(*absent), "(absent)", "the member, as the report has it"}, about);
  if (auto d = orderDifference(got, want, "")) return failure(std::move(*d), about);
  if (c.partiesReordered)
    return failure({"parties", "the parties in another order", "parties in order of party_id"},
                   about);
  if (auto d = orderDifferenceAtAnyLevel(got, want, "")) return failure(std::move(*d), about);
  return std::nullopt;
}

// The test's expected value without its first_failure members (also those of a multi-receiver
// test's receivers).
void withoutFirstFailure(Json& v) {
  if (v.is_object()) {
    v.erase("first_failure");
    for (auto& [k, x] : v.items()) withoutFirstFailure(x);
  } else if (v.is_array()) {
    for (Json& x : v) withoutFirstFailure(x);
  }
}

void judgeTest(const ExpectedFile& file, const ExpectedTest& t, const Json& got, FileVerdict& v) {
  const Json& want = file.Want(t);
  std::optional<TestFailure> f;
  if (file.kind == Kind::Report) {
    f = judgeEntry(*file.program, got, want, t.about);
  } else if (!got.is_object()) {
    f = failure({"(top level)", Shown(got), "an object"}, t.about);
  } else if (file.kind == Kind::Negative) {
    // The verdict, blamed sender and results first, without first_failure; then
    // first_failure alone, whose difference the vectors allow.
    Json decisive = want;
    withoutFirstFailure(decisive);
    if (auto d = firstDifference(got, decisive, "", "", true)) {
      f = failure(std::move(*d), t.about);
    } else if (auto a = firstDifference(got, want, "", "", true)) {
      TestFailure ok = failure(std::move(*a), t.about);
      ok.tcId = t.tcId;
      v.acceptable.push_back(std::move(ok));
    }
  } else if (auto d = firstDifference(got, want, "", "", true)) {
    f = failure(std::move(*d), t.about);
  }
  if (!f) {
    ++v.passed;
    return;
  }
  f->tcId = t.tcId;
  if (t.rule == "hardening") f->hardeningCheck = t.hardeningCheck;
  ++v.failed;
  v.failures.push_back(std::move(*f));
}

}  // namespace

FileVerdict AllMissing(const ExpectedFile& expected) {
  FileVerdict v;
  for (const ExpectedTest& t : expected.tests) v.missingIds.push_back(t.tcId);
  v.missing = static_cast<int>(v.missingIds.size());
  return v;
}

FileVerdict AllFailed(const ExpectedFile& expected, std::string reason) {
  FileVerdict v;
  v.failed = static_cast<int>(expected.tests.size());
  v.unreadable = std::move(reason);
  return v;
}

errors::Result<FileVerdict> Judge(const ExpectedFile& expected, const Json& response) {
  if (!response.is_object()) return errors::Error("not a JSON object");
  for (const char* key : {"kind", "program", "component"}) {
    if (!expected.doc.contains(key)) continue;
    const Json& want = expected.doc.at(key);
    const auto it = response.find(key);
    if (it == response.end())
      return errors::Error(errors::Sprintf("no \"%s\" (expected %s)", key, Shown(want).c_str()));
    if (*it != want)
      return errors::Error(errors::Sprintf("\"%s\" is %s, expected %s", key, Shown(*it).c_str(),
                                           Shown(want).c_str()));
  }
  const auto list = response.find("tests");
  if (list == response.end() || !list->is_array()) return errors::Error("no list \"tests\"");
  std::unordered_map<int64_t, const Json*> byId;
  byId.reserve(list->size());
  std::vector<int64_t> order;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& t = (*list)[i];
    const auto id = t.is_object() ? t.find("tc_id") : t.end();
    // Any tc_id the request can have fits an int64; a larger one is refused, never wrapped.
    if (!t.is_object() || id == t.end() || !id->is_number_integer() ||
        (id->is_number_unsigned() && id->get<uint64_t>() > uint64_t{INT64_MAX}))
      return errors::Error(errors::Sprintf("tests/%zu: not an object with an integer tc_id", i));
    const auto tc = id->get<int64_t>();
    if (!byId.emplace(tc, &t).second)
      return errors::Error(
          errors::Sprintf("tests/%zu: tc_id %lld a second time", i, static_cast<long long>(tc)));
    order.push_back(tc);
  }
  FileVerdict v;
  for (const ExpectedTest& t : expected.tests) {
    const auto it = byId.find(t.tcId);
    if (it == byId.end()) {
      ++v.missing;
      v.missingIds.push_back(t.tcId);
      continue;
    }
    judgeTest(expected, t, *it->second, v);
    byId.erase(it);
  }
  for (const int64_t id : order)
    if (byId.count(id)) v.unknown.push_back(std::to_string(id));
  return v;
}

}  // namespace dkgvec::dkgtrace
