/*
 * Exercises LogManager on real files in temporary folders, with a memory buffer as console and a
 * clock that stands still, so whole lines can be compared exactly. The fixture gives each test a
 * fresh logger without a log file; a test calls SetLogFolder() when it needs one, which already
 * writes a set-up line to both outputs. Tests that compare later output therefore empty file and
 * buffer first. The pruning cases run outside the fixture, each with its own folder and logger,
 * and share only the pinned time.
 */
#include "framework/logmanager.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {

// The Clock type is a plain function pointer and cannot carry state, so the time it returns lives
// in a global that tests set and move.
QDateTime g_now;
QDateTime PinnedClock() { return g_now; }

// Holds a logger named "Brennix" with base name "Brennix-Main-0101"; the two differ, so a mix-up
// of line prefix and file name would show.
class LogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    // Set again for each test, since one of them moves the clock on by a day.
    g_now = QDateTime(QDate(2026, 12, 18), QTime(9, 5, 3));
    console_.open(QIODevice::WriteOnly);
    // The buffer must be in place before the first log call, or that line would go to the real
    // standard output.
    logger_.SetConsole(&console_);
    logger_.SetClock(&PinnedClock);
  }

  QString Folder() const { return QString::fromStdString(dir_.Root()); }
  // Spells out the pinned day, so it names the first day's file even after a test has moved the
  // clock.
  QString LogPath() const {
    return QString::fromStdString(dir_.Root()) +
           QStringLiteral("/Brennix-Main-0101-2026-12-18.log");
  }
  std::string FileText() const { return ReadFile(LogPath(), kNoFile); }
  std::string Console() const { return console_.data().toStdString(); }
  void Touch(const QString& name) {
    QFile f(QString::fromStdString(dir_.Path(name.toStdString())));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QStringList Names() const {
    return QDir(QString::fromStdString(dir_.Root())).entryList(QDir::Files, QDir::Name);
  }

  // The order matters: members are destroyed last to first, so the logger flushes and closes its
  // file while the buffer and the folder still exist.
  TestTempFolder dir_;
  QBuffer console_;
  LogManager logger_{QStringLiteral("Brennix"), QStringLiteral("Brennix-Main-0101")};
};

// Tries each missing half in turn: first a base name without a folder, then a folder without a
// base name.
TEST_F(LogManagerTest, WithoutFolderOrBaseNameNoFileIsSetUp) {
  EXPECT_FALSE(logger_.setupLogFile());
  LogManager unnamed(QStringLiteral("Brennix"), QString());
  unnamed.SetClock(&PinnedClock);
  unnamed.SetConsole(&console_);
  unnamed.SetLogFolder(Folder());  // runs the set-up, which needs a base name
  EXPECT_FALSE(unnamed.HasLogFile());
  EXPECT_TRUE(Names().isEmpty());
}

// The set-up message is the file's first line. Both outputs carry the same values, but the file
// joins them with colons and ends in CR LF, while the console separates them by tabs and puts the
// method before the message.
TEST_F(LogManagerTest, SetsUpTheDatedFileAndLogsTheSetUp) {
  logger_.SetLogFolder(Folder());
  ASSERT_TRUE(logger_.HasLogFile());
  EXPECT_EQ(logger_.LogFilePath(), LogPath());
  EXPECT_EQ(FileText(),
            "Brennix:09:05:03: Informational LogManager::setupLogFile: "
            "Log file " +
                LogPath().toStdString() + " setup.\r\n");
  EXPECT_EQ(Console(),
            "log\tInformational\t09:05:03\tLogManager::setupLogFile\t"
            "Log file " +
                LogPath().toStdString() + " setup.\n");
}

// Neither "a" nor "a/b" exists beforehand, so the file can be opened only if both levels are
// created.
TEST_F(LogManagerTest, FolderIsCreatedWithItsParents) {
  const QString nested = Folder() + QStringLiteral("/a/b");
  logger_.SetLogFolder(nested);
  EXPECT_TRUE(QFile::exists(nested + QStringLiteral("/Brennix-Main-0101-2026-12-18.log")));
}

TEST_F(LogManagerTest, SameDayAppendsAndNextDayStartsANewFile) {
  logger_.SetLogFolder(Folder());
  logger_.log(LogError, QStringLiteral("first"), QStringLiteral("M"));
  // A second set-up on the same day reopens the same file; "first" survives only because it is
  // opened for appending.
  ASSERT_TRUE(logger_.setupLogFile());
  logger_.log(LogError, QStringLiteral("second"), QStringLiteral("M"));
  const std::string text = FileText();
  EXPECT_NE(text.find("first"), std::string::npos);
  EXPECT_NE(text.find("second"), std::string::npos);

  g_now = g_now.addDays(1);
  // Moving the clock does not change files by itself; the new date takes effect with this call.
  ASSERT_TRUE(logger_.setupLogFile());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir_.Path("Brennix-Main-0101-2026-12-19.log"))));
}

// One level with the exact text expected from each output.
struct LevelCase {
  int level;
  const char* console;  // "" when the console gets nothing
  const char* file;     // "" when the file gets nothing
};

// The rows sit at the edges of the ranges: -1 and 10 reach nothing, 7 is the last level on the
// console, and 8 and 9 go to the file alone. "Emergency" shows five blanks before the method in
// the file, four of padding and one separator.
const LevelCase kLevels[] = {
    {-1, "", ""},
    {0, "log\tEmergency    \t09:05:03\tM\tm\n", "Brennix:09:05:03: Emergency     M: m\r\n"},
    {4, "log\tWarning      \t09:05:03\tM\tm\n", "Brennix:09:05:03: Warning       M: m\r\n"},
    // Level 6 has no name: two blanks after the time.
    {6, "log\t\t09:05:03\tM\tm\n", "Brennix:09:05:03:  M: m\r\n"},
    {7, "log\tInformational\t09:05:03\tM\tm\n", "Brennix:09:05:03: Informational M: m\r\n"},
    {8, "", "Brennix:09:05:03: Debug         M: m\r\n"},
    {9, "",
     // Base64 of "Brennix:09:05:03: Proprietary   M: m".
     "proprietary:QnJlbm5peDowOTowNTowMzogUHJvcHJpZXRhcnkgICBNOiBt\r\n"},
    {10, "", ""},
};

TEST_F(LogManagerTest, LevelsReachConsoleAndFileByTheirRanges) {
  logger_.SetLogFolder(Folder());
  for (const LevelCase& c : kLevels) {
    SCOPED_TRACE(c.level);
    // The logger keeps the file open, but it appends, so after the cut the next line starts at
    // offset 0.
    QFile::resize(LogPath(), 0);
    console_.buffer().clear();
    // Clearing the bytes leaves the write position where it was; without the seek the next line
    // would land at the old offset.
    console_.seek(0);
    logger_.log(c.level, QStringLiteral("m"), QStringLiteral("M"));
    EXPECT_EQ(Console(), c.console);
    EXPECT_EQ(FileText(), c.file);
  }
}

struct ModeCase {
  int32_t mode;
  bool console;
  bool file;
};

// Negative modes show that single bits are tested: -2 has every bit but the console's 1, and -3
// every bit but the file's 2.
const ModeCase kModes[] = {
    {-1, true, true}, {0, false, false}, {-2, false, true}, {-3, true, false}};

TEST_F(LogManagerTest, OutputModeBitsSelectTheOutputs) {
  logger_.SetLogFolder(Folder());
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.mode);
    QFile::resize(LogPath(), 0);
    console_.buffer().clear();
    console_.seek(0);
    logger_.SetOutputMode(c.mode);
    logger_.log(LogError, QStringLiteral("m"), QStringLiteral("M"));
    // Only presence is compared here; the level test covers the text.
    EXPECT_EQ(!Console().empty(), c.console);
    EXPECT_EQ(!FileText().empty(), c.file);
  }
}

// Each tab, CR and LF becomes one blank, so CR LF leaves two. The tabs that remain are the four
// between the fields. With no folder set, nothing goes to a file.
TEST_F(LogManagerTest, ConsoleLineCannotBeSplitByTheMessage) {
  logger_.log(LogError, QStringLiteral("a\tb\r\nwarning\tx"), QStringLiteral("M"));
  EXPECT_EQ(Console(), "log\tError        \t09:05:03\tM\ta b  warning x\n");
}

// A value from outside (a school option, a source's school year) must not
// forge lines of its own in the file either.
TEST_F(LogManagerTest, FileLineCannotBeSplitByTheMessageOrMethod) {
  logger_.SetLogFolder(Folder());
  QFile::resize(LogPath(), 0);
  logger_.SetOutputMode(LogManager::kFile);
  // The message imitates a complete second line and the method ends in a line break; both must end
  // up inside one line, the method's break as the blank before its colon.
  logger_.log(LogError, QStringLiteral("a\tb\r\nBrennix:09:05:03: Error         M: forged"),
              QStringLiteral("M\n"));
  EXPECT_EQ(FileText(),
            "Brennix:09:05:03: Error         M : a b  Brennix:09:05:03: Error         M: "
            "forged\r\n");
}

// The file lies at the folder's real path whatever characters its name
// holds; a narrowed name would put it elsewhere.
TEST_F(LogManagerTest, AFolderNamedOutsideLatin1HoldsTheLogFile) {
  // The names are given as UTF-8 bytes and hold a euro sign and a Greek capital omega, neither of
  // which exists in Latin-1. The second round also moves a logger with an open file to another
  // folder.
  for (const char* name : {"Gr\xE2\x82\xAC", "\xCE\xA9mega"}) {
    SCOPED_TRACE(name);
    const QString folder = Folder() + QLatin1Char('/') + QString::fromUtf8(name);
    logger_.SetLogFolder(folder);
    const QString path = folder + QStringLiteral("/Brennix-Main-0101-2026-12-18.log");
    EXPECT_EQ(logger_.LogFilePath(), path);
    EXPECT_TRUE(QFile::exists(path));
  }
}

TEST_F(LogManagerTest, FileLinesAreDroppedWhileTheFileIsGone) {
  logger_.SetLogFolder(Folder());
  // The file is removed behind the logger's back while it is still open; the next line must
  // neither fail nor bring the file back.
  ASSERT_TRUE(QFile::remove(LogPath()));
  logger_.log(LogError, QStringLiteral("lost"), QStringLiteral("M"));
  EXPECT_FALSE(QFile::exists(LogPath()));
}

// Runs Update() twice with every output switched off: once with title, version and build time,
// once with nothing. The empty strings keep the folder and file as they are, so the block lands in
// the file already set up.
TEST_F(LogManagerTest, HeaderBlockIsAppendedWhateverTheMode) {
  logger_.SetLogFolder(Folder());
  QFile::resize(LogPath(), 0);
  console_.buffer().clear();
  console_.seek(0);
  logger_.SetOutputMode(0);
  logger_.Update(QString(), QString(), QString(),
                 QStringLiteral("Zentrova Data Extractor for Brennix"), QStringLiteral("3.1.0.0"),
                 QStringLiteral("Dec  7 2026 10:11:12"));
  const std::string rule(73, '-');
  EXPECT_EQ(FileText(), "\r\n" + rule + "\r\n" +
                            "Zentrova Data Extractor for Brennix File\r\n"
                            "Copyright (c) 2006-2013 Zentrova Software\r\n"
                            "http://www.zentrova.com\r\n" +
                            rule + "\r\n\r\n" +
                            "Built on       : Dec  7 2026 10:11:12\r\n"
                            "Generated on   : Dec 18 2026 09:05:03 AM\r\n"
                            "Version        : 3.1.0.0\r\n"
                            "               : No OS set.\r\n" +
                            rule + "\r\n\r\n");
  // The "started." line shows even with every output off.
  EXPECT_EQ(Console(),
            "log\tInformational\t09:05:03\t\tZentrova Data Extractor for "
            "Brennix started.\n");

  QFile::resize(LogPath(), 0);
  // Without values the title falls back to "Log File", and the "Built on" and "Version" lines are
  // left out rather than printed empty.
  logger_.Update(QString(), QString(), QString(), QString(), QString(), QString());
  EXPECT_EQ(FileText(), "\r\n" + rule +
                            "\r\nLog File\r\n"
                            "Copyright (c) 2006-2013 Zentrova Software\r\n"
                            "http://www.zentrova.com\r\n" +
                            rule + "\r\n\r\n" +
                            "Generated on   : Dec 18 2026 09:05:03 AM\r\n"
                            "               : No OS set.\r\n" +
                            rule + "\r\n\r\n");
}

// Each call passes one value, and the other must keep what it had. No folder is set, so the header
// block has no file to go to.
TEST_F(LogManagerTest, UpdateReplacesOnlyNonEmptyValues) {
  logger_.Update(QStringLiteral("Other"), QString(), QString(), QString(), QString(), QString());
  EXPECT_EQ(logger_.Name(), QStringLiteral("Other"));
  EXPECT_EQ(logger_.BaseName(), QStringLiteral("Brennix-Main-0101"));
  logger_.Update(QString(), QStringLiteral("b2"), QString(), QString(), QString(), QString());
  EXPECT_EQ(logger_.Name(), QStringLiteral("Other"));
  EXPECT_EQ(logger_.BaseName(), QStringLiteral("b2"));
}

// The files present before the set-up and those expected after it; today's file is created by the
// set-up itself, so it appears only in remaining.
struct PruneCase {
  const char* name;
  const char* baseName;
  QStringList existing;
  QStringList remaining;  // including today's file
};

// Builds the log names of a run of days in December 2026, both ends included. The day is padded to
// two digits: Days("bx", 9, 10) gives "bx-2026-12-09.log" and "bx-2026-12-10.log".
QStringList Days(const char* base, int first, int last) {
  QStringList names;
  for (int d = first; d <= last; ++d)
    names << QStringLiteral("%1-2026-12-%2.log")
                 .arg(QLatin1String(base))
                 .arg(d, 2, 10, QLatin1Char('0'));
  return names;
}

// Today is the 18th in each case. For days 19 to 27, today's file is set aside, the nine others
// are cut to the six newest, 22 to 27, and the 18th stays as the seventh. For 10 to 12 with 19 to
// 24, the nine others lose 10, 11 and 12.
const PruneCase kPrune[] = {
    {"eight old days leave the seven newest", "b", Days("b", 10, 17), Days("b", 12, 18)},
    {"seven or fewer are all kept", "b", Days("b", 13, 17), Days("b", 13, 18)},
    {"another base name that starts with this one is untouched", "b",
     Days("b", 10, 17) + Days("bx", 1, 9), Days("b", 12, 18) + Days("bx", 1, 9)},
    {"a base name with a dot prunes", "St.Anne", Days("St.Anne", 10, 17), Days("St.Anne", 12, 18)},
    {"names off the pattern are untouched", "b",
     Days("b", 10, 17) + QStringList{QStringLiteral("b-notes.log"),
                                     QStringLiteral("b-2026-12-01.log.bak"),
                                     QStringLiteral("b-2026-1-01.log")},
     Days("b", 12, 18) + QStringList{QStringLiteral("b-notes.log"),
                                     QStringLiteral("b-2026-12-01.log.bak"),
                                     QStringLiteral("b-2026-1-01.log")}},
    {"logs dated in the future never push out today's", "b", Days("b", 19, 27),
     Days("b", 22, 27) + Days("b", 18, 18)},
    {"with future logs the oldest go first", "b", Days("b", 10, 12) + Days("b", 19, 24),
     Days("b", 19, 24) + Days("b", 18, 18)},
    {"a base name with pattern characters is literal", "b*", Days("b*", 10, 17) + Days("bz", 1, 9),
     Days("b*", 12, 18) + Days("bz", 1, 9)},
};

TEST(LogManagerPrune, KeepsTheSevenNewestOwnFiles) {
  for (const PruneCase& c : kPrune) {
    SCOPED_TRACE(c.name);
    TestTempFolder dir;
    ASSERT_TRUE(dir.Ok());
    for (const QString& name : c.existing) {
      QFile f(QString::fromStdString(dir.Path(name.toStdString())));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // The fixture's SetUp() does not run for this test, so the date is pinned here.
    g_now = QDateTime(QDate(2026, 12, 18), QTime(8, 0, 0));
    // Declared before the logger so that it is destroyed after it; the logger's destructor flushes
    // into this buffer.
    QBuffer console;
    console.open(QIODevice::WriteOnly);
    LogManager logger(QStringLiteral("Brennix"), QString::fromLatin1(c.baseName));
    logger.SetConsole(&console);
    logger.SetClock(&PinnedClock);
    // This one call creates today's file and prunes the folder.
    logger.SetLogFolder(QString::fromStdString(dir.Root()));
    QStringList expected = c.remaining;
    // Both lists are sorted the same way, because the expected one is joined from several runs and
    // the directory listing has an order of its own.
    expected.sort();
    QStringList actual = QDir(QString::fromStdString(dir.Root())).entryList(QDir::Files);
    actual.sort();
    EXPECT_EQ(actual, expected);
  }
}

// The host name differs between machines, so only the absence of a dot can be checked.
TEST(LogManagerNames, OsNameTableAndInstallationName) {
  EXPECT_EQ(LogManager::OsName(0x0090), QStringLiteral("Windows 7 (operating system version 6.1)"));
  EXPECT_EQ(LogManager::OsName(0), QStringLiteral("No OS set."));
  EXPECT_FALSE(LogManager::InstallationName().contains(QLatin1Char('.')));
}

}  // namespace
