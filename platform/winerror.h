// Windows error numbers, the codes the program reports for file failures,
// taken from errno through one table.
#pragma once

#include <cstdint>

enum PWinErrorCode : int32_t {
  kWinErrorFileNotFound = 2,
  kWinErrorPathNotFound = 3,
  kWinErrorTooManyOpenFiles = 4,
  kWinErrorAccessDenied = 5,
  kWinErrorWriteProtect = 19,
  kWinErrorGenFailure = 31,
  kWinErrorSharingViolation = 32,
  kWinErrorFileExists = 80,
  kWinErrorDiskFull = 112,
  kWinErrorFilenameTooLong = 206,
  kWinErrorCantResolveFilename = 1921,
};

// The Windows error for an errno value; 0 for 0.
int32_t PWinError(int err);
// As PWinError, but a missing entry whose folder is missing as well gives
// kWinErrorPathNotFound, as Windows tells the two apart. The path is UTF-8.
int32_t PWinErrorForPath(int err, const char* utf8Path);
