/*
 * Fills an output column's members, gives it a name even when it has no field, and deletes a
 * vector's columns without deleting the fields they point to.
 */
#include "writer/exportcolumn.h"

#include "writer/dataaccessfield.h"

ExportColumn::ExportColumn(DataAccessField* sourceField, const XString& defaultText,
                           ExportValueGetter valueGetter, ExportColumnCommand columnCommand)
    : field(sourceField), defaultValue(defaultText), getter(valueGetter), command(columnCommand) {}

XString ExportColumn::FieldName() const {
  if (!field) return XString("**Blank FieldName**");
  return field->GetName();
}

void DeleteColumns(XVector* columns) {
  // ExportColumn derives from XObject alone, so the vector can delete it.
  if (columns) columns->DeleteAll();
}
