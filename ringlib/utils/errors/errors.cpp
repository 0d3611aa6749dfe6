/*
 * Builds error texts and ends the program when it cannot go on. Wrap and Prefix make a new Error
 * around the same cause pointer, so Is keeps working however often the text grows. The stopping
 * functions write to standard error and exit with status 2, and the terminate handler leads a
 * std::bad_alloc to the same end.
 */
#include "ringlib/utils/errors/errors.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace dkgvec::errors {

Error Error::Wrap(std::string_view context) const {
  std::string t = text_;
  t += ": ";
  t += context;
  return Error(std::move(t), cause_);
}

Error Error::Prefix(std::string_view prefix) const {
  std::string t(prefix);
  t += text_;
  return Error(std::move(t), cause_);
}

std::string Sprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The measuring call below uses up ap, so the formatting call needs its own copy.
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The extra byte is for the terminating null, which lands on the string's own.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

void Panic(std::string_view msg) {
  std::fwrite(msg.data(), 1, msg.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(2);
}

void NoValue(const Error& err) {
  Panic("errors: value() of a Result that holds no value, only the error \"" + err.Text() + "\"");
}

void OutOfMemory() {
  static constexpr char kText[] = "out of memory\n";
  std::fwrite(kText, 1, sizeof(kText) - 1, stderr);
  std::fflush(stderr);
  std::_Exit(2);
}

namespace {
std::terminate_handler previousTerminate = nullptr;

[[noreturn]] void onTerminate() {
  // Rethrowing is how the handler learns the type of the exception; anything but bad_alloc falls
  // through to the previous handler.
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    } catch (...) {
    }
  }
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}
}  // namespace

void OutOfMemoryOnTerminate() {
  const std::terminate_handler previous = std::set_terminate(onTerminate);
  // On a second call the previous handler is onTerminate itself; storing it would make the handler
  // call itself without end.
  if (previous != onTerminate) previousTerminate = previous;
}

}  // namespace dkgvec::errors
