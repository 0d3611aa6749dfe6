#include "known_answer/compare/report_shape.h"

#include "known_answer/compare/json_path.h"
#include "known_answer/report/report_members.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

using kat::Level;
using kat::Member;

std::string_view otherName(Protocol p) {
  for (const Protocol q : kProtocols)
    if (q != p) return Info(q).name;
  return Info(p).name;
}

std::string_view typeName(const Json& j) {
  if (j.is_number_integer()) return "integer";
  if (j.is_number_float()) return "float";
  return j.type_name();
}

// Member checks of one object: each reports the first problem and stops the rest.
class Shape {
 public:
  std::optional<std::string> problem;
  std::optional<std::size_t> entry;  // the index of the entry the problem is in, if any

  const Json* object(const Json& j, const std::string& path) {
    if (problem) return nullptr;
    if (!j.is_object()) {
      problem = Where(path) + ": expected an object, found " + std::string(typeName(j));
      return nullptr;
    }
    return &j;
  }

  // Absent members are a problem unless the document may be partial and the member is not
  // required of a partial one.
  bool partial = false;
  bool required = false;

  const Json* member(const Json* obj, const std::string& path, const char* key,
                     bool (Json::*is)() const noexcept, const char* kind) {
    if (problem || !obj) return nullptr;
    auto it = obj->find(key);
    if (it == obj->end()) {
      if (!partial || required) problem = Where(path) + ": missing member \"" + key + "\"";
      return nullptr;
    }
    if (!((*it).*is)()) {
      problem =
          JoinPath(path, key) + ": expected " + kind + ", found " + std::string(typeName(*it));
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
    const std::string p = JoinPath(path, key);
    if (a->size() != want) {
      problem =
          errors::Sprintf("%s: %zu items, expected %s = %zu", p.c_str(), a->size(), why, want);
      return;
    }
    for (std::size_t i = 0; i < a->size(); ++i)
      if (!(*a)[i].is_string()) {
        problem = JoinPath(p, std::to_string(i)) + ": expected a string, found " +
                  std::string(typeName((*a)[i]));
        return;
      }
  }
};

void shapeOfLevel(Shape& s, const Json* obj, const std::string& path, Protocol p, Level level,
                  int64_t t, int64_t n);

// A member only the other program's report has.
void otherProgramsMembers(Shape& s, const Json& obj, const std::string& path, Protocol p,
                          Level level) {
  for (auto it = obj.begin(); it != obj.end() && !s.problem; ++it)
    for (const Member& m : kat::ReportMembers())
      if (m.level == level && m.name == it.key() && !kat::FindMember(p, m.name))
        s.problem = JoinPath(path, it.key()) + ": a member of " + std::string(otherName(p)) +
                    " reports only";
}

// An integer member; t and n are read from the entry's own (in that order in the table), and
// checked to be a configuration the tools run.
void integerMember(Shape& s, const Json& obj, const std::string& path, const Member& m, int64_t& t,
                   int64_t& n) {
  const Json* v = s.integer(&obj, path, m.name.data());
  if (!v) return;
  if (m.object == kat::Object::T) t = v->get<int64_t>();
  if (m.object != kat::Object::N) return;
  // Unsigned values beyond the signed range read as negative and are refused with them.
  n = v->get<int64_t>();
  if (!ConfigurationInRange(t, n))
    s.problem = errors::Sprintf("%s: t = %s, n = %s, expected 1 <= t < n <= %d", path.c_str(),
                                obj.at("t").dump().c_str(), v->dump().c_str(), kMaxN);
}

// The report's entries, each at the entry level; the index of the one with a problem is kept.
void entriesMember(Shape& s, const Json& obj, const std::string& path, const char* key,
                   Protocol p) {
  const Json* entries = s.array(&obj, path, key);
  for (std::size_t e = 0; entries && e < entries->size() && !s.problem; ++e) {
    const std::string ep = JoinPath(path, key) + "/" + std::to_string(e);
    shapeOfLevel(s, s.object((*entries)[e], ep), ep, p, Level::Entry, 0, 0);
    if (s.problem) s.entry = e;
  }
}

// An entry's n parties, each at the party level.
void partiesMember(Shape& s, const Json& obj, const std::string& path, const char* key, Protocol p,
                   int64_t t, int64_t n) {
  const Json* parties = s.array(&obj, path, key);
  if (!parties) return;
  if (parties->size() != static_cast<std::size_t>(n)) {
    s.problem = errors::Sprintf("%s: %zu items, expected n = %lld", JoinPath(path, key).c_str(),
                                parties->size(), static_cast<long long>(n));
    return;
  }
  for (std::size_t i = 0; i < parties->size() && !s.problem; ++i) {
    const std::string pp = JoinPath(path, key) + "/" + std::to_string(i);
    shapeOfLevel(s, s.object((*parties)[i], pp), pp, p, Level::Party, t, n);
  }
}

// The members of one object at `level`, as the table lists them for p; t and n are those of
// the enclosing entry (read here at the entry level).
void shapeOfLevel(Shape& s, const Json* obj, const std::string& path, Protocol p, Level level,
                  int64_t t, int64_t n) {
  if (!obj) return;
  otherProgramsMembers(s, *obj, path, p, level);
  for (const Member* m : kat::MembersOf(p, level)) {
    if (s.problem) return;
    const char* key = m->name.data();  // the table's names are literals
    // Entries are matched by t and n, so a partial report still names them.
    s.required = m->object == kat::Object::T || m->object == kat::Object::N;
    switch (m->form) {
      case kat::Form::Integer:
        integerMember(s, *obj, path, *m, t, n);
        break;
      case kat::Form::Text:
      case kat::Form::Hex:
        s.string(obj, path, key);
        break;
      case kat::Form::Hashes:
        s.strings(obj, path, key, static_cast<std::size_t>(m->count == kat::Count::T ? t : n),
                  m->count == kat::Count::T ? "t" : "n");
        break;
      case kat::Form::Entries:
        entriesMember(s, *obj, path, key, p);
        break;
      case kat::Form::Parties:
        partiesMember(s, *obj, path, key, p, t, n);
        break;
    }
  }
}

std::optional<ShapeFault> shapeOf(const Json& report, Protocol p, Completeness c) {
  Shape s;
  s.partial = c == Completeness::Partial;
  shapeOfLevel(s, s.object(report, ""), "", p, Level::Header, 0, 0);
  if (!s.problem) return std::nullopt;
  return ShapeFault{std::move(*s.problem), s.entry};
}

// The program whose report this looks like, for a hint when the shape is wrong: the one whose
// own header members it holds.
Protocol lookalike(const Json& report) {
  if (report.is_object())
    for (const Protocol p : kProtocols)
      for (const kat::Member* m : kat::MembersOf(p, kat::Level::Header))
        if (!m->in.All() && report.contains(std::string(m->name))) return p;
  return kProtocols[0];
}

}  // namespace

std::optional<ShapeFault> FindShapeFault(const Json& report, Protocol p, Completeness c) {
  std::optional<ShapeFault> fault = shapeOf(report, p, c);
  if (fault && lookalike(report) != p)
    fault->text += " (this looks like a " + std::string(Info(lookalike(report)).name) + " report)";
  return fault;
}

std::optional<std::string> ShapeProblem(const Json& report, Protocol p, Completeness c) {
  std::optional<ShapeFault> fault = FindShapeFault(report, p, c);
  if (!fault) return std::nullopt;
  return std::move(fault->text);
}

}  // namespace dkgvec::dkgtrace
