#pragma once

// An output stream buffer over a file descriptor that keeps the reason its first write failed,
// which a stream's state bits do not: dkgtrace writes standard output through it so that a
// trace that did not arrive ends with a message saying why.

#include <streambuf>
#include <string>

namespace dkgtrace {

class DescriptorOutput final : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd);

  // 0 while every write has succeeded; else the errno of the first that failed. Once a write
  // has failed, nothing more is written.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  int fd_;
  int error_ = 0;
  std::string buf_;
};

}  // namespace dkgtrace
