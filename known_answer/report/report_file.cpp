#include "known_answer/report/report_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "ringlib/utils/errors/printable.h"

namespace dkgvec::kat {

std::string PlatformError(const char* op, const std::string& path, int err) {
  std::string msg = std::strerror(err);
  if (!msg.empty()) msg[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(msg[0])));
  // The path comes from outside: escaped here, once, so that the message prints as it is.
  return std::string(op) + " " + errors::Printable(path, 4096) + ": " + msg;
}

int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t k = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(k);
  }
  return 0;
}

namespace {

// How a path written in place is opened, unless it leads to a descriptor: created when it
// names nothing, emptied when it names a file.
constexpr int kTruncate = O_CREAT | O_TRUNC;

// Everything before the last '/': "." without one, "/" for a name in the root.
std::string dirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p with mode 0755 before the umask; an existing directory is fine. The directories it
// makes are added to made, outermost first.
errors::Error makeDirs(const std::string& dir, std::vector<std::string>& made) {
  std::string cur;
  std::size_t i = 0;
  while (i <= dir.size()) {
    const std::size_t slash = dir.find('/', i);
    const std::size_t end = slash == std::string::npos ? dir.size() : slash;
    cur = dir.substr(0, end);
    i = end + 1;
    if (cur.empty() || cur == "." || cur == "..") continue;
    if (::mkdir(cur.c_str(), 0755) == 0) {
      made.push_back(cur);
    } else {
      const int e = errno;
      struct stat st {};
      if (e == EEXIST && ::stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return errors::Error(PlatformError("mkdir", cur, e == EEXIST ? ENOTDIR : e));
    }
  }
  return {};
}

// The kernel's protected-symlinks rule (fs.protected_symlinks), which the walk below applies
// to every link it follows itself: a link in a sticky directory that every user may write (as
// /tmp) is followed only when it belongs to this user or to the directory's owner. Anyone may
// plant a link there, and following it would replace the file it names with this user's
// rights.
bool plantedLink(const std::string& link, const struct stat& st) {
  struct stat dir {};
  if (::stat(dirName(link).c_str(), &dir) != 0) return false;
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return shared && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid;
}

// The parent of a path that holds no link: lexical, since no component of it is a link.
std::string parentOf(const std::string& at) {
  if (at == "/") return at;
  if (at == "." || at == ".." || (at.size() > 3 && at.compare(at.size() - 3, 3, "/..") == 0))
    return at + "/..";
  return dirName(at);
}

// Pushes the components of path onto pending so that the first is on top; empty ones and "."
// name nothing.
void pushComponents(const std::string& path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i <= path.size();) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    if (slash > i && path.compare(i, slash - i, ".") != 0)
      parts.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// Where following symbolic links from path ends: a name that is no link, or names nothing. At
// most 40 links are followed, as the kernel does; a link that cannot be read ends the walk. A
// link on procfs (/proc/<pid>/fd/N, where /dev/stdout and /dev/fd/N lead) names a descriptor
// that is open, not a place in the file system, so the walk stops there with descriptor set.
struct Walk {
  std::string path;
  bool descriptor = false;
  std::string planted;  // a link the protected-symlinks rule does not follow, or empty
};

Walk followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (plantedLink(path, st)) return {path, false, path};
    struct statfs fs {};
    if (::statfs(dirName(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
      return {std::move(path), true, {}};
    std::string target(PATH_MAX, '\0');
    const ssize_t k = ::readlink(path.c_str(), target.data(), target.size());
    if (k <= 0 || static_cast<std::size_t>(k) >= target.size()) break;
    target.resize(static_cast<std::size_t>(k));
    path = target.front() == '/' ? target : dirName(path) + "/" + target;
  }
  return {std::move(path), false, {}};
}

// The one temporary file that a signal removes: its path, copied where the handler can read it
// without allocating, and whether it is set. Set just before the file is made, so that no signal
// finds the file made but not yet held (one between the two finds no file: the name is random
// and made with O_EXCL, so no other file has it), and cleared once the file is renamed or
// removed, or its making failed.
char heldTemp[PATH_MAX + 1];
volatile std::sig_atomic_t tempHeld = 0;

void removeHeldTemp(int sig) {
  // Async-signal-safe: unlink and raise only. SA_RESETHAND has restored the default action,
  // so the raised signal ends the process with its conventional status once this returns.
  if (tempHeld) ::unlink(heldTemp);
  ::raise(sig);
}

// Holds name for the handler, unless another file is held (one at a time is what the tools
// need) or the name does not fit.
bool holdTemp(const std::string& name) {
  if (tempHeld || name.size() > PATH_MAX) return false;
  std::memcpy(heldTemp, name.c_str(), name.size() + 1);
  // The whole path is in place before the handler may read it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tempHeld = 1;
  return true;
}

// Creates "<dir>/.<base>.<16 hex digits>.tmp" with O_EXCL, so that it never opens a file that
// exists; the digits are random, so that the name cannot be foreseen. Mode 0600: no other user
// can open it before it has its final mode, and a descriptor opened then would read all that
// is written later. Returns the descriptor and sets name and whether the signal handler holds
// it, or returns -errno.
int createTemp(const std::string& dir, const std::string& base, std::string& name, bool& held) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t r = 0;
    if (::getrandom(&r, sizeof(r), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(r))) {
      timespec ts{};
      ::clock_gettime(CLOCK_MONOTONIC, &ts);
      r = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
          (static_cast<uint64_t>(::getpid()) << 44) ^ static_cast<uint64_t>(attempt);
    }
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), ".%016llx.tmp", static_cast<unsigned long long>(r));
    // Keeps the name below NAME_MAX (255) for any base name.
    std::string candidate = dir + "/." + base.substr(0, 200) + suffix;
    const bool hold = holdTemp(candidate);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int openError = errno;
    if (fd >= 0) {
      name = std::move(candidate);
      held = hold;
      return fd;
    }
    if (hold) tempHeld = 0;
    if (openError != EEXIST) return -openError;
  }
  return -EEXIST;
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the process was started ignoring (nohup's SIGHUP) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = removeHeldTemp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
  }
}

bool LeadsToDescriptor(const std::string& path) { return followLinks(path).descriptor; }

std::string PlantedLinkOnPath(const std::string& path) {
  std::vector<std::string> pending;
  pushComponents(path, pending);
  // Resolved so far, through no link: every link met has been replaced by its target.
  std::string at(1, !path.empty() && path.front() == '/' ? '/' : '.');
  for (int hops = 0; !pending.empty();) {
    const std::string c = std::move(pending.back());
    pending.pop_back();
    if (c == "..") {
      at = parentOf(at);
      continue;
    }
    std::string next = at;
    if (next != "/") next += '/';
    next += c;
    struct stat st {};
    // What names nothing yet holds no link; what cannot be examined is left to the open.
    if (::lstat(next.c_str(), &st) != 0) return {};
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    if (plantedLink(next, st)) return next;
    struct statfs fs {};
    if (::statfs(at.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) return {};
    if (++hops > 40) return {};
    std::string target(PATH_MAX, '\0');
    const ssize_t k = ::readlink(next.c_str(), target.data(), target.size());
    if (k <= 0 || static_cast<std::size_t>(k) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(k));
    if (target.front() == '/') at.assign(1, '/');
    pushComponents(target, pending);
  }
  return {};
}

std::string PlantedLinkRefusal(const std::string& op, const std::string& path,
                               const std::string& link) {
  return op + " " + errors::Printable(path, 4096) + ": " + errors::Printable(link, 4096) +
         " is a symbolic link in a sticky directory that every user may write, owned by neither "
         "this user nor the directory's owner: not followed (the protected-symlinks rule)";
}

errors::Error ReportFile::fail(errors::Error e) {
  Abort();
  failed_ = e;
  return e;
}

void ReportFile::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  release();
  temp_.clear();
  target_.clear();
  // The directories made for a write that did not happen, innermost first, where still empty.
  for (auto d = madeDirs_.rbegin(); d != madeDirs_.rend(); ++d) ::rmdir(d->c_str());
  madeDirs_.clear();
}

void ReportFile::release() {
  if (held_) tempHeld = 0;
  held_ = false;
}

errors::Error ReportFile::openInPlace(int flags) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
  if (fd_ < 0) return fail(errors::Error(PlatformError("open", path_, errno)));
  return {};
}

errors::Error ReportFile::Open(const std::string& path) {
  Abort();
  failed_ = {};
  path_ = path;
  // Every directory of the path, not only its last component: a planted link anywhere on it
  // would have the directories made and the file replaced wherever it leads.
  if (const std::string link = PlantedLinkOnPath(path); !link.empty())
    return fail(errors::Error(PlantedLinkRefusal("open", path, link)));
  if (errors::Error e = makeDirs(dirName(path), madeDirs_)) return fail(std::move(e));
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const int statError = exists ? 0 : errno;
  Walk walk = followLinks(path);
  // Refused whatever it leads to: a device or pipe would be opened through it too.
  if (!walk.planted.empty())
    return fail(errors::Error(PlantedLinkRefusal("open", path, walk.planted)));
  // Devices, pipes, directories and paths that cannot be examined: opened as given, which
  // gives the platform's error for the last two.
  if (exists ? !S_ISREG(st.st_mode) : statError != ENOENT) return openInPlace(kTruncate);
  // The file behind a descriptor holds what its other writers put there (a shell's
  // `>> log`): the report is added at its end, never truncated or renamed over.
  if (walk.descriptor) return openInPlace(O_APPEND);
  std::string target = std::move(walk.path);
  if (baseName(target).empty()) return openInPlace(kTruncate);
  if (exists) {
    // The walk must arrive at the very file that stat saw, or the file is written in place.
    struct stat at {};
    if (::stat(target.c_str(), &at) != 0 || at.st_dev != st.st_dev || at.st_ino != st.st_ino)
      return openInPlace(kTruncate);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      return fail(errors::Error(PlatformError("open", path, errno)));
    // A rename would leave the file's other names with the old report: the links share one
    // inode, which only writing in place changes for all of them.
    if (st.st_nlink > 1) return openInPlace(kTruncate);
  }
  const int fd = createTemp(dirName(target), baseName(target), temp_, held_);
  if (fd < 0) return fail(errors::Error(PlatformError("create a temporary file for", path, -fd)));
  fd_ = fd;
  target_ = std::move(target);
  // A new report's mode, 0644 before the umask, as creating it would have given. The umask is
  // read by setting it and setting it back, before any other thread of the tools runs.
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0644 & ~mask) != 0)
      return fail(errors::Error(PlatformError("chmod", path, errno)));
    return {};
  }
  // The owner before the mode: chown clears the set-user-ID and set-group-ID bits.
  struct stat made {};
  if ((::fstat(fd_, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
      ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
    const int err = errno;
    // A file of another owner that this user may write, as a shared group's: only writing in
    // place keeps its owner, as the rename would hand the report to this user.
    if (err == EPERM) {
      Abort();
      return openInPlace(kTruncate);
    }
    return fail(errors::Error(PlatformError("chown", path, err)));
  }
  // 07777: the permission bits with set-id and sticky bits, as chmod takes them.
  if (::fchmod(fd_, st.st_mode & 07777) != 0)
    return fail(errors::Error(PlatformError("chmod", path, errno)));
  return {};
}

errors::Error ReportFile::Write(std::string_view bytes) {
  if (failed_) return failed_;
  if (fd_ < 0) errors::Panic("ReportFile: Write without Open");
  if (const int e = WriteAll(fd_, bytes))
    return fail(errors::Error(PlatformError("write", path_, e)));
  return {};
}

errors::Error ReportFile::Commit() {
  if (failed_) return failed_;
  if (fd_ < 0) errors::Panic("ReportFile: Commit without Open");
  // Written in place: the directories made hold the file now.
  if (temp_.empty()) madeDirs_.clear();
  if (!temp_.empty() && ::fsync(fd_) != 0)
    return fail(errors::Error(PlatformError("fsync", path_, errno)));
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return fail(errors::Error(PlatformError("close", path_, errno)));
  if (temp_.empty()) return {};
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    return fail(errors::Error(PlatformError("rename", path_, errno)));
  release();
  temp_.clear();
  madeDirs_.clear();
  // Makes the rename itself durable. The new report is complete and in place by now, so a
  // directory that cannot be synced (or opened) does not turn this into a failed write.
  const int dfd = ::open(dirName(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  target_.clear();
  return {};
}

errors::Error WriteReportFile(const std::string& path, std::string_view bytes) {
  ReportFile f;
  DKGVEC_TRY(f.Open(path));
  DKGVEC_TRY(f.Write(bytes));
  return f.Commit();
}

}  // namespace dkgvec::kat
