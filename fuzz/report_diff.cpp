// dkgtrace diff on a report from outside, read and compared as the diff verb does it. The
// first byte picks the program (bit 0: pedvec) and the role of the rest (bit 1: EXPECTED, with
// the program's own report as GOT; otherwise GOT, against the program's own report as
// EXPECTED). Both reach diff as files (memory files, through /proc/self/fd).
// The oracle: a status of diff's table; "identical" exactly when the bytes are the report's;
// nothing of the input reaches the output unescaped (no ESC, no faked line) and no line grows
// with the input.

#include "known_answer/compare/report_diff.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "known_answer/programs/programs.h"

namespace dkgvec {
namespace {

// A memory file holding bytes, removed when it goes.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("dkgtrace-fuzz", MFD_CLOEXEC)) {
    FUZZ_CHECK(fd_ >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t k = ::write(fd_, bytes.data() + done, bytes.size() - done);
      FUZZ_CHECK(k > 0);
      done += static_cast<std::size_t>(k);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

const std::string& ownReport(dkgtrace::Protocol p) {
  static const std::string feld = dkgtrace::OwnReportText(dkgtrace::Protocol::Feldman).value();
  static const std::string ped = dkgtrace::OwnReportText(dkgtrace::Protocol::Pedersen).value();
  return p == dkgtrace::Protocol::Pedersen ? ped : feld;
}

}  // namespace
}  // namespace dkgvec

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace dkgvec;
  if (size == 0) return 0;
  const dkgtrace::Protocol p =
      (data[0] & 1) != 0 ? dkgtrace::Protocol::Pedersen : dkgtrace::Protocol::Feldman;
  const bool asExpected = (data[0] & 2) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const MemoryFile input(text), own(ownReport(p));
  const std::string got = asExpected ? own.Path() : input.Path();
  const std::string expected = asExpected ? input.Path() : own.Path();
  std::ostringstream out, err;
  const int status = dkgtrace::Diff(p, got, expected, out, err);
  FUZZ_CHECK(status >= 0 && status <= 3);
  FUZZ_CHECK((status == 0) == (text == ownReport(p)));
  const std::string all = out.str() + err.str();
  FUZZ_CHECK(all.find('\x1b') == std::string::npos);
  // No line of its own says so unless the bytes are identical.
  FUZZ_CHECK(status == 0 || ("\n" + all).find("\nbytes: identical\n") == std::string::npos);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= all.size(); ++i)
    if (i == all.size() || all[i] == '\n') {
      // The longest lines: a parser message cut at 300 bytes of input, each of which may be
      // written as a six-character escape.
      FUZZ_CHECK(i - start < 4600);
      start = i + 1;
    }
  return 0;
}
