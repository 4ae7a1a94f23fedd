// The one exception type of the program's own code: a message, a code (a
// Windows or SQLite error code where one applies, else 0) and an optional
// secondary text that subclasses such as the SQLite errors fill in.
#pragma once

#include <cstdint>
#include <exception>

class XException : public std::exception {
 public:
  XException(const char* message, int32_t code);
  XException(const XException& other);
  XException& operator=(const XException& other);
  ~XException() override;

  const char* what() const noexcept override;
  int32_t Code() const { return code_; }
  // Null in a plain XException.
  const char* Secondary() const { return secondary_; }

 protected:
  // Replaces the secondary text by an owned copy (null clears it).
  void SetSecondary(const char* text);

 private:
  char* message_ = nullptr;
  int32_t code_ = 0;
  int32_t code2_ = 0;  // always 0; kept for the layout callers expect
  char* secondary_ = nullptr;
};

// Formats printf-style into one process-wide 1025-byte buffer (the text is cut
// at 1024 characters) and throws it as XException with the code.
[[noreturn]] void ThrowError(int32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Raises XException "Stopped by signal %d." once SIGTERM or SIGINT has
// arrived; called at the safe points of the work (rows, tables, commits), so
// a stopped run ends through the same failure path as any other.
void ThrowIfStopped();
