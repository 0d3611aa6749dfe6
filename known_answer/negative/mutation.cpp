/*
 * Applies one recipe step to the round-2 messages held for a receiver, turns steps into JSON and
 * back, and hashes the messages that result. A step read by MutationFromJSON goes to Apply, which
 * edits a vector in `in` or, for a step on bytes, stores the changed encoding in the WireBytes
 * map. ReceivedBytes and ReceivedHash look in that map first and fall back to encoding the vector.
 * Order matters across steps: once an object has changed bytes, Apply refuses further vector steps
 * on it, apart from Omit, which discards those bytes.
 */
#include "known_answer/negative/mutation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "known_answer/run/object_hash.h"
#include "protocols/dkg/params.h"
#include "ringlib/ring/modular_reduction.h"
#include "ringlib/utils/buffer/sinks.h"
#include "ringlib/utils/errors/printable.h"
#include "ringlib/utils/hash/hex.h"
#include "ringlib/utils/hash/sha256.h"

namespace dkgvec::negative {

namespace pu = protocols::utils;

namespace {

// Read in both directions: opName goes from op to name for ToJSON and error texts, and
// MutationFromJSON goes from name to op.
struct OpName {
  Op op;
  const char* name;
};
// The size must grow with the enum. One entry too many does not compile, but one too few leaves a
// null name at the end, which MutationFromJSON would compare with a string.
constexpr std::array<OpName, 13> kOps = {{
    {Op::SetWord, "set_word"},
    {Op::SwapSenders, "swap_senders"},
    {Op::SwapShareAndBlind, "swap_share_and_blind"},
    {Op::DropLastCommitment, "drop_last_commitment"},
    {Op::AppendZeroCommitment, "append_zero_commitment"},
    {Op::DropLastPolynomial, "drop_last_polynomial"},
    {Op::AppendZeroRow, "append_zero_row"},
    {Op::DropLastCoefficient, "drop_last_coefficient"},
    {Op::Omit, "omit"},
    {Op::AddSecondOpening, "add_second_opening"},
    {Op::AddEquivocation, "add_equivocation"},
    {Op::AppendBytes, "append_bytes"},
    {Op::Truncate, "truncate"},
}};
// The objects a recipe may name. Opening is left out, so MutationFromJSON answers "opening" with
// an unknown-object error although ObjectName can spell it.
constexpr std::array<Object, 3> kObjects = {Object::Share, Object::Blind, Object::Commitments};

const char* opName(Op op) {
  for (const OpName& o : kOps)
    if (o.op == op) return o.name;
  return "";
}

// Everything except Blind lands on Shares, Commitments included, so a caller has to deal with
// Commitments itself before it uses the map.
std::map<int, pu::PolyVector>& vectorsOf(protocols::common::ReceivedMessages& in, Object o) {
  return o == Object::Blind ? in.Blinds : in.Shares;
}
const std::map<int, pu::PolyVector>& vectorsOf(const protocols::common::ReceivedMessages& in,
                                               Object o) {
  return o == Object::Blind ? in.Blinds : in.Shares;
}

// Puts the step in front of the reason, for example "set_word on sender 2's share: absent".
errors::Error fail(const Mutation& m, const std::string& why) {
  return errors::Error(errors::Sprintf("%s on sender %d's %s: %s", opName(m.op), m.sender,
                                       ObjectName(m.object), why.c_str()));
}

// Whether a step changed the bytes of sender's object (any of its commitments, for those).
bool hasBytes(const WireBytes& wire, int sender, Object o) {
  // The commitment index is not compared: changed bytes for commitment 2 also count against a
  // vector step on commitment 0 of the same sender.
  return std::ranges::any_of(
      wire, [&](const auto& e) { return e.first.sender == sender && e.first.object == o; });
}

// The vector in `in` is still the one from before the byte step, and ReceivedBytes prefers the
// stored bytes, so an edit to the vector would not show in what the receiver is handed.
errors::Error changedAsBytes(const Mutation& m) {
  return fail(m, "its bytes were changed by an earlier step; only bytes may change after that");
}

// Runs change on a fresh copy of the vector m names (a share, a blind, or commitment k) and
// puts the copy in the vector's place.
template <class Change>
errors::Error changeVector(const Mutation& m, protocols::common::ReceivedMessages& in,
                           Change change) {
  if (m.object == Object::Commitments) {
    if (!in.Commits.contains(m.sender)) return fail(m, "absent");
    std::vector<pu::PolyVector> list = in.Commits.at(m.sender);
    // The default index -1 is refused here, so a step on the commitments that names no commitment
    // fails instead of picking one.
    if (m.commitment < 0 || static_cast<std::size_t>(m.commitment) >= list.size())
      return fail(m, errors::Sprintf("no commitment %d", m.commitment));
    // CopyNew gives v words of its own. Copying only the list would not be enough, since the
    // change writes into the words themselves.
    pu::PolyVector v = list[static_cast<std::size_t>(m.commitment)].CopyNew();
    // An error returns before the list is stored, so this vector stays as it was in `in`.
    DKGVEC_TRY(change(v));
    list[static_cast<std::size_t>(m.commitment)] = v;
    in.Commits[m.sender] = std::move(list);
    return {};
  }
  std::map<int, pu::PolyVector>& map = vectorsOf(in, m.object);
  if (!map.contains(m.sender)) return fail(m, "absent");
  pu::PolyVector v = map.at(m.sender).CopyNew();
  DKGVEC_TRY(change(v));
  map[m.sender] = v;
  return {};
}

// Row 0 of polynomial m.polynomial of v, or the reason there is none.
errors::Result<std::span<uint64_t>> rowOf(const Mutation& m, const pu::PolyVector& v) {
  if (m.polynomial < 0 || static_cast<std::size_t>(m.polynomial) >= v.size())
    return fail(m, errors::Sprintf("no polynomial %d", m.polynomial));
  const ring::Poly& p = v[static_cast<std::size_t>(m.polynomial)];
  if (p.Coeffs.empty()) return fail(m, errors::Sprintf("polynomial %d has no row", m.polynomial));
  return p.At(0);
}

errors::Error setWord(const Mutation& m, pu::PolyVector& v) {
  DKGVEC_TRY_ASSIGN(const std::span<uint64_t> row, rowOf(m, v));
  if (m.coefficient < 0 || static_cast<std::size_t>(m.coefficient) >= row.size())
    return fail(m, errors::Sprintf("no coefficient %d", m.coefficient));
  uint64_t& w = row[static_cast<std::size_t>(m.coefficient)];
  // Ties the recipe to the messages it was written for. With old word 5 and new word 6, a second
  // run finds 6 and is refused; a later step on the same word has to give 6 as its old word.
  if (w != m.oldWord)
    return fail(m, errors::Sprintf("word is %llu, not the old word %llu",
                                   static_cast<unsigned long long>(w),
                                   static_cast<unsigned long long>(m.oldWord)));
  // Stored as given, with no reduction mod Q and no range check.
  w = m.newWord;
  return {};
}

// a <- a + times*d mod Q.
errors::Error addVector(const Mutation& m, pu::PolyVector& a, const pu::PolyVector* d,
                        int times = 1) {
  const char* what = m.op == Op::AddSecondOpening ? "second opening" : "equivocation vector";
  // Repeated addition stands in for a multiplication: times = 3 gives a + 3*d mod Q. A null d, as
  // for a vector the caller does not supply, is reported as an error; a wrong shape is found on
  // the first pass, before any word of a has changed.
  for (int i = 0; i < times; ++i)
    if (d == nullptr || !AddModQ(a, *d))
      return fail(m, errors::Sprintf("no %s of this shape", what));
  return {};
}

// Decimal text keeps all 64 bits even for JSON readers that hold numbers as doubles, which are
// exact only up to 2^53. wordFrom is the inverse.
std::string wordText(uint64_t w) { return std::to_string(w); }

// The appended bytes of a recipe step: lower- or upper-case hex, two digits a byte.
errors::Result<std::vector<uint8_t>> bytesFrom(const kat::Json& j, const char* key) {
  if (!j.contains(key) || !j.at(key).is_string())
    return errors::Error(errors::Sprintf("recipe: %s is not a hex string", key));
  const std::string s = j.at(key).get<std::string>();
  if (s.empty() || s.size() % 2 != 0)
    return errors::Error(
        errors::Sprintf("recipe: %s holds %zu hex digits, not a positive even "
                        "number",
                        key, s.size()));
  // "0aff" has four digits and gives two bytes: digits 0 and 1 make 10, digits 2 and 3 make 255.
  std::vector<uint8_t> out(s.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto [ptr, ec] = std::from_chars(s.data() + 2 * i, s.data() + 2 * i + 2, out[i], 16);
    // The end pointer matters as much as the error code: "1g" parses as 1 without an error but
    // stops one digit early. Two hex digits are at most 255, so a pair cannot overflow the byte.
    if (ec != std::errc() || ptr != s.data() + 2 * i + 2)
      return errors::Error(errors::Sprintf("recipe: %s is not hex at digit %zu", key, 2 * i));
  }
  return out;
}

errors::Result<uint64_t> wordFrom(const kat::Json& j, const char* key) {
  if (!j.contains(key) || !j.at(key).is_string())
    return errors::Error(errors::Sprintf("recipe: %s is not a decimal string", key));
  const std::string s = j.at(key).get<std::string>();
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Checking the end pointer refuses trailing text such as "12x", and the error code refuses 2^64
  // and above.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
    return errors::Error(errors::Sprintf("recipe: %s is not a 64-bit word: \"%s\"", key,
                                         errors::Printable(s).c_str()));
  return v;
}

errors::Result<int> intFrom(const kat::Json& j, const char* key) {
  if (!j.contains(key) || !j.at(key).is_number_integer())
    return errors::Error(errors::Sprintf("recipe: %s is not an integer", key));
  // The parser keeps a non-negative integer as a 64-bit unsigned word, a negative one signed.
  const kat::Json& v = j.at(key);
  // The range is tested in the signedness the value is stored in, before get<int> narrows it.
  // 4294967297 would otherwise turn into 1 and pass for a valid index.
  if (v.is_number_unsigned() ? !std::in_range<int>(v.get<uint64_t>())
                             : !std::in_range<int>(v.get<int64_t>()))
    return errors::Error(
        errors::Sprintf("recipe: %s %s is out of range", key, errors::Printable(v.dump()).c_str()));
  return v.get<int>();
}

}  // namespace

bool AddModQ(pu::PolyVector& a, const pu::PolyVector& d) {
  if (d.size() != a.size()) return false;
  // All shapes are checked before the first word is written; merging the two loops would leave a
  // half added when a later polynomial does not fit.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Coeffs.empty() || d[i].Coeffs.empty() || a[i].At(0).size() != d[i].At(0).size())
      return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::span<uint64_t> x = a[i].At(0);
    const std::span<const uint64_t> y = d[i].At(0);
    for (std::size_t e = 0; e < x.size(); ++e) x[e] = ring::AddModExact(x[e], y[e], dkg::kQ);
  }
  return true;
}

// These strings are also the JSON spelling of the objects, matched by MutationFromJSON, so
// changing one changes the recipe format.
const char* ObjectName(Object o) {
  switch (o) {
    case Object::Share:
      return "share";
    case Object::Blind:
      return "blind";
    case Object::Commitments:
      return "commitments";
    case Object::Opening:
      return "opening";
  }
  return "";
}

// Apply uses this list to find conflicts with changed bytes, so it has to name everything the
// operation writes. The operations with fixed targets ignore m.object: AddEquivocation on sender 3
// gives sender 3's share and commitments whatever the field holds.
std::vector<Touched> TouchedBy(const Mutation& m) {
  switch (m.op) {
    case Op::SwapSenders:
      return {{m.sender, m.object}, {m.otherSender, m.object}};
    case Op::SwapShareAndBlind:
    case Op::AddSecondOpening:
      return {{m.sender, Object::Share}, {m.sender, Object::Blind}};
    case Op::AddEquivocation:
      return {{m.sender, Object::Share}, {m.sender, Object::Commitments}};
    case Op::DropLastCommitment:
    case Op::AppendZeroCommitment:
      return {{m.sender, Object::Commitments}};
    default:
      return {{m.sender, m.object}};
  }
}

bool ChangesBytes(const Mutation& m) { return m.op == Op::AppendBytes || m.op == Op::Truncate; }

errors::Error Apply(const Mutation& m, protocols::common::ReceivedMessages& in,
                    const OpeningDelta& delta) {
  // Refused up front because the map below is dropped on return, and a byte change stored in it
  // would be lost.
  if (ChangesBytes(m))
    return fail(m, "a step on a message's bytes, which this caller keeps none of");
  WireBytes none;
  return Apply(m, in, none, delta);
}

errors::Error Apply(const Mutation& m, protocols::common::ReceivedMessages& in, WireBytes& wire,
                    const OpeningDelta& delta) {
  if (m.op == Op::AppendBytes || m.op == Op::Truncate) {
    // Shares and blinds use -1 whatever m.commitment holds, the same key that ReceivedHash looks
    // up.
    const WireKey key{m.sender, m.object, m.object == Object::Commitments ? m.commitment : -1};
    if (m.object == Object::Commitments) {
      // Presence and index are settled before ReceivedBytes, whose at() calls throw for a missing
      // entry.
      if (!in.Commits.contains(m.sender)) return fail(m, "absent");
      if (m.commitment < 0 ||
          static_cast<std::size_t>(m.commitment) >= in.Commits.at(m.sender).size())
        return fail(m, errors::Sprintf("no commitment %d", m.commitment));
    } else if (!vectorsOf(in, m.object).contains(m.sender)) {
      return fail(m, "absent");
    }
    // Starts from bytes an earlier step may have left, so byte steps add up: a message of 100
    // bytes with 2 appended and then cut to 101 keeps one of the appended bytes.
    std::vector<uint8_t> bytes = ReceivedBytes(in, wire, key);
    if (m.op == Op::AppendBytes) {
      if (m.bytes.empty()) return fail(m, "no bytes to append");
      bytes.insert(bytes.end(), m.bytes.begin(), m.bytes.end());
    } else {
      // A cut to the present size is refused too, since it would change nothing. Length 0 is
      // accepted for a message that has bytes.
      if (m.length >= bytes.size())
        return fail(m, errors::Sprintf("a cut to %zu bytes does not shorten a message of %zu",
                                       m.length, bytes.size()));
      bytes.resize(m.length);
    }
    wire[key] = std::move(bytes);
    return {};
  }
  // Bytes left behind would still be returned by ReceivedBytes, which asks wire first. For the
  // commitments this clears the entries of every index.
  if (m.op == Op::Omit) {
    // A message that does not arrive has no bytes either.
    std::erase_if(wire, [&](const auto& e) {
      return e.first.sender == m.sender && e.first.object == m.object;
    });
  } else {
    // Runs before the switch, so an operation on two objects is refused before either of them
    // changes.
    for (const Touched& t : TouchedBy(m))
      if (hasBytes(wire, t.sender, t.object)) return changedAsBytes(m);
  }
  switch (m.op) {
    case Op::SetWord:
      return changeVector(m, in, [&](pu::PolyVector& v) { return setWord(m, v); });
    case Op::SwapSenders: {
      std::map<int, pu::PolyVector>& map = vectorsOf(in, m.object);
      // For Commitments the map above is the shares map, so this test has to come before any use
      // of it.
      if (m.object == Object::Commitments) return fail(m, "only shares and blinds are swapped");
      if (!map.contains(m.sender) || !map.contains(m.otherSender) || m.sender == m.otherSender)
        return fail(m, errors::Sprintf("cannot swap with sender %d", m.otherSender));
      std::swap(map.at(m.sender), map.at(m.otherSender));
      return {};
    }
    case Op::SwapShareAndBlind:
      if (!in.Shares.contains(m.sender) || !in.Blinds.contains(m.sender))
        return fail(m, "needs a share and a blind");
      std::swap(in.Shares.at(m.sender), in.Blinds.at(m.sender));
      return {};
    case Op::DropLastCommitment:
    case Op::AppendZeroCommitment: {
      // An empty list is refused for both operations: pop_back and front are undefined on an empty
      // vector.
      if (!in.Commits.contains(m.sender) || in.Commits.at(m.sender).empty())
        return fail(m, "no commitments");
      std::vector<pu::PolyVector> list = in.Commits.at(m.sender);
      if (m.op == Op::DropLastCommitment) {
        list.pop_back();
      } else {
        // The zero commitment takes its polynomial count and degrees from commitment 0. This
        // reference is into list and may dangle after the push_back below, so it is used only
        // before that.
        const pu::PolyVector& first = list.front();
        pu::PolyVector zero;
        for (std::size_t i = 0; i < first.size(); ++i)
          zero.PushBack(ring::NewPoly(first[i].N(), 0));
        list.push_back(zero);
      }
      in.Commits[m.sender] = std::move(list);
      return {};
    }
    case Op::DropLastPolynomial:
      return changeVector(m, in, [&](pu::PolyVector& v) -> errors::Error {
        // Without this test, size() - 1 would wrap around to the largest size.
        if (v.size() == 0) return fail(m, "no polynomial");
        v.Resize(v.size() - 1);
        return {};
      });
    case Op::AppendZeroRow:
      return changeVector(m, in, [&](pu::PolyVector& v) -> errors::Error {
        // Row 0 only supplies the length of the new row. The other polynomials of the vector keep
        // their rows, so the vector becomes uneven.
        DKGVEC_TRY_ASSIGN(const std::span<uint64_t> row, rowOf(m, v));
        v[static_cast<std::size_t>(m.polynomial)].Coeffs.PushBack(
            structs::Vector<uint64_t>(row.size()));
        return {};
      });
    case Op::DropLastCoefficient:
      return changeVector(m, in, [&](pu::PolyVector& v) -> errors::Error {
        DKGVEC_TRY_ASSIGN(const std::span<uint64_t> row, rowOf(m, v));
        if (row.empty()) return fail(m, "no coefficient");
        v[static_cast<std::size_t>(m.polynomial)].Coeffs[0].Resize(row.size() - 1);
        return {};
      });
    case Op::Omit:
      if (m.object == Object::Commitments) {
        // erase returns the number of entries removed, so 0 doubles as the test for absence. The
        // whole list goes, and m.commitment plays no part.
        if (in.Commits.erase(m.sender) == 0) return fail(m, "absent");
      } else if (vectorsOf(in, m.object).erase(m.sender) == 0) {
        return fail(m, "absent");
      }
      return {};
    case Op::AddSecondOpening: {
      // The two copies only redirect changeVector to the share and then the blind; addVector still
      // gets m, whose op chooses the wording of its error.
      Mutation share = m, blind = m;
      share.object = Object::Share;
      blind.object = Object::Blind;
      DKGVEC_TRY(
          changeVector(share, in, [&](pu::PolyVector& v) { return addVector(m, v, delta.share); }));
      return changeVector(blind, in,
                          [&](pu::PolyVector& v) { return addVector(m, v, delta.blind); });
    }
    case Op::AppendBytes:
    case Op::Truncate:
      break;  // applied above
    case Op::AddEquivocation: {
      // The point is a receiver's, 1..n with n <= 64: adding g that many times is point*g.
      if (m.point < 1 || m.point > 64)
        return fail(m, errors::Sprintf("point %d is no receiver's", m.point));
      // Where commitment k is weighted by point^k, as in Feldman's scheme, adding A*NTT(g) once to
      // commitment 1 counts point times at this receiver and matches the point*g added to its
      // share. With point 3, the share gains 3*g and the commitments evaluate to 3*A*NTT(g) more.
      Mutation share = m, commitment = m;
      share.object = Object::Share;
      commitment.object = Object::Commitments;
      commitment.commitment = 1;
      DKGVEC_TRY(changeVector(share, in, [&](pu::PolyVector& v) {
        return addVector(m, v, delta.equivocationShare, m.point);
      }));
      return changeVector(commitment, in, [&](pu::PolyVector& v) {
        return addVector(m, v, delta.equivocationCommitment);
      });
    }
  }
  return fail(m, "unknown operation");
}

// Writes only the keys the operation uses, so fields that merely hold their defaults stay out of
// the recipe.
kat::Json ToJSON(const Mutation& m) {
  kat::Json j;
  j["op"] = opName(m.op);
  j["sender"] = m.sender;
  switch (m.op) {
    // The operation alone fixes the objects here, so no "object" key is written, and reading the
    // step back leaves the field at its default, Share.
    case Op::SwapShareAndBlind:
    case Op::DropLastCommitment:
    case Op::AppendZeroCommitment:
    case Op::AddSecondOpening:
      return j;
    case Op::AddEquivocation:
      j["point"] = m.point;
      return j;
    default:
      break;
  }
  j["object"] = ObjectName(m.object);
  if (m.op == Op::SwapSenders) {
    j["other_sender"] = m.otherSender;
    return j;
  }
  // Omit removes the whole list, so an index would mean nothing there.
  if (m.object == Object::Commitments && m.op != Op::Omit) j["commitment"] = m.commitment;
  if (m.op == Op::AppendBytes) j["bytes_hex"] = hash::Hex(m.bytes);
  if (m.op == Op::Truncate) j["length"] = m.length;
  if (m.op == Op::SetWord || m.op == Op::AppendZeroRow || m.op == Op::DropLastCoefficient) {
    j["polynomial"] = m.polynomial;
    j["row"] = 0;
  }
  if (m.op == Op::SetWord) {
    j["coefficient"] = m.coefficient;
    j["old_word"] = wordText(m.oldWord);
    j["new_word"] = wordText(m.newWord);
    // Explanatory text for the reader of the recipe; Apply works from new_word alone.
    j["new_word_is"] = m.newWordIs;
  }
  return j;
}

errors::Result<Mutation> MutationFromJSON(const kat::Json& j) {
  // Fields without a key keep their defaults. An index left at -1 is not an error here but is
  // refused by Apply when the operation needs it; limits that depend on the messages are also left
  // to Apply.
  Mutation m;
  if (!j.is_object() || !j.contains("op") || !j.at("op").is_string())
    return errors::Error("recipe: a step without an op");
  const std::string op = j.at("op").get<std::string>();
  bool known = false;
  for (const OpName& o : kOps)
    if (op == o.name) {
      m.op = o.op;
      known = true;
    }
  if (!known)
    return errors::Error(
        errors::Sprintf("recipe: unknown op \"%s\"", errors::Printable(op).c_str()));
  DKGVEC_TRY_ASSIGN(m.sender, intFrom(j, "sender"));
  if (j.contains("object")) {
    const std::string name = j.at("object").is_string() ? j.at("object").get<std::string>() : "";
    known = false;
    for (const Object o : kObjects)
      if (name == ObjectName(o)) {
        m.object = o;
        known = true;
      }
    if (!known)
      return errors::Error(
          errors::Sprintf("recipe: unknown object \"%s\"", errors::Printable(name).c_str()));
  }
  if (j.contains("other_sender")) {
    DKGVEC_TRY_ASSIGN(m.otherSender, intFrom(j, "other_sender"));
  }
  if (j.contains("commitment")) {
    DKGVEC_TRY_ASSIGN(m.commitment, intFrom(j, "commitment"));
  }
  if (j.contains("polynomial")) {
    DKGVEC_TRY_ASSIGN(m.polynomial, intFrom(j, "polynomial"));
  }
  if (j.contains("point")) {
    DKGVEC_TRY_ASSIGN(m.point, intFrom(j, "point"));
  }
  // Mutation has no row field: the key is optional and is only checked, as rowOf works on row 0.
  if (j.contains("row")) {
    DKGVEC_TRY_ASSIGN(const int row, intFrom(j, "row"));
    if (row != 0) return errors::Error("recipe: only row 0 exists");
  }
  if (m.op == Op::AppendBytes) {
    DKGVEC_TRY_ASSIGN(m.bytes, bytesFrom(j, "bytes_hex"));
  }
  if (m.op == Op::Truncate) {
    DKGVEC_TRY_ASSIGN(const int length, intFrom(j, "length"));
    // Tested before the cast, which would turn -1 into the largest size_t. Going through intFrom
    // also caps the length at the largest int.
    if (length < 0) return errors::Error("recipe: length is negative");
    m.length = static_cast<std::size_t>(length);
  }
  // These three keys are required for SetWord, while new_word_is may be missing or of another type
  // and is then left empty.
  if (m.op == Op::SetWord) {
    DKGVEC_TRY_ASSIGN(m.coefficient, intFrom(j, "coefficient"));
    DKGVEC_TRY_ASSIGN(m.oldWord, wordFrom(j, "old_word"));
    DKGVEC_TRY_ASSIGN(m.newWord, wordFrom(j, "new_word"));
    if (j.contains("new_word_is") && j.at("new_word_is").is_string())
      m.newWordIs = j.at("new_word_is").get<std::string>();
  }
  return m;
}

std::vector<uint8_t> ReceivedBytes(const protocols::common::ReceivedMessages& in,
                                   const WireBytes& wire, const WireKey& key) {
  // The stored bytes win over the vector, which a byte step leaves unchanged. Without an entry the
  // vector is encoded, and at() throws if the message is not there.
  if (const auto it = wire.find(key); it != wire.end()) return it->second;
  const pu::PolyVector& v =
      key.object == Object::Commitments
          ? in.Commits.at(key.sender).at(static_cast<std::size_t>(key.commitment))
          : vectorsOf(in, key.object).at(key.sender);
  buffer::BytesSink sink;
  // The signature has no way to return an error, so a failed write ends in a panic.
  if (buffer::IOResult r = v.WriteTo(sink); r.err) errors::Panic(r.err.Text());
  return std::move(sink.bytes);
}

std::optional<std::string> ReceivedHash(const protocols::common::ReceivedMessages& in, int sender,
                                        Object o, const WireBytes& wire) {
  if (o != Object::Commitments) {
    const std::map<int, pu::PolyVector>& map = vectorsOf(in, o);
    if (!map.contains(sender)) return std::nullopt;
    if (!wire.contains({sender, o, -1})) return kat::hashVectorHex(map.at(sender));
    return hash::Hex(hash::Sha256(wire.at({sender, o, -1})));
  }
  if (!in.Commits.contains(sender)) return std::nullopt;
  // One running hash covers the whole list. With three commitments and changed bytes for index 1,
  // it takes the encoding of 0, the stored bytes of 1, then the encoding of 2. A list that is
  // present but empty gives the hash of no bytes, unlike an absent one, which gives nothing.
  hash::Sha256Sink sink;
  const std::vector<pu::PolyVector>& list = in.Commits.at(sender);
  for (std::size_t k = 0; k < list.size(); ++k) {
    // Looking up by position works because Apply refuses to drop or append commitments once any of
    // the sender's commitments has changed bytes, so the stored indices still fit the list.
    const auto it = wire.find({sender, o, static_cast<int>(k)});
    if (it != wire.end()) {
      if (buffer::IOResult r = sink.Write(it->second); r.err) errors::Panic(r.err.Text());
    } else if (buffer::IOResult r = list[k].WriteTo(sink); r.err) {
      errors::Panic(r.err.Text());
    }
  }
  return hash::Hex(sink.Sum());
}

}  // namespace dkgvec::negative
