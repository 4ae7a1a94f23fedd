// The last data-access layer of the task object: it closes the chain of the
// ODBC data-access classes below the engine and adds nothing of its own, so
// that the engine depends on one named base.
#pragma once

#include "dataaccess/odbcdataaccess.h"

class ODBCExpEngineBase : public ODBCDataAccess {
 public:
  // Raises what the ODBCDataAccess constructor raises.
  explicit ODBCExpEngineBase(ODBCOptions options);
  ~ODBCExpEngineBase() override;
};
