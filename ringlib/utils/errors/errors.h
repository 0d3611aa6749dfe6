#pragma once

// Errors are values: a text, plus the sentinel it wraps so that a caller can test the cause by
// identity. A default-constructed Error is "no error".

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace dkgvec::errors {

// A fixed error. Declare sentinels as `inline const Sentinel`: the object's address is its
// identity across translation units.
struct Sentinel {
  std::string_view text;
};

class Error {
 public:
  Error() = default;
  Error(const Sentinel& s) : text_(s.text), cause_(&s), set_(true) {}  // NOLINT: implicit by design
  explicit Error(std::string text, const Sentinel* cause = nullptr)
      : text_(std::move(text)), cause_(cause), set_(true) {}

  // "<text>: <context>", keeping the cause: the form "%w: context".
  Error Wrap(std::string_view context) const;
  // "<prefix><text>", keeping the cause: the form "prefix: %w".
  Error Prefix(std::string_view prefix) const;

  bool Is(const Sentinel& s) const { return cause_ == &s; }
  const std::string& Text() const { return text_; }
  explicit operator bool() const { return set_; }

 private:
  std::string text_;
  const Sentinel* cause_ = nullptr;
  bool set_ = false;
};

// Stops the program: value() of a Result that holds an error and no value. The message names
// the error.
[[noreturn]] void NoValue(const Error& err);

// A value together with an error. Like a pair of results, both may be present: a ring whose
// tables failed to build comes back with its error. E is Error or a type derived from it that
// carries more as data (a round-2 refusal names its sender); such a Result converts to one over
// any error type E converts to.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT
  Result(E err) : err_(std::move(err)) {}        // NOLINT
  Result(const Sentinel& s)                      // NOLINT
      requires std::is_constructible_v<E, const Sentinel&> : err_(s) {}
  Result(T value, E err) : value_(std::move(value)), err_(std::move(err)) {}
  template <class E2>
  requires(!std::is_same_v<E, E2> && std::is_convertible_v<E2, E>)
      Result(Result<T, E2> other)  // NOLINT: implicit by design
      : value_(std::move(other).release()), err_(std::move(other).error()) {}

  bool ok() const { return !err_; }
  bool has_value() const { return value_.has_value(); }
  const E& error() const& { return err_; }
  E&& error() && { return std::move(err_); }
  // The value; reaching for it when there is none (an error alone) stops the program with the
  // error's text, a programming error like a transform on too-short rows.
  T& value() & { return checked(); }
  const T& value() const& { return checked(); }
  T&& value() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }
  // The value, when there is one, moved out.
  std::optional<T> release() && { return std::move(value_); }

 private:
  T& checked() {
    if (!value_) NoValue(err_);
    return *value_;
  }
  const T& checked() const {
    if (!value_) NoValue(err_);
    return *value_;
  }

  std::optional<T> value_;
  E err_;
};

// printf-style formatting for error texts and messages.
std::string Sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Stops the program: a condition only a programming error can cause. Writes msg and a line
// feed to standard error and exits with status 2.
[[noreturn]] void Panic(std::string_view msg);

// Stops the program when memory runs out: writes "out of memory" and a line feed to standard
// error and exits with status 2. It allocates nothing and runs no destructors, so that it can be
// called from inside an allocator that cannot report the failure to its caller.
[[noreturn]] void OutOfMemory();

// Makes std::terminate end the program with OutOfMemory when the exception it was called for is
// std::bad_alloc: one that no handler catches, or one thrown by a destructor that allocates while
// the stack unwinds after an earlier bad_alloc. Any other cause goes to the previous handler.
void OutOfMemoryOnTerminate();

}  // namespace dkgvec::errors

#define DKGVEC_CONCAT_INNER(a, b) a##b
#define DKGVEC_CONCAT(a, b) DKGVEC_CONCAT_INNER(a, b)

// Returns the error of a Result-valued expression, else binds its value.
#define DKGVEC_TRY_ASSIGN(decl, expr) \
  DKGVEC_TRY_ASSIGN_IMPL(DKGVEC_CONCAT(try_result_, __LINE__), decl, expr)
#define DKGVEC_TRY_ASSIGN_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return tmp.error();            \
  decl = std::move(tmp).value()

// Returns an Error-valued expression when it is set.
#define DKGVEC_TRY(expr)                                            \
  do {                                                              \
    if (::dkgvec::errors::Error try_err_ = (expr)) return try_err_; \
  } while (0)
