#include "cmd/dkgtrace/trace_command.h"

#include <ostream>

#include "cmd/dkgtrace/output_buffer.h"

namespace dkgvec::dkgtrace {

int WriteTraceCommand(const kat::RunObjects& run, const TraceOptions& options,
                      kat::ReportFile* file, const std::string& path, std::ostream& out,
                      std::ostream& err, const std::function<void()>& clearProgress) {
  OutputBuffer fileBuffer([&](std::string_view bytes) { return file->Write(bytes); });
  std::ostream fileStream(&fileBuffer);
  std::ostream& sink = file != nullptr ? fileStream : out;
  const errors::Error e = WriteTrace(run, options, sink);
  clearProgress();
  if (e) {
    if (file != nullptr) file->Abort();
    err << "dkgtrace trace: " << e.Text()
        << (file != nullptr ? "" : " (the trace written is incomplete)") << "\n";
    return 3;
  }
  if (file != nullptr) {
    fileStream.flush();
    errors::Error w = fileBuffer.Failure();
    if (!w) w = file->Commit();
    if (w) {
      err << "dkgtrace trace: " << w.Text() << "\n";
      return 1;
    }
    err << "dkgtrace trace: wrote " << path << "\n";
  }
  return 0;
}

}  // namespace dkgvec::dkgtrace
