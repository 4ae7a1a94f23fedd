#include "dataaccess/odbccondition.h"

#include <string>

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"

ODBCTable::ODBCTable(const XString& name, const XString& alias)
    : fromText(name), name(name), alias(alias.IsEmpty() ? name : alias) {}

ODBCTable::ODBCTable(const XString& source, const XString& name, const XString& alias)
    : fromText(source), name(name), alias(alias.IsEmpty() ? source : alias) {}

ODBCField::ODBCField(ODBCTable* table, const XString& name, int32_t ordinal)
    : table(table), name(name), ordinal(ordinal) {}

ODBCCondition::ODBCCondition(const XString& conjunction, ODBCField* field, const XString& op,
                             const XString& value, int32_t level)
    : conjunction(conjunction), field(field), op(op), secondField(nullptr), value(value),
      level(level) {}

ODBCCondition::ODBCCondition(const XString& conjunction, ODBCField* field, const XString& op,
                             ODBCField* secondField)
    : conjunction(conjunction), field(field), op(op), secondField(secondField), level(0) {}

XString SqlTextLiteral(const XString& text) {
  std::string literal("'");
  for (const char* p = text.Text(); *p; ++p) {
    literal += *p;
    if (*p == '\'') literal += '\'';
  }
  literal += '\'';
  return XString(literal.c_str());
}
