/*
 * Forwards the options to ODBCDataAccess and defines the destructor out of line.
 */
#include "engine/odbcexpenginebase.h"

ODBCExpEngineBase::ODBCExpEngineBase(ODBCOptions options) : ODBCDataAccess(options) {}

ODBCExpEngineBase::~ODBCExpEngineBase() = default;
