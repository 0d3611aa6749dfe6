#include "cmd/common/driver.h"

#include <malloc.h>

#include <cstdio>

#include "ringlib/utils/errors/errors.h"

namespace kat {

void Fatal(const std::string& msg) { errors::Panic(msg); }

int RunMain(int argc, char** argv, const Program& program) {
  // Every entry builds and drops some megabytes of polynomials; keeping freed memory in the
  // process instead of returning it to the kernel saves refaulting it for the next entry.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  Json report = program.header;
  Json entries = Json::array();
  for (const Case& c : kCases) {
    std::fprintf(stderr, "running t=%d n=%d ...\n", c.t, c.n);
    entries.push_back(program.runEntry(c.t, c.n));
  }
  report["entries"] = std::move(entries);

  const std::string outPath = argc > 1 ? argv[1] : program.defaultPath;
  if (errors::Error e = writeJSON(outPath, report)) {
    std::fprintf(stderr, "%s\n", e.Text().c_str());
    return 1;
  }
  std::fprintf(stderr, "wrote %s\n", outPath.c_str());

  if (std::FILE* f = std::fopen(outPath.c_str(), "rb")) {
    char head[256];
    const std::size_t n = std::fread(head, 1, sizeof(head), f);
    std::fclose(f);
    std::fwrite(head, 1, n, stderr);
    std::fputc('\n', stderr);
  }
  return 0;
}

}  // namespace kat
