#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "attendance/attendancecache.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "foundation/xtextfile.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

using dataaccesstest::RecordingDataAccess;

const char kPeriodNames[] =
    "AttStdRef\tAttDate\tAttPerRef\tAttAttCodeRef\tAttAttReasonRef\tAttExcused\tAttAbs\t"
    "AttTardy\tAttTruant\tAttDiscipline\r\n";

class ExportAccess : public RecordingDataAccess {
 public:
  using DataAccessBase::updateDate_;
  using YDEWriter::attendanceDb_;
  using YDEWriter::dateFormat_;
  using YDEWriter::m_dailyHeaderNames;
  using YDEWriter::m_periodHeaderNames;
  using YDEWriter::updateFile_;
  using YDEWriter::ydeFolder_;

  void AddPeriodName(const char* name) { m_periodHeaderNames.AddSorted(new XString(name)); }

  // The student filter, failing at one key: a failure that comes after the
  // marks of the rows before it.
  bool IsStudentIncluded(const XString& studentKey) override {
    if (studentKey == failAtStudent_.c_str()) throw XException("the filter failed", 0);
    return studentKey != leftOutStudent_.c_str();
  }
  std::string failAtStudent_;
  std::string leftOutStudent_;  // the one student the filter does not accept
};

class CachedAttendanceExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    PinClock(2013, 10, 2, 9);
    access_.ydeFolder_.Set(folder_.Folder().c_str());
    access_.dateFormat_ = "mm/dd/yyyy";
    ASSERT_TRUE(access_.SetAttendanceDatabase(folder_.Folder().c_str()));
    ASSERT_TRUE(access_.CreateAttendanceTable());
  }
  void TearDown() override {
    access_.updateFile_ = nullptr;
    PClockPin(nullptr);
  }

  void Sql(const std::string& sql) { access_.attendanceDb_.Execute(sql.c_str()); }

  // A PERIOD_ATT row; codes given as SQL literals (NULL or 'A').
  void Row(const std::string& stdkey, const std::string& attdate, const std::string& key,
           const std::string& header, const std::string& oldcode, const std::string& newcode,
           const std::string& table = "PERIOD_ATT", const std::string& keyColumn = "perkey") {
    Sql("INSERT INTO " + table + " (stdkey, attdate, " + keyColumn +
        ", reason, excused, absent, tardy, truant, discipline, header, oldcode, newcode) "
        "VALUES ('" +
        stdkey + "', '" + attdate + "', '" + key + "', '', 'Y', '', '', '', '', '" + header +
        "', " + oldcode + ", " + newcode + ")");
  }

  // Runs the export into a file of its own and gives the file's bytes; the
  // marks are committed as a closed update file commits them, or rolled
  // back as an abandoned one does when the export raises.
  std::string Export(bool filter = false) {
    XTextFile file('\t', "", "", "");
    XPath path;
    path.Set((folder_.Folder() + "update.ydu").c_str());
    file.Open(path, XFile::kWrite);
    access_.updateFile_ = &file;
    try {
      if (filter) {
        access_.CreateStudentPeriodAttendanceFromDB(true);
      } else {
        access_.CreateAttendanceFromDB(false);
      }
    } catch (...) {
      access_.updateFile_ = nullptr;
      access_.RollBackExportMarks();
      throw;
    }
    access_.updateFile_ = nullptr;
    file.Close();
    access_.CommitExportMarks();
    return ReadFile(folder_.Folder() + "update.ydu");
  }

  // The students the cache records as held, in key order.
  std::vector<std::string> Held() {
    std::vector<std::string> out;
    for (const XString& student : AttendanceCache(access_.attendanceDb_).HeldStudents()) {
      out.push_back(student.Text());
    }
    return out;
  }

  // oldcode of every PERIOD_ATT row in key order ("NULL" for NULL).
  std::vector<std::string> OldCodes() {
    std::vector<std::string> out;
    sqlite::Query query(access_.attendanceDb_);
    query.Prepare("SELECT oldcode FROM PERIOD_ATT ORDER BY stdkey, attdate, perkey, header");
    while (query.Step()) {
      const char* value = query.StringColumn(0);
      out.push_back(value == nullptr ? "NULL" : value);
    }
    return out;
  }

  TestTempFolder folder_;
  ExportAccess access_;
};

TEST_F(CachedAttendanceExportTest, WritesNewAndChangedRowsAndMarksThem) {
  Row("1001", "2013-09-03", "1", "AttPerRef", "NULL", "'A'");  // new
  Row("1002", "2013-09-03", "1", "AttPerRef", "'A'", "'T'");   // changed
  Row("1003", "2013-09-03", "1", "AttPerRef", "'T'", "'T'");   // exported
  Row("1004", "2013-09-03", "1", "AttPerRef", "'A'", "NULL");  // without code
  Row("O''Neil", "2013-09-04", "2", "AttPerRef", "NULL", "'M'");

  const std::string bytes = Export();
  EXPECT_EQ(bytes, std::string("// Cached Period Attendance\r\n") + kPeriodNames +
                       "1001\t09/03/2013\t1\tA\t\tY\t\t\t\t\r\n"
                       "1002\t09/03/2013\t1\tT\t\tY\t\t\t\t\r\n"
                       "O'Neil\t09/04/2013\t2\tM\t\tY\t\t\t\t\r\n"
                       "*\r\n\r\n");
  EXPECT_EQ(OldCodes(), (std::vector<std::string>{"A", "T", "T", "A", "M"}));
  EXPECT_TRUE(access_.Logged(7, "Daily Attendance Table does not exist, skipping"));
  EXPECT_TRUE(access_.Logged(8,
                             "CreateStudentPeriodAttendanceFromDB: Either no data returned or No "
                             "Period Timeframe header set, assuming AttPerRef"));
  EXPECT_TRUE(access_.Logged(8, "Attendance Query: Wrote3 records."));
  EXPECT_FALSE(access_.Logged(7, "CreateStudentPeriodAttendanceFromDB At least 1 update failed."));
  EXPECT_EQ(access_.updateDate_.Number(), XDate::FromYMD(2, 2013, 10));

  // Marked rows are not pending any more: a second export has no row line.
  EXPECT_EQ(Export(), std::string("// Cached Period Attendance\r\n") + kPeriodNames + "*\r\n\r\n");
}

TEST_F(CachedAttendanceExportTest, OneEntryPerHeaderNameAndEmptyHeadersGoToAttPerRef) {
  access_.AddPeriodName("AttSecRef");
  access_.AddPeriodName("AttPerRef");
  Row("1001", "2013-09-03", "1", "", "NULL", "'A'");
  Row("1002", "2013-09-03", "S7", "AttSecRef", "NULL", "'T'");
  Row("1003", "2013-09-03", "9", "Elsewhere", "NULL", "'A'");  // never exported

  const std::string names = kPeriodNames;
  std::string secNames = names;
  secNames.replace(secNames.find("AttPerRef"), 9, "AttSecRef");
  EXPECT_EQ(Export(), "// Cached Period Attendance\r\n" + names +
                          "1001\t09/03/2013\t1\tA\t\tY\t\t\t\t\r\n*\r\n\r\n"
                          "// Cached Period Attendance\r\n" +
                          secNames + "1002\t09/03/2013\tS7\tT\t\tY\t\t\t\t\r\n*\r\n\r\n");
  EXPECT_EQ(OldCodes(), (std::vector<std::string>{"A", "T", "NULL"}));
}

TEST_F(CachedAttendanceExportTest, AnUnreadableDateIsWrittenEmptyAndStopsTheMarking) {
  Row("1001", "3 Sept", "1", "AttPerRef", "NULL", "'A'");
  Row("1002", "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
  Row("1003", "", "1", "AttPerRef", "NULL", "'A'");

  EXPECT_EQ(Export(), std::string("// Cached Period Attendance\r\n") + kPeriodNames +
                          "1001\t\t1\tA\t\tY\t\t\t\t\r\n"
                          "1002\t09/03/2013\t1\tA\t\tY\t\t\t\t\r\n"
                          "1003\t\t1\tA\t\tY\t\t\t\t\r\n*\r\n\r\n");
  EXPECT_EQ(OldCodes(), (std::vector<std::string>{"NULL", "NULL", "NULL"}));
  EXPECT_TRUE(access_.Logged(7, "CreateStudentPeriodAttendanceFromDB At least 1 update failed."));
}

// A row of a student the filter leaves out is neither written nor marked,
// wherever it stands among the rows that are, and the next export that
// accepts the student writes it. The student is recorded as held with the
// marks.
TEST_F(CachedAttendanceExportTest, ARowTheFilterLeavesOutStaysPending) {
  const char* const kStudents[] = {"1001", "1002", "1003", "1004"};
  for (const char* leftOut : kStudents) {
    SCOPED_TRACE(leftOut);
    Sql("DELETE FROM PERIOD_ATT");
    Sql("DROP TABLE IF EXISTS HELD_STUDENT");
    for (const char* key : kStudents) Row(key, "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
    access_.leftOutStudent_ = leftOut;
    std::string lines;
    std::vector<std::string> marked;
    for (const char* key : kStudents) {
      const bool accepted = std::string(key) != leftOut;
      if (accepted) lines += std::string(key) + "\t09/03/2013\t1\tA\t\tY\t\t\t\t\r\n";
      marked.push_back(accepted ? "A" : "NULL");
    }
    EXPECT_EQ(Export(true), std::string("// Cached Period Attendance\r\n") + kPeriodNames +
                                lines + "*\r\n\r\n");
    EXPECT_EQ(OldCodes(), marked);
    EXPECT_EQ(Held(), std::vector<std::string>{leftOut});
    EXPECT_FALSE(
        access_.Logged(7, "CreateStudentPeriodAttendanceFromDB At least 1 update failed."));

    access_.leftOutStudent_.clear();
    EXPECT_EQ(Export(true), std::string("// Cached Period Attendance\r\n") + kPeriodNames +
                                leftOut + "\t09/03/2013\t1\tA\t\tY\t\t\t\t\r\n*\r\n\r\n");
    EXPECT_EQ(OldCodes(), (std::vector<std::string>{"A", "A", "A", "A"}));
  }
}

// The record of a held student goes back with the marks of a failed export:
// it stands only with the update file.
TEST_F(CachedAttendanceExportTest, AHeldStudentIsRecordedOnlyWithTheMarks) {
  Row("1001", "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
  Row("1002", "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
  access_.leftOutStudent_ = "1001";
  Sql("CREATE TRIGGER refuse BEFORE UPDATE ON PERIOD_ATT BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END");
  EXPECT_THROW(Export(true), XException);
  EXPECT_TRUE(Held().empty());
  Sql("DROP TRIGGER refuse");
  Export(true);
  EXPECT_EQ(Held(), std::vector<std::string>{"1001"});
}

TEST_F(CachedAttendanceExportTest, AStoredEmptyDateIsMarked) {
  Row("1001", "", "1", "AttPerRef", "NULL", "'A'");
  Export();
  EXPECT_EQ(OldCodes(), std::vector<std::string>{"A"});
}

// A mark the cache refuses fails the export with a line naming the cache,
// and every mark of the run goes back: no row counts as exported unless the
// whole update file does.
TEST_F(CachedAttendanceExportTest, AFailingMarkFailsTheExportAndRollsEveryMarkBack) {
  access_.AddPeriodName("AttPerRef");
  access_.AddPeriodName("AttSecRef");
  for (const char* key : {"1001", "1002", "1003", "1004"}) {
    Row(key, "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
  }
  Row("2001", "2013-09-03", "S1", "AttSecRef", "NULL", "'T'");
  Sql("CREATE TRIGGER refuse BEFORE UPDATE ON PERIOD_ATT WHEN NEW.stdkey = '1003' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  std::string message;
  try {
    Export();
  } catch (const XException& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "The attendance cache " + folder_.Folder() +
                         "Attendance/Attendance.db could not be updated: refused");
  EXPECT_TRUE(access_.Logged(2, message));
  EXPECT_EQ(OldCodes(), (std::vector<std::string>{"NULL", "NULL", "NULL", "NULL", "NULL"}));
  EXPECT_TRUE(access_.Logged(4, "CreateStudentPeriodAttendanceFromDB Warning: refused"));
  const dataaccesstest::LogLine* update = access_.FindLog("Update Query: ");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->level, 9);
  EXPECT_NE(update->message.find("'1003'"), std::string::npos);

  // Nothing is left open: the next export writes and marks every row.
  Sql("DROP TRIGGER refuse");
  Export();
  EXPECT_EQ(OldCodes(), (std::vector<std::string>{"A", "A", "A", "A", "T"}));
}

// The failure line names the last marking statement built, with its values
// as literals, whether that statement failed or a later step did.
TEST_F(CachedAttendanceExportTest, TheFailureLineShowsTheLastMarkWhereverTheExportFailed) {
  const char kMarkOf1001[] =
      "Update Query: UPDATE PERIOD_ATT SET oldcode=newcode WHERE stdkey='1001' AND "
      "attdate='2013-09-03' AND perkey='1' AND newcode='A' AND (header='AttPerRef' OR "
      "header='')";
  const char kMarkOf1002[] =
      "Update Query: UPDATE PERIOD_ATT SET oldcode=newcode WHERE stdkey='1002' AND "
      "attdate='2013-09-03' AND perkey='1' AND newcode='A' AND (header='AttPerRef' OR "
      "header='')";
  struct Case {
    const char* name;
    const char* refusedMark;    // the trigger refuses the mark of this student
    const char* failingFilter;  // the filter fails at this student
    const char* updateLine;
  };
  const Case kCases[] = {
      {"the second mark fails", "1002", "", kMarkOf1002},
      {"the filter fails after the first mark", "", "1002", kMarkOf1001},
      {"the filter fails before any mark", "", "1001", "Update Query: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM PERIOD_ATT");
    Sql("DROP TRIGGER IF EXISTS refuse");
    Row("1001", "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
    Row("1002", "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
    Sql(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON PERIOD_ATT WHEN NEW.stdkey = '") +
        c.refusedMark + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    access_.failAtStudent_ = c.failingFilter;
    access_.logs.clear();
    EXPECT_THROW(Export(true), XException);
    const dataaccesstest::LogLine* update = access_.FindLog("Update Query: ");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->level, 9);
    EXPECT_EQ(update->message, c.updateLine);
  }
}

TEST_F(CachedAttendanceExportTest, ADailyTableIsExportedUnderItsTimeFrame) {
  Sql("CREATE TABLE DAILY_ATT (stdkey VARCHAR(100), attdate DATETIME, timeframe VARCHAR(100), "
      "reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), "
      "truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), "
      "newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, timeframe, header))");
  Row("1001", "2013-09-03", "AM", "", "NULL", "'A'", "DAILY_ATT", "timeframe");
  access_.AddPeriodName("AttPerRef");

  std::string daily = kPeriodNames;
  daily.replace(daily.find("AttPerRef"), 9, "AttTimeFrameRef");
  EXPECT_EQ(Export(), "// Cached Daily Attendance\r\n" + daily +
                          "1001\t09/03/2013\tAM\tA\t\tY\t\t\t\t\r\n*\r\n\r\n"
                          "// Cached Period Attendance\r\n" +
                          kPeriodNames + "*\r\n\r\n");
  EXPECT_TRUE(access_.Logged(7, "Exporting Daily Attendance from DB"));
  sqlite::Query query(access_.attendanceDb_);
  query.Prepare("SELECT oldcode FROM DAILY_ATT");
  ASSERT_TRUE(query.Step());
  EXPECT_STREQ(query.StringColumn(0), "A");
}

// The daily and the period export share the marks' transaction but not what
// they learned of their table: the period rows under "" are marked although
// the daily table, exported first, holds none.
TEST_F(CachedAttendanceExportTest, EachExportLooksForItsOwnRowsUnderTheEmptyHeader) {
  Sql("CREATE TABLE DAILY_ATT (stdkey VARCHAR(100), attdate DATETIME, timeframe VARCHAR(100), "
      "reason VARCHAR(100), excused VARCHAR(100), absent VARCHAR(100), tardy VARCHAR(100), "
      "truant VARCHAR(100), discipline VARCHAR(100), header VARCHAR(10), oldcode VARCHAR(100), "
      "newcode VARCHAR(100), PRIMARY KEY (stdkey, attdate, timeframe, header))");
  Row("1001", "2013-09-03", "AM", "AttTimeFrameRef", "NULL", "'A'", "DAILY_ATT", "timeframe");
  Row("1001", "2013-09-03", "1", "AttPerRef", "NULL", "'A'");
  Row("1002", "2013-09-03", "1", "", "NULL", "'T'");
  Row("1002", "2013-09-03", "1", "AttPerRef", "NULL", "'T'");
  access_.AddPeriodName("AttPerRef");

  Export();
  EXPECT_EQ(OldCodes(), (std::vector<std::string>{"A", "T", "T"}));
  sqlite::Query query(access_.attendanceDb_);
  query.Prepare("SELECT oldcode FROM DAILY_ATT");
  ASSERT_TRUE(query.Step());
  EXPECT_STREQ(query.StringColumn(0), "A");
  query.Finalize();

  // A later export looks again: a row stored under "" since is marked too.
  Row("1003", "2013-09-04", "2", "", "NULL", "'M'");
  Export();
  EXPECT_EQ(OldCodes(), (std::vector<std::string>{"A", "T", "T", "M"}));
}

}  // namespace
