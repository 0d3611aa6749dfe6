/*
 * Builds the test vectors of the wire format. Encoding tests marshal values made here or drawn by
 * the uniform sampler and record their bytes. Decoding tests mostly take the bytes of a few small
 * values, cut, alter or extend them, and run the library's decoder on the result. Each decoding
 * case states its outcome in advance, and decoded throws when the library answers otherwise. The
 * edits use fixed byte offsets, so smallPoly, smallVector and raggedMatrix must keep their shapes.
 * WireVectors adds the encodings first, then the decodings, to one ComponentFile.
 */
#include "known_answer/components/wire_vectors.h"

#include <stdexcept>

#include "protocols/dkg/params.h"
#include "protocols/utils/utils.h"
#include "ringlib/ring/sampler_uniform.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::components {

namespace {

using protocols::utils::PolyMatrix;
using protocols::utils::PolyVector;
using Rows = std::vector<std::vector<uint64_t>>;

constexpr uint64_t kQ = dkg::kQ;

// Takes the rows as they are: they may differ in length, and an empty list makes a Poly of no
// rows. Nothing is reduced modulo Q, so the caller picks words in range.
ring::Poly polyOf(const Rows& rows) {
  std::vector<structs::Vector<uint64_t>> out;
  for (const std::vector<uint64_t>& r : rows) out.emplace_back(r);
  return ring::Poly{structs::Matrix<uint64_t>(std::move(out))};
}

// The three overloads nest: a Matrix is an array of Vectors, a Vector an array of Polys, a Poly an
// array of rows. Each calls the one declared before it, so their order matters. An empty container
// gives an empty array, not null, and the encoding helper in addEncodings relies on that
// difference.
Json valueOf(const ring::Poly& p) {
  Json rows = Json::array();
  for (std::size_t i = 0; i < p.Coeffs.size(); ++i) rows.push_back(Words(p.At(i)));
  return rows;
}
Json valueOf(const PolyVector& v) {
  Json out = Json::array();
  for (std::size_t i = 0; i < v.size(); ++i) out.push_back(valueOf(v[i]));
  return out;
}
Json valueOf(const PolyMatrix& m) {
  Json out = Json::array();
  for (std::size_t i = 0; i < m.size(); ++i) out.push_back(valueOf(m[i]));
  return out;
}

// Serves all three types, so encoding tests and the inputs of decoding tests come from the same
// library encoder.
template <class T>
Bytes wire(const T& v) {
  return v.MarshalBinary().value();
}

// The lowest byte comes first, so 258 gives 02 01 and six zero bytes. It is written out here
// instead of going through the library, which lets the tests state counts that no real value would
// have.
Bytes le(uint64_t w) {
  Bytes b(8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(w >> (8 * i));
  return b;
}

// Joins the parts without any separator, as the wire format does, so a list of le() words spells
// out an encoding field by field.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Keeps the first n bytes; n must not exceed the size of b, as nothing checks it.
Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); }

// Works on its own copy, so one base can serve many cases. It overwrites 8 bytes and keeps the
// length, which requires at + 8 to be within b. In the bytes of smallVector, position 0 is the
// Vector's count, 8 the row count of Poly 0 and 16 its row length.
Bytes replaced(Bytes b, std::size_t at, uint64_t word) {
  const Bytes w = le(word);
  std::copy(w.begin(), w.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// The position in this list is the type number used by the tests. The choice of decoder in
// addDecodings follows the same order, so the two must change together.
const char* kTypes[] = {"Poly", "Vector[Poly]", "Matrix[Poly]"};

// The values that encoding tests give and decoding tests start from.
ring::Poly smallPoly() { return polyOf({{1, 258, kQ - 1, 0}}); }

// Each Poly takes 8 + 8 + 2 * 8 = 32 bytes, and with the count in front the whole is 72. The cuts
// and replaced words below are placed by these numbers.
PolyVector smallVector() {
  PolyVector v(2);
  v[0] = polyOf({{5, 6}});
  v[1] = polyOf({{7, kQ - 1}});
  return v;
}

// Row 0 takes 8 + 32 = 40 bytes and row 1 takes 8 + 2 * 32 = 72, which with the row count makes
// 120. The matrix cuts depend on the 40.
PolyMatrix raggedMatrix() {
  return PolyMatrix(std::vector<PolyVector>{PolyVector{polyOf({{1, 2}})},
                                            PolyVector{polyOf({{3, 4}}), polyOf({{5, 6}})}});
}

// One decoding test before it is run. accepted is the outcome expected of the library, and decoded
// enforces it.
struct Decode {
  std::string name;
  std::string comment;
  std::vector<std::string> flags;
  int type;  // index into kTypes
  Bytes input;
  bool accepted;
  std::string reason;  // why it is refused, or what an accepting decoder must notice
};

// T must be the type that d.type names, since the value is decoded and written out as T.
template <class T>
Json decoded(const Decode& d) {
  T v;
  const errors::Error e = v.UnmarshalBinary(d.input);
  // e is true on a refusal, so being equal to accepted means the opposite of what was stated: an
  // error where a value was expected, or a value where a refusal was. The run then stops instead
  // of writing a vector that the library contradicts.
  if (static_cast<bool>(e) == d.accepted)
    throw std::logic_error("the decoder's outcome for " + d.name +
                           " is not the one stated: " + (e ? e.Text() : std::string("accepted")));
  Json j;
  j["result"] = d.accepted ? "accepted" : "refused";
  if (d.accepted) {
    // The size comes from the decoded value, not from the length of the input: for
    // vector_trailing_byte it is 72, though 73 bytes went in.
    j["bytes_read"] = v.BinarySize();
    j["value"] = valueOf(v);
  } else {
    j["library_error"] = e.Text();
  }
  j["reason"] = d.reason;
  return j;
}

// Makes the file with its notes and flags; the tests come later from addEncodings and
// addDecodings. A flag used by a case should have its explanation here.
ComponentFile wireFile() {
  return ComponentFile(
      "wire_format", "1.2.0",
      {"The wire format: every integer 8 bytes little-endian, no header, tag or padding. A Poly "
       "is its row count, then each row as its length and its words; a Vector is its element "
       "count, then each element; a Matrix is its row count, then each row as a Vector.",
       "Encoding tests give a value (a Poly as its rows of words, a Vector as its Polys, a "
       "Matrix as its Vectors) and its bytes: hex up to 256 bytes, otherwise SHA-256, head "
       "and tail.",
       "Decoding tests give bytes (hex) and the type to decode them as, and the outcome: "
       "accepted with the value and the bytes read (trailing bytes are left unread and ignored), "
       "or refused with the reason. The decoder accepts any row count and row lengths; the "
       "shape a protocol message must have (7 or 8 Polys of one row of 256 words) is checked "
       "after decoding (the negative vectors). library_error is this library's text, not part "
       "of the contract."},
      Json{{"Encoding", "The bytes of a value."},
           {"ProgramShape", "The shape of the programs' objects: rows of 256 words."},
           {"OtherRows", "A Poly of other than one row."},
           {"Empty", "An empty container: its count 0 alone."},
           {"Truncated", "The input ends before the value does."},
           {"CountTooLarge",
            "A count the remaining bytes cannot hold, or at or above 2^63: refused without "
            "allocating for it."},
           {"RowLengthMismatch", "Rows or Polys of different lengths: the decoder accepts them."},
           {"TrailingBytes", "Bytes after the value: accepted, the value ends where it ends."}});
}

void addEncodings(ComponentFile& f) {
  const std::shared_ptr<const ring::Ring> R = ProgramRing();
  const ring::Poly small = smallPoly();
  const ring::Poly threeRows = polyOf({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  const ring::Poly zeroRows = polyOf({});
  Rows twoRows(2, std::vector<uint64_t>(256));
  // Row 0 counts up and row 1 counts down from Q - 1 to Q - 256, so swapped rows or a wrong row
  // offset change the bytes. All the words stay below Q.
  for (uint64_t i = 0; i < 256; ++i) {
    twoRows[0][i] = i;
    twoRows[1][i] = kQ - 1 - i;
  }
  const ring::Poly wide = polyOf(twoRows);
  const ring::Poly zero256 = R->NewPoly();
  ring::UniformSampler u(sampling::NewKeyedPRNG(Bytes(32, 0)).value(), R);
  PolyVector firstTwo(2);
  // Two statements fix the order of the draws: the first fill is A[0][0], the second A[0][1].
  firstTwo[0] = u.ReadNew();
  firstTwo[1] = u.ReadNew();
  // u has already spent two fills, so the whole matrix needs a sampler that starts the key's
  // stream anew.
  ring::UniformSampler u2(sampling::NewKeyedPRNG(Bytes(32, 0)).value(), R);
  const PolyMatrix a = protocols::utils::SamplePolyMatrix(*R, dkg::kM, dkg::kNvec, u2, true, true);
  const PolyVector smallVec = smallVector();
  const PolyMatrix ragged = raggedMatrix();

  // Adds one encoding test with the flag Encoding in front of its own flags. The type number and
  // the C++ type behind b are both chosen by the caller and not checked against each other.
  const auto encoding = [&](std::string name, std::string comment, std::vector<std::string> flags,
                            int type, Json value, const Bytes& b) {
    flags.insert(flags.begin(), "Encoding");
    Json in{{"type", kTypes[type]}};
    // A null value means that the words are left out of the test, as for the two large uniform
    // objects. The empty array of vector_empty is not null and is written.
    if (!value.is_null()) in["value"] = std::move(value);
    // The limit of 256 shows the 128 bytes of poly_3_rows in full as hex, while the 2064 bytes of
    // poly_zero_256 are given by hash, head and tail.
    f.Add(std::move(name), std::move(comment), flags, std::move(in), BytesSummary(b, 256));
  };
  encoding("poly_1_row_4_words", "a Poly of one row of 4 words: 1, 258, Q - 1, 0", {}, 0,
           valueOf(small), wire(small));
  encoding("poly_3_rows", "a Poly of three rows of 4 words: 8 + 3 * (8 + 32) = 128 bytes",
           {"OtherRows"}, 0, valueOf(threeRows), wire(threeRows));
  encoding("poly_0_rows", "a Poly of no rows: its row count 0 alone", {"OtherRows", "Empty"}, 0,
           valueOf(zeroRows), wire(zeroRows));
  encoding("poly_2_rows_256",
           "a Poly of two rows of 256 words (row 0: 0, 1, ..., 255; row 1: Q - 1, Q - 2, ..., "
           "Q - 256): 8 + 2 * (8 + 2048) = 4120 bytes; row 1's length stands at bytes 2064..2071",
           {"OtherRows", "ProgramShape"}, 0, valueOf(wide), wire(wide));
  encoding("poly_zero_256", "the zero polynomial of the programs' ring: 2064 bytes",
           {"ProgramShape"}, 0, valueOf(zero256), wire(zero256));
  // These are the same 8 zero bytes as in poly_0_rows; only the type given with them tells the two
  // tests apart.
  encoding("vector_empty", "a Vector of no Polys", {"Empty"}, 1, Json::array(), wire(PolyVector()));
  encoding("vector_2_small", "a Vector of two Polys of one row of 2 words", {}, 1,
           valueOf(smallVec), wire(smallVec));
  encoding("vector_2_uniform",
           "a Vector of feldvec's A[0][0] and A[0][1] as drawn (coefficient form): 8 + 2 * 2064 "
           "= 4136 bytes (values in uniform-sampler.json)",
           {"ProgramShape"}, 1, Json(), wire(firstTwo));
  encoding("matrix_ragged", "a Matrix of a row of 1 Poly and a row of 2 Polys", {}, 2,
           valueOf(ragged), wire(ragged));
  // The size follows from the format: a row is 8 + 7 * 2064 = 14456 bytes, and 8 + 8 * 14456 =
  // 115656.
  encoding("matrix_feldvec_a",
           "feldvec's matrix A as held (NTT form, Montgomery form): 115656 bytes, whose SHA-256 "
           "is the report's a_hash_hex",
           {"ProgramShape"}, 2, Json(), wire(a));
}

// Decodings that end early. vector_2_small, the base of most, is 72 bytes: 0..7 the count 2;
// 8..15 Poly 0's row count; 16..23 its row length; 24..39 its words; 40..47 Poly 1's row count;
// 48..55 its row length; 56..71 its words.
std::vector<Decode> truncations() {
  const Bytes base = wire(smallVector());
  std::vector<Decode> cases;
  // The cuts fall both between fields and inside them. At 24 the row length is whole and announces
  // 2 words that are missing; at 20 just half of that length is there.
  const std::pair<std::size_t, const char*> vectorCuts[] = {
      {0, "empty input: the end inside the Vector's count"},
      {4, "the end inside the Vector's count"},
      {8, "the end after the Vector's count, before Poly 0"},
      {12, "the end inside Poly 0's row count"},
      {16, "the end after Poly 0's row count, before its row length"},
      {20, "the end inside row 0's length"},
      {24, "the end after row 0's length, before its words (2 words announced)"},
      {28, "the end inside row 0's first word"},
      {32, "the end after row 0's first word, with one more announced"},
      {36, "the end inside row 0's last word"},
      {40, "the end after Poly 0, before Poly 1 (2 Polys announced)"},
      {44, "the end inside Poly 1's row count"},
      {48, "the end after Poly 1's row count"},
      {56, "the end after Poly 1's row length"},
      {64, "the end after Poly 1's first word"},
      {71, "the end one byte before the last"},
  };
  for (const auto& [at, why] : vectorCuts)
    cases.push_back({"vector_cut_at_" + std::to_string(at),
                     "vector_2_small cut to its first " + std::to_string(at) + " bytes",
                     {"Truncated"},
                     1,
                     cut(base, at),
                     false,
                     std::string("truncated: ") + why});
  const Bytes polyBase = wire(smallPoly());
  // smallPoly encodes to 48 bytes: 0..7 the row count, 8..15 the row length, 16..47 the four
  // words. A cut at 40 therefore leaves three whole words.
  const std::pair<std::size_t, const char*> polyCuts[] = {
      {0, "empty input"},
      {5, "the end inside the row count"},
      {8, "the end after the row count"},
      {13, "the end inside the row length"},
      {16, "the end after the row length (4 words announced)"},
      {20, "the end inside the first word"},
      {40, "the end after 3 of the 4 words"},
      {47, "the end one byte before the last"},
  };
  for (const auto& [at, why] : polyCuts)
    cases.push_back({"poly_cut_at_" + std::to_string(at),
                     "poly_1_row_4_words cut to its first " + std::to_string(at) + " bytes",
                     {"Truncated"},
                     0,
                     cut(polyBase, at),
                     false,
                     std::string("truncated: ") + why});
  const Bytes matrixBase = wire(raggedMatrix());
  // The 8 bytes of the row count and the 40 of row 0 come first; the 3 more are part of the 8-byte
  // count of row 1.
  cases.push_back({"matrix_cut_inside_row_1_count",
                   "matrix_ragged cut inside the count of its row 1 (after row 0's 40 bytes)",
                   {"Truncated"},
                   2,
                   cut(matrixBase, 8 + 40 + 3),
                   false,
                   "truncated: the end inside row 1's Poly count"});
  cases.push_back({"matrix_cut_before_row_1",
                   "matrix_ragged cut after row 0 (2 rows announced)",
                   {"Truncated"},
                   2,
                   cut(matrixBase, 8 + 40),
                   false,
                   "truncated: the end where row 1 should begin"});
  return cases;
}

// Decodings of a count or row length that the input cannot hold.
std::vector<Decode> largeCounts() {
  const Bytes base = wire(smallVector());
  std::vector<Decode> cases;
  // The two Polys use up all 72 bytes, so the third would have to start exactly at the end of the
  // input.
  cases.push_back({"vector_count_one_more",
                   "vector_2_small with the count 3",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 0, 3),
                   false,
                   "truncated: Poly 2 is announced but the input ends after Poly 1"});
  cases.push_back({"vector_count_2_62",
                   "vector_2_small with the count 2^62",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 0, uint64_t{1} << 62),
                   false,
                   "count too large: far more Polys than bytes; the input ends after Poly 1 (a "
                   "decoder must not allocate 2^62 elements first)"});
  // From 2^63 on, a count no longer fits a signed 64-bit length: this one would turn into the most
  // negative value, and 2^64 - 1 in the next case into -1.
  cases.push_back({"vector_count_2_63",
                   "vector_2_small with the count 2^63",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 0, uint64_t{1} << 63),
                   false,
                   "count too large: at or above 2^63, not a length"});
  cases.push_back({"vector_count_max",
                   "vector_2_small with the count 2^64 - 1",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 0, ~uint64_t{0}),
                   false,
                   "count too large: at or above 2^63, not a length"});
  // The bytes can be followed for a while: row 0 is read as before, row 1 takes Poly 1's row count
  // 1 as its length and the 2 after it as its word, and row 2 takes 7 as its length with one word
  // left.
  cases.push_back({"poly_row_count_2_40",
                   "vector_2_small with Poly 0's row count 2^40",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 8, uint64_t{1} << 40),
                   false,
                   "count too large: the rows run past the end of the input"});
  // Row 0 becomes 5, 6, 1. Reading goes on at byte 48, where the old row length 2 is taken as Poly
  // 1's row count and its word 7 as a row length, but only 8 bytes remain for those 7 words.
  cases.push_back({"row_length_one_more",
                   "vector_2_small with row 0's length 3: its words run into Poly 1",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 16, 3),
                   false,
                   "truncated: row 0 takes Poly 1's row count as its third word; what follows "
                   "is read as Poly 1 and ends early"});
  // 2^61 words of 8 bytes make 2^64 bytes, which wraps to 0 in 64 bits. A decoder that multiplies
  // before it compares would find room for them, so the count has to be held against the remaining
  // bytes divided by 8.
  cases.push_back({"row_length_2_61",
                   "vector_2_small with row 0's length 2^61",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 16, uint64_t{1} << 61),
                   false,
                   "count too large: 2^61 words cannot be in the 48 bytes left (a decoder must not "
                   "allocate them first)"});
  cases.push_back({"row_length_2_63",
                   "vector_2_small with row 0's length 2^63",
                   {"CountTooLarge"},
                   1,
                   replaced(base, 16, uint64_t{1} << 63),
                   false,
                   "count too large: at or above 2^63, not a length"});
  return cases;
}

// Decodings that the decoder accepts though a protocol's shape check would not.
std::vector<Decode> acceptedShapes() {
  const Bytes base = wire(smallVector());
  const Bytes polyBase = wire(smallPoly());
  std::vector<Decode> cases;
  // Field by field: 2 rows; length 2 with the words 1, 2; length 3 with the words 3, 4, 5.
  cases.push_back({"poly_rows_of_2_and_3_words",
                   "a Poly of two rows, of 2 and of 3 words",
                   {"RowLengthMismatch"},
                   0,
                   cat({le(2), le(2), le(1), le(2), le(3), le(3), le(4), le(5)}),
                   true,
                   "accepted: every row carries its own length; a ring of degree N would refuse "
                   "it by shape after decoding"});
  // Field by field: 2 Polys; one row of length 2 with 1, 2; one row of length 3 with 3, 4, 5.
  // Unlike the case before, each Poly is regular in itself and the mismatch lies between them.
  cases.push_back({"vector_polys_of_2_and_3_words",
                   "a Vector of a Poly of 2 words and one of 3",
                   {"RowLengthMismatch"},
                   1,
                   cat({le(2), le(1), le(2), le(1), le(2), le(1), le(3), le(3), le(4), le(5)}),
                   true,
                   "accepted: every Poly carries its own row lengths"});
  cases.push_back({"poly_of_0_rows",
                   "the 8 zero bytes as a Poly",
                   {"Empty"},
                   0,
                   le(0),
                   true,
                   "accepted: a Poly of no rows"});
  cases.push_back({"vector_trailing_byte",
                   "vector_2_small followed by one byte 00",
                   {"TrailingBytes"},
                   1,
                   cat({base, Bytes{0}}),
                   true,
                   "accepted: the value ends after 72 bytes; the byte after it is not read"});
  // The input is 72 + 32 = 104 bytes. The extra bytes are a well-formed Poly, so a decoder that
  // reads on until the input ends would find three Polys and not notice an error.
  cases.push_back({"vector_trailing_poly",
                   "vector_2_small followed by the 32 bytes of another Poly (count 2 kept)",
                   {"TrailingBytes"},
                   1,
                   cat({base, wire(polyOf({{8, 9}}))}),
                   true,
                   "accepted: the count says 2 Polys; the third is not read"});
  cases.push_back({"poly_trailing_bytes",
                   "poly_1_row_4_words followed by 8 bytes FF",
                   {"TrailingBytes"},
                   0,
                   cat({polyBase, Bytes(8, 0xFF)}),
                   true,
                   "accepted: the value ends after 48 bytes"});
  return cases;
}

// Collects the cases in a fixed order and then runs them. The position of a case decides its place
// in the file, so new ones go after the last push_back and not into the three lists.
void addDecodings(ComponentFile& f) {
  std::vector<Decode> cases = truncations();
  for (const std::vector<Decode>& more : {largeCounts(), acceptedShapes()})
    cases.insert(cases.end(), more.begin(), more.end());
  // Appended after the first release of the file, so that tc_ids keep their meaning.
  cases.push_back({"vector_cut_at_52",
                   "vector_2_small cut to its first 52 bytes",
                   {"Truncated"},
                   1,
                   cut(wire(smallVector()), 52),
                   false,
                   "truncated: the end inside Poly 1's row length"});
  // 1.2.0: the end inside the last count of a value, where the bytes there read as zero, so
  // that a decoder reading a short count as if it were whole takes an empty value and accepts.
  cases.push_back({"poly_of_0_rows_cut_at_3",
                   "the 8 zero bytes of a Poly of no rows cut to their first 3 bytes",
                   {"Truncated"},
                   0,
                   cut(le(0), 3),
                   false,
                   "truncated: the end inside the row count, whose 3 bytes read as 0"});
  // vector_cut_at_20 does not catch that mistake: its half-read length is 2, so the missing words
  // cause a refusal anyway. Here the length is 0 and no words follow, so the short length itself
  // must be noticed.
  cases.push_back({"vector_cut_inside_zero_row_length",
                   "a Vector of one Poly of one row of no words cut inside that row's length "
                   "(after 20 of its 24 bytes)",
                   {"Truncated"},
                   1,
                   cut(cat({le(1), le(1), le(0)}), 20),
                   false,
                   "truncated: the end inside row 0's length, whose 4 bytes read as 0"});

  for (const Decode& d : cases) {
    // Any type other than 0 or 1 is decoded as a Matrix. decoded throws on an unexpected outcome,
    // so a case reaches the file only after the library has confirmed it.
    Json expected = d.type == 0   ? decoded<ring::Poly>(d)
                    : d.type == 1 ? decoded<PolyVector>(d)
                                  : decoded<PolyMatrix>(d);
    f.Add(d.name, d.comment, d.flags, Json{{"type", kTypes[d.type]}, {"hex", hash::Hex(d.input)}},
          std::move(expected));
  }
}

}  // namespace

Json WireVectors() {
  ComponentFile f = wireFile();
  addEncodings(f);
  addDecodings(f);
  return std::move(f).Document();
}

}  // namespace dkgvec::components
