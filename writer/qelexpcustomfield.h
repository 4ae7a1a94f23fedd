// Custom fields: extra fields the importer places on the screen its
// directive word chooses ("#customschoolfield", "#customgradefield", ...).
// A list keeps them in declaration order, refuses a second field of a name,
// writes their directive lines into the header file and can write a
// definition file of its own. A list owns its fields.
#pragma once

#include <cstdint>

#include "foundation/xobject.h"
#include "foundation/xpath.h"
#include "foundation/xstring.h"
#include "foundation/xvector.h"
#include "writer/qelexpheader.h"

class XFile;

class QelExpCustomField : public XObject {
 public:
  // Null texts are taken as "".
  QelExpCustomField(const char* name, const char* title, const char* directive, const char* format);

  // ["//"] directive "name" "title" "format" CR LF, each value with its
  // double quotes, CRs and LFs removed so the line keeps exactly three
  // quoted values.
  void WriteLine(XFile& file, bool asComment) const;

  XString name;
  XString title;
  XString directive;
  XString format;
  bool commented = true;
};

class QelExpCustomFieldList : public XVector {
 public:
  QelExpCustomFieldList(const char* fileName, const char* headerTitle,
                        const char* headerDataFileName);
  ~QelExpCustomFieldList() override;

  // Adds a field unless one of that name is there (the first declaration
  // wins); true when added.
  bool AddField(const char* name, const char* title, const char* directive, const char* format);
  // The field at index, or null.
  QelExpCustomField* Field(int32_t index) const;

  // Every field's directive line without "//": the header file's custom
  // field section.
  void WriteFields(XFile& file) const;
  // The list's entry of the header file: "// " + title, the include line of
  // the list's file and an empty line; nothing when the list is empty.
  void WriteInclude(XFile& file) const;
  // The definition file at the path, unless a file is there already (it is
  // left as it was). A path ending in ".yde" gets the instructions of a
  // definition file and is not written without a field that has a
  // directive; any other path gets the listing of directive words. Written
  // under a temporary name, so a failure leaves no file behind.
  void WriteFile(const XPath& path) const;

  QelExpHeader& Header() { return header_; }
  const QelExpHeader& Header() const { return header_; }
  const XString& FileName() const { return fileName_; }

 private:
  XVector names_;  // one XString per field, sorted for the duplicate check
  QelExpHeader header_;
  XString fileName_;
};
