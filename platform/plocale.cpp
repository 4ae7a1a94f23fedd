/*
 * Sets the process's number and character locale once, then gives the calling thread its own copy,
 * which later setlocale calls leave alone.
 */
#include "platform/plocale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <initializer_list>

namespace {

// The calling thread's character set: the process's until it is pinned.
bool IsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool Pin() {
  setlocale(LC_NUMERIC, "C");
  if (!IsUtf8()) {
    for (const char* name : {"C.UTF-8", "C.utf8"}) {
      if (setlocale(LC_CTYPE, name) != nullptr) break;
    }
  }
  // Copied only after the setlocale calls, because the copy captures what they set.
  locale_t pinned = duplocale(LC_GLOBAL_LOCALE);
  if (pinned != nullptr) uselocale(pinned);
  return IsUtf8();
}

}  // namespace

bool UseUtf8TextLocale() {
  static const bool utf8 = Pin();
  return utf8;
}
