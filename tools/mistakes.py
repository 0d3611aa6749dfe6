"""A catalogue of plausible implementer mistakes, for the conformance round to catch.

Each mistake is a small change of tools/reproduce.py's source, the kind an implementer writing
from the guide could make: a byte order, an off-by-one offset, a rejection bound, a sign
convention, single against double precision, a fused multiply-add written or not, a table index,
a transform root or factor, a wire width, a seed layout, a check order, a rounding tie.
`tools/reproduce.py --mistake NAME ...` runs reproduce.py with mistake NAME planted (and its own
asserts off: an implementer's cross-checks are not part of the mistake), so that `--answer DIR`
answers a conformance round as that implementation would. cmd/dkgtrace/mistakes_process_test.py
answers a round once per mistake and checks that `dkgtrace validate` fails each one, first at the
block the mistake is in.

A mistake has:
- `name`, and `block`: the building block it is in (BLOCKS below);
- `edits`: (old, new) or (old, new, count) text replacements; old must stand exactly count times
  (1 by default) in reproduce.py, so that a change of reproduce.py cannot silently void one;
- `needs`: set where no shipped vector can show the mistake yet; it names the vectors or the
  judging that will, and the round reports the mistake without failing until they are there;
- `equivalent`: set where no output can differ, with the reason; the round checks that nothing
  catches it;
- `files`: the request files the mistake can change, where they are fewer than its block's.
"""

from collections import namedtuple

Mistake = namedtuple("Mistake", "name block edits needs equivalent files",
                     defaults=(None, None, None))

# The conformance files, lowest level first: the order in which a failure is looked for.
COMPONENTS = ["components-keyed-stream.json", "components-uniform-sampler.json",
              "components-gaussian-sampler.json", "components-ntt.json",
              "components-wire-format.json", "components-rounding.json"]
REPORTS = ["feldvec-report.json", "pedvec-report.json"]
NEGATIVES = ["feldvec-negative.json", "pedvec-negative.json"]
ACCUMULATED = ["accumulated.json"]
LEVELS = [("component", COMPONENTS), ("report entry", REPORTS), ("negative", NEGATIVES),
          ("accumulated", ACCUMULATED)]
_ENTRIES = REPORTS + NEGATIVES + ACCUMULATED
# The files that decode bytes with the wire format's decoding: its own tests, and the negative
# tests, whose first_failure comes from the messages decoded so.
DECODING = COMPONENTS[4:5] + NEGATIVES

# Per block: the request files a mistake in it can change (only those are answered with the
# mistake), and a pattern that the first failure, "FILE: PATH" of the lowest failing file, must
# match for the failure to name the block.
BLOCKS = {
    "stream": (COMPONENTS[:3] + COMPONENTS[4:5] + _ENTRIES, r"^components-keyed-stream"),
    "chunking": (COMPONENTS[1:3] + COMPONENTS[4:5] + _ENTRIES,
                 r"^components-(uniform|gaussian)-sampler"),
    "uniform": (COMPONENTS[1:2] + COMPONENTS[4:5] + _ENTRIES, r"^components-uniform-sampler"),
    "gaussian": (COMPONENTS[2:3] + REPORTS + ACCUMULATED, r"^components-gaussian-sampler"),
    "transform": (COMPONENTS[1:2] + COMPONENTS[3:5] + _ENTRIES,
                  r"^components-ntt|^components-uniform-sampler.*: \S*ntt"),
    "wire": (COMPONENTS[1:3] + COMPONENTS[4:5] + _ENTRIES,
             r"^components-wire-format|^components-\S+: \S*wire"),
    # Seeds and share points are made in round 1, which the negative tests hand over as bytes.
    "seeds": (REPORTS + ACCUMULATED, r"^\w+-report.*: \S*seed_hex"),
    "commitments": (_ENTRIES, r"^\w+-report.*: \S*(commit|a_hash|b_hash)"),
    "share points": (REPORTS + ACCUMULATED, r"^\w+-report.*: \S*(shares|blinds|_share_)"),
    "rounding": (COMPONENTS[5:] + _ENTRIES, r"^components-rounding|^\w+-report.*: \S*(btilde|b_ped)"
                 r"|^\w+-negative.*rounded_key"),
    "report members": (_ENTRIES, r"^\w+-report"),
    "round 2": (NEGATIVES, r"^\w+-negative"),
    "accumulated": (ACCUMULATED, r"^accumulated"),
}

MISTAKES = [
    # --- keyed stream: the BLAKE2Xb root and its output blocks
    Mistake("stream_ten_rounds", "stream", [("for r in range(12):", "for r in range(10):")]),
    Mistake("stream_rotation_63_as_1", "stream",
            [("v[b] = rot(v[b] ^ v[c], 63)", "v[b] = rot(v[b] ^ v[c], 1)")]),
    Mistake("stream_no_final_flag", "stream",
            [("v[14] ^= MASK64  # final block", "v[14] ^= 0  # final block")]),
    Mistake("stream_root_without_key_length", "stream",
            [("param_block(len(key), 1, 1, 0, 0, 0)", "param_block(0, 1, 1, 0, 0, 0)")]),
    Mistake("stream_root_counter_128_for_empty_key", "stream",
            [("128 if key else 0)", "128)")]),
    Mistake("stream_xof_length_zero", "stream",
            [("p[12:16] = (0xFFFFFFFF).to_bytes(4, \"little\")", "p[12:16] = bytes(4)")]),
    Mistake("stream_node_offset_big_endian", "stream",
            [("p[8:12] = node_offset.to_bytes(4, \"little\")",
              "p[8:12] = node_offset.to_bytes(4, \"big\")")]),
    Mistake("stream_blocks_from_1", "stream", [("self.block = 0", "self.block = 1")]),
    Mistake("stream_block_counter_128", "stream",
            [("self.h0.ljust(128, b\"\\0\"), 64)", "self.h0.ljust(128, b\"\\0\"), 128)")]),
    Mistake("stream_block_leaf_length_zero", "stream",
            [("param_block(0, 0, 0, 64, self.block, 64)",
              "param_block(0, 0, 0, 0, self.block, 64)")]),
    Mistake("stream_block_inner_length_zero", "stream",
            [("param_block(0, 0, 0, 64, self.block, 64)",
              "param_block(0, 0, 0, 64, self.block, 0)")]),
    Mistake("stream_block_fanout_depth_of_root", "stream",
            [("param_block(0, 0, 0, 64, self.block, 64)",
              "param_block(0, 1, 1, 64, self.block, 64)")]),
    Mistake("stream_read_drops_rest_of_block", "stream",
            [("out, self.pending = self.pending[:n], self.pending[n:]",
              "out, self.pending = self.pending[:n], b\"\"")]),
    # --- chunking: each polynomial's 1024-byte chunks of 8-byte slots
    Mistake("chunk_refilled_one_slot_early", "chunking",
            [("if self.ptr == 1024:", "if self.ptr == 1016:")]),
    Mistake("chunk_read_one_slot_past_its_end", "chunking",
            [("if self.ptr == 1024:", "if self.ptr > 1024:")]),
    Mistake("chunk_of_512_bytes", "chunking",
            [("self.chunk = stream.read(1024)", "self.chunk = stream.read(512)"),
             ("self.chunk = self.stream.read(1024)", "self.chunk = self.stream.read(512)"),
             ("if self.ptr == 1024:", "if self.ptr == 512:")]),
    # --- uniform sampler: 49-bit big-endian candidates below Q
    Mistake("uniform_candidate_little_endian", "uniform",
            [("int.from_bytes(f.slot(), \"big\") & ((1 << 49) - 1)",
              "int.from_bytes(f.slot(), \"little\") & ((1 << 49) - 1)"),
             ("int.from_bytes(bytes.fromhex(h), \"big\")",
              "int.from_bytes(bytes.fromhex(h), \"little\")")]),
    Mistake("uniform_mask_48_bits", "uniform", [("& ((1 << 49) - 1)", "& ((1 << 48) - 1)", 3)]),
    Mistake("uniform_mask_50_bits", "uniform", [("& ((1 << 49) - 1)", "& ((1 << 50) - 1)", 3)]),
    Mistake("uniform_top_49_bits", "uniform",
            [("int.from_bytes(f.slot(), \"big\") & ((1 << 49) - 1)",
              "int.from_bytes(f.slot(), \"big\") >> 15"),
             ("int.from_bytes(bytes.fromhex(h), \"big\") & ((1 << 49) - 1)",
              "int.from_bytes(bytes.fromhex(h), \"big\") >> 15")]),
    Mistake("uniform_reduced_not_rejected", "uniform",
            [("        if v < Q:\n            out.append(v)",
              "        if True:\n            out.append(v % Q)"),
             ("{\"value\": v, \"accepted\": v < Q}", "{\"value\": v % Q, \"accepted\": True}")]),
    Mistake("uniform_accepts_q", "uniform",
            [("        if v < Q:\n", "        if v <= Q:\n"),
             ("\"accepted\": v < Q}", "\"accepted\": v <= Q}")]),
    # --- Gaussian sampler: the ziggurat's tables, strips, wedge, tail, bound and rounding
    Mistake("gaussian_u_big_endian", "gaussian",
            [("int.from_bytes(f.slot()[:4], \"little\")",
              "int.from_bytes(f.slot()[:4], \"big\")")]),
    Mistake("gaussian_u_high_half_of_slot", "gaussian",
            [("int.from_bytes(f.slot()[:4], \"little\")",
              "int.from_bytes(f.slot()[4:], \"little\")")]),
    Mistake("gaussian_strip_from_top_bits", "gaussian",
            [("i, sign = u & 0x7FFFFFFF, u & 0x7F, u >> 31",
              "i, sign = u & 0x7FFFFFFF, (u >> 24) & 0x7F, u >> 31")]),
    Mistake("gaussian_j_with_sign_bit", "gaussian",
            [("j, i, sign = u & 0x7FFFFFFF,", "j, i, sign = u,")]),
    Mistake("gaussian_sign_convention_flipped", "gaussian",
            [("\"value\": c if sign else -c", "\"value\": -c if sign else c"),
             ("return c if sign == 1 else -c", "return -c if sign == 1 else c"),
             ("return c if sign == 1 else (Q - c if c > 0 else 0)",
              "return (Q - c if c > 0 else 0) if sign == 1 else c")]),
    Mistake("gaussian_kn_index_off_by_one", "gaussian",
            [("kn[i + 1] = int((d / t) * m)", "kn[i] = int((d / t) * m)")]),
    Mistake("gaussian_wn_in_double", "gaussian", [("wn[i] = f32(d / m)", "wn[i] = d / m")]),
    Mistake("gaussian_fn_in_double", "gaussian",
            [("fn[i] = f32(math.exp((-0.5 * d) * d))", "fn[i] = math.exp((-0.5 * d) * d)"),
             ("fn[127] = f32(math.exp((-0.5 * d) * d))", "fn[127] = math.exp((-0.5 * d) * d)")]),
    Mistake("gaussian_uniform_top_53_bits", "gaussian",
            [("float(w & ((1 << 53) - 1))", "float(w >> 11)")]),
    Mistake("gaussian_uniform_over_2_53", "gaussian",
            [("/ 9007199254740991.0", "/ 9007199254740992.0")]),
    Mistake("gaussian_no_bound", "gaussian",
            [("while x * SIGMA > BOUND:", "while False:"),
             ("if x * SIGMA > BOUND:", "if False:")]),
    Mistake("gaussian_bound_after_rounding", "gaussian",
            [("while x * SIGMA > BOUND:", "while int(fma(SIGMA, x, 0.5)) > BOUND:"),
             ("if x * SIGMA > BOUND:", "if int(fma(SIGMA, x, 0.5)) > BOUND:")]),
    Mistake("gaussian_rounded_half_even", "gaussian",
            [("else int(fma(SIGMA, x, 0.5))", "else round(SIGMA * x)")]),
    Mistake("gaussian_truncated_not_rounded", "gaussian",
            [("else int(fma(SIGMA, x, 0.5))", "else int(SIGMA * x)")]),
    Mistake("gaussian_negative_as_2_64_minus", "gaussian",
            [("out.append(v % Q)", "out.append(v & MASK64)"),
             ("1 else (Q - c if c > 0 else 0)", "1 else (-c & MASK64)")]),
    Mistake("gaussian_zero_held_as_q", "gaussian",
            [("out.append(v % Q)", "out.append(v if v > 0 else Q + v)"),
             ("1 else (Q - c if c > 0 else 0)", "1 else (Q - c)")]),
    Mistake("gaussian_wedge_in_double", "gaussian",
            [("if variant == \"wedge_double\":", "if variant in (\"wedge_double\", None):")]),
    Mistake("gaussian_wedge_fmaf_unfused", "gaussian",
            [("elif variant == \"wedge_unfused\":", "elif variant in (\"wedge_unfused\", None):")]),
    Mistake("gaussian_tail_fma_unfused", "gaussian",
            [("if variant == \"tail_unfused\" else fma(-a, INV_R, R_TAIL)",
              "if variant in (\"tail_unfused\", None) else fma(-a, INV_R, R_TAIL)")]),
    Mistake("gaussian_rounding_fma_unfused", "gaussian",
            [("else int(fma(SIGMA, x, 0.5))", "else int(SIGMA * x + 0.5)")]),
    Mistake("gaussian_exponent_in_double", "gaussian",
            [("passed = s < e if variant == \"exponent_double\" else s < f32(e)",
              "passed = s < e")]),
    Mistake("gaussian_exponent_as_minus_x2_over_2", "gaussian",
            [("e = math.exp((-0.5 * x) * x)", "e = math.exp(-(x * x) / 2)", 2)],
            equivalent="halving is exact: -(x*x)/2 and (-x/2)*x both round x*x once, and no "
            "x of a strip comes near the range where halving would be inexact"),
    Mistake("gaussian_tail_negated_before_product", "gaussian",
            [("x = -(a * INV_R)", "x = (-a) * INV_R")],
            equivalent="negation is exact, so -(a*r) and (-a)*r are the same double"),
    Mistake("gaussian_one_over_r_at_run_time", "gaussian",
            [("INV_R = 0.29047645161474317", "INV_R = 1 / R_TAIL")],
            equivalent="1/3.442619855899 rounds to the double 0.29047645161474317 the guide gives"),
    Mistake("gaussian_u_from_64_bit_slot", "gaussian",
            [("int.from_bytes(f.slot()[:4], \"little\")",
              "int.from_bytes(f.slot(), \"little\") & 0xFFFFFFFF")],
            equivalent="the low 32 bits of the little-endian slot are its first four bytes"),
    # --- transform: roots, order and factors
    Mistake("ntt_other_generator", "transform", [("G = 11", "G = 3")]),
    Mistake("ntt_inverse_root", "transform",
            [("PSI = pow(G, (Q - 1) // 512, Q)", "PSI = pow(G, (Q - 1) // 512 * 511, Q)")]),
    Mistake("ntt_roots_not_bit_reversed", "transform",
            [("ZETA = [pow(PSI, brv(k), Q) for k in range(N)]",
              "ZETA = [pow(PSI, k, Q) for k in range(N)]")]),
    Mistake("ntt_zeta_index_off_by_one", "transform",
            [("z = ZETA[m + i]", "z = ZETA[m + i - 1]")]),
    Mistake("ntt_butterfly_outputs_swapped", "transform",
            [("a[j], a[j + t] = (u + v) % Q, (u - v) % Q",
              "a[j], a[j + t] = (u - v) % Q, (u + v) % Q")]),
    Mistake("intt_without_n_inverse", "transform", [("* INV_N % Q for row in INV]",
            "% Q for row in INV]")]),
    Mistake("intt_by_2n", "transform", [("INV_N = pow(N, -1, Q)", "INV_N = pow(2 * N, -1, Q)")]),
    Mistake("intt_with_forward_roots", "transform",
            [("pow(PSI, -(2 * brv(j) + 1) * i, Q)", "pow(PSI, (2 * brv(j) + 1) * i, Q)")]),
    Mistake("montgomery_radix_2_52", "transform",
            [("MONT = pow(2, 64, Q)", "MONT = pow(2, 52, Q)"),
             ("INV_MONT = pow(2, -64, Q)", "INV_MONT = pow(2, -52, Q)")]),
    Mistake("matrix_not_in_montgomery_form", "transform", [("MONT = pow(2, 64, Q)", "MONT = 1")]),
    # --- wire format: little-endian 64-bit words and counts
    Mistake("wire_big_endian", "wire",
            [("return x.to_bytes(8, \"little\")", "return x.to_bytes(8, \"big\")")]),
    Mistake("wire_poly_without_row_count", "wire",
            [("return u64(len(value)) + b\"\".join(u64(len(r))", "return b\"\".join(u64(len(r))")]),
    Mistake("wire_counts_32_bit", "wire",
            [("return u64(len(value)) + b\"\".join(encode(\"Poly\"",
              "return len(value).to_bytes(4, \"little\") + b\"\".join(encode(\"Poly\"")]),
    Mistake("wire_matrix_without_row_count", "wire",
            [("return u64(len(value)) + b\"\".join(encode(\"Vector[Poly]\"",
              "return b\"\".join(encode(\"Vector[Poly]\"")]),
    Mistake("wire_decode_row_length_against_whole_input", "wire",
            [("if 8 * length > len(data) - pos:\n                raise Refused",
              "if 8 * length > len(data):\n                raise Refused")],
            files=DECODING),
    Mistake("wire_decode_short_count_read", "wire",
            [("if at + 8 > len(data):\n            raise Refused(\"truncated\")",
              "if at >= len(data):\n            raise Refused(\"truncated\")")],
            files=DECODING),
    Mistake("wire_decode_count_limit_2_64", "wire",
            [("if n >= 1 << 63:", "if n >= 1 << 64:")],
            equivalent="the verdict is all a decoding test compares, and a count of 2^63 or more "
            "is refused anyway: its items run past the end of any input", files=DECODING),
    # --- seeds: the master seed and party seeds
    Mistake("seed_constant_little_endian", "seeds",
            [("constant.to_bytes(8, \"big\")", "constant.to_bytes(8, \"little\")")]),
    Mistake("seed_n_before_t", "seeds",
            [("+ t.to_bytes(4, \"big\") + n.to_bytes(4, \"big\"))",
              "+ n.to_bytes(4, \"big\") + t.to_bytes(4, \"big\"))")]),
    Mistake("seed_t_n_as_8_bytes", "seeds",
            [("+ t.to_bytes(4, \"big\") + n.to_bytes(4, \"big\"))",
              "+ t.to_bytes(8, \"big\") + n.to_bytes(8, \"big\"))")]),
    Mistake("seed_party_index_from_1", "seeds",
            [("master + i.to_bytes(4, \"big\")", "master + (i + 1).to_bytes(4, \"big\")")]),
    Mistake("seed_party_index_little_endian", "seeds",
            [("master + i.to_bytes(4, \"big\")", "master + i.to_bytes(4, \"little\")")]),
    Mistake("seed_party_label_without_colon", "seeds",
            [("f\"{program}:party:\"", "f\"{program}:party\"")]),
    Mistake("matrix_tags_by_sha256", "commitments",
            [("public_matrix(blake3(b\"mirel.dkg2.A.v1\"))",
              "public_matrix(hashlib.sha256(b\"mirel.dkg2.A.v1\").digest())", 2)]),
    # --- commitments: secrets drawn, A and B applied
    Mistake("commit_secret_draw_interleaved", "commitments",
            [("secrets = [[[gaussian_poly(s) for _ in range(NVEC)] for _ in range(t)]\n"
              "                   for _ in range(len(mats))]",
              "secrets = [list(z) for z in zip(*[[[gaussian_poly(s) for _ in range(NVEC)]\n"
              "                   for _ in range(len(mats))] for _ in range(t)])]")]),
    Mistake("commit_a_and_b_swapped", "commitments",
            [("ck = mat_vec(mats[0], [ntt(p) for p in secrets[0][k]])",
              "ck = mat_vec(mats[-1], [ntt(p) for p in secrets[0][k]])"),
             ("ck = add_vec(ck, mat_vec(mats[1], [ntt(p) for p in secrets[1][k]]))",
              "ck = add_vec(ck, mat_vec(mats[0], [ntt(p) for p in secrets[1][k]]))")]),
    Mistake("commit_without_montgomery_reduction", "commitments",
            [("for c in range(NVEC)) * INV_MONT % Q", "for c in range(NVEC)) % Q")]),
    Mistake("commit_sum_reduced_per_product", "commitments",
            [("sum(mat[r][c][k] * vec_ntt[c][k] for c in range(NVEC)) * INV_MONT % Q",
              "sum(mat[r][c][k] * vec_ntt[c][k] * INV_MONT % Q for c in range(NVEC)) % Q")],
            equivalent="arithmetic mod Q is exact: reducing each product before the sum gives the "
            "same residues"),
    # --- share points: Horner at j + 1
    Mistake("shares_at_j", "share points", [("horner(sec, j + 1)", "horner(sec, j)")]),
    Mistake("shares_at_j_plus_2", "share points", [("horner(sec, j + 1)", "horner(sec, j + 2)")]),
    Mistake("shares_coefficients_reversed", "share points",
            [("    for c in reversed(coeffs):\n", "    for c in coeffs:\n")]),
    Mistake("shares_by_powers", "share points",
            [("evals = [[horner(sec, j + 1) for j in range(n)] for sec in secrets]",
              "evals = [[[[sum(c[v][w] * pow(j + 1, k, Q) for k, c in enumerate(sec)) % Q\n"
              "                     for w in range(N)] for v in range(NVEC)] for j in range(n)]\n"
              "                 for sec in secrets]")],
            equivalent="Horner's rule and the sum of c_k x^k are the same polynomial mod Q"),
    Mistake("blind_share_hash_of_secret_share", "share points",
            [("parties[j][\"blind_share_hash\"] = sha(wire_vector(sums[1]))",
              "parties[j][\"blind_share_hash\"] = sha(wire_vector(sums[0]))")]),
    # --- rounding: (c + 2^29) >> 30 of the key's coefficients
    Mistake("rounding_truncates", "rounding",
            [("[(c + HALF) >> XI for c in words]", "[c >> XI for c in words]")]),
    Mistake("rounding_by_29_bits", "rounding",
            [("[(c + HALF) >> XI for c in words]",
              "[(c + (HALF >> 1)) >> (XI - 1) for c in words]")]),
    Mistake("rounding_centered", "rounding",
            [("[(c + HALF) >> XI for c in words]",
              "[((c - Q if c > Q // 2 else c) + HALF) >> XI & 0x3FFFF for c in words]")]),
    Mistake("rounding_without_montgomery_factor", "rounding",
            [("rounded_words(intt([x * INV_MONT % Q for x in p]))", "rounded_words(intt(p))")]),
    Mistake("rounding_key_of_last_commitment", "rounding",
            [("key = rounded([o[\"commits\"][0] for o in outs])",
              "key = rounded([o[\"commits\"][-1] for o in outs])"),
             ("rounded([d[2][0] for d in decoded])", "rounded([d[2][-1] for d in decoded])")]),
    Mistake("rounding_ties_down", "rounding",
            [("[(c + HALF) >> XI for c in words]", "[(c + HALF - 1) >> XI for c in words]")]),
    Mistake("rounding_wraps_mod_2_18", "rounding",
            [("[(c + HALF) >> XI for c in words]", "[(c + HALF) >> XI & 0x3FFFF for c in words]")]),
    Mistake("rounding_in_double", "rounding",
            [("[(c + HALF) >> XI for c in words]",
              "[math.floor((c + 2.0 ** 29) / 2.0 ** 30) for c in words]")],
            equivalent="every c + 2^29 is below 2^53, so exact in a double, and dividing by 2^30 "
            "is exact"),
    # --- report members: what is hashed, and in which form
    Mistake("digest_with_count_in_front", "commitments",
            [("blake3(b\"\".join(wire_vector(c) for c in commits))",
              "blake3(wire_matrix(commits))")]),
    Mistake("digest_commitments_reversed", "commitments",
            [("blake3(b\"\".join(wire_vector(c) for c in commits))",
              "blake3(b\"\".join(wire_vector(c) for c in reversed(commits)))")]),
    Mistake("digest_by_sha256", "commitments",
            [("p[\"commit_digest_hex\"] = blake3(b\"\".join(",
              "p[\"commit_digest_hex\"] = hashlib.sha256(b\"\".join("),
             ("for c in commits)).hex()", "for c in commits)).digest().hex()")]),
    Mistake("commitments_hashed_in_montgomery_form", "commitments",
            [("\"commits_hash_hex\": [sha(wire_vector(c)) for c in commits]",
              "\"commits_hash_hex\": [sha(wire_vector([[x * MONT % Q for x in q] for q in c]))"
              " for c in commits]")]),
    Mistake("shares_hashed_in_ntt_form", "share points",
            [("p[\"shares_hash_hex\"] = [sha(wire_vector(v)) for v in evals[0]]",
              "p[\"shares_hash_hex\"] = [sha(wire_vector([ntt(q) for q in v]))"
              " for v in evals[0]]")]),
    Mistake("members_master_seed_first", "report members",
            [("e = {\"t\": t, \"n\": n, \"master_seed_hex\": master.hex()}",
              "e = {\"master_seed_hex\": master.hex(), \"t\": t, \"n\": n}")]),
    # --- round 2: presence, count, shape, words below Q, the equation, in that order
    Mistake("round2_words_not_checked", "round 2",
            [("        if any(w >= Q for p in v for w in p):\n            return True, None\n",
              "        pass\n")]),
    Mistake("round2_word_q_accepted", "round 2",
            [("if any(w >= Q for p in v for w in p):", "if any(w > Q for p in v for w in p):")]),
    Mistake("round2_count_not_checked", "round 2",
            [("        if len(msg[\"commitments_wire_hex\"]) != t:\n"
              "            return True, None\n", "")]),
    Mistake("round2_point_j", "round 2", [("    x = j + 1\n    rhs", "    x = j\n    rhs")]),
    Mistake("round2_commitments_reversed", "round 2",
            [("    for c in reversed(commits):\n        rhs",
              "    for c in commits:\n        rhs")]),
    Mistake("round2_blind_under_a", "round 2",
            [("mat_vec(mats[1], [ntt(p) for p in blind])",
              "mat_vec(mats[0], [ntt(p) for p in blind])")]),
    Mistake("round2_blames_last_faulty_sender", "round 2",
            [("        if blamed is not None:\n            break\n",
              "        if blamed is not None and s == 0:\n            break\n")]),
    Mistake("round2_presence_sender_by_sender", "round 2",
            [("    blamed = next((s for s in range(n) if any(msgs[s].get(o) is None"
              " for o in objects)), None)",
              "    blamed = None"),
             ("    mats = answer_matrices(program)\n    try:\n",
              "    mats = answer_matrices(program)\n    if None in msg.values():\n"
              "        return True, None\n    try:\n")]),
    Mistake("round2_blind_share_of_shares", "round 2",
            [("blind = add_vec(blind, d[1])", "blind = add_vec(blind, d[0])")]),
    Mistake("round2_lagrange_sign", "round 2",
            [("lam = lam * (m + 1) * pow(m - j, -1, Q) % Q",
              "lam = lam * (m + 1) * pow(j - m, -1, Q) % Q")]),
    Mistake("round2_lagrange_points_from_0", "round 2",
            [("lam = lam * (m + 1) * pow(m - j, -1, Q) % Q",
              "lam = lam * m * pow(m - j, -1, Q) % Q")]),
    Mistake("round2_seen_digest_by_sha256", "round 2",
            [("v[\"commit_digest_hex\"] = blake3(commits).hex()",
              "v[\"commit_digest_hex\"] = hashlib.sha256(commits).hexdigest()")]),
    Mistake("round2_trailing_bytes_accepted", "round 2",
            [("    if pos != len(data):\n        raise Malformed(\"trailing bytes\")\n", "")]),
    Mistake("round2_count_after_equation", "round 2",
            [("        if len(msg[\"commitments_wire_hex\"]) != t:\n"
              "            return True, None\n", ""),
             ("    if lhs != rhs:\n        return True, None\n",
              "    if lhs != rhs or len(commits) != t:\n        return True, None\n")],
            equivalent="the verdict and the blamed sender stay: only which check refused differs, "
            "within one sender, where the order of the checks is the implementation's own"),
    # --- accumulated digests: the records folded
    Mistake("accumulated_t_descending", "accumulated",
            [("for t in range(1, n)]", "for t in range(n - 1, 0, -1)]")]),
    Mistake("accumulated_records_at_depth_0", "accumulated",
            [("layout(entry(program, t, n), 2)", "layout(entry(program, t, n), 0)")]),
    Mistake("accumulated_records_without_line_feed", "accumulated",
            [("layout(entry(program, t, n), 2) + \"\\n\")", "layout(entry(program, t, n), 2))")]),
    Mistake("accumulated_upper_case_hex", "accumulated",
            [("return hashlib.sha256(b).hexdigest()",
              "return hashlib.sha256(b).hexdigest().upper()")]),
    Mistake("accumulated_records_crlf", "accumulated",
            [("body = \",\\n\".join(", "body = \",\\r\\n\".join(")]),
    Mistake("accumulated_html_characters_unescaped", "accumulated",
            [("ord(ch) < 0x20 or ch in \"<>&\" or", "ord(ch) < 0x20 or")],
            equivalent="an entry's strings are hex digits only: none holds <, > or &"),
]


def find(name):
    for m in MISTAKES:
        if m.name == name:
            return m
    raise KeyError(f"no mistake {name!r} in tools/mistakes.py")


def plant(name, source):
    """source with the edits of mistake NAME made; ValueError when an old text does not stand
    in it as often as the edit says."""
    for edit in find(name).edits:
        old, new, count = (*edit, 1) if len(edit) == 2 else edit
        if source.count(old) != count:
            raise ValueError(f"mistake {name}: {old!r} stands {source.count(old)} times in "
                             f"tools/reproduce.py, not {count}")
        source = source.replace(old, new)
    return source
