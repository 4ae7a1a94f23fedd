/*
 * Tests ODBCDataAccess through RecordingDataAccess, whose kept log lines, errors and progress
 * reports are what most checks read. One group of tests runs against a real SQLite ODBC driver;
 * the other takes its connections from a scripted source that returns chosen rows and failures.
 * The script gets in through a ScopedConnectionFactory, which must be in place before an access
 * object is built, because the constructor already makes the connection. Password checks run
 * through both groups: the provider receives the exact text, while log lines and exception texts
 * must not show it.
 */
#include "dataaccess/odbcdataaccess.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/odbcfield.h"
#include "dataaccess/odbctable.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "foundation/xexception.h"
#include "platform/adofake.h"
#include "platform/tests/odbcsuitetest.h"
#include "platform/tests/odbctestsupport.h"
#include "testsupport/testtempfolder.h"

namespace {

using dataaccesstest::LogLine;
using dataaccesstest::RecordingDataAccess;
using dataaccesstest::ScopedConnectionFactory;

// Printf directives in the password prove that no text reaches a format.
const char kPassword[] = "S3cr3t%s%n%x";

// The dates are picked for the window tests. A window of 5 to 6 January holds only ID 2, and one
// of 5 to 11 January holds IDs 2 and 3. Row 4 has no date, so no range matches it, and its name is
// spelled like an Access date literal, so only a plain text comparison finds it.
const char kSchoolSchema[] = R"sql(
CREATE TABLE Students (ID TEXT, Name TEXT, Entered DATE);
INSERT INTO Students VALUES ('1', 'Ann', '2013-01-04');
INSERT INTO Students VALUES ('2', 'Bob', '2013-01-05');
INSERT INTO Students VALUES ('3', 'Cleo', '2013-01-07');
INSERT INTO Students VALUES ('4', '#05-Jan-2013#', NULL);
)sql";

// Looks for the fragment S3cr3t instead of the whole password, so a password cut at a semicolon or
// logged in part is still found. A test that uses a password without that fragment would pass here
// whatever was logged.
void ExpectPasswordNowhere(const RecordingDataAccess& access) {
  for (const LogLine& line : access.logs) {
    EXPECT_EQ(line.message.find("S3cr3t"), std::string::npos) << line.message;
  }
}

// The first column of every row of the current record set, as text.
std::vector<std::string> FirstColumn(RecordingDataAccess& access) {
  std::vector<std::string> values;
  AdoRecordset* rows = access.CurrentRecordset();
  // Moving to the first row of an empty ADO record set is an error, so the end is tested first.
  // The loop leaves the cursor at the end, which this test also takes for empty: a second call on
  // the same rows returns nothing.
  if (rows == nullptr || rows->Eof()) return values;
  for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
    values.push_back(rows->Field(0).Value().BstrText());
  }
  return values;
}

// ---- Against the SQLite ODBC driver ----

class OdbcDataAccessTest : public OdbcSuiteTest<OdbcDataAccessTest> {
 public:
  // Registers two data sources for the suite. The first gets a database filled from the schema;
  // the second points to a path where no database is created, so its name resolves but opening it
  // must fail.
  static void AddSources(OdbcTestSource& source) {
    source.AddDataSource("bridge_school", source.CreateDatabase("school.db", kSchoolSchema));
    source.AddDataSource("bridge_gone", source.PathOf("gone.db"));
  }

 protected:
  static void Connect(RecordingDataAccess& access) {
    access.OpenConnection("bridge_school", "teacher", kPassword);
  }
};

TEST_F(OdbcDataAccessTest, ConnectsRunsAndDisconnects) {
  RecordingDataAccess access;
  Connect(access);
  EXPECT_TRUE(access.IsConnected());
  EXPECT_TRUE(access.Logged(8, "Open in Read Only Access Mode."));
  EXPECT_TRUE(access.Logged(8, "Connected to data source."));

  ASSERT_EQ(access.RunQuery("SELECT ID FROM Students ORDER BY ID"), 0);
  EXPECT_EQ(FirstColumn(access), (std::vector<std::string>{"1", "2", "3", "4"}));
  // ADO reports -1 as the row count of a forward-only cursor, so a count of 4 also tells which
  // cursor was opened. FirstColumn has left the cursor at the end, which does not change the
  // count.
  EXPECT_EQ(access.CurrentRecordset()->RecordCount(), 4);  // a static snapshot
  EXPECT_TRUE(access.Logged(9, "SELECT ID FROM Students ORDER BY ID"));

  // Opening again closes the open connection first.
  Connect(access);
  EXPECT_TRUE(access.IsConnected());
  // The log is not cleared between the two opens, so it holds one such line for each.
  EXPECT_EQ(access.CountLogged(8, "Connected to data source."), 2);

  access.CloseQuery();
  EXPECT_EQ(access.CurrentRecordset(), nullptr);
  access.Disconnect();
  EXPECT_FALSE(access.IsConnected());
  access.Disconnect();  // already closed: nothing to do
  ExpectPasswordNowhere(access);
}

// A failed open must raise an XException that starts with the provider's own error record and goes
// on with the COM description. The same text must already be in the log, and the object must be
// left unconnected.
TEST_F(OdbcDataAccessTest, ConnectionFailuresNameTheProviderAndHideThePassword) {
  struct Case {
    const char* name;
    const char* dataSource;
    const char* sqlState;
  };
  const Case kCases[] = {
      {"unknown data source", "no_such_dsn", "IM002"},
      {"database file missing", "bridge_gone", "HY000"},
      // A value that tries to add a key of its own names no data source.
      {"key smuggled into the value", "x;Database=/tmp/other.db", "IM002"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingDataAccess access;
    try {
      access.OpenConnection(c.dataSource, "teacher", kPassword);
      // Unlike FAIL, ADD_FAILURE does not leave the test function, so the remaining cases still
      // run.
      ADD_FAILURE() << "connected";
    } catch (const XException& e) {
      const std::string message = e.what();
      // A search by rfind from position 0 can match only at the very start, so the result 0 means
      // that the message begins with this text. The same idiom is used for the other prefix checks
      // below.
      EXPECT_EQ(message.rfind(std::string("Error number: 80004005\tSQLSTATE ") + c.sqlState, 0), 0u)
          << message;
      EXPECT_NE(message.find(std::string("\r\nCOM Error Code = 80004005, Code Meaning = "
                                         "Unspecified error\r\nSource = ODBC, Description = "
                                         "SQLSTATE ") +
                             c.sqlState),
                std::string::npos)
          << message;
      EXPECT_EQ(e.Code(), 0);
      EXPECT_EQ(message.find("S3cr3t"), std::string::npos);
      // In the log before it leaves, so the run's log shows it.
      EXPECT_EQ(access.CountLogged(8, message), 1);
    }
    EXPECT_FALSE(access.IsConnected());
    EXPECT_FALSE(access.Logged(8, "Connected to data source."));
    ExpectPasswordNowhere(access);
  }
  // SQLite by default creates a database file that does not exist. The failed open must not leave
  // an empty one behind, which a later open would take for a real database.
  EXPECT_FALSE(std::filesystem::exists(source_->PathOf("gone.db")));
}

TEST_F(OdbcDataAccessTest, AccessDateLiteralsFilterOnTheDriver) {
  RecordingDataAccess access;
  Connect(access);
  // FromYMD takes the day first, then the year, then the month, whatever its name suggests: 5,
  // 2013, 1 is 5 January 2013, as the literal checked below confirms. Swapping arguments to fit
  // the name would give another date.
  const XString from = access.SQLDate(XDate::FromYMD(5, 2013, 1));
  const XString to = access.SQLDate(XDate::FromYMD(6, 2013, 1));
  ASSERT_STREQ(from.Text(), "#05-Jan-2013#");
  // SQLite has no date literal between hash signs, so the query can work only if the text is
  // rewritten on its way to the driver. Row 1 (4 January) and row 3 (7 January) fall outside the
  // window, and the NULL date of row 4 satisfies neither comparison, which leaves ID 2.
  const XString sql = XString("SELECT ID FROM Students WHERE Entered >= ") + from +
                      " AND Entered <= " + to + " ORDER BY ID";
  ASSERT_EQ(access.RunQuery(sql), 0);
  EXPECT_EQ(FirstColumn(access), std::vector<std::string>{"2"});
  EXPECT_TRUE(access.Logged(9, sql.Text()));  // the log keeps the Access text

  // Inside a quoted string the literal is data, not a date.
  ASSERT_EQ(access.RunQuery("SELECT ID FROM Students WHERE Name = '#05-Jan-2013#'"), 0);
  EXPECT_EQ(FirstColumn(access), std::vector<std::string>{"4"});
}

TEST_F(OdbcDataAccessTest, AttendanceWindowOfTheDescriptionRunsOnTheDriver) {
  RecordingDataAccess access;
  Connect(access);
  access.StartTable("Students", "");
  ODBCTable* students = access.AddODBCTable("", "Students", "s", true);
  ASSERT_NE(students, nullptr);
  ODBCField* id = access.AddField("ID", students, true);
  // FilterAttendance is given two dates and no field, so the field for the window is set on the
  // object first. Table, fields, order and filter must all be described before OpenTable, which
  // runs the query made from them.
  access.enteredDateField_ = access.AddField("Entered", students, true);
  access.AddOrder(id);
  access.FilterAttendance(XDate::FromYMD(5, 2013, 1), XDate::FromYMD(11, 2013, 1));
  ASSERT_TRUE(access.OpenTable(true));
  std::vector<std::string> ids;
  // Both calls return false when there is no row to stand on, so an empty result skips the body
  // and no field is read without a current row.
  for (bool more = access.GetFirstRecord(); more; more = access.GetNextRecord()) {
    ids.push_back(access.GetFieldText(id).Text());
  }
  // The window runs from 5 to 11 January: ID 2 lies on its first day and is kept, ID 3 (7 January)
  // lies inside, ID 1 is a day too early and ID 4 has no date.
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "3"}));
  access.ResetFilterFields();
  access.CloseQuery();
}

// ---- Against the scripted source ----

class FakeDataAccessTest : public ::testing::Test {
 protected:
  // The factory asks source_ for a connection whenever an access object is built, so what a test
  // scripts on source_ and what it reads back from it belong to the same connections.
  FakeDataAccessTest() : factory_([this] { return source_.CreateConnection(); }) {}

  // Values a connection string could not carry: each must reach the
  // provider exactly, blanks and ';' included.
  static constexpr const char* kSource = "School";
  static constexpr const char* kUser = " teacher;Data Source=Other";
  static constexpr const char* kSecret = " S3cr3t;Data Source=Other;Password=%s%n%x ";

  static void Connect(RecordingDataAccess& access) {
    access.OpenConnection(kSource, kUser, kSecret);
  }

  // The engine's order for one table: the previous description goes, the
  // table is started and described.
  static ODBCField* DescribeStudents(RecordingDataAccess& access) {
    access.ClearQuery();
    access.StartTable("Students", "Students.yef");
    ODBCTable* table = access.AddODBCTable("", "Students", "s", true);
    // Each call makes a new description, so callers must use the field returned by the latest call
    // and not one kept from an earlier table.
    return access.AddField("ID", table, true);
  }

  static AdoFakeResult OneStudent() {
    return AdoFakeResult({{"ID", adVarWChar}}, {{AdoVariant::FromText("7")}});
  }

  // The order of these two members matters. The factory's lambda uses source_, so source_ is
  // declared first: it is then built before the factory and destroyed after it.
  AdoFakeSource source_;
  ScopedConnectionFactory factory_;
};

TEST_F(FakeDataAccessTest, OpensWithTheModeAndTimeOutsOfTheOptions) {
  struct Case {
    ODBCOptions options;
    int32_t mode;
    const char* line;
  };
  const Case kCases[] = {
      {OptReserved | OptCheckExistence, adModeRead, "Open in Read Only Access Mode."},
      {OptReserved | OptExclusive, adModeShareExclusive, "Open in Exclusive Access Mode."},
  };
  size_t opens = 0;
  for (const Case& c : kCases) {
    RecordingDataAccess access(c.options);
    Connect(access);
    // Both cases share the fixture's source, so the recorded opens add up: one after the first
    // case, two after the second. The assertion is fatal because back() on an empty list is
    // undefined.
    ASSERT_EQ(source_.Opens().size(), ++opens);
    const AdoFakeOpen& open = source_.Opens().back();
    EXPECT_EQ(open.mode, c.mode);
    EXPECT_EQ(open.connectionTimeout, 15);
    EXPECT_EQ(open.commandTimeout, 30);
    EXPECT_EQ(open.dataSource, kSource);
    EXPECT_EQ(open.user, kUser);
    EXPECT_EQ(open.password, kSecret);
    EXPECT_TRUE(access.Logged(8, c.line));
    ExpectPasswordNowhere(access);
  }
}

TEST_F(FakeDataAccessTest, RefusedLoginRaisesTheProviderText) {
  // Only one connect is scripted to fail, which lets the Reconnect at the end of the test succeed
  // without any change to the script.
  source_.FailConnects(1, {AdoFakeError("28000", "Login failed for user 'teacher'")});
  RecordingDataAccess access;
  try {
    Connect(access);
    FAIL() << "connected";
  } catch (const XException& e) {
    // The provider's text appears twice by design of the message: first as an entry of the
    // connection's error list, then, after the line break, as the description of the failure
    // itself. The fake source adds the state, the native error and its [fake] mark around the
    // scripted words.
    EXPECT_STREQ(e.what(),
                 "Error number: 80004005\tSQLSTATE 28000, native error 0: [fake]Login failed for "
                 "user 'teacher'\r\nCOM Error Code = 80004005, Code Meaning = Unspecified "
                 "error\r\nSource = AdoFake, Description = SQLSTATE 28000, native error 0: "
                 "[fake]Login failed for user 'teacher'");
  }
  EXPECT_FALSE(access.IsConnected());
  ExpectPasswordNowhere(access);
  // The stored string still serves a later attempt, which now succeeds.
  access.Reconnect();
  EXPECT_TRUE(access.IsConnected());
}

// A connection whose Open returns without connecting, and which cannot make
// record sets: the two failures no real provider gives on demand.
class SilentConnection : public AdoConnection {
 public:
  // Stays closed even after Open has returned normally, so a caller has to check the state and
  // cannot take a quiet return for success.
  int32_t State() const override { return adStateClosed; }
  void Open(const std::string&, const std::string&, const std::string&, int32_t) override {}
  void Close() override {}
  // The list stays empty, so a failure on this connection has no provider text and the caller's
  // message must come from what it knows itself. It is a member because the method returns a
  // reference.
  const AdoErrors& Errors() const override { return errors_; }
  std::unique_ptr<AdoRecordset> CreateRecordset() override { return nullptr; }

 private:
  AdoErrors errors_;
};

TEST(SilentConnectionTest, FailuresWithoutProviderTextsStillSayWhat) {
  ScopedConnectionFactory factory([] { return std::make_unique<SilentConnection>(); });
  RecordingDataAccess access(OptReserved);
  try {
    access.OpenConnection("School", "teacher", "S3cr3t");
    FAIL() << "connected";
  } catch (const XException& e) {
    const std::string message = e.what();
    // The prefix stops right after the password key, so this check does not depend on how the
    // password is masked; the next one makes sure that it is not shown.
    EXPECT_EQ(message.rfind("Failed to connect to data source with connection string: Persist "
                            "Security Info=False;Data Source=School;User ID=teacher;Password=",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find("S3cr3t"), std::string::npos) << message;
  }
  // The logged line is shorter than the exception's text: it leaves out the connection string
  // altogether.
  EXPECT_TRUE(access.Logged(8, "Failed to connect to data source with connection string."));
  ExpectPasswordNowhere(access);

  try {
    // The object can still be used after the failed open. The null record set must turn into an
    // exception that quotes the statement, not into a null dereference.
    access.RunQuery("SELECT ID FROM Students");
    FAIL() << "ran";
  } catch (const XException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to create query object for: SELECT", 0), 0u)
        << e.what();
  }
}

// The failure line names the whole connection string with only the password
// masked, also when the password holds what ends a value or names a key.
TEST(SilentConnectionTest, TheFailureLineKeepsWhatFollowsThePassword) {
  struct Case {
    DBType type;
    const char* shown;  // after "...connection string: "
  };
  const Case kCases[] = {
      {kDBTypeAccess,
       "Persist Security Info=False;Data Source=School;User ID=teacher;Password=********"},
      {kDBTypeOracleODBC,
       "Data Source=School;User ID=teacher;Password=********;Persist Security Info=True;"},
      {kDBTypeSybaseODBC, "DSN=School;UID=teacher;PWD=********;"},
      {kDBTypeMSSQL,
       "Provider=MSDASQL;Persist Security Info=False;Data Source=School;User ID=teacher;"
       "Password=********;"},
  };
  // Holds a semicolon and two key names. Masking that stopped at the first semicolon would leave
  // ;UID=x;PWD=y=z in the message, and masking that ran to the end of the string would swallow the
  // Persist Security Info part that follows the password for Oracle.
  const char kEndingPassword[] = "S3cr3t;UID=x;PWD=y=z";
  ScopedConnectionFactory factory([] { return std::make_unique<SilentConnection>(); });
  for (const Case& c : kCases) {
    RecordingDataAccess access(OptReserved, c.type);
    SCOPED_TRACE(access.GetDBTypeName().Text());
    std::string message;
    try {
      access.OpenConnection("School", "teacher", kEndingPassword);
    } catch (const XException& e) {
      message = e.what();
    }
    // Compares the whole text, so the mask must be eight asterisks although the password has 20
    // characters. If nothing was raised, message is still empty and the comparison fails, which is
    // why the try block needs no failure call of its own.
    EXPECT_EQ(message,
              std::string("Failed to connect to data source with connection string: ") + c.shown);
    ExpectPasswordNowhere(access);
  }
}

TEST(ConstructionTest, AConnectionThatCannotBeMadeRaises) {
  {
    // The inner block ends this factory's life before the next one is installed. A factory that
    // returns null has no error code to pass on, so the exception carries the general provider
    // code.
    ScopedConnectionFactory factory([] { return std::unique_ptr<AdoConnection>(); });
    try {
      RecordingDataAccess access;
      FAIL() << "constructed";
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), "Failed to initialize connection.");
      EXPECT_EQ(e.Code(), kAdoErrProvider);
    }
  }
  ScopedConnectionFactory factory([]() -> std::unique_ptr<AdoConnection> {
    // The value does not fit a signed 32-bit integer as written, hence the unsigned literal and
    // the cast. The exception keeps this code but replaces the text: "Class not registered" does
    // not appear in it.
    throw AdoError(static_cast<int32_t>(0x80040154u), "Class not registered", "test");
  });
  try {
    RecordingDataAccess access;
    FAIL() << "constructed";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(), "Failed to initialize connection.");
    EXPECT_EQ(e.Code(), static_cast<int32_t>(0x80040154u));
  }
}

TEST_F(FakeDataAccessTest, ProviderFailuresAreClassified) {
  struct Case {
    const char* sqlState;
    const char* message;
    int32_t code;             // 0: raised
    bool timeoutSet = false;  // the statement ran under a query time-out
    bool dropsLink = false;   // the driver then reports the connection dead
  };
  // Most states decide the outcome alone. HY000 is a general error, so there the Oracle code in
  // the message counts, and only in capitals. State 57014 depends on the time-out flag: with it
  // the statement timed out, without it the failure is raised.
  const Case kCases[] = {
      {"08S01", "Communication link failure", kProviderConnectionLost},
      {"08003", "Connection not open", kProviderConnectionLost},
      {"08007", "Connection failure during transaction", kProviderConnectionLost},
      {"08006", "could not send data to server", kProviderConnectionLost},
      {"57P01", "terminating connection due to administrator command", kProviderConnectionLost},
      {"57P02", "terminating connection due to crash of another server process",
       kProviderConnectionLost},
      {"57P03", "the database system is shutting down", kProviderConnectionLost},
      {"HYT00", "Query timeout expired", kProviderTimedOut},
      {"HYT01", "Connection timeout expired", kProviderTimedOut},
      {"HY008", "Operation canceled", kProviderTimedOut},
      {"57014", "canceling statement due to statement timeout", kProviderTimedOut, true},
      // Cancelled without a time-out of ours: someone else stopped it.
      {"57014", "canceling statement due to user request", 0},
      {"HY000", "ORA-03113: end-of-file on communication channel", kProviderConnectionLost},
      {"HY000", "ORA-03135: connection lost contact", kProviderConnectionLost},
      {"HY000", "ORA-12170: TNS:Connect timeout occurred", kProviderTimedOut},
      {"HY000", "ora-03113: the same code in lower case", 0},
      {"42S02", "no such table: Students", 0},
      {"HY000", "could not receive data from server", 0},
      // Last: the link stays dead for the rest of the table.
      {"HY000", "server closed the connection unexpectedly", kProviderConnectionLost, false, true},
  };
  RecordingDataAccess access;
  Connect(access);
  int i = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    // Every case needs a statement of its own, since results are picked by a piece of the SQL
    // text. The trailing underscore keeps the names apart: "FROM T1" would also be found in "FROM
    // T10", while "FROM T1_" is not.
    const std::string table = "T" + std::to_string(i++) + "_";
    AdoFakeResult failure;
    failure.openErrors = {AdoMakeErrorRecord(c.sqlState, 0, c.message, c.timeoutSet)};
    failure.losesConnection = c.dropsLink;
    source_.AddResult("FROM " + table, failure);
    const XString sql(("SELECT * FROM " + table).c_str());
    // Cleared for each case so that the counts below cover this one query. A failure answered by
    // code is formatted once; a raised one is formatted a second time for the exception.
    access.logs.clear();
    if (c.code != 0) {
      EXPECT_EQ(access.RunQuery(sql), c.code);
      EXPECT_EQ(access.CountLogged(8, "COM Error Code = "), 1);
    } else {
      try {
        access.RunQuery(sql);
        ADD_FAILURE() << "returned";
      } catch (const XException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("While executing query: Error number: ", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos);
      }
      EXPECT_EQ(access.CountLogged(8, "COM Error Code = "), 2);  // formatted twice
    }
    EXPECT_EQ(access.CountLogged(
                  9, "RunQuery: While executing: " + std::string(sql.Text()) + ", Error number: "),
              1);
    EXPECT_TRUE(access.IsConnected());  // reconnecting is the caller's part
  }
  EXPECT_EQ(ClassifyProviderError(nullptr), 1);
}

TEST_F(FakeDataAccessTest, BuiltQueriesAnswerByCode) {
  RecordingDataAccess access(OptReserved);
  Connect(access);
  // The lost connection is scripted for a single run. The same query text then gets the student
  // row, so the second attempt differs only in the state of the link.
  source_.AddResult("FROM Students", AdoFakeLostConnection(), 1);
  source_.AddResult("FROM Students", OneStudent());
  DescribeStudents(access);
  EXPECT_EQ(access.RunBuiltQuery(), kProviderConnectionLost);
  // RunBuiltQuery reports the loss and leaves the connection alone, so the caller reconnects
  // before trying again. OpenTable, tested further down, does this on its own.
  access.Reconnect();
  EXPECT_TRUE(access.OpenBuiltQuery());
  // Building the text once more gives the statement that was sent, so running a query does not use
  // up or change its description.
  EXPECT_EQ(source_.Commands().back().text, access.BuildQuery().Text());
  EXPECT_EQ(source_.Commands().back().cursorLocation, adUseClient);
  EXPECT_EQ(source_.Commands().back().cursorType, adOpenStatic);
  EXPECT_EQ(source_.Commands().back().lockType, adLockReadOnly);
}

// Only open rows that can be walked again from the first may stand in for a
// second run of their query; a query's rows are a client-side snapshot
// whatever cursor the options ask for.
TEST_F(FakeDataAccessTest, OnlyOpenSnapshotRowsCanBeReadAgain) {
  source_.SetDefaultResult(OneStudent());
  for (const ODBCOptions options :
       {ODBCOptions{OptReserved}, ODBCOptions{OptReserved | OptForwardOnly}}) {
    SCOPED_TRACE(options);
    RecordingDataAccess access(options);
    Connect(access);
    EXPECT_FALSE(access.CanRewindRows());  // no rows yet
    ASSERT_EQ(access.RunQuery("SELECT ID FROM Students"), 0);
    EXPECT_TRUE(access.CanRewindRows());
    EXPECT_EQ(access.CurrentRecordset()->CursorType(), adOpenStatic);
    access.CloseQuery();
    EXPECT_FALSE(access.CanRewindRows());
  }
}

TEST_F(FakeDataAccessTest, LostOrTimedOutConnectionSkipsTheTableAndReconnectsForTheNext) {
  struct Case {
    const char* name;
    AdoFakeResult failure;
  };
  AdoFakeResult timeout;
  timeout.openErrors = {AdoFakeError("HYT00", "Query timeout expired")};
  const Case kCases[] = {
      {"lost connection", AdoFakeLostConnection()},
      {"time-out", timeout},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A source and factory for each case, used in place of the fixture's, so the opens and closes
    // start from zero and the exact counts below hold for both cases.
    AdoFakeSource source;
    ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
    source.AddResult("FROM Students", c.failure, 1);
    source.AddResult("FROM Students", OneStudent());
    RecordingDataAccess access(OptReserved);
    Connect(access);

    DescribeStudents(access);
    // A lost link or a time-out gives false, not an exception. The failed table is not tried
    // again: OpenTable logs the skip and reconnects, so that the next table finds a working
    // connection.
    EXPECT_FALSE(access.OpenTable(true));
    EXPECT_TRUE(access.Logged(7, "Open table Students failed, skipping."));
    EXPECT_FALSE(access.Logged(8, "Ran query"));
    EXPECT_FALSE(access.GetFirstRecord());  // the skipped table reads as empty
    ASSERT_EQ(source.Opens().size(), 2u);   // one reconnect, with the same string
    EXPECT_EQ(source.Opens()[1].dataSource, kSource);
    EXPECT_EQ(source.Opens()[1].user, kUser);
    EXPECT_EQ(source.Opens()[1].password, kSecret);
    // The old connection is closed before the new one is opened, also after a time-out, where the
    // link itself was not lost.
    EXPECT_EQ(source.CloseCount(), 1);
    EXPECT_TRUE(access.IsConnected());
    access.CloseQuery();

    // The one scripted failure is used up, so this table opens on the connection made during the
    // skip; the number of opens stays at 2.
    ODBCField* id = DescribeStudents(access);
    ASSERT_TRUE(access.OpenTable(true));
    ASSERT_TRUE(access.GetFirstRecord());
    EXPECT_STREQ(access.GetFieldText(id).Text(), "7");
    EXPECT_EQ(source.Opens().size(), 2u);
    access.CloseQuery();

    // The link drops between two tables: the next one is skipped the same way.
    source.LoseConnection();
    DescribeStudents(access);
    EXPECT_FALSE(access.OpenTable(true));
    EXPECT_EQ(source.Opens().size(), 3u);
    id = DescribeStudents(access);
    ASSERT_TRUE(access.OpenTable(true));
    ASSERT_TRUE(access.GetFirstRecord());
    EXPECT_STREQ(access.GetFieldText(id).Text(), "7");
    ExpectPasswordNowhere(access);
  }
}

TEST_F(FakeDataAccessTest, AFieldStatusOtherThanOkRaises) {
  // Both cells are empty and carry a bad status, but the two readers treat them differently: text
  // raises, while a date that overflows reads as no date.
  source_.AddResult("FROM Students", AdoFakeResult({{"Name", adVarWChar}, {"Born", adDBDate}},
                                                   {{AdoCell(AdoVariant(), adFieldCantConvertValue),
                                                     AdoCell(AdoVariant(), adFieldDataOverflow)}}));
  RecordingDataAccess access(OptReserved);
  Connect(access);
  access.ClearQuery();
  ODBCTable* table = access.AddODBCTable("", "Students", "s", true);
  ODBCField* name = access.AddField("Name", table, true);
  ODBCField* born = access.AddField("Born", table, true);
  ASSERT_TRUE(access.OpenBuiltQuery());
  ASSERT_TRUE(access.GetFirstRecord());
  try {
    access.GetFieldText(name);
    FAIL() << "read";
  } catch (const XException& e) {
    const std::string message = e.what();
    const std::string suffix =
        " Field Status: adFieldCantConvertValue - The field cannot be retrieved or stored "
        "without loss of data.";
    // The sizes are unsigned, so with a message shorter than the suffix the subtraction below
    // would wrap to a huge position and substr would throw. The assertion ends the test first.
    ASSERT_GE(message.size(), suffix.size());
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
    EXPECT_NE(message.find("COM Error Code = "), std::string::npos);
    // The exception's code is the field status, not the COM error number, so a caller can tell the
    // cause without parsing the text.
    EXPECT_EQ(e.Code(), adFieldCantConvertValue);
  }
  // A date the type cannot hold reads as no date.
  EXPECT_EQ(access.GetFieldDate(born).Number(), -1);
}

TEST_F(FakeDataAccessTest, FieldStatusTexts) {
  struct Case {
    int32_t status;
    const char* text;
  };
  // Some texts are only beginnings, since the check below searches for them inside the message.
  // The last two numbers have no named status and must give the general text instead of a
  // neighbour's.
  const Case kCases[] = {
      {adFieldTruncated,
       "adFieldTruncated - Variable-length data was truncated when reading from the data source."},
      {adFieldUnavailable, "adFieldUnavailable - The provider could not determine the value"},
      {26, "adFieldAlreadyExists - The specified field already exists."},
      {1048576, "adFieldPendingUnknownDelete - The provider cannot determine"},
      {1, "Undefined field status."},
      {14, "Undefined field status."},
  };
  AdoFakeResult result;
  std::vector<AdoCell> row;
  for (const Case& c : kCases) {
    // Each case becomes one column of a single row, so the column index and the case index are the
    // same in the loop below. Status 26, for example, is in column c26 at index 2.
    result.columns.push_back({"c" + std::to_string(c.status), adVarWChar});
    row.emplace_back(AdoVariant(), c.status);
  }
  result.rows.push_back(row);
  source_.AddResult("", result);
  RecordingDataAccess access(OptReserved);
  Connect(access);
  ASSERT_EQ(access.RunQuery("SELECT everything"), 0);
  AdoRecordset* rows = access.CurrentRecordset();
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kCases)); ++i) {
    SCOPED_TRACE(kCases[i].status);
    AdoField field = rows->Field(i);
    try {
      // Reading the value directly raises the plain AdoError, without the wrapping that the access
      // object's own readers add. That allows FieldStatusException to be called here and its
      // result checked alone.
      field.Value();
      ADD_FAILURE() << "read";
    } catch (const AdoError& failure) {
      const XException e = access.FieldStatusException(access.Connection(), failure, field);
      EXPECT_NE(std::string(e.what()).find(std::string(" Field Status: ") + kCases[i].text),
                std::string::npos)
          << e.what();
      EXPECT_EQ(e.Code(), kCases[i].status);
    }
  }
}

TEST_F(FakeDataAccessTest, FailureTextsListTheProviderRecordsVerbatim) {
  AdoFakeResult failure;
  // Two records show that the whole list is printed, in order, and that the closing COM lines
  // describe the first. The percent signs here and in the statement must come out unchanged;
  // passing either text on as a format would alter it.
  failure.openErrors = {AdoFakeError("HY000", "first"), AdoFakeError("42000", "100% %s %n done")};
  source_.AddResult("FROM Two", failure);
  RecordingDataAccess access(OptReserved);
  Connect(access);
  const char kSql[] = "SELECT '%s%n' FROM Two";
  const std::string text =
      "Error number: 80004005\tSQLSTATE HY000, native error 0: [fake]first\r\n"
      "Error number: 80040e14\tSQLSTATE 42000, native error 0: [fake]100% %s %n done\r\n"
      "COM Error Code = 80004005, Code Meaning = Unspecified error\r\n"
      "Source = AdoFake, Description = SQLSTATE HY000, native error 0: [fake]first";
  try {
    access.RunQuery(kSql);
    FAIL() << "ran";
  } catch (const XException& e) {
    // The exception names the action but not the statement. The statement goes only to the
    // detailed log lines at level 9, checked next.
    EXPECT_EQ(std::string(e.what()), "While executing query: " + text);
  }
  EXPECT_TRUE(access.Logged(9, kSql));
  EXPECT_TRUE(access.Logged(9, std::string("RunQuery: While executing: ") + kSql + ", " + text));
  EXPECT_EQ(access.CountLogged(8, text), 2);

  // Without a connection only the failure's own line.
  const AdoError closed(kAdoErrObjectClosed, "closed", "AdoRecordset");
  // With a null connection there is no error list to print, so the text starts at the COM line. A
  // code without a known meaning is spelled out again in capitals as an unknown error.
  EXPECT_STREQ(access.FormatComError(nullptr, closed).Text(),
               "COM Error Code = 800a0e78, Code Meaning = Unknown error 0x800A0E78\r\n"
               "Source = AdoRecordset, Description = closed");
  const XException e = access.ComErrorException(nullptr, closed);
  // The code stays 0 and the number is found only in the text, unlike FieldStatusException, which
  // carries the status as its code.
  EXPECT_EQ(e.Code(), 0);
}

TEST_F(FakeDataAccessTest, FinishExtractionEndsTheRun) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep connection" : "disconnect");
    TestTempFolder folder;
    RecordingDataAccess access;
    ASSERT_TRUE(access.SetYDEFolder(QString::fromStdString(folder.Folder())));
    Connect(access);
    access.StartTable("Students", "Students.yef");
    // Set after connecting and just before the run is finished, because it decides whether
    // FinishExtraction closes the connection.
    access.keepConnection_ = keep;
    access.logs.clear();
    access.FinishExtraction();

    std::vector<std::string> expected = {
        "Finished Extraction", "Finishing Import", "Disconnecting",   "Saving Bridge Config",
        "Clearing Run Data",   "Export complete.", "End Extract Log", "Extract Log Ended"};
    // Index 2 is "Disconnecting", the one step left out when the connection is kept. All other
    // steps, saving the configuration included, must still happen in the same order.
    if (keep) expected.erase(expected.begin() + 2);
    std::vector<std::string> seen;
    // Gathers the expected messages in the order they were logged and passes over other lines. A
    // missing, repeated or misplaced step makes the two lists differ.
    for (const LogLine& line : access.logs) {
      for (const std::string& message : expected) {
        if (line.message == message) seen.push_back(message);
      }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(access.Logged(5, "Export complete."));
    ASSERT_GE(access.progress.size(), 2u);
    // The size was asserted to be at least 2, so this index cannot wrap. The last two reports must
    // come in this order, end_progress before bridge_complete.
    EXPECT_EQ(access.progress[access.progress.size() - 2],
              std::make_pair(std::string("end_progress"), -1));
    EXPECT_EQ(access.progress.back(), std::make_pair(std::string("bridge_complete"), -1));
    EXPECT_EQ(access.IsConnected(), keep);
    EXPECT_EQ(access.tableHeaders_.Count(), 0);
    EXPECT_EQ(access.CurrentHeader(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder.Path("SchoolConfig.xml")));
  }
}

TEST_F(FakeDataAccessTest, StartConnectsAndDropsAFailingSchemaLog) {
  struct Case {
    const char* logSchema;
    bool logged;
  };
  const Case kCases[] = {{"true", true}, {"false", false}, {"", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.logSchema);
    TestTempFolder folder;
    RecordingDataAccess access;
    ASSERT_TRUE(access.SetYDEFolder(QString::fromStdString(folder.Folder())));
    access.UseSettings({{"logSchema", c.logSchema}});
    // Set beforehand so that the check after Start proves that the flag is reset; a setting from
    // an earlier run must not keep the new run's connection open.
    access.keepConnection_ = true;
    access.Start(kSource, kUser, kSecret);
    EXPECT_TRUE(access.IsConnected());
    EXPECT_FALSE(access.keepConnection_);
    EXPECT_TRUE(access.Logged(7, "Starting YDE Writer"));
    EXPECT_EQ(access.Logged(7, "Logging Schema..."), c.logged);
    // Access has no schema query: the empty text is refused and dropped.
    EXPECT_EQ(access.Logged(7, ""), c.logged);
  }

  TestTempFolder folder;
  source_.FailConnects(1, {AdoFakeError("08001", "Unable to connect")});
  RecordingDataAccess access;
  ASSERT_TRUE(access.SetYDEFolder(QString::fromStdString(folder.Folder())));
  // A failed connect leaves Start as an exception, whereas a failing schema log is dropped and the
  // run goes on.
  EXPECT_THROW(access.Start(kSource, kUser, kSecret), XException);
}

TEST_F(FakeDataAccessTest, TheXBaseTypeConnectsAndRunsNothing) {
  RecordingDataAccess access(OptReserved, kDBTypeDBaseXBase);
  access.OpenConnection("C:/data/", "", "");
  EXPECT_TRUE(access.Logged(7, "Connect - Could not connect need to define USE_XBASE"));
  EXPECT_TRUE(source_.Opens().empty());
  // The result 0 does not mean here that a statement ran: for this type the call logs its line and
  // returns, and no command reaches the source. Likewise OpenConnection returns without raising
  // although nothing was opened.
  EXPECT_EQ(access.RunQuery("SELECT * FROM Students"), 0);
  ASSERT_FALSE(access.logs.empty());
  EXPECT_EQ(access.logs.back().message, "Running Query");
  EXPECT_EQ(access.logs.back().method, "ODBCDataAccess::RunQuery");
  EXPECT_TRUE(source_.Commands().empty());
  access.CloseQuery();
  access.Disconnect();
  EXPECT_TRUE(access.Logged(7, "Disconnect: Xbase not defined!"));
}

TEST_F(FakeDataAccessTest, ConnectionStringsOfTheObjectsType) {
  struct Case {
    DBType type;
    const char* name;
    const char* extraLine;  // logged before the string is built, or null
    const char* failure;    // null: a string is built
  };
  const Case kCases[] = {
      {kDBTypeAccess, "Access", nullptr, nullptr},
      {kDBTypeDBaseXBase, "dBase IV (XBase)", "dBase IV (XBase)", nullptr},
      {kDBTypeFoxProDBF, "FoxPro (DBF)", "Build Connection String: Fox Pro DBF Driver", nullptr},
      {kDBTypeUnset, "", nullptr, "Can't build connection string for unknown database type."},
      {kDBTypeMimer, "Mimer", nullptr,
       "Database type not yet defined for BuildConnectionString, please define."},
      {kDBTypeUnnamed22, "", nullptr,
       "Database type not yet defined for BuildConnectionString, please define."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    RecordingDataAccess access(OptReserved, c.type);
    EXPECT_STREQ(access.GetDBTypeName().Text(), c.name);
    if (c.failure == nullptr) {
      // The object adds only logging and the refusal of some types; the string itself must be the
      // one DBTypeConnectionString gives for the same arguments.
      EXPECT_STREQ(access.BuildConnectionString("School", "teacher", "pw").Text(),
                   DBTypeConnectionString(c.type, "School", "teacher", "pw").Text());
    } else {
      try {
        access.BuildConnectionString("School", "teacher", "pw");
        ADD_FAILURE() << "built";
      } catch (const XException& e) {
        EXPECT_STREQ(e.what(), c.failure);
        EXPECT_EQ(e.Code(), 0);
      }
      EXPECT_TRUE(access.Logged(8, c.failure));
    }
    ASSERT_FALSE(access.logs.empty());
    // This line comes first for refused types too, so the log tells which type was asked for
    // before it shows the failure. A type without a name leaves the line ending after the colon
    // and blank.
    EXPECT_EQ(access.logs[0].message, std::string("Build Connection String for: ") + c.name);
    if (c.extraLine != nullptr) {
      EXPECT_TRUE(access.Logged(8, c.extraLine));
    }
  }
}

TEST_F(FakeDataAccessTest, DateLiteralsOfTheObjectsType) {
  const XDate day(XDate::FromYMD(5, 2013, 1));
  RecordingDataAccess access(OptReserved);
  EXPECT_STREQ(access.SQLDate(day).Text(), "#05-Jan-2013#");
  // The second argument overrides the object's own type for this call only. The calls below leave
  // it out and follow dbType_, which the test changes directly.
  EXPECT_STREQ(access.SQLDate(day, kDBTypeSQLite).Text(), "'2013-01-05'");
  access.dbType_ = kDBTypeMSSQL;
  access.bareServerDate_ = true;
  // With the bare form switched on, SQL Server's literal is eight digits without quotes: year
  // 2013, month 01, day 05.
  EXPECT_STREQ(access.SQLDate(day).Text(), "20130105");
  access.dbType_ = kDBTypeDBaseXBase;
  EXPECT_STREQ(access.SQLDate(day).Text(), "01/05/2013");  // the writer's date format
  access.dbType_ = kDBTypeUnset;
  EXPECT_THROW(access.SQLDate(day), XException);
}

TEST_F(FakeDataAccessTest, ReportErrorJoinsContextAndMessage) {
  RecordingDataAccess access(OptReserved);
  access.ReportError("LoadSchools", "no rows");
  access.ReportError("", "100% %s");
  ASSERT_EQ(access.errors.size(), 2u);
  using Error = std::pair<std::string, std::string>;
  EXPECT_EQ(access.errors[0], Error("Error", "LoadSchools: no rows"));
  // The separator is written even when the context is empty, so the text then begins with a colon.
  EXPECT_EQ(access.errors[1], Error("Error", ": 100% %s"));
}

TEST_F(FakeDataAccessTest, DestructionLogsWithTimeStamps) {
  std::vector<std::string> lines;
  auto access = std::make_unique<RecordingDataAccess>(OptReserved);
  Connect(*access);
  source_.AddResult("", OneStudent());
  ASSERT_EQ(access->RunQuery("SELECT ID FROM Students"), 0);
  // The object's own log cannot be read once it is destroyed, so the lines are gathered outside it
  // through the signal. Connecting this late keeps the lines of the open and the query out, so
  // lines[0] is the first one the destructor writes. The vector is declared before the object and
  // outlives it.
  QObject::connect(access.get(), &AppTaskBase::writeLog,
                   [&lines](int, const QString& message, const QString&) {
                     lines.push_back(message.toStdString());
                   });
  access.reset();
  ASSERT_GE(lines.size(), 2u);
  const std::string start = " Start ODBCDataAccess Destructor";
  const std::string end = " End ODBCDataAccess Destructor";
  ASSERT_GT(lines[0].size(), start.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - start.size()), start);
  // The stamp begins with a date of ten characters, such as 01/05/2013 at positions 0 to 9, so its
  // first slash is at 2 and the bar that ends it at 10.
  EXPECT_EQ(lines[0][2], '/');
  EXPECT_EQ(lines[0][10], '|');
  // The end line must directly follow the start line: destruction logs nothing in between, even
  // though a record set and the connection were still open.
  EXPECT_EQ(lines[1].substr(lines[1].size() - end.size()), end);
}

}  // namespace
