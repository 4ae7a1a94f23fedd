/*
 * Tests the probes by which the data access layer finds out whether a table or column exists, how
 * their answers steer the description of a query, and the schema and column logs. The first group
 * runs real statements through the SQLite ODBC driver. The second scripts a fake source, which can
 * refuse a statement, lose the link or time out, and which records the commands it was sent. Most
 * tests follow one path: build a RecordingDataAccess with options and a database type, Connect,
 * which empties the log, call a probe or add tables and fields, then compare the answer, the log
 * lines by level and the commands that ran. Log and command counts are exact in many places, so
 * one extra statement or trace line in the engine fails tests here.
 */
#include "dataaccess/odbcdataaccess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "foundation/xexception.h"
#include "platform/adofake.h"
#include "platform/psignal.h"
#include "platform/tests/odbcsuitetest.h"
#include "platform/tests/odbctestsupport.h"
#include "testsupport/testraised.h"

namespace {

using dataaccesstest::LogLine;
using dataaccesstest::RecordingDataAccess;
using dataaccesstest::ScopedConnectionFactory;

// Empty has a column but no row, which tells a probe that only has to run from one that needs a
// row. Order is quoted because it is a reserved word: an unquoted select of it fails, and
// ColumnsAskedTogetherAnswerAsEachAskedAlone relies on that failure.
const char kSchema[] = R"sql(
CREATE TABLE Students (ID TEXT, Name TEXT, Entered DATE);
INSERT INTO Students VALUES ('1', 'Ann', '2013-01-04');
CREATE TABLE Empty (ID TEXT);
CREATE TABLE Ledger ("Order" TEXT, Amount INTEGER);
)sql";

// ---- Against the SQLite ODBC driver ----

class OdbcProbeTest : public OdbcSuiteTest<OdbcProbeTest> {
 public:
  // The source name registered here must stay the one that Connect opens.
  static void AddSources(OdbcTestSource& source) {
    source.AddDataSource("bridge_probes", source.CreateDatabase("probes.db", kSchema));
  }

 protected:
  // Opening the connection may log lines of its own. They are dropped so that the counts and
  // positions checked later start at the first probe.
  static void Connect(RecordingDataAccess& access) {
    access.OpenConnection("bridge_probes", "", "");
    access.logs.clear();
  }
};

// The engine's type on a driver without the catalogue table of objects: a
// select of no rows from the table decides.
TEST_F(OdbcProbeTest, AccessTableProbes) {
  // Expected answer of the probe for one table name.
  struct Case {
    const char* table;
    bool exists;
  };
  // Empty counts as existing: the select has Where 1=0 and returns no row for Students either, so
  // success of the statement is the answer, not its rows.
  const Case kCases[] = {{"Students", true}, {"Empty", true}, {"Nowhere", false}};
  RecordingDataAccess access;
  Connect(access);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.table);
    access.logs.clear();
    EXPECT_EQ(access.DoTableExists(c.table), c.exists);
    // Level 9 holds the probe trace. For Students it is "Table Exists query:Students" followed by
    // "Table Exists query:Select * From Students Where 1=0": the bare name first, then the
    // statement that decides.
    const std::vector<std::string> trace = access.Messages(9);
    // An assertion that stops the test, since the next lines index both entries.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], std::string("Table Exists query:") + c.table);
    EXPECT_EQ(trace[1], std::string("Table Exists query:Select * From ") + c.table + " Where 1=0");
    // A missing table: the failure text is logged twice, once as formatted.
    EXPECT_EQ(access.CountLogged(8, "COM Error Code = "), c.exists ? 0 : 2);
  }
}

TEST_F(OdbcProbeTest, AccessFieldProbes) {
  struct Case {
    const char* table;
    const char* field;
    bool exists;
  };
  // The last two cases fail for different reasons, an unknown column and an unknown table, yet
  // must look the same to the caller: false, with the error logged twice.
  const Case kCases[] = {
      {"Students", "Name", true},
      {"Empty", "ID", true},
      {"Students", "Missing", false},
      {"Nowhere", "ID", false},
  };
  RecordingDataAccess access;
  Connect(access);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    access.logs.clear();
    EXPECT_EQ(access.DoFieldExists(c.table, c.field), c.exists);
    const std::string probe =
        std::string("Field Exists query:Select ") + c.field + " From " + c.table + " Where 1=0";
    // The column probe traces its statement and nothing else. Unlike the table probe, it writes no
    // line with the bare name first, so the whole level 9 log is this one entry.
    EXPECT_EQ(access.Messages(9), std::vector<std::string>{probe});
    EXPECT_EQ(access.Logged(8, "Query Succeeded."), c.exists);
    // The probe gives no row, so no row count is asked.
    EXPECT_FALSE(access.Logged(8, "Check Result Count."));
    // "Field Valid." follows the success of the select alone; Empty.ID gets it although its table
    // holds no row.
    EXPECT_EQ(access.Logged(8, "Field Valid."), c.exists);
    EXPECT_EQ(access.CountLogged(8, "COM Error Code = "), c.exists ? 0 : 2);
  }
}

TEST_F(OdbcProbeTest, ExistenceCheckLeavesOutWhatTheSourceLacks) {
  RecordingDataAccess access;  // the engine's options check existence
  Connect(access);
  // The last argument says whether the table is required. An optional one that is absent gives
  // null and a log line, so callers must test the pointer before they add fields to it.
  EXPECT_EQ(access.AddODBCTable("", "Nowhere", "n", false), nullptr);
  EXPECT_TRUE(access.Logged(8, "Table does not exist : Nowhere"));
  ODBCTable* students = access.AddODBCTable("", "Students", "s", true);
  ASSERT_NE(students, nullptr);
  EXPECT_EQ(access.AddField("Missing", students, false), nullptr);
  ODBCField* name = access.AddField("Name", students, false);
  ASSERT_NE(name, nullptr);
  // Name is the second column of the table but gets ordinal 0. Ordinals count the fields accepted
  // into the description, and the rejected "Missing" asked just before used none up.
  EXPECT_EQ(name->ordinal, 0);
  // The same absent column as above, now required: it raises instead of giving null.
  EXPECT_THROW(access.AddField("Missing", students, true), XException);
}

TEST_F(OdbcProbeTest, SQLiteTypeProbesAskTheCatalogue) {
  // Naming the type explicitly changes the probe from a select on the table itself to a lookup in
  // sqlite_master, against the same database file.
  RecordingDataAccess access(OptReserved | OptCheckExistence, kDBTypeSQLite);
  Connect(access);
  EXPECT_TRUE(access.DoTableExists("Students"));
  EXPECT_TRUE(access.Logged(9,
                            "Table Exists query:SELECT * FROM sqlite_master WHERE "
                            "type='table' AND name='Students'"));
  // The catalogue query runs for a missing table too; its empty result says no.
  EXPECT_FALSE(access.DoTableExists("Nowhere"));
}

TEST_F(OdbcProbeTest, GenericProbesServeEveryType) {
  // DB2 has no probe of its own, as TypesWithoutProbes shows, so a yes for it here proves that
  // OptGenericProbes takes precedence over the type.
  for (DBType type : {kDBTypeAccess, kDBTypeDB2, kDBTypeUnset}) {
    SCOPED_TRACE(type);
    RecordingDataAccess access(OptReserved | OptGenericProbes, type);
    Connect(access);
    EXPECT_TRUE(access.DoTableExists("Students"));
    // The generic statement has no Where 1=0, so it selects the table's rows; the answer still
    // depends on whether it runs.
    EXPECT_TRUE(access.Logged(9, "Table Exists query:SELECT * FROM Students"));
    EXPECT_FALSE(access.DoTableExists("Nowhere"));
    EXPECT_TRUE(access.DoFieldExists("Students", "Name"));
    EXPECT_TRUE(access.Logged(9, "Field Exists query:SELECT Name FROM Students"));
    EXPECT_FALSE(access.DoFieldExists("Students", "Missing"));
  }
}

// Four kinds of type without a usable probe, each in its own block so that no log or connection
// carries over: one that answers no with an error line, one that answers yes to anything, one that
// needs a build switch, and one beyond the table of types.
TEST_F(OdbcProbeTest, TypesWithoutProbes) {
  {
    RecordingDataAccess access(OptReserved, kDBTypeDB2);
    Connect(access);
    // The answer is no even though Students exists. The log line is what tells this from a table
    // that is really absent.
    EXPECT_FALSE(access.DoTableExists("Students"));
    EXPECT_TRUE(access.Logged(8, "Unknown Error occured in DoTableExists"));
    EXPECT_FALSE(access.DoFieldExists("Students", "Name"));
    EXPECT_TRUE(access.Logged(8, "Unknown Error in DoFieldExists"));
  }
  {
    RecordingDataAccess access(OptReserved, kDBTypeUnnamed23);
    Connect(access);
    // This type takes any name as existing. Neither the table nor the column is in the database,
    // and yes is still the answer.
    EXPECT_TRUE(access.DoTableExists("Nowhere"));
    EXPECT_TRUE(access.DoFieldExists("Nowhere", "Missing"));
    // One trace line for the two calls: the table probe writes the bare name and no statement, the
    // column probe writes nothing.
    EXPECT_EQ(access.Messages(9), std::vector<std::string>{"Table Exists query:Nowhere"});
    access.logs.clear();
    // The schema log succeeds too, but stops after its heading because the type has no schema
    // query to run.
    EXPECT_TRUE(access.LogSchema());
    ASSERT_EQ(access.logs.size(), 1u);
    EXPECT_EQ(access.logs[0].message, "Logging Schema...");
  }
  {
    // No Connect in this block: the refusal comes before a connection is needed.
    RecordingDataAccess access(OptReserved, kDBTypeDBaseXBase);
    EXPECT_FALSE(access.DoTableExists("Students"));
    EXPECT_TRUE(access.Logged(8, "Need to define USE_XBASE!!"));
    access.logs.clear();
    // The table probe explains its refusal in the log, the column probe gives the same no in
    // silence.
    EXPECT_FALSE(access.DoFieldExists("Students", "Name"));
    EXPECT_TRUE(access.logs.empty());
  }
  {
    // A type beyond the table has an empty probe, which cannot run.
    RecordingDataAccess access(OptReserved, 30);
    Connect(access);
    EXPECT_FALSE(access.DoTableExists("Students"));
    EXPECT_TRUE(access.Logged(9, "Table Exists query:"));
    EXPECT_EQ(access.CountLogged(8, "COM Error Code = "), 2);
  }
}

TEST_F(OdbcProbeTest, NamesNeverActAsFormats) {
  // The names used here contain printf conversions. If a probe text were passed on as a format
  // string, %s would read an argument that was never given and %n would write through one. The
  // names must reach the trace unchanged, character for character.
  RecordingDataAccess access;
  Connect(access);
  EXPECT_FALSE(access.DoFieldExists("Students", "%s%n%x"));
  EXPECT_TRUE(access.Logged(9, "Field Exists query:Select %s%n%x From Students Where 1=0"));
  EXPECT_FALSE(access.DoTableExists("%n%s"));
  EXPECT_TRUE(access.Logged(9, "Table Exists query:Select * From %n%s Where 1=0"));
}

// A table's columns asked together answer as each column asked alone, here
// where the driver says SQLite keeps names as written: another case of a
// name, a name that is no column, a column only a qualified or hidden name
// reaches, and a reserved word that fails the select of them together.
TEST_F(OdbcProbeTest, ColumnsAskedTogetherAnswerAsEachAskedAlone) {
  // Two objects, each with its own connection, log and kept answers, so that what one learns about
  // a column cannot answer for the other.
  RecordingDataAccess alone;
  Connect(alone);
  RecordingDataAccess together;
  Connect(together);
  dataaccesstest::ExpectAnswersAsAlone(alone, together,
                                       {{"Students", "Name"},
                                        {"Students", "name"},
                                        {"Students", "Entered"},
                                        {"Students", "Missing"},
                                        {"Students", "rowid"},
                                        {"Students", "Students.Name"},
                                        {"Ledger", "Amount"},
                                        {"Ledger", "Order"},
                                        {"Ledger", "\"Order\""}});
  // The table probe's select named the columns; one select asked them back.
  EXPECT_FALSE(together.Logged(9, "Field Exists query:Select * From Students Where 1=0"));
  // The combined select names the columns one by one instead of using *. Its success therefore
  // proves that each name can be selected in the form a column probe would write it.
  EXPECT_TRUE(
      together.Logged(9, "Field Exists query:Select ID, Name, Entered From Students Where 1=0"));
  EXPECT_TRUE(together.Logged(9, "Field Exists listed:Students.Name exists"));
  EXPECT_TRUE(together.Logged(9, "Field Exists listed:Students.Entered exists"));
  // "name" differs from the described "Name" only by case. Under a rule that keeps names as
  // written that is no match, so it goes to the driver by itself, and SQLite decides.
  EXPECT_TRUE(together.Logged(9, "Field Exists query:Select name From Students Where 1=0"));
  // The one refusal belongs to Ledger, whose combined select contains the reserved word Order
  // without quotes. Students' select succeeded.
  EXPECT_EQ(together.CountLogged(8, "could not be asked together"), 1);
  // After that refusal nothing about Ledger may be answered from the list, not even the harmless
  // column Amount.
  EXPECT_EQ(together.CountLogged(9, "Field Exists listed:Ledger."), 0);
}

TEST_F(OdbcProbeTest, SchemaLog) {
  RecordingDataAccess access(OptReserved, kDBTypeSQLite);
  Connect(access);
  EXPECT_TRUE(access.LogSchema());
  const std::vector<std::string> lines = access.Messages(7);
  // Heading, query text and the two lines with the result's column names come before any row, so
  // fewer than four lines means that the query did not run to the end.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Logging Schema...");
  EXPECT_EQ(lines[1], "SELECT name as table_name, sql as column_name FROM sqlite_master ");
  // rfind with position 0 is a prefix test; what follows the dash is left open.
  EXPECT_EQ(lines[2].rfind("table_name - ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("column_name - ", 0), 0u) << lines[3];
  // The rows are searched instead of indexed, so the test does not depend on the order in which
  // the catalogue returns its objects.
  bool students = false;
  for (const std::string& line : lines) {
    // A row is logged as table_name::column_name. For this type the second part is the table's
    // whole CREATE statement, because the query selects sql as column_name.
    if (line.rfind("Students::CREATE TABLE Students", 0) == 0) students = true;
  }
  EXPECT_TRUE(students);
  EXPECT_EQ(access.CurrentRecordset(), nullptr);  // closed at the end

  // Access has no schema query: the empty text fails and the failure leaves.
  RecordingDataAccess engine;
  Connect(engine);
  EXPECT_THROW(engine.LogSchema(), XException);
  // Heading and query text are logged before the query is run, which is why both are present
  // although the call raised.
  EXPECT_EQ(engine.Messages(7), (std::vector<std::string>{"Logging Schema...", ""}));
}

TEST_F(OdbcProbeTest, ColumnLogOfATable) {
  // No existence check in these options. That is what lets the table "Nowhere" into the
  // description further down.
  RecordingDataAccess access(OptReserved);
  Connect(access);
  ODBCTable* students = access.AddODBCTable("", "Students", "s", true);
  access.logs.clear();
  access.DumpTableContents(students);
  // The columns are expected in the order of the CREATE TABLE statement.
  EXPECT_EQ(access.Messages(8),
            (std::vector<std::string>{"Students contents:", "ID", "Name", "Entered"}));
  access.logs.clear();
  // A null table is accepted and logs nothing, not even a heading.
  access.DumpTableContents(nullptr);
  EXPECT_TRUE(access.logs.empty());

  // A failure of the second connection only leaves the heading.
  ODBCTable* nowhere = access.AddODBCTable("", "Nowhere", "n", true);
  access.logs.clear();
  // No exception may leave this call: the dump is only an aid for the log, so its own failure ends
  // it quietly after the heading.
  access.DumpTableContents(nowhere);
  EXPECT_EQ(access.Messages(8), std::vector<std::string>{"Nowhere contents:"});

  // A missing column shows the columns the table has.
  RecordingDataAccess dumping(OptReserved | OptCheckExistence | OptDumpOnMissingField);
  // With OptDumpOnMissingField the failed AddField itself triggers the dump. The field is
  // optional, so the result is still null and not an exception.
  Connect(dumping);
  EXPECT_EQ(dumping.AddField("Missing", dumping.AddODBCTable("", "Students", "s", true), false),
            nullptr);
  EXPECT_TRUE(dumping.Logged(8, "Students contents:"));
  EXPECT_TRUE(dumping.Logged(8, "Entered"));
}

// ---- Against the scripted source ----

// The catalogue table of objects refused, as by a driver without it.
AdoFakeResult NoCatalogue() {
  // An entry in openErrors makes the statement fail when it is opened, which is different from a
  // statement that runs and returns no row. Probes tell the two apart.
  AdoFakeResult refused;
  refused.openErrors = {AdoFakeError("42S02", "no such table: MSysObjects")};
  return refused;
}

// The texts of the commands after the first `from` ones.
std::vector<std::string> CommandsSince(const AdoFakeSource& source, size_t from) {
  // `from` is a command count taken earlier. With 4 commands recorded and `from` 2, the texts at
  // index 2 and 3 are returned; if nothing has run since, the list is empty.
  std::vector<std::string> texts;
  for (size_t i = from; i < source.Commands().size(); ++i)
    texts.push_back(source.Commands()[i].text);
  return texts;
}

// Replaces the ODBC driver by a scripted source. The factory hands each connection the engine
// opens to source_, so tests read from it what was sent.
class FakeProbeTest : public ::testing::Test {
 protected:
  FakeProbeTest() : factory_([this] { return source_.CreateConnection(); }) {}

  static void Connect(RecordingDataAccess& access) {
    access.OpenConnection("School", "", "");
    access.logs.clear();
  }

  // One row with one integer column, as a COUNT query returns. Probes that look at the first value
  // see `value`, those that need any row are content with it even when it is 0.
  static AdoFakeResult Count(int32_t value) {
    return AdoFakeResult({{"n", adInteger}}, {{AdoVariant::FromI4(value)}});
  }

  // Declared before factory_ on purpose: members are destroyed in reverse order, so the factory,
  // whose lambda reads source_, goes first.
  AdoFakeSource source_;
  ScopedConnectionFactory factory_;
};

TEST_F(FakeProbeTest, ProbesRunForwardOnlyWhateverTheOptions) {
  source_.SetDefaultResult(Count(1));
  // A lock option that matters for the main query. The probes must not take it over.
  RecordingDataAccess access(OptReserved | OptPessimisticLock);
  Connect(access);
  EXPECT_TRUE(access.DoTableExists("Students"));
  // Without this check the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(source_.Commands().empty());
  for (const AdoFakeCommand& command : source_.Commands()) {
    EXPECT_EQ(command.cursorType, adOpenForwardOnly) << command.text;
    EXPECT_EQ(command.lockType, adLockReadOnly) << command.text;
  }
  // The catalogue query ran, so it is the probe.
  EXPECT_EQ(source_.Commands().back().text,
            "SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='Students'");
  EXPECT_EQ(access.CurrentRecordset(), nullptr);  // the probe's rows were its own
}

TEST_F(FakeProbeTest, PostgresCountsRowsOnce) {
  source_.SetDefaultResult(Count(1));
  RecordingDataAccess access(OptReserved, kDBTypePostgres);
  // A request for a single count probe. It is used up by the next table probe, which clears the
  // flag and leaves later probes to the catalogue.
  access.countProbeOnce_ = true;
  Connect(access);
  EXPECT_TRUE(access.DoTableExists("\"Students\""));
  EXPECT_FALSE(access.countProbeOnce_);
  EXPECT_TRUE(access.DoTableExists("\"Students\""));
  ASSERT_EQ(source_.Commands().size(), 2u);
  // The count selects from the table itself, so the name keeps its double quotes as an identifier.
  EXPECT_EQ(source_.Commands()[0].text, "SELECT COUNT(*) FROM \"Students\"");
  // In the catalogue query the name is a value to compare, so its double quotes have become single
  // ones.
  EXPECT_EQ(source_.Commands()[1].text,
            "SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = "
            "'Students'");
}

TEST_F(FakeProbeTest, FirstValueProbes) {
  // `lastLine` is the last message the column probe logs, which shows by which way it reached its
  // answer.
  struct Case {
    const char* name;
    AdoFakeResult result;
    bool exists;
    const char* lastLine;
  };
  // A count of 0 and no row at all both mean no, but they are separate branches with their own log
  // line.
  const Case kCases[] = {
      {"a positive count", Count(3), true, "Field Valid."},
      {"a zero count", Count(0), false, "Record Value =0"},
      {"no row", AdoFakeResult({{"n", adInteger}}, {}), false, "No Record."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdoFakeSource source;
    // Takes over from the fixture's factory until the end of the iteration, so each case starts
    // with its own script and an empty command list.
    ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
    AdoFakeResult refused;
    refused.openErrors = {AdoFakeError("42S02", "no such table: systables")};
    // Refusing the systables query makes the trial fail. Only then does the probe fall back to
    // counting in the table itself, and it is that count which the next entry answers.
    source.AddResult("systables", refused);
    source.AddResult("COUNT(", c.result);
    RecordingDataAccess access(OptReserved, kDBTypeInformix);
    Connect(access);
    EXPECT_EQ(access.DoFieldExists("Students", "Name"), c.exists);
    EXPECT_TRUE(access.Logged(8, "TrialQuery Failed.  Trying Count"));
    EXPECT_TRUE(access.Logged(9,
                              "TrialQuery Failed: select tabid from systables where "
                              "tabname='Students' and colname = 'Name' "));
    EXPECT_TRUE(access.Logged(9, "Field Exists query:Select COUNT(Name) From Students"));
    EXPECT_TRUE(access.Logged(8, "Check Result."));
    ASSERT_FALSE(access.logs.empty());
    EXPECT_EQ(access.logs.back().message, c.lastLine);

    // The table probe of the last type reads the first value too.
    access.dbType_ = kDBTypeCADatacom;
    EXPECT_EQ(access.DoTableExists("Students"), c.exists);
  }
}

TEST_F(FakeProbeTest, CountProbeWithoutRows) {
  // The query runs but finds nothing. For this type the number of rows decides, so success of the
  // statement is not enough for a yes.
  source_.SetDefaultResult(AdoFakeResult({{"name", adVarWChar}}, {}));
  RecordingDataAccess access(OptReserved, kDBTypeMSSQL);
  Connect(access);
  EXPECT_FALSE(access.DoFieldExists("Students", "Name"));
  EXPECT_TRUE(access.Logged(8, "Check Result Count."));
  EXPECT_TRUE(access.Logged(8, "Query RecordCount = 0"));
  EXPECT_FALSE(access.DoTableExists("Students"));
}

// Every type's probe texts, in the order they run, and how each probe's rows
// answer: for a first value of 1, a first value of 0, and no row. "TTT" is a
// probe that only has to run, "TTF" one that needs a row, "TFF" one that
// needs a first value of 1 or more, "FFF" a type without a probe.
TEST_F(FakeProbeTest, EveryTypesProbeTextsAndHowTheirRowsAnswer) {
  // Bits of Case::variant, which can be combined; 0 is the type with default settings and a
  // catalogue that answers.
  enum : unsigned {
    kQuoteTables = 1,
    kQuoteFields = 2,
    kCountOnce = 4,
    kNoCatalogue = 8,  // the catalogue tables refuse the trial
    kQuotedName = 16,  // the table is asked for as "Students"
  };
  // One type under one variant, with its exact statements and expected answers.
  struct Case {
    DBType type;
    unsigned variant;
    // All commands the source receives, trial included. Types that try a catalogue first and then
    // use it list the same text twice, as accessCatalogue does.
    std::vector<std::string> tableProbes;
    // Three letters indexed by the kRows entry in use, T for exists. "TFF" reads: yes for a first
    // value of 1, no for 0, no without a row.
    const char* tableAnswers;
    std::vector<std::string> fieldProbes;
    const char* fieldAnswers;
    const char* schemaQuery;  // null: the schema log asks nothing
  };
  const std::string accessCatalogue =
      "SELECT Name FROM MSysObjects WHERE Type=1 AND Flags=0 AND Name='Students'";
  const std::string informixCatalogue = "SELECT COUNT(*) FROM systables WHERE tabname = 'Students'";
  const std::string informixColumns =
      "select tabid from systables where tabname='Students' and colname = 'Name' ";
  const char* const serverSchema =
      "SELECT sysobjects.name as table_name, syscolumns.name as column_name FROM syscolumns "
      "JOIN sysobjects ON syscolumns.id=sysobjects.id";
  const char* const serverColumns =
      "SELECT syscolumns.name FROM syscolumns JOIN sysobjects ON syscolumns.id=sysobjects.id "
      "WHERE UPPER(sysobjects.name) = UPPER('Students') AND UPPER(syscolumns.name) = "
      "UPPER('Name')";
  const char* const postgresSchema =
      "SELECT relname as table_name, attname as column_name FROM pg_class, pg_attribute WHERE "
      "pg_class.oid = attrelid  AND attnum > 0";
  const char* const oracleTable =
      "SELECT DISTINCT table_name FROM all_tab_columns WHERE UPPER(table_name) = "
      "UPPER('Students')";
  const char* const oracleColumns =
      "SELECT column_name FROM all_tab_columns WHERE UPPER(table_name) = UPPER('Students') AND "
      "UPPER(column_name) = UPPER('Name')";
  const char* const oracleSchema =
      "SELECT table_name as table_name, column_name as column_name FROM all_tab_columns ";
  // Worked example: type 9 with kNoCatalogue. The trial of the MSysObjects query is refused, so
  // the probe becomes "Select * From Students Where 1=0". Both texts are listed, and the answers
  // change from "TTF" to "TTT", because the fallback only has to run while the catalogue had to
  // find a row. The quoting flags reach just some types and places: type 19 heeds the field flag
  // but not the table flag, and type 20 quotes both names in its column probe with or without
  // them.
  const Case kCases[] = {
      {-1, 0, {}, "FFF", {}, "FFF", ""},
      {0, 0, {}, "FFF", {}, "FFF", ""},
      {1,
       0,
       {"SELECT * FROM Students WHERE 1=0"},
       "TTT",
       {"SELECT Name FROM Students WHERE 1=0"},
       "TTT",
       ""},
      {2, 0, {}, "FFF", {}, "FFF", ""},
      {3,
       0,
       {"SELECT * FROM Students WHERE 1=0"},
       "TTT",
       {"SELECT Name FROM Students WHERE 1=0"},
       "TTT",
       ""},
      {4,
       0,
       {"SELECT * FROM Students WHERE 1=0"},
       "TTT",
       {"SELECT Name FROM Students WHERE 1=0"},
       "TTT",
       ""},
      {5,
       0,
       {"SELECT name FROM sysobjects WHERE (xtype = 'U' OR xtype = 'V') AND UPPER(name) = "
        "UPPER('Students')"},
       "TTF",
       {serverColumns},
       "TTF",
       serverSchema},
      {6,
       0,
       {"SELECT TABLE_NAME FROM information_schema.TABLES T WHERE (table_name = 'Students')"},
       "TTF",
       {"SELECT column_name FROM information_schema.COLUMNS C WHERE (table_name = 'Students' "
        "AND column_name = 'Name')"},
       "TTF",
       "SELECT table_name as table_name, column_name as column_name FROM "
       "information_schema.COLUMNS C"},
      {7,
       0,
       {"SELECT * FROM sqlite_master WHERE type='table' AND name='Students'"},
       "TTF",
       {"SELECT sql FROM sqlite_master WHERE name='Students' AND sql LIKE 'Name '"},
       "TTT",
       "SELECT name as table_name, sql as column_name FROM sqlite_master "},
      {8, 0, {}, "FFF", {}, "FFF", ""},
      {9,
       0,
       {accessCatalogue, accessCatalogue},
       "TTF",
       {"Select Name From Students Where 1=0"},
       "TTT",
       ""},
      {9,
       kQuoteTables,
       {accessCatalogue, accessCatalogue},
       "TTF",
       {"Select Name From \"Students\" Where 1=0"},
       "TTT",
       ""},
      {9,
       kQuoteFields,
       {accessCatalogue, accessCatalogue},
       "TTF",
       {"Select \"Name\" From Students Where 1=0"},
       "TTT",
       ""},
      {9,
       kQuoteTables | kQuoteFields,
       {accessCatalogue, accessCatalogue},
       "TTF",
       {"Select \"Name\" From \"Students\" Where 1=0"},
       "TTT",
       ""},
      {9,
       kNoCatalogue,
       {accessCatalogue, "Select * From Students Where 1=0"},
       "TTT",
       {"Select Name From Students Where 1=0"},
       "TTT",
       ""},
      {9,
       kNoCatalogue | kQuoteTables | kQuoteFields,
       {accessCatalogue, "Select * From \"Students\" Where 1=0"},
       "TTT",
       {"Select \"Name\" From \"Students\" Where 1=0"},
       "TTT",
       ""},
      {10,
       0,
       {"SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = "
        "Students"},
       "TTF",
       {"SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = Students AND "
        "pg_class.oid = attrelid  AND attnum > 0 AND attname='Name'"},
       "TTF",
       postgresSchema},
      {10,
       kQuotedName,
       {"SELECT tablename FROM pg_tables WHERE tableowner = current_user AND tablename = "
        "'Students'"},
       "TTF",
       {"SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = 'Students' AND "
        "pg_class.oid = attrelid  AND attnum > 0 AND attname='Name'"},
       "TTF",
       postgresSchema},
      {10,
       kCountOnce,
       {"SELECT COUNT(*) FROM Students"},
       "TTF",
       {"SELECT attname AS testfield FROM pg_class, pg_attribute WHERE relname = Students AND "
        "pg_class.oid = attrelid  AND attnum > 0 AND attname='Name'"},
       "TTF",
       postgresSchema},
      {11, 0, {oracleTable}, "TTF", {oracleColumns}, "TTF", oracleSchema},
      {12, 0, {oracleTable}, "TTF", {oracleColumns}, "TTF", oracleSchema},
      {13, 0, {oracleTable}, "TTF", {oracleColumns}, "TTF", oracleSchema},
      {14,
       0,
       {"SELECT * FROM Students WHERE 1=0"},
       "TTT",
       {"SELECT Name FROM Students WHERE 1=0"},
       "TTT",
       ""},
      {15,
       0,
       {"SELECT name FROM sysobjects WHERE (type = 'U' OR type = 'V') AND UPPER(name) = "
        "UPPER('Students')"},
       "TTF",
       {serverColumns},
       "TTF",
       serverSchema},
      {16,
       0,
       {"SELECT DISTINCT tbl FROM sysprogress.\"SYSTABLES\" WHERE UPPER(tbl) = "
        "UPPER('Students')"},
       "TTF",
       {"SELECT \"_Field-Name\" FROM pub.\"_field\" WHERE \"_Field-Name\" = 'Name' AND "
        "\"_file-recid\" = (SELECT ROWID FROM pub.\"_file\" WHERE \"_file-name\" = 'Students')"},
       "TTF",
       ""},
      {17, 0, {}, "FFF", {}, "FFF", ""},
      {18,
       0,
       {informixCatalogue, informixCatalogue},
       "TFF",
       {informixColumns, informixColumns},
       "TFF",
       ""},
      {18,
       kNoCatalogue,
       {informixCatalogue, "Select COUNT(*) From Students"},
       "TFF",
       {informixColumns, "Select COUNT(Name) From Students"},
       "TFF",
       ""},
      {19,
       0,
       {"Select * From Students Where 1=0"},
       "TTT",
       {"Select Name From Students Where 1=0"},
       "TTT",
       ""},
      {19,
       kQuoteTables,
       {"Select * From Students Where 1=0"},
       "TTT",
       {"Select Name From Students Where 1=0"},
       "TTT",
       ""},
      {19,
       kQuoteFields,
       {"Select * From Students Where 1=0"},
       "TTT",
       {"Select \"Name\" From Students Where 1=0"},
       "TTT",
       ""},
      {20,
       0,
       {"Select * From Students Where 1=0"},
       "TTT",
       {"SELECT \"Name\" FROM \"Students\" WHERE 1=0"},
       "TTT",
       ""},
      {20,
       kQuoteTables | kQuoteFields,
       {"Select * From Students Where 1=0"},
       "TTT",
       {"SELECT \"Name\" FROM \"Students\" WHERE 1=0"},
       "TTT",
       ""},
      {21,
       0,
       {"Select COUNT(*) From Students"},
       "TFF",
       {"Select Name From Students Where 1=0"},
       "TTT",
       ""},
      {22,
       0,
       {"SELECT * FROM Students WHERE 1=0"},
       "TTT",
       {"SELECT Name FROM Students WHERE 1=0"},
       "TTT",
       ""},
      {23, 0, {}, "TTT", {}, "TTT", nullptr},
      // Beyond the table: an empty table probe, which the source refuses.
      {24, 0, {}, "FFF", {}, "FFF", ""},
  };
  // The order must match the letters of the answer strings: value 1, value 0, no row.
  const AdoFakeResult kRows[] = {Count(1), Count(0), AdoFakeResult({{"n", adInteger}}, {})};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", variant " << c.variant);
    // The quotes are part of the name handed to the probe, unlike kQuoteTables, where the engine
    // adds them.
    const char* table = c.variant & kQuotedName ? "\"Students\"" : "Students";
    for (bool field : {false, true}) {
      const std::vector<std::string>& probes = field ? c.fieldProbes : c.tableProbes;
      const char* answers = field ? c.fieldAnswers : c.tableAnswers;
      for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(testing::Message() << (field ? "field" : "table") << ", rows " << r);
        // A new source for each of the type, probe and row combinations, so that its command list
        // holds the statements of one probe call and nothing older.
        AdoFakeSource source;
        ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
        if (c.variant & kNoCatalogue) {
          AdoFakeResult refused;
          refused.openErrors = {AdoFakeError("42S02", "no such table")};
          source.AddResult("MSysObjects", refused);
          source.AddResult("systables", refused);
        }
        // Answers whatever the refusals above do not match, so a trial and the probe after it see
        // the same rows.
        source.SetDefaultResult(kRows[r]);
        RecordingDataAccess access(OptReserved, c.type);
        // The flags are set on the object directly and before the probe runs, since they shape its
        // text.
        access.quoteTableNames_ = (c.variant & kQuoteTables) != 0;
        access.quoteFieldNames_ = (c.variant & kQuoteFields) != 0;
        access.countProbeOnce_ = (c.variant & kCountOnce) != 0;
        Connect(access);
        const bool exists =
            field ? access.DoFieldExists(table, "Name") : access.DoTableExists(table);
        EXPECT_EQ(exists, answers[r] == 'T');
        std::vector<std::string> ran;
        for (const AdoFakeCommand& command : source.Commands()) ran.push_back(command.text);
        EXPECT_EQ(ran, probes);
        // Types without a statement are left out here: their traces differ, from none to a line
        // with the bare name.
        if (!probes.empty()) {
          const std::vector<std::string> trace = access.Messages(9);
          ASSERT_FALSE(trace.empty());
          // The last trace line names the statement that gave the answer. Earlier ones may belong
          // to the bare name or to a trial.
          EXPECT_EQ(
              trace.back(),
              std::string(field ? "Field Exists query:" : "Table Exists query:") + probes.back());
        }
        // The schema log once per type, on the source without rows.
        if (field || r != 2) continue;
        access.logs.clear();
        try {
          access.LogSchema();
        } catch (const XException&) {
          // An empty schema query fails; its text is logged all the same.
        }
        // Entry 0 is the heading and entry 1 the query. An empty expected query still leaves an
        // entry, so "" and null are different expectations: two lines or more against exactly one.
        const std::vector<std::string> schema = access.Messages(7);
        if (c.schemaQuery == nullptr) {
          EXPECT_EQ(schema, std::vector<std::string>{"Logging Schema..."});
        } else {
          ASSERT_GE(schema.size(), 2u);
          EXPECT_EQ(schema[1], c.schemaQuery);
        }
      }
    }
  }
}

// The description asks each table and column once per connection: a table
// described again takes the answers, present or absent, without running a
// statement, and a new connection asks again. A direct probe always asks.
TEST_F(FakeProbeTest, TheDescriptionAsksEachTableAndColumnOncePerConnection) {
  // Refusing the catalogue sends the table probe to its select, which then needs only to run, so
  // the default result without rows means that the table exists.
  AdoFakeResult refused;
  refused.openErrors = {AdoFakeError("42S02", "no such table: MSysObjects")};
  source_.AddResult("MSysObjects", refused);
  AdoFakeResult noColumn;
  noColumn.openErrors = {AdoFakeError("HY000", "no such column: Missing")};
  source_.AddResult("Select Missing From", noColumn);
  source_.SetDefaultResult(AdoFakeResult({{"n", adInteger}}, {}));
  // One object across both connections: kept answers would survive in it if reconnecting did not
  // drop them.
  RecordingDataAccess access;
  for (int connection = 0; connection < 2; ++connection) {
    Connect(access);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(testing::Message() << "connection " << connection << ", pass " << pass);
      // ClearQuery empties the description but not the kept answers, which is what the second pass
      // depends on.
      access.ClearQuery();
      access.logs.clear();
      const size_t before = source_.Commands().size();
      ODBCTable* students = access.AddODBCTable("", "Students", "s", true);
      ASSERT_NE(students, nullptr);
      EXPECT_NE(access.AddField("Name", students, false), nullptr);
      EXPECT_EQ(access.AddField("Missing", students, false), nullptr);
      EXPECT_THROW(access.AddField("Missing", students, true), XException);
      // The catalogue's trial, the table and the two columns.
      EXPECT_EQ(source_.Commands().size() - before, pass == 0 ? 4u : 0u);
      // The known lines appear in the second pass of each connection. In the first pass of the
      // second connection they must be absent, which shows that the answers were forgotten.
      EXPECT_EQ(access.Logged(9, "Table Exists known:Students exists"), pass == 1);
      EXPECT_EQ(access.Logged(9, "Field Exists known:Students.Name exists"), pass == 1);
      // Asked again as required, the absent column is known at once.
      EXPECT_TRUE(access.Logged(9, "Field Exists known:Students.Missing absent"));
      EXPECT_TRUE(access.Logged(2, "Required Field does not exist : Missing in table Students"));
    }
  }
  const size_t before = source_.Commands().size();
  // Name has a kept answer at this point, and the direct call still sends its one statement.
  EXPECT_TRUE(access.DoFieldExists("Students", "Name"));
  EXPECT_EQ(source_.Commands().size() - before, 1u);
}

// With the source's rule for names, the first column asked of a table asks
// back together every column that the table probe's select named, written
// as the column probe writes one; a column asked that the source takes for
// one of them is answered without a statement. A name the source would fold
// to another, or one that is no plain name, is asked alone.
TEST_F(FakeProbeTest, ATablesColumnsAreAskedTogetherByTheSourcesRuleForNames) {
  // What the source says about names, the columns it describes, and how each name asked for is
  // then expected to be answered.
  struct Case {
    const char* name;
    // How the source treats an unquoted name and a quoted one. quoteFields decides which of the
    // two rules applies, as it decides how the engine writes column names.
    AdoIdentifierCase bare;
    AdoIdentifierCase quoted;
    bool quoteFields;
    std::vector<std::string> described;
    const char* together;  // the select of them together; "" for none
    // Names to be answered from the combined select, without a statement of their own.
    std::vector<std::string> listed;
    // Names that each need their own probe, in the order in which they are asked.
    std::vector<std::string> alone;
  };
  // Worked example, the first case: "id" is described twice but selected once. MixedCase is left
  // out, as the source would read it as mixedcase, and "two words" is no plain name. Asked for
  // "First_Name", the engine folds it to first_name and finds it listed. Asked for "MixedCase", it
  // gets mixedcase, which is not listed, so a probe is sent. With quoted names the space is no
  // obstacle, but case counts and a name with quotes inside is still asked alone.
  const Case kCases[] = {
      {"folded to lower case",
       adIdentifierCaseLower,
       adIdentifierCaseSensitive,
       false,
       {"id", "first_name", "MixedCase", "two words", "id"},
       "Select id, first_name From Students Where 1=0",
       {"ID", "First_Name", "id"},
       {"MixedCase", "mixedcase", "two words", "Students.id", "1id"}},
      {"folded to upper case",
       adIdentifierCaseUpper,
       adIdentifierCaseSensitive,
       false,
       {"ID", "FIRST_NAME", "lower"},
       "Select ID, FIRST_NAME From Students Where 1=0",
       {"id", "First_Name"},
       {"lower", "LOWER"}},
      {"kept as written",
       adIdentifierCaseSensitive,
       adIdentifierCaseSensitive,
       false,
       {"Name", "ID"},
       "Select Name, ID From Students Where 1=0",
       {"Name", "ID"},
       {"name", "Id"}},
      {"compared ignoring case",
       adIdentifierCaseMixed,
       adIdentifierCaseMixed,
       false,
       {"Name", "NAME", "Zo\xEB"},
       "Select Name From Students Where 1=0",
       {"nAmE", "NAME"},
       {"Zo\xEB"}},
      {"quoted names",
       adIdentifierCaseLower,
       adIdentifierCaseSensitive,
       true,
       {"First Name", "id", "say \"hi\""},
       "Select \"First Name\", \"id\" From Students Where 1=0",
       {"First Name", "id"},
       {"first name", "ID", "say \"hi\""}},
      {"no rule given",
       adIdentifierCaseUnknown,
       adIdentifierCaseUnknown,
       false,
       {"Name"},
       "",
       {},
       {"Name"}},
      {"no plain name described",
       adIdentifierCaseSensitive,
       adIdentifierCaseSensitive,
       false,
       {"two words"},
       "",
       {},
       {"two words"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdoFakeSource source;
    ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
    source.SetIdentifierCase(c.bare, c.quoted);
    source.AddResult("MSysObjects", NoCatalogue());
    std::vector<AdoColumn> columns;
    for (const std::string& name : c.described) columns.push_back({name, adVarWChar});
    // The select of the table probe returns no rows; what matters is the column names that come
    // with its empty result.
    source.AddResult("Select * From Students Where 1=0", AdoFakeResult(columns, {}));
    // Lets the other selects succeed, so the names asked alone exist as well. The test is about
    // which statements run, not about absent columns.
    source.SetDefaultResult(AdoFakeResult({{"n", adInteger}}, {}));
    RecordingDataAccess access;
    access.quoteFieldNames_ = c.quoteFields;
    Connect(access);
    ODBCTable* students = access.AddODBCTable("", "Students", "s", true);
    ASSERT_NE(students, nullptr);
    // Taken after the table probe, so the commands counted from here belong to the columns.
    const size_t before = source.Commands().size();
    std::vector<std::string> expected;
    // First in the expected list, because the first column asked for sets it off.
    if (*c.together != '\0') expected.push_back(c.together);
    for (const std::string& name : c.listed) {
      EXPECT_NE(access.AddField(name.c_str(), students, false), nullptr) << name;
      EXPECT_TRUE(access.Logged(9, "Field Exists listed:Students." + name + " exists")) << name;
    }
    for (const std::string& name : c.alone) {
      EXPECT_NE(access.AddField(name.c_str(), students, false), nullptr) << name;
      expected.push_back("Select " + (c.quoteFields ? "\"" + name + "\"" : name) +
                         " From Students Where 1=0");
    }
    const std::vector<std::string> ran = CommandsSince(source, before);
    EXPECT_EQ(ran, expected);
    // Without listed names there is no combined select to ask for again.
    if (c.listed.empty()) continue;
    // On a new connection whose table probe did not run, the column asks
    // for the names itself.
    Connect(access);
    // The description, and with it `students`, outlives the new connection, while the column names
    // learned on the old one do not.
    const size_t again = source.Commands().size();
    EXPECT_NE(access.AddField(c.listed[0].c_str(), students, false), nullptr);
    // Two statements for one column: the first fetches the names that the table probe would have
    // supplied, the second confirms them together.
    EXPECT_EQ(CommandsSince(source, again),
              (std::vector<std::string>{"Select * From Students Where 1=0", c.together}));
  }
}

// A select of the columns together that the source refuses (a reserved word
// among them, say) leaves each column to its own probe; one that loses the
// link or runs out of time skips the table, as the column's own probe would.
TEST_F(FakeProbeTest, AFailedSelectOfTheColumnsTogether) {
  AdoFakeResult refused;
  refused.openErrors = {AdoFakeError("42000", "syntax error at or near \"order\"")};
  AdoFakeResult timeout;
  timeout.openErrors = {AdoFakeError("HYT00", "Query timeout expired")};
  // `skipped` tells a failure that says nothing about the columns from one that only rules out
  // asking them together.
  struct Case {
    const char* name;
    AdoFakeResult failure;
    bool skipped;
  };
  const Case kCases[] = {
      {"refused", refused, false},
      {"time-out", timeout, true},
      {"lost link", AdoFakeLostConnection(), true},
  };
  // order goes in without quotes because it looks like a plain name. That it is reserved only
  // shows when the source refuses the select.
  const char kTogether[] = "Select id, name, order From Students Where 1=0";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdoFakeSource source;
    ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
    source.SetIdentifierCase(adIdentifierCaseLower, adIdentifierCaseSensitive);
    source.AddResult("MSysObjects", NoCatalogue());
    source.AddResult(
        "Select * From Students Where 1=0",
        AdoFakeResult({{"id", adInteger}, {"name", adVarWChar}, {"order", adInteger}}, {}));
    // The last argument makes the failure serve once, so it cannot hit a later statement.
    source.AddResult(kTogether, c.failure, 1);
    // The start of the main query, which selects by the table's alias s. The row lets OpenTable
    // succeed in the case where the table is not skipped.
    source.AddResult("SELECT s.",
                     AdoFakeResult({{"ID", adInteger}, {"Name", adVarWChar}},
                                   {{AdoVariant::FromI4(7), AdoVariant::FromBstr(u"Ann")}}));
    source.SetDefaultResult(AdoFakeResult({{"n", adInteger}}, {}));
    RecordingDataAccess access;
    Connect(access);
    ODBCTable* students = access.AddODBCTable("", "Students", "s", true);
    ASSERT_NE(students, nullptr);
    const size_t before = source.Commands().size();
    // A required column: an answer of absent would raise here, so reaching the next line shows
    // that the failure was not taken for one.
    EXPECT_NE(access.AddField("ID", students, true), nullptr);
    EXPECT_NE(access.AddField("Name", students, false), nullptr);
    const std::vector<std::string> ran = CommandsSince(source, before);
    if (c.skipped) {
      // After a lost link or a time-out no further probe is sent. Both columns are taken as
      // present, and the failure is reported when the table is opened.
      EXPECT_EQ(ran, std::vector<std::string>{kTogether});
      EXPECT_FALSE(access.OpenTable(true));
      EXPECT_EQ(access.CountLogged(7, "failed, skipping."), 1);
    } else {
      // After a refusal each column falls back to its own select, written as the caller spelled
      // it: ID, not the described id.
      EXPECT_EQ(ran, (std::vector<std::string>{kTogether, "Select ID From Students Where 1=0",
                                               "Select Name From Students Where 1=0"}));
      EXPECT_EQ(access.CountLogged(8, "could not be asked together"), 1);
      EXPECT_TRUE(access.OpenTable(true));
    }
    access.CloseQuery();
  }
}

// A probe that met an unexpected failure has no answer to keep.
TEST_F(FakeProbeTest, AnUnexpectedFailureIsAskedAgain) {
  // DB2 has no probe, so each existence check ends in the unexpected failure this test needs.
  RecordingDataAccess access(OptReserved | OptCheckExistence, kDBTypeDB2);
  Connect(access);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(access.AddODBCTable("", "Students", "s", false), nullptr);
  }
  // Two messages for two passes: the second pass went through the probe again and did not reuse
  // the first null.
  EXPECT_EQ(access.CountLogged(8, "Unknown Error occured in DoTableExists"), 2);
  EXPECT_FALSE(access.Logged(9, "Table Exists known:Students absent"));
}

// A trial may fail in normal operation, so a refusal is returned as false and leaves no error in
// the log, just as a success leaves none.
TEST_F(FakeProbeTest, TrialQueryLogsNothing) {
  AdoFakeResult refused;
  refused.openErrors = {AdoFakeError("42S02", "no such table")};
  source_.AddResult("Nowhere", refused);
  source_.AddResult("", Count(1));
  RecordingDataAccess access(OptReserved);
  Connect(access);
  EXPECT_FALSE(access.TrialQuery("SELECT * FROM Nowhere"));
  EXPECT_TRUE(access.TrialQuery("SELECT * FROM Students"));
  EXPECT_TRUE(access.logs.empty());
}

// A probe that loses the link or runs out of time answers nothing about the
// table: the description goes on as if it were there, no further probe
// runs, and the query reports the failure without running, so the table
// takes the skip-and-reconnect path of a failed query.
TEST_F(FakeProbeTest, AProbeThatLosesTheLinkOrTimesOutSkipsTheTable) {
  AdoFakeResult timeout;
  timeout.openErrors = {AdoFakeError("HYT00", "Query timeout expired")};
  AdoFakeResult cancelled;
  // A cancelled statement whose text blames the statement time-out. The cases below expect it to
  // count as a time-out, not as a refused column.
  cancelled.openErrors = {
      AdoMakeErrorRecord("57014", 0, "canceling statement due to statement timeout", true)};
  AdoFakeResult shutdown;
  shutdown.openErrors = {AdoFakeError("57P01", "terminating connection")};
  // The error alone does not end the fake's connection; this flag does, so that the failure is a
  // real loss of the link.
  shutdown.losesConnection = true;
  // `failingProbe` is a piece of the statement text that is to fail, `code` the code expected when
  // the probe is called directly.
  struct Case {
    const char* name;
    const char* failingProbe;
    AdoFakeResult failure;
    int32_t code;
  };
  // "From Students" picks the table select, since the catalogue query reads from MSysObjects,
  // while "Select Name From" picks the probe of the optional column. In both positions the table
  // must be skipped as a whole.
  const Case kCases[] = {
      {"table probe, lost link", "From Students", AdoFakeLostConnection(), kProviderConnectionLost},
      {"table probe, time-out", "From Students", timeout, kProviderTimedOut},
      {"optional column probe, server shutdown", "Select Name From", shutdown,
       kProviderConnectionLost},
      {"optional column probe, cancelled by our time-out", "Select Name From", cancelled,
       kProviderTimedOut},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdoFakeSource source;
    ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
    source.AddResult("MSysObjects", NoCatalogue());
    // Serves once: the first pass meets the failure, the second finds a source that works.
    source.AddResult(c.failingProbe, c.failure, 1);
    source.AddResult("SELECT s.",
                     AdoFakeResult({{"ID", adVarWChar}, {"Name", adVarWChar}},
                                   {{AdoVariant::FromBstr(u"7"), AdoVariant::FromBstr(u"Ann")}}));
    source.SetDefaultResult(Count(1));
    RecordingDataAccess access;
    Connect(access);

    // Pass 0 meets the failure and must skip the table and reconnect. Pass 1 describes the same
    // table again and must read its row, which shows that no wrong answer was kept.
    for (int pass = 0; pass < 2; ++pass) {
      access.ClearQuery();
      const size_t before = source.Commands().size();
      ODBCTable* table = access.AddODBCTable("", "Students", "s", true);
      ASSERT_NE(table, nullptr);
      ASSERT_NE(access.AddField("ID", table, true), nullptr);
      ODBCField* name = access.AddField("Name", table, false);
      ASSERT_NE(name, nullptr);  // not taken for a missing column
      if (pass == 0) {
        // The failed probe must be the last command sent, although further fields were added after
        // it in the table cases.
        EXPECT_NE(source.Commands().back().text.find(c.failingProbe), std::string::npos);
        EXPECT_FALSE(access.OpenTable(true));
        // Nothing ran after the failed probe, not even the query.
        EXPECT_EQ(source.Commands().size() - before,
                  std::string(c.failingProbe) == "Select Name From" ? 4u : 2u);
        EXPECT_EQ(access.CountLogged(7, "failed, skipping."), 1);
        ASSERT_EQ(source.Opens().size(), 2u);  // reconnected for the next table
      } else {
        ASSERT_TRUE(access.OpenTable(true));
        ASSERT_TRUE(access.GetFirstRecord());
        EXPECT_STREQ(access.GetFieldText(name).Text(), "Ann");
        // Still two opens, the first one and the reconnect of pass 0, so the second pass got by
        // without another.
        EXPECT_EQ(source.Opens().size(), 2u);
      }
      access.CloseQuery();
    }

    // Asked on its own, the probe raises with the code of a failed query.
    source.AddResult(c.failingProbe, c.failure, 1);
    const XException e = Raised([&] {
      if (std::string(c.failingProbe) == "Select Name From") {
        access.DoFieldExists("Students", "Name");
      } else {
        access.DoTableExists("Students");
      }
    });
    EXPECT_EQ(e.Code(), c.code);
    // Only the start is compared; it names the table being probed, also when the failing probe was
    // for a column.
    EXPECT_EQ(std::string(e.what()).rfind("While probing Students: Error number: ", 0), 0u)
        << e.what();
  }
}

// Only a probe that failed adds the driver's words to the missing required
// table; a catalogue that simply has no row gives the bare message.
TEST_F(FakeProbeTest, AMissingRequiredTableTellsTheProbesFailure) {
  AdoFakeResult corrupt;
  corrupt.openErrors = {AdoFakeError("HY000", "file is not a database")};
  // The fragment matches the catalogue query as well, because that contains Name='Students'. Trial
  // and fallback select both fail, which leaves the driver's error as the reason to report.
  source_.AddResult("Students", corrupt);
  // Here the catalogue does run and simply has no row, so there is no driver error that could be
  // added to the message.
  source_.AddResult("MSysObjects WHERE Type=1 AND Flags=0 AND Name='Nowhere'",
                    AdoFakeResult({{"Name", adVarWChar}}, {}));
  RecordingDataAccess access;
  Connect(access);
  struct Case {
    const char* table;
    const char* message;
  };
  const Case kCases[] = {
      {"Students", "Table does not exist : Students ([fake]file is not a database)"},
      {"Nowhere", "Table does not exist : Nowhere"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.table);
    EXPECT_STREQ(Raised([&] { access.AddODBCTable("", c.table, "t", true); }).what(), c.message);
    // The exception text is also logged, at level 2; the optional table below is reported at level
    // 8.
    EXPECT_TRUE(access.Logged(2, c.message));
    // An optional table keeps the bare message of the log.
    access.logs.clear();
    EXPECT_EQ(access.AddODBCTable("", c.table, "t", false), nullptr);
    EXPECT_TRUE(access.Logged(8, std::string("Table does not exist : ") + c.table));
  }
}

// A stop request that is pending while a probe runs ends the run with the
// stop's own message: taken for "absent" it would fail the run as a missing
// table or quietly drop an optional column.
TEST_F(FakeProbeTest, AStopDuringAProbeIsNeverTakenForAbsent) {
  // Marks a stop as pending without raising a real signal. The destructor clears it again, as
  // otherwise the next case and later tests would be stopped too.
  struct StopGuard {
    StopGuard() { SetStopSignal(SIGTERM); }
    ~StopGuard() { SetStopSignal(0); }
  };
  AdoFakeResult refused;
  refused.openErrors = {AdoFakeError("42S02", "no such table")};
  struct Case {
    const char* name;
    DBType type;
    const char* refusedProbe;  // a probe text whose Open fails, or ""
    bool field;
  };
  // The cases cover the points where a stop could be mistaken for an answer: after a statement
  // that ran, after a refused trial, and after a refused probe. Those with no refusal would
  // otherwise answer yes, so the stop has to win over a good answer as well as over a failure.
  const Case kCases[] = {
      {"table, catalogue runs", kDBTypeAccess, "", false},
      {"table, catalogue refused", kDBTypeAccess, "MSysObjects", false},
      {"table, count refused", kDBTypeMSSQL, "sysobjects", false},
      {"column, count", kDBTypeMSSQL, "", true},
      {"column, select refused", kDBTypeAccess, "Select Name From", true},
      {"column, first value after a refused trial", kDBTypeInformix, "systables", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdoFakeSource source;
    ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
    if (c.refusedProbe[0] != '\0') source.AddResult(c.refusedProbe, refused);
    source.SetDefaultResult(Count(1));
    RecordingDataAccess access(OptReserved | OptCheckExistence, c.type);
    Connect(access);
    // Set after Connect, so that the probe is the first to meet the stop. It is cleared at the end
    // of each iteration, before the next connection is opened.
    StopGuard stop;
    const XException e = Raised([&] {
      if (c.field) {
        access.DoFieldExists("Students", "Name");
      } else {
        access.DoTableExists("Students");
      }
    });
    // SIGTERM is signal 15.
    EXPECT_STREQ(e.what(), "Stopped by signal 15.");
  }

  // Through the description: neither a missing table nor a dropped column.
  AdoFakeSource source;
  ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
  source.AddResult("Nowhere", refused);
  source.SetDefaultResult(Count(1));
  RecordingDataAccess access;
  Connect(access);
  // Added while no stop is pending, because AddField below needs a table that was accepted.
  ODBCTable* students = access.AddODBCTable("", "Students", "s", true);
  ASSERT_NE(students, nullptr);
  StopGuard stop;
  // A required table: a wrong answer of absent would raise as well, but with the message of a
  // missing table, so the text is compared and not just the throw.
  EXPECT_STREQ(Raised([&] { access.AddODBCTable("", "Calendar", "c", true); }).what(),
               "Stopped by signal 15.");
  // An optional column is the quieter trap: taken for absent it would give null, and the run would
  // go on without it.
  EXPECT_STREQ(Raised([&] { access.AddField("Name", students, false); }).what(),
               "Stopped by signal 15.");
  // Without a stop this refused trial returns false, as TrialQueryLogsNothing shows. With one
  // pending it must raise.
  EXPECT_STREQ(Raised([&] { access.TrialQuery("SELECT * FROM Nowhere"); }).what(),
               "Stopped by signal 15.");
  EXPECT_FALSE(access.Logged(8, "Table does not exist : Calendar"));
}

}  // namespace
