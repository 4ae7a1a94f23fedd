/*
 * Checks table opening, column binding and table shutdown of DataAccessBase without a database.
 * ScriptedDataAccess stands in for the database interface: a test queues result codes or picks a
 * failure, names the columns that exist, and then reads back the recorded events and log lines.
 * The fixture starts a table named Students before each test and drops the log lines written up to
 * then. Header entries and columns are read from the writer itself, so the tests see what the real
 * AddExportColumn and FinishTable leave there.
 */
#include "dataaccess/dataaccessbase.h"

#include <gtest/gtest.h>

#include <QString>

#include <deque>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/dataaccesstable.h"
#include "foundation/xexception.h"
#include "writer/dataaccessfield.h"
#include "writer/exportcolumn.h"
#include "writer/qelexpheader.h"

namespace {

// One log call as the tests compare it: level, method and message must all match.
struct LogLine {
  int level;
  std::string method;
  std::string message;
  bool operator==(const LogLine& other) const {
    return level == other.level && method == other.method && message == other.message;
  }
};

// Lets a failed comparison print the log line in readable form; it sits in the namespace of
// LogLine so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << "(" << line.level << ", \"" << line.method << "\", \"" << line.message << "\")";
}

// A table that has only a name; the scripted AddField tests the pointer for null and never asks
// for the name.
class FakeTable : public DataAccessTable {
 public:
  explicit FakeTable(const char* name) : name_(name) {}
  const XString& GetName() const override { return name_; }

 private:
  XString name_;
};

// A field that has only a name, enough to tell which source column a binding got.
class FakeField : public DataAccessField {
 public:
  explicit FakeField(const XString& name) : name_(name) {}
  const XString& GetName() const override { return name_; }

 private:
  XString name_;
};

// A data source whose query results are scripted: RunBuiltQuery gives the
// queued codes or raises the queued failure, and every call to the query
// operations is recorded in order.
class ScriptedDataAccess : public DataAccessBase {
 public:
  // The three kinds match the three catch clauses of OpenTable: XException, a plain C string and
  // anything else.
  enum Failure { kNone, kXException, kText, kOther };

  // The vector is kept by pointer and written to until the base destructors are done, so it must
  // outlive this object. The signal passes the message before the method, while LogLine holds the
  // method first.
  explicit ScriptedDataAccess(std::vector<LogLine>* logs) {
    connect(this, &AppTaskBase::writeLog,
            [logs](int level, const QString& message, const QString& method) {
              logs->push_back({level, method.toStdString(), message.toStdString()});
            });
  }

  // ---- scripted query execution ----
  int32_t RunBuiltQuery() override {
    // Recorded before a failure is raised, so a run that throws still shows up in the events.
    events.push_back("run");
    // The printf directives in this text show whether a later step would use the message as a
    // format.
    if (failure == kXException) throw XException("While executing query: near \"%s%n\"", 0);
    if (failure == kText) throw "driver gone";
    if (failure == kOther) throw std::runtime_error("other");
    // An empty queue means success; otherwise each run takes one code, so {1629, 0} would lose the
    // connection once and then open.
    const int32_t code = codes.empty() ? 0 : codes.front();
    if (!codes.empty()) codes.pop_front();
    return code;
  }
  bool OpenBuiltQuery() override { return RunBuiltQuery() == 0; }
  void Reconnect() override { events.push_back("reconnect"); }
  void CloseQuery() override { events.push_back("close"); }
  void ClearQuery() override { events.push_back("clear"); }
  void ResetFieldRefs() override { events.push_back("reset"); }
  int32_t GetRecordCount() override {
    events.push_back("count");
    return 3;
  }
  // The trailing blank is part of the text and therefore ends the expected failure messages too.
  XString BuildQuery() override { return XString("SELECT s.ID FROM Students s "); }
  // Replaces the real routing to the daily and period exports, so only the filter value that
  // reaches this call is tested.
  void CreateAttendanceFromDB(bool filter) override {
    events.push_back(filter ? "attendance(true)" : "attendance(false)");
  }

  // ---- a table whose columns are the set present ----
  DataAccessField* AddField(DataAccessTable* table, const XString& fieldName,
                            bool required) override {
    // Follows the contract of the interface: a null table counts as a missing column, and a
    // missing column raises when it is required.
    if (!table || present.count(fieldName.Text()) == 0) {
      if (required) ThrowError(0, "Required Field does not exist : %s", fieldName.Text());
      return nullptr;
    }
    // The fields are held by unique_ptr, so the pointers handed out stay valid when the vector
    // grows. They also outlast ClearQuery, which is only recorded here.
    fields.push_back(std::make_unique<FakeField>(fieldName));
    return fields.back().get();
  }
  DataAccessField* AddFieldUnchecked(DataAccessTable*, const XString& fieldName, bool) override {
    fields.push_back(std::make_unique<FakeField>(fieldName));
    return fields.back().get();
  }

  // ---- the rest of the interface, unused here ----
  void FilterAttendance(const XDate&, const XDate&) override {}
  void ResetFilterFields() override {}
  bool GetFirstRecord() override { return false; }
  bool GetNextRecord() override { return false; }
  XString GetFieldText(DataAccessField*) override { return XString(); }
  XString GetFieldTextClean(DataAccessField*) override { return XString(); }
  XString GetFieldTextOneLine(DataAccessField*) override { return XString(); }
  XBuffer GetFieldBytes(DataAccessField*) override { return XBuffer(); }
  XDate GetFieldDate(DataAccessField*) override { return XDate(); }
  XDateTime GetFieldDateTime(DataAccessField*) override { return XDateTime(); }
  XTime GetFieldTime(DataAccessField*) override { return XTime(); }
  int32_t GetFieldInt(DataAccessField*) override { return 0; }
  int32_t GetFieldLong(DataAccessField*) override { return 0; }
  float GetFieldFloat(DataAccessField*) override { return 0; }
  double GetFieldDouble(DataAccessField*) override { return 0; }
  bool GetFieldBool(DataAccessField*) override { return false; }
  XString GetFieldBoolText(DataAccessField*) override { return XString(); }
  bool IsFieldNull(DataAccessField*) override { return true; }

  // Sets the protected member directly, since the tests have no engine that would fill it.
  void SetDataSource(const char* text) { dataSource_ = text; }

  // Codes for the coming runs, taken from the front.
  std::deque<int32_t> codes;
  // Stays in force for every run until a test sets another value, and wins over the queued codes.
  Failure failure = kNone;
  std::vector<std::string> events;
  // Source column names that AddField finds; the match is exact and minds upper and lower case.
  std::set<std::string> present;
  std::vector<std::unique_ptr<FakeField>> fields;
};

class DataAccessBaseTest : public ::testing::Test {
 protected:
  // StartTable supplies the title that GetTableName and the log lines show. Clearing the log
  // afterwards lets each test compare only the lines it caused.
  DataAccessBaseTest() : source(&logs) {
    source.StartTable(XString("Students"), XString("Students.yef"));
    logs.clear();
  }

  // Names in header order. A query-only column has no entry here, so the list can be shorter than
  // the list of columns.
  std::vector<std::string> HeaderFields() const {
    std::vector<std::string> names;
    const QelExpHeader* header = source.CurrentHeader();
    for (int32_t i = 0; i < header->FieldCount(); ++i) names.push_back(header->FieldName(i).Text());
    return names;
  }

  // The cast is unchecked, so a test asserts the column count before it asks for an index.
  ExportColumn* Column(int32_t index) {
    return static_cast<ExportColumn*>(source.CurrentColumns().At(index));
  }

  // GetText belongs to DataAccessBase while the getter type belongs to its base YDEWriter, so the
  // conversion needs an explicit cast. Such a getter may only be called on an object that really
  // is a DataAccessBase.
  static YDEWriter::ValueGetter TextGetter() {
    return static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText);
  }

  // Declared before source and so destroyed after it: the destructors of source still write log
  // lines into this vector.
  std::vector<LogLine> logs;
  ScriptedDataAccess source;
  FakeTable table{"Students"};
};

// Pins the constructor's defaults, and checks that GetDSN follows a later change of the member.
TEST_F(DataAccessBaseTest, StartsWithTheConnectionSettings) {
  EXPECT_EQ(source.ConnectionTimeout(), 15);
  EXPECT_EQ(source.CommandTimeout(), 30);
  EXPECT_EQ(source.QueryAttempts(), 1);
  EXPECT_EQ(source.StudentsTotal(), 0);
  EXPECT_EQ(source.StudentsAfterFilter(), 0);
  EXPECT_STREQ(source.GetDSN().Text(), "");
  source.SetDataSource("SchoolDSN");
  EXPECT_STREQ(source.GetDSN().Text(), "SchoolDSN");
  EXPECT_STREQ(source.GetTableName().Text(), "Students");
}

// With the default single attempt, a lost connection still reconnects, which leaves a working
// connection for the next table, but the query is not run again.
TEST_F(DataAccessBaseTest, OpenTableRunsOnceAndSkipsAfterALostConnection) {
  const LogLine opening{8, "DataAccessBase::OpenTable", "Opening Students table/query."};
  const LogLine skipping{7, "", "Open table Students failed, skipping."};
  struct Case {
    const char* name;
    bool run;
    int32_t code;
    bool opened;
    std::vector<std::string> events;
    std::vector<LogLine> lines;
  };
  const Case kCases[] = {
      {"success",
       true,
       0,
       true,
       {"run", "count"},
       {opening, {8, "", "Ran query"}, {8, "", "Opened Students table/query."}}},
      {"connection lost", true, 1629, false, {"run", "reconnect"}, {opening, skipping}},
      {"timed out", true, 12170, false, {"run", "reconnect"}, {opening, skipping}},
      {"not run", false, 0, false, {}, {opening, skipping}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    source.events.clear();
    // Assigning replaces the whole queue, so the code that the "not run" case never takes cannot
    // leak into another case.
    source.codes = {c.code};
    EXPECT_EQ(source.OpenTable(c.run), c.opened);
    EXPECT_EQ(source.events, c.events);
    EXPECT_EQ(logs, c.lines);
  }
}

// Each kind of raised failure must reach the caller as an XException whose text names the failure,
// where there is one, and the SQL.
TEST_F(DataAccessBaseTest, OpenTableTurnsAFailureIntoALevelTwoFailureWithTheQuery) {
  struct Case {
    ScriptedDataAccess::Failure failure;
    const char* message;
  };
  const Case kCases[] = {
      // A provider text full of printf directives arrives unchanged.
      {ScriptedDataAccess::kXException,
       "Failed with error [While executing query: near \"%s%n\"] while parsing query: "
       "SELECT s.ID FROM Students s "},
      {ScriptedDataAccess::kText,
       "Failed with error [driver gone] while parsing query: SELECT s.ID FROM Students s "},
      {ScriptedDataAccess::kOther,
       "Failed with unknown error while parsing query: SELECT s.ID FROM Students s "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    logs.clear();
    source.events.clear();
    source.failure = c.failure;
    try {
      source.OpenTable(true);
      // Reached only when OpenTable returns normally; without it a swallowed failure would pass
      // unnoticed.
      ADD_FAILURE() << "no failure raised";
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Raised failures are no lost connection: no reconnect, no skip line.
    EXPECT_EQ(source.events, std::vector<std::string>{"run"});
    // Stops the test here if nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(), (LogLine{2, "", c.message}));
    // The opening line and the failure line; a third would mean that the failure was logged twice
    // or the table was also reported as skipped.
    EXPECT_EQ(logs.size(), 2u);
  }
}

// One call must give the query field, the column that points at it and the header entry, all for
// the same source name.
TEST_F(DataAccessBaseTest, AddExportColumnBindsAPresentColumn) {
  source.present = {"ID"};
  DataAccessField* field =
      source.AddExportColumn(XString("ID"), TextGetter(), "StudentID", nullptr, nullptr, nullptr,
                             nullptr, kColumnNothing, &table, false);
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->GetName().Text(), "ID");
  ASSERT_EQ(source.CurrentColumns().Count(), 1);
  EXPECT_EQ(Column(0)->field, field);
  EXPECT_STREQ(Column(0)->defaultValue.Text(), "ID");
  EXPECT_EQ(Column(0)->getter, TextGetter());
  EXPECT_EQ(Column(0)->command, kColumnNothing);
  EXPECT_EQ(HeaderFields(), std::vector<std::string>{"StudentID"});
}

// The first call passes custom field values as well, so the empty custom field list shows that the
// early return comes before any registration. The second call then binds under the same header
// name without a leftover.
TEST_F(DataAccessBaseTest, AMissingOptionalColumnBindsNothingSoTheNextNameCanBeTried) {
  source.present = {"Birth_Date"};
  EXPECT_EQ(source.AddExportColumn(XString("DOB"), TextGetter(), "BirthDate", "cf", "Title",
                                   "#customfield", "", kColumnNothing, &table, false),
            nullptr);
  EXPECT_EQ(source.CurrentColumns().Count(), 0);
  EXPECT_TRUE(HeaderFields().empty());
  EXPECT_EQ(source.CustomFields().Count(), 0);

  DataAccessField* field =
      source.AddExportColumn(XString("Birth_Date"), TextGetter(), "BirthDate", nullptr, nullptr,
                             nullptr, nullptr, kColumnNothing, &table, false);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(source.CurrentColumns().Count(), 1);
  EXPECT_EQ(HeaderFields(), std::vector<std::string>{"BirthDate"});
}

// The exception leaves AddField before a column or header entry is added, so the table's lists
// stay as they were.
TEST_F(DataAccessBaseTest, AMissingRequiredColumnRaisesAndBindsNothing) {
  EXPECT_THROW(source.AddExportColumn(XString("ID"), TextGetter(), "StudentID", nullptr, nullptr,
                                      nullptr, nullptr, kColumnNothing, &table, true),
               XException);
  EXPECT_EQ(source.CurrentColumns().Count(), 0);
  EXPECT_TRUE(HeaderFields().empty());
}

// The column is passed as required, yet nothing raises: without a table AddField is never asked,
// as the empty list of fields confirms.
TEST_F(DataAccessBaseTest, WithoutATableTheSourceNameIsAConstantColumn) {
  EXPECT_EQ(source.AddExportColumn(XString("Active"), nullptr, "Status", "cstatus", "Status",
                                   "#customcomfield", "", kColumnDefaultValue, nullptr, true),
            nullptr);
  ASSERT_EQ(source.CurrentColumns().Count(), 1);
  EXPECT_EQ(Column(0)->field, nullptr);
  EXPECT_STREQ(Column(0)->defaultValue.Text(), "Active");
  EXPECT_EQ(Column(0)->getter, nullptr);
  EXPECT_EQ(Column(0)->command, kColumnDefaultValue);
  EXPECT_EQ(HeaderFields(), std::vector<std::string>{"Status"});
  EXPECT_EQ(source.CustomFields().Count(), 1);
  EXPECT_TRUE(source.fields.empty());
}

// The column and its field exist, so the value can be read from the query, but the output header
// does not grow.
TEST_F(DataAccessBaseTest, AColumnWithoutHeaderNameIsOnlyQueried) {
  source.present = {"School_Location"};
  DataAccessField* field =
      source.AddExportColumn(XString("School_Location"), nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, kColumnNothing, &table, false);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(source.CurrentColumns().Count(), 1);
  EXPECT_TRUE(HeaderFields().empty());
}

TEST_F(DataAccessBaseTest, FinishTableClosesClearsForgetsAndEnds) {
  source.present = {"ID"};
  source.AddExportColumn(XString("ID"), TextGetter(), "StudentID", nullptr, nullptr, nullptr,
                         nullptr, kColumnNothing, &table, false);
  source.FinishTable();
  // DeleteColumns records no event; the column count below covers it. The log line after that
  // shows that EndTable ran as well.
  EXPECT_EQ(source.events, (std::vector<std::string>{"close", "clear", "reset"}));
  EXPECT_EQ(source.CurrentColumns().Count(), 0);
  EXPECT_EQ(logs.back(), (LogLine{8, "", "Finished Students table/query."}));
}

TEST_F(DataAccessBaseTest, TheCachedAttendanceExportFiltersNoStudent) {
  source.ExportCachedAttendance();
  EXPECT_EQ(source.events, std::vector<std::string>{"attendance(false)"});
}

// Uses its own log vector instead of the fixture, because the object has to be destroyed while the
// test can still read the log.
TEST(DataAccessBaseLifecycle, TheDestructorReportsItsStartAndEnd) {
  std::vector<LogLine> logs;
  { ScriptedDataAccess source(&logs); }
  std::vector<LogLine> own;
  for (const LogLine& line : logs) {
    // Keeps only the lines that name this class, so whatever other classes log during construction
    // or destruction does not matter.
    if (line.message.find("DataAccessBase") != std::string::npos) own.push_back(line);
  }
  EXPECT_EQ(own, (std::vector<LogLine>{{7, "", "Start DataAccessBase Destructor"},
                                       {7, "", "End DataAccessBase Destructor"}}));
}

}  // namespace
