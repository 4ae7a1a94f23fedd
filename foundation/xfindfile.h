// Walks the entries of one folder whose names match a wildcard pattern
// ('*' any run, '?' one character, letters in either case; "*.*" matches
// every name). Files always come through; sub-folders only with the
// kFindFolders filter bit, and never those whose names start with '.'.
// A symbolic link is reported as a file, whatever it points at.
#pragma once

#include <cstdint>

#include "foundation/xpath.h"
#include "foundation/xstring.h"

struct PDir;

class XFindFile {
 public:
  static constexpr int32_t kFindFiles = 1;
  static constexpr int32_t kFindFolders = 0x10;
  // Attribute bits handed out by Next, as Windows numbers them.
  static constexpr uint32_t kAttrReadOnly = 0x01;
  static constexpr uint32_t kAttrDirectory = 0x10;
  static constexpr uint32_t kAttrNormal = 0x80;

  // The folder goes through XPath::Set (and may raise as it does).
  XFindFile(const char* pattern, const char* folder, int32_t filter);
  ~XFindFile();
  XFindFile(const XFindFile&) = delete;
  XFindFile& operator=(const XFindFile&) = delete;

  // Spec = folder text + pattern; call before First.
  void BuildSpec();
  // Starts the search on the folder-and-pattern text: false when no entry
  // comes through.
  // A file entry gives folder + name, a sub-folder the folder path of it;
  // attributes, when given, gets the entry's kAttr bits.
  bool First(XPath& out, uint32_t* attributes = nullptr);
  // The next entry that comes through, or false at the end of the folder.
  bool Next(XPath& out, uint32_t* attributes = nullptr);

  const XString& Spec() const { return spec_; }

  static bool Matches(const char* pattern, const char* name);

 private:
  void CloseSearch();

  XPath folder_;
  XString pattern_;
  XString spec_;
  XString specPattern_;
  int32_t filter_;
  PDir* search_ = nullptr;
};
