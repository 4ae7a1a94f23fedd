// The report periods: against the demo school over the SQLite ODBC driver
// with the calendar days of each case put in its place, and against the
// scripted source for a connection that drops and a value that cannot be
// read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "engine/expengine.h"
#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xdate.h"
#include "foundation/xexception.h"
#include "foundation/xstringpair.h"
#include "platform/adoconstants.h"
#include "platform/adofake.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::LastEntry;
using enginetest::ProbeByNoRowSelect;
using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

// Opening with WriteOnly empties a file that is already there, and the QFile closes as it leaves
// scope, so the text is on disk when this returns. The ASSERT leaves only this helper: a caller
// goes on after a failed open, with the failure recorded.
void WriteFile(const std::string& path, const char* text) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// What the export registers about its file: label, file name, key column and the two date columns.
// The tests expect it after failed and skipped exports as well as after good ones.
const Strings kEntry{"Report Period: ", "TermDates.yef", "TermKey", "TermStartDate", "TermEndDate"};

// Active days of school 101 in 2012-2013, one per value "date:term"; an
// empty date is NULL, and the term "NULL" too.
std::string Days(const Strings& days) {
  std::string values;
  for (const std::string& day : days) {
    // The split is at the first colon, and each value must have one. "2012-09-05:" gives a date
    // with the empty text as its term, ":1" gives a NULL date with term 1, and blanks around a
    // term are kept.
    const size_t colon = day.find(':');
    const std::string date = day.substr(0, colon);
    const std::string term = day.substr(colon + 1);
    if (!values.empty()) values += ", ";
    // Year, school and ACTIVE are fixed to values the export accepts, so a case varies only in
    // date and term. The texts go into the SQL as they are and must hold no apostrophe.
    values += "('2012-2013', '101', " + (date.empty() ? "NULL" : "'" + date + "'") + ", " +
              (term == "NULL" ? "NULL" : "'" + term + "'") + ", 'Y')";
  }
  // The demo school's own days go first, or they would mix with those of the case. At least one
  // day is needed, as VALUES with nothing after it is no valid statement.
  return "DELETE FROM Calendar;"
         "INSERT INTO Calendar (School_Year, School_Location, Date, Term_no, ACTIVE) VALUES " +
         values + ";";
}

// The grade types whose terms are exported.
std::string Terms(const Strings& terms) {
  std::string values;
  for (const std::string& term : terms) {
    if (!values.empty()) values += ", ";
    values += "('101', '" + term + "')";
  }
  // Replaces the demo's grade types, so {"1", "01"} leaves exactly two rows for school 101. As
  // with the days, the list must not be empty.
  return "DELETE FROM Z_Grade_Types;"
         "INSERT INTO Z_Grade_Types (School_Location, Term_No) VALUES " +
         values + ";";
}

class TermDatesTest : public DemoEngineTest {
 protected:
  // An engine on the demo school changed by variantSql, with the term list
  // built as a run builds it, writing into the test's folder.
  std::unique_ptr<RecordingEngine> Engine(const std::string& variantSql = std::string()) {
    std::unique_ptr<RecordingEngine> engine = NewEngine(variantSql);
    // This must come before CreateTermDates, which tells the days of exported terms from the
    // others by this list. It runs after variantSql, so it sees the grade types of the case.
    engine->BuildTermList();
    return engine;
  }
};

TEST_F(TermDatesTest, TheDemoSchoolHasTwoReportPeriods) {
  std::unique_ptr<RecordingEngine> engine = Engine();
  engine->CreateTermDates();
  // Term 1 ends with the district-wide day of October, term 2 starts in
  // January and takes in the day without a school. The inactive day of
  // November, the other school's August days and last year's days are left
  // out.
  EXPECT_EQ(Read("TermDates.yef"),
            "1\t09/04/2012\t10/08/2012\r\n"
            "2\t01/28/2013\t06/14/2013\r\n");
  EXPECT_EQ(LastEntry(*engine), kEntry);
  EXPECT_TRUE(engine->Logged(7, "Reading Classes..."));
  EXPECT_TRUE(engine->Logged(8, "Finished Report Period:  table/query."));
  // No temporary file is left behind.
  EXPECT_EQ(QDir(QString::fromStdString(Out())).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("TermDates.yef")});
  // The field used to read the term must not stay set once the export is over.
  EXPECT_EQ(engine->termNumberField_, nullptr);
}

// A period starts at a day of an exported term when the day read before had another term or none.
// It ends on the last day read before the next period starts, whatever that day's term, and the
// last period ends on the last day read.
TEST_F(TermDatesTest, APeriodRunsUntilTheNextPeriodStarts) {
  struct Case {
    const char* name;
    Strings days;
    Strings terms;  // grade types; the term list is "MP" + each
    const char* file;
  };
  // In the second case term 1 starts on 09/04; the days of term 9 start nothing but move its end
  // to 09/07, until term 2 opens on 09/10. In the third case the single day of term 9 ends the run
  // of term 1, so 09/06 opens a second line for term 1.
  const Case kCases[] = {
      {"two terms",
       {"2012-09-04:1", "2012-09-05:1", "2012-09-06:1", "2012-09-07:2", "2012-09-10:2"},
       {"1", "2"},
       "1\t09/04/2012\t09/06/2012\r\n2\t09/07/2012\t09/10/2012\r\n"},
      {"days of a term not exported stay with the period before",
       {"2012-09-04:1", "2012-09-05:1", "2012-09-06:9", "2012-09-07:9", "2012-09-10:2"},
       {"1", "2"},
       "1\t09/04/2012\t09/07/2012\r\n2\t09/10/2012\t09/10/2012\r\n"},
      {"a term that comes back after another starts a new period",
       {"2012-09-04:1", "2012-09-05:9", "2012-09-06:1"},
       {"1", "2"},
       "1\t09/04/2012\t09/05/2012\r\n1\t09/06/2012\t09/06/2012\r\n"},
      {"a day without a term ends the period and the term starts again",
       {"2012-09-04:1", "2012-09-05:NULL", "2012-09-06:1"},
       {"1"},
       "1\t09/04/2012\t09/05/2012\r\n1\t09/06/2012\t09/06/2012\r\n"},
      {"an empty term counts as no term",
       {"2012-09-04:1", "2012-09-05:", "2012-09-06:1"},
       {"1"},
       "1\t09/04/2012\t09/05/2012\r\n1\t09/06/2012\t09/06/2012\r\n"},
      {"1 and 01 are different terms",
       {"2012-09-04:1", "2012-09-05:01", "2012-09-06:1"},
       {"1", "01"},
       "1\t09/04/2012\t09/04/2012\r\n01\t09/05/2012\t09/05/2012\r\n"
       "1\t09/06/2012\t09/06/2012\r\n"},
      {"terms are compared trimmed",
       {"2012-09-04:1", "2012-09-05: 1 ", "2012-09-06:1"},
       {"1"},
       "1\t09/04/2012\t09/06/2012\r\n"},
      {"one day alone", {"2012-09-04:1"}, {"1"}, "1\t09/04/2012\t09/04/2012\r\n"},
      {"days in date order, not in table order",
       {"2012-09-10:2", "2012-09-04:1", "2012-09-07:2", "2012-09-05:1"},
       {"1", "2"},
       "1\t09/04/2012\t09/05/2012\r\n2\t09/07/2012\t09/10/2012\r\n"},
      {"no day of an exported term", {"2012-09-04:9", "2012-09-05:9"}, {"1", "2"}, ""},
      {"days without a date take no part",
       {":1", "2012-09-04:2", "2012-09-05:2", ":1", "2012-09-06:1", ":2"},
       {"1", "2"},
       "2\t09/04/2012\t09/05/2012\r\n1\t09/06/2012\t09/06/2012\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both scripts end with a semicolon and so can be joined. Each case gets a new engine, so no
    // term list or entry carries over.
    std::unique_ptr<RecordingEngine> engine = Engine(Days(c.days) + Terms(c.terms));
    engine->CreateTermDates();
    EXPECT_EQ(Read("TermDates.yef"), c.file);
    // The entry is expected even where no day belongs to an exported term and the file is empty.
    EXPECT_EQ(LastEntry(*engine), kEntry);
  }
}

TEST_F(TermDatesTest, OnlyTheActiveDaysOfTheSchoolAndYearTakePart) {
  // Each day of its own term, so every day that takes part is one line.
  const std::string days =
      "DELETE FROM Calendar;"
      "INSERT INTO Calendar (School_Year, School_Location, Date, Term_no, ACTIVE) VALUES"
      " ('2012-2013', '101', '2012-09-04', '1', 'Y'),"
      " ('2012-2013', 'ALL', '2012-09-05', '2', 'Y'),"
      " ('2012-2013', NULL, '2012-09-06', '1', 'Y'),"
      " ('ALL', '101', '2012-09-07', '2', 'Y'),"
      " (NULL, '101', '2012-09-10', '1', 'Y'),"
      " ('2012-2013', '101', '2012-09-11', '2', 'N'),"
      " ('2012-2013', '101', '2012-09-12', '2', NULL),"
      " ('2012-2013', '102', '2012-09-13', '2', 'Y'),"
      " ('2011-2012', '101', '2012-09-14', '2', 'Y'),"
      " ('2012-2013', '101', '2012-09-17', '2', 'Y');";
  struct Case {
    const char* name;
    // Runs after the days are inserted, because that INSERT names the column the second case
    // drops.
    const char* sql;
    const char* file;
  };
  // 'ALL' and NULL count as a match for both school and year. If one of the term 2 days from 09/11
  // to 09/14 were read by mistake, the last period would start on that day and not on 09/17.
  // Without School_Year that happens to the 2011-2012 day: 09/14 and 09/17 are both term 2 and
  // become one period.
  const Case kCases[] = {
      {"scoped by school and year", "",
       "1\t09/04/2012\t09/04/2012\r\n2\t09/05/2012\t09/05/2012\r\n"
       "1\t09/06/2012\t09/06/2012\r\n2\t09/07/2012\t09/07/2012\r\n"
       // the days of another school or year and inactive days are not read:
       // term 1 of 09/10 ends the day before 09/17
       "1\t09/10/2012\t09/10/2012\r\n2\t09/17/2012\t09/17/2012\r\n"},
      {"without School_Year every year takes part", "ALTER TABLE Calendar DROP COLUMN School_Year;",
       "1\t09/04/2012\t09/04/2012\r\n2\t09/05/2012\t09/05/2012\r\n"
       "1\t09/06/2012\t09/06/2012\r\n2\t09/07/2012\t09/07/2012\r\n"
       "1\t09/10/2012\t09/10/2012\r\n2\t09/14/2012\t09/17/2012\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Engine(days + c.sql);
    engine->CreateTermDates();
    EXPECT_EQ(Read("TermDates.yef"), c.file);
  }
}

// Date is not a required column. Rows with a NULL date are passed over when the column exists, but
// without the column each change of term still gives a line, with both dates empty.
TEST_F(TermDatesTest, WithoutADateColumnTheDaysAreUnsortedAndUndated) {
  std::unique_ptr<RecordingEngine> engine =
      Engine(Days({"2012-09-04:1", "2012-09-05:2"}) + "ALTER TABLE Calendar DROP COLUMN Date;");
  engine->CreateTermDates();
  EXPECT_EQ(Read("TermDates.yef"), "1\t\t\r\n2\t\t\r\n");
  // The sort by the absent field is logged and left out; the export goes on.
  EXPECT_TRUE(engine->Logged(4, "Field NULL in ODBC::AddOrder."));
  EXPECT_EQ(LastEntry(*engine), kEntry);
}

TEST_F(TermDatesTest, AMissingRequiredColumnEndsTheRunAndKeepsThePreviousFile) {
  struct Case {
    const char* name;
    const char* sql;
    const char* message;
  };
  const Case kCases[] = {
      {"no Calendar", "DROP TABLE Calendar;",
       "Table does not exist : Calendar ([SQLite]no such table: Calendar (1))"},
      {"no Term_no", "ALTER TABLE Calendar DROP COLUMN Term_no;",
       "Required Field does not exist : Term_no in table Calendar"},
      {"no School_Location", "ALTER TABLE Calendar DROP COLUMN School_Location;",
       "Required Field does not exist : School_Location in table Calendar"},
      {"no ACTIVE", "ALTER TABLE Calendar DROP COLUMN ACTIVE;",
       "Required Field does not exist : ACTIVE in table Calendar"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The column is gone before the term list is built, yet building it must succeed: it stands
    // outside the try, so an exception there fails the test.
    std::unique_ptr<RecordingEngine> engine = Engine(c.sql);
    // Known old content tells an untouched file from one that was emptied or rewritten.
    WriteFile(Out("TermDates.yef"), "previous\r\n");
    try {
      engine->CreateTermDates();
      // ADD_FAILURE does not return, so the file checks below and the remaining cases still run.
      ADD_FAILURE() << "the export went on without " << c.name;
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(Read("TermDates.yef"), "previous\r\n");
    EXPECT_EQ(QDir(QString::fromStdString(Out())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("TermDates.yef")});
    // The entry was registered before the file was opened.
    EXPECT_EQ(LastEntry(*engine), kEntry);
  }
}

// ---- The scripted source ----

AdoVariant Day(int32_t year, int32_t month, int32_t day) {
  // FromYMD takes day, year, month in that order, despite its name. The difference is the OLE day
  // number, a whole number without a time of day: 2012-09-04 gives 41156.
  return AdoVariant::FromDate(
      static_cast<double>(XDate::FromYMD(day, year, month) - XDate::kOleEpoch));
}

AdoVariant Text(const char* text) { return AdoVariant::FromText(text); }

// Runs the export against scripted results, with no driver or database, so that a query can fail
// at a chosen point.
class TermDatesFaultTest : public ::testing::Test {
 protected:
  // An engine whose term list holds MP1 and MP2, as BuildTermList leaves it.
  class Engine : public RecordingEngine {
   public:
    Engine() {
      // Filled by hand, so the script needs no answer for the grade type query and holds calendar
      // results only.
      for (const char* key : {"MP1", "MP2"}) terms_.AddSorted(new XStringPair(key, ""));
    }
  };

  TermDatesFaultTest() {
    // The factory is global and captures this fixture, so it must be set before SetUp opens the
    // connection and must not outlive the fixture.
    AdoSetConnectionFactory([this] { return source_.CreateConnection(); });
    ProbeByNoRowSelect(source_);
  }
  // Runs while source_ still exists, so no later test can reach a destroyed source through the
  // factory.
  ~TermDatesFaultTest() override { AdoSetConnectionFactory(nullptr); }

  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    engine_ = std::make_unique<Engine>();
    engine_->UseSchool(DemoSource::kSchool, DemoSource::kSchoolYear);
    ASSERT_TRUE(engine_->SetYDEFolder(QString::fromStdString(folder_.Root())));
    // Both tests check that a failed export leaves exactly this text.
    WriteFile(Path(), "previous\r\n");
    engine_->OpenConnection("Fake", "", "");
  }

  // The calendar query's columns in binding order.
  static AdoFakeResult Calendar(std::vector<std::vector<AdoCell>> rows) {
    // Rows must list their cells in this order. It differs from the INSERT in Days(): the term is
    // second here and the school fourth.
    return AdoFakeResult({{"School_Year", adVarWChar},
                          {"Term_no", adVarWChar},
                          {"Date", adDBDate},
                          {"School_Location", adVarWChar},
                          {"ACTIVE", adVarWChar}},
                         std::move(rows));
  }

  std::string Path() const { return folder_.Root() + "/TermDates.yef"; }

  AdoFakeSource source_;
  TestTempFolder folder_;
  // Declared last and so destroyed first, while the source its connection came from is still
  // there.
  std::unique_ptr<Engine> engine_;
};

TEST_F(TermDatesFaultTest, ALostConnectionSkipsTheTableAndKeepsThePreviousFile) {
  // The count of 1 uses this result up on the first query, so the second run gets the rows added
  // next.
  source_.AddResult("FROM Calendar", AdoFakeLostConnection(), 1);
  source_.AddResult(
      "FROM Calendar",
      Calendar({{Text("2012-2013"), Text("1"), Day(2012, 9, 4), Text("101"), Text("Y")}}));
  // A lost connection does not throw: the call returns, and the table is recorded as skipped.
  engine_->CreateTermDates();
  EXPECT_EQ(ReadFile(Path(), kNoFile), "previous\r\n");
  // ASSERT, because the next check reads element 0.
  ASSERT_EQ(engine_->SkippedTables().Count(), 1);
  EXPECT_STREQ(static_cast<const XString*>(engine_->SkippedTables().At(0))->Text(),
               "TermDates.yef");
  EXPECT_TRUE(engine_->Logged(
      4, "Skipped Report Period:  after a lost connection; the previous TermDates.yef is kept."));
  EXPECT_EQ(LastEntry(*engine_), kEntry);
  // The columns bound for the failed query must be gone, or they would still be there when the
  // next run binds its own.
  EXPECT_EQ(engine_->CurrentColumns().Count(), 0);

  // The next run on the connection, opened again, writes the file.
  engine_->CreateTermDates();
  EXPECT_EQ(ReadFile(Path(), kNoFile), "1\t09/04/2012\t09/04/2012\r\n");
}

TEST_F(TermDatesFaultTest, AValueThatCannotBeReadFailsTheExportAndKeepsThePreviousFile) {
  // The first row is good and the second has a term that cannot be converted, so the export fails
  // after a period has begun. That partial result must not replace the file.
  source_.AddResult(
      "FROM Calendar",
      Calendar({{Text("2012-2013"), Text("1"), Day(2012, 9, 4), Text("101"), Text("Y")},
                {Text("2012-2013"), AdoCell(Text("2"), adFieldCantConvertValue), Day(2012, 9, 5),
                 Text("101"), Text("Y")}}));
  try {
    engine_->CreateTermDates();
    FAIL() << "the export went on after a value that could not be read";
  } catch (const XException& e) {
    const std::string message = e.what();
    // Only the head and the tail of the message are fixed; the error text between the brackets is
    // left open.
    EXPECT_EQ(message.rfind("Failed with error [", 0), 0u) << message;
    const std::string tail = "] while writing Report Periods.";
    // Without this check a shorter message would make the unsigned subtraction below wrap around,
    // and substr would throw.
    ASSERT_GT(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    EXPECT_EQ(e.Code(), 0);
    // The text thrown is also the text logged, at level 2.
    EXPECT_TRUE(engine_->Logged(2, message));
  }
  EXPECT_EQ(ReadFile(Path(), kNoFile), "previous\r\n");
  // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
  EXPECT_EQ(QDir(QString::fromStdString(folder_.Root())).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("TermDates.yef")});
}

}  // namespace
