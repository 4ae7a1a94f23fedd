#include "platform/pfilereplace.h"

#include <errno.h>
#include <stdio.h>

#include <string>

#include "platform/codepage.h"
#include "platform/winerror.h"

bool PFileReplace(const char* from, const char* to, int32_t* error) {
  std::string osFrom = Win1252ToUtf8(from ? std::string(from) : std::string());
  std::string osTo = Win1252ToUtf8(to ? std::string(to) : std::string());
  if (rename(osFrom.c_str(), osTo.c_str()) != 0) {
    if (error) *error = PWinErrorForPath(errno, osTo.c_str());
    return false;
  }
  if (error) *error = 0;
  return true;
}
