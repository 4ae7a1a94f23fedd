/*
 * Packs dotted version text into 32 bits and back, and names the running Windows version. Parsing
 * and formatting share one table of shifts and masks, which keeps them inverse to each other. For
 * the name, the platform layer's id, major and minor number become a code and the code becomes
 * text; a combination not listed ends as plain "Windows".
 */
#include "foundation/xversion.h"

#include <cstdlib>
#include <cstring>

#include "platform/posversion.h"

namespace {

struct Field {
  uint32_t shift;
  uint32_t mask;
};

// Row i serves part i. The fields fill the word without overlap, so the parts can be joined with
// |.
const Field kFields[4] = {{27, 0x1F}, {22, 0x1F}, {16, 0x3F}, {0, 0xFFFF}};

// atoi's reading without its undefined overflow: the low bits survive the
// mask either way.
uint32_t ReadPart(const char* text) {
  // Reading stops at the dot, and a part without digits gives 0.
  return static_cast<uint32_t>(std::strtoll(text, nullptr, 10));
}

}  // namespace

uint32_t ParseVersion(const char* text) {
  if (!text) return 0;
  uint32_t packed = 0;
  const char* part = text;
  for (const Field& field : kFields) {
    // The mask must come before the shift, or an oversized part would spill into the field above:
    // a second part of 33 becomes 33 & 31 = 1.
    packed |= (ReadPart(part) & field.mask) << field.shift;
    const char* dot = std::strchr(part, '.');
    if (!dot) break;
    part = dot + 1;
  }
  return packed;
}

XString FormatVersion(uint32_t packed) {
  long parts[4];
  for (int i = 0; i < 4; ++i) {
    parts[i] = static_cast<long>((packed >> kFields[i].shift) & kFields[i].mask);
  }
  XString text;
  text.Format(50, "%ld.%ld.%ld.%ld", parts[0], parts[1], parts[2], parts[3]);
  return text;
}

int32_t OSVersionCode(int32_t platformId, int32_t major, int32_t minor) {
  if (platformId == 1) {
    if (major != 4) return kOSWindows;
    switch (minor) {
      case 0:
        return kOSWindows95;
      case 10:
        return kOSWindows98;
      case 90:
        return kOSWindowsME;
      default:
        return kOSWindows;
    }
  }
  if (platformId == 2) {
    // The minor number is not looked at, so 6.1 and 6.3 also give Vista.
    if (major == 6) return kOSWindowsVista;
    if (major == 5) {
      switch (minor) {
        case 0:
          return kOSWindows2000;
        case 1:
          return kOSWindowsXP;
        case 2:
          return kOSWindows2003;
        default:
          return kOSWindows;
      }
    }
    if (major <= 4) return kOSWindowsNT;
    return kOSWindows;
  }
  return kOSWindows;
}

int32_t DetectOSVersion() {
  int32_t platformId = 0, major = 0, minor = 0;
  if (!POSVersionInfo(&platformId, &major, &minor)) return kOSWindows;
  return OSVersionCode(platformId, major, minor);
}

const char* OSName(int32_t code) {
  switch (code) {
    case kOSWindows95:
      return "Windows 95";
    case kOSWindows98:
      return "Windows 98";
    case kOSWindowsNT:
      return "Windows NT";
    case kOSWindows2000:
      return "Windows 2000";
    case kOSWindows2003:
      return "Windows 2003";
    case kOSWindowsME:
      return "Windows ME";
    case kOSWindowsXP:
      return "Windows XP";
    case kOSWindowsVista:
      return "Windows Vista";
    default:
      return "Windows";
  }
}

const char* GetOSName() {
  // Detected once; the answer cannot change while the process runs.
  static const int32_t code = DetectOSVersion();
  return OSName(code);
}
