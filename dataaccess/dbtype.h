// The database types a data-access object can talk to. A type selects the
// connection string built from the run's data source, user and password,
// the SQL literal of a date, the existence probes and the schema query. The
// engine always uses Access; the other types keep their historic numbers.
#ifndef DATAACCESS_DBTYPE_H
#define DATAACCESS_DBTYPE_H

#include <cstdint>

#include "foundation/xdate.h"
#include "foundation/xstring.h"

typedef int32_t DBType;

enum : DBType {
  kDBTypeUnset = 0,
  kDBTypeDBaseODBC = 1,
  kDBTypeDBaseXBase = 2,  // a file back end that is not built in: connection and queries do nothing
  kDBTypeFoxProODBC = 3,
  kDBTypeFoxProDBF = 4,
  kDBTypeMSSQL = 5,
  kDBTypeMySQL = 6,
  kDBTypeSQLite = 7,
  kDBTypeDB2 = 8,
  kDBTypeAccess = 9,
  kDBTypePostgres = 10,
  kDBTypeOracleODBC = 11,
  kDBTypeOracleOLE = 12,
  kDBTypeOracleMSDAORA = 13,
  kDBTypeSybaseOLE = 14,
  kDBTypeSybaseODBC = 15,
  kDBTypeProgress = 16,
  kDBTypeMimer = 17,
  kDBTypeInformix = 18,
  kDBTypeTopSpeed = 19,
  kDBTypeLotusNotes = 20,
  kDBTypeCADatacom = 21,
  // Known only to the existence probes.
  kDBTypeUnnamed22 = 22,
  kDBTypeUnnamed23 = 23,
};

// The display name of the type ("Access", "MSSQL", ...); "" for 0, 22, 23
// and every value without a name.
const char* DBTypeName(DBType type);

// Whether the type has a connection string: 1 to 16 and 18 to 21.
bool DBTypeHasConnectionString(DBType type);

// The connection string of the type for the data source, user and password
// (a null user or password leaves its part out; an empty one still adds
// it). The values are inserted as they are; the data-access objects take
// them apart again and never hand the string itself to a driver. "" for a
// type without a connection string.
XString DBTypeConnectionString(DBType type, const XString& dataSource, const char* user,
                               const char* password);

// The SQL literal of the day for the type (1 to 21); the XBase type writes
// the day by writerDateFormat, MSSQL without quotes when bareServerDate is
// set. A null day gives the literal's frame around nothing ("##", "''"), or
// "" for the Oracle and Informix forms. Raises XException (code 0) "DB Type
// not defined for XODBC::SQLDate yet, feel free to do so." for any other type.
XString DBTypeDateLiteral(const XDate& day, DBType type, bool bareServerDate,
                          const char* writerDateFormat);

#endif  // DATAACCESS_DBTYPE_H
