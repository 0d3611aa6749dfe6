/*
 * Turns a program's negative vectors into two documents: a request holding the messages receivers
 * are sent, and the expected results. For each test group it takes the honest round-1 messages for
 * that receiver, and for each test it applies the recipe to a copy and records just the objects
 * the recipe touched. The tc_id joins a test in the request to its answer in the other document.
 * The run and the second opening are kept from one group to the next while t and n stay the same.
 */
#include "cmd/dkgtrace/negative_request.h"

#include "dkgvec/version.h"
#include "known_answer/feldman/feldman_run.h"
#include "known_answer/negative/negative_vectors.h"
#include "known_answer/negative/second_opening.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/run/entry_run.h"
#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::dkgtrace {

namespace {

namespace pu = protocols::utils;
using kat::Json;
using negative::Object;

// Serializes into memory, so an error from WriteTo is treated as a broken invariant and panics
// instead of being returned.
std::string wireHex(const pu::PolyVector& v) {
  buffer::BytesSink sink;
  if (buffer::IOResult r = v.WriteTo(sink); r.err) errors::Panic(r.err.Text());
  return hash::Hex(sink.bytes);
}

// The object as the receiver has it: its wire hex (a list of one per commitment vector for the
// commitments), or null when it does not arrive.
Json objectJSON(const protocols::common::ReceivedMessages& in, int sender, Object o) {
  if (o == Object::Commitments) {
    const auto it = in.Commits.find(sender);
    // Null and an empty list differ: null means the sender has no entry in the map, while an entry
    // without vectors gives [].
    if (it == in.Commits.end()) return nullptr;
    Json list = Json::array();
    for (const pu::PolyVector& c : it->second) list.push_back(wireHex(c));
    return list;
  }
  // Commitments have returned above, so what is not Share here is Blind.
  const auto& map = o == Object::Share ? in.Shares : in.Blinds;
  const auto it = map.find(sender);
  return it == map.end() ? Json(nullptr) : Json(wireHex(it->second));
}

// Request messages and changed messages both take their member names from here, so a test's member
// replaces the group's member of the same name.
std::string memberOf(Object o) { return std::string(negative::ObjectName(o)) + "_wire_hex"; }

template <class P>
errors::Result<RequestPair> requestOf(const Json& doc) {
  const bool pedersen = P::kProgram.protocol == kat::Protocol::Pedersen;
  RequestPair out;
  Json& rq = out.request;
  Json& ex = out.expected;
  // Both documents open with the same identifying members, in the same order.
  for (Json* d : {&rq, &ex}) {
    (*d)["kind"] = "negative";
    (*d)["program"] = P::kProgram.name;
    (*d)["generator"] = "dkgtrace prompt";
    (*d)["generator_version"] = dkgvec::kVersion;
  }
  rq["request"] =
      "For every test, run round 2 of the group's receiver on the messages it is sent: the "
      "group's messages, each sender's members replaced by those the test gives for it (null: "
      "that object does not arrive). Write one response test per tc_id: result (valid or "
      "invalid), blamed_sender (null when valid), and when valid the SHA-256 of the results "
      "(secret_share_sha256, blind_share_sha256 for pedvec, rounded_key_sha256).";
  rq["number_of_tests"] = doc.at("number_of_tests");
  Json groups = Json::array();
  Json expectedTests = Json::array();

  // Declared outside the group loop so that groups differing only in receiver share one setup and
  // one round 1. Only the latest run is held: if t or n changes and later changes back, it is
  // computed again.
  std::optional<kat::EntryRun<P>> run;
  // delta holds pointers into opening, so opening has to live as long as the recipes that use
  // delta. For feldvec both keep their initial values.
  negative::SecondOpening opening;
  negative::OpeningDelta delta;
  for (const Json& g : doc.at("test_groups")) {
    const int t = g.at("t").get<int>(), n = g.at("n").get<int>();
    const int j = g.at("receiver").get<int>();
    if (!run || run->t != t || run->n != n) {
      DKGVEC_TRY_ASSIGN(run, kat::Setup<P>(t, n));
      DKGVEC_TRY(kat::Round1(*run));
      const auto matrices = P::Matrices(run->sessions[0]);
      // A plain run-time condition, so this block must compile for either P although it runs for
      // Pedersen alone.
      if (pedersen) {
        DKGVEC_TRY_ASSIGN(opening,
                          negative::FindSecondOpening(*run->params.R, *matrices[0], *matrices[1]));
        delta = {&opening.shareDelta, &opening.blindDelta};
      }
    }
    const protocols::common::ReceivedMessages honest = kat::InputsFor(*run, j);
    // Feldman messages have no blind, so its requests carry no such member at all, not a null one.
    std::vector<Object> objects = {Object::Share};
    if (pedersen) objects.push_back(Object::Blind);
    objects.push_back(Object::Commitments);

    Json group;
    group["t"] = t;
    group["n"] = n;
    group["receiver"] = j;
    Json messages = Json::array();
    // One message per sender from 0 to n-1, the receiver's own index included; an object absent
    // from the honest inputs shows as null.
    for (int s = 0; s < n; ++s) {
      Json m;
      m["sender"] = s;
      for (Object o : objects) m[memberOf(o)] = objectJSON(honest, s, o);
      messages.push_back(std::move(m));
    }
    group["messages"] = std::move(messages);
    Json tests = Json::array();
    for (const Json& test : g.at("tests")) {
      std::vector<negative::Mutation> recipe;
      for (const Json& step : test.at("recipe")) {
        DKGVEC_TRY_ASSIGN(negative::Mutation m, negative::MutationFromJSON(step));
        recipe.push_back(m);
      }
      // Each test starts from a fresh copy, so the changes of one recipe never reach the next
      // test.
      protocols::common::ReceivedMessages in = honest;
      DKGVEC_TRY(negative::ApplyRecipe(recipe, in, delta));
      // One member per changed object, grouped by sender in the order first changed.
      Json changed = Json::array();
      // Values are read from in after the whole recipe has run, so an object changed by several
      // steps appears with its final bytes, and a removed one as null.
      for (const negative::Touched& c : negative::TouchedByRecipe(recipe)) {
        Json* m = nullptr;
        for (Json& e : changed)
          if (e.at("sender").get<int>() == c.sender) m = &e;
        if (m == nullptr) {
          changed.push_back({{"sender", c.sender}});
          // m points into changed and holds only until the next push_back, so it is looked up anew
          // for each touched object.
          m = &changed.back();
        }
        (*m)[memberOf(c.object)] = objectJSON(in, c.sender, c.object);
      }
      tests.push_back({{"tc_id", test.at("tc_id")}, {"messages", std::move(changed)}});

      // The verdict, the blamed sender and the comment go only into the expected document; the
      // request test has just its tc_id and messages.
      Json e;
      e["tc_id"] = test.at("tc_id");
      e["result"] = test.at("result");
      e["blamed_sender"] = test.at("blamed_sender");
      // Copied only where the vector has them, so a missing digest stays missing instead of
      // becoming null.
      for (const char* key : {"secret_share_sha256", "blind_share_sha256", "rounded_key_sha256"})
        if (test.contains(key)) e[key] = test.at(key);
      e["about"] =
          errors::Sprintf("kat/%s-negative.json tc_id %d (t=%d n=%d receiver %d): %s",
                          std::string(P::kProgram.name).c_str(), test.at("tc_id").get<int>(), t, n,
                          j, test.at("comment").get<std::string>().c_str());
      expectedTests.push_back(std::move(e));
    }
    group["tests"] = std::move(tests);
    groups.push_back(std::move(group));
  }
  rq["test_groups"] = std::move(groups);
  ex["tests"] = std::move(expectedTests);
  return out;
}

}  // namespace

errors::Result<RequestPair> NegativeRequest(kat::Protocol p) {
  DKGVEC_TRY_ASSIGN(const Json doc, negative::NegativeVectors(p));
  if (p == kat::Protocol::Feldman) return requestOf<feldman::Feldman>(doc);
  return requestOf<pedersen::Pedersen>(doc);
}

}  // namespace dkgvec::dkgtrace
