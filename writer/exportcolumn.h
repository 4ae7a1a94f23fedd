// One output column of the current table: where its value comes from (a
// value getter of the task object, or a command when there is none) and the
// source field it reads. The writer owns its columns; the field is the
// query's.
//
// Value getters and row filters are member operations of the task object,
// usually of a class deeper in the chain than YDEWriter. They are stored as
// pointers to YDEWriter members and called on the task object, so a derived
// operation is passed as
//   static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText)
// (valid because YDEWriter is a single, non-virtual base of every task
// class); a virtual operation still dispatches to the most-derived body.
#pragma once

#include <cstdint>

#include "foundation/xobject.h"
#include "foundation/xstring.h"
#include "foundation/xvector.h"

class DataAccessField;
class YDEWriter;

// The current row's text of one column.
typedef XString (YDEWriter::*ExportValueGetter)();
// Whether the current row goes into the data file.
typedef bool (YDEWriter::*ExportRowFilter)();

// What a column without a value getter writes. Any other value writes
// nothing, not even a separator.
enum ExportColumnCommand : int32_t {
  kColumnNothing = 0,
  kColumnDefaultValue = 1,  // the default value as the next field
  kColumnLineBreak = 2,     // CR LF inside the record; no separator follows
  kColumnHandler = 4,       // YDEWriter::HandleColumnCommand with the field
};

class ExportColumn : public XObject {
 public:
  ExportColumn(DataAccessField* field, const XString& defaultValue, ExportValueGetter getter,
               ExportColumnCommand command);

  // The field's name, or "**Blank FieldName**" for a column without one.
  XString FieldName() const;

  DataAccessField* field;  // not owned; null for a constant column
  XString defaultValue;
  ExportValueGetter getter;  // null: the command decides
  ExportColumnCommand command;
};

// Deletes every ExportColumn of the vector, frees its storage and leaves it
// empty. A null vector does nothing.
void DeleteColumns(XVector* columns);
