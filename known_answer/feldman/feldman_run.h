/*
 * Binds the Feldman DKG session to the common run, whose templates take the protocol as a traits
 * type. Parameters lead to sessions and sessions to the two rounds; the Fill functions then copy a
 * party's results into kat::PartyObjects, from which the report is made. The wrappers at the end
 * fix the traits, so callers need not name them.
 */
#pragma once

// The Feldman run of one entry, shared by feldvec and the trace: the protocol's traits for the
// common run (known_answer/run/run_protocol.h), the objects a run produces, and the report's entry.

#include "known_answer/report/report_entry.h"
#include "known_answer/report/report_json.h"
#include "known_answer/run/entry_run.h"
#include "known_answer/run/program_info.h"
#include "known_answer/run/run_objects.h"
#include "protocols/dkg/session.h"

namespace dkgvec::feldman {

struct Feldman {
  using Session = dkg::DKGSession;
  using Round1Output = dkg::Round1Output;
  using Round2Output = dkg::Round2Output;
  using Item = kat::RoundItem<Round1Output>;

  static const kat::ProgramInfo kProgram;
  static constexpr const char* kMatrixMismatch[] = {"party %d A matrix hash mismatch: %s vs %s"};
  // Pairs round 1's Shares with the member of PartyObjects that records them, by pointers to
  // members.
  static constexpr Item kItems[] = {{&Round1Output::Shares, &kat::PartyObjects::shares, "share"}};
  static constexpr const char* kKeyMismatch = "party %d bTilde hash mismatch: %s vs %s";

  static errors::Result<dkg::Params> NewParams() { return dkg::NewParams(); }
  static errors::Result<Session> NewSession(const dkg::Params& p, int i, int n, int t) {
    return dkg::NewDKGSession(p, i, n, t);
  }
  // The pointer refers to the session's own matrix, so it must not outlive s.
  static std::vector<const protocols::utils::PolyMatrix*> Matrices(const Session& s) {
    return {&s.A()};
  }
  static errors::Result<Round2Output, dkg::Round2Error> Round2(const Session& s,
                                                               const dkg::ReceivedMessages& in) {
    return s.Round2(in);
  }
  static const protocols::utils::PolyVector& RoundedKey(const Round2Output& r) { return r.BTilde; }
  static void FillSecrets(const Session& s, kat::PartyObjects& p) { p.c = s.Coeffs(); }
  // Nothing to copy here: the shares are already covered by kItems.
  static void FillRound1(const Round1Output&, kat::PartyObjects&) {}
  static void FillRound2(const Round2Output& r2, kat::PartyObjects& p) {
    p.secretShare = r2.SecretShare;
    p.roundedKey = r2.BTilde;
  }
};
static_assert(kat::RunProtocol<Feldman>);

using Run = kat::EntryRun<Feldman>;

inline const kat::ProgramInfo& Program() { return Feldman::kProgram; }

// The kat:: qualifier matters, since the bare name would find this function itself and recurse.
inline kat::RunObjects Objects(const Run& run) { return kat::Objects(run); }
inline errors::Result<kat::Json> ReportEntry(int t, int n) {
  return kat::ReportEntry<Feldman>(t, n);
}

}  // namespace dkgvec::feldman
