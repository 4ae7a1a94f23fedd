#include "writer/exportcolumn.h"

#include "writer/dataaccessfield.h"

ExportColumn::ExportColumn(DataAccessField* field, const XString& defaultValue,
                           ExportValueGetter getter, ExportColumnCommand command)
    : field(field), defaultValue(defaultValue), getter(getter), command(command) {}

XString ExportColumn::FieldName() const {
  if (!field) return XString("**Blank FieldName**");
  return field->GetName();
}

void DeleteColumns(XVector* columns) {
  // ExportColumn derives from XObject alone, so the vector can delete it.
  if (columns) columns->DeleteAll();
}
