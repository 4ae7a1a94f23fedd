// The writer's view of one field of the current query: enough to name it in
// trace lines and to hand it to the value getters. The data-access layer's
// query fields derive from it and own their storage; the writer never
// deletes one.
#pragma once

#include "foundation/xstring.h"

class DataAccessField {
 public:
  virtual ~DataAccessField() = default;
  // The column name as the query knows it.
  virtual const XString& GetName() const = 0;
};
