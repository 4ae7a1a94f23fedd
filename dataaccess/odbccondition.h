// One condition of the query description: the field on the left, the
// operator, and either a value text or a second field (a join between two
// tables). The conjunction joins it to the condition before; the level opens
// and closes parentheses. Texts are written into the SQL exactly as given,
// so a value that comes from outside must already be a SQL literal.
#pragma once

#include <cstdint>

#include "foundation/xstring.h"

class ODBCField;

class ODBCCondition {
 public:
  // A value condition.
  ODBCCondition(const XString& conjunction, ODBCField* field, const XString& op,
                const XString& value, int32_t level);
  // A field-to-field condition, at level 0.
  ODBCCondition(const XString& conjunction, ODBCField* field, const XString& op,
                ODBCField* secondField);
  virtual ~ODBCCondition() = default;

  XString conjunction;     // "AND", "OR" or a text such as "AND ("
  ODBCField* field;        // not owned, never null
  XString op;              // "=", "IS", "IS NOT ", ">=", ...
  ODBCField* secondField;  // not owned; null for a value condition
  XString value;           // empty for a field-to-field condition
  int32_t level;
};

// The SQL text literal of a value that comes from outside (a parameter, a
// value read from the source): the text between single quotes with every
// single quote inside doubled, so the value can never end the literal and
// add SQL of its own.
XString SqlTextLiteral(const XString& text);
