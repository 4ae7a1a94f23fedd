// The value formatters of output columns, each reading the current column's
// field from the real SQLite ODBC data source (one declared column type per
// table, one row per case), and the scripted source for exact decimals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/odbcfield.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "foundation/xexception.h"
#include "platform/adofake.h"
#include "platform/tests/odbctestsupport.h"
#include "testsupport/testfiles.h"
#include "writer/exportcolumn.h"

namespace {

using dataaccesstest::RecordingDataAccess;
using dataaccesstest::ScopedConnectionFactory;

// A getter that takes no argument and answers with text, so that one table can list getters beside
// their expected results. Getters that take a field or a value, or answer with a bool, do not fit
// this type and are called by name in tests of their own.
typedef XString (DataAccessBase::*Formatter)();

// The task object with the writer's current column in the test's hands.
class FormatterAccess : public RecordingDataAccess {
 public:
  using RecordingDataAccess::RecordingDataAccess;
  using YDEWriter::curColumn_;
  using YDEWriter::dateFormat_;
};

// One row of the shared table: the stored value, the getter run on it and the text it must give.
// The same entry both fills the database and drives the check, so a new case needs nothing but its
// line in kCases.
struct Case {
  const char* table;  // T text, D DATE, S DATETIME, M TIME, B BOOLEAN, I INTEGER, R REAL
  // Pasted into the INSERT as it stands: a text brings its own single quotes, and an expression
  // such as 'a' || char(9) is worked out by SQLite.
  const char* value;  // SQL literal stored in the row
  Formatter formatter;
  const char* expected;
};

// Outer blanks, a TAB and a CR LF in one value. The TAB is gone even from GetRawText, which does
// no blanking, so it is dropped while the field is read; CR and LF survive that and become one
// blank each in GetText, hence two blanks before "Jr". The constant is shared so that RowOf can
// find its row again.
const char kMessy[] = "'  Smith' || char(9) || 'Jones' || char(13, 10) || 'Jr '";

// A case's index is its row id, so cases may be added or moved freely, but the table letter must
// be one that Schema creates. Dates count from 1600-01-01 as day 0; 300 years of 365 days plus 73
// leap days make 1900-01-01 day 109573, the number the blanking getters test. 0.125 is exact in
// binary and lies halfway, so "%.2f" rounds it to the even digit: $0.12.
const Case kCases[] = {
    {"T", kMessy, &DataAccessBase::GetText, "SmithJones  Jr"},
    {"T", kMessy, &DataAccessBase::GetRawText, "SmithJones\r\nJr"},
    {"T", kMessy, &DataAccessBase::GetTextOneLine, "SmithJones  Jr"},
    {"T", kMessy, &DataAccessBase::GetTextNoControls, "SmithJones  Jr"},
    {"T", "NULL", &DataAccessBase::GetText, ""},
    {"T", "''", &DataAccessBase::GetText, ""},
    {"T", "'Ren' || char(233) || 'e'", &DataAccessBase::GetUpperText,
     "REN\xe9"
     "E"},
    {"T", "'a b'", &DataAccessBase::GetQuotedText, "\"a b\""},
    {"T", "'0'", &DataAccessBase::GetTextZeroBlank, ""},
    {"T", "' 0 '", &DataAccessBase::GetTextZeroBlank, ""},
    {"T", "'00'", &DataAccessBase::GetTextZeroBlank, "00"},
    {"T", "'0.0'", &DataAccessBase::GetTextZeroBlank, "0.0"},
    {"T", "'0'", &DataAccessBase::GetZeroBlankText, ""},
    {"T", "'N/A'", &DataAccessBase::GetTextNABlank, ""},
    {"T", "'n/a'", &DataAccessBase::GetTextNABlank, "n/a"},
    {"T", "'(555) 123-4567'", &DataAccessBase::GetPhoneText, "555 123-4567"},
    {"T", "'5551234 ext 12'", &DataAccessBase::GetPhoneText, "555-1234 x12"},
    {"T", "'N/A'", &DataAccessBase::GetPhoneTextNABlank, ""},
    {"T", "'n/a'", &DataAccessBase::GetPhoneTextNABlank, "n/a"},
    {"T", "'555-1234'", &DataAccessBase::GetPhoneTextNABlank, "555-1234"},
    {"T", "'YES'", &DataAccessBase::YesNoTextToOneZero, "1"},
    {"T", "'y'", &DataAccessBase::YesNoTextToOneZero, "1"},
    {"T", "'1'", &DataAccessBase::YesNoTextToOneZero, "1"},
    {"T", "'No'", &DataAccessBase::YesNoTextToOneZero, "0"},
    {"T", "'N'", &DataAccessBase::YesNoTextToOneZero, "0"},
    {"T", "'0'", &DataAccessBase::YesNoTextToOneZero, "0"},
    {"T", "'maybe'", &DataAccessBase::YesNoTextToOneZero, ""},
    {"T", "''", &DataAccessBase::YesNoTextToOneZero, ""},
    {"T", "NULL", &DataAccessBase::YesNoTextToOneZero, ""},
    {"T", "'LUNCH'", &DataAccessBase::GetFeeTypeText, "lunch"},
    {"T", "'Enrollment'", &DataAccessBase::GetFeeTypeText, "enrollment"},
    {"T", "'Lunches'", &DataAccessBase::GetFeeTypeText, "Lunches"},
    {"T", "'x'", &DataAccessBase::GetGsText, "gs_x"},
    // A value is data, never a pattern.
    {"T", "'100%s %n%d'", &DataAccessBase::GetText, "100%s %n%d"},
    {"T", "'%s%n'", &DataAccessBase::GetQuotedText, "\"%s%n\""},
    {"T", "'%n%s%x'", &DataAccessBase::GetPhoneText, "%n%s%x"},
    {"T", "'42'", &DataAccessBase::GetIntText, "42"},
    {"T", "'abc'", &DataAccessBase::GetIntText, "0"},
    {"T", "'yes'", &DataAccessBase::GetYesNo, "Yes"},
    {"T", "'0'", &DataAccessBase::GetYesNo, "No"},
    {"T", "'2013-10-02'", &DataAccessBase::GetDateText, ""},  // a text is no date
    // ... unless it is read for the day it holds.
    {"T", "'2013-10-02'", &DataAccessBase::GetDateTextOrIsoText, "10/02/2013"},
    {"T", "' 2013-1-7 '", &DataAccessBase::GetDateTextOrIsoText, "01/07/2013"},
    {"T", "'2013/01/15'", &DataAccessBase::GetDateTextOrIsoText, "01/15/2013"},
    {"T", "'2012-02-29 08:30:00'", &DataAccessBase::GetDateTextOrIsoText, "02/29/2012"},
    {"T", "'2013-10-02T08:30'", &DataAccessBase::GetDateTextOrIsoText, "10/02/2013"},
    {"T", "'  '", &DataAccessBase::GetDateTextOrIsoText, ""},
    {"T", "NULL", &DataAccessBase::GetDateTextOrIsoText, ""},
    {"T", "'N'", &DataAccessBase::GetYesOrBlank, ""},
    {"T", "' false '", &DataAccessBase::GetYesNo, "No"},
    {"T", "'Acme Corp'", &DataAccessBase::GetYesOrBlank, "Yes"},
    {"T", "'Acme Corp'", &DataAccessBase::GetYesOrBlankOrText, "Acme Corp"},
    {"T", "' Acme' || char(13, 10) || 'Mills'", &DataAccessBase::GetYesOrBlankOrText,
     "Acme  Mills"},
    {"T", "'y'", &DataAccessBase::GetYesOrBlankOrText, "Yes"},
    {"T", "' TRUE '", &DataAccessBase::GetYesOrBlankOrText, "Yes"},
    {"T", "'t'", &DataAccessBase::GetYesOrBlankOrText, "Yes"},
    {"T", "'-1'", &DataAccessBase::GetYesOrBlankOrText, "Yes"},
    {"T", "'2'", &DataAccessBase::GetYesOrBlankOrText, "Yes"},
    {"T", "'No'", &DataAccessBase::GetYesOrBlankOrText, ""},
    {"T", "'F'", &DataAccessBase::GetYesOrBlankOrText, ""},
    {"T", "'0'", &DataAccessBase::GetYesOrBlankOrText, ""},
    {"T", "'  '", &DataAccessBase::GetYesOrBlankOrText, ""},
    {"T", "NULL", &DataAccessBase::GetYesOrBlankOrText, ""},
    {"T", "'00'", &DataAccessBase::GetYesOrBlankOrText, "00"},
    {"T", "'Northside'", &DataAccessBase::GetYesOrBlankOrText, "Northside"},

    {"D", "'2013-10-02'", &DataAccessBase::GetDateText, "10/02/2013"},
    {"D", "'2013-10-02'", &DataAccessBase::GetDateTextCurrent, "10/02/2013"},
    {"D", "'2013-10-02'", &DataAccessBase::GetDateTextNullBlank, "10/02/2013"},
    {"D", "'2013-10-02'", &DataAccessBase::GetDateTextZeroBlank, "10/02/2013"},
    {"D", "'2013-10-02'", &DataAccessBase::GetDateTimeText, "10/02/2013 12:00:00 AM"},
    {"D", "'2013-10-02'", &DataAccessBase::GetDateTimeAsDateText, "10/02/2013"},
    {"D", "'1900-01-01'", &DataAccessBase::GetDateText, "01/01/1900"},
    {"D", "'1900-01-01'", &DataAccessBase::GetDateTextCurrent, ""},
    {"D", "'1900-01-01'", &DataAccessBase::GetDateTextNullBlank, ""},
    // Midnight of 1899-12-30 is the OLE date 0.0, which is no date at all.
    {"D", "'1899-12-30'", &DataAccessBase::GetDateText, ""},
    {"D", "'1600-01-01'", &DataAccessBase::GetDateText, "01/01/1600"},
    {"D", "'1600-01-01'", &DataAccessBase::GetDateTextNullBlank, ""},
    {"D", "'1600-01-02'", &DataAccessBase::GetDateTextNullBlank, "01/02/1600"},
    {"D", "NULL", &DataAccessBase::GetDateText, ""},
    {"D", "'2013-10-02'", &DataAccessBase::GetDateTextOrIsoText, "10/02/2013"},
    {"D", "NULL", &DataAccessBase::GetDateTextOrIsoText, ""},
    // The driver gives a DATE column's value that is no date as none.
    {"D", "'abc'", &DataAccessBase::GetDateTextOrIsoText, ""},
    {"S", "'2013-10-02 09:05:07'", &DataAccessBase::GetDateTextOrIsoText, "10/02/2013"},
    {"D", "NULL", &DataAccessBase::GetDateTextNullBlank, ""},
    {"D", "NULL", &DataAccessBase::GetDateTimeText, ""},

    {"S", "'2013-10-02 09:05:07'", &DataAccessBase::GetDateTimeText, "10/02/2013 9:05:07 AM"},
    {"S", "'2013-10-02 23:16:46'", &DataAccessBase::GetDateTimeText, "10/02/2013 11:16:46 PM"},
    {"S", "'2013-10-02 09:05:07'", &DataAccessBase::GetDateText, "10/02/2013"},
    {"S", "'2013-10-02 09:05:07'", &DataAccessBase::GetDateTimeAsDateText, "10/02/2013"},
    {"S", "'2013-10-02 09:05:07'", &DataAccessBase::GetTimeText, "9:05:07 AM"},
    {"S", "'2013-10-02 12:00:00'", &DataAccessBase::GetTimeText, "12:00:00 PM"},
    {"S", "NULL", &DataAccessBase::GetTimeText, ""},
    {"S", "'1899-12-30 12:00:00'", &DataAccessBase::GetDateText, "12/30/1899"},
    {"S", "'1899-12-30 12:00:00'", &DataAccessBase::GetDateTextCurrent, "12/30/1899"},
    {"S", "'1899-12-30 12:00:00'", &DataAccessBase::GetDateTextNullBlank, ""},

    {"M", "'13:05:00'", &DataAccessBase::GetTimeText, "1:05:00 PM"},
    {"M", "'23:59:59'", &DataAccessBase::GetTimeText, "11:59:59 PM"},
    {"M", "NULL", &DataAccessBase::GetTimeText, ""},

    {"B", "1", &DataAccessBase::GetYesNo, "Yes"},
    {"B", "1", &DataAccessBase::GetNoYes, "No"},
    {"B", "1", &DataAccessBase::GetYesOrBlank, "Yes"},
    {"B", "1", &DataAccessBase::GetOneZero, "1"},
    {"B", "1", &DataAccessBase::GetText, "True"},
    {"B", "0", &DataAccessBase::GetYesNo, "No"},
    {"B", "0", &DataAccessBase::GetNoYes, "Yes"},
    {"B", "0", &DataAccessBase::GetYesOrBlank, ""},
    {"B", "0", &DataAccessBase::GetOneZero, "0"},
    {"B", "NULL", &DataAccessBase::GetYesNo, "No"},
    {"B", "NULL", &DataAccessBase::GetNoYes, "Yes"},
    {"B", "NULL", &DataAccessBase::GetYesOrBlank, ""},
    {"B", "NULL", &DataAccessBase::GetOneZero, "0"},
    {"B", "1", &DataAccessBase::GetYesOrBlankOrText, "Yes"},
    {"B", "0", &DataAccessBase::GetYesOrBlankOrText, ""},

    {"I", "0", &DataAccessBase::GetIntText, "0"},
    {"I", "0", &DataAccessBase::GetIntTextZeroBlank, ""},
    {"I", "0", &DataAccessBase::GetTextZeroBlank, ""},
    {"I", "0", &DataAccessBase::GetYesNo, "No"},
    {"I", "42", &DataAccessBase::GetIntText, "42"},
    {"I", "42", &DataAccessBase::GetIntTextZeroBlank, "42"},
    {"I", "42", &DataAccessBase::GetYesNo, "Yes"},
    {"I", "42", &DataAccessBase::GetDoubleIntText, "42"},
    {"I", "-7", &DataAccessBase::GetIntText, "-7"},
    {"I", "-7", &DataAccessBase::GetYesOrBlank, "Yes"},
    {"I", "NULL", &DataAccessBase::GetIntText, "0"},
    {"I", "NULL", &DataAccessBase::GetIntTextZeroBlank, ""},
    {"I", "NULL", &DataAccessBase::GetText, ""},
    {"I", "5", &DataAccessBase::GetYesOrBlankOrText, "Yes"},
    {"I", "0", &DataAccessBase::GetYesOrBlankOrText, ""},

    {"R", "1234.5", &DataAccessBase::GetCurrencyText, "$1234.50"},
    {"R", "1234.5", &DataAccessBase::GetFloatText, "1234.500000"},
    {"R", "1234.5", &DataAccessBase::GetDoubleIntText, "1234"},
    {"R", "1234.5", &DataAccessBase::GetText, "1234.5"},
    {"R", "-12.5", &DataAccessBase::GetCurrencyText, "$-12.50"},
    {"R", "-12.5", &DataAccessBase::GetDoubleIntText, "-12"},
    {"R", "0.125", &DataAccessBase::GetCurrencyText, "$0.12"},
    {"R", "0.0", &DataAccessBase::GetText, "0"},
    {"R", "0.0", &DataAccessBase::GetTextZeroBlank, ""},
    {"R", "0.0", &DataAccessBase::GetYesNo, "No"},
    {"R", "NULL", &DataAccessBase::GetCurrencyText, "$0.00"},
    {"R", "NULL", &DataAccessBase::GetFloatText, "0.000000"},
};

// SQLite keeps a value that does not fit the declared type, which is how 'abc' can lie in a DATE
// column; the declaration is what sets the tables apart for the driver. Any letter not tested here
// falls through to REAL, so a new table needs its own line.
std::string DeclaredType(const std::string& table) {
  if (table == "T") return "TEXT";
  if (table == "D") return "DATE";
  if (table == "S") return "DATETIME";
  if (table == "M") return "TIME";
  if (table == "B") return "BOOLEAN";
  if (table == "I") return "INTEGER";
  return "REAL";
}

// One table per declared type; case i is row i of its table.
std::string Schema() {
  std::string sql;
  // Has to hold each letter used in kCases: the INSERT of a case whose table is missing here would
  // have no table to go to.
  for (const char* table : {"T", "D", "S", "M", "B", "I", "R"}) {
    sql += std::string("CREATE TABLE ") + table + " (id INTEGER, v " + DeclaredType(table) + ");";
  }
  // The long text takes id -1, which no case index can be. It is 3000 + 1 + 3000 + 1 + 1 = 6003
  // characters, with one TAB and one line feed deep inside, so a read that stops early or cleans
  // just the start shows up.
  sql += "INSERT INTO T VALUES (-1, '" + std::string(3000, 'x') + "' || char(9) || '" +
         std::string(3000, 'y') + "' || char(10) || 'z');";
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    // The value gets no quotes here, as it is already SQL; quoting it again would turn NULL and
    // the numbers into texts.
    sql += std::string("INSERT INTO ") + kCases[i].table + " VALUES (" + std::to_string(i) + ", " +
           kCases[i].value + ");";
  }
  return sql;
}

// The row of the first case of the table with this stored value.
int64_t RowOf(const std::string& table, const std::string& value) {
  // Several cases may share a value, such as '0' in T; the first one serves, as their rows hold
  // the same thing. The value must be spelled exactly as in the table, quotes included.
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    if (table == kCases[i].table && value == kCases[i].value) return static_cast<int64_t>(i);
  }
  // Does not end the test by itself. The id -2 belongs to no row, since -1 is the long text and
  // cases count from 0, so a misspelled value cannot quietly land on another row.
  ADD_FAILURE() << "no case " << table << " " << value;
  return -2;
}

// Builds a fresh database, data source and connection for each test, so a changed date format or
// the day texts kept by one test do not reach the next. A test first calls StandOn to choose a
// row, then calls getters on access_, which read through column_ and field_.
class FormattersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets the null access_.
    // Tests that use the scripted source are outside this fixture and run without the driver.
    if (!OdbcTestSource::DriverInstalled())
      GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    source_ = std::make_unique<OdbcTestSource>();
    // The database is created and filled before its name is registered, and the connection below
    // opens by that name, so these steps keep their order.
    source_->AddDataSource("Formats", source_->CreateDatabase("formats.db", Schema()));
    access_ = std::make_unique<FormatterAccess>(OptReserved);
    access_->OpenConnection("Formats", "", "");
  }

  // Stands on the row and makes its value the current column's field.
  void StandOn(const char* table, int64_t id) {
    // The column must come back as v, the name field_ was built with.
    const std::string sql =
        std::string("SELECT v FROM ") + table + " WHERE id = " + std::to_string(id);
    // A failed ASSERT leaves this helper but not the test that called it: the test goes on, with
    // curColumn_ as it was before. The column is set last, once there is a row to read.
    ASSERT_EQ(access_->RunQuery(sql.c_str()), 0);
    ASSERT_TRUE(access_->GetFirstRecord()) << sql;
    access_->curColumn_ = &column_;
  }

  // Declared before access_, so it is destroyed after it: the connection goes while its data
  // source still exists.
  std::unique_ptr<OdbcTestSource> source_;
  std::unique_ptr<FormatterAccess> access_;
  // One field serves the tests' queries, since each names its column v. The name also appears in
  // the refusal of a date, which reads "of v".
  ODBCField field_{nullptr, "v", 0};
  // Holds the address of field_, which therefore has to be declared first.
  ExportColumn column_{&field_, "v", nullptr, kColumnNothing};
};

// Runs one query per case and goes on after a mismatch, so a single run lists all cases that
// differ.
TEST_F(FormattersTest, EveryFormatterOnItsSourceValues) {
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const Case& c = kCases[i];
    StandOn(c.table, static_cast<int64_t>(i));
    // unique_ptr has no ->* operator, hence get(); the outer parentheses are needed because a call
    // binds tighter than ->*. EXPECT_STREQ compares the characters, not the pointers.
    EXPECT_STREQ((access_.get()->*c.formatter)().Text(), c.expected)
        << "case " << i << ": " << c.table << " " << c.value;
  }
}

// Guards against a fixed buffer on the way from the driver to the text: of 6003 stored characters
// 6002 must come out, the TAB being the one lost.
TEST_F(FormattersTest, LongTextComesOutWholeOnOneLine) {
  StandOn("T", -1);
  const XString text = access_->GetText();
  // The TAB is removed, the line break becomes a blank.
  EXPECT_EQ(std::string(text.Text()), std::string(3000, 'x') + std::string(3000, 'y') + " z");
}

// GetPhoneText hands FormatPhoneNumber the text already trimmed and blanked, so the value that
// comes back and the one in the note are both the one-line form. The getter logs the note when it
// is not empty, at level 7 and with no method name.
TEST_F(FormattersTest, AnUnparsablePhoneNumberStaysAndItsNoteIsLogged) {
  StandOn("T", RowOf("T", kMessy));
  const XString phone = access_->GetPhoneText();
  EXPECT_STREQ(phone.Text(), "SmithJones  Jr");
  const dataaccesstest::LogLine* note = access_->FindLog("Phone number: SmithJones  Jr");
  // Has to stop the test, as the next lines read through the pointer.
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->level, 7);
  EXPECT_EQ(note->method, "");
}

TEST_F(FormattersTest, TheWritersDateFormatApplies) {
  // Also to a day just shown in another format.
  StandOn("D", RowOf("D", "'2013-10-02'"));
  // Fills the kept texts with this day in the first format. ShownDate finds them by day number
  // alone, so without its check of the format the same day would come back below as "10/02/2013".
  EXPECT_STREQ(access_->GetDateText().Text(), "10/02/2013");
  access_->dateFormat_ = "YYYY-MM-DD";
  StandOn("D", RowOf("D", "'2013-10-02'"));
  EXPECT_STREQ(access_->GetDateText().Text(), "2013-10-02");
  // An ordinary day reaches ShownDate from this getter too, so it follows the new format as well.
  EXPECT_STREQ(access_->GetDateTextNullBlank().Text(), "2013-10-02");
}

// The line of a date text that holds no day the run keeps, outside the
// fill's and the check's rows, which set such rows aside.
std::string NoDayLine(const std::string& shown, bool beforeCalendar) {
  // Repeats the message of GetDateTextOrIsoText word for word, so a change to that wording has to
  // be made here too. The tests compare the whole line, both as the exception's text and as the
  // logged one.
  return "The value \"" + shown + "\" of v" +
         (beforeCalendar ? " is a day before 1600, the first year the run's calendar holds"
                         : " is no date the run can read (YYYY-MM-DD)") +
         "; the run stops so that no row goes out without its date.";
}

// What GetDateTextOrIsoText gives for each value of a column of that type
// on the scripted source, a row each: the day shown, or the refusal.
std::vector<std::string> DatesRead(AdoDataType type, const std::vector<AdoVariant>& values) {
  // The factory's lambda holds a reference to the source, so the source is declared first and
  // outlives both the factory and the access object.
  AdoFakeSource source;
  ScopedConnectionFactory factory([&] { return source.CreateConnection(); });
  std::vector<std::vector<AdoCell>> rows;
  for (const AdoVariant& value : values) rows.push_back({value});
  // Registered under "FROM F", which is part of the query run below; the two have to stay in step.
  source.AddResult("FROM F", {{{"v", type}}, rows});
  FormatterAccess access(OptReserved);
  access.OpenConnection("Fake", "", "");
  std::vector<std::string> read;
  // An empty list cannot equal the callers' expected lists, which have an entry per value, so a
  // failed query still fails the test.
  if (access.RunQuery("SELECT v FROM F") != 0) return read;
  ODBCField field(nullptr, "v", 0);
  ExportColumn column(&field, "v", nullptr, kColumnNothing);
  for (bool more = access.GetFirstRecord(); more; more = access.GetNextRecord()) {
    access.curColumn_ = &column;
    // A refusal is caught row by row, so later rows are still read and entry n of the result
    // belongs to value n. The prefix keeps a refusal from being taken for a shown day.
    try {
      read.push_back(access.GetDateTextOrIsoText().Text());
    } catch (const XException& e) {
      read.push_back(std::string("refused: ") + e.what());
    }
  }
  // field and column are destroyed before access, which was declared earlier; the pointer is
  // cleared so that it does not outlive them.
  access.curColumn_ = nullptr;
  return read;
}

// A text that holds no day the run can tell fails the read: sent as "", its
// row would go out without its day. So does a real day before 1600, which
// the calendar cannot hold.
TEST_F(FormattersTest, ATextThatHoldsNoDayFailsTheDateRead) {
  struct TextCase {
    std::string stored;  // SQL text
    std::string shown;   // in the failure line
    bool beforeCalendar;
  };
  // Four of the nines are read as a year, then a fifth stands where a separator must be: no day.
  // The shown value is the first 40 characters plus "...", 43 in all.
  const std::string kLong(50, '9');
  // Each text breaks one rule of DayOfText. "12013-10-02" reads 1201 as the year and meets a 3
  // instead of a separator; "2013-10/02" changes its separator; "2013-02-30" has the right shape
  // but is no real day; " at 8" has no digit after the blank. "1599-12-31" is checked as
  // 3599-12-31, a valid day, and so counts as one before the calendar.
  const TextCase kTexts[] = {
      {"'10/02/2013'", "10/02/2013", false},
      {"'02.10.2013'", "02.10.2013", false},
      {"'2013-02-30'", "2013-02-30", false},
      {"'2013-10-02x'", "2013-10-02x", false},
      {"'2013-10'", "2013-10", false},
      {"'2013-10/02'", "2013-10/02", false},
      {"'12013-10-02'", "12013-10-02", false},
      {"'2013-10-02 at 8'", "2013-10-02 at 8", false},
      {"'next' || char(10) || 'week'", "next week", false},
      {"'1599-12-31'", "1599-12-31", true},
      {"'0001-01-01'", "0001-01-01", true},
      // A long value is cut: the line stays one line of a readable length.
      {"'" + kLong + "'", kLong.substr(0, 40) + "...", false},
  };
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.stored);
    // Selects the text without a table. A value that throws has no place in kCases, whose loop
    // expects a text from each getter. The alias v keeps the field's name valid.
    ASSERT_EQ(access_->RunQuery(("SELECT " + c.stored + " AS v").c_str()), 0);
    ASSERT_TRUE(access_->GetFirstRecord());
    access_->curColumn_ = &column_;
    // Emptied per case, so that the line found below was logged by this read and not by an earlier
    // one.
    access_->logs.clear();
    const std::string message = NoDayLine(c.shown, c.beforeCalendar);
    try {
      access_->GetDateTextOrIsoText();
      // Reached when the getter returns instead of throwing.
      ADD_FAILURE() << "read as a day";
    } catch (const XException& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    // The refusal is logged at level 2 as well as thrown, with the same words in both.
    EXPECT_TRUE(access_->Logged(2, message));
  }
}

// Every byte of a date text counts, however the driver gave it: a NUL ends
// no text. Each valid day from 1600 on is read; a valid day before it is
// told apart from a text that is no day.
TEST(DateTextReadTest, TheWholeValueIsRead) {
  struct TextCase {
    std::string text;  // as the driver gives it
    const char* day;   // as shown; null: no day
    std::string shown;
    bool beforeCalendar;
  };
  using namespace std::string_literals;
  // The s suffix keeps the bytes after a NUL, where a plain literal would end at it. The leading
  // NUL is built apart because "\0" followed by 2012 would be read as the octal escape \020 and
  // then "12". A NUL is neither digit, blank nor T, so parsing stops before the end and the text
  // is no day; in the shown value it becomes a blank. 1200-02-29 is checked in 3200, a leap year,
  // and 0001-02-29 in 2001, which is not.
  const TextCase kTexts[] = {
      {"2012-10-02", "10/02/2012", "", false},
      {"2012-10-02\0junk"s, nullptr, "2012-10-02 junk", false},
      {"2012-10-02junk", nullptr, "2012-10-02junk", false},
      {"2012-10-02\0"s, nullptr, "2012-10-02 ", false},
      {std::string(1, '\0') + "2012-10-02", nullptr, " 2012-10-02", false},
      {"2012-10-02 08:30\0:00"s, nullptr, "2012-10-02 08:30 :00", false},
      {"2012-10-02 08:30:00", "10/02/2012", "", false},
      {"1600-01-01", "01/01/1600", "", false},
      {"9999-12-31", "12/31/9999", "", false},
      {"0001-01-01", nullptr, "0001-01-01", true},
      {"1200-02-29", nullptr, "1200-02-29", true},
      {"0001-02-29", nullptr, "0001-02-29", false},
      {"1599-13-01", nullptr, "1599-13-01", false},
  };
  std::vector<AdoVariant> values;
  std::vector<std::string> expected;
  for (const TextCase& c : kTexts) {
    // Widens character by character from a pair of iterators, so an embedded NUL is carried along;
    // the cases are plain ASCII, where one byte is one UTF-16 unit.
    values.push_back(AdoVariant::FromBstr(std::u16string(c.text.begin(), c.text.end())));
    expected.push_back(c.day != nullptr ? std::string(c.day)
                                        : "refused: " + NoDayLine(c.shown, c.beforeCalendar));
  }
  // Compares the lists whole: a row lost or read twice fails as surely as a wrong text.
  EXPECT_EQ(DatesRead(adVarWChar, values), expected);
}

// A date value before 1600 is a real day the calendar cannot hold: its
// date reads as none, as a NULL's does, but the getter tells it apart and
// names it instead of sending its row without a day. A timestamp's time
// on such a day keeps it that day; NULL and the OLE date 0.0 stay "".
TEST(DateValueReadTest, ADayBeforeTheCalendarIsToldApartFromNoDate) {
  struct ValueCase {
    const char* name;
    AdoVariant value;  // as the driver gives it
    const char* day;   // as shown; null: refused as before the calendar
    const char* shown;
  };
  // The cases stand on both sides of the limit: 1600-01-01 is shown, while the last second of
  // 1599-12-31 is refused under its date without the time. DataAccessBase's own
  // GetFieldDayBeforeCalendar gives "", so these refusals depend on an override that names the
  // day. A year before 1 is shown with a minus sign and four digits.
  const ValueCase kValues[] = {
      {"a day", AdoVariant::FromDate(AdoOleDate(2013, 10, 2)), "10/02/2013", ""},
      {"the calendar's first day", AdoVariant::FromDate(AdoOleDate(1600, 1, 1)), "01/01/1600", ""},
      {"the last day", AdoVariant::FromDate(AdoOleDate(9999, 12, 31, 23, 59, 59)), "12/31/9999",
       ""},
      {"NULL", AdoVariant::Null(), "", ""},
      {"0.0", AdoVariant::FromDate(0.0), "", ""},
      {"the day before", AdoVariant::FromDate(AdoOleDate(1599, 12, 31)), nullptr, "1599-12-31"},
      {"its last second", AdoVariant::FromDate(AdoOleDate(1599, 12, 31, 23, 59, 59)), nullptr,
       "1599-12-31"},
      {"the first year", AdoVariant::FromDate(AdoOleDate(1, 1, 1, 12, 0, 0)), nullptr,
       "0001-01-01"},
      {"a leap day 400 years before", AdoVariant::FromDate(AdoOleDate(1200, 2, 29)), nullptr,
       "1200-02-29"},
      {"a year before 1", AdoVariant::FromDate(AdoOleDate(-44, 3, 15)), nullptr, "-0044-03-15"},
  };
  std::vector<AdoVariant> values;
  std::vector<std::string> expected;
  for (const ValueCase& c : kValues) {
    values.push_back(c.value);
    // The flag is fixed at true because each value refused here is a real day; a date column holds
    // no unreadable text.
    expected.push_back(c.day != nullptr ? std::string(c.day)
                                        : "refused: " + NoDayLine(c.shown, true));
  }
  EXPECT_EQ(DatesRead(adDBTimeStamp, values), expected);
}

// access_ stays the same through the loop and its format does not change, so the texts kept by
// ShownDate stay in use from one day to the next.
TEST_F(FormattersTest, EachDayShowsItsOwnTextWhenDaysComeBack) {
  // The days shown are kept with their texts: a day met again must give its
  // own text, not the one shown last or the one of a neighbouring day.
  struct DayCase {
    const char* value;
    const char* shown;
  };
  // Days return after others have come between, and 1600-01-01 and 1600-01-02 are days 0 and 1,
  // where a lookup off by one would show. Each value must also be a D case of kCases, since RowOf
  // looks it up there. GetDateText blanks neither day 0 nor 1900-01-01.
  const DayCase kDays[] = {
      {"'2013-10-02'", "10/02/2013"}, {"'1600-01-01'", "01/01/1600"},
      {"'2013-10-02'", "10/02/2013"}, {"'1600-01-02'", "01/02/1600"},
      {"'1600-01-01'", "01/01/1600"}, {"'1900-01-01'", "01/01/1900"},
      {"'1600-01-02'", "01/02/1600"}, {"'2013-10-02'", "10/02/2013"},
  };
  for (const DayCase& c : kDays) {
    StandOn("D", RowOf("D", c.value));
    EXPECT_STREQ(access_->GetDateText().Text(), c.shown) << c.value;
  }
}

// Checks what each getter does with a null field, where they differ: some turn to the current
// column, others treat null as no value.
TEST_F(FormattersTest, FormattersGivenAFieldOrAValue) {
  // Read through a field that is not the current column's.
  StandOn("D", RowOf("D", "'2013-10-02'"));
  ODBCField date(nullptr, "v", 0);
  // With no current column, a result can come only from the field passed in.
  access_->curColumn_ = nullptr;
  EXPECT_STREQ(access_->GetDateTextOf(&date).Text(), "10/02/2013");
  EXPECT_STREQ(access_->GetDateTextNullBlankOf(&date).Text(), "10/02/2013");
  // Null turns to the current column, and here there is none either, so no date is read and the
  // text is empty.
  EXPECT_STREQ(access_->GetDateTextOf(nullptr).Text(), "");

  StandOn("I", RowOf("I", "42"));
  ODBCField number(nullptr, "v", 0);
  EXPECT_STREQ(access_->GetIntTextZeroBlankOf(&number).Text(), "42");
  // No turning to the current column here: the row holds 42, yet a null field gives "". The same
  // goes for GetNoYesOf and GetYesOrBlankOf below, which take null as false and answer "Yes" and
  // "".
  EXPECT_STREQ(access_->GetIntTextZeroBlankOf(nullptr).Text(), "");
  EXPECT_TRUE(access_->GetBoolOf(&number));
  EXPECT_TRUE(access_->GetBoolOf(nullptr));  // the current column's field
  EXPECT_STREQ(access_->GetNoYesOf(&number).Text(), "No");
  EXPECT_STREQ(access_->GetNoYesOf(nullptr).Text(), "Yes");
  EXPECT_STREQ(access_->GetYesOrBlankOf(&number).Text(), "Yes");
  EXPECT_STREQ(access_->GetYesOrBlankOf(nullptr).Text(), "");
  EXPECT_STREQ(access_->GetFloatTextOf(&number).Text(), "42");
  StandOn("I", RowOf("I", "0"));
  // The field made for the earlier query reads the new row, whose 0 is then blanked.
  EXPECT_STREQ(access_->GetIntTextZeroBlankOf(&number).Text(), "");

  StandOn("R", RowOf("R", "0.125"));
  // Null means the current column's field again, and "%.0f" leaves no decimals: 0.125 gives "0".
  EXPECT_STREQ(access_->GetFloatTextOf(nullptr).Text(), "0");
  StandOn("R", RowOf("R", "1234.5"));
  EXPECT_STREQ(access_->GetFloatTextWhole(nullptr).Text(), "1234");  // printf rounds half to even

  EXPECT_STREQ(access_->ZeroToBlank("0").Text(), "");
  EXPECT_STREQ(access_->ZeroToBlank("00").Text(), "00");
  // A text passed in directly does not go through the field read that drops TABs, so here the TAB
  // becomes a blank. Each control gives one blank, and the length stays 6.
  EXPECT_STREQ(access_->ReplaceControls("a\tb\r\nc").Text(), "a b  c");
  EXPECT_STREQ(access_->YesNo(true).Text(), "Yes");
  EXPECT_STREQ(access_->YesNo(false).Text(), "No");
  EXPECT_STREQ(access_->YesOrBlank(true).Text(), "Yes");
  EXPECT_STREQ(access_->YesOrBlank(false).Text(), "");
  EXPECT_STREQ(access_->PrefixGs("Math").Text(), "gs_Math");
  EXPECT_TRUE(access_->IsStudentIncluded("12345"));
}

TEST_F(FormattersTest, IsYesText) {
  struct YesCase {
    const char* value;
    bool yes;
  };
  // An empty text and a NULL count as not yes. Each value must occur among the T cases of kCases,
  // where RowOf looks for it.
  const YesCase kYes[] = {{"'YES'", true}, {"'y'", true}, {"'1'", true},  {"'No'", false},
                          {"'0'", false},  {"''", false}, {"NULL", false}};
  for (const YesCase& c : kYes) {
    StandOn("T", RowOf("T", c.value));
    EXPECT_EQ(access_->IsYesText(), c.yes) << c.value;
  }
}

// Needs neither driver nor connection: the access object is left as constructed, with no current
// column. A missing column is not the same as a NULL value, for which GetCurrencyText gives
// "$0.00" rather than "".
TEST(FormattersWithoutAColumnTest, GiveTheirEmptyOrNegativeAnswer) {
  struct Empty {
    Formatter formatter;
    const char* expected;
  };
  // The getters built on a bool take a missing column as false, so GetNoYes answers "Yes";
  // GetGsText still puts its prefix before the empty text. GetDateTextCurrent and
  // GetDateTextNullBlank do not return early but ask for the date of a null field, which has to
  // read as no date.
  const Empty kEmpties[] = {
      {&DataAccessBase::GetText, ""},
      {&DataAccessBase::GetRawText, ""},
      {&DataAccessBase::GetUpperText, ""},
      {&DataAccessBase::GetTextZeroBlank, ""},
      {&DataAccessBase::GetTextNABlank, ""},
      {&DataAccessBase::GetPhoneText, ""},
      {&DataAccessBase::GetPhoneTextNABlank, ""},
      {&DataAccessBase::GetTextOneLine, ""},
      {&DataAccessBase::GetCurrencyText, ""},
      {&DataAccessBase::GetDateText, ""},
      {&DataAccessBase::GetDateTextCurrent, ""},
      {&DataAccessBase::GetDateTextNullBlank, ""},
      {&DataAccessBase::GetTimeText, ""},
      {&DataAccessBase::GetDateTimeText, ""},
      {&DataAccessBase::GetDateTimeAsDateText, ""},
      {&DataAccessBase::GetIntText, ""},
      {&DataAccessBase::GetIntTextZeroBlank, ""},
      {&DataAccessBase::GetYesOrBlank, ""},
      {&DataAccessBase::YesNoTextToOneZero, ""},
      {&DataAccessBase::GetDoubleIntText, ""},
      {&DataAccessBase::GetFloatText, ""},
      {&DataAccessBase::GetFeeTypeText, ""},
      {&DataAccessBase::GetYesNo, "No"},
      {&DataAccessBase::GetNoYes, "Yes"},
      {&DataAccessBase::GetOneZero, "0"},
      {&DataAccessBase::GetGsText, "gs_"},
      {&DataAccessBase::GetYesOrBlankOrText, ""},
  };
  FormatterAccess access;
  for (const Empty& e : kEmpties) {
    EXPECT_STREQ((access.*e.formatter)().Text(), e.expected);
  }
  EXPECT_FALSE(access.IsYesText());
  EXPECT_FALSE(access.GetBoolOf(nullptr));
}

// Checks that a decimal, kept as a whole number and a scale, comes through each numeric getter
// without losing its cents or its sign.
TEST(FormattersOnExactDecimalsTest, CurrencyAndWholeNumbers) {
  AdoFakeSource source;
  ScopedConnectionFactory factory([&] { return source.CreateConnection(); });
  AdoDecimal amount;
  amount.lo64 = 123456;  // 1234.56
  amount.scale = 2;
  // The sign is kept apart from the digits, so the copy needs no other change to stand for
  // -1234.56.
  AdoDecimal negative = amount;
  negative.sign = kAdoDecimalNegative;
  source.AddResult("FROM F",
                   {{{"v", adNumeric}},
                    {{AdoVariant::FromDecimal(amount)}, {AdoVariant::FromDecimal(negative)}}});
  FormatterAccess access(OptReserved);
  access.OpenConnection("Fake", "", "");
  ASSERT_EQ(access.RunQuery("SELECT v FROM F"), 0);
  ODBCField field(nullptr, "v", 0);
  ExportColumn column(&field, "v", nullptr, kColumnNothing);
  access.curColumn_ = &column;
  ASSERT_TRUE(access.GetFirstRecord());
  EXPECT_STREQ(access.GetCurrencyText().Text(), "$1234.56");
  EXPECT_STREQ(access.GetText().Text(), "1234.56");
  // Cut, not rounded: 1234.56 gives 1234, where rounding would give 1235.
  EXPECT_STREQ(access.GetIntText().Text(), "1234");
  EXPECT_STREQ(access.GetDoubleIntText().Text(), "1234");
  EXPECT_STREQ(access.GetYesNo().Text(), "Yes");
  ASSERT_TRUE(access.GetNextRecord());
  // The format is "$%.2f", so the minus sign follows the dollar sign.
  EXPECT_STREQ(access.GetCurrencyText().Text(), "$-1234.56");
  // The cut goes toward zero on the negative side too; rounding down would give -1235.
  EXPECT_STREQ(access.GetIntText().Text(), "-1234");
  // The column is destroyed before the access object, so the pointer to it is dropped first.
  access.curColumn_ = nullptr;
}

}  // namespace
