// The foundation's own small logging interface and its level filter. The
// program's logging goes through the log manager of the framework; these
// classes belong to the library's interface and serve its file logger.
#pragma once

#include <cstdarg>
#include <cstdint>

// Levels, lowest first.
enum XLogLevel : int32_t {
  kLogProprietary = 0,
  kLogVerbose = 1,
  kLogDebug = 2,
  kLogTime = 3,
  kLogInfo = 4,
  kLogProgress = 5,
  kLogNote = 6,
  kLogWarning = 7,
  kLogError = 8,
  kLogFatal = 9,
  kLogNone = 10,
};

// "Proprietary" to "None"; "Unknown" for any other value.
const char* LogLevelName(int32_t level);

class ILog {
 public:
  virtual ~ILog() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool HasFile() const = 0;
  // Each gives the message as logged.
  virtual const char* Log(int32_t level, const char* message) = 0;
  virtual const char* LogF(int32_t level, const char* pattern, ...)
      __attribute__((format(printf, 3, 4))) = 0;
  virtual const char* LogV(int32_t level, const char* pattern, va_list arguments) = 0;
};

// Writes messages at or above the write level and raises XException (the
// message, code 0) for those at or above the throw level, after writing.
class XLog : public ILog {
 public:
  // Calls Stop.
  void Start() override;
  void Stop() override;
  const char* Log(int32_t level, const char* message) override;
  // Print into one process-wide buffer of 2049 bytes (cut to 2048
  // characters), then Log; the result is that buffer.
  const char* LogF(int32_t level, const char* pattern, ...) override
      __attribute__((format(printf, 3, 4)));
  const char* LogV(int32_t level, const char* pattern, va_list arguments) override;

  virtual void Write(int32_t level, const char* message) = 0;

  int32_t WriteLevel() const { return writeLevel_; }
  void SetWriteLevel(int32_t level) { writeLevel_ = level; }
  int32_t ThrowLevel() const { return throwLevel_; }
  void SetThrowLevel(int32_t level) { throwLevel_ = level; }

 protected:
  int32_t writeLevel_ = kLogInfo;
  int32_t throwLevel_ = kLogFatal;
};
