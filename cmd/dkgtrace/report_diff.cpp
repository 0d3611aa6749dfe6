#include "cmd/dkgtrace/report_diff.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

#include "cmd/common/driver.h"
#include "cmd/common/report_members.h"
#include "cmd/dkgtrace/json_path.h"

namespace dkgtrace {

using kat::Json;

namespace {

using kat::Level;
using kat::Member;

std::string join(const std::string& path, const std::string& key) { return JoinPath(path, key); }
std::string where(const std::string& path) { return Where(path); }

std::string_view typeName(const Json& j) {
  if (j.is_number_integer()) return "integer";
  if (j.is_number_float()) return "float";
  return j.type_name();
}

// Member checks of one object: each reports the first problem and stops the rest.
class Shape {
 public:
  std::optional<std::string> problem;

  const Json* object(const Json& j, const std::string& path) {
    if (problem) return nullptr;
    if (!j.is_object()) {
      problem = where(path) + ": expected an object, found " + std::string(typeName(j));
      return nullptr;
    }
    return &j;
  }

  const Json* member(const Json* obj, const std::string& path, const char* key,
                     bool (Json::*is)() const noexcept, const char* kind) {
    if (problem || !obj) return nullptr;
    auto it = obj->find(key);
    if (it == obj->end()) {
      problem = where(path) + ": missing member \"" + key + "\"";
      return nullptr;
    }
    if (!((*it).*is)()) {
      problem = join(path, key) + ": expected " + kind + ", found " + std::string(typeName(*it));
      return nullptr;
    }
    return &*it;
  }
  const Json* string(const Json* obj, const std::string& path, const char* key) {
    return member(obj, path, key, &Json::is_string, "a string");
  }
  const Json* integer(const Json* obj, const std::string& path, const char* key) {
    return member(obj, path, key, &Json::is_number_integer, "an integer");
  }
  const Json* array(const Json* obj, const std::string& path, const char* key) {
    return member(obj, path, key, &Json::is_array, "an array");
  }

  // A list of `want` strings, `want` being named by `why` ("t", "n").
  void strings(const Json* obj, const std::string& path, const char* key, std::size_t want,
               const char* why) {
    const Json* a = array(obj, path, key);
    if (!a) return;
    const std::string p = join(path, key);
    if (a->size() != want) {
      problem =
          errors::Sprintf("%s: %zu items, expected %s = %zu", p.c_str(), a->size(), why, want);
      return;
    }
    for (std::size_t i = 0; i < a->size(); ++i)
      if (!(*a)[i].is_string()) {
        problem = join(p, std::to_string(i)) + ": expected a string, found " +
                  std::string(typeName((*a)[i]));
        return;
      }
  }
};

constexpr int kMaxParties = 64;

// The members of one object at `level`, as the table lists them for p; t and n are those of
// the enclosing entry (read here at the entry level).
void shapeOfLevel(Shape& s, const Json* obj, const std::string& path, Protocol p, Level level,
                  int64_t t, int64_t n) {
  for (const Member* m : kat::MembersOf(p, level)) {
    if (s.problem) return;
    const char* key = m->name.data();  // the table's names are literals
    switch (m->form) {
      case kat::Form::Integer: {
        const Json* v = s.integer(obj, path, key);
        if (!v) return;
        if (m->object == kat::Object::T) t = v->get<int64_t>();
        if (m->object != kat::Object::N) break;
        // Unsigned values beyond the signed range read as negative and are refused with them.
        n = v->get<int64_t>();
        if (t < 1 || t >= n || n > kMaxParties)
          s.problem = errors::Sprintf("%s: t = %s, n = %s, expected 1 <= t < n <= %d",
                                      path.c_str(), obj->at("t").dump().c_str(), v->dump().c_str(),
                                      kMaxParties);
        break;
      }
      case kat::Form::Text:
      case kat::Form::Hex: s.string(obj, path, key); break;
      case kat::Form::Hashes:
        s.strings(obj, path, key, static_cast<std::size_t>(m->count == kat::Count::T ? t : n),
                  m->count == kat::Count::T ? "t" : "n");
        break;
      case kat::Form::Entries: {
        const Json* entries = s.array(obj, path, key);
        for (std::size_t e = 0; entries && e < entries->size() && !s.problem; ++e) {
          const std::string ep = join(path, key) + "/" + std::to_string(e);
          shapeOfLevel(s, s.object((*entries)[e], ep), ep, p, Level::Entry, 0, 0);
        }
        break;
      }
      case kat::Form::Parties: {
        const Json* parties = s.array(obj, path, key);
        if (!parties) return;
        if (parties->size() != static_cast<std::size_t>(n)) {
          s.problem = errors::Sprintf("%s: %zu items, expected n = %lld", join(path, key).c_str(),
                                      parties->size(), static_cast<long long>(n));
          return;
        }
        for (std::size_t i = 0; i < parties->size() && !s.problem; ++i) {
          const std::string pp = join(path, key) + "/" + std::to_string(i);
          shapeOfLevel(s, s.object((*parties)[i], pp), pp, p, Level::Party, t, n);
        }
        break;
      }
    }
  }
}

std::optional<std::string> shapeOf(const Json& report, Protocol p) {
  Shape s;
  shapeOfLevel(s, s.object(report, ""), "", p, Level::Header, 0, 0);
  return s.problem;
}

struct Item {
  std::string path;
  std::string member;
  const Json* got;
  const Json* expected;
  int party = -1;
  int item = -1;
};

struct Group {
  std::string label;
  std::vector<Item> items;
};

// Compares the groups in the order given, keeping every difference and, up to the first one,
// what agreed.
class Comparer {
 public:
  explicit Comparer(Comparison& c) : c_(c) {}
  bool found() const { return !c_.diffs.empty(); }

  bool run(const Group& g, int entry) {
    bool any = false;
    std::size_t agreeBefore = 0;
    for (const Item& it : g.items) {
      if (*it.got == *it.expected) {
        if (!any && !found()) ++agreeBefore;
        continue;
      }
      if (!found() && agreeBefore > 0)
        c_.agreeing.push_back(
            errors::Sprintf("%s: the %zu before it", g.label.c_str(), agreeBefore));
      c_.diffs.push_back({it.path, it.member, *it.got, *it.expected, entry, it.party, it.item});
      any = true;
    }
    if (!any && !found()) c_.agreeing.push_back(g.label);
    return any;
  }

 private:
  Comparison& c_;
};

// The report's members from the table, in order of dependency, grouped by step: the header
// groups before the entries, the groups of one entry, and the header groups after them.
struct Steps {
  std::vector<std::vector<const Member*>> before, entry, after;
};

Steps stepsOf(Protocol p) {
  std::vector<const Member*> rows;
  int entriesStep = 0;
  for (const Member& m : kat::ReportMembers()) {
    if (!kat::InProgram(m, p)) continue;
    if (m.form == kat::Form::Entries) entriesStep = m.step;
    if (m.form != kat::Form::Entries && m.form != kat::Form::Parties) rows.push_back(&m);
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Member* a, const Member* b) { return a->step < b->step; });
  Steps s;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& list = rows[i]->level != Level::Header ? s.entry
                 : rows[i]->step < entriesStep    ? s.before
                                                  : s.after;
    if (i == 0 || rows[i]->step != rows[i - 1]->step) list.emplace_back();
    list.back().push_back(rows[i]);
  }
  return s;
}

// One group of members of the header (ep empty) or of an entry: entry-level members as they
// stand, party-level ones for every party and every item of a list.
Group groupOf(const Json& got, const Json& expected, const std::string& ep,
              const std::vector<const Member*>& rows) {
  Group g;
  for (const Member* m : rows) {
    const std::string key(m->name);
    if (m->level != Level::Party) {
      g.label += (g.label.empty() ? (ep.empty() ? "" : ep + "/") : ", ") + key;
      g.items.push_back({join(ep, key), key, &got.at(key), &expected.at(key)});
      continue;
    }
    const Json& gp = got.at("parties");
    const Json& xp = expected.at("parties");
    const bool list = m->form == kat::Form::Hashes;
    g.label = ep + "/parties/*/" + key + (list ? "/*" : "");
    for (std::size_t i = 0; i < xp.size(); ++i) {
      const std::string pp = ep + "/parties/" + std::to_string(i) + "/" + key;
      const Json& gv = gp.at(i).at(key);
      const Json& xv = xp.at(i).at(key);
      if (!list) {
        g.items.push_back({pp, key, &gv, &xv, static_cast<int>(i)});
        continue;
      }
      for (std::size_t k = 0; k < xv.size(); ++k)
        g.items.push_back({pp + "/" + std::to_string(k), key, &gv.at(k), &xv.at(k),
                           static_cast<int>(i), static_cast<int>(k)});
    }
  }
  return g;
}

std::string shortValue(const Json& v) {
  std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (s.size() > 100) s = s.substr(0, 97) + "...";
  return s;
}

errors::Result<std::string> readFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return errors::Error("cannot read " + path + ": " + std::strerror(errno));
  std::string text;
  char buf[65536];
  std::size_t k;
  while ((k = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, k);
  const bool failed = std::ferror(f) != 0;
  const int e = errno;
  std::fclose(f);
  if (failed) return errors::Error("cannot read " + path + ": " + std::strerror(e));
  return text;
}

errors::Result<Json> parse(const std::string& text, const std::string& what) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return errors::Error(what + " is not valid JSON: " + e.what());
  }
}

// The program whose report this looks like, for a hint when the shape is wrong.
Protocol lookalike(const Json& report) {
  return report.is_object() && report.contains("tag_a_hex") ? Protocol::Pedersen
                                                            : Protocol::Feldman;
}

}  // namespace

std::string_view DescribeMember(std::string_view member) {
  for (const Member& m : kat::ReportMembers())
    if (m.name == member) return m.covers;
  return {};
}

std::optional<std::string> ShapeProblem(const Json& report, Protocol p) {
  std::optional<std::string> problem = shapeOf(report, p);
  if (problem && lookalike(report) != p)
    *problem += " (this looks like a " + std::string(Info(lookalike(report)).name) + " report)";
  return problem;
}

Comparison CompareReports(const Json& got, const Json& expected, Protocol p) {
  const Steps steps = stepsOf(p);
  Comparison c;
  Comparer cmp(c);
  for (const auto& rows : steps.before) cmp.run(groupOf(got, expected, "", rows), -1);

  const Json& ge = got.at("entries");
  const Json& xe = expected.at("entries");
  for (std::size_t e = 0; e < xe.size(); ++e) {
    const Json& g = ge.at(e);
    const Json& x = xe.at(e);
    const std::string ep = "entries/" + std::to_string(e);
    const std::size_t agreedBefore = c.agreeing.size();
    const int ei = static_cast<int>(e);
    for (const auto& rows : steps.entry) {
      const bool configuration = rows.front()->object == kat::Object::T;
      if (cmp.run(groupOf(g, x, ep, rows), ei) && configuration) {
        c.notes.push_back(ep + ": t or n differ, so its other members were not compared");
        break;
      }
    }
    if (!cmp.found()) {
      // A whole entry that agrees is one line.
      c.agreeing.resize(agreedBefore);
      c.agreeing.push_back(errors::Sprintf("%s (t=%d, n=%d): every member", ep.c_str(),
                                           x.at("t").get<int>(), x.at("n").get<int>()));
    }
  }
  for (const auto& rows : steps.after) cmp.run(groupOf(got, expected, "", rows), -1);
  return c;
}

int Diff(Protocol p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err) {
  const std::string name(Info(p).name);
  auto fail = [&](const std::string& msg) {
    err << "dkgtrace diff: " << msg << "\n";
    return 2;
  };
  errors::Result<std::string> gotText = readFile(gotPath);
  if (!gotText.ok()) return fail(gotText.error().Text());
  errors::Result<std::string> expectedText =
      expectedPath ? readFile(*expectedPath) : OwnReportText(p);
  if (!expectedText.ok()) return fail(expectedText.error().Text());
  const std::string gotLabel = "GOT " + gotPath;
  const std::string expectedLabel =
      expectedPath ? "EXPECTED " + *expectedPath : "the " + name + " report computed in-process";

  errors::Result<Json> got = parse(gotText.value(), gotLabel);
  if (!got.ok()) return fail(got.error().Text());
  errors::Result<Json> expected = parse(expectedText.value(), expectedLabel);
  if (!expected.ok()) return fail(expected.error().Text());
  if (auto why = ShapeProblem(got.value(), p))
    return fail(gotLabel + " is not shaped like a " + name + " report: " + *why);
  if (auto why = ShapeProblem(expected.value(), p))
    return fail(expectedLabel + " is not shaped like a " + name + " report: " + *why);
  const std::size_t ng = got.value().at("entries").size();
  const std::size_t nx = expected.value().at("entries").size();
  if (ng != nx)
    return fail(errors::Sprintf("%s has %zu entries, %s has %zu", gotLabel.c_str(), ng,
                                expectedLabel.c_str(), nx));

  const std::string& a = gotText.value();
  const std::string& b = expectedText.value();
  out << gotLabel << " (" << a.size() << " bytes)\n";
  out << "compared with " << expectedLabel << " (" << b.size() << " bytes)\n";
  if (a == b) {
    out << "bytes: identical\n";
    return 0;
  }
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < at; ++i)
    if (a[i] == '\n') ++line, lineStart = i + 1;
  out << "bytes: differ, first at byte " << at << " (line " << line << ", column "
      << at - lineStart + 1 << ")\n";

  const Comparison c = CompareReports(got.value(), expected.value(), p);
  if (c.diffs.empty()) {
    if (auto path = FirstDifferingPath(got.value(), expected.value()))
      out << "every member agrees; the members differ in order or number at " << *path << "\n";
    else
      out << "every member agrees; only the text differs (spacing, escaping, number spelling or "
             "the final line feed)\n";
    return 1;
  }

  const MemberDiff& d = c.diffs.front();
  out << "first differing member: " << d.path << "\n";
  out << "  covers:   " << DescribeMember(d.member) << "\n";
  out << "  got:      " << shortValue(d.got) << "\n";
  out << "  expected: " << shortValue(d.expected) << "\n";
  out << "agree before it, in order of dependency:\n";
  if (c.agreeing.empty()) out << "  (nothing: it is the first member compared)\n";
  for (const std::string& g : c.agreeing) out << "  " << g << "\n";
  if (d.entry >= 0) {
    const Json& entry = expected.value().at("entries").at(static_cast<std::size_t>(d.entry));
    const Member* row = kat::FindMember(p, d.member);
    const std::string place = row ? kat::TracePlace(*row, d.party, d.item) : std::string();
    if (!place.empty())
      out << "look first at: dkgtrace trace " << name << " " << entry.at("t").get<int>() << " "
          << entry.at("n").get<int>() << ", at " << place << "\n";
  }
  for (const std::string& note : c.notes) out << "note: " << note << "\n";

  // Counts per member, in the order their first difference was met.
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const MemberDiff& m : c.diffs) {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& e) { return e.first == m.member; });
    if (it == counts.end())
      counts.emplace_back(m.member, 1);
    else
      ++it->second;
  }
  out << "differing members: " << c.diffs.size() << " (";
  for (std::size_t i = 0; i < counts.size(); ++i)
    out << (i ? ", " : "") << counts[i].first << " " << counts[i].second;
  out << ")\n";
  return 1;
}

}  // namespace dkgtrace
