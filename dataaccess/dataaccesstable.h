// The data-access layer's view of one source table of the current query,
// independent of the database interface. The query description owns the
// table; holders of a pointer must not keep it past ClearQuery.
#pragma once

#include "foundation/xstring.h"

class DataAccessTable {
 public:
  virtual ~DataAccessTable() = default;
  // The table as the FROM list writes it.
  virtual const XString& GetName() const = 0;
};
