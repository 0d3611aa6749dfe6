/*
 * Builds the JSON document of negative round-2 tests for one protocol, checking each test against
 * the library while building it. Honest runs of the planned entries come first, and the first
 * run's matrices give the deltas that recipes may add, so these must exist before a recipe is
 * applied. A test's recipe changes a copy of the receiver's honest messages; the library's round 2
 * must then reach the prescribed verdict, or generation ends with an error and no document. A
 * second, literal reading of the protocol decides whether the test is labelled protocol or
 * hardening. Test numbers and used flags accumulate across groups and multi-receiver tests, so
 * late numbers, notes and the hardening index are filled in last.
 */
#include "known_answer/negative/negative_vectors.h"

#include <algorithm>
#include <map>
#include <set>

#include "dkgvec/version.h"
#include "known_answer/feldman/feldman_run.h"
#include "known_answer/negative/equivocation.h"
#include "known_answer/negative/literal_reading.h"
#include "known_answer/negative/negative_cases.h"
#include "known_answer/negative/second_opening.h"
#include "known_answer/negative/verdict.h"
#include "known_answer/negative/wire_message.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/bounded_json.h"
#include "protocols/dkg/errors.h"
#include "protocols/dkg/params.h"
#include "protocols/dkg2/errors.h"
#include "protocols/utils/coeffs.h"
#include "protocols/utils/received_message.h"
#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::negative {

namespace pu = protocols::utils;

// Each row is t, n and the receivers tested: the lowest and the highest index of the entry, so the
// evaluation points receiver + 1 are 1 and n. The order of rows fixes the order of runs, groups
// and test numbers.
const std::vector<GroupPlan> kGroupPlan = {
    {1, 2, {0, 1}}, {2, 3, {0, 2}}, {3, 5, {0, 4}}, {10, 11, {0, 10}}};

// The entries of the multi-receiver tests: t >= 2, as equivocation changes commitment 1.
const std::vector<std::pair<int, int>> kMultiReceiverPlan = {{2, 3}, {3, 5}, {10, 11}};

// Parses a recipe given as text. The step count is checked before a step is decoded, and the first
// bad step ends the parse with its zero-based index in the error, so a caller gets a whole recipe
// or none.
errors::Result<std::vector<Mutation>> RecipeFromText(std::string_view text) {
  DKGVEC_TRY_ASSIGN(const kat::Json doc, kat::ParseInput(text, "recipe"));
  if (!doc.is_array()) return errors::Error("recipe: not a list of steps");
  if (doc.size() > kMaxRecipeSteps)
    return errors::Error(
        errors::Sprintf("recipe: %zu steps, at most %zu", doc.size(), kMaxRecipeSteps));
  std::vector<Mutation> recipe;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    errors::Result<Mutation> m = MutationFromJSON(doc[i]);
    if (!m.ok()) return m.error().Prefix(errors::Sprintf("step %zu: ", i));
    recipe.push_back(std::move(m).value());
  }
  return recipe;
}

// Applies the steps in order, a later step working on what earlier ones left. It stops at the
// first step that fails, and the changes of the steps before it stay in the messages and wire
// bytes, so the caller should drop both on an error.
errors::Error ApplyRecipe(const std::vector<Mutation>& recipe,
                          protocols::common::ReceivedMessages& in, WireBytes& wire,
                          const OpeningDelta& delta) {
  for (std::size_t i = 0; i < recipe.size(); ++i)
    if (errors::Error e = Apply(recipe[i], in, wire, delta))
      return e.Prefix(errors::Sprintf("recipe step %zu: ", i));
  return {};
}

// The form without wire bytes, used for the multi-receiver tests, whose recipes hold only the
// equivocation or the second opening. On failure the messages stay partly changed, as in the
// overload above.
errors::Error ApplyRecipe(const std::vector<Mutation>& recipe,
                          protocols::common::ReceivedMessages& in, const OpeningDelta& delta) {
  for (std::size_t i = 0; i < recipe.size(); ++i)
    if (errors::Error e = Apply(recipe[i], in, delta))
      return e.Prefix(errors::Sprintf("recipe step %zu: ", i));
  return {};
}

// Lists the changed sender and object pairs in order of first change, each once: two steps on the
// same share give one entry, so its hash is reported once, as it stands after the whole recipe.
std::vector<Touched> TouchedByRecipe(const std::vector<Mutation>& recipe) {
  std::vector<Touched> out;
  for (const Mutation& m : recipe)
    for (const Touched& t : TouchedBy(m))
      if (std::ranges::find(out, t) == out.end()) out.push_back(t);
  return out;
}

// Counts the second openings whichever sender they belong to. A receiver's result is the sum over
// the senders, so openings added to two different senders' messages move it by the same two deltas
// as two openings on one sender.
int OpeningsAdded(const std::vector<Mutation>& recipe) {
  return static_cast<int>(std::ranges::count(recipe, Op::AddSecondOpening, &Mutation::op));
}

// The object is null when the failing check concerns no single object, so the key is present
// either way.
kat::Json FirstFailureJSON(const FirstFailure& f) {
  kat::Json j;
  j["check"] = CheckName(f.check);
  j["sender"] = f.sender;
  j["object"] = f.object ? kat::Json(ObjectName(*f.object)) : kat::Json(nullptr);
  return j;
}

namespace {

// The bytes go to a sink in memory. The function returns plain text and has no way to pass an
// error on, so a failed write panics.
std::string wireHex(const pu::PolyVector& v) {
  buffer::BytesSink sink;
  if (buffer::IOResult r = v.WriteTo(sink); r.err) errors::Panic(r.err.Text());
  return hash::Hex(sink.bytes);
}

// a + k*d word by word mod Q, in a new vector.
errors::Result<pu::PolyVector> plus(const pu::PolyVector& a, const pu::PolyVector& d, int k) {
  // Works on a copy because a is an honest result that is still needed unchanged. The sum is made
  // by repeated addition: k = 2 gives a + d + d, and k = 0 gives a plain copy.
  pu::PolyVector out = a.CopyNew();
  for (int i = 0; i < k; ++i)
    if (!AddModQ(out, d)) return errors::Error("second opening: not of the results' shape");
  return out;
}

kat::Json recipeJSON(const std::vector<Mutation>& recipe) {
  kat::Json out = kat::Json::array();
  for (const Mutation& m : recipe) out.push_back(ToJSON(m));
  return out;
}

// The SHA-256 of every message the recipe changed, as received after the change.
kat::Json messagesJSON(const std::vector<Mutation>& recipe,
                       const protocols::common::ReceivedMessages& in, const WireBytes& wire) {
  // The hashes are taken after the whole recipe and before any decoding, so a message handed over
  // as bytes is hashed as those bytes. An object without a hash is written as null.
  kat::Json messages = kat::Json::array();
  for (const Touched& t : TouchedByRecipe(recipe)) {
    kat::Json m;
    m["sender"] = t.sender;
    m["object"] = ObjectName(t.object);
    const std::optional<std::string> h = ReceivedHash(in, t.sender, t.object, wire);
    m["sha256"] = h ? kat::Json(*h) : kat::Json(nullptr);
    messages.push_back(std::move(m));
  }
  return messages;
}

kat::Json lines(std::initializer_list<const char*> ls) {
  kat::Json a = kat::Json::array();
  for (const char* l : ls) a.push_back(l);
  return a;
}

// The results a valid case must give, as SHA-256 of their wire bytes.
struct Results {
  std::string secretShare;
  // Stays empty for a protocol whose round-2 output has no blind share, on both sides of a
  // comparison, so the field never makes two such results differ.
  std::string blindShare;  // Pedersen
  std::string roundedKey;
  bool operator==(const Results&) const = default;
};

// The blind share is hashed only if the output type has one, decided at compile time, so the same
// code builds for both protocols.
template <class P>
Results resultsOf(const typename P::Round2Output& r) {
  Results out{kat::hashVectorHex(r.SecretShare), {}, kat::hashVectorHex(P::RoundedKey(r))};
  if constexpr (requires { r.BlindShare; }) out.blindShare = kat::hashVectorHex(r.BlindShare);
  return out;
}

// Holds the state of one document. The test counter and the used flags only grow, so an instance
// should produce one document; a second call would go on numbering where the first stopped.
template <class P>
class Generator {
 public:
  // Runs in a fixed order: honest runs, deltas, groups, multi-receiver tests, late numbers, then
  // the parts that depend on finished tests. The first error returns at once and the half-built
  // document is dropped.
  errors::Result<kat::Json> Document() {
    const bool pedersen = P::kProgram.protocol == kat::Protocol::Pedersen;
    kat::Json doc;
    doc["generator"] = "dkgtrace negative";
    doc["generator_version"] = dkgvec::kVersion;
    doc["program"] = P::kProgram.name;
    doc["q"] = dkg::kQ;
    // Overwritten once the late tests have their numbers, as the count is not known before that.
    doc["number_of_tests"] = 0;
    doc["header"] = lines({
        "Round-2 messages of the run of the known-answer report, changed as each test's recipe "
        "says, with the verdict every implementation must reach: result valid (round 2 "
        "accepts) or invalid (round 2 refuses, and the sender it blames is blamed_sender).",
        "A test group is one entry (t, n) and one receiving party. Its messages are those the "
        "report's run sends the receiver (the same seeds; (1, 2) and (10, 11), outside the run "
        "plan, are run the same way from their own master seeds); honest_messages gives the "
        "SHA-256 of each, so that an implementation can check its own messages first.",
        "To run a test: apply the recipe's steps in order to the receiver's honest messages, "
        "check the SHA-256 of every message in messages, run round 2 of the receiver on all "
        "senders' messages, and compare the verdict and the blamed sender (and, for a valid "
        "test, the hashes of the results). Error texts are not part of the contract.",
        "multi_receiver_tests hold tests of every receiver of one entry at once, of what round "
        "2 accepts by design: each receiver's recipe, verdict, results and the commitments it "
        "saw, and the secret each t-subset of receivers reconstructs.",
    });
    doc["check_order"] = lines({
        "1. Completeness: for each sender 0..n-1 in order, its share, then its blind (pedvec), "
        "then its commitments must be present.",
        "2. Then for each sender 0..n-1 in order: exactly t commitments; the shape of the share, "
        "the blind (pedvec) and each commitment; every word of those, in the same order, below "
        "Q; the commitment equation A*NTT(share) (+ B*NTT(blind)) = sum_k C_k*(receiver+1)^k.",
        "3. The first failure decides the verdict: the sender it concerns is the one blamed. A "
        "test whose messages of two senders are wrong says in blamed_first why the sender "
        "blamed comes first; a test flagged CheckOrder names in first_failure the check that "
        "finds its first fault.",
    });
    doc["wire_format"] =
        "A share or blind is a Vector of 7 Poly: the count 7 as a little-endian 64-bit word, "
        "then each Poly as its row count (1), its row length (256) and 256 words, all "
        "little-endian 64-bit. sha256 of commitments covers the t vectors of 8 Poly one after "
        "another, with no count in front. Words in recipes are decimal strings, as they may "
        "exceed 2^53. A missing object has sha256 null.";
    // Filled at the end, with the notes of the flags that some test used.
    doc["notes"] = kat::Json::object();
    doc["rules"] = lines({
        "rule says what decides a test's verdict. protocol: the protocol's own round 2 gives the "
        "file's verdict, blamed sender and results; it is read literally as presence of every "
        "sender's messages, then sender by sender the number of commitments and the commitment "
        "equation over Z_Q, every word taken mod Q, with vectors decoded as the general decoder "
        "does (bytes after a vector unread).",
        "hardening: only a check this suite adds gives the file's verdict, and hardening_check "
        "names it; hardening_checks describes each, with its tests. An implementation that "
        "follows the protocol literally fails exactly these tests, and should adopt the checks.",
        "outside_preconditions, on some hardening tests: the protocol's round 2 requires at "
        "least 7 polynomials in a share or blind and 8 in a commitment, each with a row 0 of at "
        "least 256 words, and is handed vectors; these messages break that requirement, so the "
        "protocol gives no verdict for them.",
        "Of the checking order, the protocol fixes that every sender's messages are present "
        "before any is verified, and that senders are verified in index order, each wholly "
        "before the next: an implementation that follows the protocol blames the same sender.",
        "The order within one sender (the count, the decoding, every shape, every word, the "
        "share before the blind before the commitments, then the equation) is this "
        "implementation's: it decides "
        "first_failure but never the blamed sender, and another order within one sender is an "
        "acceptable difference in first_failure.",
        "Messages handed over as bytes (recipe steps append_bytes and truncate) are decoded "
        "sender by sender, after the sender's count of commitments and before the shapes of its "
        "messages (the share, the blind, then each commitment): one that is not exactly one "
        "vector's encoding is refused, blaming its sender, by the check shape (hardening check "
        "ExactEncoding). The sha256 of such a message in messages covers its bytes as handed "
        "over.",
    });
    doc["hardening_checks"] = kat::Json::object();
    // Kept in the order of the group plan, since the group loop below pairs runs and plan rows by
    // index.
    std::vector<kat::EntryRun<P>> runs;
    for (const GroupPlan& plan : kGroupPlan) {
      DKGVEC_TRY_ASSIGN(kat::EntryRun<P> run, honestRun(plan.t, plan.n));
      runs.push_back(std::move(run));
    }
    // Every entry holds the same public matrices: those of the first serve.
    DKGVEC_TRY(setUp(doc, runs.front(), pedersen));

    // The equivocation is described for both protocols, because it is built from A alone.
    kat::Json eq;
    eq["construction"] =
        "g is 7 polynomials in coefficient form: polynomial 0 is the constant 1, the others are "
        "zero. A*NTT(g) is then A's column 0 without its Montgomery factor (each word times "
        "2^-64 mod Q), 8 polynomials in NTT form. add_equivocation with point x adds x*g to the "
        "share (x = receiver + 1: coefficient 0 of polynomial 0 gains x mod Q) and A*NTT(g) to "
        "commitment 1, word by word mod Q: the commitment equation still holds at that "
        "receiver, and C_0 is unchanged.";
    eq["g_sha256"] = kat::hashVectorHex(equivocation_.g);
    eq["a_times_g_sha256"] = kat::hashVectorHex(equivocation_.aTimesG);
    doc["equivocation"] = std::move(eq);

    // The groups are built before the multi-receiver tests and share one counter with them, so
    // swapping the two or reordering the plan renumbers tests.
    kat::Json groups = kat::Json::array();
    for (std::size_t i = 0; i < kGroupPlan.size(); ++i)
      for (const int j : kGroupPlan[i].receivers) {
        DKGVEC_TRY_ASSIGN(kat::Json g, group(runs[i], j, pedersen));
        groups.push_back(std::move(g));
      }
    kat::Json multi = kat::Json::array();
    for (const auto& entry : kMultiReceiverPlan) {
      const int t = entry.first, n = entry.second;  // plain names, which a lambda captures
      // The runs are reused rather than made again, so an entry of the multi-receiver plan must
      // also stand in the group plan; otherwise the lookup fails and generation ends.
      const auto run =
          std::ranges::find_if(runs, [&](const auto& r) { return r.t == t && r.n == n; });
      if (run == runs.end())
        return errors::Error("negative vectors: no run for a multi-receiver test");
      for (const bool equivocate : {true, false}) {
        // The second opening needs a blind to move along with the share, so Feldman gets only the
        // equivocation test. With three planned entries that makes three tests for Feldman and six
        // for Pedersen.
        if (!equivocate && !pedersen) continue;
        DKGVEC_TRY_ASSIGN(kat::Json m, multiReceiver(*run, pedersen, equivocate));
        multi.push_back(std::move(m));
      }
    }
    // The late tests, numbered after every other.
    for (kat::Json& g : groups)
      for (kat::Json& tj : g.at("tests"))
        if (tj.at("tc_id").is_null()) tj["tc_id"] = ++tests_;
    // Numbers start at 1 and are handed out without gaps, so after the late tests the counter is
    // both the highest tc_id and the number of tests.
    doc["number_of_tests"] = tests_;
    for (const FlagNote& f : kFlagNotes)
      if (used_.contains(f.flag)) doc["notes"][f.flag] = f.note;
    // Must follow the late numbering, because it reads each hardening test's tc_id as an integer
    // and a late one is null until then, and must precede the next line, which moves the groups
    // away.
    DKGVEC_TRY(hardeningChecks(doc["hardening_checks"], groups));
    doc["test_groups"] = std::move(groups);
    doc["multi_receiver_tests"] = std::move(multi);
    return doc;
  }

  // Every hardening check the tests name, with the tests that show it in tc_id order.
  static errors::Error hardeningChecks(kat::Json& out, const kat::Json& groups) {
    // Collects the test numbers by check name first, then matches them with the notes, so that a
    // check is described only if some test shows it.
    std::map<std::string, std::vector<int>> ids;
    for (const kat::Json& g : groups)
      for (const kat::Json& tj : g.at("tests"))
        if (tj.contains("hardening_check"))
          ids[tj.at("hardening_check").get<std::string>()].push_back(tj.at("tc_id").get<int>());
    for (const HardeningNote& h : kHardeningNotes) {
      const auto it = ids.find(h.flag);
      if (it == ids.end()) continue;
      // Collection goes group by group, which is not number order once there are late tests: one
      // in the first group can carry a higher number than those of the second group.
      std::ranges::sort(it->second);
      out[h.flag] = {{"summary", h.summary},
                     {"refuses", h.refuses},
                     {"without_it", h.withoutIt},
                     {"tc_ids", it->second}};
      // Matched names are removed, so whatever remains afterwards is a check that a test names but
      // no note describes.
      ids.erase(it);
    }
    // Reports the first such name in alphabetical order, so a new check cannot enter the document
    // without its description.
    if (!ids.empty())
      return errors::Error("negative vectors: no note for the hardening check " +
                           ids.begin()->first);
    return {};
  }

 private:
  // Takes an entry through setup and round 1 only. Round 2 is run later for each receiver, on
  // messages that may have been changed.
  static errors::Result<kat::EntryRun<P>> honestRun(int t, int n) {
    DKGVEC_TRY_ASSIGN(kat::EntryRun<P> run, kat::Setup<P>(t, n));
    DKGVEC_TRY(kat::Round1(run));
    return run;
  }

  // The slot ranks, and for Pedersen the second opening with its check, from run's matrices.
  errors::Error setUp(kat::Json& doc, const kat::EntryRun<P>& run, bool pedersen) {
    // Uses party 0's matrices for the whole document, which holds because the matrices are public
    // and the same in the entries' runs.
    const ring::Ring& R = *run.params.R;
    const auto matrices = P::Matrices(run.sessions[0]);
    const pu::PolyMatrix& A = *matrices[0];
    // Feldman has a single matrix, so a null B serves from here on as the sign that there is no
    // second opening to compute.
    const pu::PolyMatrix* B = matrices.size() > 1 ? matrices[1] : nullptr;  // Pedersen's
    const SlotRanks ranks = MinSlotRanks(R, A, B);
    kat::Json sr;
    sr["what"] =
        pedersen
            ? "The smallest rank over the 256 NTT slots of A, of B and of [A | B], each slot's "
              "matrix over Z_Q. A and B of rank 7 everywhere: a change of the share alone, or of "
              "the blind alone, is always caught. [A | B] has 14 columns and rank at most 8: "
              "nonzero (d, e) with A*NTT(d) + B*NTT(e) = 0 exist in every slot (second_opening)."
            : "The smallest rank over the 256 NTT slots of A, each slot's matrix over Z_Q. Rank 7 "
              "everywhere means A*NTT(d) = 0 only for d = 0: every change of a share, however "
              "small or large, fails the equation, so no forged share passes.";
    // Comes before the return for Feldman below, as both protocols use the equivocation. The
    // deltas are handed over as pointers to the members, so these must not be replaced while
    // recipes are applied.
    equivocation_ = MakeEquivocation(R, A);
    delta_.equivocationShare = &equivocation_.g;
    delta_.equivocationCommitment = &equivocation_.aTimesG;
    sr["a"] = ranks.a;
    if (pedersen) {
      sr["b"] = ranks.b;
      sr["a_b"] = ranks.ab;
    }
    doc["slot_ranks"] = std::move(sr);
    // Feldman ends here, with the share and blind deltas of the second opening left unset.
    if (B == nullptr) return {};

    DKGVEC_TRY_ASSIGN(opening_, FindSecondOpening(R, A, *B));
    // The check the generator relies on: the opening commits to zero, in reduced words.
    pu::PolyVector ad = pu::zeroVector(R, dkg::kM), be = pu::zeroVector(R, dkg::kM);
    // The multiplication works in the NTT domain, so transformed copies are passed and the stored
    // deltas stay in coefficient form, the form in which they are added to shares and written out.
    pu::MatrixVectorMul(R, A, pu::nttCopies(R, opening_.shareDelta), ad);
    pu::MatrixVectorMul(R, *B, pu::nttCopies(R, opening_.blindDelta), be);
    // Compares word by word: in each of the commitment's polynomials the A part and the B part
    // must cancel. If one word did not, a recipe with the opening would break the commitment
    // equation and its test could not be valid.
    for (std::size_t i = 0; i < ad.size(); ++i) {
      ring::Poly sum = R.NewPoly();
      R.Add(ad[i], be[i], sum);
      for (const uint64_t w : sum.At(0))
        if (w != 0) return errors::Error("second opening: A*NTT(d) + B*NTT(e) is not zero");
    }
    // The zero sum fixes the deltas only modulo Q, since r and r + Q stand for the same residue.
    // Their bytes and hashes go into the document, so the reduced form is checked separately.
    for (const pu::PolyVector* v : {&opening_.shareDelta, &opening_.blindDelta})
      if (pu::vectorWordProblem(R, *v)) return errors::Error("second opening: a word not below Q");
    kat::Json so;
    so["construction"] =
        "d (added to the share) and e (added to the blind), coefficient form, words below Q, "
        "with A*NTT(d) + B*NTT(e) = 0. In the NTT domain every slot is a system over Z_Q: d_0 "
        "is the constant polynomial 1 (1 in every slot), d_1..d_5 are zero, and in every slot "
        "(d_6, e_0..e_6) solves the 8x8 system [A column 6 | B] x = -(A column 0), the "
        "matrices without their Montgomery factor; then d and e are brought to coefficient "
        "form. It depends on A and B only, so the same (d, e) serves every entry and receiver.";
    so["share_delta_wire_hex"] = wireHex(opening_.shareDelta);
    so["share_delta_sha256"] = kat::hashVectorHex(opening_.shareDelta);
    so["blind_delta_wire_hex"] = wireHex(opening_.blindDelta);
    so["blind_delta_sha256"] = kat::hashVectorHex(opening_.blindDelta);
    doc["second_opening"] = std::move(so);
    // Set only after both checks passed, so a recipe cannot use an opening that was found wanting.
    delta_.share = &opening_.shareDelta;
    delta_.blind = &opening_.blindDelta;
    return {};
  }

  errors::Result<kat::Json> group(const kat::EntryRun<P>& run, int j, bool pedersen) {
    // The receiver's honest messages are the base for the whole group: they are hashed for the
    // document, run once for the expected results, and copied for each case.
    const protocols::common::ReceivedMessages honest = kat::InputsFor(run, j);
    const auto& session = run.sessions[static_cast<std::size_t>(j)];
    // If the library refuses the honest messages, no test built on them means anything, so the
    // group stops before the first case.
    auto honestOut = P::Round2(session, honest);
    if (!honestOut.ok()) return honestOut.error().Prefix("honest round 2: ");
    const Results honestResults = resultsOf<P>(honestOut.value());

    kat::Json g;
    g["t"] = run.t;
    g["n"] = run.n;
    g["receiver"] = j;
    g["master_seed_hex"] = hash::Hex(run.master);
    kat::Json hm = kat::Json::array();
    for (int s = 0; s < run.n; ++s) {
      kat::Json m;
      m["sender"] = s;
      // The hash is dereferenced without a test because honest messages are present for every
      // sender; the blind is asked for only under Pedersen.
      m["share_sha256"] = *ReceivedHash(honest, s, Object::Share);
      if (pedersen) m["blind_sha256"] = *ReceivedHash(honest, s, Object::Blind);
      m["commitments_sha256"] = *ReceivedHash(honest, s, Object::Commitments);
      hm.push_back(std::move(m));
    }
    g["honest_messages"] = std::move(hm);

    kat::Json tests = kat::Json::array();
    for (const Case& c : CasesFor({run.t, run.n, j, pedersen, &honest})) {
      // A late case is numbered once every other test is (Document).
      const int id = c.late ? 0 : ++tests_;
      const std::string where =
          errors::Sprintf("%s (t=%d n=%d receiver %d, %s): ",
                          c.late ? "a late test" : errors::Sprintf("test %d", id).c_str(), run.t,
                          run.n, j, c.comment.c_str());
      // A fresh copy for each case, with empty wire bytes, so that no change carries over from one
      // test to the next.
      protocols::common::ReceivedMessages in = honest;
      WireBytes wire;
      if (errors::Error e = ApplyRecipe(c.recipe, in, wire, delta_)) return e.Prefix(where);
      kat::Json tj;
      // Null marks a late test. Document looks for exactly this value when it hands out the last
      // numbers, so the key has to be present.
      tj["tc_id"] = c.late ? kat::Json(nullptr) : kat::Json(id);
      tj["comment"] = c.comment;
      tj["recipe"] = recipeJSON(c.recipe);
      tj["messages"] = messagesJSON(c.recipe, in, wire);
      tj["result"] = c.valid ? "valid" : "invalid";
      tj["flags"] = c.flags;
      for (const std::string& f : c.flags) used_.insert(f);
      tj["blamed_sender"] = c.valid ? kat::Json(nullptr) : kat::Json(c.blamed);
      if (!c.blamedFirst.empty()) tj["blamed_first"] = c.blamedFirst;
      if (c.first) tj["first_failure"] = FirstFailureJSON(*c.first);

      // The receiver decodes what it was handed as bytes, then runs round 2.
      protocols::common::ReceivedMessages decoded = in;
      // Decoding works on a second copy. The messages as handed over are still needed below for
      // the literal reading, which decodes the bytes by its own rule.
      const std::optional<Undecodable> undecodable = DecodeReceived(wire, decoded);
      // Exactly one of the two is filled by the run below: the output on acceptance, the error on
      // refusal. An error left as constructed reads as acceptance when it is turned into a
      // verdict.
      std::optional<typename P::Round2Output> accepted;
      protocols::common::Round2Error refusal;
      {
        // Round 2 runs even when a message did not decode, because a fault that comes earlier in
        // the checking order, such as another sender's missing message, has to win over the
        // decoding failure.
        auto out = P::Round2(session, decoded);
        if (out.ok())
          accepted = std::move(out).value();
        else
          refusal = out.error();
      }
      // True when the decoding failure is the first fault. Round 2 may then have accepted, or
      // refused at some later step; either answer is replaced.
      const bool byDecoding = undecodable && !RefusedBeforeDecoding(refusal, *undecodable);
      if (byDecoding) {
        refusal = RefusalOf(*undecodable, verificationFailed());
        // Drops an output that round 2 gave for messages whose encoding is refused, so the code
        // below cannot take the test for accepted.
        accepted.reset();
      }
      const Verdict got = VerdictOf(refusal);
      // A valid case keeps the default blamed value -1, which is also what an accepting verdict
      // carries, so one comparison covers both the decision and the sender.
      const Verdict want{c.valid, c.blamed};
      // Uses its own sentinel, so that a library that decides differently can be told from a
      // generator that could not build a test. The text gives both verdicts and the library's
      // reason.
      if (got != want)
        return errors::Error(ErrDisagreement)
            .Wrap(where +
                  errors::Sprintf(
                      "the library's round 2 %s (blaming %d), the case says %s (blaming %d): %s",
                      got.accepted ? "accepts" : "refuses", got.blamed,
                      want.accepted ? "accept" : "refuse", want.blamed,
                      accepted ? "no error" : refusal.Text().c_str()));
      // The verdict names only the sender, so two faults of one sender would look alike there. A
      // case that states its first failure also requires the library to have stopped at that
      // check.
      if (c.first && FirstFailureOf(refusal) != c.first)
        return errors::Error(ErrDisagreement)
            .Wrap(where + "the library's round 2 refuses at another check: " + refusal.Text());
      Results expected;
      if (c.valid) {
        // The results the case implies: the honest ones, moved by each second opening, whose
        // d and e add to the receiver's sums and leave the commitments as they are.
        expected = honestResults;
        // With k openings the share moves by k times d and the blind by k times e, while the
        // rounded key stays, as the commitments are untouched. The hashes are thus computed from
        // the honest output, not taken from the run under test.
        if (const int k = OpeningsAdded(c.recipe); k > 0) {
          DKGVEC_TRY_ASSIGN(const pu::PolyVector share,
                            plus(honestOut.value().SecretShare, opening_.shareDelta, k));
          expected.secretShare = kat::hashVectorHex(share);
          if constexpr (requires { honestOut.value().BlindShare; }) {
            DKGVEC_TRY_ASSIGN(const pu::PolyVector blind,
                              plus(honestOut.value().BlindShare, opening_.blindDelta, k));
            expected.blindShare = kat::hashVectorHex(blind);
          }
        }
        // An output is present here: the case is valid, and a refusal would already have returned
        // at the verdict comparison.
        const Results r = resultsOf<P>(*accepted);
        if (r.secretShare != expected.secretShare || r.blindShare != expected.blindShare ||
            r.roundedKey != expected.roundedKey)
          return errors::Error(ErrDisagreement)
              .Wrap(where + "the library's round-2 results differ from the case's");
        tj["secret_share_sha256"] = expected.secretShare;
        if (pedersen) tj["blind_share_sha256"] = expected.blindShare;
        tj["rounded_key_sha256"] = expected.roundedKey;
      }

      // Reads the messages before strict decoding. A vector followed by extra bytes is refused by
      // the library but read without them here, and that difference is what makes such a test a
      // hardening test.
      DKGVEC_TRY_ASSIGN(const Literal literal, readLiterally(session, in, wire, honest, run));
      const bool protocol =
          !literal.outside && literal.verdict == want && (!c.valid || literal.results == expected);
      tj["rule"] = protocol ? "protocol" : "hardening";
      // The protocol's verdict counts only if the messages meet its preconditions, the same sender
      // is blamed and, for a valid case, the result hashes agree. Otherwise the check that refused
      // in the library must explain the difference.
      if (!protocol) {
        // Decoding is tested first because its refusal is reported under the shape check too;
        // asking for the shape first would label it ExactShape instead of ExactEncoding.
        const char* check = byDecoding                               ? "ExactEncoding"
                            : refusal.FoundBy() == Check::Shape      ? "ExactShape"
                            : refusal.FoundBy() == Check::WordBelowQ ? "CanonicalWord"
                                                                     : nullptr;
        // A hardening check can only refuse, so a valid case never has one. The completeness,
        // count and equation checks belong to the protocol itself, so a difference there cannot be
        // explained by hardening either and ends generation.
        if (c.valid || check == nullptr)
          return errors::Error(where +
                               "the protocol read literally decides otherwise, and no "
                               "check of this suite's refused: " +
                               (accepted ? std::string("accepted") : refusal.Text()));
        tj["hardening_check"] = check;
        if (literal.outside) tj["outside_preconditions"] = *literal.outside;
      }
      tests.push_back(std::move(tj));
    }
    g["tests"] = std::move(tests);
    return g;
  }

  // The dealt secret, the sum of every party's c_0.
  static pu::PolyVector dealtSecret(const kat::EntryRun<P>& run) {
    // The secret is the joint polynomial at zero, and there only the constant coefficients remain,
    // so summing the parties' first coefficient vectors modulo Q gives it.
    const ring::Ring& R = *run.params.R;
    pu::PolyVector sum = pu::zeroVector(R, dkg::kNvec);
    for (const auto& session : run.sessions) {
      // The two session types name their coefficient accessor differently. The lambda returns a
      // reference, so the coefficients are not copied.
      const auto& c = [&]() -> const std::vector<pu::PolyVector>& {
        if constexpr (requires { session.CCoeffs(); })
          return session.CCoeffs();
        else
          return session.Coeffs();
      }();
      AddModQ(sum, c.front());
    }
    return sum;
  }

  // One test of every receiver of an entry at once: sender n - 1 either equivocates (receivers 0
  // and 1 get C_1 + A*NTT(g) and shares moved by (j+1)*g, the others the honest messages) or
  // adds the second opening to receiver 0's share and blind only. Every receiver accepts; the
  // test records what each saw and which secret each t-subset reconstructs.
  errors::Result<kat::Json> multiReceiver(const kat::EntryRun<P>& run, bool pedersen,
                                          bool equivocate) {
    const ring::Ring& R = *run.params.R;
    // The last party is the sender at fault, so receivers 0 and 1, who get the changed messages,
    // are other parties in the planned entries, where n is at least 3.
    const int s = run.n - 1;
    // Takes its number at once, before the late tests get theirs.
    const int id = ++tests_;
    const std::string where =
        errors::Sprintf("test %d (t=%d n=%d, all receivers): ", id, run.t, run.n);
    kat::Json tj;
    tj["tc_id"] = id;
    tj["comment"] = equivocate
                        ? errors::Sprintf(
                              "sender %d equivocates: receivers 0 and 1 get commitment 1 plus "
                              "A*NTT(g) and shares plus (receiver + 1)*g, the others the honest "
                              "messages; every receiver accepts, with the same rounded key",
                              s)
                        : errors::Sprintf(
                              "sender %d adds the second opening to receiver 0's share and blind "
                              "only; every receiver accepts, and they all saw the same "
                              "commitments",
                              s);
    tj["t"] = run.t;
    tj["n"] = run.n;
    tj["master_seed_hex"] = hash::Hex(run.master);
    tj["sender"] = s;
    const std::vector<std::string> flags = {equivocate ? "Equivocation" : "SecondOpening",
                                            "MultiReceiver"};
    tj["flags"] = flags;
    for (const std::string& f : flags) used_.insert(f);

    // Indexed by receiver, as the subsets below pick shares by receiver index.
    std::vector<pu::PolyVector> secrets, honestSecrets;
    std::set<std::string> seenOfSender, keys;
    kat::Json receivers = kat::Json::array();
    for (int j = 0; j < run.n; ++j) {
      std::vector<Mutation> recipe;
      Mutation m;
      m.sender = s;
      m.op = equivocate ? Op::AddEquivocation : Op::AddSecondOpening;
      // The point is the receiver's evaluation point. Receiver 1 has x = 2: its share gains 2g,
      // and commitment 1, weighted by x in the equation, adds 2*A*NTT(g) on the other side, so
      // both sides move alike.
      m.point = equivocate ? j + 1 : 0;
      // Receivers outside this choice keep an empty recipe and run on the honest messages, yet
      // still go through the checks below.
      if (equivocate ? j <= 1 : j == 0) recipe.push_back(m);

      const auto& session = run.sessions[static_cast<std::size_t>(j)];
      const protocols::common::ReceivedMessages honest = kat::InputsFor(run, j);
      // Each receiver has its own honest result, from which the expected one is derived, so the
      // honest round is run for each of them.
      auto honestOut = P::Round2(session, honest);
      if (!honestOut.ok()) return honestOut.error().Prefix(where + "honest round 2: ");
      protocols::common::ReceivedMessages in = honest;
      if (errors::Error e = ApplyRecipe(recipe, in, delta_)) return e.Prefix(where);
      auto out = P::Round2(session, in);
      if (!out.ok())
        return errors::Error(ErrDisagreement)
            .Wrap(where + errors::Sprintf("receiver %d refuses: ", j) + out.error().Text());

      // The results the recipe implies: the honest ones moved as the sender's share (and blind)
      // was, the rounded key as it was, since C_0 is unchanged.
      Results expected = resultsOf<P>(honestOut.value());
      if (!recipe.empty()) {
        DKGVEC_TRY_ASSIGN(
            const pu::PolyVector share,
            plus(honestOut.value().SecretShare, equivocate ? equivocation_.g : opening_.shareDelta,
                 equivocate ? j + 1 : 1));
        expected.secretShare = kat::hashVectorHex(share);
        if constexpr (requires { honestOut.value().BlindShare; }) {
          // The equivocation moves only the share and commitment 1, so the blind share is expected
          // unchanged; the second opening moves the blind by e as well.
          if (!equivocate) {
            DKGVEC_TRY_ASSIGN(const pu::PolyVector blind,
                              plus(honestOut.value().BlindShare, opening_.blindDelta, 1));
            expected.blindShare = kat::hashVectorHex(blind);
          }
        }
      }
      const Results r = resultsOf<P>(out.value());
      if (r.secretShare != expected.secretShare || r.blindShare != expected.blindShare ||
          r.roundedKey != expected.roundedKey)
        return errors::Error(ErrDisagreement)
            .Wrap(where + errors::Sprintf("receiver %d's results differ from the test's", j));
      // What every receiver accepts here, the protocol's own round 2 accepts too.
      DKGVEC_TRY_ASSIGN(const Literal literal, readLiterally(session, in, {}, honest, run));
      // Verdict and results must both match, which justifies writing the rule as protocol at the
      // end without deciding it receiver by receiver.
      if (literal.outside || !literal.verdict.accepted || literal.results != r)
        return errors::Error(where +
                             errors::Sprintf("the protocol read literally decides otherwise at "
                                             "receiver %d",
                                             j));

      kat::Json rj;
      rj["receiver"] = j;
      rj["recipe"] = recipeJSON(recipe);
      rj["messages"] = messagesJSON(recipe, in, {});
      rj["result"] = "valid";
      rj["blamed_sender"] = nullptr;
      kat::Json seen = kat::Json::array();
      for (int a = 0; a < run.n; ++a) {
        kat::Json sj;
        sj["sender"] = a;
        const std::string h = *ReceivedHash(in, a, Object::Commitments);
        sj["commitments_sha256"] = h;
        // Only a protocol whose round-1 output can compute a digest gets one. The digest is taken
        // from an output that holds nothing but the commitments this receiver got, so it shows
        // what the receiver could compare with others.
        if constexpr (requires(const typename P::Round1Output& o) { o.CommitDigest(); }) {
          typename P::Round1Output received;
          received.Commits = in.Commits.at(a);
          sj["commit_digest_hex"] = hash::Hex(received.CommitDigest());
        }
        // Only the faulty sender's commitments can differ between receivers, so only their hashes
        // decide whether the receivers agree.
        if (a == s) seenOfSender.insert(h);
        seen.push_back(std::move(sj));
      }
      rj["commitments_seen"] = std::move(seen);
      rj["secret_share_sha256"] = r.secretShare;
      if (pedersen) rj["blind_share_sha256"] = r.blindShare;
      rj["rounded_key_sha256"] = r.roundedKey;
      keys.insert(r.roundedKey);
      receivers.push_back(std::move(rj));
      secrets.push_back(out.value().SecretShare);
      honestSecrets.push_back(honestOut.value().SecretShare);
    }
    tj["receivers"] = std::move(receivers);
    // One distinct hash means agreement. Under equivocation there are two, one for receivers 0 and
    // 1 and one for the rest, so this is false; the second opening leaves the commitments alone
    // and gives true.
    tj["commitments_agree"] = seenOfSender.size() == 1;
    tj["rounded_keys_agree"] = keys.size() == 1;

    const std::string dealt = kat::hashVectorHex(dealtSecret(run));
    // The identity the subsets rest on: in the honest run every t-subset gives the dealt secret.
    std::vector<const pu::PolyVector*> honestShares;
    // Pointers into the vector stay valid because nothing is added to it after the receiver loop.
    for (const auto& r2 : honestSecrets) honestShares.push_back(&r2);
    // Tests the reconstruction on honest shares first. Otherwise a mistake in it would look like
    // an effect of the faulty sender in the subsets recorded below.
    for (const std::vector<int>& who : Subsets(run.n, run.t))
      if (kat::hashVectorHex(ReconstructAtZero(R, who, honestShares)) != dealt)
        return errors::Error(where + "the honest shares do not reconstruct the dealt secret");
    tj["dealt_secret_sha256"] = dealt;
    std::vector<const pu::PolyVector*> shares;
    for (const pu::PolyVector& v : secrets) shares.push_back(&v);
    std::set<std::string> distinct;
    kat::Json subsets = kat::Json::array();
    // Take t = 2, n = 3 under equivocation, where points 1, 2, 3 are moved by g, 2g and 0.
    // Receivers 0 and 1 weigh their shares 2 and -1 at zero, so the shifts cancel and the dealt
    // secret comes out. Receivers 1 and 2 weigh theirs 3 and -2, which leaves a shift of 6g.
    for (const std::vector<int>& who : Subsets(run.n, run.t)) {
      const std::string h = kat::hashVectorHex(ReconstructAtZero(R, who, shares));
      kat::Json sj;
      sj["receivers"] = who;
      sj["secret_sha256"] = h;
      sj["is_dealt_secret"] = h == dealt;
      distinct.insert(h);
      subsets.push_back(std::move(sj));
    }
    tj["subsets"] = std::move(subsets);
    // Counts the dealt secret too if some subset gives it, so 1 would mean that the subsets agree.
    tj["distinct_secrets"] = distinct.size();
    tj["revealed_by"] =
        !equivocate ? std::string(
                          "Nothing that round 2 or a comparison between receivers sees: every "
                          "receiver saw the same commitments and computes the same rounded key. "
                          "The commitments do not bind the sender to one opening "
                          "(second_opening).")
        : pedersen ? errors::Sprintf(
                         "The commit digests of sender %d differ between receivers 0, 1 "
                         "and the others: receivers that compare the digests they saw, "
                         "sender by sender, find the equivocation and the sender.",
                         s)
                   : errors::Sprintf(
                         "The commitments of sender %d differ between receivers 0, 1 and "
                         "the others, and Feldman has no digest: an echo of the "
                         "commitments (each receiver relays the SHA-256 of what it "
                         "received, or one broadcast channel carries them) finds the "
                         "equivocation and the sender.",
                         s);
    tj["rule"] = "protocol";
    return tj;
  }

  // The error a decoding refusal is built on, chosen by protocol so that it matches the one that
  // protocol's round 2 uses for a failed verification.
  static const errors::Sentinel& verificationFailed() {
    return P::kProgram.protocol == kat::Protocol::Pedersen ? dkg2::ErrShareVerification
                                                           : dkg::ErrShareVerification;
  }

  // What the protocol's round 2 read literally decides for one receiver.
  struct Literal {
    // Set only when the reading reaches the message that breaks a precondition. If an earlier
    // sender already fails its equation, the protocol does give a verdict and this stays empty.
    std::optional<std::string> outside;  // why the messages are outside its preconditions
    Verdict verdict;
    Results results;  // when it accepts
  };
  // Combines two sources: the reading says at which sender it has to stop, or -1 for none, and the
  // library's round 2 decides the equations of the senders before that. With a stop at sender 2, a
  // failing equation of sender 1 blames 1; if those equations hold, 2 is blamed.
  static errors::Result<Literal> readLiterally(const typename P::Session& session,
                                               const protocols::common::ReceivedMessages& in,
                                               const WireBytes& wire,
                                               const protocols::common::ReceivedMessages& honest,
                                               const kat::EntryRun<P>& run) {
    const bool pedersen = P::kProgram.protocol == kat::Protocol::Pedersen;
    DKGVEC_TRY_ASSIGN(const LiteralInput lit,
                      ReadLiterally(in, wire, honest, run.n, run.t, pedersen));
    auto out = P::Round2(session, lit.in);
    Literal l;
    // A refusal by another check, or of a sender at or after the stop, would mean that the
    // prepared input still trips one of the library's stricter checks. It would say nothing about
    // the protocol, so it is an error, not a verdict.
    if (!out.ok()) {
      // Only the senders it reads before it stops fail here, by their equation.
      if (out.error().FoundBy() != Check::Equation ||
          (lit.stop >= 0 && out.error().Sender() >= lit.stop))
        return errors::Error(
            "literal reading: round 2 refuses what it reads otherwise than by "
            "the equation: " +
            out.error().Text());
      l.verdict = {false, out.error().Sender()};
    } else if (lit.stop < 0) {
      // Must equal the verdict of a valid case in full, the -1 included, or the test would be
      // taken for a hardening one.
      l.verdict = {true, -1};
      l.results = resultsOf<P>(out.value());
    } else {
      l.outside = lit.outside;
      l.verdict = {false, lit.stop};
    }
    return l;
  }

  // The last number handed out, shared by groups, multi-receiver tests and late tests.
  int tests_ = 0;
  std::set<std::string> used_;
  // The deltas below point into this member and the next, so a copied or moved generator would
  // still point into the one it came from.
  SecondOpening opening_;
  Equivocation equivocation_;
  OpeningDelta delta_;
};

}  // namespace

// The protocol chosen at run time selects the template instance. A new generator is made for each
// call, so numbering starts at 1 and no flag is left over from another document.
errors::Result<kat::Json> NegativeVectors(kat::Protocol p) {
  return dkgtrace::WithProtocol(
      p, []<class P>(P) -> errors::Result<kat::Json> { return Generator<P>().Document(); });
}

}  // namespace dkgvec::negative
