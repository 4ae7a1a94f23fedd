// A file of one tag per line with name="value" attributes under a single root
// element: enough XML for the run-state file, read tag by tag and written
// line by line. Not an XML parser: comments, text content and tags spread over
// several lines are not recognised. Owns its text file.
#pragma once

#include <memory>

#include "foundation/xpath.h"
#include "foundation/xstring.h"
#include "foundation/xtextfile.h"

class XXmlFile {
 public:
  XXmlFile();
  ~XXmlFile();
  XXmlFile(const XXmlFile&) = delete;
  XXmlFile& operator=(const XXmlFile&) = delete;

  // Opens an existing file for reading (raising as XFile::Open does; nothing
  // is created) and reads the first tag and the rest of its line. True when that tag is the root
  // (compared case-sensitively) or the root name is empty; false when there is no tag.
  bool OpenRoot(const XPath& path, const char* rootName);
  // OpenRoot by the system's own name of the file (XFile::OpenReadUtf8).
  bool OpenRootUtf8(const char* utf8Path, const char* rootName);
  // The next tag name; closing tags and declarations are skipped. False at
  // the end of the file and at a line with no tag.
  bool ReadTag(XString& name);
  // The next attribute of the current tag, references such as &amp;, &#10;
  // and &#x20AC; resolved to their Windows-1252 bytes. False when the tag has
  // no more. Raises for a reference to a character without a Windows-1252
  // code and for one to NUL. After the last one the caller skips the rest
  // of the line (XTextFile::SkipRestOfLine).
  bool ReadAttribute(XString& name, XString& value);

  // Opens for writing (created or truncated, folders created) and writes the
  // root's start tag line.
  void WriteStartTag(const XPath& path, const char* tag);
  // The root's start tag line, into the file as it is already open.
  void WriteStartTag(const char* tag);
  void WriteTagOpen(const char* tag);
  // Writes name="value" after a blank; &, ", <, >, CR and LF are written as
  // references so that every value reads back as it was.
  void WriteAttribute(const char* name, const char* value);
  void WriteEndTag(const char* tag);

  // For the caller's own closing text ("/>" and the line end) and line skips.
  XTextFile& File() { return *file_; }

 private:
  // Reads the first tag of the file just opened (OpenRoot).
  bool ReadRoot(const char* rootName);

  std::unique_ptr<XTextFile> file_;
};
