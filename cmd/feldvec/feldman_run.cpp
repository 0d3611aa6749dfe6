/*
 * Builds the fixed header of a report and its entries, each by playing all n parties of the
 * protocol in one process. An entry derives its seeds, opens one session per party, collects all
 * the round 1 outputs and only then runs round 2, because a receiver takes input from all of them.
 * The JSON keeps hashes of the vectors and matrices rather than their contents, and a failed step
 * ends in kat::Fatal.
 */
#include "cmd/feldvec/feldman_run.h"

#include <vector>

#include "cmd/common/agreement.h"
#include "cmd/common/driver.h"
#include "cmd/common/report_hash.h"
#include "cmd/common/seeds.h"
#include "cmd/common/sessions.h"
#include "protocols/dkg/session.h"
#include "ringlib/utils/hash/hex.h"

namespace feldvec {


kat::Json header() {
  kat::Json h;
  // The modulus and master seed in this text are literals, so a change to kQ or kMasterConstant
  // must be repeated here by hand.
  h["description"] =
      "DKG Feldman VSS over R = Z_q[X]/(X^256+1), Q=0x1000000004A01. Each entry runs the full "
      "t-of-n protocol with deterministic per-party Round1WithSeed inputs derived from "
      "MasterSeed=0x7D14C9A3506E2B88. Wire format: structs.{Vector,Matrix}[ring.Poly].WriteTo "
      "(LE u64). Hashes are SHA-256 of those wire bytes. The A matrix is the same deterministic "
      "uniform sample across all parties (seedKey = 32 zero bytes; mirrors dkg:99-105).";
  h["q"] = dkg::kQ;
  h["n_ring"] = dkg::kN;
  h["m"] = dkg::kM;
  h["nvec"] = dkg::kNvec;
  h["xi"] = dkg::kXi;
  return h;
}

kat::Json runEntry(int t, int n) {
  const kat::Seed master = kat::deriveMaster(kMasterPrefix, kMasterConstant, t, n);
  errors::Result<dkg::Params> params = dkg::NewParams();
  if (!params.ok()) kat::Fatal(params.error().Text());

  std::vector<dkg::DKGSession> sessions = kat::NewSessions(params.value(), n, t, dkg::NewDKGSession);

  // Party 0 supplies the reference hash, so n must be at least 1; with n = 3 the loop compares
  // parties 1 and 2.
  const std::string aHash = kat::hashMatrixHex(sessions[0].A());
  for (int i = 1; i < n; ++i)
    kat::RequireSameHash(i, kat::hashMatrixHex(sessions[i].A()), aHash,
                         "party %d A matrix hash mismatch: %s vs %s");

  std::vector<dkg::Round1Output> outs;
  kat::Json parties = kat::Json::array();
  for (int i = 0; i < n; ++i) {
    const kat::Seed seed = kat::derivePartySeed(kPartyPrefix, master, i);
    errors::Result<dkg::Round1Output> out = sessions[i].Round1WithSeed(seed);
    if (!out.ok())
      kat::Fatal(errors::Sprintf("Round1WithSeed(party=%d): %s", i, out.error().Text().c_str()));
    kat::Json commits = kat::Json::array();
    for (int k = 0; k < t; ++k) commits.push_back(kat::hashVectorBytes(out.value().Commits[k]));
    kat::Json shares = kat::Json::array();
    // Walking j from 0 to n - 1 makes the array position the recipient, the party itself included,
    // whatever order Shares has.
    for (int j = 0; j < n; ++j) {
      auto it = out.value().Shares.find(j);
      if (it == out.value().Shares.end())
        kat::Fatal(errors::Sprintf("party %d missing share for %d", i, j));
      shares.push_back(kat::hashVectorBytes(it->second));
    }
    kat::Json p;
    p["party_id"] = i;
    p["seed_hex"] = hash::Hex(seed);
    p["commits_hash_hex"] = std::move(commits);
    p["shares_hash_hex"] = std::move(shares);
    parties.push_back(std::move(p));
    // The move empties out, so it comes after the hashing; outs[i] is party i's output.
    outs.push_back(std::move(out).value());
  }

  for (int j = 0; j < n; ++j) {
    errors::Result<dkg::Round2Output> r = sessions[j].Round2(
        kat::ItemsFor(outs, j, &dkg::Round1Output::Shares), kat::CommitsOf(outs));
    if (!r.ok()) kat::Fatal(errors::Sprintf("Round2(party=%d): %s", j, r.error().Text().c_str()));
    parties[j]["secret_share_hash"] = kat::hashVectorBytes(r.value().SecretShare);
    parties[j]["btilde_hash"] = kat::hashVectorBytes(r.value().BTilde);
  }

  // Secret shares belong to one party each, so only btilde_hash is compared.
  kat::RequirePartiesAgree(parties, "btilde_hash", "party %d bTilde hash mismatch: %s vs %s",
                           errors::Sprintf("entry t=%d n=%d: ", t, n));

  kat::Json entry;
  entry["t"] = t;
  entry["n"] = n;
  entry["master_seed_hex"] = hash::Hex(master);
  entry["a_hash_hex"] = aHash;
  entry["parties"] = std::move(parties);
  return entry;
}

}  // namespace feldvec
