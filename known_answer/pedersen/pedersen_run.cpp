/*
 * Defines the constant record that sets the Pedersen generator apart: its names, report
 * description, master seed, label prefixes, default report path and the tags for A and B.
 */
#include "known_answer/pedersen/pedersen_run.h"

namespace dkgvec::pedersen {

// The initialiser is positional, so its values must keep the order of ProgramInfo's members. The
// master seed appears in the description and again as a number; change both together.
const kat::ProgramInfo Pedersen::kProgram = {
    kat::Protocol::Pedersen,
    "pedvec",
    "Pedersen",
    "Pedersen-style DKG over R = Z_q[X]/(X^256+1), Q=0x1000000004A01. C_k = A\xC2\xB7NTT(c_k) + "
    "B\xC2\xB7NTT(r_k) \xE2\x80\x94 hiding under MLWE on B, binding under MSIS on [A|B].  A "
    "derived "
    "from BLAKE3(\"mirel.dkg2.A.v1\"); B from BLAKE3(\"mirel.dkg2.B.v1\").  Each entry runs the "
    "full t-of-n protocol with deterministic per-party Round1WithSeed inputs derived from "
    "MasterSeed=0x5B3A9D71E4268F.  Wire format: structs.{Vector,Matrix}[ring.Poly].WriteTo (LE "
    "u64).  Hashes are SHA-256 of those wire bytes.  CommitDigest is BLAKE3 over the "
    "concatenated serialized commits, exchanged in Round 1.5 to defeat cross-party "
    "inconsistency attacks (Finding 2 of RED-DKG-REVIEW.md).",
    0x5B3A9D71E4268F,
    "pedvec:master:",
    "pedvec:party:",
    "../../../korvcpp/crypto/mirel/dkg2/test/kat/dkg2_kat.json",
    dkg2::tagA,
    dkg2::tagB,
};

}  // namespace dkgvec::pedersen
