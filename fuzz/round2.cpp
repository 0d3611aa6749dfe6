// Round 2 of either protocol at (t, n) = (DKGVEC_FUZZ_T, DKGVEC_FUZZ_N), (2, 3) unless the build
// says otherwise, for one honest receiver, over the other parties' messages edited from an
// honest round 1. The first byte picks the protocol (bit 0: Pedersen) and the receiver (the
// other bits, modulo n); every further edit is an op byte followed by its arguments, and a
// missing byte reads as 0:
//   bits 0-2  what: 0 set one word, 1 resize a vector, 2 resize a polynomial's rows, 3 resize
//             a row, 4 resize the commitment list, 5 drop a message, 6 copy or swap one
//             message for another, 7 add an entry under a key that is not a party
//   bits 3-7  which of the other parties it edits (modulo n - 1, counting on from the
//             receiver); a copy or swap takes the next one as the other party
// The oracle is the honest run: either the receiver refuses, with an error that wraps its
// protocol's missing-data or verification sentinel and names a party whose message was changed,
// or every party's message equals the honest one word for word and the results are the honest
// results, byte for byte.
// One exception is sound and is allowed for: a receiver checks a share only against
// C_0 + x*C_1 at its own x, so commitments changed with that sum kept word for word (C_0 and C_1
// swapped, at x = 1; or bits flipped in both to the same effect) deal another polynomial that
// agrees with the honest one at x. Only the other receivers can refuse it. This receiver must
// then accept, with the honest secret share (and blind share); its key follows the changed C_0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "protocols/common/received_messages.h"
#include "protocols/dkg/session.h"
#include "protocols/dkg2/session.h"
#include "protocols/utils/utils_naive.h"
#include "testing/wire.h"

namespace dkgvec {
namespace {

using protocols::utils::PolyVector;
using Bytes = std::vector<uint8_t>;
using protocols::common::ReceivedMessages;
using Vectors = std::map<int, PolyVector>;
__extension__ typedef unsigned __int128 u128;

#ifndef DKGVEC_FUZZ_T
#define DKGVEC_FUZZ_T 2
#define DKGVEC_FUZZ_N 3
#endif
constexpr int kParties = DKGVEC_FUZZ_N;
constexpr int kThreshold = DKGVEC_FUZZ_T;
constexpr uint64_t kQ = dkg::kQ;

// The wire bytes of a receiver's results: what it sums from the shares (and blinds), and the
// rounded key.
struct Outcome {
  Bytes sums, key;
};

struct Protocol {
  const errors::Sentinel* missing;
  const errors::Sentinel* failed;
  std::array<ReceivedMessages, kParties> honest;  // for each receiver
  std::array<Outcome, kParties> results;          // the honest results, for each receiver
  std::function<errors::Result<Outcome, protocols::common::Round2Error>(int receiver,
                                                                        const ReceivedMessages&)>
      round2;
};

template <class T, class E>
T must(errors::Result<T, E> r) {
  FUZZ_CHECK(r.ok());
  return std::move(r).value();
}

Bytes concat(std::initializer_list<const PolyVector*> vs) {
  Bytes out;
  for (const PolyVector* v : vs) {
    const Bytes w = testutil::Wire(*v);
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}

Bytes seed(int party) { return Bytes(32, static_cast<uint8_t>(0xA0 + party)); }

// The honest round 1 of every party, what each receiver gets from it, and the honest results.
template <class Session, class Round1Output, class NewSession, class Round2>
Protocol build(const errors::Sentinel& missing, const errors::Sentinel& failed,
               NewSession newSession, Round2 round2) {
  const dkg::Params params = must(dkg::NewParams());
  auto sessions = std::make_shared<std::vector<Session>>();
  Protocol p{&missing, &failed, {}, {}, {}};
  std::vector<Round1Output> outs;
  for (int i = 0; i < kParties; ++i) {
    sessions->push_back(must(newSession(params, i, kParties, kThreshold)));
    outs.push_back(must(sessions->back().Round1WithSeed(seed(i))));
  }
  for (int j = 0; j < kParties; ++j)
    p.honest[j] = protocols::common::MessagesFor(std::span<const Round1Output>(outs), j);
  p.round2 = [sessions, round2](int receiver, const ReceivedMessages& m) {
    return round2((*sessions)[receiver], m);
  };
  for (int j = 0; j < kParties; ++j) p.results[j] = must(p.round2(j, p.honest[j]));
  return p;
}

const Protocol& feldman() {
  static const Protocol p = build<dkg::DKGSession, dkg::Round1Output>(
      dkg::ErrMissingData, dkg::ErrShareVerification, dkg::NewDKGSession,
      [](const dkg::DKGSession& s,
         const ReceivedMessages& m) -> errors::Result<Outcome, protocols::common::Round2Error> {
        auto r = s.Round2(m);
        if (!r.ok()) return r.error();
        return Outcome{concat({&r.value().SecretShare}), concat({&r.value().BTilde})};
      });
  return p;
}

const Protocol& pedersen() {
  static const Protocol p = build<dkg2::DKGSession, dkg2::Round1Output>(
      dkg2::ErrMissingData, dkg2::ErrShareVerification, dkg2::NewDKGSession,
      [](const dkg2::DKGSession& s,
         const ReceivedMessages& m) -> errors::Result<Outcome, protocols::common::Round2Error> {
        auto r = s.Round2(m);
        if (!r.ok()) return r.error();
        return Outcome{concat({&r.value().SecretShare, &r.value().BlindShare}),
                       concat({&r.value().BPed})};
      });
  return p;
}

// Deep copies, so that edits never reach the honest messages.
ReceivedMessages copyOf(const ReceivedMessages& m) {
  ReceivedMessages out;
  for (const auto& [s, v] : m.Shares) out.Shares[s] = v.CopyNew();
  for (const auto& [s, v] : m.Blinds) out.Blinds[s] = v.CopyNew();
  for (const auto& [s, c] : m.Commits)
    for (const PolyVector& v : c) out.Commits[s].push_back(v.CopyNew());
  return out;
}

class Input {
 public:
  explicit Input(std::span<const uint8_t> in) : in_(in) {}
  bool empty() const { return pos_ >= in_.size(); }
  uint8_t byte() { return pos_ < in_.size() ? in_[pos_++] : 0; }
  uint64_t u16() { return byte() | uint64_t{byte()} << 8; }
  uint64_t word() {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= uint64_t{byte()} << (8 * i);
    return w;
  }

 private:
  std::span<const uint8_t> in_;
  std::size_t pos_ = 0;
};

// A word in place of w, most of them at or above Q: those the lazy arithmetic would take for
// another residue, and the near misses around them.
uint64_t newWord(uint64_t w, Input& in) {
  const uint8_t how = in.byte();
  const uint8_t k = in.byte();
  switch (how % 8) {
    case 0:
      return in.word();
    case 1:
      return w + (uint64_t{k} + 1) * kQ;
    case 2:
      return protocols::utils::naive::TopRepresentative(w, kQ);
    case 3:
      return protocols::utils::naive::TopRepresentative(u128{w} + (u128{1} << 64), kQ);
    case 4:
      return ~uint64_t{0} - k;
    case 5:
      return (w % kQ + 1 + k) % kQ;
    case 6:
      return kQ + k - 128;
    default:
      return w ^ (uint64_t{1} << (k % 64));
  }
}

// The vector an edit of sender s addresses: its share, its blind (Pedersen) or one of its
// commitments; nullptr when that message is gone or the list is empty.
PolyVector* pickVector(ReceivedMessages& m, int s, uint8_t which) {
  std::vector<PolyVector*> all;
  if (m.Shares.contains(s)) all.push_back(&m.Shares[s]);
  if (m.Blinds.contains(s)) all.push_back(&m.Blinds[s]);
  if (m.Commits.contains(s))
    for (PolyVector& v : m.Commits[s]) all.push_back(&v);
  return all.empty() ? nullptr : all[which % all.size()];
}

ring::Poly* pickPoly(ReceivedMessages& m, int s, Input& in) {
  PolyVector* v = pickVector(m, s, in.byte());
  const uint8_t i = in.byte();
  return v == nullptr || v->empty() ? nullptr : &(*v)[i % v->size()];
}

std::span<uint64_t> pickRow(ReceivedMessages& m, int s, Input& in) {
  ring::Poly* p = pickPoly(m, s, in);
  const uint8_t j = in.byte();
  if (p == nullptr || p->Coeffs.empty()) return {};
  return p->At(j % p->Coeffs.size());
}

void edit(ReceivedMessages& m, const ReceivedMessages& honest, int s, int other, uint8_t what,
          Input& in, bool blinds) {
  switch (what) {
    case 0: {
      const std::span<uint64_t> row = pickRow(m, s, in);
      const uint64_t e = in.u16();
      if (!row.empty()) row[e % row.size()] = newWord(row[e % row.size()], in);
      return;
    }
    case 1: {
      PolyVector* v = pickVector(m, s, in.byte());
      const std::size_t size = in.byte() % 10;
      if (v == nullptr) return;
      const std::size_t old = v->size();
      v->Resize(size);
      for (std::size_t i = old; i < size; ++i) (*v)[i] = ring::NewPoly(dkg::kN, 0);
      return;
    }
    case 2: {
      ring::Poly* p = pickPoly(m, s, in);
      const std::size_t rows = in.byte() % 3;
      if (p == nullptr) return;
      std::vector<structs::Vector<uint64_t>> kept;
      for (std::size_t j = 0; j < rows; ++j)
        kept.push_back(j < p->Coeffs.size() ? p->Coeffs[j] : structs::Vector<uint64_t>(dkg::kN));
      p->Coeffs = structs::Matrix<uint64_t>(std::move(kept));
      return;
    }
    case 3: {
      ring::Poly* p = pickPoly(m, s, in);
      const uint8_t j = in.byte();
      const std::size_t n = in.u16() % 600;
      if (p == nullptr || p->Coeffs.empty()) return;
      p->Coeffs[j % p->Coeffs.size()].Resize(n);
      return;
    }
    case 4: {
      const std::size_t count = in.byte() % (kThreshold + 3);
      if (!m.Commits.contains(s)) return;
      std::vector<PolyVector>& c = m.Commits[s];
      const PolyVector filler = c.empty() ? PolyVector() : c[0];
      while (c.size() > count) c.pop_back();
      while (c.size() < count) c.push_back(filler.CopyNew());
      return;
    }
    case 5:
      switch (in.byte() % 3) {
        case 0:
          m.Shares.erase(s);
          return;
        case 1:
          m.Blinds.erase(s);
          return;
        default:
          m.Commits.erase(s);
          return;
      }
    case 6:
      switch (in.byte() % 5) {
        case 0:
          if (blinds && m.Shares.contains(s) && m.Blinds.contains(s))
            std::swap(m.Shares[s], m.Blinds[s]);
          return;
        case 1:  // the other sender's share, sent as s's
          m.Shares[s] = honest.Shares.at(other).CopyNew();
          return;
        case 2:  // the other sender's first commitment, sent as s's
          if (m.Commits.contains(s) && !m.Commits[s].empty())
            m.Commits[s][0] = honest.Commits.at(other)[0].CopyNew();
          return;
        case 3:
          if (m.Commits.contains(s) && m.Commits[s].size() >= 2)
            std::swap(m.Commits[s][0], m.Commits[s][1]);
          return;
        default:  // s's commitments back to the honest ones
          m.Commits[s].clear();
          for (const PolyVector& v : honest.Commits.at(s)) m.Commits[s].push_back(v.CopyNew());
          return;
      }
    default: {  // round 2 reads the parties' keys only
      const uint8_t k = in.byte();
      const int key = (k & 1) ? kParties + (k >> 1) % 4 : -1 - (k >> 1) % 4;
      m.Shares[key] = PolyVector(k % 3);
      if (blinds) m.Blinds[key] = PolyVector();
      m.Commits[key] = std::vector<PolyVector>(k % 4);
      return;
    }
  }
}

// Whether party s's message differs from the honest one, in presence or in any word.
bool changed(const ReceivedMessages& m, const ReceivedMessages& honest, int s) {
  const auto differs = [s](const Vectors& a, const Vectors& b) {
    if (a.contains(s) != b.contains(s)) return true;
    return a.contains(s) && testutil::Wire(a.at(s)) != testutil::Wire(b.at(s));
  };
  if (differs(m.Shares, honest.Shares) || differs(m.Blinds, honest.Blinds)) return true;
  if (m.Commits.contains(s) != honest.Commits.contains(s)) return true;
  if (!m.Commits.contains(s)) return false;
  const std::vector<PolyVector>& a = m.Commits.at(s);
  const std::vector<PolyVector>& b = honest.Commits.at(s);
  if (a.size() != b.size()) return true;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (testutil::Wire(a[k]) != testutil::Wire(b[k])) return true;
  return false;
}

// Whether sender s's message differs from the honest one only in commitments that no check at
// x can tell from the honest ones: the same share and blind word for word, and t commitments of
// 8 polynomials of one row of N reduced words whose sum over k of x^k C_k equals the honest sum
// in every word, computed here in 128 bits.
bool invisibleAt(const ReceivedMessages& m, const ReceivedMessages& honest, int s, uint64_t x) {
  const auto same = [s](const Vectors& a, const Vectors& b) {
    return a.contains(s) == b.contains(s) &&
           (!a.contains(s) || testutil::Wire(a.at(s)) == testutil::Wire(b.at(s)));
  };
  if (!same(m.Shares, honest.Shares) || !same(m.Blinds, honest.Blinds)) return false;
  if (!m.Commits.contains(s) || m.Commits.at(s).size() != kThreshold) return false;
  const std::vector<PolyVector>& c = m.Commits.at(s);
  const std::vector<PolyVector>& h = honest.Commits.at(s);
  for (const PolyVector& v : c) {
    if (v.size() != static_cast<std::size_t>(dkg::kM)) return false;
    for (const ring::Poly& p : v)
      if (p.Coeffs.size() != 1 || p.Coeffs[0].size() != static_cast<std::size_t>(dkg::kN))
        return false;
  }
  const auto at = [x](const std::vector<PolyVector>& v, std::size_t l, std::size_t i) {
    u128 sum = 0;
    for (std::size_t k = v.size(); k-- > 0;) sum = (sum * x + v[k][l].Coeffs[0][i]) % kQ;
    return sum;
  };
  for (std::size_t l = 0; l < c[0].size(); ++l)
    for (std::size_t i = 0; i < c[0][l].Coeffs[0].size(); ++i) {
      for (const PolyVector& v : c)
        if (v[l].Coeffs[0][i] >= kQ) return false;
      if (at(c, l, i) != at(h, l, i)) return false;
    }
  return true;
}

// Whether the error's text names "party <sender>" after its sentinel's text: the refusal's text
// and its data agree.
bool namesParty(const errors::Error& e, const errors::Sentinel& cause, int sender) {
  const std::string& text = e.Text();
  const std::string prefix = std::string(cause.text) + ": ";
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string party = "party " + std::to_string(sender);
  for (std::size_t at = text.find(party, prefix.size()); at != std::string::npos;
       at = text.find(party, at + 1)) {
    const std::size_t end = at + party.size();
    if (end == text.size() || text[end] < '0' || text[end] > '9') return true;
  }
  return false;
}

}  // namespace
}  // namespace dkgvec

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dkgvec;
  Input in({data, size});
  const uint8_t head = in.byte();
  const bool blinds = (head & 1) != 0;
  const Protocol& p = blinds ? pedersen() : feldman();
  const int receiver = (head >> 1) % kParties;
  std::array<int, kParties - 1> others;
  for (int k = 0; k < kParties - 1; ++k) others[k] = (receiver + 1 + k) % kParties;

  const ReceivedMessages& honest = p.honest[receiver];
  ReceivedMessages m = copyOf(honest);
  while (!in.empty()) {
    const uint8_t op = in.byte();
    const int which = (op >> 3) % (kParties - 1);
    edit(m, honest, others[which], others[(which + 1) % (kParties - 1)], op & 7, in, blinds);
  }

  std::set<int> mutated;
  for (int s = 0; s < kParties; ++s)
    if (changed(m, honest, s)) mutated.insert(s);
  FUZZ_CHECK(!mutated.contains(receiver));

  const uint64_t x = static_cast<uint64_t>(receiver) + 1;
  const errors::Result<Outcome, protocols::common::Round2Error> r = p.round2(receiver, m);
  if (r.ok()) {
    for (const int s : mutated) FUZZ_CHECK(invisibleAt(m, honest, s, x));
    FUZZ_CHECK(r.value().sums == p.results[receiver].sums);
    if (mutated.empty()) FUZZ_CHECK(r.value().key == p.results[receiver].key);
    return 0;
  }
  const errors::Sentinel* cause = r.error().Is(*p.missing)  ? p.missing
                                  : r.error().Is(*p.failed) ? p.failed
                                                            : nullptr;
  FUZZ_CHECK(cause != nullptr);
  const int named = r.error().Sender();
  FUZZ_CHECK(namesParty(r.error(), *cause, named));
  FUZZ_CHECK(mutated.contains(named));
  FUZZ_CHECK(!invisibleAt(m, honest, named, x));
  return 0;
}
