// Ring-level operations: one kernel per level, rows 0..level, with sub-ring i's constants.

#include <algorithm>

#include "ringlib/ring/ring.h"
#include "ringlib/ring/vec_ops.h"

namespace dkgvec::ring {

void Ring::checkRows(std::initializer_list<const Poly*> ps) const {
  const auto rows = static_cast<std::size_t>(level_ + 1);
  if (SubRings.size() < rows) errors::Panic("ring: fewer sub-rings than the ring's level requires");
  for (const Poly* p : ps)
    if (p->Coeffs.size() < rows)
      errors::Panic(errors::Sprintf("ring: polynomial has %zu rows, the ring's level needs %zu",
                                    p->Coeffs.size(), rows));
}

void Ring::checkOperands(std::initializer_list<const Poly*> ps) const {
  checkRows(ps);
  const auto rows = static_cast<std::size_t>(level_ + 1);
  const Poly& first = **ps.begin();
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t n = first.Coeffs[i].size();
    for (const Poly* p : ps)
      if (p->Coeffs[i].size() < n)
        errors::Panic(errors::Sprintf("ring: row %zu has %zu words, the first operand has %zu", i,
                                      p->Coeffs[i].size(), n));
  }
}

// The transforms need N words of each row, which their cores check; rows may be longer, and the
// output's words past N are left as they were.
void Ring::NTT(const Poly& p1, Poly& p2) const {
  checkRows({&p1, &p2});
  for (int64_t i = 0; i <= level_; ++i) SubRings[i].NTT(p1.At(i), p2.At(i));
}

void Ring::INTT(const Poly& p1, Poly& p2) const {
  checkRows({&p1, &p2});
  for (int64_t i = 0; i <= level_; ++i) SubRings[i].INTT(p1.At(i), p2.At(i));
}

void Ring::Add(const Poly& p1, const Poly& p2, Poly& p3) const {
  checkOperands({&p1, &p2, &p3});
  for (int64_t i = 0; i <= level_; ++i) SubRings[i].Add(p1.At(i), p2.At(i), p3.At(i));
}

void Ring::Reduce(const Poly& p1, Poly& p2) const {
  checkOperands({&p1, &p2});
  for (int64_t i = 0; i <= level_; ++i) SubRings[i].Reduce(p1.At(i), p2.At(i));
}

void Ring::MulCoeffsMontgomeryThenAdd(const Poly& p1, const Poly& p2, Poly& p3) const {
  checkOperands({&p1, &p2, &p3});
  for (int64_t i = 0; i <= level_; ++i)
    SubRings[i].MulCoeffsMontgomeryThenAdd(p1.At(i), p2.At(i), p3.At(i));
}

void Ring::MForm(const Poly& p1, Poly& p2) const {
  checkOperands({&p1, &p2});
  for (int64_t i = 0; i <= level_; ++i) SubRings[i].MForm(p1.At(i), p2.At(i));
}

void Ring::IMForm(const Poly& p1, Poly& p2) const {
  checkOperands({&p1, &p2});
  for (int64_t i = 0; i <= level_; ++i) SubRings[i].IMForm(p1.At(i), p2.At(i));
}

bool Ring::Equal(const Poly& p1, const Poly& p2) const {
  const auto rows = static_cast<std::size_t>(level_ + 1);
  if (p1.Coeffs.size() < rows || p2.Coeffs.size() < rows)
    errors::Panic("ring: Equal of a polynomial with fewer rows than the ring's level needs");
  for (std::size_t i = 0; i < rows; ++i)
    if (p1.Coeffs[i].size() != p2.Coeffs[i].size()) return false;
  Poly a = p1, b = p2;  // the same rows: Reduce writes through the handles
  Reduce(a, a);
  Reduce(b, b);
  return p1.Coeffs.Equal(p2.Coeffs);
}

bool Ring::EqualResidues(const Poly& p1, const Poly& p2) const {
  const auto rows = static_cast<std::size_t>(level_ + 1);
  if (p1.Coeffs.size() < rows || p2.Coeffs.size() < rows)
    errors::Panic(
        "ring: EqualResidues of a polynomial with fewer rows than the ring's level needs");
  if (p1.Coeffs.size() != p2.Coeffs.size()) return false;
  for (std::size_t i = 0; i < rows; ++i) {
    if (p1.Coeffs[i].size() != p2.Coeffs[i].size()) return false;
    // Equal words are equal residues: rows that agree word for word, as two reduced rows of
    // the same residues do, need no reduction.
    if (std::ranges::equal(p1.At(i), p2.At(i))) continue;
    const SubRing& s = SubRings[i];
    if (!equalresiduesvec(p1.At(i), p2.At(i), s.Modulus, s.BRedConstant)) return false;
  }
  for (std::size_t i = rows; i < p1.Coeffs.size(); ++i)
    if (!p1.Coeffs[i].Equal(p2.Coeffs[i])) return false;
  return true;
}

}  // namespace dkgvec::ring
