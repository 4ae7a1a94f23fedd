/*
 * Drives the task layer against a real temporary folder and a pinned clock. TestTask turns the
 * five signals it connects to into text lines in the order they are emitted, so a test can compare
 * a whole run as one list of strings. Its Run stores what the driver handed over and then calls
 * the function a test has put into it. The fixture pins the clock before a task exists, because
 * progress totals depend on today's date. Earlier run state is simulated by writing
 * SchoolConfig.xml into the output folder before Execute reads it.
 */
#include "writer/bridgetaskbase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"
#include "testsupport/testtempfolder.h"

namespace {

// A task whose run is the test's; it records every report it emits.
class TestTask : public BridgeTaskBase {
 public:
  // Sender and receiver are the same object, so the lambdas run directly inside the emit. That is
  // what makes the order of lines the order of the reports.
  TestTask() {
    connect(this, &AppTaskBase::writeLog,
            [this](int level, const QString& message, const QString& method) {
              // The signal passes the message before the method, but the line shows the method
              // first, in brackets. An empty method gives "[]".
              lines.push_back("log " + std::to_string(level) + " [" + method.toStdString() + "] " +
                              message.toStdString());
            });
    connect(this, &AppTaskBase::writeProgress, [this](const QString& type, int total) {
      lines.push_back(type.toStdString() + " " + std::to_string(total));
      progressTotal = total;
    });
    connect(this, &AppTaskBase::writeProgressIncrement,
            [this](const QString& message) { lines.push_back("inc " + message.toStdString()); });
    connect(this, &AppTaskBase::writeProgressWarning,
            [this](const QString& message) { lines.push_back("warn " + message.toStdString()); });
    connect(this, &AppTaskBase::writeError, [this](const QString& key, const QString& message) {
      lines.push_back("error " + key.toStdString() + " " + message.toStdString());
    });
  }

  // The counts the engine sets.
  void UseEngineCounts() {
    // With these counts the fixed part is 2 + 8 + 2 = 12 and the tables add 33. The period count
    // of 1 makes the attendance part equal to its scale factor, and the daily count of 0 leaves
    // one "0 or less" log line in a run.
    setupTotal_ = 2;
    lookupTableTotal_ = 8;
    importTotal_ = 33;
    periodAttendanceTotal_ = 1;
    dailyAttendanceTotal_ = 0;
  }

  // Setting is read here because it only answers while Execute is under way; runPath keeps the
  // answer for checks made afterwards.
  bool Run(QMap<QString, QString> settings, int32_t mode) override {
    ++runs;
    runSettings = settings;
    runMode = mode;
    runPath = Setting(QStringLiteral("path"));
    // A test that sets no function gets a successful run.
    return run ? run() : true;
  }

  // Compares whole lines, so the level, the brackets and a trailing blank all have to match.
  bool Has(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

  std::function<bool()> run;
  int runs = 0;
  QMap<QString, QString> runSettings;
  int32_t runMode = 0;
  QString runPath;
  // A value no case expects, so a run that emits no total cannot pass as one that emitted 0.
  int progressTotal = -100;
  std::vector<std::string> lines;

  using BridgeTaskBase::dailyAttendanceTotal_;
  using BridgeTaskBase::periodAttendanceTotal_;
};

// The fixed time 13:05:09 has an afternoon hour and one-digit minutes and seconds, which shows up
// both a 12-hour clock and missing zero padding in the time stamp.
PClockTime Day(int32_t year, int32_t month, int32_t day) {
  return ClockTime(year, month, day, 13, 5, 9);
}

class BridgeTaskBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    Pin(2014, 3, 1);
  }
  // Lifts the pin while now_ still exists; otherwise the pinned time would reach into later tests.
  void TearDown() override { PClockPin(nullptr); }

  void Pin(int32_t year, int32_t month, int32_t day) {
    // The time is kept in a fixture member, not a local, so the address given to the pin stays
    // valid until TearDown.
    now_ = Day(year, month, day);
    PClockPin(&now_);
  }
  QString Out() const { return QString::fromStdString(temp_.Path("out")); }
  // The stored folder ends in a separator while the setting does not, hence the two forms of the
  // same path.
  std::string OutText() const { return temp_.Path("out") + "/"; }

  // The run state of an earlier run, as its file holds it.
  void WriteUpdateDate(const char* value) {
    // Execute has not made the folder yet at this point, and QFile does not create missing
    // parents.
    QDir().mkpath(Out());
    // The file is closed when f goes out of scope, so its content is on disk before the task reads
    // it.
    QFile f(Out() + QStringLiteral("/SchoolConfig.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"");
    f.write(value);
    f.write("\"/>\r\n</SchoolConfig>\r\n");
  }

  QMap<QString, QString> Settings() const {
    QMap<QString, QString> s;
    s.insert(QStringLiteral("path"), Out());
    return s;
  }

  TestTempFolder temp_;
  PClockTime now_;
};

// A null filter leaves its setting out altogether, which is not the same as giving it another
// word.
struct ProgressCase {
  const char* name;
  int32_t mode;
  int32_t today[3];        // year, month, day
  const char* updateDate;  // null: no run state
  const char* filterDaily;
  const char* filterPeriod;
  int32_t dailyTotal;
  int32_t expected;
};

// Each expected total is 12 plus the parts the mode selects. Without run state, days count from 3
// September: 1 March 2014 is 179 days later, 179 / 6 = 29 and one more gives 30, so 12 + 30 = 42,
// and mode -1 adds the 33 tables for 75. On 31 August it is 362 days, 61 windows and 73; a day
// later the new school year brings it back to 14. That 14 is also the result for an update date of
// today or later. With 13 days, a daily count of 2 adds 5, the step from 15 to 20.
const ProgressCase kProgressCases[] = {
    {"tables", 1, {2014, 3, 1}, nullptr, nullptr, nullptr, 0, 45},
    {"neither bit", 0, {2014, 3, 1}, nullptr, nullptr, nullptr, 0, 12},
    {"attendance since 3 Sep", 2, {2013, 9, 10}, nullptr, nullptr, nullptr, 0, 14},
    {"attendance in spring", 2, {2014, 3, 1}, nullptr, nullptr, nullptr, 0, 42},
    {"everything in spring", -1, {2014, 3, 1}, nullptr, nullptr, nullptr, 0, 75},
    {"last day of August", 2, {2014, 8, 31}, nullptr, nullptr, nullptr, 0, 73},
    {"first of September", 2, {2014, 9, 1}, nullptr, nullptr, nullptr, 0, 14},
    {"updated today", 2, {2014, 3, 1}, "01-Mar-2014", nullptr, nullptr, 0, 14},
    {"updated later", 2, {2014, 3, 1}, "20-Mar-2014", nullptr, nullptr, 0, 14},
    {"updated 13 days ago", 2, {2014, 3, 1}, "16-Feb-2014", nullptr, nullptr, 0, 15},
    {"period filtered", 2, {2014, 3, 1}, nullptr, nullptr, "true", 0, 12},
    {"filter word in capitals", 2, {2014, 3, 1}, nullptr, nullptr, "TRUE", 0, 42},
    {"daily counted", 2, {2014, 3, 1}, "16-Feb-2014", nullptr, nullptr, 2, 20},
    {"daily filtered", 2, {2014, 3, 1}, "16-Feb-2014", "true", nullptr, 2, 15},
};

TEST_F(BridgeTaskBaseTest, ProgressTotalFollowsModeDatesAndFilters) {
  for (const ProgressCase& c : kProgressCases) {
    SCOPED_TRACE(c.name);
    // Removes the SchoolConfig.xml of the row before, whose update date would otherwise count for
    // rows that expect none.
    QDir(Out()).removeRecursively();
    if (c.updateDate != nullptr) WriteUpdateDate(c.updateDate);
    Pin(c.today[0], c.today[1], c.today[2]);
    // A fresh task for each row, so no update date or total carries over from the last one.
    TestTask task;
    task.UseEngineCounts();
    // Set after UseEngineCounts, which puts the daily count back to 0.
    task.dailyAttendanceTotal_ = c.dailyTotal;
    QMap<QString, QString> settings = Settings();
    if (c.filterDaily) settings.insert(QStringLiteral("filterdaily"), c.filterDaily);
    if (c.filterPeriod) settings.insert(QStringLiteral("filterperiod"), c.filterPeriod);
    ASSERT_TRUE(task.Execute(settings, c.mode));
    EXPECT_EQ(task.progressTotal, c.expected);
  }
}

// Calls the calculation directly, without a run. The daily count is 0 and the period count -1, so
// both sides of "0 or less" are covered, and mode 0 shows that the lines do not depend on the
// attendance bit.
TEST_F(BridgeTaskBaseTest, CountsOfZeroOrLessAreLoggedWhateverTheMode) {
  for (int32_t mode : {0, 1, 2, -1}) {
    SCOPED_TRACE(mode);
    TestTask task;
    task.UseEngineCounts();
    task.periodAttendanceTotal_ = -1;
    task.lines.clear();
    task.CalculateProgressSize(mode);
    const std::string method = "log 7 [BridgeTaskBase::CalculateProgressSize] ";
    EXPECT_EQ(task.lines,
              (std::vector<std::string>{
                  method + "Calculating Progress Size: Daily Att total is 0 or less",
                  method + "Calculating Progress Size: Period Att total is 0 or less"}));
  }
}

// Pins down the order of the driver's reports: the folder is made before the update date is read
// from it, and the total comes last, just before Run. The 45 is 12 + 33 for mode 1.
TEST_F(BridgeTaskBaseTest, ExecuteReportsFolderDateAndTotalThenRuns) {
  WriteUpdateDate("16-Feb-2014");
  TestTask task;
  task.UseEngineCounts();
  QMap<QString, QString> settings = Settings();
  settings.insert(QStringLiteral("school"), QStringLiteral("0101"));
  EXPECT_TRUE(task.Execute(settings, 1));
  EXPECT_EQ(task.lines, (std::vector<std::string>{
                            "inc Starting Execution...",
                            "log 5 [] Starting Execution...",
                            "log 7 [] YDE Folder is: " + OutText(),
                            "log 7 [] Update Date is: Feb 16 2014",
                            "log 7 [BridgeTaskBase::CalculateProgressSize] "
                            "Calculating Progress Size: Daily Att total is 0 or less",
                            "start_progress 45",
                        }));
  EXPECT_EQ(task.runs, 1);
  EXPECT_EQ(task.runMode, 1);
  EXPECT_EQ(task.runSettings, settings);
  // The run reads the settings through the task; afterwards they are gone.
  EXPECT_EQ(task.runPath, Out());
  // The task must not keep pointing at the settings, which are a by-value argument of Execute and
  // end with it.
  EXPECT_EQ(task.Setting(QStringLiteral("path")), QString());
  EXPECT_STREQ(task.YDEFolder().Text(), OutText().c_str());
  EXPECT_EQ(task.UpdateDate().Format("DD-MMM-YYYY"), XString("16-Feb-2014"));
}

TEST_F(BridgeTaskBaseTest, WithoutRunStateTheUpdateDateIsEmpty) {
  TestTask task;
  EXPECT_TRUE(task.Execute(Settings(), 1));
  // The line is still logged, with nothing after the blank.
  EXPECT_TRUE(task.Has("log 7 [] Update Date is: "));
  EXPECT_TRUE(task.UpdateDate().IsNull());
  EXPECT_TRUE(task.UpdateDateTime().IsNull());
}

TEST_F(BridgeTaskBaseTest, AFailedRunIsReportedOnce) {
  TestTask task;
  task.run = [] { return false; };
  EXPECT_FALSE(task.Execute(Settings(), 1));
  // Only the last two lines matter here. There are at least two, since the start message alone
  // gives a progress and a log line.
  const std::vector<std::string> tail(task.lines.end() - 2, task.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "inc Bridge execution failed, consult logs for more information.",
                      "log 5 [] Bridge execution failed, consult logs for more information.",
                  }));
}

struct ThrowCase {
  const char* name;
  std::function<bool(TestTask&)> run;
  const char* logged;  // the driver's last line
};

// Only an XException has its text passed on by the driver; other exceptions get one fixed message.
// In each case the result is false and the settings are released.
TEST_F(BridgeTaskBaseTest, EveryExceptionOfTheRunEndsAsFalse) {
  const char* kUnknown =
      "log 3 [] Execute failed for an unkown reason, please consult Zentrova support.";
  const ThrowCase cases[] = {
      {"XException", [](TestTask&) -> bool { throw XException("Query failed: no table", 17); },
       "log 3 [] Query failed: no table"},
      // A later layer fails through LogAndThrow: logged where it happens,
      // then once more by the driver.
      {"LogAndThrow",
       [](TestTask& task) -> bool {
         // No return is needed after this call, because LogAndThrow is declared noreturn.
         task.LogAndThrow(2, "YDEWriter::WriteTable", "Failed with error [x]");
       },
       "log 3 [] Failed with error [x]"},
      {"std::exception", [](TestTask&) -> bool { throw std::runtime_error("lost it"); }, kUnknown},
      {"anything else", [](TestTask&) -> bool { throw 42; }, kUnknown},
  };
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTask task;
    task.run = [&task, &c] { return c.run(task); };
    // Starts as true, so the check below fails if Execute leaves without assigning a result.
    bool result = true;
    EXPECT_NO_THROW(result = task.Execute(Settings(), 1));
    EXPECT_FALSE(result);
    EXPECT_EQ(task.lines.back(), c.logged);
    // That message belongs to a Run that returns false; a run that throws has already been
    // reported by its own line.
    EXPECT_FALSE(task.Has("log 5 [] Bridge execution failed, consult logs for more information."));
    EXPECT_EQ(task.Setting(QStringLiteral("path")), QString());
  }
}

TEST_F(BridgeTaskBaseTest, AFolderThatCannotBeMadeStopsBeforeTheRun) {
  // A file where a parent folder should be: no user, root included, can
  // create the folder below it.
  QFile blocker(QString::fromStdString(temp_.Path("blocker")));
  // Opening for writing creates the file, and an empty one is enough to block the path.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString path = QString::fromStdString(temp_.Path("blocker/out"));
  TestTask task;
  QMap<QString, QString> settings;
  settings.insert(QStringLiteral("path"), path);
  EXPECT_FALSE(task.Execute(settings, 1));
  EXPECT_EQ(task.runs, 0);
  const std::string message = "Could not create yde folder: " + path.toStdString();
  // The list ends with the folder error: no update date is read and no total is emitted.
  EXPECT_EQ(task.lines, (std::vector<std::string>{
                            "inc Starting Execution...",
                            "log 5 [] Starting Execution...",
                            "log 3 [BridgeTaskBase::SetYDEFolder] " + message,
                            "error file " + message,
                        }));
  EXPECT_TRUE(task.YDEFolder().IsEmpty());
}

TEST_F(BridgeTaskBaseTest, FolderIsMadeWithItsParentsAndEndsInASeparator) {
  const QString path = Out() + QStringLiteral("/a/b");
  TestTask task;
  ASSERT_TRUE(task.SetYDEFolder(path));
  EXPECT_TRUE(QDir(path).exists());
  EXPECT_STREQ(task.YDEFolder().Text(), (OutText() + "a/b/").c_str());
  // Given with its separator it is stored the same.
  ASSERT_TRUE(task.SetYDEFolder(path + QStringLiteral("/")));
  EXPECT_STREQ(task.YDEFolder().Text(), (OutText() + "a/b/").c_str());
}

// Each name is 120 characters, within the usual limit for a single name, so it is the length of
// the whole path that gets refused.
TEST_F(BridgeTaskBaseTest, AFolderPathTooLongIsRefusedAsAFileError) {
  const QString path = Out() + QLatin1Char('/') + QString(120, QLatin1Char('d')) +
                       QLatin1Char('/') + QString(120, QLatin1Char('e'));
  TestTask task;
  ASSERT_TRUE(task.SetYDEFolder(Out()));
  EXPECT_FALSE(task.SetYDEFolder(path));
  ASSERT_FALSE(task.lines.empty());
  // A search from the end that may only match at position 0 is a prefix test; the wording after
  // the key is left open.
  EXPECT_EQ(task.lines.back().rfind("error file ", 0), 0u) << task.lines.back();
  // The folder set before stays.
  EXPECT_STREQ(task.YDEFolder().Text(), OutText().c_str());
}

// The progress signal comes before the log line for levels 5 and 6. Level 7 reaches the log alone,
// so PutJobText has to send its own increment.
TEST_F(BridgeTaskBaseTest, LogLevelsFiveAndSixAlsoReachTheProgress) {
  TestTask task;
  task.Log(5, "M::A", "five");
  task.Log(6, "M::B", "six");
  task.Log(7, "", "seven");
  task.PutJobText("Reading Students...");
  EXPECT_EQ(task.lines, (std::vector<std::string>{
                            "inc five",
                            "log 5 [M::A] five",
                            "warn six",
                            "log 6 [M::B] six",
                            "log 7 [] seven",
                            "inc Reading Students...",
                            "log 7 [BridgeTaskBase::PutJobText] Reading Students...",
                        }));
}

// Level 6 shows that the call goes through Log with its progress warning, and that both lines are
// out before the exception leaves.
TEST_F(BridgeTaskBaseTest, LogAndThrowLogsFirstThenRaisesWithCodeZero) {
  TestTask task;
  try {
    task.LogAndThrow(6, "M::C", "gone");
    FAIL() << "no exception";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(), "gone");
    EXPECT_EQ(e.Code(), 0);
  }
  EXPECT_EQ(task.lines, (std::vector<std::string>{"warn gone", "log 6 [M::C] gone"}));
}

TEST_F(BridgeTaskBaseTest, TimeStampTextIsNowWithATrailingBlank) {
  TestTask task;
  // The day comes first: 1 March is "01/03". The closing blank is part of the text.
  EXPECT_STREQ(task.TimeStampText().Text(), "01/03/2014|13:05:09 ");
}

TEST_F(BridgeTaskBaseTest, LoadListIsNotSetUp) {
  TestTask task;
  EXPECT_FALSE(task.LoadList(QString(), QString(), QString(), QString()));
  EXPECT_EQ(task.lines,
            (std::vector<std::string>{"log 3 [BridgeTaskBase::LoadList] Not set up yet."}));
}

}  // namespace
