// Four-part version numbers packed into one 32-bit value (5, 5, 6 and 16
// bits from the top, so packed values compare like the versions), and the
// name of the running Windows version.
#pragma once

#include <cstdint>

#include "foundation/xstring.h"

// "a.b.c.d" packed; missing parts are 0 and each part is cut to its width.
uint32_t ParseVersion(const char* text);
// The four parts joined by '.': "7.5.0.0".
XString FormatVersion(uint32_t packed);

// Windows version codes.
enum : int32_t {
  kOSWindows = 1,
  kOSWindows95 = 2,
  kOSWindows98 = 3,
  kOSWindowsNT = 4,
  kOSWindows2000 = 5,
  kOSWindows2003 = 6,
  kOSWindowsME = 7,
  kOSWindowsXP = 8,
  kOSWindowsVista = 9,
};

// The code for a platform id (1 Windows 9x, 2 NT) and version; 1 for
// anything unknown.
int32_t OSVersionCode(int32_t platformId, int32_t major, int32_t minor);
// The code of the running system; 1 when it reports no Windows version.
int32_t DetectOSVersion();
// The name of a code; "Windows" for an unknown one.
const char* OSName(int32_t code);
// The name of the running Windows version, detected on the first call.
const char* GetOSName();
