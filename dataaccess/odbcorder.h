// One sort field of the query description, and an explicit join entry
// (whose text the builder writes after the FROM list). Owned by the
// description; the field is not.
#pragma once

#include "foundation/xstring.h"

class ODBCField;

class ODBCOrder {
 public:
  explicit ODBCOrder(ODBCField* sortField, bool sortDescending = false)
      : field(sortField), descending(sortDescending) {}
  virtual ~ODBCOrder() = default;

  ODBCField* field;  // not owned
  bool descending;
};

class ODBCJoin {
 public:
  explicit ODBCJoin(const XString& joinText) : text(joinText) {}
  virtual ~ODBCJoin() = default;

  XString text;  // e.g. "INNER JOIN Contacts c ON d.ID = c.ID"
};
