// The database types a data-access object can talk to, and their dialect in
// one table: a type selects its display name, the connection string built
// from the run's data source, user and password, the SQL literal of a date,
// the existence probes and the schema query. The engine always uses Access;
// the other types keep their historic numbers. The table is static: the
// rows it hands out live as long as the program.
#pragma once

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

// ---- The rows of the table ----

// How a connection string is made.
enum DBConnectionKind : uint8_t {
  kConnectionNone,    // the type has none
  kConnectionFixed,   // head alone
  kConnectionPlain,   // head, data source, afterSource, user, password, tail
  kConnectionServer,  // the server form: the data source may name the database after a ';'
};

// How the plain form adds the user and the password.
enum DBLoginParts : uint8_t {
  kLoginNone,      // not at all
  kLoginGiven,     // key + value unless the value is null (an empty one still counts)
  kLoginNonEmpty,  // key + value only when the value is non-empty
  kLoginAlways,    // key + value, a null value as empty
};

struct DBConnectionForm {
  DBConnectionKind kind;
  const char* head;
  const char* afterSource;
  DBLoginParts login;
  const char* userKey;
  const char* passwordKey;
  const char* tail;
};

// How a date literal is made.
enum DBDateKind : uint8_t {
  kDateNone,          // the type has none: DBTypeDateLiteral raises
  kDateFramed,        // before + the day by format + after
  kDateWriterFormat,  // the day by the writer's date format, nothing around it
  kDateDayNumber,     // the number of days since 1800-12-28
};

struct DBDateForm {
  DBDateKind kind;
  const char* before;
  const char* format;
  const char* after;
  bool framesNullDay;      // a null day still gets before and after; else ""
  const char* bareFormat;  // non-null: the form without quotes, when asked for
};

// How a probe's rows answer: the query runs, it has a row, or the first
// column of its first row is 1 or more.
enum DBProbeTest : uint8_t { kProbeOpens, kProbeCount, kProbeFirstValue };

// How a probe text takes its names, bit by bit.
enum : uint8_t {
  kProbeColumnFirst = 0x01,   // the column fills the first "%s", the table the second
  kProbeQuotesTable = 0x02,   // the table in double quotes when the object quotes table names
  kProbeQuotesColumn = 0x04,  // the column likewise, when it quotes field names
  kProbeTableLiteral = 0x08,  // the table's double quotes become single: it stands as a literal
  // The column's place takes a list of columns, or "*", as well: the columns
  // of a table can be asked together (a select of no rows).
  kProbeColumnList = 0x10,
};

// One probe statement: each "%s" of the pattern takes a name, the table
// first unless the form says otherwise. A null pattern is no statement.
struct DBProbeText {
  const char* pattern;
  DBProbeTest test;
  uint8_t form;
};

enum DBProbeKind : uint8_t {
  kProbeUndefined,   // the type has no probe: asking raises
  kProbeAnswersYes,  // the type asks nothing: everything exists
  kProbeStatement,   // the statements below
};

// The probe of a table, or of a table's column. With a trial, the trial
// runs first and, when it opens, is the probe; else the probe answers.
struct DBTypeProbe {
  DBProbeKind kind;
  DBProbeText probe;
  DBProbeText trial;
};

// Everything the data-access objects decide by database type.
struct DBTypeDialect {
  DBType type;
  const char* name;            // the display name; "" when it has none
  const char* connectionNote;  // logged when its connection string is built, or null
  DBConnectionForm connection;
  DBDateForm date;
  DBTypeProbe tableProbe;
  DBTypeProbe fieldProbe;
  // The table probe while the object's count-once flag is set, which the
  // probe then clears; a null pattern: the type has no such probe.
  DBProbeText countOnceTableProbe;
  const char* schemaQuery;  // the schema log's query; null: the log asks nothing
};

// The row of the type; every value outside 1 to 23 shares the row of 0,
// except those above 23, which have a row of their own.
const DBTypeDialect& DBTypeDialectOf(DBType type);

// ---- What the rows make ----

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
