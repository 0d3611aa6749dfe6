/*
 * Builds the JSON document of a component file and supplies the keys, stream bytes and summaries
 * its tests are made of. ComponentFile writes the header members at construction, gathers tests in
 * an array of their own through Add, and joins the two in Document, which ends the object's use.
 * The free functions keep no state between calls, so equal arguments describe equal keys and byte
 * strings.
 */
#include "known_answer/components/component_common.h"

#include <cstdio>
#include <stdexcept>

#include "known_answer/feldman/feldman_run.h"
#include "known_answer/pedersen/pedersen_run.h"
#include "known_answer/run/seeds.h"
#include "protocols/dkg/params.h"
#include "protocols/dkg2/session.h"
#include "ringlib/utils/hash/blake3.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"
#include "ringlib/utils/sampling/keyed_prng.h"

namespace dkgvec::components {

ComponentFile::ComponentFile(std::string_view component, std::string_view version,
                             std::vector<std::string> header, Json notes) {
  doc_["generator"] = "kat-components";
  doc_["generator_version"] = std::string(version);
  doc_["component"] = std::string(component);
  doc_["header"] = header;
  doc_["notes"] = std::move(notes);
}

void ComponentFile::Add(std::string name, std::string comment, std::vector<std::string> flags,
                        Json input, Json expected) {
  // Checked before anything is appended, so a throw leaves the tests as they were; an empty flag
  // list passes.
  for (const std::string& f : flags)
    if (!doc_["notes"].contains(f)) throw std::logic_error("flag without a note: " + f);
  Json t;
  // The size is read before the push, so ids run from 1 without gaps.
  t["tc_id"] = tests_.size() + 1;
  t["name"] = std::move(name);
  t["comment"] = std::move(comment);
  t["flags"] = flags;
  t["input"] = std::move(input);
  t["expected"] = std::move(expected);
  tests_.push_back(std::move(t));
}

Json ComponentFile::Document() && {
  // Counted before the move on the next line, which empties tests_.
  doc_["number_of_tests"] = tests_.size();
  doc_["tests"] = std::move(tests_);
  return std::move(doc_);
}

namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes seedBytes(const kat::Seed& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

std::vector<NamedKey> ReportKeys() {
  const kat::ProgramInfo& feld = feldman::Program();
  const kat::ProgramInfo& ped = pedersen::Program();
  // Two steps: a program's prefix and constant give the master seed of its (2, 3) run, from which
  // the party's own seed is derived.
  const auto partySeed = [](const kat::ProgramInfo& p, int party) {
    const kat::Seed master = kat::deriveMaster(p.masterPrefix, p.masterConstant, 2, 3);
    return seedBytes(kat::derivePartySeed(p.partyPrefix, master, party));
  };
  const auto blake3Of = [](std::string_view tag) {
    const auto d = hash::Blake3(bytesOf(tag));
    return Bytes(d.begin(), d.end());
  };
  return {
      {"feldvec_matrix_a", Bytes(32, 0)},          {"pedvec_matrix_a", blake3Of(ped.tagA)},
      {"pedvec_matrix_b", blake3Of(ped.tagB)},     {"feldvec_2_3_party_0", partySeed(feld, 0)},
      {"feldvec_2_3_party_1", partySeed(feld, 1)}, {"pedvec_2_3_party_0", partySeed(ped, 0)},
  };
}

// For c = 0x0102, k[0] is 0x02, k[1] is 0x01 and the rest stay zero.
Bytes CounterKey(uint64_t c) {
  Bytes k(32, 0);
  for (int b = 0; b < 8; ++b) k[b] = static_cast<uint8_t>(c >> (8 * b));
  return k;
}

Bytes StreamBytes(std::span<const uint8_t> key, std::size_t n) {
  std::shared_ptr<sampling::KeyedPRNG> g = sampling::NewKeyedPRNG(key).value();
  Bytes out(n);
  if (n > 0) {
    const buffer::IOResult r = g->Read(out);
    // A partial read counts as a failure, since the unread tail of out would still hold its
    // initial zeros.
    if (r.err || static_cast<std::size_t>(r.n) != n)
      throw std::runtime_error("a short read of the keyed stream");
  }
  return out;
}

Json BytesSummary(std::span<const uint8_t> b, std::size_t maxHex) {
  Json j;
  j["length"] = b.size();
  if (b.size() <= maxHex) {
    j["hex"] = hash::Hex(b);
  } else {
    j["sha256"] = Sha256Hex(b);
    // Both slices need at least 32 bytes, which any maxHex of 31 or more ensures. At 65 bytes with
    // the default limit, byte 32 is in neither slice and shows only in the hash.
    j["head_hex"] = hash::Hex(b.first(32));
    j["tail_hex"] = hash::Hex(b.last(32));
  }
  return j;
}

Json Words(std::span<const uint64_t> w) {
  // Starts as an array so that an empty span gives [] and not null.
  Json out = Json::array();
  for (const uint64_t x : w) out.push_back(x);
  return out;
}

// In both functions count must not exceed w.size(); the span does not promise a check.
Json FirstWords(std::span<const uint64_t> w, std::size_t count) { return Words(w.first(count)); }
Json LastWords(std::span<const uint64_t> w, std::size_t count) { return Words(w.last(count)); }

std::string Sha256Hex(std::span<const uint8_t> b) { return hash::Hex(hash::Sha256(b)); }

std::shared_ptr<const ring::Ring> ProgramRing() { return dkg::NewParams().value().R; }

std::string DoubleText(double x) {
  char buf[40];
  // 17 significant digits tell any two finite doubles apart: 0.1 becomes 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

}  // namespace dkgvec::components
