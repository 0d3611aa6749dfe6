#include "known_answer/negative/negative_vectors.h"

#include <algorithm>
#include <set>

#include "dkgvec/version.h"
#include "known_answer/feldman/feldman_run.h"
#include "known_answer/negative/negative_cases.h"
#include "known_answer/negative/second_opening.h"
#include "known_answer/negative/verdict.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/report/bounded_json.h"
#include "protocols/dkg/params.h"
#include "protocols/utils/coeffs.h"
#include "protocols/utils/received_message.h"
#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::negative {

namespace pu = protocols::utils;

const std::vector<GroupPlan> kGroupPlan = {{2, 3, {0, 2}}, {3, 5, {0, 4}}};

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

errors::Error ApplyRecipe(const std::vector<Mutation>& recipe,
                          protocols::common::ReceivedMessages& in, const OpeningDelta& delta) {
  for (std::size_t i = 0; i < recipe.size(); ++i)
    if (errors::Error e = Apply(recipe[i], in, delta))
      return e.Prefix(errors::Sprintf("recipe step %zu: ", i));
  return {};
}

std::vector<Touched> TouchedByRecipe(const std::vector<Mutation>& recipe) {
  std::vector<Touched> out;
  for (const Mutation& m : recipe)
    for (const Touched& t : TouchedBy(m))
      if (std::ranges::find(out, t) == out.end()) out.push_back(t);
  return out;
}

int OpeningsAdded(const std::vector<Mutation>& recipe) {
  return static_cast<int>(std::ranges::count(recipe, Op::AddSecondOpening, &Mutation::op));
}

namespace {

std::string wireHex(const pu::PolyVector& v) {
  buffer::BytesSink sink;
  if (buffer::IOResult r = v.WriteTo(sink); r.err) errors::Panic(r.err.Text());
  return hash::Hex(sink.bytes);
}

// a + k*d word by word mod Q, in a new vector.
errors::Result<pu::PolyVector> plus(const pu::PolyVector& a, const pu::PolyVector& d, int k) {
  pu::PolyVector out = a.CopyNew();
  for (int i = 0; i < k; ++i)
    if (!AddModQ(out, d)) return errors::Error("second opening: not of the results' shape");
  return out;
}

kat::Json lines(std::initializer_list<const char*> ls) {
  kat::Json a = kat::Json::array();
  for (const char* l : ls) a.push_back(l);
  return a;
}

// The results a valid case must give, as SHA-256 of their wire bytes.
struct Results {
  std::string secretShare;
  std::string blindShare;  // Pedersen
  std::string roundedKey;
};

template <class P>
Results resultsOf(const typename P::Round2Output& r) {
  Results out{kat::hashVectorHex(r.SecretShare), {}, kat::hashVectorHex(P::RoundedKey(r))};
  if constexpr (requires { r.BlindShare; }) out.blindShare = kat::hashVectorHex(r.BlindShare);
  return out;
}

template <class P>
class Generator {
 public:
  errors::Result<kat::Json> Document() {
    const bool pedersen = P::kProgram.protocol == kat::Protocol::Pedersen;
    kat::Json doc;
    doc["generator"] = "dkgtrace negative";
    doc["generator_version"] = dkgvec::kVersion;
    doc["program"] = P::kProgram.name;
    doc["q"] = dkg::kQ;
    doc["number_of_tests"] = 0;
    doc["header"] = lines({
        "Round-2 messages of the run of the known-answer report, changed as each test's recipe "
        "says, with the verdict every implementation must reach: result valid (round 2 "
        "accepts) or invalid (round 2 refuses, and the sender it blames is blamed_sender).",
        "A test group is one run-plan entry (t, n) and one receiving party. Its messages are "
        "those the report's run sends the receiver (the same seeds); honest_messages gives the "
        "SHA-256 of each, so that an implementation can check its own messages first.",
        "To run a test: apply the recipe's steps in order to the receiver's honest messages, "
        "check the SHA-256 of every message in messages, run round 2 of the receiver on all "
        "senders' messages, and compare the verdict and the blamed sender (and, for a valid "
        "test, the hashes of the results). Error texts are not part of the contract.",
    });
    doc["check_order"] = lines({
        "1. Completeness: for each sender 0..n-1 in order, its share, then its blind (pedvec), "
        "then its commitments must be present.",
        "2. Then for each sender 0..n-1 in order: exactly t commitments; the shape of the share, "
        "the blind (pedvec) and each commitment; every word of those, in the same order, below "
        "Q; the commitment equation A*NTT(share) (+ B*NTT(blind)) = sum_k C_k*(receiver+1)^k.",
        "3. The first failure decides the verdict: the sender it concerns is the one blamed. A "
        "test whose messages of two senders are wrong says in blamed_first why the sender "
        "blamed comes first.",
    });
    doc["wire_format"] =
        "A share or blind is a Vector of 7 Poly: the count 7 as a little-endian 64-bit word, "
        "then each Poly as its row count (1), its row length (256) and 256 words, all "
        "little-endian 64-bit. sha256 of commitments covers the t vectors of 8 Poly one after "
        "another, with no count in front. Words in recipes are decimal strings, as they may "
        "exceed 2^53. A missing object has sha256 null.";
    doc["notes"] = kat::Json::object();
    std::vector<kat::EntryRun<P>> runs;
    for (const GroupPlan& plan : kGroupPlan) {
      DKGVEC_TRY_ASSIGN(kat::EntryRun<P> run, honestRun(plan.t, plan.n));
      runs.push_back(std::move(run));
    }
    // Every entry holds the same public matrices: those of the first serve.
    DKGVEC_TRY(setUp(doc, runs.front(), pedersen));

    kat::Json groups = kat::Json::array();
    for (std::size_t i = 0; i < kGroupPlan.size(); ++i)
      for (const int j : kGroupPlan[i].receivers) {
        DKGVEC_TRY_ASSIGN(kat::Json g, group(runs[i], j, pedersen));
        groups.push_back(std::move(g));
      }
    doc["number_of_tests"] = tests_;
    for (const FlagNote& f : kFlagNotes)
      if (used_.contains(f.flag)) doc["notes"][f.flag] = f.note;
    doc["test_groups"] = std::move(groups);
    return doc;
  }

 private:
  static errors::Result<kat::EntryRun<P>> honestRun(int t, int n) {
    DKGVEC_TRY_ASSIGN(kat::EntryRun<P> run, kat::Setup<P>(t, n));
    DKGVEC_TRY(kat::Round1(run));
    return run;
  }

  // The slot ranks, and for Pedersen the second opening with its check, from run's matrices.
  errors::Error setUp(kat::Json& doc, const kat::EntryRun<P>& run, bool pedersen) {
    const ring::Ring& R = *run.params.R;
    const auto matrices = P::Matrices(run.sessions[0]);
    const pu::PolyMatrix& A = *matrices[0];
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
    sr["a"] = ranks.a;
    if (pedersen) {
      sr["b"] = ranks.b;
      sr["a_b"] = ranks.ab;
    }
    doc["slot_ranks"] = std::move(sr);
    if (B == nullptr) return {};

    DKGVEC_TRY_ASSIGN(opening_, FindSecondOpening(R, A, *B));
    // The check the generator relies on: the opening commits to zero, in reduced words.
    pu::PolyVector ad = pu::zeroVector(R, dkg::kM), be = pu::zeroVector(R, dkg::kM);
    pu::MatrixVectorMul(R, A, pu::nttCopies(R, opening_.shareDelta), ad);
    pu::MatrixVectorMul(R, *B, pu::nttCopies(R, opening_.blindDelta), be);
    for (std::size_t i = 0; i < ad.size(); ++i) {
      ring::Poly sum = R.NewPoly();
      R.Add(ad[i], be[i], sum);
      for (const uint64_t w : sum.At(0))
        if (w != 0) return errors::Error("second opening: A*NTT(d) + B*NTT(e) is not zero");
    }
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
    delta_ = {&opening_.shareDelta, &opening_.blindDelta};
    return {};
  }

  errors::Result<kat::Json> group(const kat::EntryRun<P>& run, int j, bool pedersen) {
    const protocols::common::ReceivedMessages honest = kat::InputsFor(run, j);
    const auto& session = run.sessions[static_cast<std::size_t>(j)];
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
      m["share_sha256"] = *ReceivedHash(honest, s, Object::Share);
      if (pedersen) m["blind_sha256"] = *ReceivedHash(honest, s, Object::Blind);
      m["commitments_sha256"] = *ReceivedHash(honest, s, Object::Commitments);
      hm.push_back(std::move(m));
    }
    g["honest_messages"] = std::move(hm);

    kat::Json tests = kat::Json::array();
    for (const Case& c : CasesFor({run.t, run.n, j, pedersen, &honest})) {
      const int id = ++tests_;
      const std::string where = errors::Sprintf("test %d (t=%d n=%d receiver %d, %s): ", id, run.t,
                                                run.n, j, c.comment.c_str());
      protocols::common::ReceivedMessages in = honest;
      if (errors::Error e = ApplyRecipe(c.recipe, in, delta_)) return e.Prefix(where);
      kat::Json tj;
      tj["tc_id"] = id;
      tj["comment"] = c.comment;
      kat::Json recipe = kat::Json::array();
      for (const Mutation& m : c.recipe) recipe.push_back(ToJSON(m));
      tj["recipe"] = std::move(recipe);
      kat::Json messages = kat::Json::array();
      for (const Touched& t : TouchedByRecipe(c.recipe)) {
        kat::Json m;
        m["sender"] = t.sender;
        m["object"] = ObjectName(t.object);
        const std::optional<std::string> h = ReceivedHash(in, t.sender, t.object);
        m["sha256"] = h ? kat::Json(*h) : kat::Json(nullptr);
        messages.push_back(std::move(m));
      }
      tj["messages"] = std::move(messages);
      tj["result"] = c.valid ? "valid" : "invalid";
      tj["flags"] = c.flags;
      for (const std::string& f : c.flags) used_.insert(f);
      tj["blamed_sender"] = c.valid ? kat::Json(nullptr) : kat::Json(c.blamed);
      if (!c.blamedFirst.empty()) tj["blamed_first"] = c.blamedFirst;

      auto out = P::Round2(session, in);
      const Verdict got = VerdictOf(out.error());
      const Verdict want{c.valid, c.blamed};
      if (got != want)
        return errors::Error(ErrDisagreement)
            .Wrap(where +
                  errors::Sprintf(
                      "the library's round 2 %s (blaming %d), the case says %s (blaming %d): %s",
                      got.accepted ? "accepts" : "refuses", got.blamed,
                      want.accepted ? "accept" : "refuse", want.blamed,
                      out.ok() ? "no error" : out.error().Text().c_str()));
      if (c.valid) {
        // The results the case implies: the honest ones, moved by each second opening, whose
        // d and e add to the receiver's sums and leave the commitments as they are.
        Results expected = honestResults;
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
        const Results r = resultsOf<P>(out.value());
        if (r.secretShare != expected.secretShare || r.blindShare != expected.blindShare ||
            r.roundedKey != expected.roundedKey)
          return errors::Error(ErrDisagreement)
              .Wrap(where + "the library's round-2 results differ from the case's");
        tj["secret_share_sha256"] = expected.secretShare;
        if (pedersen) tj["blind_share_sha256"] = expected.blindShare;
        tj["rounded_key_sha256"] = expected.roundedKey;
      }
      tests.push_back(std::move(tj));
    }
    g["tests"] = std::move(tests);
    return g;
  }

  int tests_ = 0;
  std::set<std::string> used_;
  SecondOpening opening_;
  OpeningDelta delta_;
};

}  // namespace

errors::Result<kat::Json> NegativeVectors(kat::Protocol p) {
  if (p == kat::Protocol::Feldman) return Generator<feldman::Feldman>().Document();
  return Generator<pedersen::Pedersen>().Document();
}

}  // namespace dkgvec::negative
