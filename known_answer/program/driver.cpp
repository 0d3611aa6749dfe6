#include "known_answer/program/driver.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "known_answer/program/command_line.h"
#include "known_answer/report/report_entry.h"
#include "known_answer/report/report_file.h"
#include "ringlib/utils/bignum/bignum.h"
#include "ringlib/utils/errors/errors.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::kat {

void PrepareProcess() {
  std::signal(SIGXFSZ, SIG_IGN);
  // A closed or broken standard error (`2>&1 | head -2`) costs the progress lines, not the
  // report: the failed write returns an error, which the progress lines ignore.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFileOnSignals();
  errors::OutOfMemoryOnTerminate();
  bignum::EndOnOutOfMemory();
}

namespace {
// The heap's stretch below its first 2 MiB boundary (see prepareHeap), held for the process.
void* volatile heapBelowBoundary = nullptr;

// Every entry builds and drops some megabytes of polynomials. Freed memory stays in the process
// instead of going back to the kernel, so later entries do not fault it in again; and the heap
// is grown once, up front, asking for huge pages, so that first touching it costs one fault per
// 2 MiB rather than one per 4 KiB where the kernel grants them on request.
//
// A huge page covers an aligned 2 MiB, and the heap starts anywhere within one: the stretch
// below the first boundary (0 to 2 MiB, another amount each run) can only have small pages,
// and the first entries would use it, at up to 512 faults. So one block that is never touched
// takes that stretch for good (address space, no memory) and the heap proper starts at the
// boundary. Where the allocator places blocks otherwise, only the gain is lost.
void prepareHeap() {
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  constexpr std::size_t kHeap = 12 << 20;  // below the mmap threshold: taken from the heap
  constexpr uintptr_t kHuge = 2 << 20;
  const auto alignUp = [](uintptr_t a) { return (a + kHuge - 1) & ~(kHuge - 1); };
  void* p = std::malloc(kHeap);
  if (p == nullptr) return;
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::free(p);
  // Blocks are 16-byte aligned with a 16-byte header: this one ends where the next one's
  // header, just below the boundary, begins.
  if (alignUp(at) - at >= 64) heapBelowBoundary = std::malloc(alignUp(at) - at - 16);
  p = std::malloc(kHeap);
  if (p == nullptr) return;
#ifdef MADV_HUGEPAGE
  const uintptr_t begin = alignUp(reinterpret_cast<uintptr_t>(p));
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + kHeap) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  std::free(p);
}
}  // namespace

errors::Result<std::string> ReportText(const ProgramInfo& program, const EntryFn& entry) {
  Json report = HeaderJSON(program);
  Json entries = Json::array();
  for (const Case& c : kCases) {
    DKGVEC_TRY_ASSIGN(Json e, entry(c.t, c.n));
    entries.push_back(std::move(e));
  }
  report["entries"] = std::move(entries);
  return IndentedJSON(report) + "\n";
}

int RunMain(int argc, char** argv, const ProgramInfo& program, const EntryFn& entry) {
  PrepareProcess();
  if (std::optional<int> status = AnswerInfoRequest(argc, argv, program)) return *status;
  prepareHeap();
  errors::Result<std::string> text = ReportText(program, [&](int t, int n) {
    std::fprintf(stderr, "running t=%d n=%d ...\n", t, n);
    return entry(t, n);
  });
  if (!text.ok()) errors::Panic(text.error().Text());

  const std::string outPath = argc > 1 ? argv[1] : std::string(program.defaultPath);
  if (errors::Error e = WriteReportFile(outPath, text.value())) {
    std::fprintf(stderr, "%s\n", e.Text().c_str());
    return 1;
  }
  std::fprintf(stderr, "wrote %s\n", errors::Printable(outPath, 4096).c_str());

  // Only a file is read back: reading a pipe or a terminal would take bytes meant for, or typed
  // by, someone else, and opening a FIFO would wait for a writer. Nor is a file behind a
  // descriptor, whose start is not the report's when the report was added after other output.
  struct stat st {};
  if (::stat(outPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || LeadsToDescriptor(outPath))
    return 0;
  if (std::FILE* f = std::fopen(outPath.c_str(), "rb")) {
    char head[256];
    const std::size_t n = std::fread(head, 1, sizeof(head), f);
    std::fclose(f);
    std::fwrite(head, 1, n, stderr);
    std::fputc('\n', stderr);
  }
  return 0;
}

}  // namespace dkgvec::kat
