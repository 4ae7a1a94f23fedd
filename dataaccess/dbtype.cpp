#include "dataaccess/dbtype.h"


#include "dataaccess/odbcdataaccess.h"
#include "foundation/xexception.h"

namespace {

const char* const kTypeNames[] = {
    "",
    "dBase IV (ODBC)",
    "dBase IV (XBase)",
    "FoxPro (ODBC)",
    "FoxPro (DBF)",
    "MSSQL",
    "MySQL",
    "SQLite",
    "DB2",
    "Access",
    "Postgres",
    "Oracle (ODBC)",
    "Oracle (OLE)",
    "Oracle Microsoft OLE (MSDAORA)",
    "Sybase (OLE)",
    "Sybase ODBC",
    "Progress",
    "Mimer",
    "Informix",
    "Top Speed",
    "Lotus Notes",
    "CA-Datacom",
};

// key + value when the value is given (even when it is empty).
void AppendGiven(XString* text, const char* key, const char* value) {
  if (value == nullptr) return;
  *text += key;
  *text += value;
}

// key + value only when the value is non-empty.
void AppendNonEmpty(XString* text, const char* key, const char* value) {
  if (value == nullptr || *value == '\0') return;
  *text += key;
  *text += value;
}

// "DSN=" D [";UID=" U] [";PWD=" P]: Postgres, Progress and Top Speed.
XString DsnForm(const XString& dataSource, const char* user, const char* password) {
  XString text("DSN=");
  text += dataSource;
  AppendGiven(&text, ";UID=", user);
  AppendGiven(&text, ";PWD=", password);
  return text;
}

// "DSN=" D ";Uid=" U ";Pwd=" P ";": Lotus Notes and CA-Datacom.
XString NotesForm(const XString& dataSource, const char* user, const char* password) {
  XString text("DSN=");
  text += dataSource;
  text += ";Uid=";
  text += user;
  text += ";Pwd=";
  text += password;
  text += ";";
  return text;
}

// The server form: the data source may carry the database after a ';'.
XString SqlServerForm(const XString& dataSource, const char* user, const char* password) {
  const int32_t split = dataSource.Find(';');
  const XString name = dataSource.Left(split);
  XString database;
  if (split < dataSource.Length()) {
    database = dataSource.Mid(split + 1);
    database.Trim();
  }
  XString text("Provider=MSDASQL;Persist Security Info=False;Data Source=");
  text += name;
  if (!database.IsEmpty()) {
    text += ";Database=";
    text += database;
  }
  if (user != nullptr && *user != '\0') {
    text += ";User ID=";
    text += user;
    AppendNonEmpty(&text, ";Password=", password);
  } else {
    text += ";Trusted_Connection=yes";
  }
  text += ";";
  return text;
}

XString Quoted(const XString& inner) {
  XString text("'");
  text += inner;
  text += "'";
  return text;
}

}  // namespace

const char* DBTypeName(DBType type) {
  if (type < 0 || type > kDBTypeCADatacom) return "";
  return kTypeNames[type];
}

bool DBTypeHasConnectionString(DBType type) {
  return type >= kDBTypeDBaseODBC && type <= kDBTypeCADatacom && type != kDBTypeMimer;
}

XString DBTypeConnectionString(DBType type, const XString& dataSource, const char* user,
                               const char* password) {
  XString text;
  switch (type) {
    case kDBTypeDBaseODBC:
      text = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
      text += dataSource;
      text += ";Extended Properties=dBASE IV;";
      break;
    case kDBTypeDBaseXBase:
      text = dataSource;
      break;
    case kDBTypeFoxProODBC:
      text = "Persist Security Info=False;Data Source=";
      text += dataSource;
      text += ";Collating Sequence=machine";
      AppendGiven(&text, ";User ID=", user);
      AppendGiven(&text, ";Password=", password);
      text += ";";
      break;
    case kDBTypeFoxProDBF:
      text = "Provider=VFPOLEDB.1;Data Source=";
      text += dataSource;
      text += ";Collating Sequence=MACHINE";
      break;
    case kDBTypeMSSQL:
      text = SqlServerForm(dataSource, user, password);
      break;
    case kDBTypeMySQL:
      text = "Data Source=";
      text += dataSource;
      text += ";User Id=";
      text += user;
      text += ";Password=";
      text += password;
      text += ";";
      break;
    case kDBTypeSQLite:
      text = "Database=";
      text += dataSource;
      break;
    case kDBTypeDB2:
      text = "DB2OLEDB";
      break;
    case kDBTypeAccess:
      text = "Persist Security Info=False;Data Source=";
      text += dataSource;
      AppendGiven(&text, ";User ID=", user);
      AppendGiven(&text, ";Password=", password);
      break;
    case kDBTypePostgres:
    case kDBTypeProgress:
    case kDBTypeTopSpeed:
      text = DsnForm(dataSource, user, password);
      break;
    case kDBTypeOracleODBC:
    case kDBTypeOracleOLE:
    case kDBTypeOracleMSDAORA:
      text = type == kDBTypeOracleODBC   ? "Data Source="
             : type == kDBTypeOracleOLE ? "Provider=OraOLEDB.Oracle;Data Source="
                                        : "Provider=MSDAORA;Data Source=";
      text += dataSource;
      AppendGiven(&text, ";User ID=", user);
      AppendGiven(&text, ";Password=", password);
      text += ";Persist Security Info=True;";
      break;
    case kDBTypeSybaseOLE:
      text = "Provider=Sybase ASE OLE DB Provider;Data source=";
      text += dataSource;
      AppendGiven(&text, ";User Id=", user);
      AppendGiven(&text, ";Password=", password);
      text += ";";
      break;
    case kDBTypeSybaseODBC:
      text = DsnForm(dataSource, user, password);
      text += ";";
      break;
    case kDBTypeInformix:
      text = "DSN=";
      text += dataSource;
      AppendNonEmpty(&text, ";UID=", user);
      AppendNonEmpty(&text, ";PWD=", password);
      text += ";ISOLATIONLEVEL=1;";
      break;
    case kDBTypeLotusNotes:
    case kDBTypeCADatacom:
      text = NotesForm(dataSource, user, password);
      break;
    default:
      break;
  }
  return text;
}

XString DBTypeDateLiteral(const XDate& day, DBType type, bool bareServerDate,
                          const char* writerDateFormat) {
  XString text;
  switch (type) {
    case kDBTypeDBaseODBC:
    case kDBTypeAccess:
      text = "#";
      text += day.Format("DD-MMM-YYYY");
      text += "#";
      break;
    case kDBTypeDBaseXBase:
      text = day.Format(writerDateFormat != nullptr ? writerDateFormat : "");
      break;
    case kDBTypeFoxProODBC:
    case kDBTypeFoxProDBF:
      text = "{^";
      text += day.Format("YYYY/MM/DD");
      text += "}";
      break;
    case kDBTypeMSSQL:
      text = bareServerDate ? day.Format("YYYYMMDD") : Quoted(day.Format("YYYY-MM-DD"));
      break;
    case kDBTypeMySQL:
    case kDBTypeSQLite:
    case kDBTypeDB2:
    case kDBTypeMimer:
    case kDBTypeProgress:
      text = Quoted(day.Format("yyyy-mm-dd"));
      break;
    case kDBTypePostgres:
      text = day.Format("'MM/DD/YYYY'");
      break;
    case kDBTypeOracleODBC:
    case kDBTypeOracleOLE:
    case kDBTypeOracleMSDAORA: {
      const XString digits = day.Format("'YYYYMMDD'");
      if (!digits.IsEmpty()) {
        text = "TO_DATE( ";
        text += digits;
        text += ", 'YYYYMMDD' )";
      }
      break;
    }
    case kDBTypeSybaseOLE:
    case kDBTypeSybaseODBC:
    case kDBTypeLotusNotes:
      text = Quoted(day.Format("YYYY-MM-DD"));
      break;
    case kDBTypeInformix: {
      const XString date = day.Format("MM/DD/YYYY");
      if (!date.IsEmpty()) {
        text = "TO_DATE(\"";
        text += date;
        text += "\",\"%m/%d/%Y\")";
      }
      break;
    }
    case kDBTypeTopSpeed:
      // Days since 1800-12-28, the day 0 of that product's dates.
      text = XString(static_cast<int>(day.Number() - 73410));
      break;
    case kDBTypeCADatacom:
      text = Quoted(day.Format("yyyymmdd"));
      break;
    default:
      throw XException("DB Type not defined for XODBC::SQLDate yet, feel free to do so.", 0);
  }
  return text;
}

// ---- The object's type ----

XString ODBCDataAccess::GetDBTypeName() { return XString(DBTypeName(dbType_)); }

XString ODBCDataAccess::BuildConnectionString(const XString& dataSource, const char* user,
                                              const char* password) {
  Log(8, "", XString("Build Connection String for: ") + GetDBTypeName());
  if (dbType_ <= kDBTypeUnset) {
    const char* message = "Can't build connection string for unknown database type.";
    Log(8, "", message);
    throw XException(message, 0);
  }
  if (!DBTypeHasConnectionString(dbType_)) {
    const char* message =
        "Database type not yet defined for BuildConnectionString, please define.";
    Log(8, "", message);
    throw XException(message, 0);
  }
  if (dbType_ == kDBTypeDBaseXBase) Log(8, "", DBTypeName(kDBTypeDBaseXBase));
  if (dbType_ == kDBTypeFoxProDBF) Log(8, "", "Build Connection String: Fox Pro DBF Driver");
  return DBTypeConnectionString(dbType_, dataSource, user, password);
}

XString ODBCDataAccess::SQLDate(const XDate& day, DBType type) {
  return DBTypeDateLiteral(day, type == kDBTypeUnset ? dbType_ : type, bareServerDate_,
                           dateFormat_.Text());
}
