/*
 * One constant table describes the members of both programs' reports, and the functions after it
 * are read-only queries over it. A query picks rows by program, level or name, and TracePlace
 * turns a picked row's trace pattern into a concrete place. The rows have static storage, so the
 * span and the pointers handed out stay valid for the whole run and own nothing. Row position
 * gives the report order within a level, while the separate step number gives the order of
 * comparison, so moving a row and renumbering it are different changes.
 */
#include "known_answer/report/report_members.h"

namespace dkgvec::kat {

namespace {

using enum Level;
// These sets decide in which program's report a row appears; InProgram tests them. A row marked
// Pedvec, such as tag_b_hex, does not exist for Feldman.
constexpr ProgramSet Both{Protocol::Feldman, Protocol::Pedersen};
constexpr ProgramSet Feldvec{Protocol::Feldman};
constexpr ProgramSet Pedvec{Protocol::Pedersen};
using enum Form;
using enum Count;
using enum Stage;

// A name may stand in two rows only if their program sets are disjoint, as for commits_hash_hex,
// whose Pedersen row also points to r_coeffs and matrices/1. Steps follow dependency, not row
// position: the party seed (5) comes after the master seed (4), commitments (8) after the matrices
// (6 and 7), and the secret share (12) after the shares (10). The description stands first but has
// the highest step, 15. Count is T or N just for the rows that hold one list item per coefficient
// vector or per party.
constexpr Member kMembers[] = {
    {"description", Header, Both, Text, None, Object::Description, 15, Head,
     "header: free text; nothing depends on it, so it is compared last", "", ""},
    {"q", Header, Both, Integer, None, Object::Q, 0, Head, "header: the modulus Q of R", "", ""},
    {"n_ring", Header, Both, Integer, None, Object::RingDegree, 0, Head,
     "header: the degree N of R", "", ""},
    {"m", Header, Both, Integer, None, Object::Rows, 0, Head,
     "header: rows of the public matrices, the length of a commitment", "", ""},
    {"nvec", Header, Both, Integer, None, Object::VectorLength, 0, Head,
     "header: length of the secret, share and blind vectors", "", ""},
    {"xi", Header, Both, Integer, None, Object::DroppedBits, 0, Head,
     "header: bits dropped when the key is rounded onto 2^18", "", ""},
    {"tag_a_hex", Header, Pedvec, Hex, None, Object::TagA, 0, Head,
     "header: the tag whose BLAKE3 keys the stream of A, hex", "", ""},
    {"tag_b_hex", Header, Pedvec, Hex, None, Object::TagB, 0, Head,
     "header: the tag whose BLAKE3 keys the stream of B, hex", "", ""},
    {"entries", Header, Both, Entries, None, Object::Entries, 1, Head, "the entries", "", ""},

    {"t", Entry, Both, Integer, None, Object::T, 2, Head,
     "configuration: the threshold t, the number of coefficient vectors", "", ""},
    {"n", Entry, Both, Integer, None, Object::N, 2, Head, "configuration: the number of parties n",
     "", ""},
    {"master_seed_hex", Entry, Both, Hex, None, Object::MasterSeed, 4, Head,
     "master seed: BLAKE3(master prefix || constant, 8 bytes BE || t, 4 bytes BE || n, 4 bytes "
     "BE), 32 bytes, hex",
     "", "master_seed_hex"},
    {"a_hash_hex", Entry, Both, Hex, None, Object::MatrixA, 6, Matrices,
     "public matrix A: Matrix 8x7 of Poly, NTT form, Montgomery form; SHA-256 of its wire bytes",
     "",
     "matrices/0: key_hex, root_h0_hex, stream_head_hex, first_candidates, "
     "first_poly (coeffs, then ntt before the Montgomery form), wire_hex"},
    {"b_hash_hex", Entry, Pedvec, Hex, None, Object::MatrixB, 7, Matrices,
     "public matrix B: Matrix 8x7 of Poly, NTT form, Montgomery form; SHA-256 of its wire bytes",
     "",
     "matrices/1: key_hex, root_h0_hex, stream_head_hex, first_candidates, "
     "first_poly (coeffs, then ntt before the Montgomery form), wire_hex"},
    {"parties", Entry, Both, Parties, N, Object::Parties, 3, Round1, "the parties", "", ""},

    {"party_id", Party, Both, Integer, None, Object::PartyID, 3, Round1, "party index i", "", ""},
    {"seed_hex", Party, Both, Hex, None, Object::PartySeed, 5, Round1,
     "party seed: BLAKE3(party prefix || master seed || i, 4 bytes BE), 32 bytes, hex; keys the "
     "party's Gaussian stream",
     "",
     "parties/{P}/seed_hex, and its stream at parties/{P}/root_h0_hex and "
     "parties/{P}/stream_head_hex"},
    {"commits_hash_hex", Party, Feldvec, Hashes, T, Object::Commits, 8, Round1,
     "commitment C_k (item k): Vector of 8 Poly, NTT form, plain; SHA-256 of its wire bytes",
     "commits",
     "parties/{P}/commits_wire_hex/{K}, computed from parties/{P}/c_coeffs/{K} with matrices/0"},
    {"commits_hash_hex", Party, Pedvec, Hashes, T, Object::Commits, 8, Round1,
     "commitment C_k (item k): Vector of 8 Poly, NTT form, plain; SHA-256 of its wire bytes",
     "commits",
     "parties/{P}/commits_wire_hex/{K}, computed from parties/{P}/c_coeffs/{K} and "
     "parties/{P}/r_coeffs/{K} with matrices/0 and matrices/1"},
    {"commit_digest_hex", Party, Pedvec, Hex, None, Object::CommitDigest, 9, Round1,
     "commit digest: BLAKE3 over the wire bytes of C_0..C_{t-1} in order, 32 bytes, hex (not "
     "SHA-256)",
     "", "parties/{P}/commits_wire_hex (all t, in order)"},
    {"shares_hash_hex", Party, Both, Hashes, N, Object::Shares, 10, Round1,
     "share for party j (item j): Vector of 7 Poly, coefficient form, sum_k c_k (j+1)^k mod Q; "
     "SHA-256 of its wire bytes",
     "shares", "parties/{P}/shares_wire_hex/{K}, computed from parties/{P}/c_coeffs"},
    {"blinds_hash_hex", Party, Pedvec, Hashes, N, Object::Blinds, 11, Round1,
     "blind for party j (item j): Vector of 7 Poly, coefficient form, sum_k r_k (j+1)^k mod Q; "
     "SHA-256 of its wire bytes",
     "blinds", "parties/{P}/blinds_wire_hex/{K}, computed from parties/{P}/r_coeffs"},
    {"secret_share_hash", Party, Both, Hex, None, Object::SecretShare, 12, Round2,
     "round-2 secret share: the sum of the shares received, Vector of 7 Poly, coefficient form; "
     "SHA-256 of its wire bytes",
     "secret_share", "round2/{P}/secret_share_wire_hex, the sum of parties/*/shares_wire_hex/{P}"},
    {"blind_share_hash", Party, Pedvec, Hex, None, Object::BlindShare, 13, Round2,
     "round-2 blind share: the sum of the blinds received, Vector of 7 Poly, coefficient form; "
     "SHA-256 of its wire bytes",
     "blind_share", "round2/{P}/blind_share_wire_hex, the sum of parties/*/blinds_wire_hex/{P}"},
    {"btilde_hash", Party, Feldvec, Hex, None, Object::RoundedKey, 14, Round2,
     "rounded public key b~: Vector of 8 Poly shaped for RXi (one row of 256 values in [0, "
     "2^18]), (c + 2^29) >> 30 of 2^-64 INTT(sum of every party's C_0); SHA-256 of its wire bytes",
     "btilde",
     "round2/{P}/btilde_wire_hex, computed from aggregate/c0_sum_wire_hex, the sum of "
     "parties/*/commits_wire_hex/0"},
    {"b_ped_hash", Party, Pedvec, Hex, None, Object::RoundedKey, 14, Round2,
     "rounded aggregated commitment: Vector of 8 Poly shaped for RXi (one row of 256 values in "
     "[0, 2^18]), (c + 2^29) >> 30 of 2^-64 INTT(sum of every party's C_0); SHA-256 of its wire "
     "bytes",
     "b_ped",
     "round2/{P}/b_ped_wire_hex, computed from aggregate/c0_sum_wire_hex, the sum of "
     "parties/*/commits_wire_hex/0"},
};

}  // namespace

// The rows of both programs are mixed here, so commits_hash_hex occurs twice; a caller interested
// in one program has to filter with InProgram.
std::span<const Member> ReportMembers() { return kMembers; }

bool InProgram(const Member& m, Protocol p) { return m.in.Has(p); }

// For Level::Party this gives six rows for Feldman and nine for Pedersen.
std::vector<const Member*> MembersOf(Protocol p, Level level) {
  std::vector<const Member*> out;
  // Iterating by reference matters: the address kept is that of the table's row, where a copy's
  // would dangle after the iteration.
  for (const Member& m : kMembers)
    if (m.level == level && InProgram(m, p)) out.push_back(&m);
  return out;
}

// The level is not part of the lookup, so a name must be unique across all levels of one program.
const Member* FindMember(Protocol p, std::string_view name) {
  // Without the program test, commits_hash_hex would give Pedersen the Feldman row, which stands
  // first.
  for (const Member& m : kMembers)
    if (m.name == name && InProgram(m, p)) return &m;
  // Also reached for a name that only the other program has, such as b_hash_hex for Feldman.
  return nullptr;
}

// One pass from left to right; the numbers are inserted in decimal without a range check, and a
// pattern without placeholders comes back unchanged. For shares_hash_hex, party 2 and item 5 give
// "parties/2/shares_wire_hex/5, computed from parties/2/c_coeffs".
std::string TracePlace(const Member& m, int party, int item) {
  std::string out;
  const std::string_view s = m.traceAt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The length test comes before the two characters ahead are read, so a brace near the end
    // cannot read past the view. Any other brace is copied as text.
    const bool placeholder =
        s[i] == '{' && i + 2 < s.size() && s[i + 2] == '}' && (s[i + 1] == 'P' || s[i + 1] == 'K');
    if (placeholder) {
      out += std::to_string(s[i + 1] == 'P' ? party : item);
      // Skips the letter and the closing brace with the loop's own increment: in "parties/{P}/"
      // the brace is at 8, i becomes 10, and copying resumes at 11.
      i += 2;
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace dkgvec::kat
