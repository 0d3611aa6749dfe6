#pragma once

// Writing a report file so that a failure never leaves a half-written report where a complete
// one stood. Shared by every program that writes a report or trace to a path.

#include <string>
#include <string_view>
#include <vector>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::kat {

// "<op> <path>: <the platform's text for err, first letter in lower case>", the path escaped
// (errors::Printable) and cut at 4 KiB.
std::string PlatformError(const char* op, const std::string& path, int err);

// Writes all of bytes to the descriptor fd, retrying interrupted and short writes. Returns 0, or
// the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// A report written in pieces: Open, Write as often as needed, then Commit; Abort (or the
// destructor, without a Commit) gives it up.
// - Open creates the missing directories of path's directory part (mode 0755 before the umask);
//   when the write then fails or is given up, those still empty are removed again.
// - A regular file, or a name that is nothing yet: the bytes go to a new temporary file beside
//   it, which Commit syncs and renames over the path. The temporary file is made with mode 0600
//   and has its final mode (and owner) before Open returns, so before the first byte; while it
//   exists, SIGINT, SIGTERM and SIGHUP remove it (RemoveTemporaryFileOnSignals). Until then, and on
//   any failure, an existing file is left as it was, and Abort removes the temporary file. A new
//   file gets mode 0644 before the umask; a replaced one keeps its mode, owner and group. Refused:
//   a file this process may not write, as opening it would be; a file in a directory it may not
//   write, where the temporary file cannot be made. A symbolic link is followed: the file it leads
//   to is replaced and the link stays a link. Refused, by the kernel's protected-symlinks rule, is
//   a link anywhere on the path (the last component, any directory of it, or reached from them)
//   in a sticky directory that every user may write, as /tmp, owned by neither this user nor the
//   directory's owner.
// - A regular file with other hard links, or whose owner or group this process may not give a
//   new file (another user's file that it may write), is truncated and written in place:
//   replacing it would split the links, leaving the other names with the old bytes, or hand the
//   file to this user. A failure can leave such a file cut short.
// - A path that leads to a descriptor, a link on procfs such as /proc/self/fd/1 (where
//   /dev/stdout and /dev/fd/N lead), is opened in place; a regular file behind it gets the
//   bytes at its end, after what its other writers put there.
// - Anything else (a character device such as /dev/full, a pipe) is opened and written in
//   place; what was written stays written.
// Errors carry the platform's text and name path as given. After a failure the file is given
// up, and every later Write and Commit returns that failure again.
class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() { Abort(); }

  errors::Error Open(const std::string& path);
  errors::Error Write(std::string_view bytes);
  errors::Error Commit();
  void Abort();

 private:
  errors::Error fail(errors::Error e);
  errors::Error openInPlace(int flags);
  void release();  // of the temporary file held for the signal handler

  std::string path_;    // as given, for the messages
  std::string target_;  // the file the temporary file replaces; empty when written in place
  std::string temp_;    // the temporary file, while it exists
  int fd_ = -1;
  bool held_ = false;                  // temp_ is the file the signal handler removes
  std::vector<std::string> madeDirs_;  // by this Open, outermost first
  errors::Error failed_;
};

// Installs a handler of SIGINT, SIGTERM and SIGHUP (each unless ignored already) that removes
// the temporary file of the ReportFile open now, if any, and raises the signal again, so that
// the process ends with the signal's own status. One temporary file at a time is held; a second
// ReportFile open at once is not removed by a signal.
void RemoveTemporaryFileOnSignals();

// Whether following path's symbolic links ends at a descriptor, which Open writes in place.
bool LeadsToDescriptor(const std::string& path);

// The first symbolic link met while following every component of path (each directory, and
// the last, through every link they lead to) that the protected-symlinks rule does not follow:
// one in a sticky directory that every user may write, owned by neither this user nor the
// directory's owner. Empty when there is none; what does not exist yet holds none.
std::string PlantedLinkOnPath(const std::string& path);

// "<op> <path>: <link> is a symbolic link in a sticky directory ...: not followed".
std::string PlantedLinkRefusal(const std::string& op, const std::string& path,
                               const std::string& link);

// The whole of bytes to path through a ReportFile.
errors::Error WriteReportFile(const std::string& path, std::string_view bytes);

}  // namespace dkgvec::kat
