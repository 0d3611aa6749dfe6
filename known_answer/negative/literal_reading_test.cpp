// The protocol's round 2 read literally: what it computes with (words mod Q, the polynomials and
// row it reads, bytes after a vector unread), where it stops before an equation (an absent
// message, a wrong count) and what is outside its preconditions (too few polynomials, a short
// row, a message cut short). The verdicts it leads to are checked on every shipped test by
// negative_vectors_test and, independently, by reproduce.py --literal.

#include "known_answer/negative/literal_reading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "protocols/dkg/params.h"
#include "ringlib/utils/buffer/sinks.h"

namespace dkgvec::negative {
namespace {

namespace pu = protocols::utils;
using ::testing::HasSubstr;
constexpr uint64_t kQ = dkg::kQ;

pu::PolyVector zeros(std::size_t polys) {
  pu::PolyVector v;
  for (std::size_t i = 0; i < polys; ++i) v.PushBack(ring::NewPoly(256, 0));
  return v;
}

// Two senders, t = 1, a share of 7 and one commitment of 8 zero polynomials each.
protocols::common::ReceivedMessages honest() {
  protocols::common::ReceivedMessages in;
  for (int s = 0; s < 2; ++s) {
    in.Shares[s] = zeros(7);
    in.Commits[s] = {zeros(8)};
  }
  return in;
}

std::vector<uint8_t> wire(const pu::PolyVector& v) {
  buffer::BytesSink sink;
  EXPECT_FALSE(v.WriteTo(sink).err);
  return sink.bytes;
}

TEST(ReadLiterally, ReducesWordsAndReadsOnlyWhatRoundTwoReads) {
  protocols::common::ReceivedMessages in = honest();
  in.Shares[0] = zeros(8);  // more polynomials than the 7 it reads
  in.Shares[0][0].At(0)[3] = kQ + 5;
  in.Shares[0][1].Coeffs.PushBack(structs::Vector<uint64_t>(256));  // a second row
  in.Shares[0][1].Coeffs[1][0] = 9;
  in.Commits[1][0][7].At(0)[255] = ~uint64_t{0};
  const auto lit = ReadLiterally(in, {}, honest(), 2, 1, false);
  ASSERT_TRUE(lit.ok()) << lit.error().Text();
  EXPECT_EQ(lit.value().stop, -1);
  EXPECT_FALSE(lit.value().outside);
  const pu::PolyVector& share = lit.value().in.Shares.at(0);
  ASSERT_EQ(share.size(), 7u);
  EXPECT_EQ(share[0].At(0)[3], 5u);
  EXPECT_EQ(share[1].Coeffs.size(), 1u);
  // 2^64 - 1 mod Q, with Python's integers.
  EXPECT_EQ(lit.value().in.Commits.at(1)[0][7].At(0)[255], 281473735150080u);
}

TEST(ReadLiterally, StopsWhereItHasNoEquationToCheck) {
  const auto stopAt = [](const protocols::common::ReceivedMessages& in, const WireBytes& w) {
    const auto lit = ReadLiterally(in, w, honest(), 2, 1, false);
    EXPECT_TRUE(lit.ok()) << lit.error().Text();
    return lit.ok() ? lit.value() : LiteralInput{};
  };
  {  // sender 0's word is taken mod Q before sender 1's count is looked at
    protocols::common::ReceivedMessages in = honest();
    in.Shares[0][0].At(0)[0] = kQ + 1;
    in.Commits[1].push_back(zeros(8));
    const LiteralInput lit = stopAt(in, {});
    EXPECT_EQ(lit.stop, 1);
    EXPECT_FALSE(lit.outside);
    EXPECT_EQ(lit.in.Shares.at(0)[0].At(0)[0], 1u);
    EXPECT_EQ(lit.in.Commits.at(1).size(), 1u);  // the honest messages from the stop on
  }
  {  // a later sender's absence comes before anything of an earlier one
    protocols::common::ReceivedMessages in = honest();
    in.Commits[0].push_back(zeros(8));
    in.Shares.erase(1);
    const LiteralInput lit = stopAt(in, {});
    EXPECT_EQ(lit.stop, 1);
    EXPECT_FALSE(lit.outside);
  }
  const struct {
    const char* what;
    std::function<void(protocols::common::ReceivedMessages&)> change;
    const char* why;
  } outside[] = {
      {"6 polynomials", [](auto& in) { in.Shares[1] = zeros(6); }, "6 polynomials"},
      {"a row of 255 words", [](auto& in) { in.Shares[1][6].Coeffs[0].Resize(255); },
       "polynomial 6 has no row of 256 words"},
      {"a commitment of 7", [](auto& in) { in.Commits[1] = {zeros(7)}; }, "sender 1's commitment"},
  };
  for (const auto& c : outside) {
    protocols::common::ReceivedMessages in = honest();
    c.change(in);
    const LiteralInput lit = stopAt(in, {});
    EXPECT_EQ(lit.stop, 1) << c.what;
    ASSERT_TRUE(lit.outside) << c.what;
    EXPECT_THAT(*lit.outside, HasSubstr(c.why));
  }
  // Bytes after a vector are left unread; a vector cut short is none at all.
  std::vector<uint8_t> trailing = wire(zeros(7));
  trailing.push_back(1);
  trailing[24] = 4;  // word 0 of the share
  EXPECT_EQ(stopAt(honest(), {{{0, Object::Share, -1}, trailing}}).in.Shares.at(0)[0].At(0)[0], 4u);
  trailing.resize(trailing.size() - 9);
  const LiteralInput cut = stopAt(honest(), {{{0, Object::Share, -1}, trailing}});
  ASSERT_TRUE(cut.outside);
  EXPECT_THAT(*cut.outside, HasSubstr("cut short"));
}

}  // namespace
}  // namespace dkgvec::negative
