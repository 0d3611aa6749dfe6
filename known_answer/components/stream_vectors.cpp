/*
 * Builds the test vectors of the keyed byte stream. Each key gets a test of the stream's root and
 * tests of single reads, all cut from one long draw; two of the keys also get tests where several
 * reads continue one stream. The keys are those of ReportKeys and three of other lengths. Root and
 * sequence tests each build a new stream object from the key, so no read position carries over
 * between them. The tests gather in one ComponentFile, which StreamVectors turns into the finished
 * Json at the end.
 */
#include "known_answer/components/stream_vectors.h"

#include <numeric>

#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::components {

namespace {

// Reads of a fresh stream: each is the stream's first L bytes. 1023..1025 straddle the
// samplers' chunk, 63..65 a 64-byte block; the last is "many bytes".
constexpr std::size_t kLengths[] = {0, 1, 7, 8, 63, 64, 65, 1023, 1024, 1025, 4096, 65537};
// The zero key's long read: as many bytes as feldvec's whole matrix A draws, and 1 MiB.
constexpr std::size_t kLongLengths[] = {258048, 1048576};

// The sizes are asked of one stream in turn, so a read's offset is the sum of the sizes before it:
// in {1016, 8, 8, ...} the third read starts at 1024. Changing one size moves all the reads after
// it.
struct Sequence {
  const char* name;
  const char* comment;
  std::vector<std::size_t> reads;
};

const Sequence kSequences[] = {
    {"block_boundaries",
     "reads that end on and straddle the 64-byte blocks: 1, 8, 16, 64, 127, 128, 192, 193, 256",
     {1, 7, 8, 48, 63, 1, 64, 1, 63}},
    {"chunk_boundaries",
     "reads as the samplers make them around a 1024-byte chunk: ends at 1016, 1024, 1032, 2048, "
     "3072 and 3073",
     {1016, 8, 8, 1016, 1024, 1}},
    {"empty_reads",
     "reads of 0 bytes at the start, inside a block and at a block's end",
     {0, 5, 0, 59, 0, 64}},
};

// The three added keys are 1, 64 and 0 bytes long. Their lengths matter: StreamVectors takes a key
// of 32 bytes for a report key and flags any other as KeyLength.
std::vector<NamedKey> keys() {
  std::vector<NamedKey> k = ReportKeys();
  Bytes k64(64);
  std::iota(k64.begin(), k64.end(), uint8_t{0});
  k.push_back({"one_byte_01", Bytes{0x01}});
  k.push_back({"64_bytes_00_to_3f", k64});
  k.push_back({"empty", Bytes{}});
  return k;
}

}  // namespace

Json StreamVectors() {
  ComponentFile f(
      "keyed_stream", "1.1.0",
      {"The keyed byte stream every random byte comes from: BLAKE2Xb with the output length left "
       "open (XOF digest length 0xFFFFFFFF), keyed with the key, over the empty message.",
       "A test gives a key (key_hex), either one read of a fresh stream (length) or a sequence "
       "of reads of one stream (reads), and what each read returns.",
       "Bytes are given as hex when at most 64 of them, otherwise as their SHA-256 with the "
       "first and last 32 bytes (head_hex, tail_hex)."},
      Json{{"RootH0", "The root H0 of the key: keyed BLAKE2b of the empty message, 64 bytes."},
           {"Prefix", "One read of L bytes from a fresh stream: the stream's bytes 0 .. L-1."},
           {"BlockBoundary",
            "The read ends on or straddles a 64-byte output block: the next read continues "
            "inside the same block."},
           {"ChunkBoundary", "The read ends on or straddles a 1024-byte sampler chunk."},
           {"Long", "A read of many bytes, given as its SHA-256."},
           {"ReadSequence",
            "Several reads of one stream, each continuing where the previous one stopped."},
           {"ReportKey", "A key of the reports: a matrix key or a party seed of (2, 3)."},
           {"KeyLength", "A key of another length than 32 bytes (the programs use only 32)."}});
  for (const NamedKey& k : keys()) {
    const bool report = k.key.size() == 32;
    std::vector<std::string> keyFlags{report ? "ReportKey" : "KeyLength"};
    const std::string keyHex = hash::Hex(k.key);
    {
      std::shared_ptr<sampling::KeyedPRNG> g = sampling::NewKeyedPRNG(k.key).value();
      std::vector<std::string> flags{"RootH0"};
      flags.insert(flags.end(), keyFlags.begin(), keyFlags.end());
      f.Add(k.name + "_root", "the root H0 of the key " + k.name, flags, Json{{"key_hex", keyHex}},
            Json{{"root_h0_hex", hash::Hex(g->Root())}});
    }
    std::vector<std::size_t> lengths(std::begin(kLengths), std::end(kLengths));
    // The match is by name, here and at the sequences below. A key renamed in ReportKeys would
    // lose these tests without an error.
    if (k.name == "feldvec_matrix_a")
      lengths.insert(lengths.end(), std::begin(kLongLengths), std::end(kLongLengths));
    // One draw serves all the lengths. It is as long as the last entry, so the lists must stay
    // ascending and the long ones must be appended: first(len) must not reach past the end of all.
    const Bytes all = StreamBytes(k.key, lengths.back());
    for (const std::size_t len : lengths) {
      std::vector<std::string> flags{"Prefix"};
      // The limit of 1000 leaves 1023, 1024 and 1025 to the chunk flag below, and 4096 and 65537
      // to Long, though they too lie at a block's edge.
      if (len > 0 && (len % 64 == 0 || len % 64 == 1 || len % 64 == 63) && len < 1000)
        flags.push_back("BlockBoundary");
      if (len >= 1023 && len <= 1025) flags.push_back("ChunkBoundary");
      if (len > 64) flags.push_back("Long");
      flags.insert(flags.end(), keyFlags.begin(), keyFlags.end());
      f.Add(k.name + "_read_" + std::to_string(len),
            "one read of " + std::to_string(len) + " bytes from the fresh stream of " + k.name,
            flags, Json{{"key_hex", keyHex}, {"length", len}},
            BytesSummary(std::span(all).first(len)));
    }
    if (k.name != "feldvec_matrix_a" && k.name != "feldvec_2_3_party_0") continue;
    for (const Sequence& s : kSequences) {
      std::shared_ptr<sampling::KeyedPRNG> g = sampling::NewKeyedPRNG(k.key).value();
      Json reads = Json::array();
      std::size_t offset = 0;
      for (const std::size_t len : s.reads) {
        Bytes b(len);
        // An empty read does not call Read, but it still gets an entry, whose offset equals that
        // of the read after it.
        if (len > 0) g->Read(b);
        Json r = BytesSummary(b);
        // The offset is stored before it advances, so it is where the read starts: 0, 1016, 1024,
        // 1032, 2048 and 3072 for chunk_boundaries.
        r["offset"] = offset;
        reads.push_back(std::move(r));
        offset += len;
      }
      std::vector<std::string> flags{"ReadSequence", "BlockBoundary"};
      // The name is a const char*, so without the string_view the comparison would be between
      // pointers, not texts.
      if (std::string_view(s.name) == "chunk_boundaries") flags.push_back("ChunkBoundary");
      flags.insert(flags.end(), keyFlags.begin(), keyFlags.end());
      f.Add(k.name + "_" + s.name, s.comment, flags,
            Json{{"key_hex", keyHex}, {"reads", Json(s.reads)}}, Json{{"reads", reads}});
    }
  }
  return std::move(f).Document();
}

}  // namespace dkgvec::components
