#include "known_answer/conformance/answer_forms.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "known_answer/conformance/expected_file.h"
#include "known_answer/conformance/member_form.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

struct Seen {
  std::size_t present = 0;  // in how many of the objects at its parent path
  std::set<std::string> forms;
  std::set<std::size_t> lengths;  // of a list
  bool scalarItems = true;        // a list whose items are no lists or objects
  std::set<std::size_t> items;    // of a member of list items: the items that hold it
};

// The list items on the path to a member, not counting the items of the member itself (the
// words of words/*).
std::size_t stars(std::string path) {
  while (path.size() >= 2 && path.compare(path.size() - 2, 2, "/*") == 0)
    path.resize(path.size() - 2);
  std::size_t n = 0;
  for (std::size_t at = path.find('*'); at != std::string::npos; at = path.find('*', at + 1)) ++n;
  return n;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

class Collector {
 public:
  // exactItems: the test is one, so which items of a list hold a member is no outcome's.
  explicit Collector(bool exactItems) : exactItems_(exactItems) {}

  // Records the members of o at path whose paths hold at least minStars list items; item is
  // o's place in its list, when it is a list's item.
  void Object(const Json& o, const std::string& path, bool top, std::size_t minStars,
              std::optional<std::size_t> item = std::nullopt) {
    // Counted whenever its members are: their paths hold the items of the object's own path.
    if (stars(path + "/") >= minStars) ++objects_[path];
    for (const auto& [k, v] : o.items()) {
      if (top && JudgeOnlyMember(k)) continue;
      const std::string child = path.empty() ? k : path + "/" + k;
      Value(v, child, k, minStars);
      if (stars(child) < minStars) continue;
      Seen& s = seen_[child];
      ++s.present;
      if (item) s.items.insert(*item);
    }
  }

  Json Result() const {
    Json out = Json::array();
    for (const std::string& path : order_) {
      const Seen& s = seen_.at(path);
      std::string form;
      for (const std::string& f : s.forms) form += (form.empty() ? "" : " or ") + f;
      if (s.forms.count("list") && s.lengths.size() == 1 && s.scalarItems)
        form += " of " + std::to_string(*s.lengths.begin()) + " items";
      Json m = {{"member", path}, {"form", form}};
      // A list's items are all there; a member of an object may not be in every one.
      const auto parent = objects_.find(parentOf(path));
      if (path.back() != '*' && parent != objects_.end() && s.present < parent->second) {
        // Held by the first items of one list of the test ("values for the first three").
        const bool prefix = exactItems_ && stars(path) == 1 && !s.items.empty() &&
                            *s.items.rbegin() + 1 == s.items.size();
        m["when"] = prefix ? "in the first " + std::to_string(s.items.size()) + " items"
                           : std::string("not in every case");
      }
      out.push_back(std::move(m));
    }
    return out;
  }

 private:
  void Value(const Json& v, const std::string& path, std::string_view key, std::size_t minStars,
             std::optional<std::size_t> item = std::nullopt) {
    const bool record = stars(path) >= minStars;
    Seen* s = record ? &note(path) : nullptr;  // std::map: stays valid while more are added
    const Form f = FormOf(key, v);
    if (f == Form::Object) {
      if (s) s->forms.insert("object");
      Object(v, path, false, minStars, item);
      return;
    }
    if (f == Form::List) {
      if (s) {
        s->forms.insert("list");
        s->lengths.insert(v.size());
      }
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (s && (v[i].is_array() || v[i].is_object())) s->scalarItems = false;
        Value(v[i], path + "/*", key, minStars, i);
      }
      return;
    }
    if (s) s->forms.insert(DescribeForm(f, v));
  }

  // The path's entry; a new one stands after its parent's last descendant so far, so that the
  // members of one object stay together in the order they first appear.
  Seen& note(const std::string& path) {
    const auto [it, added] = seen_.try_emplace(path);
    if (added) {
      const std::string parent = parentOf(path);
      auto at = order_.end();
      for (auto i = order_.begin(); i != order_.end(); ++i)
        if (parent.empty() || *i == parent || i->rfind(parent + "/", 0) == 0) at = i + 1;
      if (parent.empty()) at = order_.end();
      order_.insert(at, path);
    }
    return it->second;
  }

  std::map<std::string, Seen> seen_;
  std::map<std::string, std::size_t> objects_;  // path -> how many objects stood there
  std::vector<std::string> order_;
  bool exactItems_;
};

}  // namespace

Json AnswerForms(const std::vector<const Json*>& own, const std::vector<const Json*>& file) {
  Collector c(own.size() == 1);
  for (const Json* t : own) c.Object(*t, "", true, 0);
  for (const Json* t : file)
    if (std::find(own.begin(), own.end(), t) == own.end()) c.Object(*t, "", true, 2);
  return c.Result();
}

}  // namespace dkgvec::dkgtrace
