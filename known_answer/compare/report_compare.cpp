#include "known_answer/compare/report_compare.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <unordered_map>

#include "known_answer/compare/json_path.h"
#include "known_answer/report/report_members.h"
#include "ringlib/utils/errors/errors.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

using kat::Level;
using kat::Member;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Hex text and lists of it, regardless of case. The shape check has made every hex member a
// text or a list of texts; anything else is returned as it is.
Json folded(const Json& v) {
  if (v.is_string()) return lower(v.get<std::string>());
  if (!v.is_array()) return v;
  Json out = Json::array();
  for (const Json& e : v) out.push_back(e.is_string() ? Json(lower(e.get<std::string>())) : e);
  return out;
}

struct Item {
  std::string path;
  std::string member;
  const Json* got;
  const Json* expected;
  bool hex;
  int party = -1;
  int item = -1;
};

struct Group {
  std::string label;
  std::vector<Item> items;
};

// Compares the groups in the order given, keeping every difference and, up to the first one,
// what agreed. Only a value that differs ends what agrees: GOT's entries that match none are
// paired off before any value is compared.
class Comparer {
 public:
  explicit Comparer(Comparison& c) : c_(c) {}
  bool found() const { return !c_.diffs.empty(); }

  bool run(const Group& g, int entry) {
    if (g.items.empty()) return false;
    bool any = false;
    std::size_t agreeBefore = 0;
    for (const Item& it : g.items) {
      ++c_.compared;
      const bool same = *it.got == *it.expected;
      if (same || (it.hex && folded(*it.got) == *it.expected)) {
        if (!same) c_.caseOnly.push_back(it.path);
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
                 : rows[i]->step < entriesStep   ? s.before
                                                 : s.after;
    if (i == 0 || rows[i]->step != rows[i - 1]->step) list.emplace_back();
    list.back().push_back(rows[i]);
  }
  return s;
}

bool isHex(const Member& m) { return m.form == kat::Form::Hex || m.form == kat::Form::Hashes; }

// One pair of entries (or the two reports' headers, with ep empty), and for the parties which
// of GOT's is compared with each of EXPECTED's (-1: none).
struct Scope {
  const Json& got;
  const Json& expected;
  std::string ep;  // GOT's path of the entry
  std::vector<int> gotParty;
};

// One group: entry-level members as they stand, party-level ones for every party and every
// item of a list. What GOT lacks goes to notCompared.
Group groupOf(const Scope& s, const std::vector<const Member*>& rows, Comparison& c) {
  Group g;
  const std::string prefix = s.ep.empty() ? "" : s.ep + "/";
  for (const Member* m : rows) {
    const std::string key(m->name);
    if (m->level != Level::Party) {
      if (!s.got.contains(key)) {
        c.notCompared.push_back(prefix + key);
        continue;
      }
      g.label += (g.label.empty() ? prefix : ", ") + key;
      g.items.push_back({prefix + key, key, &s.got.at(key), &s.expected.at(key), isHex(*m)});
      continue;
    }
    const bool list = m->form == kat::Form::Hashes;
    g.label = prefix + "parties/*/" + key + (list ? "/*" : "");
    const Json& xp = s.expected.at("parties");
    std::size_t absent = 0;
    for (std::size_t i = 0; i < xp.size(); ++i) {
      const int k = s.gotParty.empty() ? -1 : s.gotParty[i];
      const Json* gp = k < 0 ? nullptr : &s.got.at("parties").at(static_cast<std::size_t>(k));
      if (!gp || !gp->contains(key)) {
        ++absent;
        continue;
      }
      const std::string pp = prefix + "parties/" + std::to_string(k) + "/" + key;
      const Json& gv = gp->at(key);
      const Json& xv = xp.at(i).at(key);
      if (!list) {
        g.items.push_back({pp, key, &gv, &xv, isHex(*m), static_cast<int>(i)});
        continue;
      }
      for (std::size_t j = 0; j < xv.size(); ++j)
        g.items.push_back({pp + "/" + std::to_string(j), key, &gv.at(j), &xv.at(j), true,
                           static_cast<int>(i), static_cast<int>(j)});
    }
    if (absent == xp.size())
      c.notCompared.push_back(prefix + "parties/*/" + key);
    else if (absent > 0)
      c.notCompared.push_back(errors::Sprintf("%sparties/*/%s of %zu of the %zu parties",
                                              prefix.c_str(), key.c_str(), absent, xp.size()));
  }
  return g;
}

// GOT's members that no report of p has, at one level.
void unknownMembers(const Json& obj, const std::string& path, Protocol p, Level level,
                    Comparison& c) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const Member* m = kat::FindMember(p, it.key());
    if (!m || m->level != level) c.unknown.push_back(JoinPath(path, errors::Printable(it.key())));
  }
}

std::string config(const Json& entry) {
  return errors::Sprintf("t=%s, n=%s", entry.at("t").dump().c_str(), entry.at("n").dump().c_str());
}

// EXPECTED's entries by t and n and by master seed, so that pairing GOT's entries with them
// takes time linear in the two lists. EXPECTED has passed the complete shape check: every entry
// has a t and an n in range and a master seed.
class ExpectedEntries {
 public:
  explicit ExpectedEntries(const Json& xe) : xe_(xe) {
    for (std::size_t x = 0; x < xe.size(); ++x) {
      byConfig_[key(xe[x])].push_back(x);
      bySeed_.emplace(xe[x].at("master_seed_hex").get<std::string>(), x);
    }
  }
  const Json& at(std::size_t x) const { return xe_[x]; }
  std::size_t size() const { return xe_.size(); }

  // EXPECTED's entries with g's t and n, in order; g's t and n are integers.
  const std::vector<std::size_t>& withConfig(const Json& g) const {
    static const std::vector<std::size_t> none;
    const auto it = byConfig_.find(key(g));
    return it == byConfig_.end() ? none : it->second;
  }

  // The EXPECTED entry with GOT entry g's master seed. The master seed depends on t and n alone:
  // the entry it names is the one GOT meant.
  std::optional<std::size_t> withSeed(const Json& g) const {
    if (!g.contains("master_seed_hex") || !g.at("master_seed_hex").is_string()) return std::nullopt;
    const auto it = bySeed_.find(lower(g.at("master_seed_hex").get<std::string>()));
    return it == bySeed_.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  // t and n as signed integers: an unsigned value beyond that range (in a GOT entry the shape
  // check then refuses) may share its key with a negative one.
  using Key = std::pair<int64_t, int64_t>;
  static Key key(const Json& e) { return {e.at("t").get<int64_t>(), e.at("n").get<int64_t>()}; }

  const Json& xe_;
  std::map<Key, std::vector<std::size_t>> byConfig_;
  std::unordered_map<std::string, std::size_t> bySeed_;
};

std::optional<std::string> entryMismatch(const Json& gotEntries, std::size_t k,
                                         const ExpectedEntries& xe) {
  if (!gotEntries.is_array() || k >= gotEntries.size()) return std::nullopt;
  const Json& g = gotEntries.at(k);
  const auto integer = [&](const char* key) {
    return g.is_object() && g.contains(key) && g.at(key).is_number_integer();
  };
  if (!integer("t") || !integer("n")) return std::nullopt;
  const auto sameConfig = [&](const Json& x) {
    return x.at("t") == g.at("t") && x.at("n") == g.at("n");
  };
  const std::string head = errors::Sprintf("entries/%zu (%s)", k, config(g).c_str());
  if (const std::optional<std::size_t> x = xe.withSeed(g))
    return sameConfig(xe.at(*x)) ? std::nullopt
                                 : std::optional(errors::Sprintf(
                                       "%s has the master_seed_hex of EXPECTED's entries/%zu (%s): "
                                       "t or n is mislabelled",
                                       head.c_str(), *x, config(xe.at(*x)).c_str()));
  if (!xe.withConfig(g).empty()) return std::nullopt;
  std::string hint;
  if (k < xe.size())
    hint = errors::Sprintf("; at its position EXPECTED has entries/%zu (%s)", k,
                           config(xe.at(k)).c_str());
  return head + ": no entry of EXPECTED has this t and n" + hint;
}

}  // namespace

std::optional<std::string> EntryMismatch(const Json& gotEntries, std::size_t k,
                                         const Json& expectedEntries) {
  return entryMismatch(gotEntries, k, ExpectedEntries(expectedEntries));
}

namespace {

// Which of GOT's entries is compared with each of EXPECTED's (-1: none), by t and n, and which
// of GOT's unpaired entries has its master seed (-1: none).
struct EntryPairs {
  std::vector<int> gotFor;
  std::vector<int> mislabelled;
};

EntryPairs pairEntries(const Json& ge, const ExpectedEntries& xe, std::size_t ordered,
                       Comparison& c) {
  std::vector<int> gotFor(xe.size(), -1);
  std::vector<int> mislabelled(xe.size(), -1);
  // Per t and n, how many of EXPECTED's entries of that t and n are taken: they are taken in
  // their order, so the next one free is the first whose gotFor is still -1.
  std::unordered_map<const std::vector<std::size_t>*, std::size_t> taken;
  // GOT's entries are in EXPECTED's order while the EXPECTED entries they pair with increase:
  // a partial report, or one of entries outside the run plan, stands at other positions without
  // being out of order. Their pairing is noted only once the order is broken. EXPECTED's
  // entries from `ordered` on have no order of their own and are left out of it.
  std::optional<std::size_t> lastMatch;
  std::vector<std::string> pairedElsewhere;
  for (std::size_t k = 0; k < ge.size(); ++k) {
    const Json& g = ge[k];
    const std::string ep = "entries/" + std::to_string(k);
    std::optional<std::size_t> match, repeated;
    const std::vector<std::size_t>& same = xe.withConfig(g);
    std::size_t& used = taken[&same];
    if (used < same.size())
      match = same[used++];
    else if (!same.empty())
      repeated = same.back();
    if (!match && repeated) {
      // EXPECTED's entry of this t and n is taken by an earlier copy in GOT.
      c.unmatched.push_back(errors::Sprintf("%s (%s) repeats entries/%d", ep.c_str(),
                                            config(g).c_str(), gotFor[*repeated]));
      continue;
    }
    if (match) {
      gotFor[*match] = static_cast<int>(k);
      if (*match >= ordered) continue;
      if (lastMatch && *match < *lastMatch) c.entriesReordered = true;
      lastMatch = std::max(lastMatch.value_or(0), *match);
      if (*match != k)
        pairedElsewhere.push_back(errors::Sprintf(
            "%s (%s) is compared with EXPECTED's entries/%zu, which has the same t and n",
            ep.c_str(), config(g).c_str(), *match));
      if (auto m = entryMismatch(ge, k, xe)) c.notes.push_back(*m);
      continue;
    }
    c.unmatched.push_back(
        entryMismatch(ge, k, xe).value_or(ep + ": no entry of EXPECTED has this t and n"));
    if (const std::optional<std::size_t> x = xe.withSeed(g)) mislabelled[*x] = static_cast<int>(k);
  }
  if (c.entriesReordered)
    c.notes.insert(c.notes.begin(), pairedElsewhere.begin(), pairedElsewhere.end());
  return {gotFor, mislabelled};
}

std::string joined(const std::vector<int>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s;
}

// GOT's parties by party_id when their ids are 0..n-1 in some order, else by position.
std::vector<int> pairParties(const Json& g, std::size_t n, const std::string& ep, Comparison& c) {
  if (!g.contains("parties")) return {};
  const Json& gp = g.at("parties");
  std::vector<int> byId(n, -1), order;
  bool ids = true;
  for (std::size_t k = 0; k < gp.size() && ids; ++k) {
    const Json* id = gp[k].contains("party_id") ? &gp[k].at("party_id") : nullptr;
    const int64_t v = id ? id->get<int64_t>() : -1;
    ids = v >= 0 && static_cast<std::size_t>(v) < n && byId[static_cast<std::size_t>(v)] < 0;
    if (ids) byId[static_cast<std::size_t>(v)] = static_cast<int>(k), order.push_back(int(v));
  }
  std::vector<int> byPosition(n);
  for (std::size_t i = 0; i < n; ++i) byPosition[i] = static_cast<int>(i);
  if (!ids) return byPosition;
  if (byId != byPosition) c.partiesReordered = true;
  if (byId != byPosition)
    c.notes.push_back(ep + ": GOT lists the parties in the order party_id " + joined(order) +
                      "; EXPECTED lists them by party index, and they are compared by party_id");
  return byId;
}

// When GOT's parties hold other parties' values, which order matches: judged by the earliest
// member (in order of dependency) that every GOT party has.
void permutedValues(const Scope& s, const std::vector<std::vector<const Member*>>& steps,
                    Comparison& c) {
  if (s.gotParty.empty()) return;
  const Json& gp = s.got.at("parties");
  const Json& xp = s.expected.at("parties");
  for (const auto& rows : steps)
    for (const Member* m : rows) {
      if (m->level != Level::Party || m->object == kat::Object::PartyID) continue;
      const std::string key(m->name);
      if (!std::all_of(gp.begin(), gp.end(), [&](const Json& q) { return q.contains(key); }))
        continue;
      std::vector<int> holds;
      for (std::size_t i = 0; i < xp.size(); ++i) {
        const Json v = folded(gp.at(static_cast<std::size_t>(s.gotParty[i])).at(key));
        int found = -1;
        for (std::size_t x = 0; x < xp.size(); ++x)
          if (xp[x].at(key) == v) found = static_cast<int>(x);
        holds.push_back(found);
      }
      std::vector<int> sorted = holds, identity(holds.size());
      std::sort(sorted.begin(), sorted.end());
      for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<int>(i);
      if (sorted == identity && holds != identity) {
        std::vector<int> matching(holds.size());
        for (std::size_t i = 0; i < holds.size(); ++i)
          matching[static_cast<std::size_t>(holds[i])] = s.gotParty[i];
        c.notes.push_back(s.ep + ": the parties are permuted: GOT's parties " + joined(s.gotParty) +
                          " hold the values of EXPECTED's parties " + joined(holds) + " (by " +
                          key + "); GOT's parties in the order " + joined(matching) +
                          " match EXPECTED's");
      }
      return;
    }
}

}  // namespace

Comparison CompareReports(const Json& got, const Json& expected, Protocol p,
                          std::size_t orderedEntries) {
  const Steps steps = stepsOf(p);
  Comparison c;
  Comparer cmp(c);
  unknownMembers(got, "", p, Level::Header, c);
  const Scope header{got, expected, "", {}};
  for (const auto& rows : steps.before) cmp.run(groupOf(header, rows, c), -1);

  const Json& xe = expected.at("entries");
  const Json noEntries = Json::array();
  const Json& ge = got.contains("entries") ? got.at("entries") : noEntries;
  if (!got.contains("entries")) c.notCompared.push_back("entries");
  const auto [gotFor, mislabelled] = pairEntries(ge, ExpectedEntries(xe), orderedEntries, c);
  for (std::size_t e = 0; e < xe.size(); ++e) {
    const Json& x = xe.at(e);
    if (gotFor[e] < 0) {
      if (got.contains("entries"))
        c.notCompared.push_back(
            mislabelled[e] < 0
                ? errors::Sprintf("entries (%s): no such entry in GOT", config(x).c_str())
                : errors::Sprintf(
                      "entries (%s): GOT's entries/%d would match it, with this t and n",
                      config(x).c_str(), mislabelled[e]));
      continue;
    }
    const Json& g = ge.at(static_cast<std::size_t>(gotFor[e]));
    const std::string ep = "entries/" + std::to_string(gotFor[e]);
    unknownMembers(g, ep, p, Level::Entry, c);
    if (g.contains("parties"))
      for (std::size_t k = 0; k < g.at("parties").size(); ++k)
        unknownMembers(g.at("parties")[k], ep + "/parties/" + std::to_string(k), p, Level::Party,
                       c);
    const Scope scope{g, x, ep, pairParties(g, x.at("parties").size(), ep, c)};
    const std::size_t agreedBefore = c.agreeing.size();
    const std::size_t missingBefore = c.notCompared.size();
    const std::size_t diffsBefore = c.diffs.size();
    for (const auto& rows : steps.entry) cmp.run(groupOf(scope, rows, c), static_cast<int>(e));
    if (c.diffs.size() > diffsBefore) permutedValues(scope, steps.entry, c);
    if (!cmp.found()) {
      // A whole entry that agrees is one line.
      c.agreeing.resize(agreedBefore);
      c.agreeing.push_back(errors::Sprintf("%s (%s): every member%s", ep.c_str(), config(x).c_str(),
                                           c.notCompared.size() > missingBefore ? " present" : ""));
    }
  }
  for (const auto& rows : steps.after) cmp.run(groupOf(header, rows, c), -1);
  return c;
}

}  // namespace dkgvec::dkgtrace
