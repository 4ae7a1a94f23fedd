// One source table of the query description: what the FROM list writes, the
// table's own name (which the existence probes receive) and the alias that
// qualifies its fields. Owned by the description.
#pragma once

#include "dataaccess/dataaccesstable.h"
#include "foundation/xstring.h"

class ODBCTable : public DataAccessTable {
 public:
  // The FROM text is the name. An empty alias becomes the FROM text.
  ODBCTable(const XString& name, const XString& alias);
  // The FROM text is the source text (a sub-select or a qualified name).
  ODBCTable(const XString& source, const XString& name, const XString& alias);

  const XString& GetName() const override { return fromText; }

  XString fromText;
  XString name;
  XString alias;
};
