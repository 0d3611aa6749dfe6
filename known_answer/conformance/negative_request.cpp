/*
 * Builds two documents from one protocol's negative vectors: a request with the messages a
 * receiver gets, and the expected answers for the judge. requestOf walks the test groups and then
 * the multi-receiver tests; each returns its part of the request and appends its answers to one
 * shared list. Both take their honest runs from a single HonestRuns and apply each recipe to a
 * fresh copy of the receiver's inputs. Results, blame and hashes are copied from the vectors,
 * while the messages are computed here. The first error from a run or a recipe ends the whole
 * build.
 */
#include "known_answer/conformance/negative_request.h"

#include <list>

#include "dkgvec/version.h"
#include "known_answer/conformance/conformance_files.h"
#include "known_answer/feldman/feldman_run.h"
#include "known_answer/negative/equivocation.h"
#include "known_answer/negative/negative_vectors.h"
#include "known_answer/negative/second_opening.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/programs/programs.h"
#include "known_answer/run/entry_run.h"
#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::dkgtrace {

namespace {

namespace pu = protocols::utils;
using kat::Json;
using negative::Object;

std::string wireHex(const pu::PolyVector& v) {
  buffer::BytesSink sink;
  // A failed write panics instead of returning an error, so callers can use the hex directly while
  // they build JSON.
  if (buffer::IOResult r = v.WriteTo(sink); r.err) errors::Panic(r.err.Text());
  return hash::Hex(sink.bytes);
}

// The object as the receiver has it: its wire hex (a list of one per commitment vector for the
// commitments), the bytes a recipe step changed where it changed them, or null when it does
// not arrive.
Json objectJSON(const protocols::common::ReceivedMessages& in, const negative::WireBytes& wire,
                int sender, Object o) {
  if (o == Object::Commitments) {
    const auto it = in.Commits.find(sender);
    // A sender without an entry gives null, not an empty list, because the request text defines
    // null as an object that does not arrive.
    if (it == in.Commits.end()) return nullptr;
    Json list = Json::array();
    for (std::size_t k = 0; k < it->second.size(); ++k)
      list.push_back(
          hash::Hex(negative::ReceivedBytes(in, wire, {sender, o, static_cast<int>(k)})));
    return list;
  }
  const auto& map = o == Object::Share ? in.Shares : in.Blinds;
  if (!map.contains(sender)) return nullptr;
  // Shares and blinds are single objects, so -1 stands where a commitment vector's index would.
  return hash::Hex(negative::ReceivedBytes(in, wire, {sender, o, -1}));
}

// Both the honest messages and the changed ones are named through here. The names must agree,
// since a test's member replaces the group's member of the same name.
std::string memberOf(Object o) { return std::string(negative::ObjectName(o)) + "_wire_hex"; }

// The recipe's steps, read back from the file's JSON.
errors::Result<std::vector<negative::Mutation>> recipeOf(const Json& steps) {
  std::vector<negative::Mutation> recipe;
  // Steps keep the file's order, and the first one that cannot be read fails the whole recipe.
  for (const Json& step : steps) {
    DKGVEC_TRY_ASSIGN(negative::Mutation m, negative::MutationFromJSON(step));
    recipe.push_back(m);
  }
  return recipe;
}

// One member per object the recipe changes, in full bytes as the receiver has it after the
// recipe, grouped by sender in the order first changed.
Json changedMessages(const std::vector<negative::Mutation>& recipe,
                     const protocols::common::ReceivedMessages& in,
                     const negative::WireBytes& wire) {
  Json changed = Json::array();
  // A member is written just for what the recipe touched: a missing member means the honest
  // message stands, while a null one means it does not arrive. Objects touched in the order sender
  // 2, sender 0, sender 2 give two entries, 2 and then 0.
  for (const negative::Touched& c : negative::TouchedByRecipe(recipe)) {
    Json* m = nullptr;
    for (Json& e : changed)
      if (e.at("sender").get<int>() == c.sender) m = &e;
    if (m == nullptr) {
      changed.push_back({{"sender", c.sender}});
      // The pointer is taken after push_back, which may move the elements of the list, and it is
      // used before the next one is added.
      m = &changed.back();
    }
    (*m)[memberOf(c.object)] = objectJSON(in, wire, c.sender, c.object);
  }
  return changed;
}

// The honest runs of the files' entries, each run once, and what the recipes add: the second
// opening (Pedersen) and the equivocation, which depend on the public matrices only.
template <class P>
class HonestRuns {
 public:
  // Returns the stored run for this t and n, or sets one up, plays round 1 and stores it. The run
  // stays owned by this object, so the pointer must not outlive it. A run that fails is not
  // stored.
  errors::Result<const kat::EntryRun<P>*> Of(int t, int n) {
    for (const kat::EntryRun<P>& r : runs_)
      if (r.t == t && r.n == n) return &r;
    DKGVEC_TRY_ASSIGN(kat::EntryRun<P> run, kat::Setup<P>(t, n));
    DKGVEC_TRY(kat::Round1(run));
    // Done once, while no run is stored yet. Later runs with another t or n reuse the same deltas,
    // which relies on their having the same public matrices.
    if (runs_.empty()) {
      const auto matrices = P::Matrices(run.sessions[0]);
      const ring::Ring& R = *run.params.R;
      // A second opening is searched for only when there is a second matrix; otherwise delta_
      // keeps its initial share and blind.
      if (matrices.size() > 1) {
        DKGVEC_TRY_ASSIGN(opening_, negative::FindSecondOpening(R, *matrices[0], *matrices[1]));
        // delta_ points into this object's own members, so a copied or moved HonestRuns would
        // still point into the old one. Pass it by reference.
        delta_.share = &opening_.shareDelta;
        delta_.blind = &opening_.blindDelta;
      }
      equivocation_ = negative::MakeEquivocation(R, *matrices[0]);
      delta_.equivocationShare = &equivocation_.g;
      delta_.equivocationCommitment = &equivocation_.aTimesG;
    }
    runs_.push_back(std::move(run));
    return &runs_.back();
  }
  // Filled by the first successful Of, so call that first, as both request builders do.
  const negative::OpeningDelta& Delta() const { return delta_; }

 private:
  std::list<kat::EntryRun<P>> runs_;  // a list: the pointers handed out stay valid
  negative::SecondOpening opening_;
  negative::Equivocation equivocation_;
  negative::OpeningDelta delta_;
};

// Which rule decides the test's verdict, for the judge: "protocol", or "hardening" with the
// check's flag. Files without rules give none.
void ruleOf(const Json& test, Json& expected) {
  // CheckExpected reads these two names back and refuses the rule hardening without its flag.
  for (const char* key : {"rule", "hardening_check"})
    if (test.contains(key)) expected[key] = test.at(key);
}

// Every sender's round-1 output of a run, as wire bytes in hex.
template <class P>
Json round1JSON(const kat::EntryRun<P>& run, int n) {
  Json round1 = Json::array();
  for (int s = 0; s < n; ++s) {
    const auto& o = run.round1[static_cast<std::size_t>(s)];
    Json r;
    r["sender"] = s;
    Json commits = Json::array(), shares = Json::array(), blinds = Json::array();
    for (const pu::PolyVector& c : o.Commits) commits.push_back(wireHex(c));
    // The position in the list is the receiver: entry j is what sender s made for receiver j, its
    // own share included.
    for (int j = 0; j < n; ++j) {
      shares.push_back(wireHex(o.Shares.at(j)));
      // The test is made at compile time because a round-1 output type without Blinds would not
      // compile here otherwise.
      if constexpr (requires { o.Blinds; }) blinds.push_back(wireHex(o.Blinds.at(j)));
    }
    r["commitments_wire_hex"] = std::move(commits);
    r["shares_wire_hex"] = std::move(shares);
    // Left out for other protocols, so that no empty list suggests blinds that were lost.
    if (P::kProgram.protocol == kat::Protocol::Pedersen) r["blinds_wire_hex"] = std::move(blinds);
    round1.push_back(std::move(r));
  }
  return round1;
}

// One group's request (the receiver, the honest messages, each test's changed ones), with the
// expected answer of each of its tests appended to expected.
template <class P>
errors::Result<Json> groupRequest(const Json& g, HonestRuns<P>& runs, Json& expected) {
  const std::string program(P::kProgram.name);
  std::vector<Object> objects = {Object::Share};
  // Without this condition the other protocols would get a blind member of null, which would read
  // as a message that does not arrive.
  if (P::kProgram.protocol == kat::Protocol::Pedersen) objects.push_back(Object::Blind);
  objects.push_back(Object::Commitments);
  const int t = g.at("t").get<int>(), n = g.at("n").get<int>();
  const int j = g.at("receiver").get<int>();
  DKGVEC_TRY_ASSIGN(const kat::EntryRun<P>* run, runs.Of(t, n));
  // Kept unchanged for the whole group: the group's messages are written from it, and each test
  // copies it before its recipe runs.
  const protocols::common::ReceivedMessages honest = kat::InputsFor(*run, j);
  Json group;
  group["t"] = t;
  group["n"] = n;
  group["receiver"] = j;
  Json messages = Json::array();
  for (int s = 0; s < n; ++s) {
    Json m;
    m["sender"] = s;
    // The empty WireBytes says that no bytes were changed, so these are the honest encodings.
    for (Object o : objects) m[memberOf(o)] = objectJSON(honest, {}, s, o);
    messages.push_back(std::move(m));
  }
  group["messages"] = std::move(messages);
  Json tests = Json::array();
  for (const Json& test : g.at("tests")) {
    DKGVEC_TRY_ASSIGN(const std::vector<negative::Mutation> recipe, recipeOf(test.at("recipe")));
    protocols::common::ReceivedMessages in = honest;
    // Holds bytes that a recipe step changed directly. It starts empty for each test and must go
    // to changedMessages together with in, or such a change would be missing from the request.
    negative::WireBytes wire;
    DKGVEC_TRY(negative::ApplyRecipe(recipe, in, wire, runs.Delta()));
    // The request side gets the id and the messages alone; the verdict and the hashes go into e,
    // so the request does not give the answer away.
    tests.push_back({{"tc_id", test.at("tc_id")}, {"messages", changedMessages(recipe, in, wire)}});

    Json e;
    e["tc_id"] = test.at("tc_id");
    e["result"] = test.at("result");
    e["blamed_sender"] = test.at("blamed_sender");
    // These depend on the verdict, so they are copied only where the vector has them, while result
    // and blamed_sender above must be present.
    for (const char* key :
         {"first_failure", "secret_share_sha256", "blind_share_sha256", "rounded_key_sha256"})
      if (test.contains(key)) e[key] = test.at(key);
    ruleOf(test, e);
    // Tells a reader of a failure where to look, for example "tc_id 7 (t=2 n=3 receiver 1)"
    // followed by the vector's comment. JudgeOnlyMember lists about, so no response has to answer
    // it.
    e["about"] = errors::Sprintf("kat/%s-negative.json tc_id %d (t=%d n=%d receiver %d): %s",
                                 program.c_str(), test.at("tc_id").get<int>(), t, n, j,
                                 test.at("comment").get<std::string>().c_str());
    expected.push_back(std::move(e));
  }
  group["tests"] = std::move(tests);
  return group;
}

// A multi-receiver test's request, with its expected answer appended to expected.
template <class P>
errors::Result<Json> multiReceiverRequest(const Json& test, HonestRuns<P>& runs, Json& expected) {
  const std::string program(P::kProgram.name);
  const int t = test.at("t").get<int>(), n = test.at("n").get<int>();
  DKGVEC_TRY_ASSIGN(const kat::EntryRun<P>* run, runs.Of(t, n));
  // The honest output is written once per test; what differs for a receiver stands under
  // receivers.
  Json round1 = round1JSON<P>(*run, n);
  Json receivers = Json::array(), expectedReceivers = Json::array();
  for (const Json& rj : test.at("receivers")) {
    const int j = rj.at("receiver").get<int>();
    DKGVEC_TRY_ASSIGN(const std::vector<negative::Mutation> recipe, recipeOf(rj.at("recipe")));
    // Each receiver starts from its own honest inputs, so one sender can show different messages
    // to different receivers in the same test.
    protocols::common::ReceivedMessages in = kat::InputsFor(*run, j);
    // This call takes no WireBytes, so changedMessages below gets an empty one and encodes the
    // messages from in.
    DKGVEC_TRY(negative::ApplyRecipe(recipe, in, runs.Delta()));
    receivers.push_back({{"receiver", j}, {"messages", changedMessages(recipe, in, {})}});
    Json e;
    // The same members as in a group's test, with commitments_seen added so that the views of the
    // receivers can be compared.
    for (const char* key :
         {"receiver", "result", "blamed_sender", "first_failure", "commitments_seen",
          "secret_share_sha256", "blind_share_sha256", "rounded_key_sha256"})
      if (rj.contains(key)) e[key] = rj.at(key);
    expectedReceivers.push_back(std::move(e));
  }
  Json request = {{"tc_id", test.at("tc_id")},
                  {"t", t},
                  {"n", n},
                  {"round1", std::move(round1)},
                  {"receivers", std::move(receivers)}};
  Json e;
  e["tc_id"] = test.at("tc_id");
  e["receivers"] = std::move(expectedReceivers);
  // Read with at and no test for presence: every multi-receiver vector must carry all of them.
  for (const char* key : {"commitments_agree", "rounded_keys_agree", "dealt_secret_sha256",
                          "subsets", "distinct_secrets"})
    e[key] = test.at(key);
  ruleOf(test, e);
  e["about"] = errors::Sprintf("kat/%s-negative.json tc_id %d (t=%d n=%d, every receiver): %s",
                               program.c_str(), test.at("tc_id").get<int>(), t, n,
                               test.at("comment").get<std::string>().c_str());
  expected.push_back(std::move(e));
  return request;
}

template <class P>
errors::Result<RequestPair> requestOf(const Json& doc) {
  RequestPair out;
  // Both names refer into out, so what is built through them is what is returned.
  Json& rq = out.request;
  Json& ex = out.expected;
  for (Json* d : {&rq, &ex}) {
    (*d)["kind"] = "negative";
    (*d)["program"] = P::kProgram.name;
    (*d)["generator"] = "dkgtrace prompt";
    (*d)["generator_version"] = dkgvec::kVersion;
    (*d)["format_version"] = kConformanceFormatVersion;
  }
  // The one-line reason of every hardening check, for validate's summary of what a failing
  // implementation lacks.
  if (doc.contains("hardening_checks")) ex["hardening_checks"] = doc.at("hardening_checks");
  // This text names the members an answer must have and explains null. A member renamed or added
  // in groupRequest or multiReceiverRequest has to be changed here too.
  rq["request"] =
      "For every test, run round 2 of the group's receiver on the messages it is sent: the "
      "group's messages, each sender's members replaced by those the test gives for it (null: "
      "that object does not arrive). Write one response test per tc_id: result (valid or "
      "invalid), blamed_sender (null when valid), first_failure when invalid (the check that "
      "finds the first fault, its sender and object, as kat/README.md names them), and when "
      "valid the SHA-256 of the results (secret_share_sha256, blind_share_sha256 for pedvec, "
      "rounded_key_sha256); each test's answer lists every member and its form. A "
      "multi-receiver test gives every sender's round-1 output (its commitments, and its share "
      "and blind for each receiver) and, per receiver, the messages changed for it: run round 2 "
      "of every receiver and write, per receiver, the same members and commitments_seen (per "
      "sender the SHA-256 of the commitments it received, one after another with no count, and "
      "for pedvec their commit digest), then commitments_agree, rounded_keys_agree, "
      "dealt_secret_sha256 (the secret the honest secret shares reconstruct), subsets (every "
      "t-subset of receivers in lexicographic order, the SHA-256 of the secret its secret "
      "shares reconstruct at 0, is_dealt_secret) and distinct_secrets.";
  // Copied from the vectors, not counted from the lists built below.
  rq["number_of_tests"] = doc.at("number_of_tests");
  Json groups = Json::array();
  // Takes the answers of the groups first and of the multi-receiver tests after them.
  // CheckExpected refuses a tc_id that occurs twice in a list, so ids must differ across both
  // kinds.
  Json expectedTests = Json::array();
  // Shared by both loops, so a t and n that occur in groups and in multi-receiver tests are run
  // once.
  HonestRuns<P> runs;
  for (const Json& g : doc.at("test_groups")) {
    DKGVEC_TRY_ASSIGN(Json group, groupRequest<P>(g, runs, expectedTests));
    groups.push_back(std::move(group));
  }
  rq["test_groups"] = std::move(groups);
  Json multi = Json::array();
  // A file without this member yields an empty list, so the request has multi_receiver_tests in
  // either case.
  for (const Json& test : doc.value("multi_receiver_tests", Json::array())) {
    DKGVEC_TRY_ASSIGN(Json request, multiReceiverRequest<P>(test, runs, expectedTests));
    multi.push_back(std::move(request));
  }
  rq["multi_receiver_tests"] = std::move(multi);
  ex["tests"] = std::move(expectedTests);
  return out;
}

}  // namespace

errors::Result<RequestPair> NegativeRequest(kat::Protocol p) {
  DKGVEC_TRY_ASSIGN(const Json doc, negative::NegativeVectors(p));
  // The protocol is known only at run time, while requestOf needs it as a type. The lambda's
  // unnamed argument carries nothing but that type.
  return WithProtocol(p,
                      [&]<class P>(P) -> errors::Result<RequestPair> { return requestOf<P>(doc); });
}

}  // namespace dkgvec::dkgtrace
