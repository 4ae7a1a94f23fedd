// One table entry of the header file: the table's title, the name of its
// data file and its column names in the order they were declared. The
// writer owns its headers; a header owns its field names.
#pragma once

#include <cstdint>

#include "foundation/xobject.h"
#include "foundation/xstring.h"
#include "foundation/xvector.h"

class XFile;

class QelExpHeaderField : public XObject {
 public:
  explicit QelExpHeaderField(const XString& fieldName) : name(fieldName) {}

  XString name;
};

class QelExpHeader : public XObject {
 public:
  QelExpHeader(const XString& title, const XString& dataFileName);
  ~QelExpHeader() override;
  QelExpHeader(const QelExpHeader&) = delete;
  QelExpHeader& operator=(const QelExpHeader&) = delete;

  // Appends a column name; names keep the order they were added in.
  void AddField(const XString& name);
  // Deletes every column name.
  void DeleteFields();

  // Each writes straight into a file open for writing and raises the file's
  // "Error writing to file: %s".
  // "// " + title, CR LF, the names joined by TAB, CR LF.
  void WriteHeader(XFile& file) const;
  // "#include \"" + data-file name + "\"" CR LF.
  void WriteInclude(XFile& file) const;
  // "#safeinclude \"" + data-file name + "\"" CR LF.
  void WriteSafeInclude(XFile& file) const;

  const XString& Title() const { return title_; }
  const XString& DataFileName() const { return dataFileName_; }
  bool IncludeSafely() const { return includeSafely_; }
  int32_t FieldCount() const { return fields_.Count(); }
  // The name at index; "" when out of range.
  const XString& FieldName(int32_t index) const;

 private:
  XString title_;
  XString dataFileName_;
  bool includeSafely_ = false;  // nothing sets it
  XVector fields_;              // QelExpHeaderField
};
