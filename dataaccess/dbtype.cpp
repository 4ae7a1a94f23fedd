/*
 * Turns a database type number into the texts that differ between databases: display name,
 * connection string, date literal, existence probes and schema query. One constant table holds a
 * row per type, written with small maker functions, and DBTypeDialectOf picks the row by index
 * after bringing the number into range. The public functions then follow the row's kind field and
 * join its fragments with the caller's values. Nothing here is changed at run time or talks to a
 * database; probes and schema queries are only stored for whoever reads the row. The table's
 * length and row order are checked while compiling.
 */
#include "dataaccess/dbtype.h"

#include "foundation/xexception.h"

namespace {

// ---- Makers that keep the rows short ----

constexpr DBConnectionForm NoConnection() {
  // The null fields are not read for this kind: DBTypeConnectionString leaves its switch with an
  // empty text.
  return {kConnectionNone, nullptr, nullptr, kLoginNone, nullptr, nullptr, nullptr};
}

// The text is the whole connection string, so data source, user and password have no effect for
// such a type.
constexpr DBConnectionForm Fixed(const char* text) {
  return {kConnectionFixed, text, nullptr, kLoginNone, nullptr, nullptr, nullptr};
}

// The arguments stand in the order they are written out, except that login governs both keys. The
// keys bring their own leading ';', so a part that is left out leaves no stray separator behind.
constexpr DBConnectionForm Plain(const char* head, const char* afterSource, DBLoginParts login,
                                 const char* userKey, const char* passwordKey, const char* tail) {
  return {kConnectionPlain, head, afterSource, login, userKey, passwordKey, tail};
}

constexpr DBConnectionForm Server() {
  return {kConnectionServer, nullptr, nullptr, kLoginNone, nullptr, nullptr, nullptr};
}

// "DSN=" D [";UID=" U] [";PWD=" P] and a tail.
constexpr DBConnectionForm Dsn(const char* tail) {
  return Plain("DSN=", "", kLoginGiven, ";UID=", ";PWD=", tail);
}

// The Oracle rows differ only in the head, which names the provider or none. The tail starts with
// ';' because the password before it ends without one.
constexpr DBConnectionForm OracleForm(const char* head) {
  return Plain(head, "", kLoginGiven, ";User ID=", ";Password=", ";Persist Security Info=True;");
}

// A form without a frame: none, the writer's format or the day number.
constexpr DBDateForm Special(DBDateKind kind) {
  return {kind, nullptr, nullptr, nullptr, false, nullptr};
}

// The null day keeps its frame: "#" + "" + "#" gives "##", as the test of the date literals
// expects.
constexpr DBDateForm Framed(const char* before, const char* format, const char* after) {
  return {kDateFramed, before, format, after, true, nullptr};
}

// A frame that only a day gets: the null day gives "".
constexpr DBDateForm FramedDay(const char* before, const char* format, const char* after) {
  return {kDateFramed, before, format, after, false, nullptr};
}

// The quotes belong to the frame and not to the format, so the null day gives "''". Postgres and
// Oracle put them inside the format instead, which is why their null day leaves none.
constexpr DBDateForm Quoted(const char* format) { return Framed("'", format, "'"); }

// Quoted, or by the bare format when the object asks for dates without quotes.
constexpr DBDateForm QuotedOrBare(const char* format, const char* bareFormat) {
  return {kDateFramed, "'", format, "'", true, bareFormat};
}

// The null pattern is what marks the absence of a statement; the test and form beside it carry no
// meaning.
constexpr DBProbeText NoText() { return {nullptr, kProbeOpens, 0}; }

// Fits a statement that names the table or column itself, since the database refuses to run it
// when the name is unknown.
constexpr DBProbeText Opens(const char* pattern, uint8_t form = 0) {
  return {pattern, kProbeOpens, form};
}

// Fits a catalogue query, which runs for an unknown name too and then gives no row.
constexpr DBProbeText Counts(const char* pattern, uint8_t form = 0) {
  return {pattern, kProbeCount, form};
}

// Fits a COUNT query: it gives one row even when it counts nothing, so neither running nor having
// a row would tell anything, and the value must be looked at.
constexpr DBProbeText FirstValue(const char* pattern, uint8_t form = 0) {
  return {pattern, kProbeFirstValue, form};
}

// Without a second argument the trial has a null pattern, so the probe alone answers.
constexpr DBTypeProbe Probe(DBProbeText probe, DBProbeText trial = NoText()) {
  return {kProbeStatement, probe, trial};
}

// Differs from a statement probe with a null pattern: the kind itself says that asking is an
// error.
constexpr DBTypeProbe NoProbe() { return {kProbeUndefined, NoText(), NoText()}; }

constexpr DBTypeProbe AnswersYes() { return {kProbeAnswersYes, NoText(), NoText()}; }

// ---- Texts that more than one type uses ----

// A select that can give no row is checked against the table or column
// without reading any of it.
const char kSelectNoRow[] = "SELECT * FROM %s WHERE 1=0";
// The column comes before the table here, so a row using this pattern must set kProbeColumnFirst;
// without it the two names would change places.
const char kSelectColumnNoRow[] = "SELECT %s FROM %s WHERE 1=0";
const char kSelectNoRowMixed[] = "Select * From %s Where 1=0";
// Column before table again, so kProbeColumnFirst is needed here as well.
const char kSelectColumnNoRowMixed[] = "Select %s From %s Where 1=0";
// The first value is the table's row count, which decides there.
const char kCountRows[] = "Select COUNT(*) From %s";

// Takes the table first and the column second, the default order, so its rows pass no form flag.
// UPPER on both sides makes the match ignore letter case.
const char kServerColumnProbe[] =
    "SELECT syscolumns.name FROM syscolumns JOIN sysobjects ON "
    "syscolumns.id=sysobjects.id WHERE UPPER(sysobjects.name) = UPPER('%s') AND "
    "UPPER(syscolumns.name) = UPPER('%s')";
// The aliases table_name and column_name recur in the other schema queries of this table, so a
// result has the same two column names whatever the database. Keep them when adding a query.
const char kServerSchema[] =
    "SELECT sysobjects.name as table_name, syscolumns.name as column_name FROM syscolumns "
    "JOIN sysobjects ON syscolumns.id=sysobjects.id";

// The view has a row per column, so DISTINCT reduces a table of, say, 12 columns to a single row.
const char kOracleTableProbe[] =
    "SELECT DISTINCT table_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('%s')";
const char kOracleColumnProbe[] =
    "SELECT column_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('%s') AND "
    "UPPER(column_name) = UPPER('%s')";
const char kOracleSchema[] =
    "SELECT table_name as table_name, column_name as column_name FROM all_tab_columns ";

// A non-null pointer, unlike the null in the row of type 23, which tells the schema log to ask
// nothing.
const char kNoSchema[] = "";

// Indexed by type; kBeyond is the row of every value above the last type.
constexpr DBType kBeyond = kDBTypeUnnamed23 + 1;

// A row's position is its type number, so a new type needs its enum value, a row at that index and
// a kBeyond that still lies one past the last type. Within a row the pattern, its test and its
// form flags must agree: the Progress column probe, for example, has the field name in its first
// "%s" and therefore sets kProbeColumnFirst, while the Postgres probes leave the table's "%s"
// unquoted because kProbeTableLiteral supplies the quotes.
constexpr DBTypeDialect kDialects[] = {
    {kDBTypeUnset, "", nullptr, NoConnection(), Special(kDateNone), NoProbe(), NoProbe(), NoText(),
     kNoSchema},
    {kDBTypeDBaseODBC, "dBase IV (ODBC)", nullptr,
     Plain("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", ";Extended Properties=dBASE IV;",
           kLoginNone, nullptr, nullptr, ""),
     Framed("#", "DD-MMM-YYYY", "#"), Probe(Opens(kSelectNoRow)),
     Probe(Opens(kSelectColumnNoRow, kProbeColumnList | kProbeColumnFirst)), NoText(), kNoSchema},
    // A file back end that is not built in: its operations stop before the
    // probes, so it has none.
    {kDBTypeDBaseXBase, "dBase IV (XBase)", "dBase IV (XBase)",
     Plain("", "", kLoginNone, nullptr, nullptr, ""), Special(kDateWriterFormat), NoProbe(),
     NoProbe(), NoText(), kNoSchema},
    {kDBTypeFoxProODBC, "FoxPro (ODBC)", nullptr,
     Plain("Persist Security Info=False;Data Source=", ";Collating Sequence=machine", kLoginGiven,
           ";User ID=", ";Password=", ";"),
     Framed("{^", "YYYY/MM/DD", "}"), Probe(Opens(kSelectNoRow)),
     Probe(Opens(kSelectColumnNoRow, kProbeColumnList | kProbeColumnFirst)), NoText(), kNoSchema},
    {kDBTypeFoxProDBF, "FoxPro (DBF)", "Build Connection String: Fox Pro DBF Driver",
     Plain("Provider=VFPOLEDB.1;Data Source=", ";Collating Sequence=MACHINE", kLoginNone, nullptr,
           nullptr, ""),
     Framed("{^", "YYYY/MM/DD", "}"), Probe(Opens(kSelectNoRow)),
     Probe(Opens(kSelectColumnNoRow, kProbeColumnList | kProbeColumnFirst)), NoText(), kNoSchema},
    {kDBTypeMSSQL, "MSSQL", nullptr, Server(), QuotedOrBare("YYYY-MM-DD", "YYYYMMDD"),
     Probe(Counts("SELECT name FROM sysobjects WHERE (xtype = 'U' OR xtype = 'V') AND "
                  "UPPER(name) = UPPER('%s')")),
     Probe(Counts(kServerColumnProbe)), NoText(), kServerSchema},
    {kDBTypeMySQL, "MySQL", nullptr,
     Plain("Data Source=", "", kLoginAlways, ";User Id=", ";Password=", ";"), Quoted("yyyy-mm-dd"),
     Probe(Counts("SELECT TABLE_NAME FROM information_schema.TABLES T WHERE (table_name = '%s')")),
     Probe(Counts("SELECT column_name FROM information_schema.COLUMNS C WHERE (table_name = "
                  "'%s' AND column_name = '%s')")),
     NoText(),
     "SELECT table_name as table_name, column_name as column_name FROM "
     "information_schema.COLUMNS C"},
    // The catalogue query runs whether or not the table is there, so only a
    // row says it exists.
    {kDBTypeSQLite, "SQLite", nullptr, Plain("Database=", "", kLoginNone, nullptr, nullptr, ""),
     Quoted("yyyy-mm-dd"),
     Probe(Counts("SELECT * FROM sqlite_master WHERE type='table' AND name='%s'")),
     Probe(Opens("SELECT sql FROM sqlite_master WHERE name='%s' AND sql LIKE '%s '")), NoText(),
     "SELECT name as table_name, sql as column_name FROM sqlite_master "},
    {kDBTypeDB2, "DB2", nullptr, Fixed("DB2OLEDB"), Quoted("yyyy-mm-dd"), NoProbe(), NoProbe(),
     NoText(), kNoSchema},
    // Where the catalogue of objects cannot be read, a select of no rows
    // from the table decides.
    {kDBTypeAccess, "Access", nullptr,
     Plain("Persist Security Info=False;Data Source=", "", kLoginGiven,
           ";User ID=", ";Password=", ""),
     Framed("#", "DD-MMM-YYYY", "#"),
     Probe(Opens(kSelectNoRowMixed, kProbeQuotesTable),
           Counts("SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='%s'")),
     Probe(Opens(kSelectColumnNoRowMixed,
                 kProbeColumnList | kProbeColumnFirst | kProbeQuotesTable | kProbeQuotesColumn)),
     NoText(), kNoSchema},
    // The probes name the table as a literal.
    {kDBTypePostgres, "Postgres", nullptr, Dsn(""), FramedDay("", "'MM/DD/YYYY'", ""),
     Probe(Counts("SELECT tablename FROM pg_tables WHERE tableowner = current_user AND "
                  "tablename = %s",
                  kProbeTableLiteral)),
     Probe(Counts("SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = %s "
                  "AND pg_class.oid = attrelid  AND attnum > 0 AND attname='%s'",
                  kProbeTableLiteral)),
     Counts("SELECT COUNT(*) FROM %s"),
     "SELECT relname as table_name, attname as column_name FROM pg_class, pg_attribute "
     "WHERE pg_class.oid = attrelid  AND attnum > 0"},
    {kDBTypeOracleODBC, "Oracle (ODBC)", nullptr, OracleForm("Data Source="),
     FramedDay("TO_DATE( ", "'YYYYMMDD'", ", 'YYYYMMDD' )"), Probe(Counts(kOracleTableProbe)),
     Probe(Counts(kOracleColumnProbe)), NoText(), kOracleSchema},
    {kDBTypeOracleOLE, "Oracle (OLE)", nullptr, OracleForm("Provider=OraOLEDB.Oracle;Data Source="),
     FramedDay("TO_DATE( ", "'YYYYMMDD'", ", 'YYYYMMDD' )"), Probe(Counts(kOracleTableProbe)),
     Probe(Counts(kOracleColumnProbe)), NoText(), kOracleSchema},
    {kDBTypeOracleMSDAORA, "Oracle Microsoft OLE (MSDAORA)", nullptr,
     OracleForm("Provider=MSDAORA;Data Source="),
     FramedDay("TO_DATE( ", "'YYYYMMDD'", ", 'YYYYMMDD' )"), Probe(Counts(kOracleTableProbe)),
     Probe(Counts(kOracleColumnProbe)), NoText(), kOracleSchema},
    {kDBTypeSybaseOLE, "Sybase (OLE)", nullptr,
     Plain("Provider=Sybase ASE OLE DB Provider;Data source=", "", kLoginGiven,
           ";User Id=", ";Password=", ";"),
     Quoted("YYYY-MM-DD"), Probe(Opens(kSelectNoRow)),
     Probe(Opens(kSelectColumnNoRow, kProbeColumnList | kProbeColumnFirst)), NoText(), kNoSchema},
    {kDBTypeSybaseODBC, "Sybase ODBC", nullptr, Dsn(";"), Quoted("YYYY-MM-DD"),
     Probe(Counts("SELECT name FROM sysobjects WHERE (type = 'U' OR type = 'V') AND "
                  "UPPER(name) = UPPER('%s')")),
     Probe(Counts(kServerColumnProbe)), NoText(), kServerSchema},
    // A catalogue query again: a row, not the query running, decides.
    {kDBTypeProgress, "Progress", nullptr, Dsn(""), Quoted("yyyy-mm-dd"),
     Probe(Counts("SELECT DISTINCT tbl FROM sysprogress.\"SYSTABLES\" WHERE UPPER(tbl) = "
                  "UPPER('%s')")),
     Probe(Counts("SELECT \"_Field-Name\" FROM pub.\"_field\" WHERE \"_Field-Name\" = '%s' AND "
                  "\"_file-recid\" = (SELECT ROWID FROM pub.\"_file\" WHERE \"_file-name\" = "
                  "'%s')",
                  kProbeColumnFirst)),
     NoText(), kNoSchema},
    {kDBTypeMimer, "Mimer", nullptr, NoConnection(), Quoted("yyyy-mm-dd"), NoProbe(), NoProbe(),
     NoText(), kNoSchema},
    {kDBTypeInformix, "Informix", nullptr,
     Plain("DSN=", "", kLoginNonEmpty, ";UID=", ";PWD=", ";ISOLATIONLEVEL=1;"),
     FramedDay("TO_DATE(\"", "MM/DD/YYYY", "\",\"%m/%d/%Y\")"),
     Probe(FirstValue(kCountRows),
           FirstValue("SELECT COUNT(*) FROM systables WHERE tabname = '%s'")),
     Probe(FirstValue("Select COUNT(%s) From %s", kProbeColumnFirst),
           FirstValue("select tabid from systables where tabname='%s' and colname = '%s' ")),
     NoText(), kNoSchema},
    // Days since 1800-12-28, the day 0 of that product's dates.
    {kDBTypeTopSpeed, "Top Speed", nullptr, Dsn(""), Special(kDateDayNumber),
     Probe(Opens(kSelectNoRowMixed)),
     Probe(
         Opens(kSelectColumnNoRowMixed, kProbeColumnList | kProbeColumnFirst | kProbeQuotesColumn)),
     NoText(), kNoSchema},
    {kDBTypeLotusNotes, "Lotus Notes", nullptr,
     Plain("DSN=", "", kLoginAlways, ";Uid=", ";Pwd=", ";"), Quoted("YYYY-MM-DD"),
     Probe(Opens(kSelectNoRowMixed)),
     Probe(Opens("SELECT \"%s\" FROM \"%s\" WHERE 1=0", kProbeColumnFirst)), NoText(), kNoSchema},
    {kDBTypeCADatacom, "CA-Datacom", nullptr,
     Plain("DSN=", "", kLoginAlways, ";Uid=", ";Pwd=", ";"), Quoted("yyyymmdd"),
     Probe(FirstValue(kCountRows)),
     Probe(Opens(kSelectColumnNoRowMixed, kProbeColumnList | kProbeColumnFirst)), NoText(),
     kNoSchema},
    // Known only to the existence probes.
    {kDBTypeUnnamed22, "", nullptr, NoConnection(), Special(kDateNone), Probe(Opens(kSelectNoRow)),
     Probe(Opens(kSelectColumnNoRow, kProbeColumnList | kProbeColumnFirst)), NoText(), kNoSchema},
    {kDBTypeUnnamed23, "", nullptr, NoConnection(), Special(kDateNone), AnswersYes(), AnswersYes(),
     NoText(), nullptr},
    // An empty table probe, whose statement cannot run.
    {kBeyond, "", nullptr, NoConnection(), Special(kDateNone), Probe(Opens("")), NoProbe(),
     NoText(), kNoSchema},
};

// Runs only in the static_assert below. It includes kBeyond, because DBTypeDialectOf returns that
// row too.
constexpr bool RowsInTypeOrder() {
  for (DBType type = 0; type <= kBeyond; ++type) {
    if (kDialects[type].type != type) return false;
  }
  return true;
}
// With kBeyond at 24 the table must have 25 rows, 0 to 24. A forgotten row would let a lookup read
// past the end.
static_assert(sizeof kDialects / sizeof kDialects[0] == kBeyond + 1, "one row per type");
// Guards against swapped rows, which the length check cannot notice and which would give one
// database the SQL of another.
static_assert(RowsInTypeOrder(), "the rows stand at their type's number");

// key + value as the login form says.
void AppendLogin(XString* text, DBLoginParts login, const char* key, const char* value) {
  // Key and value are left out together, so no key stands alone by accident. The empty value is
  // where the forms part: for a user "" kLoginGiven still writes ";User ID=", while kLoginNonEmpty
  // writes nothing.
  if (login == kLoginNone || (login == kLoginGiven && value == nullptr) ||
      (login == kLoginNonEmpty && (value == nullptr || *value == '\0'))) {
    return;
  }
  *text += key;
  *text += value;
}

// The server form: the data source may carry the database after a ';'.
XString SqlServerForm(const XString& dataSource, const char* user, const char* password) {
  // The code below counts on Find giving a position not less than the length when there is no ';':
  // Left then returns the whole text and the database stays empty.
  const int32_t split = dataSource.Find(';');
  const XString name = dataSource.Left(split);
  XString database;
  // For "srv;  school  " the split is 3, the name "srv" and the database "school" after trimming.
  // The name itself is not trimmed.
  if (split < dataSource.Length()) {
    database = dataSource.Mid(split + 1);
    database.Trim();
  }
  XString text("Provider=MSDASQL;Persist Security Info=False;Data Source=");
  text += name;
  // A data source that ends in its ';', such as "srv;", names no database, and the key is left out
  // rather than written without a value.
  if (!database.IsEmpty()) {
    text += ";Database=";
    text += database;
  }
  // The user decides the way of logging in. Without one the password is ignored, even when given,
  // and the string asks for a trusted connection.
  if (user != nullptr && *user != '\0') {
    text += ";User ID=";
    text += user;
    // With a user, an empty password drops its key, unlike the plain forms that use kLoginGiven.
    AppendLogin(&text, kLoginNonEmpty, ";Password=", password);
  } else {
    text += ";Trusted_Connection=yes";
  }
  // The parts above begin with ';' and do not end with one, so this closes the string exactly once
  // on both paths.
  text += ";";
  return text;
}

}  // namespace

const DBTypeDialect& DBTypeDialectOf(DBType type) {
  // Both ends are brought into range before indexing: 1000 takes row 24 and -3 takes row 0. The
  // two rows agree on name, connection and date, and differ in the table probe: row 0 has none, so
  // asking raises, while row 24 has a statement.
  if (type > kBeyond) return kDialects[kBeyond];
  return kDialects[type < 0 ? kDBTypeUnset : type];
}

const char* DBTypeName(DBType type) { return DBTypeDialectOf(type).name; }

// Tells "no connection string" apart from an empty one. Type 2 counts as having one although its
// head is empty: its string is just the data source.
bool DBTypeHasConnectionString(DBType type) {
  return DBTypeDialectOf(type).connection.kind != kConnectionNone;
}

// The row's kind selects the way the text is built. A type without a form yields "" instead of an
// exception, unlike DBTypeDateLiteral, so a caller who must know the difference asks
// DBTypeHasConnectionString.
XString DBTypeConnectionString(DBType type, const XString& dataSource, const char* user,
                               const char* password) {
  const DBConnectionForm& form = DBTypeDialectOf(type).connection;
  XString text;
  switch (form.kind) {
    case kConnectionNone:
      break;
    case kConnectionFixed:
      text = form.head;
      break;
    case kConnectionPlain:
      // For Access with "School", "admin" and "secret" the steps give "Persist Security
      // Info=False;Data Source=School", then ";User ID=admin", then ";Password=secret", and an
      // empty tail.
      text = form.head;
      text += dataSource;
      text += form.afterSource;
      // User and password are judged separately: with a null user and the password "p", Top Speed
      // gives "DSN=D;PWD=p".
      AppendLogin(&text, form.login, form.userKey, user);
      AppendLogin(&text, form.login, form.passwordKey, password);
      text += form.tail;
      break;
    case kConnectionServer:
      // The row's text fields are null for this kind, so the fixed parts come from SqlServerForm.
      text = SqlServerForm(dataSource, user, password);
      break;
  }
  return text;
}

// Each kind that can write a date returns from inside the switch; what falls out of it has no
// literal and ends in the exception.
XString DBTypeDateLiteral(const XDate& day, DBType type, bool bareServerDate,
                          const char* writerDateFormat) {
  const DBDateForm& form = DBTypeDialectOf(type).date;
  switch (form.kind) {
    case kDateNone:
      break;
    case kDateFramed: {
      // The flag has an effect only on a row with a bare format, which here is MSSQL: 5 January
      // 2013 becomes 20130105 instead of '2013-01-05'. Other types ignore it.
      if (bareServerDate && form.bareFormat != nullptr) return day.Format(form.bareFormat);
      const XString date = day.Format(form.format);
      XString text;
      // A null day formats to an empty text, so emptiness is the test for it. Access then gives
      // "##", while Oracle gives "" rather than a TO_DATE call with nothing in it.
      if (form.framesNullDay || !date.IsEmpty()) {
        text = form.before;
        text += date;
        text += form.after;
      }
      return text;
    }
    case kDateWriterFormat:
      // A null format is replaced by "" so that Format gets a valid pointer.
      return day.Format(writerDateFormat != nullptr ? writerDateFormat : "");
    case kDateDayNumber:
      // 73410 is what Number returns for 1800-12-28, which makes that day 0 and the next day 1.
      // The null day is not caught here: its number is -1, so it comes out as -73411.
      return XString(static_cast<int>(day.Number() - 73410));
  }
  // Reached for kDateNone, thus for types 0, 22 and 23 and for numbers out of range. The tests
  // compare both the message and the code.
  throw XException("DB Type not defined for XODBC::SQLDate yet, feel free to do so.", 0);
}
