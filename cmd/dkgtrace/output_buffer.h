#pragma once

// An output stream buffer that hands its bytes in chunks to a write function and keeps the
// first failure, which a stream's state bits do not: dkgtrace writes standard output and OUT
// through it, so that a trace that did not arrive ends with a message saying why.

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::dkgtrace {

class OutputBuffer final : public std::streambuf {
 public:
  using Sink = std::function<errors::Error(std::string_view bytes)>;
  explicit OutputBuffer(Sink sink);

  // Unset while every write has succeeded; else the failure of the first that did not. Once a
  // write has failed, nothing more is written.
  const errors::Error& Failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  Sink sink_;
  errors::Error failure_;
  std::string buf_;
};

}  // namespace dkgvec::dkgtrace
