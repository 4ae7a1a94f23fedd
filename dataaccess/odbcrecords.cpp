/*
 * Fills in the tables, fields and conditions that make up a query description, and writes text as
 * an SQL literal. The constructors only store what they are given, so a field or condition keeps
 * bare pointers that must stay valid while it is in use.
 */
#include "dataaccess/odbccondition.h"

#include <string>

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"

ODBCTable::ODBCTable(const XString& tableName, const XString& tableAlias)
    : fromText(tableName), name(tableName), alias(tableAlias.IsEmpty() ? tableName : tableAlias) {}

ODBCTable::ODBCTable(const XString& source, const XString& tableName, const XString& tableAlias)
    : fromText(source), name(tableName), alias(tableAlias.IsEmpty() ? source : tableAlias) {}

ODBCField::ODBCField(ODBCTable* fieldTable, const XString& fieldName, int32_t fieldOrdinal)
    : table(fieldTable), name(fieldName), ordinal(fieldOrdinal) {}

// A null secondField tells this form, which compares with text, from the one below, which compares
// with another field.
ODBCCondition::ODBCCondition(const XString& joinWord, ODBCField* leftField,
                             const XString& comparison, const XString& rightValue, int32_t nesting)
    : conjunction(joinWord),
      field(leftField),
      op(comparison),
      secondField(nullptr),
      value(rightValue),
      level(nesting) {}

ODBCCondition::ODBCCondition(const XString& joinWord, ODBCField* leftField,
                             const XString& comparison, ODBCField* rightField)
    : conjunction(joinWord), field(leftField), op(comparison), secondField(rightField), level(0) {}

// Doubling each quote keeps it from ending the literal: O'Brien becomes 'O''Brien', and empty text
// becomes ''.
XString SqlTextLiteral(const XString& text) {
  std::string literal("'");
  for (const char* p = text.Text(); *p; ++p) {
    literal += *p;
    if (*p == '\'') literal += '\'';
  }
  literal += '\'';
  return XString(literal.c_str());
}
