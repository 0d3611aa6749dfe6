#include "cmd/dkgtrace/report_diff.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

#include "cmd/common/driver.h"

namespace dkgtrace {

using kat::Json;

namespace {

constexpr std::pair<std::string_view, std::string_view> kMembers[] = {
    {"description", "header: free text; nothing depends on it, so it is compared last"},
    {"q", "header: the modulus Q of R"},
    {"n_ring", "header: the degree N of R"},
    {"m", "header: rows of the public matrices, the length of a commitment"},
    {"nvec", "header: length of the secret, share and blind vectors"},
    {"xi", "header: bits dropped when the key is rounded onto 2^18"},
    {"tag_a_hex", "header: the tag whose BLAKE3 keys the stream of A, hex"},
    {"tag_b_hex", "header: the tag whose BLAKE3 keys the stream of B, hex"},
    {"t", "configuration: the threshold t, the number of coefficient vectors"},
    {"n", "configuration: the number of parties n"},
    {"party_id", "party index i"},
    {"master_seed_hex",
     "master seed: BLAKE3(master prefix || constant, 8 bytes BE || t, 4 bytes BE || n, 4 bytes "
     "BE), 32 bytes, hex"},
    {"seed_hex",
     "party seed: BLAKE3(party prefix || master seed || i, 4 bytes BE), 32 bytes, hex; keys the "
     "party's Gaussian stream"},
    {"a_hash_hex",
     "public matrix A: Matrix 8x7 of Poly, NTT form, Montgomery form; SHA-256 of its wire bytes"},
    {"b_hash_hex",
     "public matrix B: Matrix 8x7 of Poly, NTT form, Montgomery form; SHA-256 of its wire bytes"},
    {"commits_hash_hex",
     "commitment C_k (item k): Vector of 8 Poly, NTT form, plain; SHA-256 of its wire bytes"},
    {"commit_digest_hex",
     "commit digest: BLAKE3 over the wire bytes of C_0..C_{t-1} in order, 32 bytes, hex (not "
     "SHA-256)"},
    {"shares_hash_hex",
     "share for party j (item j): Vector of 7 Poly, coefficient form, sum_k c_k (j+1)^k mod Q; "
     "SHA-256 of its wire bytes"},
    {"blinds_hash_hex",
     "blind for party j (item j): Vector of 7 Poly, coefficient form, sum_k r_k (j+1)^k mod Q; "
     "SHA-256 of its wire bytes"},
    {"secret_share_hash",
     "round-2 secret share: the sum of the shares received, Vector of 7 Poly, coefficient form; "
     "SHA-256 of its wire bytes"},
    {"blind_share_hash",
     "round-2 blind share: the sum of the blinds received, Vector of 7 Poly, coefficient form; "
     "SHA-256 of its wire bytes"},
    {"btilde_hash",
     "rounded public key b~: Vector of 8 Poly shaped for RXi (one row of 256 values in [0, "
     "2^18]), (c + 2^29) >> 30 of 2^-64 INTT(sum of every party's C_0); SHA-256 of its wire bytes"},
    {"b_ped_hash",
     "rounded aggregated commitment: Vector of 8 Poly shaped for RXi (one row of 256 values in "
     "[0, 2^18]), (c + 2^29) >> 30 of 2^-64 INTT(sum of every party's C_0); SHA-256 of its wire "
     "bytes"},
};

std::string join(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "/" + key;
}

std::string where(const std::string& path) { return path.empty() ? "(top level)" : path; }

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

std::optional<std::string> shapeOf(const Json& report, Program p) {
  const bool ped = p == Program::Pedvec;
  Shape s;
  const Json* root = s.object(report, "");
  s.string(root, "", "description");
  for (const char* k : {"q", "n_ring", "m", "nvec", "xi"}) s.integer(root, "", k);
  if (ped) {
    s.string(root, "", "tag_a_hex");
    s.string(root, "", "tag_b_hex");
  }
  const Json* entries = s.array(root, "", "entries");
  if (!entries) return s.problem;
  for (std::size_t e = 0; e < entries->size(); ++e) {
    const std::string ep = "entries/" + std::to_string(e);
    const Json* entry = s.object((*entries)[e], ep);
    const Json* t = s.integer(entry, ep, "t");
    const Json* n = s.integer(entry, ep, "n");
    if (!t || !n) return s.problem;
    // Unsigned values beyond the signed range read as negative and are refused with them.
    const int64_t tv = t->get<int64_t>(), nv = n->get<int64_t>();
    if (tv < 1 || tv >= nv || nv > kMaxParties)
      return errors::Sprintf("%s: t = %s, n = %s, expected 1 <= t < n <= %d", ep.c_str(),
                             t->dump().c_str(), n->dump().c_str(), kMaxParties);
    s.string(entry, ep, "master_seed_hex");
    s.string(entry, ep, "a_hash_hex");
    if (ped) s.string(entry, ep, "b_hash_hex");
    const Json* parties = s.array(entry, ep, "parties");
    if (!parties) return s.problem;
    if (parties->size() != static_cast<std::size_t>(nv))
      return errors::Sprintf("%s/parties: %zu items, expected n = %lld", ep.c_str(),
                             parties->size(), static_cast<long long>(nv));
    for (std::size_t i = 0; i < parties->size(); ++i) {
      const std::string pp = ep + "/parties/" + std::to_string(i);
      const Json* party = s.object((*parties)[i], pp);
      s.integer(party, pp, "party_id");
      s.string(party, pp, "seed_hex");
      s.strings(party, pp, "commits_hash_hex", static_cast<std::size_t>(tv), "t");
      if (ped) s.string(party, pp, "commit_digest_hex");
      s.strings(party, pp, "shares_hash_hex", static_cast<std::size_t>(nv), "n");
      if (ped) s.strings(party, pp, "blinds_hash_hex", static_cast<std::size_t>(nv), "n");
      s.string(party, pp, "secret_share_hash");
      if (ped) {
        s.string(party, pp, "blind_share_hash");
        s.string(party, pp, "b_ped_hash");
      } else {
        s.string(party, pp, "btilde_hash");
      }
      if (s.problem) return s.problem;
    }
  }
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

Group headerGroup(const Json& got, const Json& expected, bool ped) {
  Group g;
  std::vector<std::string> keys = {"q", "n_ring", "m", "nvec", "xi"};
  if (ped) keys.insert(keys.end(), {"tag_a_hex", "tag_b_hex"});
  for (const std::string& k : keys) {
    g.label += (g.label.empty() ? "" : ", ") + k;
    g.items.push_back({k, k, &got.at(k), &expected.at(k)});
  }
  return g;
}

Group entryMembers(const Json& got, const Json& expected, const std::string& ep,
                   std::initializer_list<const char*> keys) {
  Group g;
  for (const char* k : keys) {
    g.label += (g.label.empty() ? ep + "/" : ", ") + std::string(k);
    g.items.push_back({ep + "/" + k, k, &got.at(k), &expected.at(k)});
  }
  return g;
}

// One member of every party, and every item of it when it is a list.
Group partyMembers(const Json& got, const Json& expected, const std::string& ep, const char* key) {
  Group g;
  const Json& gp = got.at("parties");
  const Json& xp = expected.at("parties");
  const bool list = xp.at(0).at(key).is_array();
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
  return g;
}

std::string shortValue(const Json& v) {
  std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (s.size() > 100) s = s.substr(0, 97) + "...";
  return s;
}

// Where the trace of the entry shows the object behind a member, and what it is computed from.
std::string tracePlace(const MemberDiff& d, bool ped) {
  const std::string p = std::to_string(d.party), k = std::to_string(d.item);
  const std::string parties = "parties/" + p + "/", round2 = "round2/" + p + "/";
  if (d.member == "master_seed_hex") return "master_seed_hex";
  if (d.member == "seed_hex")
    return parties + "seed_hex, and its stream at " + parties + "stream_head_hex";
  if (d.member == "a_hash_hex")
    return "matrices/0: key_hex, stream_head_hex, sampler_stats, wire_hex";
  if (d.member == "b_hash_hex")
    return "matrices/1: key_hex, stream_head_hex, sampler_stats, wire_hex";
  if (d.member == "commits_hash_hex")
    return parties + "commits_wire_hex/" + k + ", computed from " + parties + "c_coeffs/" + k +
           (ped ? " and " + parties + "r_coeffs/" + k + " with matrices/0 and matrices/1"
                : " with matrices/0");
  if (d.member == "commit_digest_hex") return parties + "commits_wire_hex (all t, in order)";
  if (d.member == "shares_hash_hex")
    return parties + "shares_wire_hex/" + k + ", computed from " + parties + "c_coeffs";
  if (d.member == "blinds_hash_hex")
    return parties + "blinds_wire_hex/" + k + ", computed from " + parties + "r_coeffs";
  if (d.member == "secret_share_hash")
    return round2 + "secret_share_wire_hex, the sum of parties/*/shares_wire_hex/" + p;
  if (d.member == "blind_share_hash")
    return round2 + "blind_share_wire_hex, the sum of parties/*/blinds_wire_hex/" + p;
  if (d.member == "btilde_hash")
    return round2 + "btilde_wire_hex, computed from parties/*/commits_wire_hex/0";
  if (d.member == "b_ped_hash")
    return round2 + "b_ped_wire_hex, computed from parties/*/commits_wire_hex/0";
  return {};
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
Program lookalike(const Json& report) {
  return report.is_object() && report.contains("tag_a_hex") ? Program::Pedvec : Program::Feldvec;
}

}  // namespace

std::string_view DescribeMember(std::string_view member) {
  for (const auto& [name, text] : kMembers)
    if (name == member) return text;
  return {};
}

std::optional<std::string> ShapeProblem(const Json& report, Program p) {
  std::optional<std::string> problem = shapeOf(report, p);
  if (problem && lookalike(report) != p)
    *problem += " (this looks like a " + std::string(ProgramName(lookalike(report))) + " report)";
  return problem;
}

std::string OwnReportText(Program p) {
  Json report = Header(p);
  Json entries = Json::array();
  for (const kat::Case& c : kat::kCases) entries.push_back(RunEntry(p, c.t, c.n));
  report["entries"] = std::move(entries);
  return kat::IndentedJSON(report) + "\n";
}

std::optional<std::string> FirstDifferingPath(const Json& a, const Json& b) {
  struct Walk {
    static std::optional<std::string> go(const Json& a, const Json& b, const std::string& path) {
      if (a.is_object() && b.is_object()) {
        auto ia = a.begin(), ib = b.begin();
        for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
          if (ia.key() != ib.key()) return join(path, ia.key());
          if (auto d = go(ia.value(), ib.value(), join(path, ia.key()))) return d;
        }
        if (ia != a.end()) return join(path, ia.key());
        if (ib != b.end()) return join(path, ib.key());
        return std::nullopt;
      }
      if (a.is_array() && b.is_array()) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i)
          if (auto d = go(a[i], b[i], join(path, std::to_string(i)))) return d;
        if (a.size() != b.size()) return join(path, std::to_string(n));
        return std::nullopt;
      }
      if (a == b) return std::nullopt;
      return where(path);
    }
  };
  return Walk::go(a, b, "");
}

Comparison CompareReports(const Json& got, const Json& expected, Program p) {
  const bool ped = p == Program::Pedvec;
  Comparison c;
  Comparer cmp(c);
  cmp.run(headerGroup(got, expected, ped), -1);

  const Json& ge = got.at("entries");
  const Json& xe = expected.at("entries");
  for (std::size_t e = 0; e < xe.size(); ++e) {
    const Json& g = ge.at(e);
    const Json& x = xe.at(e);
    const std::string ep = "entries/" + std::to_string(e);
    const std::size_t agreedBefore = c.agreeing.size();
    const int ei = static_cast<int>(e);
    if (cmp.run(entryMembers(g, x, ep, {"t", "n"}), ei)) {
      c.notes.push_back(ep + ": t or n differ, so its other members were not compared");
      continue;
    }
    cmp.run(partyMembers(g, x, ep, "party_id"), ei);
    cmp.run(entryMembers(g, x, ep, {"master_seed_hex"}), ei);
    cmp.run(partyMembers(g, x, ep, "seed_hex"), ei);
    cmp.run(entryMembers(g, x, ep, {"a_hash_hex"}), ei);
    if (ped) cmp.run(entryMembers(g, x, ep, {"b_hash_hex"}), ei);
    cmp.run(partyMembers(g, x, ep, "commits_hash_hex"), ei);
    if (ped) cmp.run(partyMembers(g, x, ep, "commit_digest_hex"), ei);
    cmp.run(partyMembers(g, x, ep, "shares_hash_hex"), ei);
    if (ped) cmp.run(partyMembers(g, x, ep, "blinds_hash_hex"), ei);
    cmp.run(partyMembers(g, x, ep, "secret_share_hash"), ei);
    if (ped) cmp.run(partyMembers(g, x, ep, "blind_share_hash"), ei);
    cmp.run(partyMembers(g, x, ep, ped ? "b_ped_hash" : "btilde_hash"), ei);
    if (!cmp.found()) {
      // A whole entry that agrees is one line.
      c.agreeing.resize(agreedBefore);
      c.agreeing.push_back(errors::Sprintf("%s (t=%d, n=%d): every member", ep.c_str(),
                                           x.at("t").get<int>(), x.at("n").get<int>()));
    }
  }
  Group description;
  description.label = "description";
  description.items.push_back(
      {"description", "description", &got.at("description"), &expected.at("description")});
  cmp.run(description, -1);
  return c;
}

int Diff(Program p, const std::string& gotPath, const std::optional<std::string>& expectedPath,
         std::ostream& out, std::ostream& err) {
  const std::string name(ProgramName(p));
  auto fail = [&](const std::string& msg) {
    err << "dkgtrace diff: " << msg << "\n";
    return 2;
  };
  errors::Result<std::string> gotText = readFile(gotPath);
  if (!gotText.ok()) return fail(gotText.error().Text());
  errors::Result<std::string> expectedText =
      expectedPath ? readFile(*expectedPath) : errors::Result<std::string>(OwnReportText(p));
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
    const std::string place = tracePlace(d, p == Program::Pedvec);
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
