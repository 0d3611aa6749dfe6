// Every test of the shipped negative vectors, decided by the library's own round 2: the recipe
// applied to the honest messages of the report's run gives the file's message hashes, and the
// receiver's round 2 reaches the file's verdict, blaming the file's sender (and, for a valid
// test, giving the file's result hashes). The file's verdicts follow from the protocol's rules;
// the file's bytes are pinned by kat_*_negative_matches_shipped and its hashes checked in
// Python by negative_vectors_python.

#include "known_answer/negative/negative_vectors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "known_answer/feldman/feldman_run.h"
#include "known_answer/negative/equivocation.h"
#include "known_answer/negative/verdict.h"
#include "known_answer/negative/wire_message.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/report/bounded_json.h"
#include "protocols/dkg/params.h"
#include "protocols/utils/coeffs.h"
#include "ringlib/ring/modular_reduction.h"

namespace dkgvec::negative {
namespace {

namespace pu = protocols::utils;

// Read as any file from outside is: the shipped files are within the readers' limits.
kat::Json load(const std::string& name) {
  // A file that fails to read or parse is recorded as a test failure and does not stop here:
  // value() is taken only from a result that is ok, the text null stands in for one that could not
  // be read, and the caller gets a default Json.
  const std::string path = std::string(DKGVEC_KAT_DIR) + "/" + name;
  errors::Result<std::string> text = kat::ReadInputFile(path, path);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  errors::Result<kat::Json> doc = kat::ParseInput(text.ok() ? text.value() : "null", path);
  EXPECT_TRUE(doc.ok()) << doc.error().Text();
  return doc.ok() ? doc.value() : kat::Json();
}

// Two hex digits make one byte, so "0aff" gives the bytes 10 and 255. The size is halved rounding
// down, which leaves a lone last digit unread, and stoi throws on a pair that does not start with
// a number. UnmarshalBinary returns an error object that is false on success, hence EXPECT_FALSE.
pu::PolyVector vectorFromHex(const std::string& hex) {
  std::vector<uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  pu::PolyVector v;
  EXPECT_FALSE(v.UnmarshalBinary(bytes));
  return v;
}

// rfind with position 0 can match only at the start of the flag, so this is a prefix test that
// does not search the rest: "Missing" would match a flag "MissingX" but not "NotMissing". Without
// flags the answer is false.
bool hasFlagStarting(const kat::Json& tc, const std::string& prefix) {
  for (const auto& f : tc.at("flags"))
    if (f.get<std::string>().rfind(prefix, 0) == 0) return true;
  return false;
}

// The steps keep the file's order, which ApplyRecipe depends on. A step that cannot be read fails
// the test and is left out, so the recipe returned may be shorter than the list in the file.
std::vector<Mutation> recipeOf(const kat::Json& steps) {
  std::vector<Mutation> recipe;
  for (const kat::Json& step : steps) {
    auto m = MutationFromJSON(step);
    EXPECT_TRUE(m.ok()) << m.error().Text();
    if (m.ok()) recipe.push_back(m.value());
  }
  return recipe;
}

// The hashes of the messages a recipe changed, as the file states them.
void expectMessages(const kat::Json& messages, const protocols::common::ReceivedMessages& in,
                    const WireBytes& wire = {}) {
  for (const kat::Json& m : messages) {
    const auto* o = &m.at("object");
    const Object object = *o == "share"   ? Object::Share
                          : *o == "blind" ? Object::Blind
                                          : Object::Commitments;
    const std::optional<std::string> got = ReceivedHash(in, m.at("sender"), object, wire);
    if (m.at("sha256").is_null()) {
      EXPECT_FALSE(got) << *o;
    } else {
      EXPECT_EQ(got, m.at("sha256").get<std::string>()) << *o;
    }
  }
}

// Whether text names "party <sender>" as a whole number: the refusal's text and its data agree.
bool namesParty(const std::string& text, int sender) {
  // A hit counts only if no digit follows it. For sender 1 and the text "party 12 and party 1",
  // the first hit is followed by 2 and is passed over, and the search goes on one character later
  // and accepts the second, which ends the text.
  const std::string party = "party " + std::to_string(sender);
  for (std::size_t at = text.find(party); at != std::string::npos; at = text.find(party, at + 1)) {
    const std::size_t end = at + party.size();
    if (end == text.size() || text[end] < '0' || text[end] > '9') return true;
  }
  return false;
}

template <class P>
void decideEveryTest(const std::string& file, const errors::Sentinel& missing,
                     const errors::Sentinel& failed) {
  const kat::Json doc = load(file);
  pu::PolyVector d, e;
  OpeningDelta delta;
  if (doc.contains("second_opening")) {
    d = vectorFromHex(doc.at("second_opening").at("share_delta_wire_hex"));
    e = vectorFromHex(doc.at("second_opening").at("blind_delta_wire_hex"));
    delta = {&d, &e};
  }
  std::map<std::pair<int, int>, kat::EntryRun<P>> runs;
  const auto runFor = [&](int t, int n) -> const kat::EntryRun<P>& {
    if (!runs.contains({t, n})) {
      auto run = kat::Setup<P>(t, n);
      EXPECT_TRUE(run.ok()) << run.error().Text();
      EXPECT_FALSE(kat::Round1(run.value()));
      runs.emplace(std::pair{t, n}, std::move(run).value());
    }
    return runs.at({t, n});
  };
  // g and A*NTT(g) from their definition in the file: A's column 0 without the Montgomery
  // factor, the product the protocols' MatrixVectorMul forms.
  const kat::EntryRun<P>& first = runFor(2, 3);
  const Equivocation eq = MakeEquivocation(*first.params.R, *P::Matrices(first.sessions[0])[0]);
  EXPECT_EQ(kat::hashVectorHex(eq.g), doc.at("equivocation").at("g_sha256"));
  EXPECT_EQ(kat::hashVectorHex(eq.aTimesG), doc.at("equivocation").at("a_times_g_sha256"));
  delta.equivocationShare = &eq.g;
  delta.equivocationCommitment = &eq.aTimesG;
  int decided = 0;
  for (const kat::Json& g : doc.at("test_groups")) {
    const int t = g.at("t"), n = g.at("n"), j = g.at("receiver");
    const kat::EntryRun<P>& run = runFor(t, n);
    const protocols::common::ReceivedMessages honest = kat::InputsFor(run, j);
    for (const kat::Json& hm : g.at("honest_messages")) {
      const int s = hm.at("sender");
      EXPECT_EQ(ReceivedHash(honest, s, Object::Share), hm.at("share_sha256").get<std::string>());
      EXPECT_EQ(ReceivedHash(honest, s, Object::Commitments),
                hm.at("commitments_sha256").get<std::string>());
      if (hm.contains("blind_sha256")) {
        EXPECT_EQ(ReceivedHash(honest, s, Object::Blind), hm.at("blind_sha256").get<std::string>());
      }
    }

    for (const kat::Json& tc : g.at("tests")) {
      SCOPED_TRACE(::testing::Message()
                   << file << " test " << tc.at("tc_id") << " (t=" << t << " n=" << n
                   << " receiver " << j << "): " << tc.at("comment").get<std::string>());
      const std::vector<Mutation> recipe = recipeOf(tc.at("recipe"));
      protocols::common::ReceivedMessages in = honest;
      WireBytes wire;
      const errors::Error applied = ApplyRecipe(recipe, in, wire, delta);
      ASSERT_FALSE(applied) << applied.Text();
      expectMessages(tc.at("messages"), in, wire);

      // What the receiver was handed as bytes is decoded first; a message that is not one
      // vector's bytes is refused where the checking order reaches its decoding.
      const std::optional<Undecodable> undecodable = DecodeReceived(wire, in);
      auto out = P::Round2(run.sessions[static_cast<std::size_t>(j)], in);
      if (undecodable && !RefusedBeforeDecoding(out.error(), *undecodable))
        out = RefusalOf(*undecodable, failed);
      EXPECT_EQ(tc.value("hardening_check", "") == "ExactEncoding",
                undecodable && out.error().Sender() == undecodable->key.sender &&
                    out.error().FoundBy() == protocols::common::Check::Shape);
      const Verdict got = VerdictOf(out.error());
      if (tc.at("result") == "valid") {
        ASSERT_TRUE(got.accepted) << out.error().Text();
        EXPECT_EQ(kat::hashVectorHex(out.value().SecretShare),
                  tc.at("secret_share_sha256").get<std::string>());
        EXPECT_EQ(kat::hashVectorHex(P::RoundedKey(out.value())),
                  tc.at("rounded_key_sha256").get<std::string>());
        if constexpr (requires { out.value().BlindShare; }) {
          EXPECT_EQ(kat::hashVectorHex(out.value().BlindShare),
                    tc.at("blind_share_sha256").get<std::string>());
        }
      } else {
        ASSERT_EQ(tc.at("result"), "invalid");
        ASSERT_FALSE(got.accepted);
        EXPECT_EQ(got.blamed, tc.at("blamed_sender").get<int>()) << out.error().Text();
        EXPECT_TRUE(namesParty(out.error().Text(), got.blamed)) << out.error().Text();
        // Absence is found before anything is verified, and has its own sentinel.
        EXPECT_TRUE(out.error().Is(hasFlagStarting(tc, "Missing") ? missing : failed))
            << out.error().Text();
        if (tc.contains("first_failure")) {
          const std::optional<FirstFailure> f = FirstFailureOf(out.error());
          ASSERT_TRUE(f) << out.error().Text();
          EXPECT_EQ(FirstFailureJSON(*f), tc.at("first_failure")) << out.error().Text();
        }
      }
      ++decided;
    }
  }
  for (const kat::Json& tc : doc.at("multi_receiver_tests")) {
    SCOPED_TRACE(::testing::Message() << file << " test " << tc.at("tc_id"));
    const int t = tc.at("t"), n = tc.at("n");
    const kat::EntryRun<P>& run = runFor(t, n);
    std::vector<pu::PolyVector> secrets;
    for (const kat::Json& rj : tc.at("receivers")) {
      const int j = rj.at("receiver");
      protocols::common::ReceivedMessages in = kat::InputsFor(run, j);
      ASSERT_FALSE(ApplyRecipe(recipeOf(rj.at("recipe")), in, delta));
      expectMessages(rj.at("messages"), in);
      for (const kat::Json& seen : rj.at("commitments_seen"))
        EXPECT_EQ(ReceivedHash(in, seen.at("sender"), Object::Commitments),
                  seen.at("commitments_sha256").get<std::string>());
      const auto out = P::Round2(run.sessions[static_cast<std::size_t>(j)], in);
      ASSERT_TRUE(out.ok()) << out.error().Text();
      EXPECT_EQ(rj.at("result"), "valid");
      EXPECT_EQ(kat::hashVectorHex(out.value().SecretShare),
                rj.at("secret_share_sha256").get<std::string>());
      EXPECT_EQ(kat::hashVectorHex(P::RoundedKey(out.value())),
                rj.at("rounded_key_sha256").get<std::string>());
      secrets.push_back(out.value().SecretShare);
    }
    std::vector<const pu::PolyVector*> shares;
    for (const pu::PolyVector& v : secrets) shares.push_back(&v);
    const auto subsets = Subsets(n, t);
    ASSERT_EQ(subsets.size(), tc.at("subsets").size());
    for (std::size_t i = 0; i < subsets.size(); ++i) {
      EXPECT_EQ(tc.at("subsets")[i].at("receivers").get<std::vector<int>>(), subsets[i]);
      EXPECT_EQ(kat::hashVectorHex(ReconstructAtZero(*run.params.R, subsets[i], shares)),
                tc.at("subsets")[i].at("secret_sha256").get<std::string>());
    }
    ++decided;
  }
  EXPECT_EQ(decided, doc.at("number_of_tests").get<int>());
}

// The two protocols have separate sentinels of the same names, in dkg and dkg2, so each test hands
// over its own pair; with the other's pair the Is check on a refusal would not match.
TEST(NegativeVectors, EveryFeldmanTestIsDecidedAsTheFileSays) {
  decideEveryTest<feldman::Feldman>("feldvec-negative.json", dkg::ErrMissingData,
                                    dkg::ErrShareVerification);
}

TEST(NegativeVectors, EveryPedersenTestIsDecidedAsTheFileSays) {
  decideEveryTest<pedersen::Pedersen>("pedvec-negative.json", dkg2::ErrMissingData,
                                      dkg2::ErrShareVerification);
}

// A valid case's results move by the second opening once for each step that adds it, and by
// nothing for any other step, however many there are.
TEST(NegativeVectors, OnlyOpeningStepsMoveTheResults) {
  // Only op is set and the other fields keep their defaults, as the expected counts go by the kind
  // of step alone.
  const auto step = [](Op op) {
    Mutation m;
    m.op = op;
    return m;
  };
  const Mutation set = step(Op::SetWord), omit = step(Op::Omit), swap = step(Op::SwapSenders),
                 open = step(Op::AddSecondOpening);
  const struct {
    std::vector<Mutation> recipe;
    int openings;
  } cases[] = {
      {{}, 0}, {{set}, 0}, {{omit, swap}, 0}, {{open}, 1}, {{set, open, swap, open}, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OpeningsAdded(c.recipe), c.openings) << c.recipe.size() << " steps";
}

// The verdict is read from the refusal's data: no error accepts, a refusal blames its sender.
TEST(NegativeVectors, VerdictIsTheSenderTheRefusalBlames) {
  using protocols::common::Round2Error;
  EXPECT_EQ(VerdictOf(Round2Error()), (Verdict{true, -1}));
  // The text holds the numbers 12, 3 and 2, of which only the first is the sender; the verdict has
  // to come from the separate argument 12.
  const Round2Error e(dkg2::ErrShareVerification, "party 12 sent 3 commits, expected 2", 12,
                      protocols::common::Object::Commitments,
                      protocols::common::Check::CommitmentCount);
  EXPECT_EQ(VerdictOf(e), (Verdict{false, 12}));
}

// The check, sender and object come from the refusal's data, whatever its text says; an
// equation failure names no one object.
TEST(NegativeVectors, FirstFailureIsWhatTheRefusalCarries) {
  using protocols::common::Round2Error;
  using Blamed = protocols::common::Object;
  using protocols::common::Check;
  // All five checks occur, and presence occurs for two different objects. The last case is the
  // empty error, for which nothing is expected.
  const struct {
    Round2Error error;
    std::optional<FirstFailure> want;
  } cases[] = {
      {Round2Error(dkg2::ErrMissingData, "missing blind from party 1", 1, Blamed::Blind,
                   Check::Presence),
       FirstFailure{Check::Presence, 1, Object::Blind}},
      {Round2Error(dkg::ErrMissingData, "missing commitment from party 4", 4, Blamed::Commitments,
                   Check::Presence),
       FirstFailure{Check::Presence, 4, Object::Commitments}},
      {Round2Error(dkg2::ErrShareVerification, "party 2 sent 3 commits, expected 2", 2,
                   Blamed::Commitments, Check::CommitmentCount),
       FirstFailure{Check::CommitmentCount, 2, Object::Commitments}},
      {Round2Error(dkg::ErrShareVerification,
                   "party 1 sent a malformed commitment 0: 7 polynomials, expected 8", 1,
                   Blamed::Commitments, Check::Shape),
       FirstFailure{Check::Shape, 1, Object::Commitments}},
      {Round2Error(dkg2::ErrShareVerification,
                   "party 3 sent a non-canonical blind: polynomial 6, coefficient 255 is "
                   "18446744073709551615, not below Q",
                   3, Blamed::Blind, Check::WordBelowQ),
       FirstFailure{Check::WordBelowQ, 3, Object::Blind}},
      {Round2Error(dkg::ErrShareVerification, "party 0 share does not match commitment at index 7",
                   0, Blamed::Opening, Check::Equation),
       FirstFailure{Check::Equation, 0, std::nullopt}},
      {Round2Error(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstFailureOf(c.error), c.want) << c.error.Text();
}

// Shares of f(x) = a + b*x + c*x^2 at x = j + 1, for words a, b, c near Q: every 3-subset
// reconstructs a, each of the C(5, 3) = 10 in lexicographic order.
TEST(Equivocation, EverySubsetOfHonestSharesReconstructsTheConstant) {
  const auto params = dkg::NewParams();
  ASSERT_TRUE(params.ok()) << params.error().Text();
  const auto& R = params.value().R;
  constexpr uint64_t q = dkg::kQ;
  // a and b lie just below q, so the sums wrap around. At x = 1 the value is -5 - 7 + 123456789 =
  // 123456777 modulo q, and at x = 2 it is -5 - 14 + 4 * 123456789 = 493827137.
  const uint64_t a = q - 5, b = q - 7, c = 123456789;
  std::vector<pu::PolyVector> shares;
  for (uint64_t x = 1; x <= 5; ++x) {
    pu::PolyVector v = pu::zeroVector(*R, dkg::kNvec);
    const ring::u128 fx =
        (a + static_cast<ring::u128>(b) * x % q + static_cast<ring::u128>(c) * x % q * x % q) % q;
    // One word of one polynomial carries the value and all others stay zero, so a reconstruction
    // that mixes up positions shows in the check of word 0 below.
    v[3].At(0)[200] = static_cast<uint64_t>(fx);
    shares.push_back(v);
  }
  std::vector<const pu::PolyVector*> ptrs;
  for (const auto& v : shares) ptrs.push_back(&v);
  const auto subsets = Subsets(5, 3);
  ASSERT_EQ(subsets.size(), 10u);
  EXPECT_EQ(subsets.front(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(subsets[1], (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(subsets.back(), (std::vector<int>{2, 3, 4}));
  // Index j stands for the point x = j + 1. For {0, 1, 2} the Lagrange weights at zero are 3, -3
  // and 1, and 3 * 123456777 - 3 * 493827137 + 1111111075 = -5, which is a = q - 5 modulo q.
  for (const auto& who : subsets) {
    const pu::PolyVector s = ReconstructAtZero(*R, who, ptrs);
    EXPECT_EQ(s[3].At(0)[200], a);
    EXPECT_EQ(s[0].At(0)[0], 0u);
  }
}

}  // namespace
}  // namespace dkgvec::negative
