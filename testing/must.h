#pragma once

// For steps a test builds on rather than examines.

#include <utility>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::testutil {

// The value of r; a failure stops the test binary with its text.
template <class T, class E>
T Must(errors::Result<T, E> r) {
  if (!r.ok()) errors::Panic("unexpected error: " + r.error().Text());
  return std::move(r).value();
}

}  // namespace dkgvec::testutil
