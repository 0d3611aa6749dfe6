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
  std::size_t order = 0;     // when the path first appeared
  std::size_t present = 0;   // in how many of its parent objects
  std::size_t parents = 0;   // how many parent objects it could have stood in
  std::set<std::string> forms;
  std::set<std::size_t> lengths;  // of a list
  bool scalarItems = true;        // a list whose items are no lists or objects
};

class Collector {
 public:
  void Object(const Json& o, const std::string& path, bool top) {
    ++objects_[path];
    for (const auto& [k, v] : o.items()) {
      if (top && JudgeOnlyMember(k)) continue;
      const std::string child = path.empty() ? k : path + "/" + k;
      Value(v, child, k);
      ++seen_[child].present;
    }
  }

  Json Result() const {
    std::vector<std::pair<std::size_t, std::string>> order;
    for (const auto& [path, s] : seen_) order.emplace_back(s.order, path);
    std::sort(order.begin(), order.end());
    Json out = Json::array();
    for (const auto& [_, path] : order) {
      const Seen& s = seen_.at(path);
      std::string form;
      for (const std::string& f : s.forms) form += (form.empty() ? "" : " or ") + f;
      if (s.forms.count("list") && s.lengths.size() == 1 && s.scalarItems)
        form += " of " + std::to_string(*s.lengths.begin()) + " items";
      Json m = {{"member", path}, {"form", form}};
      // A list's items are all there; a member of an object may not be in every one.
      const std::size_t slash = path.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
      if (path.substr(slash + 1) != "*" && s.present < objects_.at(parent))
        m["when"] = "not in every case";
      out.push_back(std::move(m));
    }
    return out;
  }

 private:
  void Value(const Json& v, const std::string& path, std::string_view key) {
    Seen& s = seen_[path];  // std::map: the reference outlives the insertions below
    if (s.order == 0) s.order = ++next_;
    const Form f = FormOf(key, v);
    if (f == Form::Object) {
      s.forms.insert("object");
      Object(v, path, false);
      return;
    }
    if (f == Form::List) {
      s.forms.insert("list");
      s.lengths.insert(v.size());
      for (const Json& item : v) {
        if (item.is_array() || item.is_object()) s.scalarItems = false;
        Value(item, path + "/*", key);
      }
      return;
    }
    s.forms.insert(DescribeForm(f, v));
  }

  std::map<std::string, Seen> seen_;
  std::map<std::string, std::size_t> objects_;  // path -> how many objects stood there
  std::size_t next_ = 0;
};

}  // namespace

Json AnswerForms(const std::vector<const Json*>& group) {
  Collector c;
  for (const Json* t : group) c.Object(*t, "", true);
  return c.Result();
}

}  // namespace dkgvec::dkgtrace
