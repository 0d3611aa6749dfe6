#pragma once

// Writing a report file so that a failure never leaves a half-written report where a complete
// one stood. Shared by every program that writes a report or trace to a path.

#include <string>
#include <string_view>

#include "ringlib/utils/errors/errors.h"

namespace kat {

// "<op> <path>: <the platform's text for err, first letter in lower case>".
std::string PlatformError(const char* op, const std::string& path, int err);

// Writes all of bytes to the descriptor fd, retrying interrupted and short writes. Returns 0, or
// the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// Creates the missing directories of path's directory part (mode 0755 before the umask), then
// writes bytes to path.
// - A regular file, or a name that is nothing yet: the bytes go to a new temporary file beside
//   it, which is synced and renamed over the path only once every byte is written. On any
//   failure the temporary file is removed and an existing file is left as it was. A new file
//   gets mode 0644 before the umask, a replaced one keeps its mode; a file this process may not
//   write is refused, as opening it would be. A symbolic link is followed: the file it leads to
//   is replaced and the link stays a link.
// - Anything else (a character device such as /dev/full, a pipe) is opened and written in place.
// Errors carry the platform's text and name path as given.
errors::Error WriteReportFile(const std::string& path, std::string_view bytes);

}  // namespace kat
