/*
 * Loads one program's expected digests from a JSON file and compares them with those of a finished
 * accumulation. Reading checks that each member exists and has the right type before using it, and
 * stops at the first required one that fails. The comparison then pairs both lists by index, so
 * each must start at kMinAccumulatedN.
 */
#include "known_answer/accumulate/shipped_digests.h"

#include <algorithm>
#include <cctype>

#include "known_answer/report/bounded_json.h"
#include "ringlib/utils/errors/printable.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::dkgtrace {

namespace {

using kat::Json;

// Uppercase hex is refused, since digests are later compared as text, where case counts.
bool isDigest(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           // The cast matters where char is signed: isdigit is undefined for the negative values
           // of non-ASCII bytes.
           return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

errors::Result<ShippedDigests> ReadShippedDigests(const std::string& path, Protocol p, int maxN) {
  ShippedDigests d;
  d.label = errors::Printable(path, 4096);
  DKGVEC_TRY_ASSIGN(const std::string text, kat::ReadInputFile(path, d.label));
  DKGVEC_TRY_ASSIGN(const Json doc, kat::ParseInput(text, d.label));
  const std::string name(Info(p).name);
  const auto lacks = [&](const std::string& what) {
    return errors::Error(d.label + " holds no accumulated digests of " + name + ": " + what);
  };
  if (!doc.is_object() || !doc.contains(name) || !doc.at(name).is_object())
    return lacks("no object \"" + name + "\"");
  const Json& of = doc.at(name);
  if (!of.contains("per_n") || !of.at("per_n").is_object()) return lacks("no object \"per_n\"");
  for (int n = kMinAccumulatedN; n <= maxN; ++n) {
    const std::string key = std::to_string(n);
    const Json& perN = of.at("per_n");
    if (!perN.contains(key)) return lacks("no digest of n=" + key);
    if (!isDigest(perN.at(key))) return lacks("the digest of n=" + key + " is not 64 hex digits");
    d.perN.push_back(perN.at(key).get<std::string>());
  }
  // The final digest is optional: runs of another shape or another max_n are passed over, leaving
  // all empty, and if several match, the last one wins.
  if (of.contains("runs") && of.at("runs").is_array())
    for (const Json& run : of.at("runs"))
      if (run.is_object() && run.contains("max_n") && run.at("max_n") == maxN &&
          run.contains("all") && isDigest(run.at("all")))
        d.all = run.at("all").get<std::string>();
  return d;
}

std::vector<std::string> DigestDifferences(const ShippedDigests& shipped, const Accumulated& acc) {
  std::vector<std::string> lines;
  const auto compare = [&](const std::string& what, const Digest& got, const std::string& want) {
    const std::string hex = hash::Hex(got);
    if (hex != want) lines.push_back(what + " " + hex + ", " + shipped.label + " has " + want);
  };
  // Stops at the shorter list, so an n that only one side holds yields no line.
  for (std::size_t i = 0; i < acc.perN.size() && i < shipped.perN.size(); ++i)
    compare("n=" + std::to_string(i + kMinAccumulatedN), acc.perN[i], shipped.perN[i]);
  if (shipped.all) compare("all", acc.all, *shipped.all);
  return lines;
}

}  // namespace dkgvec::dkgtrace
