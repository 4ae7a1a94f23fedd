/*
 * Checks the marker file operations against real files in a temporary folder, and the status line
 * as a plain text result. The fixture points the home folder at that temporary folder before a
 * test body runs, so that even the default folder lands inside it, and restores the environment
 * afterwards. The tests then compare file contents, directory listings and return values, covering
 * missing files, a blocked folder, failing writes and folder names outside Latin-1.
 */
#include "framework/markerfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/tests/failio.h"
#include "testsupport/testenvironment.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

class MarkerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
    ASSERT_TRUE(dir_.Ok());
    // The documents folder comes from the home folder; never the real one.
    env_.Set("HOME", QString::fromStdString(dir_.Root()));
    // Qt looks up a configured documents folder under this one; with nothing there it falls back
    // to "Documents" in HOME.
    env_.Set("XDG_CONFIG_HOME", QString::fromStdString(dir_.Root()) + QStringLiteral("/config"));
  }
  void TearDown() override { env_.Restore(); }

  // Only builds the path: the folder does not exist until a marker call or mkpath makes it.
  QString Out() const { return QString::fromStdString(dir_.Root()) + QStringLiteral("/out"); }
  // Makes no folder, so the parent must exist. A failed assertion leaves only this helper, not the
  // test that called it; the file is flushed and closed when f goes out of scope.
  static void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  TestTempFolder dir_;
  TestEnvironment env_;
};

TEST_F(MarkerFilesTest, WriteCreatesTheFolderAndReplacesTheWholeFile) {
  ASSERT_TRUE(WriteMarkerFile(Out(), QStringLiteral("ZovuveRtatus.tmp"),
                              QStringLiteral("a much longer first text")));
  ASSERT_TRUE(WriteMarkerFile(Out(), QStringLiteral("ZovuveRtatus.tmp"),
                              QStringLiteral("2026/12/18 09:05:03\tExtract Running")));
  // Compares the whole content, so anything kept from the first write would show.
  EXPECT_EQ(ReadFile(Out() + QStringLiteral("/ZovuveRtatus.tmp"), kNoFile),
            "2026/12/18 09:05:03\tExtract Running\r\n");
  // Written under a temporary name and renamed: nothing else is left behind.
  EXPECT_EQ(QDir(Out()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("ZovuveRtatus.tmp")});
}

TEST_F(MarkerFilesTest, WriteFailsWhenTheFolderIsAFile) {
  // A regular file now holds the folder's name, so mkpath cannot make it and no file can be
  // created below it.
  Put(Out(), "not a folder");
  EXPECT_FALSE(WriteMarkerFile(Out(), QStringLiteral("x.tmp"), QStringLiteral("t")));
}

TEST_F(MarkerFilesTest, RemoveTellsWhetherAFileWasRemoved) {
  EXPECT_FALSE(RemoveMarkerFile(Out(), QStringLiteral("finished.tmp")));
  EXPECT_TRUE(QDir(Out()).exists());  // created even so
  // Relies on the failed removal above having made the folder.
  Put(Out() + QStringLiteral("/finished.tmp"), "finished\r\n");
  EXPECT_TRUE(RemoveMarkerFile(Out(), QStringLiteral("finished.tmp")));
  EXPECT_FALSE(QFile::exists(Out() + QStringLiteral("/finished.tmp")));
}

struct SucceededCase {
  const char* content;  // nullptr: no file
  bool succeeded;
};

// The second and third rows show that the word may stand inside other text and in any case. The
// last two tell an empty file from a missing one; both give false.
const SucceededCase kSucceeded[] = {
    {"2026/12/18 09:05:03\tSucceeded\tSucceeded\r\n", true},
    {"it succeeded.", true},
    {"SUCCEEDED", true},
    {"2026/12/18 09:05:03\tExtract Running\r\n", false},
    {"", false},
    {nullptr, false},
};

TEST_F(MarkerFilesTest, SucceededIsFoundInAnyCase) {
  for (const SucceededCase& c : kSucceeded) {
    SCOPED_TRACE(c.content == nullptr ? "no file" : c.content);
    QDir().mkpath(Out());
    // Clears the previous row's file, or the row without one would read it.
    QFile::remove(Out() + QStringLiteral("/ZovuveRtatus.tmp"));
    if (c.content != nullptr) Put(Out() + QStringLiteral("/ZovuveRtatus.tmp"), c.content);
    EXPECT_EQ(MarkerFileSucceeded(Out(), QStringLiteral("ZovuveRtatus.tmp")), c.succeeded);
  }
}

// A full disk or a file system that reports errors late: the write fails,
// the previous file stays whole and no temporary file is left.
TEST_F(MarkerFilesTest, AWriteThatFailsAtAnyStepKeepsThePreviousFile) {
  const char* kOps[] = {"write", "fsync", "close", "rename"};
  const QString name = QStringLiteral("Data ExtractorStatus.tmp");
  for (const char* op : kOps) {
    SCOPED_TRACE(op);
    // Puts the known content back before each fault, so one round does not depend on the last.
    ASSERT_TRUE(WriteMarkerFile(Out(), name, QStringLiteral("previous")));
    {
      // The inner block ends the fault's lifetime before the file and the folder are inspected.
      FailIo fault(op, "Data ExtractorStatus.tmp", 4);
      EXPECT_FALSE(WriteMarkerFile(Out(), name, QStringLiteral("a longer new status")));
    }
    EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + name, kNoFile), "previous\r\n");
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
  }
}

// The front end waits for the marker at the folder it named; a narrowed
// name would put it elsewhere.
TEST_F(MarkerFilesTest, AFolderNamedOutsideLatin1GetsItsFilesAtItsRealPath) {
  // The names hold U+20AC and U+03A9, both above U+00FF, so Latin-1 has no byte for either.
  for (const char* folderName : {"Gr\xE2\x82\xAC", "\xCE\xA9mega"}) {
    const QString folder = Out() + QLatin1Char('/') + QString::fromUtf8(folderName);
    SCOPED_TRACE(folder.toStdString());
    ASSERT_TRUE(
        WriteMarkerFile(folder, QStringLiteral("ZovuveRtatus.tmp"), QStringLiteral("Succeeded")));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/ZovuveRtatus.tmp"), kNoFile), "Succeeded\r\n");
    EXPECT_TRUE(MarkerFileSucceeded(folder, QStringLiteral("ZovuveRtatus.tmp")));
    EXPECT_TRUE(RemoveMarkerFile(folder, QStringLiteral("ZovuveRtatus.tmp")));
    // An empty listing shows that the removal hit the same path as the write.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
  }
}

TEST_F(MarkerFilesTest, EmptyFolderMeansTheDocumentsLogsFolder) {
  const QString folder =
      QString::fromStdString(dir_.Root()) + QStringLiteral("/Documents/Zentrova Software/Logs");
  EXPECT_EQ(DefaultMarkerFolder(), folder);
  ASSERT_TRUE(WriteMarkerFile(QString(), QStringLiteral("m.tmp"), QStringLiteral("t")));
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/m.tmp"), kNoFile), "t\r\n");
  // False because "t" lacks the word, not because the file is missing: the removal below still
  // finds it.
  EXPECT_TRUE(MarkerFileSucceeded(QString(), QStringLiteral("m.tmp")) == false);
  EXPECT_TRUE(RemoveMarkerFile(QString(), QStringLiteral("m.tmp")));
}

TEST(StatusLine, StampOutcomeAndMessage) {
  // An evening hour and one-digit minutes and seconds show the 24-hour clock and the zero padding.
  const QDateTime when(QDate(2026, 12, 17), QTime(21, 5, 3));
  EXPECT_EQ(StatusLine(1, QStringLiteral("Failed on extraction."), when),
            QStringLiteral("2026/12/17 21:05:03\tFailed\tFailed on extraction."));
  // An empty message still leaves its tab, so the line keeps three columns.
  EXPECT_EQ(StatusLine(7, QString(), when), QStringLiteral("2026/12/17 21:05:03\tFailed\t"));
  EXPECT_EQ(StatusLine(0, QStringLiteral("ignored"), when),
            QStringLiteral("2026/12/17 21:05:03\tSucceeded\tSucceeded"));
}

}  // namespace
