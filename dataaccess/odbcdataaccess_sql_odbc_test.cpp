// The built SELECT texts run on the real SQLite ODBC driver through a
// private data source: the driver must accept them and return the rows the
// conditions describe, the Access date literals included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/tests/querytestsupport.h"
#include "foundation/xexception.h"
#include "platform/tests/odbctestsupport.h"

namespace dataaccesstest {
namespace {

// Each test builds a small database from this script, describes a query over it, opens the query
// and compares one field of the returned rows with the expected values. The fixture registers the
// database as data source School, Connect opens an object on it, and Rows walks the result from
// the first record to the last. A description must be complete before Rows is called, because
// opening the table builds the SELECT from it. Most rows differ from a matching row in one
// respect, and the letters in Day_Codes and the student numbers tell which rows came through.
const char kSchoolDatabase[] =
    "CREATE TABLE Calendar (School_Year TEXT, Date DATE, Calendar_Number TEXT, Day_Codes TEXT, "
    "ACTIVE TEXT, School_Location TEXT, Start_End_Flag TEXT);"
    "INSERT INTO Calendar VALUES ('2013', '2013-09-03', '1', 'A', 'Y', '123', 'S');"
    "INSERT INTO Calendar VALUES ('2013', '2013-09-04', '1', 'B', 'Y', 'ALL', NULL);"
    "INSERT INTO Calendar VALUES ('ALL', '2013-09-05', '1', 'C', 'Y', NULL, NULL);"
    "INSERT INTO Calendar VALUES ('2013', '2013-09-06', '1', 'D', 'N', '123', NULL);"
    "INSERT INTO Calendar VALUES ('2013', '2013-09-09', '1', 'E', 'Y', '456', NULL);"
    "INSERT INTO Calendar VALUES ('2012', '2012-09-04', '1', 'F', 'Y', '123', 'S');"
    "INSERT INTO Calendar VALUES ('2014', '2014-06-20', '1', 'G', 'Y', '123', 'E');"
    "INSERT INTO Calendar VALUES ('2013', '2013-09-03', '2', 'H', 'Y', '123', 'S');"
    "INSERT INTO Calendar VALUES ('2013', '2013-09-10', '1', 'J', 'Y', 'O''Hara', NULL);"
    "CREATE TABLE Attendance_By_Class (Student_ID TEXT, School_Number TEXT, Date_Entered DATE, "
    "Date_Changed DATE);"
    "INSERT INTO Attendance_By_Class VALUES ('k1', '123', '2013-09-02', NULL);"
    "INSERT INTO Attendance_By_Class VALUES ('k2', '123', '2013-08-20', '2013-09-05');"
    "INSERT INTO Attendance_By_Class VALUES ('k3', '123', '2013-08-20', '2013-08-25');"
    "INSERT INTO Attendance_By_Class VALUES ('k4', '123', '2013-09-10', NULL);"
    "INSERT INTO Attendance_By_Class VALUES ('k5', '123', '2013-09-07', NULL);"
    "INSERT INTO Attendance_By_Class VALUES ('k6', '456', '2013-09-03', NULL);"
    "CREATE TABLE Absences (Student_ID TEXT, Day_Date DATE, Day_Text TEXT);"
    "INSERT INTO Absences VALUES ('a1', '2013-08-31', '2013-08-31');"
    "INSERT INTO Absences VALUES ('a2', '2013-09-01', '2013-09-01');"
    "INSERT INTO Absences VALUES ('a3', '2013-09-07', '2013-09-07 08:30:00');"
    "INSERT INTO Absences VALUES ('a4', '2013-09-08', '2013-09-08');";

// FromYMD takes the day first, then year and month, so Day(2013, 9, 1) becomes FromYMD(1, 2013,
// 9). Going through this helper keeps the dates in the tests in reading order.
XDate Day(int32_t year, int32_t month, int32_t day) {
  return XDate(XDate::FromYMD(day, year, month));
}

class DriverQueryTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so source_ stays null on a
  // machine without the driver and no body may count on running there.
  void SetUp() override {
    if (!OdbcTestSource::DriverInstalled()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    source_ = std::make_unique<OdbcTestSource>();
    source_->AddDataSource("School", source_->CreateDatabase("school.db", kSchoolDatabase));
  }

  // A data-access object connected to the data source as a run connects.
  std::unique_ptr<DescribedQuery> Connect(ODBCOptions options) {
    // The name must be the one SetUp registered. Every call gives a new object with an empty
    // description, which lets a test run several cases side by side without conditions piling up.
    auto q = std::make_unique<DescribedQuery>(options);
    q->OpenConnection("School", "", "");
    return q;
  }

  // Opens the described query as the table writer does and reads the field
  // of every row.
  static std::vector<std::string> Rows(DescribedQuery& q, DataAccessField* field) {
    // StartTable comes before OpenTable, and the first record before the next ones. An empty
    // result makes GetFirstRecord return false, so the list stays empty. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    q.StartTable(XString("Test"), XString(""));
    EXPECT_TRUE(q.OpenTable(true)) << q.BuildQuery().Text();
    std::vector<std::string> values;
    for (bool more = q.GetFirstRecord(); more; more = q.GetNextRecord()) {
      values.push_back(q.GetFieldText(field).Text());
    }
    return values;
  }

  // SQL promises no row order without ORDER BY, so results of unordered queries are sorted before
  // comparing. The parameter is a copy, and the caller's list keeps its order.
  static std::vector<std::string> Sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
  }

  // gtest makes a new fixture object for each test, so every test gets its own source and freshly
  // inserted rows.
  std::unique_ptr<OdbcTestSource> source_;
};

// For school 123 and year 2013, A and H match directly, B through location ALL, and C through its
// NULL location and year ALL. D is not active, E and J belong to other schools, F and G to other
// years. H stays although its calendar number is 2, since that column is not in the conditions.
TEST_F(DriverQueryTest, TheCalendarQuerySelectsTheSchoolsActiveDaysOfTheYear) {
  auto q = Connect(OptReserved);
  DescribeCalendar(*q, "123", "2013");
  // Day_Codes is the fourth field.
  EXPECT_EQ(Sorted(Rows(*q, q->FieldAt(3))), (std::vector<std::string>{"A", "B", "C", "H"}));
}

TEST_F(DriverQueryTest, ASchoolNumberFromOutsideStaysOneTextLiteral) {
  struct Case {
    const char* school;
    std::vector<std::string> days;
  };
  // O'Hara must find row J, whose stored location has one quote; the script writes it doubled, as
  // SQL requires. B and C are open to all schools and therefore come back in both cases.
  const Case kCases[] = {
      {"O'Hara", {"B", "C", "J"}},
      // Read as SQL it would select every active day; as a literal it names
      // no school, leaving the days for all schools.
      {"x' OR 'a'='a", {"B", "C"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.school);
    auto q = Connect(OptReserved);
    DescribeCalendar(*q, c.school, "2013");
    EXPECT_EQ(Sorted(Rows(*q, q->FieldAt(3))), c.days);
  }
}

TEST_F(DriverQueryTest, TheSchoolYearQueryIsDistinctAndOrderedByDate) {
  auto q = Connect(OptReserved);
  // The order of the rows is part of the expectation, so the result is not passed through Sorted.
  // Rows A, F, G and H have location 123 and a flag; A and H agree in all selected fields, which
  // leaves three rows.
  DescribeSchoolYear(*q, "123");
  // Two calendars share 2013-09-03: DISTINCT over the selected fields makes
  // them one row.
  EXPECT_EQ(Rows(*q, q->FieldAt(0)), (std::vector<std::string>{"2012", "2013", "2014"}));
}

TEST_F(DriverQueryTest, TheAccessDateLiteralsFilterTheAttendanceWindow) {
  auto q = Connect(OptReserved);
  ODBCTable* abc = q->Table("Attendance_By_Class", "abc");
  ODBCField* student = q->Field(abc, "Student_ID");
  ODBCField* school = q->Field(abc, "School_Number");
  ODBCField* entered = q->Field(abc, "Date_Entered");
  ODBCField* changed = q->Field(abc, "Date_Changed");
  // This condition stays in force under every window below and keeps out k6, the only student of
  // school 456.
  q->Where(school, "AND", "=", "'123'", 0);
  q->SetDateFields(entered, changed);

  struct Window {
    XDate first;
    XDate last;
    std::vector<std::string> students;
  };
  // The last day is included: k5 entered on 7 September and passes because the upper bound is
  // before 8 September. k2 entered in August but changed on 5 September, so either date can bring
  // a row in. A last day of -1 sets no upper bound, and k3, changed on 25 August, shows that the
  // first day counts too.
  const Window kWindows[] = {
      {Day(2013, 9, 1), Day(2013, 9, 7), {"k1", "k2", "k5"}},
      {Day(2013, 9, 8), Day(2013, 9, 14), {"k4"}},
      {Day(2013, 8, 25), XDate(-1), {"k1", "k2", "k3", "k4", "k5"}},
  };
  for (const Window& w : kWindows) {
    SCOPED_TRACE(w.first.Format("yyyy-mm-dd").Text());
    // The same object serves all windows, so each call has to take the previous bounds out. If
    // they stayed, k4 of 10 September would still have to be before 8 September and the second
    // window would be empty.
    q->FilterAttendance(w.first, w.last);
    EXPECT_EQ(Sorted(Rows(*q, student)), w.students);
  }

  // With the entered date alone.
  q->SetDateFields(entered, nullptr);
  q->FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7));
  // k2 drops out now: its entry date of 20 August lies before the window, and its change date is
  // no longer looked at.
  EXPECT_EQ(Sorted(Rows(*q, student)), (std::vector<std::string>{"k1", "k5"}));
}

// A window of days bounds a date column by the date literal and a column
// that keeps the days as texts by the texts of the days, which compare as
// texts on every server: a date literal fails or misses there.
TEST_F(DriverQueryTest, AWindowOfDaysBoundsATextColumnByTheDaysTexts) {
  struct Case {
    const char* column;
    std::vector<std::string> conditions;
  };
  // As texts, '2013-09-07 08:30:00' sorts before '2013-09-08', so a3 stays in the first week
  // despite its time of day. Year, month and day with leading zeros sort as texts in the same
  // order as the days do.
  const Case kCases[] = {
      {"Day_Date", {"AND|Day_Date|>=|#01-Sep-2013#", "AND|Day_Date|<|#08-Sep-2013#"}},
      {"Day_Text", {"AND|Day_Text|>=|'2013-09-01'", "AND|Day_Text|<|'2013-09-08'"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.column);
    auto q = Connect(OptReserved);
    ODBCTable* absences = q->Table("Absences", "abs");
    ODBCField* student = q->Field(absences, "Student_ID");
    q->SetDayField(q->Field(absences, c.column));
    q->FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7));
    // Each text reads connective, field, operator and value. The two bounds are the whole list
    // because this description has no other condition.
    EXPECT_EQ(q->ConditionTexts(), c.conditions);
    EXPECT_EQ(Sorted(Rows(*q, student)), (std::vector<std::string>{"a2", "a3"}));
    // The next week keeps the form.
    q->FilterAttendance(Day(2013, 9, 8), Day(2013, 9, 14));
    EXPECT_EQ(Sorted(Rows(*q, student)), (std::vector<std::string>{"a4"}));
  }
}

TEST_F(DriverQueryTest, ExistenceChecksDecideWhatTheDescriptionTakes) {
  auto q = Connect(OptReserved | OptCheckExistence);
  q->StartTable(XString("Calendar"), XString("Calendar.yef"));
  // The last argument says whether the table is required. An optional one that is missing gives
  // null and a level 8 entry; a required one raises after a level 2 entry that also carries the
  // driver's own error text.
  EXPECT_EQ(q->AddTable(XString(), XString("Missing"), XString("m"), false), nullptr);
  EXPECT_TRUE(q->Logged(8, "Table does not exist : Missing"));
  EXPECT_THROW(q->AddTable(XString(), XString("Missing"), XString("m"), true), XException);
  EXPECT_TRUE(q->Logged(2, "Table does not exist : Missing ([SQLite]no such table: Missing (1))"));

  DataAccessTable* cal = q->AddTable(XString(), XString("Calendar"), XString("cal"), true);
  ASSERT_NE(cal, nullptr);
  const auto getter = static_cast<YDEWriter::ValueGetter>(&DataAccessBase::GetText);

  // A missing optional column binds nothing; the next name that exists does.
  EXPECT_EQ(q->AddExportField(XString("DayCode"), getter, "DayCode", kColumnNothing, cal, false),
            nullptr);
  EXPECT_TRUE(q->Logged(8, "Field does not exist : DayCode in table Calendar"));
  ODBCField* codes =
      q->AddExportField(XString("Day_Codes"), getter, "DayCode", kColumnNothing, cal, false);
  ASSERT_NE(codes, nullptr);
  // The refused DayCode used up no ordinal, column or header field. Had it taken ordinal 0, the
  // number of Day_Codes would no longer match its place in the select list.
  EXPECT_EQ(codes->ordinal, 0);
  EXPECT_EQ(q->CurrentColumns().Count(), 1);
  EXPECT_EQ(q->CurrentHeader()->FieldCount(), 1);

  // The level 2 entry of the missing table is still in the log, and the exact comparison of
  // messages below would find it.
  q->logs.clear();
  EXPECT_THROW(q->AddExportField(XString("Nope"), getter, "Nope", kColumnNothing, cal, true),
               XException);
  EXPECT_EQ(q->Messages(2),
            (std::vector<std::string>{"Field does not exist : Nope in table Calendar",
                                      "Required Field does not exist : Nope in table Calendar"}));
  EXPECT_EQ(q->CurrentColumns().Count(), 1);

  ODBCField* location =
      q->AddExportField(XString("School_Location"), nullptr, nullptr, kColumnNothing, cal, true);
  q->Where(location, "AND", "=", "'456'", 0);
  // Names that were refused leave no trace in the SELECT, and the first condition loses its AND.
  EXPECT_EQ(std::string(q->BuildQuery().Text()),
            "SELECT cal.Day_Codes, cal.School_Location FROM Calendar cal  WHERE "
            "cal.School_Location = '456'");
  q->StartTable(XString("Calendar"), XString("Calendar.yef"));
  EXPECT_TRUE(q->OpenTable(true));
  // Only row E has location 456. The ASSERT stops the test here if no row came, since the next
  // line reads a field of the current one.
  ASSERT_TRUE(q->GetFirstRecord());
  EXPECT_STREQ(q->GetFieldText(codes).Text(), "E");
  EXPECT_FALSE(q->GetNextRecord());
}

}  // namespace
}  // namespace dataaccesstest
