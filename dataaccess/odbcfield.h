// One selected field of the query description: its table, its column name
// and its position in the SELECT list, by which a row's value is read. Owned
// by the description; output columns and the engine only refer to it, and
// only until the description is cleared.
#pragma once

#include <cstdint>

#include "foundation/xstring.h"
#include "writer/dataaccessfield.h"

class ODBCTable;

class ODBCField final : public DataAccessField {
 public:
  ODBCField(ODBCTable* table, const XString& name, int32_t ordinal);

  const XString& GetName() const override { return name; }

  ODBCTable* table;  // not owned; a table of the same description
  XString name;
  // When set, the SELECT list writes " as " and this text after the field,
  // and ORDER BY writes it in place of the qualified name.
  XString outputAlias;
  int32_t ordinal;  // position in the SELECT list, from 0
  // When the prefix is set, the field is written as "prefix field)" or, with
  // a suffix, "prefix field suffix" (a function call around the column).
  XString prefix;
  XString suffix;
};
