/*
 * Builds the transform's test document from fixed and sampled inputs of 256 words. inputs lists
 * them; NttVectors loads each into a polynomial and transforms copies of it, so the forward and
 * the inverse both start from the same words. The round trip is checked before a test is added,
 * and a mismatch throws, so no document comes out with a broken pair.
 */
#include "known_answer/components/ntt_vectors.h"

#include <stdexcept>

#include "protocols/dkg/params.h"
#include "protocols/dkg/session.h"
#include "ringlib/ring/sampler_gaussian.h"
#include "ringlib/ring/sampler_uniform.h"

namespace dkgvec::components {

namespace {

// The words are plain residues below Q, coefficient 0 first. The flags used below are keys of the
// notes NttVectors gives to ComponentFile, so a new flag needs its note there.
struct Input {
  const char* name;
  const char* comment;
  std::vector<std::string> flags;
  std::vector<uint64_t> words;
};

// The words of X^at; at must be below 256, as the index is not checked.
std::vector<uint64_t> unit(std::size_t at) {
  std::vector<uint64_t> w(256, 0);
  w[at] = 1;
  return w;
}

std::vector<Input> inputs(const ring::Ring& R, const std::shared_ptr<const ring::Ring>& Rp) {
  std::vector<Input> in;
  in.push_back({"one", "the constant 1: 1 in every slot", {"Telling"}, unit(0)});
  // Slot j holds psi^(2*brv8(j) + 1): slot 0 has exponent 1, and brv8(1) = 128 gives slot 1
  // exponent 257.
  in.push_back({"x", "the polynomial X: psi in slot 0, psi^257 in slot 1", {"Telling"}, unit(1)});
  // Exponents reduce modulo 512: slot 1 holds psi^(257 * 255) = psi^65535 = psi^511, the inverse
  // of psi.
  in.push_back({"x_255", "X^255, the highest power", {"Telling"}, unit(255)});
  in.push_back({"all_ones", "every coefficient 1", {"Telling"}, std::vector<uint64_t>(256, 1)});
  // The negative of all_ones, so by linearity each transformed word is Q minus the one there.
  in.push_back({"q_minus_1_everywhere",
                "every coefficient Q - 1 (-1 in every coefficient)",
                {"Telling"},
                std::vector<uint64_t>(256, dkg::kQ - 1)});
  {
    ring::UniformSampler u(sampling::NewKeyedPRNG(Bytes(32, 0)).value(), Rp);
    const ring::Poly p = u.ReadNew();
    in.push_back({"uniform",
                  "feldvec's A[0][0] as drawn: the first uniform polynomial of the zero key, "
                  "whose forward transform in Montgomery form is the matrix entry as hashed",
                  {"Random", "MatrixEntry"},
                  std::vector<uint64_t>(p.At(0).begin(), p.At(0).end())});
  }
  {
    // The index follows the order of ReportKeys: reordering those keys changes this vector.
    const auto seeds = ReportKeys();
    ring::GaussianSampler g(sampling::NewKeyedPRNG(seeds[3].key).value(), Rp,
                            ring::DiscreteGaussian{dkg::kSigma, dkg::kBound}, false);
    // Negative samples are held as Q minus their magnitude, so -12 appears as Q - 12.
    const ring::Poly p = g.ReadNew();
    in.push_back({"gaussian",
                  "feldvec (2, 3) party 0's c_0[0]: small residues, transformed before the "
                  "commitment's product",
                  {"Random", "SecretEntry"},
                  std::vector<uint64_t>(p.At(0).begin(), p.At(0).end())});
  }
  (void)R;
  return in;
}

}  // namespace

Json NttVectors() {
  const std::shared_ptr<const ring::Ring> Rp = ProgramRing();
  const ring::Ring& R = *Rp;
  ComponentFile f(
      "ntt", "1.1.0",
      {"The negacyclic number-theoretic transform over R = Z_Q[X]/(X^256 + 1), Q = "
       "0x1000000004A01, psi = 182013311964515 (a primitive 512th root of unity): "
       "forward[j] = sum_i a_i * psi^((2*brv8(j) + 1) * i) mod Q, the inverse its exact "
       "inverse; every word in [0, Q), with no Montgomery factor.",
       "A test gives 256 words (input words, coefficient 0 first) and expects: forward, the "
       "forward transform; forward_montgomery, every word of forward times 2^64 mod Q (how the "
       "public matrices are held and hashed); inverse, the inverse transform of the input "
       "taken as NTT form. inverse(forward(a)) = a for every input."},
      Json{{"Telling", "An input whose transform follows from the definition by hand."},
           {"Random", "An input of the programs' own: every word matters."},
           {"MatrixEntry", "forward_montgomery is the public matrix's entry as hashed."},
           {"SecretEntry", "forward is the transformed secret of the commitment."}});
  // psi and the factor are literals repeated in the texts, so they change together. Q = 2^48 +
  // 18945, hence 2^64 = 2^16 * 2^48 is -65536 * 18945 = -1241579520 mod Q, which is
  // 281473735150081.
  f.Set("constants", Json{{"q", dkg::kQ},
                          {"n", 256},
                          {"psi", 182013311964515ULL},
                          {"montgomery_factor", "2^64 mod Q = 281473735150081"}});
  for (const Input& in : inputs(R, Rp)) {
    ring::Poly p = R.NewPoly();
    std::copy(in.words.begin(), in.words.end(), p.At(0).begin());
    // A copy, because p is still needed as the inverse's input and for the round trip.
    ring::Poly fwd = p.CopyNew();
    R.NTT(fwd, fwd);
    // Converted on its own copy: the round trip below must start from fwd without the factor.
    ring::Poly mont = fwd.CopyNew();
    R.MForm(mont, mont);
    // Takes the input words themselves as NTT form; this is not the way back from fwd.
    ring::Poly inv = p.CopyNew();
    R.INTT(inv, inv);
    ring::Poly back = fwd.CopyNew();
    R.INTT(back, back);
    if (!back.Equal(p)) throw std::logic_error("the inverse transform does not undo the forward");
    f.Add(in.name, in.comment, in.flags, Json{{"words", in.words}},
          Json{{"forward", Words(fwd.At(0))},
               {"forward_montgomery", Words(mont.At(0))},
               {"inverse", Words(inv.At(0))}});
  }
  return std::move(f).Document();
}

}  // namespace dkgvec::components
