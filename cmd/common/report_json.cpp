/*
 * Turns an ordered JSON value into indented text and writes it to a file. emit walks the value
 * recursively, appending to a single string, and hands keys and string values to quote. writeJSON
 * makes the parent directories and builds the text before opening the file, so a failure in
 * makeDirs returns before an existing file is truncated. Failed system calls come back as an Error
 * that platformError words from errno.
 */
#include "cmd/common/report_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kat {

namespace {

void quote(std::string& out, const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, since a byte from 0x80 up could be negative as plain char and pass the c < 0x20
    // test below.
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // With the loop's own ++i this steps over all three bytes of the character.
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '"';
}

// The caller has already written the indentation or key, so the opening bracket follows directly;
// at depth 1 members get 4 spaces and the closing bracket 2.
void emit(std::string& out, const Json& v, int depth) {
  const std::string inner(2 * static_cast<std::size_t>(depth + 1), ' ');
  const std::string outer(2 * static_cast<std::size_t>(depth), ' ');
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        quote(out, it.key());
        out += ": ";
        emit(out, it.value(), depth + 1);
      }
      out += '\n';
      out += outer;
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const Json& e : v) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        emit(out, e, depth + 1);
      }
      out += '\n';
      out += outer;
      out += ']';
      return;
    }
    case Json::value_t::string:
      quote(out, v.get_ref<const std::string&>());
      return;
    default:
      // Numbers, booleans and null in their JSON text.
      out += v.dump();
      return;
  }
}

std::string platformError(const char* op, const std::string& path, int err) {
  std::string msg = std::strerror(err);
  if (!msg.empty()) msg[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(msg[0])));
  return std::string(op) + " " + path + ": " + msg;
}

// mkdir -p with mode 0755 before the umask; an existing directory is fine.
errors::Error makeDirs(const std::string& dir) {
  std::string cur;
  std::size_t i = 0;
  while (i <= dir.size()) {
    const std::size_t slash = dir.find('/', i);
    const std::size_t end = slash == std::string::npos ? dir.size() : slash;
    // Each pass takes a longer prefix: "a/b" gives "a", then "a/b". A leading slash gives an empty
    // prefix, which is skipped.
    cur = dir.substr(0, end);
    i = end + 1;
    if (cur.empty() || cur == "." || cur == "..") continue;
    if (::mkdir(cur.c_str(), 0755) != 0) {
      const int e = errno;
      struct stat st {};
      if (e == EEXIST && ::stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      // EEXIST here means the name is not a usable directory, so it is reported as ENOTDIR.
      return errors::Error(platformError("mkdir", cur, e == EEXIST ? ENOTDIR : e));
    }
  }
  return {};
}

}  // namespace

std::string IndentedJSON(const Json& value) {
  std::string out;
  emit(out, value, 0);
  return out;
}

errors::Error writeJSON(const std::string& path, const Json& value) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  TRY(makeDirs(dir));
  std::string text = IndentedJSON(value);
  text += '\n';
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errors::Error(platformError("open", path, errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t k = ::write(fd, text.data() + done, text.size() - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return errors::Error(platformError("write", path, e));
    }
    // A write may take only part of the text; the next pass continues from here.
    done += static_cast<std::size_t>(k);
  }
  // Some file systems report a delayed write error only at close.
  if (::close(fd) != 0) return errors::Error(platformError("close", path, errno));
  return {};
}

}  // namespace kat
