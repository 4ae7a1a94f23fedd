// The attendance codes and the period attendance against the demo school
// over the SQLite ODBC driver: the code table's data file, the value getters
// of both exports, and an attendance fill followed by the export of the
// changed rows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/odbcfield.h"
#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xstringpair.h"
#include "foundation/xtextfile.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

using enginetest::RecordingEngine;

// The using-declarations open members of the engine to the tests, so that a test can point the
// value getters at a column of its own, replace the period list, read the cache database and put
// its own file in place of the update file.
class AttendanceEngine : public RecordingEngine {
 public:
  using ExpEngine::absentCountField_;
  using ExpEngine::excusedCodeField_;
  using ExpEngine::periodFromField_;
  using ExpEngine::periods_;
  using ExpEngine::periodToField_;
  using ExpEngine::tardyCountField_;
  using YDEWriter::attendanceDb_;
  using YDEWriter::updateFile_;

  // Replaces the list rather than adding to it, and adds in sorted order because IsListedPeriod
  // finds a period by binary search. With {1, 2, 3} left beside {01, 02}, the value "002" would be
  // stripped to the listed "2" instead of staying "002".
  void SetPeriods(const std::vector<std::string>& periods) {
    DeletePairs(&periods_);
    for (const std::string& p : periods) periods_.AddSorted(new XStringPair(p.c_str(), ""));
  }
};

class AttendanceExportTest : public DemoEngineTest {
 protected:
  // The pinned day must not carry over into a test that runs later in the same process.
  void TearDown() override { PClockPin(nullptr); }

  // Today is this day in the program's clock.
  static void PinToday(int32_t year, int32_t month, int32_t day, int32_t hour) {
    PinClock(year, month, day, hour);
  }

  std::unique_ptr<AttendanceEngine> Engine(const std::string& variantSql = std::string(),
                                           const std::string& school = DemoSource::kSchool) {
    return NewEngine<AttendanceEngine>(variantSql, school);
  }

  // The titles of the table entries started so far.
  static std::vector<std::string> Titles(const ExpEngine& engine) {
    std::vector<std::string> titles;
    for (int32_t i = 0; i < engine.TableHeaders().Count(); ++i) {
      titles.push_back(
          static_cast<const QelExpHeader*>(engine.TableHeaders().At(i))->Title().Text());
    }
    return titles;
  }
};

// Each case changes the source by its SQL, runs the code export for one school and checks three
// results together: the warning lines, the table entry and the bytes of the file.
TEST_F(AttendanceExportTest, TheCodeTableOfTheSchool) {
  struct Case {
    const char* name;
    const char* sql;
    const char* school;
    const char* file;          // null: no entry and no file
    const char* warning = "";  // the level-4 line, "" for none
  };
  // The columns are code, tardy, absent and description, in the order CreateAttendanceCodes adds
  // them. Count_Toward_Daily gives two of them: "Y" makes tardy 0 and absent 1, as for A, "N"
  // makes 1 and 0, as for T, and another value makes 0 and 0, as for F. A source without that
  // column loses both, so a line is then the code alone. An empty period table that does exist
  // gives no warning, since the engine logs only when that table is missing.
  const Case kCases[] = {
      {"period codes of the school and of every school", "", "101",
       "A\t0\t1\tAbsent\r\nT\t1\t0\tTardy\r\nM\t0\t1\tMedical appointment\r\nF\t0\t0\tField "
       "trip\r\n"},
      {"a repeated code row comes out once",
       "INSERT INTO Attendance_Codes_Period VALUES ('101', 'A', 'Absent', 'Y');", "101",
       "A\t0\t1\tAbsent\r\nT\t1\t0\tTardy\r\nM\t0\t1\tMedical appointment\r\nF\t0\t0\tField "
       "trip\r\n"},
      {"a code of the school and of every school comes out once, the school's",
       "INSERT INTO Attendance_Codes_Period VALUES ('ALL', 'T', 'Late', 'Y');", "101",
       "A\t0\t1\tAbsent\r\nT\t1\t0\tTardy\r\nM\t0\t1\tMedical appointment\r\nF\t0\t0\tField "
       "trip\r\n"},
      {"without period codes the daily codes", "DELETE FROM Attendance_Codes_Period;", "102",
       "A\t0\t1\tAbsent\r\nT\t1\t0\tTardy\r\n"},
      {"neither: nothing", "DELETE FROM Attendance_Codes_Period;", "101", nullptr},
      {"a table without Description and Count_Toward_Daily",
       "CREATE TABLE Codes2 AS SELECT School_Location, Attendance_Code FROM "
       "Attendance_Codes_Period; DROP TABLE Attendance_Codes_Period; ALTER TABLE Codes2 RENAME "
       "TO Attendance_Codes_Period;",
       "101", "A\r\nT\r\nM\r\nF\r\n"},
      {"without the period-code table the daily codes", "DROP TABLE Attendance_Codes_Period;",
       "102", "A\t0\t1\tAbsent\r\nT\t1\t0\tTardy\r\n"},
      {"without the period-code table and daily codes: skipped with a warning",
       "DROP TABLE Attendance_Codes_Period;", "101", nullptr,
       "Attendance codes: Attendance_Codes_Period does not exist and Attendance_Codes holds no "
       "code of the school; the attendance codes are not exported."},
      {"without either table: skipped with a warning",
       "DROP TABLE Attendance_Codes_Period; DROP TABLE Attendance_Codes;", "101", nullptr,
       "Attendance codes: neither Attendance_Codes_Period nor Attendance_Codes exists; the "
       "attendance codes are not exported."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Out("StudentAttendance.yef");
    // The cases share one path, so a file left by the case before would make a case that expects
    // none fail.
    std::remove(path.c_str());
    auto engine = Engine(c.sql, c.school);
    ASSERT_NO_THROW(engine->CreateAttendanceCodes());
    std::vector<std::string> warnings;
    for (const enginetest::LogLine& line : engine->logs) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // Other level 4 lines of the run are passed over.
      if (line.level == 4 && line.message.rfind("Attendance codes: ", 0) == 0)
        warnings.push_back(line.message);
    }
    // Comparing whole lists also catches a warning logged twice or one that no case expects.
    EXPECT_EQ(warnings,
              *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    const std::vector<std::string> titles = Titles(*engine);
    // A skipped export returns before BeginTable, so its title must not be the last one; the list
    // may even be empty, which is tested before back() is called.
    const bool entry = !titles.empty() && titles.back() == std::string("Period Based Attendance");
    if (c.file == nullptr) {
      EXPECT_FALSE(entry);
      EXPECT_FALSE(std::ifstream(path).good());
      continue;
    }
    EXPECT_TRUE(entry);
    EXPECT_EQ(ReadFile(path), c.file);
  }
}

// The getters read whatever field their member points to, so one probe column stands in for all
// five source columns and every value is tried on each getter.
TEST_F(AttendanceExportTest, GettersOfExcusedCountAndPeriodValues) {
  struct Case {
    const char* value;
    const char* excused;  // Excused_code = value
    const char* tardy;    // Count_Toward_Daily = value
    const char* absent;
    const char* periodIn123;   // Period_From = value, periods {1, 2, 3}
    const char* periodIn0102;  // periods {01, 02}
  };
  // A period changes only if it is not listed as it stands and is listed without its leading
  // zeros. "002" becomes "2" under {1, 2, 3} but stays under {01, 02}, where "2" is not listed.
  // Zeros are not added, so "2" does not become "02". "07" stays because "7" is in neither list,
  // and "0" stays because stripping leaves an empty text. The flags compare case, so "e" is not
  // excused and "y" is not absent.
  const Case kCases[] = {
      {"E", "Y", "0", "0", "E", "E"},    {"e", "N", "0", "0", "e", "e"},
      {"EX", "N", "0", "0", "EX", "EX"}, {"", "N", "0", "0", "", ""},
      {"Y", "N", "0", "1", "Y", "Y"},    {"N", "N", "1", "0", "N", "N"},
      {"y", "N", "0", "0", "y", "y"},    {"02", "N", "0", "0", "2", "02"},
      {"2", "N", "0", "0", "2", "2"},    {"002", "N", "0", "0", "2", "002"},
      {"07", "N", "0", "0", "07", "07"}, {"0", "N", "0", "0", "0", "0"},
      {"01", "N", "0", "0", "1", "01"},  {"1", "N", "0", "0", "1", "1"},
  };
  std::string sql = "CREATE TABLE Probe (Seq INTEGER, Value TEXT);";
  int seq = 0;
  for (const Case& c : kCases) {
    // Seq records the position of the case in kCases. The value goes between the quotes unescaped,
    // so a case must not contain an apostrophe.
    sql += "INSERT INTO Probe VALUES (" + std::to_string(seq++) + ", '" + c.value + "');";
  }
  auto engine = Engine(sql);
  engine->BeginTable("Probe", "");
  DataAccessTable* probe = engine->AddTable("", "Probe", "p", true);
  DataAccessField* order =
      engine->AddExportField("Seq", nullptr, nullptr, kColumnNothing, probe, true);
  DataAccessField* value =
      engine->AddExportField("Value", nullptr, nullptr, kColumnNothing, probe, true);
  // SQL promises no row order by itself, and the loop pairs row i with kCases[i].
  engine->AddOrder(order);
  engine->excusedCodeField_ = value;
  engine->tardyCountField_ = value;
  engine->absentCountField_ = value;
  engine->periodFromField_ = value;
  engine->periodToField_ = value;
  engine->OpenTable(true);
  size_t i = 0;
  for (bool more = engine->GetFirstRecord(); more; more = engine->GetNextRecord(), ++i) {
    // Stops before kCases is read past its end if the query returns more rows than there are
    // cases.
    ASSERT_LT(i, std::size(kCases));
    const Case& c = kCases[i];
    SCOPED_TRACE(std::string("value '") + c.value + "'");
    EXPECT_EQ(std::string(engine->ExcusedFlag().Text()), c.excused);
    EXPECT_EQ(std::string(engine->AttCodeTardyValue().Text()), c.tardy);
    EXPECT_EQ(std::string(engine->AttCodeAbsentValue().Text()), c.absent);
    // Set again for every row, because the end of the loop body leaves {01, 02} in place.
    engine->SetPeriods({"1", "2", "3"});
    EXPECT_EQ(std::string(engine->PeriodFromValue().Text()), c.periodIn123);
    EXPECT_EQ(std::string(engine->PeriodToValue().Text()), c.periodIn123);
    engine->SetPeriods({"01", "02"});
    EXPECT_EQ(std::string(engine->PeriodFromValue().Text()), c.periodIn0102);
  }
  // Without this count, a query that returned no rows would pass with nothing checked.
  EXPECT_EQ(i, std::size(kCases));
  engine->FinishTable();
}

// The fill reads the school's rows entered or changed since the first day
// up to today, of every student of the school; the export then writes each
// changed period of the included students once.
TEST_F(AttendanceExportTest, AnAttendanceFillAndExportOfTheSchool) {
  PinToday(2012, 10, 10, 12);
  auto engine = Engine();
  // The period getters look values up in the engine's period list during the fill, and the
  // expected rows below depend on the included students, so both are built first.
  engine->BuildStudentInclusion();
  engine->BuildPeriodList();
  // The arguments go day, year, month, whatever the name suggests: this is 4 September 2012, and
  // the next line is 14 June 2013.
  const XDate first(XDate::FromYMD(4, 2012, 9));
  const XDate last(XDate::FromYMD(14, 2013, 6));
  engine->CreateAttendanceByClass(first, last);

  std::vector<std::string> rows;
  {
    // The inner scope ends the query object before the export works on the same cache database.
    sqlite::Query query(engine->attendanceDb_);
    // In SQL a null in any joined column makes the whole text null, so a missing value shows up as
    // a wrong row. The sort lets the rows be compared by position.
    query.Prepare(
        "SELECT stdkey || '|' || attdate || '|' || perkey || '|' || excused || '|' || header || "
        "'|' || newcode FROM PERIOD_ATT ORDER BY stdkey, attdate, perkey");
    while (query.Step()) rows.push_back(query.StringColumn(0));
  }
  std::vector<std::string> expected;
  const std::vector<std::string> all = {
      "1001|2012-09-05|1|Y|AttPerRef|M", "1002|2012-09-06|2|N|AttPerRef|T",
      "1003|2012-10-08|3|N|AttPerRef|A", "1003|2012-10-08|4|N|AttPerRef|A",
      "1004|2012-10-03|1|N|AttPerRef|A"};
  // The expected export is worked out from the engine's own inclusion list. The key is cut at four
  // characters, the length of every student number here.
  for (const std::string& row : all) {
    const XString id(row.substr(0, 4).c_str());
    if (engine->IncludedStudents().BinarySearch(&id) != nullptr) expected.push_back(row);
  }
  // The cache keeps every student of the school, 1004 who has left too;
  // the update file carries the included ones.
  EXPECT_EQ(rows, all);
  EXPECT_FALSE(expected.empty());
  // At least one row must belong to a student who is left out, or the export's choice of students
  // would go untested.
  EXPECT_LT(expected.size(), all.size());

  XTextFile file('\t', "", "", "");
  XPath path;
  path.Set(Out("update.ydu").c_str());
  file.Open(path, XFile::kWrite);
  // The engine only borrows the file. The file is declared after the engine and so destroyed
  // before it, which is why the pointer is cleared after the export.
  engine->updateFile_ = &file;
  engine->ExportCachedAttendance();
  engine->updateFile_ = nullptr;
  file.Close();
  std::string bytes =
      "// Cached Period Attendance\r\nAttStdRef\tAttDate\tAttPerRef\tAttAttCodeRef\t"
      "AttAttReasonRef\tAttExcused\tAttAbs\tAttTardy\tAttTruant\tAttDiscipline\r\n";
  // The fixed offsets need one-character periods and codes. "1001|2012-09-05|1|Y|AttPerRef|M"
  // gives 1001, 09/05/2012, 1, M, an empty reason, Y and four empty columns, ten in all as in the
  // header line.
  for (const std::string& row : expected) {
    // stdkey|yyyy-mm-dd|perkey|excused|header|code
    const std::string id = row.substr(0, 4);
    const std::string date = row.substr(10, 2) + "/" + row.substr(13, 2) + "/" + row.substr(5, 4);
    const std::string key = row.substr(16, 1);
    const std::string excused = row.substr(18, 1);
    const std::string code = row.substr(row.size() - 1);
    bytes += id + "\t" + date + "\t" + key + "\t" + code + "\t\t" + excused + "\t\t\t\t\r\n";
  }
  bytes += "*\r\n\r\n";
  EXPECT_EQ(ReadFile(Out("update.ydu")), bytes);
  EXPECT_TRUE(engine->Logged(7, "Daily Attendance Table does not exist, skipping"));
}

// The last window takes its last day whole: an entry made or changed on it
// after midnight is read. On the school's last day no later run would.
TEST_F(AttendanceExportTest, AnEntryMadeDuringTheLastDayIsRead) {
  // The clock stands at nine in the morning, before the 14:00 entry and the 23:59:59 change below,
  // so a window that ended at the present moment would miss both times.
  PinToday(2012, 10, 10, 9);
  auto engine = Engine(
      "INSERT INTO Attendance_By_Class VALUES ('101', '1003', '2012-10-10', 'T', '5', '5', '5', "
      "NULL, '2012-10-10 14:00:00', NULL), ('101', '1003', '2012-10-09', 'A', '6', '6', '6', "
      "NULL, '2012-10-09 08:00:00', '2012-10-10 23:59:59');");
  engine->BuildStudentInclusion();
  engine->BuildPeriodList();
  const XString student("1003");
  ASSERT_NE(engine->IncludedStudents().BinarySearch(&student), nullptr);
  // Today is the school's last day, as it is on the year's last run.
  engine->CreateAttendanceByClass(XDate(XDate::FromYMD(4, 2012, 9)),
                                  XDate(XDate::FromYMD(10, 2012, 10)));
  std::vector<std::string> rows;
  sqlite::Query query(engine->attendanceDb_);
  // The date limit keeps out the student's demo rows of 2012-10-08. Dates written year first sort
  // as text in calendar order, so a plain comparison is enough.
  query.Prepare(
      "SELECT attdate || '|' || perkey || '|' || newcode FROM PERIOD_ATT WHERE stdkey = '1003' "
      "AND attdate >= '2012-10-09' ORDER BY attdate");
  while (query.Step()) rows.push_back(query.StringColumn(0));
  EXPECT_EQ(rows, (std::vector<std::string>{"2012-10-09|6|A", "2012-10-10|5|T"}));
}

}  // namespace
