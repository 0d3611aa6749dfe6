/*
 * Writes a round's manifest as JSON and reads one back with strict checks. CheckManifest returns
 * at the first member that is wrong, named by its path such as files/2/name, so the caller gets a
 * whole manifest or none. Both directions spell out the same member names and use
 * kConformanceFormatVersion, so a change of layout has to be made in ManifestJSON and
 * CheckManifest together.
 */
#include "known_answer/conformance/round_manifest.h"

#include <algorithm>
#include <set>

#include "dkgvec/version.h"
#include "known_answer/conformance/conformance_files.h"
#include "known_answer/conformance/member_form.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::dkgtrace {

using kat::Json;

namespace {

errors::Error bad(const std::string& member, const std::string& why) {
  return errors::Error(member + ": " + why);
}

// Slashes of either kind fall outside the allowed characters and a leading dot is refused, so
// "a/b.json" and "../b.json" both fail. The size must exceed 5, so ".json" alone is no name.
bool plainName(const std::string& s) {
  return s.size() > 5 && s.size() <= 200 && s[0] != '.' &&
         s.compare(s.size() - 5, 5, ".json") == 0 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.';
         });
}

bool sha256Text(const Json& v) {
  return v.is_string() && v.get_ref<const std::string&>().size() == 64 &&
         std::all_of(v.get_ref<const std::string&>().begin(), v.get_ref<const std::string&>().end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  return hash::Hex(hash::Sha256(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
}

Json ManifestJSON(const Manifest& m) {
  Json d;
  d["kind"] = "manifest";
  // CheckManifest looks at neither this member nor generator_version: a round written by another
  // version passes as long as its format_version is the same.
  d["generator"] = "dkgtrace prompt";
  d["generator_version"] = dkgvec::kVersion;
  d["format_version"] = kConformanceFormatVersion;
  d["arguments"] = m.arguments;
  Json files = Json::array();
  for (const ManifestFile& f : m.files)
    files.push_back({{"name", f.name},
                     {"tests", f.tests},
                     {"request_sha256", f.requestSha256},
                     {"expected_sha256", f.expectedSha256}});
  d["files"] = std::move(files);
  return d;
}

errors::Result<Manifest> CheckManifest(const Json& doc) {
  if (!doc.is_object()) return bad("(top level)", "not a JSON object");
  if (!doc.contains("kind") || doc.at("kind") != "manifest") return bad("kind", "not \"manifest\"");
  // The type test has to come before get, which throws on a member that is not a number.
  if (!doc.contains("format_version") || !doc.at("format_version").is_number_integer() ||
      doc.at("format_version").get<int64_t>() != kConformanceFormatVersion)
    return bad(
        "format_version",
        errors::Sprintf(
            "%s; this validate reads format %d (prompt the round again)",
            doc.contains("format_version") ? Shown(doc.at("format_version"), 40).c_str() : "absent",
            kConformanceFormatVersion));
  Manifest m;
  if (!doc.contains("arguments") || !doc.at("arguments").is_object())
    return bad("arguments", "not an object");
  m.arguments = doc.at("arguments");
  if (!doc.contains("files") || !doc.at("files").is_array()) return bad("files", "not a list");
  std::set<std::string> names;
  const Json& files = doc.at("files");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string at = "files/" + std::to_string(i);
    const Json& f = files[i];
    if (!f.is_object()) return bad(at, "not an object");
    if (!f.contains("name") || !f.at("name").is_string() ||
        !plainName(f.at("name").get<std::string>()))
      return bad(at + "/name", "not a plain file name ending in .json");
    ManifestFile e;
    e.name = f.at("name").get<std::string>();
    // insert reports a name that is already in the set, so one file cannot be listed with two
    // pairs of hashes.
    if (!names.insert(e.name).second) return bad(at + "/name", e.name + " a second time");
    // Parsed text gives nonnegative integers as unsigned, so -1 and 3.0 are refused here. The
    // bound 2^31 is itself allowed and keeps the conversion to int64_t exact. A document straight
    // from ManifestJSON holds signed counts, so it has to be written out and parsed before it can
    // pass.
    if (!f.contains("tests") || !f.at("tests").is_number_unsigned() ||
        f.at("tests").get<uint64_t>() > (uint64_t{1} << 31))
      return bad(at + "/tests", "not a number of tests");
    e.tests = f.at("tests").get<int64_t>();
    for (const char* key : {"request_sha256", "expected_sha256"})
      if (!f.contains(key) || !sha256Text(f.at(key)))
        return bad(at + "/" + key, "not 64 lower-case hex digits");
    e.requestSha256 = f.at("request_sha256").get<std::string>();
    e.expectedSha256 = f.at("expected_sha256").get<std::string>();
    m.files.push_back(std::move(e));
  }
  return m;
}

}  // namespace dkgvec::dkgtrace
