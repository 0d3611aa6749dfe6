/*
 * Builds the input for a literal round 2 by starting from the honest messages and replacing them,
 * sender by sender, with the received ones as they are read. Changed wire bytes are first decoded
 * over the received vectors, then presence is checked for all senders, then each sender's
 * commitment count and shapes. The first obstacle ends the walk, leaving that sender and the later
 * ones honest. Messages that cannot be read are reported in `outside`, not as the Result's error.
 */
#include "known_answer/negative/literal_reading.h"

#include "protocols/dkg/params.h"

namespace dkgvec::negative {

namespace pu = protocols::utils;

namespace {

constexpr std::size_t kRow = 256;

// The first `length` polynomials' row 0 of v, every word mod Q, or why v does not meet the
// requirement of at least `length` polynomials with a row 0 of at least 256 words.
errors::Result<pu::PolyVector> asRead(const pu::PolyVector& v, std::size_t length) {
  // Extra polynomials are dropped, not refused: a share of 8 read with length 7 gives the first 7.
  if (v.size() < length)
    return errors::Error(
        errors::Sprintf("%zu polynomials, and round 2 reads %zu", v.size(), length));
  pu::PolyVector out;
  for (std::size_t i = 0; i < length; ++i) {
    const ring::Poly& p = v[i];
    if (p.Coeffs.empty() || p.At(0).size() < kRow)
      return errors::Error(
          errors::Sprintf("polynomial %zu has no row of %zu words to transform", i, kRow));
    // Copying into a fresh one-row polynomial leaves behind further rows and words past the 256th;
    // a word Q + 5 arrives as 5.
    ring::Poly r = ring::NewPoly(kRow, 0);
    for (std::size_t e = 0; e < kRow; ++e) r.At(0)[e] = p.At(0)[e] % dkg::kQ;
    out.PushBack(r);
  }
  return out;
}

}  // namespace

errors::Result<LiteralInput> ReadLiterally(const protocols::common::ReceivedMessages& received,
                                           const WireBytes& wire,
                                           const protocols::common::ReceivedMessages& honest, int n,
                                           int t, bool blinds) {
  protocols::common::ReceivedMessages in = received;
  in.CommitValues.clear();
  // Decoded as the general decoder does, bytes after a vector unread.
  for (const auto& [key, bytes] : wire) {
    pu::PolyVector v;
    if (errors::Error e = v.UnmarshalBinary(bytes)) {
      const std::string what = key.object == Object::Commitments
                                   ? errors::Sprintf("commitment %d", key.commitment)
                                   : std::string(ObjectName(key.object));
      // This return comes before the presence check and discards the vectors decoded so far, so
      // `in` is wholly honest.
      return LiteralInput{honest, key.sender,
                          errors::Sprintf("sender %d's %s is cut short: it decodes to no vector, "
                                          "and round 2 is handed vectors",
                                          key.sender, what.c_str())};
    }
    if (key.object == Object::Commitments) {
      std::vector<pu::PolyVector> list = in.Commits.at(key.sender);
      // at() throws when the index is not in the list, so bytes can replace a received commitment
      // but not append one.
      list.at(static_cast<std::size_t>(key.commitment)) = v;
      in.Commits[key.sender] = std::move(list);
    } else {
      (key.object == Object::Share ? in.Shares : in.Blinds)[key.sender] = v;
    }
  }
  // Presence of every sender's messages first.
  for (int s = 0; s < n; ++s)
    if (!in.Shares.contains(s) || (blinds && !in.Blinds.contains(s)) || !in.Commits.contains(s))
      return LiteralInput{honest, s, std::nullopt};

  // Presence was settled for all senders above, so with t = 1 a missing share of sender 1 stops
  // there even if sender 0 sent two commitments.
  LiteralInput out{honest, -1, std::nullopt};
  for (int s = 0; s < n; ++s) {
    // A wrong count is a refusal, so `outside` stays empty; a wrong shape below sets it, as there
    // is no verdict then.
    if (in.Commits.at(s).size() != static_cast<std::size_t>(t)) {
      out.stop = s;
      return out;
    }
    const auto outside = [&](const char* what, const errors::Error& e) {
      out.stop = s;
      out.outside = errors::Sprintf("sender %d's %s: %s", s, what, e.Text().c_str());
      return out;
    };
    errors::Result<pu::PolyVector> share = asRead(in.Shares.at(s), dkg::kNvec);
    if (!share.ok()) return outside("share", share.error());
    std::optional<pu::PolyVector> blind;
    if (blinds) {
      errors::Result<pu::PolyVector> b = asRead(in.Blinds.at(s), dkg::kNvec);
      if (!b.ok()) return outside("blind", b.error());
      blind = std::move(b).value();
    }
    std::vector<pu::PolyVector> commits;
    for (const pu::PolyVector& c : in.Commits.at(s)) {
      errors::Result<pu::PolyVector> r = asRead(c, dkg::kM);
      if (!r.ok()) return outside("commitment", r.error());
      commits.push_back(std::move(r).value());
    }
    // Stored only once everything from this sender has been read, so a bad last commitment leaves
    // its honest messages whole.
    out.in.Shares[s] = std::move(share).value();
    if (blind) out.in.Blinds[s] = std::move(*blind);
    out.in.Commits[s] = std::move(commits);
    // Round 2 skips the commitments of a sender that has a precomputed value, so one taken from
    // the honest messages must not outlive their replacement.
    out.in.CommitValues.erase(s);
  }
  return out;
}

}  // namespace dkgvec::negative
