/*
 * Filters messages by two thresholds; LogF and LogV print into one shared buffer and pass it to
 * Log, so their result lasts only until the next formatted message.
 */
#include "foundation/xlog.h"

#include <cstdio>

#include "foundation/xexception.h"

namespace {

char g_logBuffer[2049];

}  // namespace

const char* LogLevelName(int32_t level) {
  static const char* const kNames[] = {
      "Proprietary", "Verbose", "Debug", "Time",  "Info", "Progress",
      "Note",        "Warning", "Error", "Fatal", "None",
  };
  // Guards the table index; kLogNone, 10, is the last of the 11 names.
  if (level < kLogProprietary || level > kLogNone) return "Unknown";
  return kNames[level];
}

void XLog::Start() { Stop(); }

void XLog::Stop() {}

const char* XLog::Log(int32_t level, const char* message) {
  // Writing comes first, so a message that raises is still logged, provided it reaches the write
  // level.
  if (level >= writeLevel_) Write(level, message);
  if (level >= throwLevel_) throw XException(message, 0);
  return message;
}

const char* XLog::LogF(int32_t level, const char* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  // The buffer is filled before Log can raise, so the list ends here too.
  std::vsnprintf(g_logBuffer, sizeof g_logBuffer, pattern, arguments);
  va_end(arguments);
  return Log(level, g_logBuffer);
}

const char* XLog::LogV(int32_t level, const char* pattern, va_list arguments) {
  std::vsnprintf(g_logBuffer, sizeof g_logBuffer, pattern, arguments);
  return Log(level, g_logBuffer);
}
