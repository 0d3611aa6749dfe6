#include "ringlib/ring/ring_description.h"

#include <bit>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/ntt.h"
#include "ringlib/ring/primes.h"

namespace dkgvec::ring {

namespace {

// Array of records (0), record (1), Factors list (2), its numbers (3): nothing deeper is valid,
// so parsing stops there instead of building an arbitrarily nested tree.
constexpr int kMaxJSONDepth = 3;

struct tooDeep : std::exception {
  const char* what() const noexcept override { return "nested too deeply"; }
};

errors::Error descriptionError(const std::string& context) {
  return errors::Error(ErrInvalidRingDescription).Wrap(context);
}

errors::Error memberError(std::size_t i, const char* key, int bits) {
  return descriptionError(
      errors::Sprintf("sub-ring %zu: %s is not an unsigned %d-bit integer", i, key, bits));
}

// A missing or null key leaves v as it is.
errors::Error readUnsigned(const nlohmann::json& rec, std::size_t i, const char* key, int bits,
                           uint64_t& v) {
  const auto it = rec.find(key);
  if (it == rec.end() || it->is_null()) return {};
  // Negative numbers parse as signed, fractions and values >= 2^64 as floating point.
  if (!it->is_number_unsigned()) return memberError(i, key, bits);
  const uint64_t x = it->get<uint64_t>();
  if (bits < 64 && (x >> bits) != 0) return memberError(i, key, bits);
  v = x;
  return {};
}

template <class T>
errors::Error readField(const nlohmann::json& rec, std::size_t i, const char* key, T& field) {
  uint64_t v = 0;
  DKGVEC_TRY(readUnsigned(rec, i, key, std::numeric_limits<T>::digits, v));
  field = static_cast<T>(v);
  return {};
}

errors::Result<subRingParametersLiteral> parseRecord(const nlohmann::json& rec, std::size_t i) {
  if (!rec.is_object())
    return descriptionError(errors::Sprintf("sub-ring %zu is not a JSON object", i));
  subRingParametersLiteral p;
  DKGVEC_TRY(readField(rec, i, "Type", p.Type));
  DKGVEC_TRY(readField(rec, i, "LogN", p.LogN));
  DKGVEC_TRY(readField(rec, i, "NthRoot", p.NthRoot));
  DKGVEC_TRY(readField(rec, i, "Modulus", p.Modulus));
  const auto f = rec.find("Factors");
  if (f != rec.end() && !f->is_null()) {
    const auto listError = [i] {
      return descriptionError(
          errors::Sprintf("sub-ring %zu: Factors is not a list of unsigned 64-bit integers", i));
    };
    if (!f->is_array()) return listError();
    p.Factors.reserve(f->size());
    for (const nlohmann::json& x : *f) {
      if (!x.is_number_unsigned()) return listError();
      p.Factors.push_back(x.get<uint64_t>());
    }
  }
  DKGVEC_TRY(readField(rec, i, "PrimitiveRoot", p.PrimitiveRoot));
  return p;
}

// Bounds on the shape of a record, checked before its tables are built.
errors::Error checkShape(const subRingParametersLiteral& p, uint64_t nthRoot) {
  if (!std::has_single_bit(static_cast<unsigned>(p.NthRoot)))
    return descriptionError(
        errors::Sprintf("NthRoot=%dN is not a power of two times N", p.NthRoot));
  if (nthRoot > kDescriptionMaxTableWords)
    return descriptionError(
        errors::Sprintf("NthRoot %llu exceeds 2^24", static_cast<unsigned long long>(nthRoot)));
  if (p.Factors.size() > kDescriptionMaxFactors)
    return descriptionError(
        errors::Sprintf("%zu factors, at most %zu", p.Factors.size(), kDescriptionMaxFactors));
  return {};
}

// Table generation rejects N = 0, q = 0, a composite q, q != 1 mod NthRoot and q >= 2^61 with
// its own texts before it reads factors or root. Past those checks: a factor >= q gives the
// exponent 0, which rejects every candidate of the root search forever; and a root >= q breaks
// ModExp's precondition x*x < q*2^64.
errors::Error checkPastModulusChecks(const SubRing& s) {
  const uint64_t q = s.Modulus, nthRoot = s.Table().NthRoot;
  if (s.N == 0 || q == 0 || !IsPrime(q) || (q & (nthRoot - 1)) != 1 || q >= kTransformModulusBound)
    return {};
  for (uint64_t f : *s.Factors)
    if (f >= q)
      return descriptionError(errors::Sprintf("factor %llu is not below the modulus",
                                              static_cast<unsigned long long>(f)));
  if (s.Table().PrimitiveRoot >= q)
    return errors::Error(errors::Sprintf("invalid primitive root: %llu is not below the modulus",
                                         static_cast<unsigned long long>(s.Table().PrimitiveRoot)));
  return {};
}

}  // namespace

subRingParametersLiteral parametersLiteral(const SubRing& s) {
  subRingParametersLiteral p;
  if (s.Factors.has_value()) p.Factors = *s.Factors;
  p.Type = static_cast<uint8_t>(s.Type());
  p.LogN = static_cast<uint8_t>(std::bit_width(static_cast<uint64_t>(s.N - 1)));
  // N = 0 only in a ring that came back with a table error; 0 stands in for the quotient.
  if (s.N != 0) p.NthRoot = static_cast<uint8_t>(static_cast<int64_t>(s.Table().NthRoot) / s.N);
  p.Modulus = s.Modulus;
  p.PrimitiveRoot = s.Table().PrimitiveRoot;
  return p;
}

ringParametersLiteral parametersLiteral(const Ring& r) {
  ringParametersLiteral out;
  out.reserve(r.SubRings.size());
  for (const SubRing& s : r.SubRings) out.push_back(parametersLiteral(s));
  return out;
}

errors::Result<std::vector<uint8_t>> MarshalJSON(const Ring& r) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const subRingParametersLiteral& p : parametersLiteral(r)) {
    nlohmann::ordered_json o;
    o["Type"] = p.Type;
    o["LogN"] = p.LogN;
    o["NthRoot"] = p.NthRoot;
    o["Modulus"] = p.Modulus;
    o["Factors"] = p.Factors;  // an empty list stays "[]"
    o["PrimitiveRoot"] = p.PrimitiveRoot;
    arr.push_back(std::move(o));
  }
  try {
    const std::string s = arr.dump();
    return std::vector<uint8_t>(s.begin(), s.end());
  } catch (const nlohmann::json::exception& e) {
    return errors::Error(std::string("ring: JSON writer: ") + e.what());
  }
}

errors::Result<std::vector<uint8_t>> MarshalBinary(const Ring& r) { return MarshalJSON(r); }

errors::Result<ringParametersLiteral> parseRingDescription(std::span<const uint8_t> data) {
  nlohmann::json doc;
  try {
    const nlohmann::json::parser_callback_t limitDepth =
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
          if (depth > kMaxJSONDepth) throw tooDeep();
          return true;
        };
    doc = nlohmann::json::parse(data.begin(), data.end(), limitDepth);
  } catch (const tooDeep& e) {
    return descriptionError(e.what());
  } catch (const nlohmann::json::exception& e) {
    return descriptionError(std::string("not valid JSON: ") + e.what());
  }
  if (!doc.is_array()) return descriptionError("not a JSON array");
  ringParametersLiteral out;
  out.reserve(doc.size());
  for (std::size_t i = 0; i < doc.size(); ++i) {
    DKGVEC_TRY_ASSIGN(subRingParametersLiteral p, parseRecord(doc[i], i));
    out.push_back(std::move(p));
  }
  return out;
}

errors::Error UnmarshalJSON(Ring& r, std::span<const uint8_t> data) {
  DKGVEC_TRY_ASSIGN(ringParametersLiteral p, parseRingDescription(data));
  errors::Result<Ring> built = newRingFromParametersLiteral(p);
  if (!built.ok()) return built.error();
  r = std::move(built).value();
  return {};
}

errors::Error UnmarshalBinary(Ring& r, std::span<const uint8_t> data) {
  return UnmarshalJSON(r, data);
}

errors::Result<Ring> newRingFromParametersLiteral(const ringParametersLiteral& p) {
  if (p.empty()) return descriptionError("no sub-rings");
  if (p.size() > kDescriptionMaxSubRings)
    return descriptionError(
        errors::Sprintf("%zu sub-rings, at most %zu", p.size(), kDescriptionMaxSubRings));
  // Before any table is made. A record outside the degree range adds nothing here: building it
  // fails, or (LogN >= 64) it has no tables.
  uint64_t words = 0;
  for (const subRingParametersLiteral& rec : p)
    if (rec.LogN >= kDescriptionMinLogN && rec.LogN <= kDescriptionMaxLogN)
      words += uint64_t{rec.NthRoot} << rec.LogN;  // at most 64 * 255 * 2^23
  if (words > kDescriptionMaxTableWords)
    return descriptionError(errors::Sprintf("tables of %llu words in all exceed 2^24",
                                            static_cast<unsigned long long>(words)));
  Ring r;
  r.SubRings.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    errors::Result<SubRing> s = newSubRingFromParametersLiteral(p[i]);
    if (!s.has_value()) return s.error();
    r.SubRings.push_back(std::move(s).value());
    if (!s.ok()) {
      r.setLevel(r.MaxLevel());
      return {std::move(r), s.error()};
    }
    if (i > 0 && (r.SubRings[i].N != r.SubRings[i - 1].N ||
                  r.SubRings[i].Table().NthRoot != r.SubRings[i - 1].Table().NthRoot))
      return errors::Error(
          "invalid SubRings: all SubRings must have the same ring degree and NthRoot");
  }
  r.ModulusAtLevel.reserve(p.size());
  for (std::size_t i = 0; i < r.SubRings.size(); ++i) {
    bignum::Int q = bignum::NewInt(r.SubRings[i].Modulus);
    r.ModulusAtLevel.push_back(i == 0 ? q : bignum::Int(r.ModulusAtLevel[i - 1] * q));
  }
  r.RescaleConstants = newRescaleConstants(r.SubRings);
  r.setLevel(r.MaxLevel());
  r.setPool(NewPool(r));
  return r;
}

errors::Result<SubRing> newSubRingFromParametersLiteral(const subRingParametersLiteral& p) {
  // LogN >= 64 gives N = 0, which table generation rejects before it allocates anything.
  if (p.LogN < 64 && (p.LogN < kDescriptionMinLogN || p.LogN > kDescriptionMaxLogN))
    return descriptionError(errors::Sprintf("LogN=%d is outside [%d, %d]", p.LogN,
                                            kDescriptionMinLogN, kDescriptionMaxLogN));
  const int64_t N = p.LogN >= 64 ? 0 : int64_t{1} << p.LogN;
  // At most 255 * 2^23: no overflow.
  const uint64_t nthRoot = uint64_t{p.NthRoot} * static_cast<uint64_t>(N);

  SubRing s;
  s.N = N;
  s.Modulus = p.Modulus;
  s.Factors = p.Factors;
  s.Mask = maskFor(p.Modulus);
  s.BRedConstant = GenBRedConstant(p.Modulus);
  if ((p.Modulus & (p.Modulus - 1)) != 0) s.MRedConstant = GenMRedConstant(p.Modulus);
  s.Table().NthRoot = nthRoot;
  s.Table().PrimitiveRoot = p.PrimitiveRoot;

  switch (p.Type) {
    case 0:
      s.ntt = NewNumberTheoreticTransformerStandard(s, N);
      if (nthRoot < 2 * static_cast<uint64_t>(N))
        return errors::Error(errors::Sprintf(
            "invalid ring type: NthRoot must be at least 2N but is %dN", p.NthRoot));
      break;
    case 1:
      s.ntt = NewNumberTheoreticTransformerConjugateInvariant(s, N);
      if (nthRoot < 4 * static_cast<uint64_t>(N))
        return errors::Error(errors::Sprintf(
            "invalid ring type: NthRoot must be at least 4N but is %dN", p.NthRoot));
      break;
    default:
      return errors::Error("invalid ring type");
  }
  DKGVEC_TRY(checkShape(p, nthRoot));
  DKGVEC_TRY(checkPastModulusChecks(s));
  errors::Error err = s.generateNTTConstants();
  return {std::move(s), std::move(err)};
}

}  // namespace dkgvec::ring
