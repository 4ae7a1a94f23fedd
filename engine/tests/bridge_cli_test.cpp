// Runs the built program the way a front end does and compares its
// standard output, standard error, exit code and files byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <string>

#include "engine/tests/bridgeprocess.h"
#include "platform/tests/closedpipe.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

const char kUsage[] =
    "Usage: \n"
    "brennix-bridge\n"
    " [command]\n"
    "  [--all]\n"
    "  [--att]\n"
    "  [--demo]\n"
    "  [--help]\n"
    "   [--group=value]\n"
    "   [--paramkey=value]\n"
    "   [--path=value]\n"
    "   [--logpath=value]\n"
    "   [--log=value]\n"
    "   [--validate=value]\n"
    "   [--inactivedate=value]\n"
    "   [--year=value]\n"
    "   [--teacher=value]\n"
    "   [--dsn=value]\n"
    "   [--user=value]\n"
    "   [--pwdencode=value]\n"
    "   [--pwd=value]\n"
    "   [--school=value]\n"
    "\n";

const char kStatusName[] = "Data ExtractorStatus.tmp";
const char kFinishedName[] = "finished_bridge.tmp";

class BridgeCliTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home_.Ok()); }

  QString Home() const { return QString::fromStdString(home_.Root()); }
  QString Out() const { return QString::fromStdString(home_.Root()) + QStringLiteral("/out"); }

  // The program in a private home: the documents and application-data
  // folders lie below it, never in the real home.
  Outcome Run(const QStringList& args) {
    return RunBridge(args, MinimalEnvironment(Home()), Home(), {30000, false, &MaskTimes});
  }

  // Console log lines carry the time of day; the rest is compared as is.
  static std::string MaskTimes(const QByteArray& bytes) {
    static const QRegularExpression time(
        QStringLiteral("^(log\\t[^\\t]*\\t)\\d\\d:\\d\\d:\\d\\d\\t"),
        QRegularExpression::MultilineOption);
    return QString::fromUtf8(bytes).replace(time, QStringLiteral("\\1TIME\t")).toStdString();
  }

  std::string Status() const { return ReadFile(Out() + "/" + kStatusName, kNoFile); }
  std::string Finished() const { return ReadFile(Out() + "/" + kFinishedName, kNoFile); }

  void ExpectNoStatusFiles() const {
    EXPECT_FALSE(QFile::exists(Out() + "/" + kStatusName));
    EXPECT_FALSE(QFile::exists(Out() + "/" + kFinishedName));
  }

  static std::string WarningOut(const std::string& warning) {
    return "log\tWarning      \tTIME\tAppBase::qMessageOutput\t" + warning +
           "\nwarning\toptions\t" + warning + "\n";
  }

  TestTempFolder home_;
};

std::string VersionOut() {
  const std::string folder = QFileInfo(QStringLiteral(BRIDGE_EXE)).canonicalPath().toStdString();
  return "start_progress\t1\n"
         "version\tbrennix\t3.1.0.0\t2.00.0033\tBrennix (Data Extractor)\t" +
         folder +
         "/help/BrennixGuide.pdf\n"
         "end_progress\n";
}

TEST_F(BridgeCliTest, VersionWithoutOutputFolderWritesNoStatus) {
  const Outcome r = Run({QStringLiteral("version")});
  EXPECT_EQ(r.out, VersionOut());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  ExpectNoStatusFiles();
  EXPECT_FALSE(QDir(Home() + QStringLiteral("/Documents")).exists());
}

TEST_F(BridgeCliTest, VersionWithOutputFolderWritesStatusAndMarker) {
  const Outcome r = Run({QStringLiteral("version"), QStringLiteral("--path=") + Out()});
  EXPECT_EQ(r.out, VersionOut());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\t"
                                                "Succeeded\\tSucceeded\\r\\n$"))
                  .match(QString::fromStdString(Status()))
                  .hasMatch())
      << Status();
  EXPECT_EQ(Finished(), "finished\r\n");
  // Only the two files, nothing half-written left beside them.
  EXPECT_EQ(QDir(Out()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{QString::fromLatin1(kStatusName), QString::fromLatin1(kFinishedName)}));
}

TEST_F(BridgeCliTest, FolderValuesTakeQuotesAndBackslashesAsSeparators) {
  // A quoted folder with a trailing separator arrives ending in '"'.
  const Outcome r = Run(
      {QStringLiteral("version"), QStringLiteral("--path=") + Out() + QStringLiteral("\\sub\"")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ReadFile(Out() + QStringLiteral("/sub/") + kFinishedName, kNoFile), "finished\r\n");
}

struct UsageCase {
  const char* name;
  QStringList args;
  std::string out;  // before the progress lines
  bool refused;     // a command line the parser refused: a failed status
};

// Help asked for is no failed command and leaves no status; a command line
// the parser refuses ends with a failed status, so the previous command's
// outcome is never read as this one's.
TEST_F(BridgeCliTest, UsageExitsWriteTheUsageText) {
  const UsageCase cases[] = {
      {"help command", {QStringLiteral("help"), QStringLiteral("--path=") + Out()}, "", false},
      {"help switch",
       {QStringLiteral("version"), QStringLiteral("--help"), QStringLiteral("--path=") + Out()},
       "",
       false},
      {"no arguments", {}, WarningOut("Lacking required argument"), false},
      // The parser stops at the option, before it reaches the folder.
      {"unknown option before the folder",
       {QStringLiteral("version"), QStringLiteral("--nosuch"), QStringLiteral("--path=") + Out()},
       WarningOut("Unknown option --nosuch"),
       false},
      {"unknown option",
       {QStringLiteral("version"), QStringLiteral("--path=") + Out(), QStringLiteral("--nosuch")},
       WarningOut("Unknown option --nosuch"),
       true},
      {"one-letter option",
       {QStringLiteral("--path=") + Out(), QStringLiteral("version"), QStringLiteral("-x")},
       WarningOut("Unknown option -x"),
       true},
      {"too many arguments",
       {QStringLiteral("version"), QStringLiteral("--path=") + Out(), QStringLiteral("extra")},
       WarningOut("Too many arguments --extra"),
       true},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Out()).removeRecursively();
    const Outcome r = Run(c.args);
    EXPECT_EQ(r.out, c.out + "start_progress\t0\nend_progress\n");
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(r.code, 1);
    if (!c.refused) {
      ExpectNoStatusFiles();
      continue;
    }
    EXPECT_NE(Status().find("\tFailed\tFailed retrieving version.\r\n"), std::string::npos)
        << Status();
    EXPECT_EQ(Finished(), "finished\r\n");
  }
}

TEST_F(BridgeCliTest, BareDoubleDashEndsWithCode2) {
  const Outcome r = Run({QStringLiteral("version"), QStringLiteral("--path=") + Out(),
                         QStringLiteral("--"), QStringLiteral("--all")});
  EXPECT_EQ(r.out, WarningOut("'--' feature not supported, yet"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 2);
  ExpectNoStatusFiles();
}

TEST_F(BridgeCliTest, UndefinedCommandFailsWithStatus) {
  const Outcome r = Run({QStringLiteral("frobnicate"), QStringLiteral("--path=") + Out()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error\tApp Problem\tThis command has not been defined: frobnicate\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\t"
                                                "Failed\\tCommand not defined.\\r\\n$"))
                  .match(QString::fromStdString(Status()))
                  .hasMatch())
      << Status();
  EXPECT_EQ(Finished(), "finished\r\n");
}

TEST_F(BridgeCliTest, CommandWordsAreCaseSensitive) {
  const Outcome r = Run({QStringLiteral("Version"), QStringLiteral("--path=") + Out()});
  EXPECT_EQ(r.err, "error\tApp Problem\tThis command has not been defined: Version\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(Status().find("\tFailed\tCommand not defined.\r\n"), std::string::npos);
}

TEST_F(BridgeCliTest, StatusIsWrittenWhenTheReaderHasGone) {
  // A front end that closes its end of the pipe before the first line must
  // not keep the outcome from reaching the status files. The program's
  // output goes into a pipe whose reader is closed before it starts.
  const ClosedPipe gone;
  QProcess process;
  process.setChildProcessModifier([&gone] { gone.BecomeStandardOutput(); });
  StartDemoProgram(process, MinimalEnvironment(Home()), Home(),
                   {QStringLiteral("version"), QStringLiteral("--path=") + Out()});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(Finished(), "finished\r\n");
  EXPECT_NE(Status().find("\tSucceeded\tSucceeded\r\n"), std::string::npos);
}

}  // namespace
