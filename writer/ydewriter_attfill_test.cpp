#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "attendance/attendancecache.h"
#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/query.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "testsupport/testydewriter.h"
#include "writer/attendancewindow.h"

namespace {

XDate Day(int32_t year, int32_t month, int32_t day) {
  return XDate(XDate::FromYMD(day, year, month));
}

std::string Shown(const XDate& day) {
  return day.IsNull() ? std::string("-") : std::string(day.ToISO().Text());
}

// ---- Windows ----

struct WindowCase {
  const char* name;
  XDate first;
  XDate cursor;
  XDate last;
  XDate today;
  std::vector<std::string> windows;  // "start..end", the last one last
};

TEST(NextAttendanceWindowTest, StepsSevenDaysSharingEdgesUpToTheLastDayThenToToday) {
  const XDate kNone;
  const WindowCase kCases[] = {
      {"first run",
       Day(2013, 9, 3),
       kNone,
       Day(2014, 6, 15),
       Day(2013, 9, 20),
       {"2013-09-03..2013-09-09", "2013-09-09..2013-09-15", "2013-09-15..2013-09-20"}},
      {"update date two days back",
       Day(2013, 9, 3),
       Day(2013, 9, 18),
       Day(2014, 6, 15),
       Day(2013, 9, 20),
       {"2013-09-18..2013-09-20"}},
      {"update date after today",
       Day(2013, 9, 3),
       Day(2013, 9, 25),
       Day(2014, 6, 15),
       Day(2013, 9, 20),
       {"2013-09-20..2013-09-20"}},
      {"today before the first day",
       Day(2013, 9, 3),
       kNone,
       Day(2014, 6, 15),
       Day(2013, 8, 1),
       {"2013-09-03..2013-09-03"}},
      // Corrections after the last day are read up to today.
      {"today after the last day",
       Day(2013, 9, 3),
       kNone,
       Day(2013, 9, 10),
       Day(2013, 12, 1),
       {"2013-09-03..2013-09-09", "2013-09-09..2013-09-10", "2013-09-10..2013-12-01"}},
      {"update date before the last day, today after it",
       Day(2013, 9, 3),
       Day(2013, 9, 8),
       Day(2013, 9, 10),
       Day(2013, 12, 1),
       {"2013-09-08..2013-09-10", "2013-09-10..2013-12-01"}},
      {"update date on the last day",
       Day(2013, 9, 3),
       Day(2013, 9, 10),
       Day(2013, 9, 10),
       Day(2013, 12, 1),
       {"2013-09-10..2013-12-01"}},
      {"update date after the last day",
       Day(2013, 9, 3),
       Day(2013, 11, 2),
       Day(2013, 9, 10),
       Day(2013, 12, 1),
       {"2013-11-02..2013-12-01"}},
      {"update date today, after the last day",
       Day(2013, 9, 3),
       Day(2013, 12, 1),
       Day(2013, 9, 10),
       Day(2013, 12, 1),
       {"2013-12-01..2013-12-01"}},
      {"update date after today, after the last day",
       Day(2013, 9, 3),
       Day(2013, 12, 5),
       Day(2013, 9, 10),
       Day(2013, 12, 1),
       {"2013-12-01..2013-12-01"}},
      {"cursor before the first day",
       Day(2013, 9, 3),
       Day(2013, 1, 1),
       Day(2014, 6, 15),
       Day(2013, 9, 5),
       {"2013-09-03..2013-09-05"}},
      {"no school days", kNone, kNone, kNone, Day(2013, 9, 20), {"-..-"}},
      // Bounded: one window open at its start instead of one per week since
      // the earliest day number.
      {"last day without first day",
       kNone,
       kNone,
       Day(2014, 6, 15),
       Day(2013, 9, 20),
       {"-..2013-09-20"}},
  };
  for (const WindowCase& c : kCases) {
    SCOPED_TRACE(c.name);
    XDate cursor = c.cursor;
    std::vector<std::string> windows;
    bool last = false;
    while (!last && windows.size() < 20) {
      XDate start;
      XDate end;
      last = NextAttendanceWindow(c.first, &cursor, &start, &end, c.last, c.today);
      windows.push_back(Shown(start) + ".." + Shown(end));
    }
    EXPECT_EQ(windows, c.windows);
  }
}

// ---- Filling ----

struct CacheRow {
  std::string stdkey, attdate, perkey, excused, absent, tardy, discipline, header, oldcode, newcode;
  bool operator==(const CacheRow& o) const {
    return stdkey == o.stdkey && attdate == o.attdate && perkey == o.perkey &&
           excused == o.excused && absent == o.absent && tardy == o.tardy &&
           discipline == o.discipline && header == o.header && oldcode == o.oldcode &&
           newcode == o.newcode;
  }
};

std::ostream& operator<<(std::ostream& out, const CacheRow& r) {
  return out << r.stdkey << "|" << r.attdate << "|" << r.perkey << "|" << r.excused << "|"
             << r.absent << "|" << r.tardy << "|" << r.discipline << "|" << r.header << "|"
             << r.oldcode << "|" << r.newcode;
}

// A fed writer that records the windows it is limited to.
class FillWriter : public TestYDEWriter {
 public:
  void FilterAttendance(const XDate& first, const XDate& last) override {
    if (cannotFilter) ThrowError(5, "no date to filter by");
    windows.push_back(Shown(first) + ".." + Shown(last));
    // Each window its own rows, when given; the last ones for the rest.
    if (!windowRows.empty()) rows = windowRows[std::min(windows.size(), windowRows.size()) - 1];
    const bool bounded = !first.IsNull() || !last.IsNull();
    if (!bounded && loseUnbounded) lost = true;
    if (!otherWriter.empty()) {
      // Another connection writing the cache file meanwhile: the check
      // holds no lock on it while it reads the source.
      try {
        sqlite::Database other;
        other.Open(otherWriter.c_str(), sqlite::DatabaseKey());
        other.SetBusyTimeout(10);
        other.Execute(
            "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS other_folder (x); INSERT INTO "
            "other_folder VALUES (1); COMMIT");
        ++otherWrites;
      } catch (const XException&) {
        ++blockedWrites;
      }
    }
    if (dated.empty()) return;
    // The rows of the days, by their date (the second value): a bounded
    // window leaves out a row without one, as SQL does.
    rows.clear();
    for (const std::vector<std::string>& values : dated) {
      int32_t day = XDate::kNull;
      XDate::Parse(values[1].c_str(), dateFormat_, &day);
      const bool afterFirst = first.IsNull() || (day != XDate::kNull && day >= first.Number());
      const bool beforeLast = last.IsNull() || (day != XDate::kNull && day <= last.Number());
      if (afterFirst && beforeLast) rows.push_back(values);
    }
    for (const std::vector<std::string>& values : misplaced) {
      int32_t day = XDate::kNull;
      XDate::Parse(values[1].c_str(), dateFormat_, &day);
      const bool inside =
          (first.IsNull() || day >= first.Number()) && (last.IsNull() || day <= last.Number());
      if (!bounded || !inside) rows.push_back(values);
    }
    if (!bounded) rows.insert(rows.end(), missed.begin(), missed.end());
  }
  void ResetFilterFields() override { ++resets; }
  bool IsStudentIncluded(const XString& student) override {
    return away.count(student.Text()) == 0;
  }
  // A lost link: the query cannot be run again.
  bool OpenTable(bool run) override { return TestYDEWriter::OpenTable(run) && !lost; }
  // A read that fails after its first row.
  bool GetNextRecord() override {
    if (fetchFails) ThrowError(0, "the fetch failed");
    return TestYDEWriter::GetNextRecord();
  }

  // The student number as the engine's text getter gives it: trimmed.
  XString TrimmedValue() {
    XString text = FieldValue();
    text.Trim();
    return text;
  }

  // Registers the columns the way the engine does: each value column with
  // its header name, in order.
  void Columns(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == "AttStdRef") {
        fields.push_back(std::make_unique<FedField>(names[i].c_str(), i));
        AddColumn(fields.back().get(), XString(names[i].c_str()),
                  static_cast<ValueGetter>(&FillWriter::TrimmedValue), kColumnNothing);
      } else {
        AddValueColumn(names[i].c_str(), i);
      }
      AddHeaderField(names[i].c_str());
    }
  }

  // The rows of PERIOD_ATT in key order; NULL codes read as "NULL".
  std::vector<CacheRow> Cache() {
    std::vector<CacheRow> out;
    sqlite::Query query(attendanceDb_);
    query.Prepare(
        "SELECT stdkey, attdate, perkey, excused, absent, tardy, discipline, header, "
        "oldcode, newcode FROM PERIOD_ATT ORDER BY stdkey, attdate, perkey, header");
    while (query.Step()) {
      auto text = [&query](const char* name) {
        const char* value = query.StringColumn(query.FindColumn(name));
        return value == nullptr ? std::string("NULL") : std::string(value);
      };
      out.push_back({text("stdkey"), text("attdate"), text("perkey"), text("excused"),
                     text("absent"), text("tardy"), text("discipline"), text("header"),
                     text("oldcode"), text("newcode")});
    }
    return out;
  }

  std::vector<std::string> Names(const XVector& names) const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < names.Count(); ++i) {
      out.push_back(static_cast<const XString*>(names.At(i))->Text());
    }
    return out;
  }
  void Sql(const char* sql) { attendanceDb_.Execute(sql); }
  std::vector<std::string> PeriodNames() const { return Names(m_periodHeaderNames); }
  std::vector<std::string> DailyNames() const { return Names(m_dailyHeaderNames); }

  std::vector<std::string> windows;
  std::vector<std::vector<std::vector<std::string>>> windowRows;
  // When set, the source's rows, which each window limits by their date;
  // besides, as a database that compares a date otherwise than it gives
  // it: rows a window gives only when their date lies outside it, and rows
  // only a read without bounds gives (both give either).
  std::vector<std::vector<std::string>> dated;
  std::vector<std::vector<std::string>> misplaced;
  std::vector<std::vector<std::string>> missed;
  bool cannotFilter = false;   // as a source without the two dates
  bool loseUnbounded = false;  // the link is lost for a read without bounds
  // When set, the cache file another connection writes at each window.
  std::string otherWriter;
  int otherWrites = 0;
  int blockedWrites = 0;
  int resets = 0;
  std::set<std::string> away;  // the students the export leaves out
  bool lost = false;
  bool fetchFails = false;
};

class AttendanceFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    PinClock(2013, 9, 20, 10);
    writer_.SetFolder(folder_.Folder());
    writer_.StartAttTable();
  }
  void TearDown() override { PClockPin(nullptr); }

  void Fill(const XDate& first = Day(2013, 9, 3), const XDate& last = Day(2014, 6, 15),
            YDEWriter::RowFilter filter = nullptr) {
    writer_.WriteAttendanceTable(first, last, filter);
  }

  TestTempFolder folder_;
  FillWriter writer_;
};

const std::vector<std::string> kEngineColumns = {"AttStdRef",      "AttDate",      "AttAttCodeRef",
                                                 "AttStartPerRef", "AttEndPerRef", "AttExcused"};

TEST_F(AttendanceFillTest, StoresEachPeriodOfTheRangeUnderAttPerRef) {
  writer_.Columns(kEngineColumns);
  writer_.rows = {
      {"1001", "09/05/2013", "A", "2", "4", "Y"},
      {"1002", "09/06/2013", "T", "", "", "N"},
      {"1003", "09/06/2013", "A", "4", "2", "N"},  // reversed: nothing stored
      {"1004", "13/45/2013", "M", "1", "1", "N"},  // unreadable date: stored as ""
  };
  Fill(Day(2013, 9, 3), Day(2014, 6, 15));

  const std::vector<CacheRow> expected = {
      {"1001", "2013-09-05", "2", "Y", "", "", "", "AttPerRef", "NULL", "A"},
      {"1001", "2013-09-05", "3", "Y", "", "", "", "AttPerRef", "NULL", "A"},
      {"1001", "2013-09-05", "4", "Y", "", "", "", "AttPerRef", "NULL", "A"},
      {"1002", "2013-09-06", "0", "N", "", "", "", "AttPerRef", "NULL", "T"},
      {"1004", "", "1", "N", "", "", "", "AttPerRef", "NULL", "M"},
  };
  EXPECT_EQ(writer_.Cache(), expected);
  EXPECT_EQ(writer_.PeriodNames(), std::vector<std::string>{"AttPerRef"});
  EXPECT_EQ(writer_.DailyNames(), std::vector<std::string>{"AttTimeFrameRef"});
  // Three windows from the first day up to today, then the filter is dropped.
  EXPECT_EQ(writer_.windows,
            (std::vector<std::string>{"2013-09-03..2013-09-09", "2013-09-09..2013-09-15",
                                      "2013-09-15..2013-09-20"}));
  EXPECT_EQ(writer_.resets, 1);
  EXPECT_EQ(writer_.opened, 3);
  EXPECT_TRUE(writer_.openedWithRun);
  const std::vector<std::string> firstJob = {
      "Reading Student Period Attendance (09/03/2013 to 09/09/2013)..."};
  ASSERT_FALSE(writer_.increments.empty());
  bool named = false;
  for (const std::string& text : writer_.increments) {
    if (text == firstJob[0]) named = true;
  }
  EXPECT_TRUE(named);
}

// After the school's last day the fill reads up to today: a row of the
// year entered or corrected then is stored, one dated after the last day
// (the next year's) is not.
TEST_F(AttendanceFillTest, AfterTheLastDayTheFillReadsUpToTodayButOnlyRowsOfTheYear) {
  writer_.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef"});
  writer_.rows = {{"1001", "09/05/2013", "1", "A"},
                  {"1002", "09/10/2013", "1", "T"},
                  {"1003", "09/11/2013", "1", "A"},
                  {"1004", "", "1", "A"}};
  Fill(Day(2013, 9, 3), Day(2013, 9, 10));
  EXPECT_EQ(writer_.windows,
            (std::vector<std::string>{"2013-09-03..2013-09-09", "2013-09-09..2013-09-10",
                                      "2013-09-10..2013-09-20"}));
  std::vector<std::string> keys;
  for (const CacheRow& row : writer_.Cache()) keys.push_back(row.stdkey + "|" + row.attdate);
  EXPECT_EQ(keys, (std::vector<std::string>{"1001|2013-09-05", "1002|2013-09-10", "1004|"}));
}

TEST_F(AttendanceFillTest, ANewCodeOnTheSameDayOnlyUpdatesTheStoredRow) {
  writer_.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef"});
  writer_.rows = {{"1001", "09/05/2013", "1", "A"}};
  Fill();
  writer_.rows = {{"1001", "09/05/2013", "1", "P"}};
  Fill();
  const std::vector<CacheRow> expected = {
      {"1001", "2013-09-05", "1", "", "", "", "", "AttPerRef", "NULL", "P"}};
  EXPECT_EQ(writer_.Cache(), expected);
}

// Neighbouring windows share a day, so a row comes again in the next window,
// and a row of the same key may come between: the cache holds what storing
// every row in turn leaves, whichever store is left out as changing nothing.
TEST_F(AttendanceFillTest, RowsReadAgainByALaterWindowLeaveWhatStoringEachInTurnLeaves) {
  using Rows = std::vector<std::vector<std::string>>;
  const std::vector<std::string> a = {"1001", "09/05/2013", "1", "A", "Y"};
  const std::vector<std::string> aUnexcused = {"1001", "09/05/2013", "1", "A", "N"};
  const std::vector<std::string> p = {"1001", "09/05/2013", "1", "P", "Y"};
  const std::vector<std::string> other = {"1002", "09/05/2013", "1", "T", "N"};
  struct Case {
    const char* name;
    bool exported;  // the row of 1001 is in the cache, exported with code A
    std::vector<Rows> windows;
    std::string oldcode, newcode, excused;  // of the row of 1001
  };
  const Case kCases[] = {
      {"the same row in each window", false, {{a}, {a}, {a}}, "NULL", "A", "Y"},
      {"a new code between", false, {{a}, {p, a}, {other}}, "NULL", "A", "Y"},
      {"a new code in the window between", false, {{a}, {p}, {a}}, "NULL", "A", "Y"},
      {"the same row after a new code", false, {{a}, {a, p}, {p}}, "NULL", "P", "Y"},
      {"back and forth in one window", false, {{a}, {p, a, p}, {other}}, "NULL", "P", "Y"},
      {"an exported row read again", true, {{a}, {a}, {other}}, "A", "A", "Y"},
      {"a new flag and back", true, {{aUnexcused}, {aUnexcused, a}, {a}}, "NULL", "A", "Y"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FillWriter writer;
    writer.SetFolder(folder_.Folder());
    writer.StartAttTable();
    writer.Sql("DELETE FROM PERIOD_ATT");
    if (c.exported) {
      writer.Sql(
          "INSERT INTO PERIOD_ATT (stdkey, attdate, perkey, reason, excused, absent, tardy, "
          "truant, discipline, header, oldcode, newcode) VALUES ('1001', '2013-09-05', '1', '', "
          "'Y', '', '', '', '', 'AttPerRef', 'A', 'A')");
    }
    writer.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef", "AttExcused"});
    writer.windowRows = c.windows;
    writer.WriteAttendanceTable(Day(2013, 9, 3), Day(2014, 6, 15), nullptr);
    ASSERT_EQ(writer.windows.size(), 3u);
    const std::vector<CacheRow> cache = writer.Cache();
    ASSERT_FALSE(cache.empty());
    EXPECT_EQ(cache[0], (CacheRow{"1001", "2013-09-05", "1", c.excused, "", "", "", "AttPerRef",
                                  c.oldcode, c.newcode}));
  }
}

TEST_F(AttendanceFillTest, RowsTheFilterRefusesLeaveNoCacheRow) {
  writer_.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef"});
  writer_.rows = {{"skip", "09/05/2013", "1", "A"}, {"1002", "09/05/2013", "1", "A"}};
  Fill(Day(2013, 9, 18), Day(2014, 6, 15), TestYDEWriter::Keep());
  ASSERT_EQ(writer_.Cache().size(), 1u);
  EXPECT_EQ(writer_.Cache()[0].stdkey, "1002");
}

// A period range the cache cannot use skips its row with one warning and
// the fill goes on: failing would fail every later run on the same row, and
// a huge range would store a row per period up to it.
TEST_F(AttendanceFillTest, UnusablePeriodRangesSkipTheirRowWithAWarning) {
  struct Case {
    const char* start;
    const char* end;
    std::vector<std::string> keys;  // empty: skipped
  };
  const Case kCases[] = {
      {"2", "4", {"2", "3", "4"}},
      {"3", "", {"3"}},  // a missing end takes the start
      {"", "", {"0"}},
      {"07", "7", {"7"}},
      {"1", "99", {}},  // stands for 1..99, checked by count below
      {"2A", "3", {}},
      {"-1", "2", {}},
      {"1", "100", {}},
      {"1", "4294967296", {}},
      {"x", "", {}},
  };
  writer_.Columns(kEngineColumns);
  int n = 0;
  for (const Case& c : kCases) {
    writer_.rows.push_back({std::to_string(1000 + n++), "09/05/2013", "A", c.start, c.end, "N"});
  }
  ASSERT_NO_THROW(Fill(Day(2013, 9, 18), Day(2014, 6, 15)));

  std::map<std::string, std::vector<std::string>> stored;
  for (const CacheRow& row : writer_.Cache()) stored[row.stdkey].push_back(row.perkey);
  std::vector<std::string> warnings;
  n = 0;
  for (const Case& c : kCases) {
    const std::string student = std::to_string(1000 + n++);
    SCOPED_TRACE(student + ": \"" + c.start + "\" to \"" + c.end + "\"");
    if (std::string(c.end) == "99") {
      EXPECT_EQ(stored[student].size(), 99u);
      continue;
    }
    std::vector<std::string> keys = stored[student];
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.keys);
    if (c.keys.empty()) {
      warnings.push_back("SQLite Attendance: Skipped the row of student " + student +
                         " on 09/05/2013: unusable periods \"" + c.start + "\" to \"" + c.end +
                         "\" under AttPerRef.");
    }
  }
  EXPECT_EQ(writer_.Messages(4), warnings);
}

TEST_F(AttendanceFillTest, ASourceFailureCommitsWhatWasStoredAndFails) {
  writer_.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef"});
  writer_.AddColumn(nullptr, XString(), TestYDEWriter::Failing(), kColumnNothing);
  writer_.AddHeaderField("AttExcused");
  writer_.rows = {{"1001", "09/05/2013", "1", "A"}, {"1002", "09/05/2013", "1", "A"}};
  writer_.failRow = 1;
  std::string message;
  try {
    Fill(Day(2013, 9, 18), Day(2014, 6, 15));
  } catch (const XException& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "boom");
  EXPECT_TRUE(writer_.Logged(7, "Write Attendance Table: Failed with Error.  Cleaning up."));
  EXPECT_EQ(writer_.resets, 1);
  // Committed: a fresh connection sees the first row, and no transaction is
  // left open for the export that follows.
  sqlite::Database other;
  other.Open((folder_.Folder() + "Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
  sqlite::Query query(other);
  query.Prepare("SELECT stdkey FROM PERIOD_ATT");
  ASSERT_TRUE(query.Step());
  EXPECT_STREQ(query.StringColumn(0), "1001");
  EXPECT_FALSE(query.Step());
  query.Finalize();
  EXPECT_NO_THROW(writer_.AttendanceDatabase().Execute("begin transaction"));
  writer_.AttendanceDatabase().Execute("commit transaction");
}

// A commit the cache refuses (another program reads it) fails the run with
// SQLite's text and leaves neither the rows nor an open transaction behind.
TEST_F(AttendanceFillTest, ARefusedCommitFailsTheRunAndKeepsNoRowOfTheFill) {
  writer_.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef"});
  writer_.rows = {{"1001", "09/05/2013", "1", "A"}};
  sqlite::Database& cache = writer_.AttendanceDatabase();
  cache.Execute(
      "INSERT INTO PERIOD_ATT (stdkey, attdate, perkey, header, newcode) "
      "VALUES ('0999', '2013-09-04', '1', 'AttPerRef', 'T')");
  sqlite::Database reader;
  reader.Open(folder_.Path("Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
  sqlite::Query reading(reader);
  reading.Prepare("SELECT stdkey FROM PERIOD_ATT");
  ASSERT_TRUE(reading.Step());
  cache.SetBusyTimeout(10);
  std::string message;
  try {
    Fill();
  } catch (const XException& e) {
    message = e.what();
  }
  reading.Finalize();
  EXPECT_EQ(message, "The attendance cache " + folder_.Path("Attendance/Attendance.db") +
                         " could not be updated: database is locked");
  EXPECT_FALSE(writer_.Logged(7, "Write Attendance Table: Failed with Error.  Cleaning up."));
  EXPECT_EQ(writer_.resets, 1);
  ASSERT_EQ(writer_.Cache().size(), 1u);
  EXPECT_EQ(writer_.Cache()[0].stdkey, "0999");
  EXPECT_NO_THROW(cache.Execute("begin transaction; commit transaction"));
}

// A row the cache refuses logs the refused statement with its values as
// literals, then SQLite's text; the rows stored before it log nothing.
// A trigger makes the fill store by update and insert; without one the
// table made here takes the one insert that updates the row of its key.
TEST_F(AttendanceFillTest, ARefusedRowLogsItsStatementAndTheCachesText) {
  struct Case {
    const char* name;
    const char* setup;  // null: another connection holds the cache for writing
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"the update of a stored row",
       "INSERT INTO PERIOD_ATT (stdkey, attdate, perkey, header, newcode) VALUES ('1002', "
       "'2013-09-05', '1', 'AttPerRef', 'T'); CREATE TRIGGER refuse BEFORE UPDATE ON "
       "PERIOD_ATT WHEN NEW.stdkey = '1002' BEGIN SELECT RAISE(ABORT, 'refused'); END",
       {"Attendance: Update Row: UPDATE PERIOD_ATT SET newcode='A', oldcode=CASE WHEN excused "
        "IS '' THEN oldcode END, excused='', absent='', tardy='', truant='', discipline='' WHERE "
        "stdkey='1002' AND attdate='2013-09-05' AND "
        "perkey='1' AND header='AttPerRef'",
        "Attendance: Update Row: refused"}},
      {"the insert of a new row",
       "CREATE TRIGGER refuse BEFORE INSERT ON PERIOD_ATT WHEN NEW.stdkey = '1002' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       {"Attendance: Insert Row: INSERT INTO PERIOD_ATT (stdkey, attdate, reason, excused, "
        "absent, tardy, truant, discipline, perkey, header, newcode) VALUES ('1002', "
        "'2013-09-05', '', '', '', '', '', '', '1', 'AttPerRef', 'A')",
        "Attendance: Insert Row: refused"}},
      {"the one statement of the table made here",
       nullptr,
       {"Attendance: Insert Row: INSERT INTO PERIOD_ATT (stdkey, attdate, reason, excused, "
        "absent, tardy, truant, discipline, perkey, header, newcode) VALUES ('1001', "
        "'2013-09-05', '', '', '', '', '', '', '1', 'AttPerRef', 'A') ON CONFLICT (stdkey, "
        "attdate, perkey, header) DO UPDATE SET newcode=excluded.newcode, oldcode=CASE WHEN "
        "excused IS excluded.excused THEN oldcode END, excused=excluded.excused, "
        "absent=excluded.absent, tardy=excluded.tardy, "
        "truant=excluded.truant, discipline=excluded.discipline",
        "Attendance: Insert Row: database is locked"}},
  };
  writer_.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef"});
  writer_.rows = {{"1001", "09/05/2013", "1", "A"}, {"1002", "09/05/2013", "1", "A"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writer_.AttendanceDatabase().Execute("DELETE FROM PERIOD_ATT; DROP TRIGGER IF EXISTS refuse");
    sqlite::Database other;
    if (c.setup != nullptr) {
      writer_.AttendanceDatabase().Execute(c.setup);
    } else {
      other.Open(folder_.Path("Attendance/Attendance.db").c_str(), sqlite::DatabaseKey());
      other.Execute("BEGIN IMMEDIATE");
      writer_.AttendanceDatabase().SetBusyTimeout(10);
    }
    writer_.logs.clear();
    EXPECT_THROW(Fill(Day(2013, 9, 18), Day(2014, 6, 15)), XException);
    std::vector<std::string> lines;
    for (const std::string& message : writer_.Messages(8)) {
      if (message.rfind("Attendance: ", 0) == 0) lines.push_back(message);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

struct FlagCase {
  const char* header;
  const char* value;
  const char* excused;
  const char* absent;
  const char* tardy;
};

TEST_F(AttendanceFillTest, CountHeadersSetTheExcusedFlagFromTheirValue) {
  const FlagCase kCases[] = {
      {"AttExcAbs", "0", "N", "0", ""},     {"AttExcAbs", "2", "Y", "2", ""},
      {"AttExcAbs", "", "", "", ""},        {"AttUnexcAbs", "0", "Y", "0", ""},
      {"AttUnexcAbs", "1", "N", "1", ""},   {"AttExcTardy", "0", "N", "", "0"},
      {"AttUnexcTardy", "3", "N", "", "3"}, {"AttAbs", "1", "", "1", ""},
  };
  int n = 0;
  for (const FlagCase& c : kCases) {
    SCOPED_TRACE(std::string(c.header) + "=" + c.value);
    FillWriter writer;
    const std::string folder = folder_.Folder() + "f" + std::to_string(n++) + "/";
    std::filesystem::create_directory(folder);
    writer.SetFolder(folder);
    writer.StartAttTable();
    writer.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef", c.header});
    writer.rows = {{"1001", "09/05/2013", "1", "A", c.value}};
    writer.WriteAttendanceTable(Day(2013, 9, 18), Day(2014, 6, 15), nullptr);
    const std::vector<CacheRow> rows = writer.Cache();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].excused, c.excused);
    EXPECT_EQ(rows[0].absent, c.absent);
    EXPECT_EQ(rows[0].tardy, c.tardy);
  }
}

TEST_F(AttendanceFillTest, OnlyTheFirstHeaderWarningIsGiven) {
  writer_.Columns(
      {"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef", "AttDiscipline", "AttBogus"});
  writer_.rows = {{"1001", "09/05/2013", "1", "A", "D", "x"},
                  {"1002", "09/05/2013", "1", "A", "D", "x"}};
  Fill(Day(2013, 9, 18), Day(2014, 6, 15));
  EXPECT_EQ(writer_.Messages(4),
            std::vector<std::string>{
                "SQLite Attendance: Untested header: AttDiscipline, please ensure this is tested"});
  ASSERT_EQ(writer_.Cache().size(), 2u);
  EXPECT_EQ(writer_.Cache()[0].discipline, "D");
}

TEST_F(AttendanceFillTest, KeysAndTheSetsTheyJoinFollowTheKeyHeader) {
  writer_.Columns({"AttStdRef", "AttDate", "AttSecRef", "AttAttCodeRef"});
  writer_.rows = {{"1001", "09/05/2013", "S1", "A"}};
  Fill(Day(2013, 9, 18), Day(2014, 6, 15));
  ASSERT_EQ(writer_.Cache().size(), 1u);
  EXPECT_EQ(writer_.Cache()[0].perkey, "S1");
  EXPECT_EQ(writer_.Cache()[0].header, "AttSecRef");
  EXPECT_EQ(writer_.PeriodNames(), std::vector<std::string>{"AttSecRef"});
}

// The writer of the check's tests: a cache filled while the students
// were away, its held students and pending rows.
class ReturningWriter : public FillWriter {
 public:
  explicit ReturningWriter(const std::string& folder) {
    SetFolder(folder);
    DeleteAttendanceDatabase();
    StartAttTable();
    Columns({"AttStdRef", "AttDate", "AttAttCodeRef", "AttStartPerRef", "AttEndPerRef"});
    AddColumn(nullptr, XString(), TestYDEWriter::Failing(), kColumnNothing);
    AddHeaderField("AttExcused");
  }
  void Fill() { WriteAttendanceTable(Day(2013, 9, 3), Day(2014, 6, 15), nullptr); }

  std::vector<std::string> Held() {
    std::vector<std::string> students;
    for (const XString& student : AttendanceCache(attendanceDb_).HeldStudents()) {
      students.push_back(student.Text());
    }
    return students;
  }
  // student|date|period of every pending row.
  std::vector<std::string> Pending() {
    std::vector<std::string> pending;
    for (const CacheRow& cached : Cache()) {
      if (cached.newcode != "NULL" && cached.newcode != cached.oldcode) {
        pending.push_back(cached.stdkey + "|" + cached.attdate + "|" + cached.perkey);
      }
    }
    return pending;
  }
};

// A row stored while its student was away waits; when students are
// included again, one read of the source's rows of the week of their days
// decides which of their waiting rows still go out, each matched by the key
// the fill stored, and one more read without bounds proves a row gone that
// the first lacks. Nothing is dropped when the rows cannot be read, and
// what is dropped comes back with marks that do not stand.
TEST_F(AttendanceFillTest, TheWaitingRowsOfReturningStudentsAreCheckedInOneReadOfTheirWeek) {
  using Rows = std::vector<std::vector<std::string>>;
  // A number that no SQL text could carry unquoted.
  const std::string kOther = "O'Br\\ien";
  const Rows kStored = {{"1001", "09/05/2013", "A", "2", "4"},
                        {"1001", "09/06/2013", "T", "1", "1"},
                        {kOther, "09/05/2013", "A", "2", "2"},
                        {"1002", "09/05/2013", "A", "2", "4"}};
  struct Case {
    const char* name;
    Rows source;
    std::vector<std::string> kept;  // the pending rows of the returning students after the check
    std::string pad;                // around every student number, in the fill and the source
    bool fails = false;
    bool lost = false;
    bool otherColumns = false;
    bool loseUnbounded = false;  // the link lost for the read without bounds
  };
  const std::vector<std::string> kAll = {"1001|2013-09-05|2", "1001|2013-09-05|3",
                                         "1001|2013-09-05|4", "1001|2013-09-06|1",
                                         kOther + "|2013-09-05|2"};
  const Case kCases[] = {
      {"every row still in the source", kStored, kAll, ""},
      {"the day of one student's range deleted, the other's rows kept",
       {kStored[1], kStored[2]},
       {"1001|2013-09-06|1", kOther + "|2013-09-05|2"},
       ""},
      {"the range narrowed, the code changed; the other's row deleted",
       {{"1001", "09/05/2013", "M", "3", "3"}, kStored[1]},
       {"1001|2013-09-05|3", "1001|2013-09-06|1"},
       ""},
      {"another student's row of the same key is no proof",
       {{"1002", "09/05/2013", "A", "2", "4"}, {"1002", "09/06/2013", "T", "1", "1"}},
       {},
       ""},
      {"numbers padded in the source", kStored, kAll, " "},
      {"the rows cannot be read", kStored, kAll, "", true},
      {"the link is lost", kStored, kAll, "", true, true},
      {"the source gives other columns", kStored, kAll, "", true, false, true},
      {"the link is lost before a missing row is proved gone",
       {kStored[1], kStored[2]},
       kAll,
       "",
       true,
       false,
       false,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto padded = [&c](Rows rows) {
      for (auto& row : rows) row[0] = c.pad + row[0] + c.pad;
      return rows;
    };
    ReturningWriter writer(folder_.Folder());
    writer.away = {"1001", kOther};
    writer.rows = padded(kStored);
    writer.Fill();
    ASSERT_EQ(writer.Held(), (std::vector<std::string>{"1001", kOther}));
    ASSERT_EQ(writer.Pending().size(), kAll.size() + 3);
    EXPECT_TRUE(writer.ReturningStudents().empty()) << "still away";

    writer.away.clear();
    const std::vector<XString> returning = {XString("1001"), XString(kOther.c_str())};
    ASSERT_EQ(writer.ReturningStudents(), returning);
    writer.rows = padded(c.source);
    writer.fetchFails = c.fails && !c.lost && !c.otherColumns && !c.loseUnbounded;
    writer.lost = c.lost;
    writer.loseUnbounded = c.loseUnbounded;
    if (c.otherColumns) {
      writer.AddValueColumn("AttTardy", 0);
      writer.AddHeaderField("AttTardy");
    }
    auto pendingOfReturning = [&writer] {
      std::vector<std::string> rows;
      for (const std::string& row : writer.Pending()) {
        if (row.rfind("1002|", 0) != 0) rows.push_back(row);
      }
      return rows;
    };
    const int opened = writer.opened;
    const size_t filtered = writer.windows.size();
    if (c.fails) {
      EXPECT_THROW(writer.ConfirmHeldRows(returning), XException);
      EXPECT_EQ(writer.opened, opened + (c.loseUnbounded ? 2 : 1));
      writer.RollBackExportMarks();
      EXPECT_EQ(pendingOfReturning(), kAll);
      EXPECT_EQ(writer.Held(), (std::vector<std::string>{"1001", kOther}))
          << "checked again by the next run";
      continue;
    }
    EXPECT_EQ(writer.ConfirmHeldRows(returning), static_cast<int32_t>(kAll.size() - c.kept.size()));
    // A row its week lacks is looked for once more, without bounds.
    std::vector<std::string> reads = {"2013-09-05..2013-09-11"};
    if (c.kept != kAll) reads.push_back("-..-");
    EXPECT_EQ(writer.opened, opened + static_cast<int>(reads.size())) << "for both students";
    EXPECT_EQ(std::vector<std::string>(writer.windows.begin() + filtered, writer.windows.end()),
              reads);
    EXPECT_EQ(pendingOfReturning(), c.kept);
    EXPECT_TRUE(writer.Held().empty());
    // Marks that do not stand bring the rows and the records back.
    writer.RollBackExportMarks();
    EXPECT_EQ(pendingOfReturning(), kAll);
    EXPECT_EQ(writer.Held(), (std::vector<std::string>{"1001", kOther}));
    ASSERT_EQ(writer.ReturningStudents(), returning);
    writer.ConfirmHeldRows(returning);
    writer.CommitExportMarks();
    EXPECT_EQ(pendingOfReturning(), c.kept);
    EXPECT_TRUE(writer.Held().empty());
    EXPECT_EQ(writer.Cache().size(), c.kept.size() + 3) << "the other student's rows stay";
  }
}

// The check reads the source a week of absence dates at a time, for each
// week from a day of a waiting row on and for no other. A waiting row its
// week's read does not key, and one without a date the fill stores, is
// looked for once more in a read without bounds: only what that read lacks
// too is dropped, so a row the database compares outside its week, or
// gives in another week, stays. When that read fails nothing is dropped,
// and what the failed check found leaves no trace in the next. Where only
// undated rows wait, a source that has no date to limit is read as
// described. Another connection writes the cache while the source is read.
TEST_F(AttendanceFillTest, TheCheckReadsTheWeeksOfTheWaitingRowsAndDropsOnlyWhatNoReadHolds) {
  using Rows = std::vector<std::vector<std::string>>;
  const Rows kStored = {{"1001", "09/05/2013", "A", "1", "1"},
                        {"1001", "09/11/2013", "T", "2", "3"},  // the last day of that week
                        {"1001", "09/12/2013", "A", "1", "1"},
                        {"1001", "n/a", "M", "1", "1"},
                        {"1002", "10/15/2013", "A", "4", "4"},
                        {"1003", "09/20/2013", "A", "1", "1"}};  // away still
  const std::vector<std::string> kReads = {"2013-09-05..2013-09-11", "2013-09-12..2013-09-18",
                                           "2013-10-15..2013-10-21", "-..-"};
  const std::vector<std::string> kAll = {
      "1001||1",           "1001|2013-09-05|1", "1001|2013-09-11|2", "1001|2013-09-11|3",
      "1001|2013-09-12|1", "1001|2013-9-5|1",   "1002|2013-10-15|4"};
  // All but the row under a date the fill never stores.
  const std::vector<std::string> kHeld = {"1001||1",           "1001|2013-09-05|1",
                                          "1001|2013-09-11|2", "1001|2013-09-11|3",
                                          "1001|2013-09-12|1", "1002|2013-10-15|4"};
  const std::vector<XString> kReturning = {XString("1001"), XString("1002")};
  struct Case {
    const char* name;
    Rows source;                    // what the weeks' reads give of it, by its dates
    Rows misplaced;                 // given by the weeks it is not of only
    Rows missed;                    // given by the read without bounds only
    std::vector<std::string> kept;  // the pending rows of the returning students after the check
  };
  const Case kCases[] = {
      {"every row still in the source", kStored, {}, {}, kHeld},
      {"the undated row and a week's row deleted, a range narrowed",
       {kStored[0], {"1001", "09/11/2013", "T", "3", "3"}, kStored[4], kStored[5]},
       {},
       {},
       {"1001|2013-09-05|1", "1001|2013-09-11|3", "1002|2013-10-15|4"}},
      {"rows the weeks' reads miss or give in another week",
       {kStored[0], kStored[3], kStored[5]},
       {kStored[2], kStored[4]},
       {kStored[1]},
       kHeld},
  };
  // The rows filled while the students were away, and one stored by another
  // program under another form of its date.
  auto filled = [&kReturning](ReturningWriter& writer, const Rows& rows) {
    writer.away = {"1001", "1002", "1003"};
    writer.rows = rows;
    writer.Fill();
    writer.Sql(
        "INSERT INTO PERIOD_ATT VALUES ('1001', '2013-9-5', '1', '', '', '', '', '', '', "
        "'AttPerRef', NULL, 'A')");
    writer.away = {"1003"};
    ASSERT_EQ(writer.ReturningStudents(), kReturning);
  };
  auto pendingOfReturning = [](ReturningWriter& writer) {
    std::vector<std::string> rows;
    for (const std::string& row : writer.Pending()) {
      if (row.rfind("1003|", 0) != 0) rows.push_back(row);
    }
    return rows;
  };
  // The check against the source's rows; the query as described gives them
  // all.
  auto check = [&kReturning](ReturningWriter& writer, const Case& c) {
    writer.windows.clear();
    writer.dated = c.source;
    writer.misplaced = c.misplaced;
    writer.missed = c.missed;
    writer.rows = c.source;
    for (const Rows* more : {&c.misplaced, &c.missed}) {
      writer.rows.insert(writer.rows.end(), more->begin(), more->end());
    }
    const int opened = writer.opened;
    const int32_t dropped = writer.ConfirmHeldRows(kReturning);
    EXPECT_EQ(writer.opened - opened, static_cast<int>(writer.windows.size()));
    return dropped;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReturningWriter writer(folder_.Folder());
    filled(writer, kStored);
    ASSERT_EQ(pendingOfReturning(writer), kAll);

    // The link lost for the read without bounds, after every week's.
    writer.loseUnbounded = true;
    EXPECT_THROW(check(writer, c), XException);
    EXPECT_EQ(writer.windows, kReads);
    writer.RollBackExportMarks();
    EXPECT_EQ(pendingOfReturning(writer), kAll);
    EXPECT_EQ(writer.Held(), (std::vector<std::string>{"1001", "1002", "1003"}));

    writer.loseUnbounded = false;
    writer.lost = false;
    writer.otherWriter = folder_.Path("Attendance/Attendance.db");
    EXPECT_EQ(check(writer, c), static_cast<int32_t>(kAll.size() - c.kept.size()));
    EXPECT_EQ(writer.windows, kReads);
    EXPECT_EQ(writer.otherWrites, 4) << "no statement on the cache stays open while it reads";
    EXPECT_EQ(writer.blockedWrites, 0);
    writer.otherWriter.clear();
    writer.CommitExportMarks();
    EXPECT_EQ(pendingOfReturning(writer), c.kept) << "nothing the failed check found is dropped";
    EXPECT_EQ(writer.Held(), std::vector<std::string>{"1003"});
  }

  ReturningWriter undated(folder_.Folder());
  filled(undated, {kStored[3], {"1002", "", "A", "4", "4"}, kStored[5]});
  undated.cannotFilter = true;
  undated.windows.clear();
  undated.rows = {kStored[3]};
  const int opened = undated.opened;
  EXPECT_EQ(undated.ConfirmHeldRows(kReturning), 2) << "the odd row and 1002's";
  EXPECT_EQ(undated.opened, opened + 1);
  EXPECT_TRUE(undated.windows.empty());
  undated.CommitExportMarks();
  EXPECT_EQ(pendingOfReturning(undated), std::vector<std::string>{"1001||1"});
}

// A dropped row the importer has received keeps the code it was sent and
// is no longer pending, so that code entered again is no change; one it
// never received is deleted. Held students accepted again without a
// waiting row are forgotten with the check, and with nothing to check
// without a read.
TEST_F(AttendanceFillTest, ADroppedRowKeepsWhatTheImporterHolds) {
  ReturningWriter writer(folder_.Folder());
  writer.rows = {{"1001", "09/05/2013", "A", "1", "1"}, {"1003", "09/05/2013", "A", "1", "1"}};
  writer.Fill();
  writer.Sql("UPDATE PERIOD_ATT SET oldcode = newcode");  // as the export marks them
  writer.away = {"1001", "1003", "1004"};
  writer.rows = {{"1001", "09/05/2013", "T", "1", "1"},
                 {"1001", "09/06/2013", "A", "1", "1"},
                 {"1003", "09/05/2013", "A", "1", "1"},
                 {"1004", "09/05/2013", "M", "1", "1"}};
  writer.Fill();
  ASSERT_EQ(writer.Held(), (std::vector<std::string>{"1001", "1003", "1004"}));
  writer.away = {"1004"};
  ASSERT_EQ(writer.ReturningStudents(), std::vector<XString>{XString("1001")}) << "1003 waits not";
  writer.rows = {};
  const int opened = writer.opened;
  EXPECT_EQ(writer.ConfirmHeldRows({XString("1001")}), 2);
  EXPECT_EQ(writer.opened, opened + 2) << "the week's read and the one without bounds";
  writer.CommitExportMarks();
  const std::vector<CacheRow> expected = {
      {"1001", "2013-09-05", "1", "ok", "", "", "", "AttPerRef", "A", "A"},
      {"1003", "2013-09-05", "1", "ok", "", "", "", "AttPerRef", "A", "A"},
      {"1004", "2013-09-05", "1", "ok", "", "", "", "AttPerRef", "NULL", "M"},
  };
  EXPECT_EQ(writer.Cache(), expected);
  EXPECT_EQ(writer.Held(), std::vector<std::string>{"1004"}) << "still away";
  EXPECT_TRUE(writer.Logged(8,
                            "Attendance: dropped the waiting row of student 1001 on 2013-09-05, "
                            "AttPerRef 1, code T: the source no longer holds it."));
  EXPECT_TRUE(writer.Logged(7,
                            "Attendance: of the 2 rows that waited for returning student 1001, "
                            "the source no longer holds 2: dropped, not sent."));

  // The importer's code entered again is no change; another one is.
  writer.away.clear();
  writer.rows = {{"1001", "09/05/2013", "A", "1", "1"}, {"1001", "09/06/2013", "T", "1", "1"}};
  writer.Fill();
  EXPECT_EQ(writer.Pending(), (std::vector<std::string>{"1001|2013-09-06|1", "1004|2013-09-05|1"}));

  // Accepted again with nothing waiting: forgotten without a read.
  writer.Sql("UPDATE PERIOD_ATT SET oldcode = newcode");
  ASSERT_EQ(writer.Held(), std::vector<std::string>{"1004"});
  EXPECT_TRUE(writer.ReturningStudents().empty());
  writer.CommitExportMarks();
  EXPECT_TRUE(writer.Held().empty());
  EXPECT_EQ(writer.opened, opened + 2 + 3);  // the fill's three windows only
}

// The check's lines say what it did, in the right number: a returning
// student's line only when the student lost rows, the check's own line
// without a clause of nothing dropped.
TEST_F(AttendanceFillTest, TheCheckSaysWhatItDroppedInTheRightNumber) {
  using Rows = std::vector<std::vector<std::string>>;
  const std::vector<std::string> kFirst = {"1001", "09/05/2013", "A", "1", "1"};
  const std::vector<std::string> kSecond = {"1001", "09/06/2013", "T", "1", "1"};
  const std::vector<std::string> kOther = {"1002", "09/05/2013", "A", "1", "1"};
  const char kLacks[] = " of the returning students; the source is read once over every date.";
  struct Case {
    const char* name;
    Rows stored;  // while their students were away
    Rows source;  // at the check
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"a student's one row, gone",
       {kFirst},
       {},
       {std::string("Attendance: the reads of their weeks lack 1 waiting row") + kLacks,
        "Attendance: the source no longer holds the row that waited for returning student "
        "1001: dropped, not sent.",
        "Attendance: the source no longer holds the row that waited for 1 returning student: "
        "dropped, not sent."}},
      {"a student's one row, still there",
       {kFirst},
       {kFirst},
       {"Attendance: the source still holds the row that waited for 1 returning student."}},
      {"a student's two rows, still there",
       {kFirst, kSecond},
       {kFirst, kSecond},
       {"Attendance: the source still holds the 2 rows that waited for 1 returning student."}},
      {"two students, the second's one row gone",
       {kFirst, kSecond, kOther},
       {kFirst, kSecond},
       {std::string("Attendance: the reads of their weeks lack 1 waiting row") + kLacks,
        "Attendance: the source no longer holds the row that waited for returning student "
        "1002: dropped, not sent.",
        "Attendance: of the 3 rows that waited for 2 returning students, the source no longer "
        "holds 1: dropped, not sent."}},
      {"two students, every row gone",
       {kFirst, kSecond, kOther},
       {},
       {std::string("Attendance: the reads of their weeks lack 3 waiting rows") + kLacks,
        "Attendance: of the 2 rows that waited for returning student 1001, the source no "
        "longer holds 2: dropped, not sent.",
        "Attendance: the source no longer holds the row that waited for returning student "
        "1002: dropped, not sent.",
        "Attendance: of the 3 rows that waited for 2 returning students, the source no longer "
        "holds 3: dropped, not sent."}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReturningWriter writer(folder_.Folder());
    writer.away = {"1001", "1002"};
    writer.rows = c.stored;
    writer.Fill();
    writer.away.clear();
    const std::vector<XString> returning = writer.ReturningStudents();
    writer.rows = c.source;
    writer.logs.clear();
    writer.ConfirmHeldRows(returning);
    writer.CommitExportMarks();
    std::vector<std::string> lines;
    for (const TestYDEWriter::LogLine& line : writer.logs) {
      const bool counts = line.message.find("waited for") != std::string::npos ||
                          line.message.find(" lack ") != std::string::npos;
      if (counts) lines.push_back(line.message);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(AttendanceFillTest, LaterRunsLogTheExistingTableAndGoOn) {
  FillWriter second;
  second.SetFolder(folder_.Folder());
  second.StartAttTable();
  const TestYDEWriter::LogLine* line = nullptr;
  for (const TestYDEWriter::LogLine& l : second.logs) {
    if (l.message.rfind("Attendance: Create Table Failed: PERIOD_ATT: ", 0) == 0) line = &l;
  }
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->level, 8);
  EXPECT_EQ(second.CurrentTitle(), XString("Student Period Attendance"));
  EXPECT_EQ(second.CurrentDataFileName(), XString("StudentPeriodAtt.yef"));
}

}  // namespace

namespace {

class CacheFolderWriter : public FillWriter {
 public:
  void SetGlobal(const std::string& folder) { globalFolder_.Set(folder.c_str()); }
};

TEST(AttendanceFillStartTest, TheCacheLiesWhereTheFolderRuleSaysAndIsCreatedQuietly) {
  TestTempFolder folder;
  ASSERT_TRUE(folder.Ok());
  struct Case {
    const char* name;
    bool global;
    const char* cacheFile;
  };
  const Case kCases[] = {
      {"output folder", false, "out/Attendance/Attendance.db"},
      {"global folder of the run state", true, "global/Attendance/Attendance.db"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.Path("out"));
    std::filesystem::remove_all(folder.Path("global"));
    std::filesystem::create_directories(folder.Path("out"));
    std::filesystem::create_directories(folder.Path("global"));
    CacheFolderWriter writer;
    writer.SetFolder(folder.Path("out/"));
    if (c.global) writer.SetGlobal(folder.Path("global/"));
    writer.StartAttTable();
    EXPECT_TRUE(std::filesystem::exists(folder.Path(c.cacheFile)));
    for (const TestYDEWriter::LogLine& line : writer.logs) {
      EXPECT_EQ(line.message.find("Failed"), std::string::npos) << line.message;
    }
    EXPECT_TRUE(writer.SQLiteTableExists(writer.AttendanceDatabase(), "PERIOD_ATT"));
    EXPECT_FALSE(writer.SQLiteTableExists(writer.AttendanceDatabase(), "DAILY_ATT"));
  }
}

TEST(AttendanceFillStartTest, ATableTestOnAClosedDatabaseIsLoggedAndFalse) {
  FillWriter writer;
  EXPECT_FALSE(writer.SQLiteTableExists(writer.AttendanceDatabase(), "PERIOD_ATT"));
  bool logged = false;
  for (const TestYDEWriter::LogLine& line : writer.logs) {
    if (line.level == 8 && line.message.rfind("SQLite: Create Table Failed: PERIOD_ATT: ", 0) == 0)
      logged = true;
  }
  EXPECT_TRUE(logged);
}

// The fill starts at the saved update date only when the cache holds the
// rows before it; a new cache is read from the school's first day.
TEST(AttendanceFillStartTest, TheFillStartsAtTheUpdateDateOfTheRunState) {
  struct Case {
    const char* name;
    bool cacheExists;
    const char* startLine;
    std::vector<std::string> windows;
  };
  const Case kCases[] = {
      {"an existing cache",
       true,
       "StartAttTable: After: Update Date is: 09/18/2013",
       {"2013-09-18..2013-09-20"}},
      {"a new cache",
       false,
       "StartAttTable: After: Update Date is: ",
       {"2013-09-03..2013-09-09", "2013-09-09..2013-09-15", "2013-09-15..2013-09-20"}},
  };
  PinClock(2013, 9, 20);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    {
      std::ofstream state(folder.Path("SchoolConfig.xml"), std::ios::binary);
      state << "<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"18-Sep-2013\"/>\r\n"
               "</SchoolConfig>\r\n";
    }
    if (c.cacheExists) {
      FillWriter earlier;
      earlier.SetFolder(folder.Folder());
      earlier.StartAttTable();
    }
    FillWriter writer;
    writer.SetFolder(folder.Folder());
    writer.StartAttTable();
    EXPECT_TRUE(writer.Logged(8, c.startLine));
    writer.WriteAttendanceTable(Day(2013, 9, 3), Day(2014, 6, 15), nullptr);
    EXPECT_EQ(writer.windows, c.windows);
  }
  PClockPin(nullptr);
}

// A cache SQLite cannot read as a database is set aside, kept for a look,
// and built anew from the school's first day; a cache another program holds
// fails the run with a line naming the file and stays where it is.
TEST(AttendanceFillStartTest, ADamagedCacheIsSetAsideAndALockedOneFailsTheRun) {
  PinClock(2013, 9, 20, 10);
  struct Case {
    const char* name;
    const char* content;  // of Attendance.db before the run; null: a real cache
    bool lockedBeforeStart;
    bool lockedBeforeFill;
    const char* error;  // what the run raises after "The attendance cache <file> "
  };
  const Case kCases[] = {
      {"not a database", "this is no database at all, just some text in its place", false, false,
       nullptr},
      {"locked when the run starts", nullptr, true, false,
       "could not be updated: database is locked"},
      {"locked when the rows are stored", nullptr, false, true,
       "could not be updated: database is locked"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string cacheFile = folder.Path("Attendance/Attendance.db");
    {
      std::ofstream state(folder.Path("SchoolConfig.xml"), std::ios::binary);
      state << "<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"18-Sep-2013\"/>\r\n"
               "</SchoolConfig>\r\n";
    }
    if (c.content != nullptr) {
      std::filesystem::create_directories(folder.Path("Attendance"));
      std::ofstream(cacheFile, std::ios::binary) << c.content;
    } else {
      FillWriter earlier;
      earlier.SetFolder(folder.Folder());
      earlier.StartAttTable();
    }
    sqlite::Database other;
    FillWriter writer;
    writer.SetFolder(folder.Folder());
    writer.rows = {{"1001", "09/19/2013", "1", "A"}};
    std::string message;
    try {
      if (c.lockedBeforeStart || c.lockedBeforeFill) {
        other.Open(cacheFile.c_str(), sqlite::DatabaseKey());
        ASSERT_TRUE(writer.SetAttendanceDatabase(folder.Folder().c_str()));
        writer.AttendanceDatabase().SetBusyTimeout(10);
      }
      if (c.lockedBeforeStart) other.Execute("BEGIN EXCLUSIVE");
      writer.StartAttTable();
      writer.Columns({"AttStdRef", "AttDate", "AttPerRef", "AttAttCodeRef"});
      if (c.lockedBeforeFill) other.Execute("BEGIN IMMEDIATE");
      writer.WriteAttendanceTable(Day(2013, 9, 3), Day(2014, 6, 15), nullptr);
    } catch (const XException& e) {
      message = e.what();
    }
    if (c.error != nullptr) {
      const std::string expected = "The attendance cache " + cacheFile + " " + c.error;
      EXPECT_EQ(message, expected);
      EXPECT_TRUE(writer.Logged(2, expected));
      other.Execute("ROLLBACK");
      EXPECT_FALSE(
          std::filesystem::exists(folder.Path("Attendance/Attendance-damaged-20130920100000.db")));
      continue;
    }
    EXPECT_EQ(message, "");
    const std::string aside = folder.Path("Attendance/Attendance-damaged-20130920100000.db");
    EXPECT_EQ(ReadFile(aside), c.content);
    bool warned = false;
    for (const std::string& line : writer.Messages(4)) {
      warned = warned || line.rfind("The attendance cache " + cacheFile + " is damaged (", 0) == 0;
    }
    EXPECT_TRUE(warned);
    // Built anew and read from the first day, so no row of the year is missed.
    EXPECT_EQ(writer.Cache().size(), 1u);
    EXPECT_EQ(writer.windows.front(), "2013-09-03..2013-09-09");
  }
  PClockPin(nullptr);
}

}  // namespace
