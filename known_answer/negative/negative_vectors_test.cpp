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
#include "known_answer/negative/verdict.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/report/bounded_json.h"

namespace dkgvec::negative {
namespace {

namespace pu = protocols::utils;

// Read as any file from outside is: the shipped files are within the readers' limits.
kat::Json load(const std::string& name) {
  const std::string path = std::string(DKGVEC_KAT_DIR) + "/" + name;
  errors::Result<std::string> text = kat::ReadInputFile(path, path);
  EXPECT_TRUE(text.ok()) << text.error().Text();
  errors::Result<kat::Json> doc = kat::ParseInput(text.ok() ? text.value() : "null", path);
  EXPECT_TRUE(doc.ok()) << doc.error().Text();
  return doc.ok() ? doc.value() : kat::Json();
}

pu::PolyVector vectorFromHex(const std::string& hex) {
  std::vector<uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  pu::PolyVector v;
  EXPECT_FALSE(v.UnmarshalBinary(bytes));
  return v;
}

bool hasFlagStarting(const kat::Json& tc, const std::string& prefix) {
  for (const auto& f : tc.at("flags"))
    if (f.get<std::string>().rfind(prefix, 0) == 0) return true;
  return false;
}

// Whether text names "party <sender>" as a whole number: the refusal's text and its data agree.
bool namesParty(const std::string& text, int sender) {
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
  int decided = 0;
  for (const kat::Json& g : doc.at("test_groups")) {
    const int t = g.at("t"), n = g.at("n"), j = g.at("receiver");
    if (!runs.contains({t, n})) {
      auto run = kat::Setup<P>(t, n);
      ASSERT_TRUE(run.ok()) << run.error().Text();
      ASSERT_FALSE(kat::Round1(run.value()));
      runs.emplace(std::pair{t, n}, std::move(run).value());
    }
    const kat::EntryRun<P>& run = runs.at({t, n});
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
      std::vector<Mutation> recipe;
      for (const kat::Json& step : tc.at("recipe")) {
        auto m = MutationFromJSON(step);
        ASSERT_TRUE(m.ok()) << m.error().Text();
        recipe.push_back(m.value());
      }
      protocols::common::ReceivedMessages in = honest;
      const errors::Error applied = ApplyRecipe(recipe, in, delta);
      ASSERT_FALSE(applied) << applied.Text();
      for (const kat::Json& m : tc.at("messages")) {
        const auto* o = &m.at("object");
        const Object object = *o == "share"   ? Object::Share
                              : *o == "blind" ? Object::Blind
                                              : Object::Commitments;
        const std::optional<std::string> got = ReceivedHash(in, m.at("sender"), object);
        if (m.at("sha256").is_null()) {
          EXPECT_FALSE(got) << *o;
        } else {
          EXPECT_EQ(got, m.at("sha256").get<std::string>()) << *o;
        }
      }

      const auto out = P::Round2(run.sessions[static_cast<std::size_t>(j)], in);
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
      }
      ++decided;
    }
  }
  EXPECT_EQ(decided, doc.at("number_of_tests").get<int>());
}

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
  const Round2Error e(dkg2::ErrShareVerification, "party 12 sent 3 commits, expected 2", 12,
                      protocols::common::Object::Commitments);
  EXPECT_EQ(VerdictOf(e), (Verdict{false, 12}));
}

}  // namespace
}  // namespace dkgvec::negative
