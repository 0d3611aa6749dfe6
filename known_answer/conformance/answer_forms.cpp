#include "known_answer/conformance/answer_forms.h"

#include <algorithm>
#include <map>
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
  // Records the members of o at path whose paths hold at least minStars list items.
  void Object(const Json& o, const std::string& path, bool top, std::size_t minStars) {
    if (stars(path) >= minStars) ++objects_[path];
    for (const auto& [k, v] : o.items()) {
      if (top && JudgeOnlyMember(k)) continue;
      const std::string child = path.empty() ? k : path + "/" + k;
      Value(v, child, k, minStars);
      if (stars(child) >= minStars) ++seen_[child].present;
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
      if (path.back() != '*' && parent != objects_.end() && s.present < parent->second)
        m["when"] = "not in every case";
      out.push_back(std::move(m));
    }
    return out;
  }

 private:
  void Value(const Json& v, const std::string& path, std::string_view key, std::size_t minStars) {
    const bool record = stars(path) >= minStars;
    Seen* s = record ? &note(path) : nullptr;  // std::map: stays valid while more are added
    const Form f = FormOf(key, v);
    if (f == Form::Object) {
      if (s) s->forms.insert("object");
      Object(v, path, false, minStars);
      return;
    }
    if (f == Form::List) {
      if (s) {
        s->forms.insert("list");
        s->lengths.insert(v.size());
      }
      for (const Json& item : v) {
        if (s && (item.is_array() || item.is_object())) s->scalarItems = false;
        Value(item, path + "/*", key, minStars);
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
};

}  // namespace

Json AnswerForms(const std::vector<const Json*>& own, const std::vector<const Json*>& file) {
  Collector c;
  for (const Json* t : own) c.Object(*t, "", true, 0);
  for (const Json* t : file)
    if (std::find(own.begin(), own.end(), t) == own.end()) c.Object(*t, "", true, 2);
  return c.Result();
}

}  // namespace dkgvec::dkgtrace
