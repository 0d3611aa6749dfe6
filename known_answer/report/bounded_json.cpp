#include "known_answer/report/bounded_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ringlib/utils/errors/printable.h"

namespace dkgvec::kat {

namespace {

errors::Error invalid(const std::string& label, const std::string& why) {
  return errors::Error(label + " is not valid JSON: " + why);
}

errors::Error tooLarge(const std::string& label) {
  return errors::Error(errors::Sprintf("%s is larger than %zu bytes, the most a report may have",
                                       label.c_str(), kMaxInputBytes));
}

errors::Error nulAt(const std::string& label, std::size_t at) {
  return invalid(label, errors::Sprintf("a NUL byte at byte %zu", at));
}

// Builds the document from the parser's events, keeping the limits as it goes. Every open
// container is the last value of the one around it, so the pointers on the stack stay valid
// while the containers grow.
class Builder final : public nlohmann::json_sax<Json> {
 public:
  // size: of the text parsed.
  Builder(Json& root, std::size_t size) : root_(root), size_(size) {}
  const std::string& Why() const { return why_; }
  // Whether the parser found the text invalid, rather than a limit or a repeated key stopping
  // a text that may be valid JSON.
  bool Invalid() const { return invalid_; }

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t&) override { return stop("binary values are not JSON text"); }
  bool start_object(std::size_t) override { return add(Json::object(), true); }
  bool start_array(std::size_t) override { return add(Json::array(), true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Open& o = open_.back();
    // Up to a few members, looking through them is cheaper than a set; past that, a set.
    constexpr std::size_t kScanned = 16;
    const auto& members = o.value->get_ref<const Json::object_t&>();
    bool repeated = false;
    if (members.size() < kScanned) {
      for (const auto& m : members) repeated = repeated || m.first == k;
    } else {
      if (!o.keys) {
        o.keys = std::make_unique<std::unordered_set<std::string>>();
        for (const auto& m : members) o.keys->insert(m.first);
      }
      repeated = !o.keys->insert(k).second;
    }
    if (repeated)
      return stop("the key \"" + errors::Printable(k) + "\" appears twice in " + where());
    o.key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    // The parser's message ends with the last token read, which may be a whole 10 MB number.
    invalid_ = true;
    std::string why = errors::Printable(e.what(), 300);
    // The parser stops past the last byte only when the text ends before the document does: a
    // file cut short, or one with no document at all.
    if (position > size_) {
      const bool blank = values_ == 0 && open_.empty();
      why = (blank ? std::string("it holds no JSON value (empty, or white space only); ")
                   : errors::Sprintf("truncated: the text ends at byte %zu, inside the "
                                     "document; ",
                                     size_)) +
            why;
    }
    return stop(std::move(why));
  }

 private:
  struct Open {
    Json* value;
    std::string key;  // of the member being read, in an object, until its value is added
    std::unique_ptr<std::unordered_set<std::string>> keys;
  };

  bool stop(std::string why) {
    if (why_.empty()) why_ = std::move(why);
    return false;
  }

  // The path of the container open now, as the messages of the tools write paths. Each key is
  // cut by Printable, and the path after its first 300 bytes is only counted, so that 64 levels
  // of long keys stay one short line.
  std::string where() const {
    constexpr std::size_t kShown = 300;
    std::string path;
    for (std::size_t i = 1; i < open_.size(); ++i) {
      if (path.size() > kShown)
        return path + errors::Sprintf("/… (%zu more levels)", open_.size() - i);
      const Open& outer = open_[i - 1];
      path += path.empty() ? "" : "/";
      // The container open inside it is its last element or member.
      path += outer.value->is_array()
                  ? std::to_string(outer.value->size() - 1)
                  : errors::Printable(
                        outer.value->get_ref<const Json::object_t&>().Container::back().first);
    }
    return path.empty() ? "(top level)" : path;
  }

  bool add(Json v, bool container = false) {
    if (++values_ > kMaxValues)
      return stop(errors::Sprintf("more than %zu values, the most a report may have", kMaxValues));
    Json* at = &root_;
    if (!open_.empty()) {
      Open& o = open_.back();
      if (o.value->is_array()) {
        auto& a = o.value->get_ref<Json::array_t&>();
        a.push_back(std::move(v));
        at = &a.back();
      } else {
        // Appended as it stands: the key was checked in key(), and ordered_map's own insertion
        // would look it up again, member by member.
        auto& members =
            static_cast<Json::object_t::Container&>(o.value->get_ref<Json::object_t&>());
        members.emplace_back(std::move(o.key), std::move(v));
        at = &members.back().second;
      }
    } else {
      root_ = std::move(v);
    }
    if (!container) return true;
    if (open_.size() == kMaxNesting)
      return stop(
          errors::Sprintf("nested more than %zu deep, at %s", kMaxNesting, where().c_str()));
    open_.push_back({at, {}, nullptr});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::size_t size_;
  std::vector<Open> open_;
  std::size_t values_ = 0;
  std::string why_;
  bool invalid_ = false;
};

}  // namespace

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "directory";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISSOCK(mode)) return "socket";
  return "file of another type";
}

// The whole of what fd gives, up to its end, within the bounds; what names the source in a
// failure to read it, reserve the size expected.
errors::Result<std::string> readBounded(int fd, const std::string& what, const std::string& label,
                                        std::size_t reserve) {
  const auto cannot = [&](int e) {
    return errors::Error("cannot read " + what + ": " + std::strerror(e));
  };
  std::string text;
  text.reserve(reserve);
  char buf[65536];
  for (;;) {
    const ssize_t k = ::read(fd, buf, sizeof(buf));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return cannot(errno);
    if (k == 0) break;
    const auto n = static_cast<std::size_t>(k);
    if (const void* z = std::memchr(buf, 0, n))
      return nulAt(label,
                   text.size() + static_cast<std::size_t>(static_cast<const char*>(z) - buf));
    if (text.size() + n > kMaxInputBytes) return tooLarge(label);
    text.append(buf, n);
  }
  return text;
}

}  // namespace

errors::Result<std::string> ReadInputFile(const std::string& path, const std::string& label) {
  const std::string what = errors::Printable(path, 4096);
  const auto cannot = [&](int e) {
    return errors::Error("cannot read " + what + ": " + std::strerror(e));
  };
  // O_NONBLOCK: opening a FIFO with no writer would wait for one forever; what is opened is
  // then read only when it is a regular file, so the flag changes nothing for what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return cannot(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return cannot(errno);
  // A device, a FIFO or a socket can block, or never end; no file of vectors is one.
  if (!S_ISREG(st.st_mode))
    return errors::Error("cannot read " + what + ": not a regular file (a " + kindOf(st.st_mode) +
                         ")");
  if (static_cast<uint64_t>(st.st_size) > kMaxInputBytes) return tooLarge(label);
  return readBounded(fd, what, label, static_cast<std::size_t>(st.st_size));
}

errors::Result<std::string> ReadStandardInput(const std::string& label) {
  // Asked for by name, standard input is read whatever it is, a pipe most often; a regular
  // file too large is refused by its size, anything else when it gives too much.
  struct stat st {};
  const bool regular = ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && static_cast<uint64_t>(st.st_size) > kMaxInputBytes) return tooLarge(label);
  return readBounded(STDIN_FILENO, "standard input", label,
                     regular ? static_cast<std::size_t>(st.st_size) : 0);
}

errors::Result<Json> ParseInput(std::string_view text, const std::string& label) {
  if (text.size() > kMaxInputBytes) return tooLarge(label);
  if (const void* z = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size()))
    return nulAt(label, static_cast<std::size_t>(static_cast<const char*>(z) - text.data()));
  Json doc;
  Builder b(doc, text.size());
  // Strict: after the value only white space, up to the end.
  if (!Json::sax_parse(text.data(), text.data() + text.size(), &b,
                       nlohmann::json::input_format_t::json, true))
    return b.Invalid() ? invalid(label, b.Why())
                       : errors::Error(label + " cannot be read: " + b.Why());
  return doc;
}

}  // namespace dkgvec::kat
