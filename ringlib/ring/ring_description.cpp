#include "ringlib/ring/ring_description.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "ringlib/ring/modular_reduction.h"
#include "ringlib/ring/ntt.h"
#include "ringlib/ring/primes.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::ring {

namespace {

errors::Error descriptionError(const std::string& context) {
  return errors::Error(ErrInvalidRingDescription).Wrap(context);
}

std::string memberProblem(std::size_t i, const std::string& key, int bits) {
  return errors::Sprintf("sub-ring %zu: %s is not an unsigned %d-bit integer", i, key.c_str(),
                         bits);
}

std::string listProblem(std::size_t i) {
  return errors::Sprintf("sub-ring %zu: Factors is not a list of unsigned 64-bit integers", i);
}

// The fields of a record by key, with their widths.
struct Field {
  const char* key;
  int bits;
};
constexpr Field kFields[] = {
    {"Type", 8}, {"LogN", 8}, {"NthRoot", 8}, {"Modulus", 64}, {"PrimitiveRoot", 64}};

void setField(subRingParametersLiteral& p, std::string_view key, uint64_t v) {
  if (key == "Type") p.Type = static_cast<uint8_t>(v);
  if (key == "LogN") p.LogN = static_cast<uint8_t>(v);
  if (key == "NthRoot") p.NthRoot = static_cast<uint8_t>(v);
  if (key == "Modulus") p.Modulus = v;
  if (key == "PrimitiveRoot") p.PrimitiveRoot = v;
}

// Reads the records straight from the parser's events, so that every limit is checked as the
// text is read and no tree of the document is built. Nesting: the array of records (1), a
// record (2), a member's list (3), an empty container in that (4); anything deeper is refused. A
// record that is not an object, a member of the wrong type or range and a malformed factor list are
// remembered (the first one) and reading goes on, so that text that is not JSON at all is reported
// as such; the limits and JSON errors stop the reading.
class DescriptionReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The records, or the error.
  errors::Result<ringParametersLiteral> Result() {
    if (!stop_.empty()) return descriptionError(stop_);
    if (!problem_.empty()) return descriptionError(problem_);
    return std::move(records_);
  }

  bool null() override { return scalar(Scalar::Null, 0); }
  bool boolean(bool) override { return scalar(Scalar::Other, 0); }
  bool number_integer(number_integer_t) override { return scalar(Scalar::Other, 0); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Scalar::Unsigned, v); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Scalar::Other, 0); }
  bool string(string_t&) override { return scalar(Scalar::Other, 0); }
  bool binary(binary_t&) override { return scalar(Scalar::Other, 0); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    if (depth_ == kMaxOpen) return stop("nested too deeply");
    std::vector<std::string>& seen = keys_[depth_ - 1];
    if (seen.size() == kMaxMembers)
      return stop(errors::Sprintf("an object of more than %zu members", kMaxMembers));
    if (std::find(seen.begin(), seen.end(), k) != seen.end())
      return stop("the key \"" + errors::Printable(k) + "\" appears twice in an object");
    seen.push_back(k);
    if (depth_ == 2) key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return stop(std::string("not valid JSON: ") + errors::Printable(e.what(), 300));
  }

 private:
  enum class Scalar { Null, Unsigned, Other };
  // Containers open at once: the array, a record, a member's list or object, and one more
  // container in that (kept empty: anything in it is nested too deeply).
  static constexpr int kMaxOpen = 4;
  // More than the six fields, for keys the reader ignores.
  static constexpr std::size_t kMaxMembers = 64;

  bool stop(std::string why) {
    if (stop_.empty()) stop_ = std::move(why);
    return false;
  }
  void problem(std::string why) {
    if (problem_.empty()) problem_ = std::move(why);
  }
  std::size_t index() const { return started_ - 1; }  // of the record being read

  // The start of a value at the current depth: a record, a member of one, a factor, or (at the
  // top) the document.
  bool value(bool isObject, bool isContainer) {
    if (depth_ == kMaxOpen) return stop("nested too deeply");
    if (depth_ == 0 && (!isContainer || isObject)) problem("not a JSON array");
    if (depth_ == 1) {
      if (++started_ > kDescriptionMaxSubRings)
        return stop(errors::Sprintf("more than %zu sub-rings", kDescriptionMaxSubRings));
      if (!isObject) problem(errors::Sprintf("sub-ring %zu is not a JSON object", started_ - 1));
      record_ = subRingParametersLiteral{};
      recordIsObject_ = isObject;
    }
    return true;
  }

  bool scalar(Scalar kind, uint64_t v) {
    if (!value(false, false)) return false;
    if (depth_ == 2 && recordIsObject_ && kind != Scalar::Null) {
      for (const Field& f : kFields)
        if (key_ == f.key) {
          if (kind != Scalar::Unsigned || (f.bits < 64 && (v >> f.bits) != 0))
            problem(memberProblem(index(), key_, f.bits));
          else
            setField(record_, key_, v);
        }
      if (key_ == "Factors") problem(listProblem(index()));
    }
    if (depth_ == 3 && inFactors_) {
      if (kind != Scalar::Unsigned) problem(listProblem(index()));
      if (record_.Factors.size() == kDescriptionMaxFactors)
        return stop(errors::Sprintf("sub-ring %zu: more than %zu factors", index(),
                                    kDescriptionMaxFactors));
      record_.Factors.push_back(v);
    }
    return true;
  }

  bool open(bool isObject) {
    if (!value(isObject, true)) return false;
    if (depth_ == 2 && recordIsObject_) {
      inFactors_ = key_ == "Factors" && !isObject;
      if (key_ == "Factors" && isObject) problem(listProblem(index()));
      for (const Field& f : kFields)
        if (key_ == f.key) problem(memberProblem(index(), key_, f.bits));
    }
    keys_[depth_].clear();
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ == 2) inFactors_ = false;
    if (depth_ == 1 && recordIsObject_) records_.push_back(std::move(record_));
    return true;
  }

  int depth_ = 0;            // containers open
  std::size_t started_ = 0;  // records begun
  subRingParametersLiteral record_;
  bool recordIsObject_ = false;
  bool inFactors_ = false;
  std::string key_;  // of the record's member being read
  std::vector<std::string> keys_[kMaxOpen];
  ringParametersLiteral records_;
  std::string stop_, problem_;
};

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

subRingParametersLiteral detail::parametersLiteral(const SubRing& s) {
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

ringParametersLiteral detail::parametersLiteral(const Ring& r) {
  ringParametersLiteral out;
  out.reserve(r.SubRings.size());
  for (const SubRing& s : r.SubRings) out.push_back(detail::parametersLiteral(s));
  return out;
}

errors::Result<std::vector<uint8_t>> MarshalJSON(const Ring& r) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const subRingParametersLiteral& p : detail::parametersLiteral(r)) {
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

errors::Result<ringParametersLiteral> detail::parseRingDescription(std::span<const uint8_t> data) {
  if (data.size() > kDescriptionMaxBytes)
    return descriptionError(
        errors::Sprintf("%zu bytes, at most %zu", data.size(), kDescriptionMaxBytes));
  // The parser takes a NUL byte for the end of the text, and JSON text holds none.
  if (const void* z = data.empty() ? nullptr : std::memchr(data.data(), 0, data.size()))
    return descriptionError(
        errors::Sprintf("not valid JSON: a NUL byte at byte %zu",
                        static_cast<std::size_t>(static_cast<const uint8_t*>(z) - data.data())));
  DescriptionReader reader;
  nlohmann::json::sax_parse(data.begin(), data.end(), &reader);
  return reader.Result();
}

errors::Error UnmarshalJSON(Ring& r, std::span<const uint8_t> data) {
  DKGVEC_TRY_ASSIGN(ringParametersLiteral p, detail::parseRingDescription(data));
  errors::Result<Ring> built = detail::newRingFromParametersLiteral(p);
  if (!built.ok()) return built.error();
  r = std::move(built).value();
  return {};
}

errors::Error UnmarshalBinary(Ring& r, std::span<const uint8_t> data) {
  return UnmarshalJSON(r, data);
}

errors::Result<Ring> detail::newRingFromParametersLiteral(const ringParametersLiteral& p) {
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
    errors::Result<SubRing> s = detail::newSubRingFromParametersLiteral(p[i]);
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
  r.RescaleConstants = detail::newRescaleConstants(r.SubRings);
  r.setLevel(r.MaxLevel());
  r.setPool(NewPool(r));
  return r;
}

errors::Result<SubRing> detail::newSubRingFromParametersLiteral(const subRingParametersLiteral& p) {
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
  s.Mask = detail::maskFor(p.Modulus);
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
