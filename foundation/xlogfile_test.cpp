/*
 * Checks the level filter and the formatting of XLog through a recording subclass, and XLogFile
 * through real files in a temporary folder. The XLogFile fixture pins the clock to one instant, so
 * that the date in the head and the time-stamped fallback name can be compared as exact text.
 * Messages go in through Log, so the filter is at work in the file tests too.
 */
#include "foundation/xlogfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "foundation/xversion.h"
#include "platform/pclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

// Keeps what the filter lets through.
class RecordingLog : public XLog {
 public:
  bool HasFile() const override { return false; }
  void Write(int32_t level, const char* message) override {
    written.push_back(std::to_string(level) + " " + message);
  }
  std::vector<std::string> written;
};

// One level with what Log must do for it: whether Write is reached, and whether an XException
// follows.
struct FilterCase {
  int32_t level;
  bool written;
  bool raises;
};

TEST(XLogTest, WritesFromInfoAndRaisesFromFatalAfterWriting) {
  const FilterCase cases[] = {
      {kLogProprietary, false, false}, {kLogTime, false, false}, {kLogInfo, true, false},
      {kLogError, true, false},        {kLogFatal, true, true},  {kLogNone, true, true},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.level);
    RecordingLog log;
    const char* message = "disk full";
    const char* given = nullptr;
    bool raised = false;
    try {
      given = log.Log(c.level, message);
    } catch (const XException& e) {
      raised = true;
      EXPECT_STREQ(e.what(), "disk full");
      EXPECT_EQ(e.Code(), 0);
    }
    EXPECT_EQ(raised, c.raises);
    if (!c.raises) {
      // Compares the pointers, not the text: Log hands back the very message it was given.
      EXPECT_EQ(given, message);
    }
    // The fatal and none levels raise and still leave one entry, which shows that Write runs
    // before the exception.
    EXPECT_EQ(log.written.size(), c.written ? 1u : 0u);
  }
}

TEST(XLogTest, LogFPrintsIntoOneBufferCutAt2048) {
  RecordingLog log;
  const char* first = log.LogF(kLogInfo, "%d files in %s", 3, "out");
  EXPECT_STREQ(first, "3 files in out");
  const std::string longText(3000, 'a');
  const char* second = log.LogF(kLogInfo, "%s", longText.c_str());
  EXPECT_EQ(first, second);  // the shared buffer
  EXPECT_EQ(std::string(second), std::string(2048, 'a'));
  ASSERT_EQ(log.written.size(), 2u);
  // RecordingLog puts the level's digit and a space before the text, hence the 2.
  EXPECT_EQ(log.written[1].size(), 2u + 2048u);
  // The level filter applies to printed messages as well.
  log.LogF(kLogDebug, "%s", "dropped");
  EXPECT_EQ(log.written.size(), 2u);
}

TEST(XLogTest, LevelNames) {
  const char* const names[] = {"Proprietary", "Verbose", "Debug", "Time",  "Info", "Progress",
                               "Note",        "Warning", "Error", "Fatal", "None"};
  for (int32_t level = 0; level <= 10; ++level)
    EXPECT_STREQ(LogLevelName(level), names[level]) << level;
  EXPECT_STREQ(LogLevelName(-1), "Unknown");
  EXPECT_STREQ(LogLevelName(11), "Unknown");
}

class XLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    now_.year = 2014;
    now_.month = 3;
    now_.day = 1;
    now_.hour = 13;
    now_.minute = 5;
    now_.second = 9;
    PClockPin(&now_);
  }
  // Ends the pinning, so that later tests do not run at the fixed time.
  void TearDown() override { PClockPin(nullptr); }

  // The head that Start must write at the pinned time: hour 13 appears in the 12-hour form as
  // 1:05:09 PM, without a leading zero.
  static std::string Header() {
    return std::string("Bridge Trace\r\nSat, Mar 01, 2014: 1:05:09 PM\r\nOS: ") + GetOSName() +
           "\r\n\r\n";
  }

  TestTempFolder temp_;
  PClockTime now_;
};

TEST_F(XLogFileTest, WithoutStartMessagesGoToStandardOutput) {
  XLogFile log;
  testing::internal::CaptureStdout();
  log.Log(kLogWarning, "careful");
  log.Log(kLogNote, "plain");
  log.Log(kLogError, "broken");
  // Quiet makes Write return before it chooses an output, so "silent" is missing from the captured
  // text.
  log.SetQuiet(true);
  log.Log(kLogError, "silent");
  // The level name is padded to seven characters, which gives "[Error  ]"; a note is printed
  // without any bracket.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Warning] careful\nplain\n[Error  ] broken\n");
  EXPECT_FALSE(log.HasFile());
}

TEST_F(XLogFileTest, StartWritesTheHeadAndMessagesFollowIt) {
  const std::string path = temp_.Path("logs/Trace.log");
  XLogFile log;
  log.SetPath(path.c_str());
  log.SetTitle("Bridge Trace");
  EXPECT_TRUE(log.HasFile());
  log.Start();
  log.Log(kLogInfo, "one");
  // The level just below fatal is written without raising.
  log.Log(kLogFatal - 1, "two");
  log.Log(kLogDebug, "dropped");
  EXPECT_EQ(ReadFile(path, kNoFile), Header() + "one\r\ntwo\r\n");
  // A new start begins the file afresh.
  log.Start();
  EXPECT_EQ(ReadFile(path, kNoFile), Header());
}

TEST_F(XLogFileTest, AFileThatCannotBeOpenedGivesWayToATimeStampedOne) {
  // A folder of that name: no user, root included, can open it as a file.
  const std::string path = temp_.Path("Trace.log");
  std::filesystem::create_directory(path);
  XLogFile log;
  log.SetPath(path.c_str());
  log.SetTitle("Bridge Trace");
  log.Start();
  log.Log(kLogInfo, "after");
  const std::string fallback = temp_.Path("Trace_20140301130509.log");
  EXPECT_STREQ(log.Path().Text(), fallback.c_str());
  const std::string text = ReadFile(fallback, kNoFile);
  // The text after the prefix comes from the exception and is not fixed here, so it only has to be
  // non-empty.
  const std::string firstLine = text.substr(0, text.find("\r\n"));
  EXPECT_EQ(firstLine.rfind("XLogFile::Start(): ", 0), 0u) << firstLine;
  EXPECT_GT(firstLine.size(), std::string("XLogFile::Start(): ").size());
  // The 2 skips the line end of the failure note. What remains equals an ordinary start with one
  // message, so "after" went to the fallback file as well.
  EXPECT_EQ(text.substr(firstLine.size() + 2), Header() + "after\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
