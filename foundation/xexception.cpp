/*
 * Carries an error as text and code from the place of failure to whoever catches it. Each
 * XException owns heap copies of its texts, so the shared buffer that ThrowError formats into can
 * be reused once the exception is built.
 */
#include "foundation/xexception.h"

#include "platform/psignal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null when the heap refuses the copy; what() then gives "" rather than
// letting the exception itself fail.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// Shared by the whole process: the system raises from one thread only.
char gErrorText[1025];

}  // namespace

XException::XException(const char* message, int32_t code)
    : message_(CopyText(message ? message : "")), code_(code), code2_(0) {}

XException::XException(const XException& other)
    : std::exception(other),
      message_(CopyText(other.message_)),
      code_(other.code_),
      code2_(other.code2_),
      secondary_(CopyText(other.secondary_)) {}

XException& XException::operator=(const XException& other) {
  if (&other == this) return *this;
  // Both copies are made before the old texts are freed. CopyText does not throw, so a refused
  // copy leaves a null text, not a half-assigned object.
  char* message = CopyText(other.message_);
  char* secondary = CopyText(other.secondary_);
  std::free(message_);
  std::free(secondary_);
  message_ = message;
  secondary_ = secondary;
  code_ = other.code_;
  code2_ = other.code2_;
  return *this;
}

XException::~XException() {
  std::free(message_);
  std::free(secondary_);
}

const char* XException::what() const noexcept { return message_ ? message_ : ""; }

void XException::SetSecondary(const char* text) {
  // Copied before the free, so text may point into the present secondary text.
  char* copy = CopyText(text);
  std::free(secondary_);
  secondary_ = copy;
}

void ThrowError(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int printed = format ? std::vsnprintf(gErrorText, sizeof gErrorText, format, args) : 0;
  va_end(args);
  // A null format, an empty result or a formatting error all give an empty message, not the text
  // of an earlier error.
  if (printed <= 0) gErrorText[0] = 0;
  throw XException(gErrorText, code);
}

void ThrowIfStopped() {
  if (int signal = StopSignal()) ThrowError(0, "Stopped by signal %d.", signal);
}
