#include "known_answer/compare/own_report.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "known_answer/accumulate/ordered_run.h"
#include "known_answer/accumulate/progress_bar.h"
#include "known_answer/program/run_plan.h"
#include "known_answer/report/bounded_json.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

// Members an entry keeps whatever GOT holds: those that pair it with GOT's entries (by t and n,
// or by master seed for a mislabelled one) and the parties' list, by which parties are paired.
constexpr const char* kEntryKeys[] = {"t", "n", "master_seed_hex", "parties"};
constexpr const char* kPartyKey = "party_id";

// One configuration of GOT outside the run plan, and the members GOT's entries of it hold.
struct Wanted {
  Configuration c;
  std::set<std::string> entry;
  std::set<std::string> party;
};

// GOT's configurations that the run plan lacks, each once, in GOT's order; only entries that
// have an integer t and n in 1 <= t < n <= kMaxN.
std::vector<Wanted> outOfPlan(const Json& got) {
  std::vector<Wanted> out;
  if (!got.is_object() || !got.contains("entries") || !got.at("entries").is_array()) return out;
  for (const Json& e : got.at("entries")) {
    if (!e.is_object() || !e.contains("t") || !e.contains("n")) continue;
    if (!e.at("t").is_number_integer() || !e.at("n").is_number_integer()) continue;
    const int64_t t = e.at("t").get<int64_t>(), n = e.at("n").get<int64_t>();
    if (!ConfigurationInRange(t, n)) continue;
    const auto same = [&](const auto& c) { return c.t == t && c.n == n; };
    if (std::any_of(kat::kCases.begin(), kat::kCases.end(), same)) continue;
    auto w = std::find_if(out.begin(), out.end(), [&](const Wanted& x) { return same(x.c); });
    if (w == out.end()) {
      Wanted fresh;
      fresh.c = {static_cast<int>(t), static_cast<int>(n)};
      w = out.insert(out.end(), std::move(fresh));
    }
    for (auto it = e.begin(); it != e.end(); ++it) w->entry.insert(it.key());
    if (!e.contains("parties") || !e.at("parties").is_array()) continue;
    for (const Json& q : e.at("parties"))
      if (q.is_object())
        for (auto it = q.begin(); it != q.end(); ++it) w->party.insert(it.key());
  }
  return out;
}

// The members of obj that are wanted or that keep names, in obj's order; trimmed is set when
// any other was left out.
template <class Keep>
Json keptOf(const Json& obj, const std::set<std::string>& wanted, const Keep& keep, bool& trimmed) {
  Json out = Json::object();
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (wanted.count(it.key()) || keep(it.key()))
      out[it.key()] = it.value();
    else
      trimmed = true;
  }
  return out;
}

// The entry with only the members GOT's entries of its configuration hold (and those that pair
// them), as a copy: made after the whole entry and before it is freed, what is kept does not
// stand scattered among the freed members of every entry, which left the heaps too fragmented to
// give pages back without faulting them in again (a ninth of the CPU time at n up to 64).
Json trimmedCopy(const Json& entry, const Wanted& w, bool& trimmed) {
  const auto pairing = [](const std::string& k) {
    return std::find(std::begin(kEntryKeys), std::end(kEntryKeys), k) != std::end(kEntryKeys);
  };
  const auto partyId = [](const std::string& k) { return k == kPartyKey; };
  Json out = Json::object();
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (it.key() == "parties") {
      // Party by party, never the whole list: its copy would be the entry's every hash.
      Json& parties = out["parties"] = Json::array();
      for (const Json& q : it.value()) parties.push_back(keptOf(q, w.party, partyId, trimmed));
    } else if (w.entry.count(it.key()) || pairing(it.key())) {
      out[it.key()] = it.value();
    } else {
      trimmed = true;
    }
  }
  return out;
}

// "the feldvec report computed in-process, with the entries (1, 2), (2, 4) of GOT outside its
// run plan", naming the first few.
std::string labelOf(const std::string& own, const std::vector<Wanted>& extra, bool trimmed) {
  std::string label = own + (extra.size() == 1 ? ", with the entry" : ", with the entries");
  constexpr std::size_t kNamed = 6;  // configurations named in the label, of any number
  for (std::size_t i = 0; i < extra.size() && i < kNamed; ++i)
    label += errors::Sprintf("%s (%d, %d)", i ? "," : "", extra[i].c.t, extra[i].c.n);
  if (extra.size() > kNamed) label += errors::Sprintf(" and %zu more", extra.size() - kNamed);
  label += " of GOT outside its run plan";
  if (trimmed) label += " (of their members, those GOT holds)";
  return label;
}

// The entries of extra, each trimmed, appended to entries in extra's order.
errors::Error computeEntries(Protocol p, const std::vector<Wanted>& extra,
                             const OwnReportOptions& options, Json& entries, bool& trimmed) {
  std::vector<Configuration> order;
  double weight = 0;
  for (const Wanted& w : extra) order.push_back(w.c), weight += EntryCost(w.c);
  std::optional<ProgressBar> bar;
  if (options.progress) bar.emplace(*options.progress, order.size(), weight);
  // Each entry trimmed on the thread that computed it; trimmedOne[k] written by that thread only.
  std::vector<std::optional<Json>> made(order.size());
  std::vector<char> trimmedOne(order.size(), 0);
  OrderedRun run;
  run.compute = [&](std::size_t k, const kat::ParallelFor& parties) {
    errors::Result<Json> e = ReportEntry(p, order[k].t, order[k].n, parties);
    if (!e.ok()) return e.error();
    bool any = false;
    made[k] = trimmedCopy(e.value(), extra[k], any);
    trimmedOne[k] = any;
    return errors::Error();
  };
  run.take = [&](std::size_t k) {
    entries.push_back(std::move(*made[k]));
    made[k].reset();
    trimmed = trimmed || trimmedOne[k];
    return errors::Error();
  };
  if (bar) run.computed = [&](std::size_t k) { bar->Done(EntryCost(order[k])); };
  errors::Error e = RunInOrder(order, options.jobs, run);
  if (bar) bar->Finish();
  return e;
}

}  // namespace

errors::Result<OwnReport> OwnReportFor(Protocol p, const Json& got, bool gotIsShaped,
                                       const OwnReportOptions& options) {
  const std::string own = "the " + std::string(Info(p).name) + " report computed in-process";
  DKGVEC_TRY_ASSIGN(std::string text, OwnReportText(p));
  DKGVEC_TRY_ASSIGN(Json json, kat::ParseInput(text, own));
  // Only for a GOT that will be compared: a run per entry is not spent on one to be refused.
  const std::vector<Wanted> extra = gotIsShaped ? outOfPlan(got) : std::vector<Wanted>();
  if (extra.empty()) return OwnReport{own, std::move(text), std::move(json), false};
  bool trimmed = false;
  DKGVEC_TRY(computeEntries(p, extra, options, json.at("entries"), trimmed));
  std::string label = labelOf(own, extra, trimmed);
  return OwnReport{std::move(label), kat::IndentedJSON(json) + "\n", std::move(json), trimmed};
}

}  // namespace dkgvec::dkgtrace
