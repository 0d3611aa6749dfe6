/*
 * Defines the constant description of the Feldman program, with its names, text, master seed and
 * seed labels.
 */
#include "known_answer/feldman/feldman_run.h"

namespace dkgvec::feldman {

// The values are positional, in the member order of ProgramInfo. The master seed stands both in
// the text and as a number, so the two have to change together.
const kat::ProgramInfo Feldman::kProgram = {
    kat::Protocol::Feldman,
    "feldvec",
    "Feldman",
    "DKG Feldman VSS over R = Z_q[X]/(X^256+1), Q=0x1000000004A01. Each entry runs the full "
    "t-of-n protocol with deterministic per-party Round1WithSeed inputs derived from "
    "MasterSeed=0x7D14C9A3506E2B88. Wire format: structs.{Vector,Matrix}[ring.Poly].WriteTo "
    "(LE u64). Hashes are SHA-256 of those wire bytes. The A matrix is the same deterministic "
    "uniform sample across all parties (seedKey = 32 zero bytes; mirrors dkg:99-105).",
    0x7D14C9A3506E2B88,
    "feldvec:master:",
    "feldvec:party:",
    "../../../korvcpp/crypto/tandrel/test/kat/dkg_kat.json",
    {},
    {},
};

}  // namespace dkgvec::feldman
