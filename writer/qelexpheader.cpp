/*
 * Formats one table entry as text and owns the heap-allocated field objects behind its column
 * names. AddField fills the vector, WriteHeader reads it back through FieldName, and DeleteFields
 * or the destructor frees it.
 */
#include "writer/qelexpheader.h"

#include "foundation/xfile.h"

QelExpHeader::QelExpHeader(const XString& title, const XString& dataFileName)
    : title_(title), dataFileName_(dataFileName), fields_(5) {}

QelExpHeader::~QelExpHeader() { fields_.DeleteAll(); }

void QelExpHeader::AddField(const XString& name) {
  QelExpHeaderField* field = new QelExpHeaderField(name);
  try {
    // Until Add succeeds the vector does not own the field, so a throw has to free it here.
    fields_.Add(field);
  } catch (...) {
    delete field;
    throw;
  }
}

void QelExpHeader::DeleteFields() { fields_.DeleteAll(); }

const XString& QelExpHeader::FieldName(int32_t index) const {
  // Static because the method returns a reference, which must stay valid after the call.
  static const XString kNone;
  const QelExpHeaderField* field = static_cast<const QelExpHeaderField*>(fields_.At(index));
  return field ? field->name : kNone;
}

void QelExpHeader::WriteHeader(XFile& file) const {
  file.WriteString("// ");
  file.WriteString(title_);
  file.WriteString("\r\n");
  for (int32_t i = 0; i < fields_.Count(); ++i) {
    if (i > 0) file.WriteString("\t");
    file.WriteString(FieldName(i));
  }
  file.WriteString("\r\n");
}

void QelExpHeader::WriteInclude(XFile& file) const {
  file.WriteString("#include \"");
  file.WriteString(dataFileName_);
  file.WriteString("\"\r\n");
}

void QelExpHeader::WriteSafeInclude(XFile& file) const {
  file.WriteString("#safeinclude \"");
  file.WriteString(dataFileName_);
  file.WriteString("\"\r\n");
}
