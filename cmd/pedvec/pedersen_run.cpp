/*
 * Plays a whole t-of-n run with blinded commitments in one process and records it as JSON, next to
 * a header of parameters and matrix tags. Sessions made from one set of parameters must first
 * agree on both public matrices. Round 1 then fills outs and one JSON object per party, and round
 * 2 reads all of outs and adds its result hashes to those same objects. The last check needs every
 * party's result, so it follows both loops.
 */
#include "cmd/pedvec/pedersen_run.h"

#include <vector>

#include "cmd/common/agreement.h"
#include "cmd/common/driver.h"
#include "cmd/common/report_hash.h"
#include "cmd/common/seeds.h"
#include "cmd/common/sessions.h"
#include "protocols/dkg2/session.h"
#include "ringlib/utils/hash/hex.h"

namespace pedvec {


namespace {
// Reads the characters in place as bytes; the length comes from the view, so a zero byte inside a
// tag would be encoded too.
std::string hexOf(std::string_view s) {
  return hash::Hex({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}
}  // namespace

kat::Json header() {
  kat::Json h;
  // The hex escapes spell a middle dot and a dash in UTF-8. Such an escape swallows every hex
  // digit after it, so the next character must not be 0-9 or A-F in either case; here it is N or a
  // space.
  h["description"] =
      "Pedersen-style DKG over R = Z_q[X]/(X^256+1), Q=0x1000000004A01. C_k = A\xC2\xB7NTT(c_k) + "
      "B\xC2\xB7NTT(r_k) \xE2\x80\x94 hiding under MLWE on B, binding under MSIS on [A|B].  A derived "
      "from BLAKE3(\"mirel.dkg2.A.v1\"); B from BLAKE3(\"mirel.dkg2.B.v1\").  Each entry runs the "
      "full t-of-n protocol with deterministic per-party Round1WithSeed inputs derived from "
      "MasterSeed=0x5B3A9D71E4268F.  Wire format: structs.{Vector,Matrix}[ring.Poly].WriteTo (LE "
      "u64).  Hashes are SHA-256 of those wire bytes.  CommitDigest is BLAKE3 over the "
      "concatenated serialized commits, exchanged in Round 1.5 to defeat cross-party "
      "inconsistency attacks (Finding 2 of RED-DKG-REVIEW.md).";
  // The ring parameters are those of dkg, while the tags below belong to dkg2.
  h["q"] = dkg::kQ;
  h["n_ring"] = dkg::kN;
  h["m"] = dkg::kM;
  h["nvec"] = dkg::kNvec;
  h["xi"] = dkg::kXi;
  h["tag_a_hex"] = hexOf(dkg2::tagA);
  h["tag_b_hex"] = hexOf(dkg2::tagB);
  return h;
}

kat::Json runEntry(int t, int n) {
  const kat::Seed master = kat::deriveMaster(kMasterPrefix, kMasterConstant, t, n);
  errors::Result<dkg2::Params> params = dkg2::NewParams();
  if (!params.ok()) kat::Fatal(params.error().Text());

  std::vector<dkg2::DKGSession> sessions =
      kat::NewSessions(params.value(), n, t, dkg2::NewDKGSession);

  const std::string aHash = kat::hashMatrixHex(sessions[0].APublic());
  const std::string bHash = kat::hashMatrixHex(sessions[0].BPublic());
  for (int i = 1; i < n; ++i) {
    kat::RequireSameHash(i, kat::hashMatrixHex(sessions[i].APublic()), aHash,
                         "party %d A-matrix mismatch: %s vs %s");
    kat::RequireSameHash(i, kat::hashMatrixHex(sessions[i].BPublic()), bHash,
                         "party %d B-matrix mismatch: %s vs %s");
  }

  std::vector<dkg2::Round1Output> outs;
  kat::Json parties = kat::Json::array();
  for (int i = 0; i < n; ++i) {
    const kat::Seed seed = kat::derivePartySeed(kPartyPrefix, master, i);
    errors::Result<dkg2::Round1Output> res = sessions[i].Round1WithSeed(seed);
    if (!res.ok())
      kat::Fatal(errors::Sprintf("Round1WithSeed(party=%d): %s", i, res.error().Text().c_str()));
    // A reference into res, which is moved from at the end of the loop body, so everything read
    // through out must come before that move.
    const dkg2::Round1Output& out = res.value();
    kat::Json commits = kat::Json::array();
    for (int k = 0; k < t; ++k) commits.push_back(kat::hashVectorBytes(out.Commits[k]));
    kat::Json shares = kat::Json::array();
    kat::Json blinds = kat::Json::array();
    // Shares and blinds are appended in the same pass, so position j in both arrays means
    // recipient j. A missing item ends the run rather than shifting the later positions.
    for (int j = 0; j < n; ++j) {
      auto s = out.Shares.find(j);
      if (s == out.Shares.end()) kat::Fatal(errors::Sprintf("party %d missing share for %d", i, j));
      auto b = out.Blinds.find(j);
      if (b == out.Blinds.end()) kat::Fatal(errors::Sprintf("party %d missing blind for %d", i, j));
      shares.push_back(kat::hashVectorBytes(s->second));
      blinds.push_back(kat::hashVectorBytes(b->second));
    }
    kat::Json p;
    p["party_id"] = i;
    p["seed_hex"] = hash::Hex(seed);
    p["commits_hash_hex"] = std::move(commits);
    p["commit_digest_hex"] = hash::Hex(out.CommitDigest());
    p["shares_hash_hex"] = std::move(shares);
    p["blinds_hash_hex"] = std::move(blinds);
    parties.push_back(std::move(p));
    outs.push_back(std::move(res).value());
  }

  // Objects were pushed in party order, so parties[j] is the one round 1 made for party j.
  for (int j = 0; j < n; ++j) {
    errors::Result<dkg2::Round2Output> r =
        sessions[j].Round2(kat::ItemsFor(outs, j, &dkg2::Round1Output::Shares),
                           kat::ItemsFor(outs, j, &dkg2::Round1Output::Blinds), kat::CommitsOf(outs));
    if (!r.ok()) kat::Fatal(errors::Sprintf("Round2(party=%d): %s", j, r.error().Text().c_str()));
    parties[j]["secret_share_hash"] = kat::hashVectorBytes(r.value().SecretShare);
    parties[j]["blind_share_hash"] = kat::hashVectorBytes(r.value().BlindShare);
    parties[j]["b_ped_hash"] = kat::hashVectorBytes(r.value().BPed);
  }

  // The parties' own secret and blind shares are left out of the comparison; b_ped_hash is the
  // value they must have in common.
  kat::RequirePartiesAgree(parties, "b_ped_hash", "party %d b_ped hash mismatch: %s vs %s",
                           errors::Sprintf("entry t=%d n=%d: ", t, n));

  kat::Json entry;
  entry["t"] = t;
  entry["n"] = n;
  entry["master_seed_hex"] = hash::Hex(master);
  entry["a_hash_hex"] = aHash;
  entry["b_hash_hex"] = bHash;
  entry["parties"] = std::move(parties);
  return entry;
}

}  // namespace pedvec
