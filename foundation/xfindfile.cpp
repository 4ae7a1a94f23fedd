/*
 * Lists one folder through the platform's directory handle and hands out the entries that match a
 * pattern. BuildSpec joins folder and pattern, First splits that text again and opens the folder,
 * and Next pulls entries until one passes. The handle is released at the end of the listing, by a
 * new First or by the destructor.
 */
#include "foundation/xfindfile.h"

#include "platform/pfile.h"

namespace {

// Bytes outside a to z stay as they are, so accented letters match only in the same case.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

XFindFile::XFindFile(const char* pattern, const char* folder, int32_t filter)
    : pattern_(pattern), filter_(filter) {
  folder_.Set(folder);
}

XFindFile::~XFindFile() { CloseSearch(); }

void XFindFile::CloseSearch() {
  PDirClose(search_);
  // Cleared so that Next after the end returns false and the handle is not closed twice.
  search_ = nullptr;
}

void XFindFile::BuildSpec() {
  spec_ = folder_.Text();
  spec_ += pattern_;
}

bool XFindFile::First(XPath& out, uint32_t* attributes) {
  CloseSearch();
  const char* spec = spec_.Text();
  const char* sep = nullptr;
  for (const char* p = spec; *p; ++p) {
    if (*p == '/') sep = p;
  }
  XString folder;
  if (sep) {
    folder = spec_.Left(static_cast<int32_t>(sep - spec) + 1);
    specPattern_ = sep + 1;
  } else {
    specPattern_ = spec_;
  }
  int32_t error = 0;
  search_ = PDirOpen(folder.Text(), &error);
  if (!search_) return false;
  return Next(out, attributes);
}

bool XFindFile::Next(XPath& out, uint32_t* attributes) {
  if (!search_) return false;
  PDirEntry entry;
  while (PDirNext(search_, &entry)) {
    if (!Matches(specPattern_.Text(), entry.name.c_str())) continue;
    if (!entry.isFolder) {
      out = folder_;
      out.SetFileName(entry.name.c_str());
      if (attributes) *attributes = entry.readOnly ? kAttrReadOnly : kAttrNormal;
      return true;
    }
    // Skips ".", ".." and hidden folders alike.
    if ((filter_ & kFindFolders) && entry.name[0] != '.') {
      out = folder_;
      out.SetFolderName(entry.name.c_str());
      if (attributes) *attributes = kAttrDirectory | (entry.readOnly ? kAttrReadOnly : 0);
      return true;
    }
  }
  CloseSearch();
  return false;
}

bool XFindFile::Matches(const char* pattern, const char* name) {
  // Without this shortcut the dot would be required and "README" would not match.
  if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' && pattern[3] == 0) return true;
  // Greedy match that backtracks to the last '*' on a mismatch.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern && (*pattern == '?' || AsciiUpper(*pattern) == AsciiUpper(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      // The star takes one more character: "*ab" on "aab" fails at the second 'a', restarts there
      // and matches.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}
