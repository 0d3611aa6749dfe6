/*
 * Adapts a dkg2 session to the generic entry run. The traits struct keeps no state of its own: its
 * static functions forward to the session or copy a stage's results into one kat::PartyObjects,
 * from which the report's hashes are later taken. The free functions at the end fix the protocol
 * argument of the kat templates, so callers pass only a run or (t, n).
 */
#pragma once

// The Pedersen run of one entry, shared by pedvec and the trace: the protocol's traits for the
// common run (known_answer/run/run_protocol.h), the objects a run produces, and the report's entry.

#include "known_answer/report/report_entry.h"
#include "known_answer/report/report_json.h"
#include "known_answer/run/entry_run.h"
#include "known_answer/run/program_info.h"
#include "known_answer/run/run_objects.h"
#include "protocols/dkg2/session.h"

namespace dkgvec::pedersen {

struct Pedersen {
  using Session = dkg2::DKGSession;
  using Round1Output = dkg2::Round1Output;
  using Round2Output = dkg2::Round2Output;
  using Item = kat::RoundItem<Round1Output>;

  static const kat::ProgramInfo kProgram;
  // One format per matrix, in the order Matrices() returns them; change both together.
  static constexpr const char* kMatrixMismatch[] = {"party %d A-matrix mismatch: %s vs %s",
                                                    "party %d B-matrix mismatch: %s vs %s"};
  static constexpr Item kItems[] = {
      {&Round1Output::Shares, &kat::PartyObjects::shares, "share"},
      {&Round1Output::Blinds, &kat::PartyObjects::blinds, "blind"},
  };
  static constexpr const char* kKeyMismatch = "party %d b_ped hash mismatch: %s vs %s";

  static errors::Result<dkg2::Params> NewParams() { return dkg2::NewParams(); }
  static errors::Result<Session> NewSession(const dkg2::Params& p, int i, int n, int t) {
    return dkg2::NewDKGSession(p, i, n, t);
  }
  // Holds addresses, not copies, so the matrices behind s must outlive the result. A comes first
  // because the report's entry reads matrix 0 as A and 1 as B.
  static std::vector<const protocols::utils::PolyMatrix*> Matrices(const Session& s) {
    return {&s.APublic(), &s.BPublic()};
  }
  static errors::Result<Round2Output, dkg2::Round2Error> Round2(const Session& s,
                                                                const dkg2::ReceivedMessages& in) {
    return s.Round2(in);
  }
  static const protocols::utils::PolyVector& RoundedKey(const Round2Output& r) { return r.BPed; }
  // These copies serve checks and traces at most: HashRound1 and HashRound2 read neither c nor r.
  static void FillSecrets(const Session& s, kat::PartyObjects& p) {
    p.c = s.CCoeffs();
    p.r = s.RCoeffs();
  }
  static void FillRound1(const Round1Output& r1, kat::PartyObjects& p) {
    p.commitDigest = r1.CommitDigest();
  }
  // Setting blindShare is what makes HashRound2 hash it; left empty, the report's blind share
  // value would throw.
  static void FillRound2(const Round2Output& r2, kat::PartyObjects& p) {
    p.secretShare = r2.SecretShare;
    p.blindShare = r2.BlindShare;
    p.roundedKey = r2.BPed;
  }
};
static_assert(kat::RunProtocol<Pedersen>);

using Run = kat::EntryRun<Pedersen>;

inline const kat::ProgramInfo& Program() { return Pedersen::kProgram; }

// The kat:: is needed: the bare name would find this function itself and could recurse without
// end.
inline kat::RunObjects Objects(const Run& run) { return kat::Objects(run); }
inline errors::Result<kat::Json> ReportEntry(int t, int n) {
  return kat::ReportEntry<Pedersen>(t, n);
}

}  // namespace dkgvec::pedersen
