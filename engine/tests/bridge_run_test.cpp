// The run command of the built program, end to end: what it leaves in the
// output folder and the log folder. No engine is built yet, so the task's
// run reports failure; everything the run command itself guarantees holds
// all the same.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <string>

#include "engine/tests/bridgelogname.h"
#include "engine/tests/bridgeprocess.h"
#include "platform/tests/failio.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

// Runs the built program in a child process and checks what a front end would see: exit code,
// standard output, standard error and the files left behind. A test may first plant leftovers with
// Write or set variables in extraEnv_; Run then adds the fixed options and starts the program, and
// the returned Outcome is compared along with files read back from disk. GoogleTest makes a new
// fixture for each test, so runs share files only within one test. The last test goes around Run,
// because its arguments hold bytes that a QString cannot carry.
const char kSecret[] = "Sup3r-Secret";

class BridgeRunTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so nothing is written under an
  // unusable root.
  void SetUp() override { ASSERT_TRUE(home_.Ok()); }

  QString Home() const { return QString::fromStdString(home_.Root()); }
  QString Out() const { return Home() + QStringLiteral("/out"); }
  QString Logs() const { return Home() + QStringLiteral("/logs"); }

  // The log file name of school 0101 today on this installation.
  static QString LogName() { return BridgeLogName(QStringLiteral("0101")); }

  // The test's own arguments come straight after "run" and before the fixed options. A program
  // still running after 30 seconds is killed without a failure of its own; its code stays -1,
  // which matches neither 0 nor 1 and so fails the test's check of the code.
  Outcome Run(QStringList args) {
    args.prepend(QStringLiteral("run"));
    args << QStringLiteral("--dsn=Brennix") << QStringLiteral("--user=admin")
         << QStringLiteral("--pwd=") + QLatin1String(kSecret) << QStringLiteral("--school=0101");
    QProcessEnvironment env = MinimalEnvironment(Home());
    // Inserted last, so a variable of the test's replaces one of the same name from the minimal
    // environment.
    env.insert(extraEnv_);
    return RunBridge(args, env, Home(), {30000, false, {}});
  }

  // Makes the parent folder, then replaces any earlier content. The assertion leaves only this
  // helper, not the calling test. The file is opened without text mode, so "\r\n" reaches the disk
  // as given.
  void Write(const QString& path, const char* text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Finds the pattern anywhere in text unless it is anchored. No multiline option is set, so ^
  // means the start of the whole text and not of a line: a pattern from ^ to $ fails when an older
  // status line still stands before the new one.
  static bool Matches(const char* pattern, const std::string& text) {
    return QRegularExpression(QString::fromLatin1(pattern))
        .match(QString::fromStdString(text))
        .hasMatch();
  }

  TestTempFolder home_;
  QProcessEnvironment extraEnv_;
};

TEST_F(BridgeRunTest, AFailedExtractionEndsWithTheFailedStatus) {
  Write(Out() + QStringLiteral("/finished.tmp"), "finished\r\n");
  // Differs from the expected "finished\r\n", so the later check proves that the marker was
  // written anew and did not just survive.
  Write(Out() + QStringLiteral("/finished_bridge.tmp"), "old\r\n");
  // An old success that must be gone afterwards: left in place, or with the new line appended to
  // it, it would break the anchored pattern below.
  Write(Out() + QStringLiteral("/Data ExtractorStatus.tmp"),
        "2014/01/01 10:00:00\tSucceeded\tSucceeded\r\n");
  Write(Out() + QStringLiteral("/ZovuveRtatus.tmp"), "2014/01/01 10:00:00\tSucceeded\r\n");

  const Outcome r = Run({QStringLiteral("--path=") + Out()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("inc_progress\tStarting Execution...\n"), std::string::npos) << r.out;
  EXPECT_TRUE(Matches("\nstart_progress\t\\d+\n", r.out)) << r.out;

  EXPECT_TRUE(
      Matches("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\tFailed\\t"
              "Failed on extraction.\\r\\n$",
              ReadFile(Out() + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile)));
  EXPECT_EQ(ReadFile(Out() + QStringLiteral("/finished_bridge.tmp"), kNoFile), "finished\r\n");
  EXPECT_TRUE(
      Matches("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\t"
              "Extract Running\\r\\n$",
              ReadFile(Out() + QStringLiteral("/ZovuveRtatus.tmp"), kNoFile)));
  EXPECT_FALSE(QFile::exists(Out() + QStringLiteral("/finished.tmp")));
  // A folder without a run state is left without one.
  EXPECT_FALSE(QFile::exists(Out() + QStringLiteral("/SchoolConfig.xml")));
}

TEST_F(BridgeRunTest, TheLogCopyHoldsThisRunsLogAndNoPassword) {
  const QString copy = Out() + QLatin1Char('/') + LogName();
  Write(copy, "the copy of an earlier run\r\n");
  // The second round starts with a log and a copy already there. Were the copy appended to instead
  // of replaced, it would differ from the log.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const Outcome r =
        Run({QStringLiteral("--path=") + Out(), QStringLiteral("--logpath=") + Logs()});
    EXPECT_EQ(r.code, 1);
    const std::string log = ReadFile(Logs() + QLatin1Char('/') + LogName(), kNoFile);
    // Also gives the password checks their worth: a missing log reads as the kNoFile text, which
    // holds no password either.
    EXPECT_NE(log.find(": Progress      : Starting Execution...\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("AppBase::LogHeader: pwd is internal only.\r\n"), std::string::npos);
    EXPECT_EQ(log.find(kSecret), std::string::npos);
    EXPECT_EQ(r.out.find(kSecret), std::string::npos);
    EXPECT_EQ(ReadFile(copy, kNoFile), log);
  }
}

TEST_F(BridgeRunTest, TheLogInTheOutputFolderIsNotCopiedOntoItself) {
  // Without --logpath the log goes into the output folder. This run only leaves a log there for
  // the next one to extend.
  Run({QStringLiteral("--path=") + Out()});
  const Outcome r = Run({QStringLiteral("--path=") + Out()});
  EXPECT_EQ(r.code, 1);
  const std::string log = ReadFile(Out() + QLatin1Char('/') + LogName(), kNoFile);
  const size_t first = log.find("Starting Execution...");
  ASSERT_NE(first, std::string::npos) << log;
  // Exactly two starts are expected, one for each run: fewer would mean that the first run's log
  // was lost, more that text was doubled.
  const size_t second = log.find("Starting Execution...", first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find("Starting Execution...", second + 1), std::string::npos);
  EXPECT_EQ(log.find(kSecret), std::string::npos);
}

TEST_F(BridgeRunTest, AnOutputFolderThatCannotBeMadeIsAFileError) {
  // A plain file where a parent folder is needed stops the folder from being made, whatever rights
  // the user running the test has.
  Write(Home() + QStringLiteral("/blocker"), "");
  const QString out = Home() + QStringLiteral("/blocker/out");
  // The log folder lies outside the blocked path, so the error can still be logged and read back.
  const Outcome r = Run({QStringLiteral("--path=") + out, QStringLiteral("--logpath=") + Logs()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("error\tfile\tCould not create yde folder: " + out.toStdString() + "\n"),
            std::string::npos)
      << r.err;
  // The run stops before its progress total.
  EXPECT_EQ(r.out.find("start_progress"), std::string::npos) << r.out;
  const std::string log = ReadFile(Logs() + QLatin1Char('/') + LogName(), kNoFile);
  EXPECT_NE(log.find("BridgeTaskBase::SetYDEFolder: Could not create yde folder: "),
            std::string::npos)
      << log;
}

TEST_F(BridgeRunTest, ValidateModeAnswersWithoutRunningTheTask) {
  const Outcome r = Run({QStringLiteral("--path=") + Out(), QStringLiteral("--logpath=") + Logs(),
                         QStringLiteral("--validate=0")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("Starting Execution..."), std::string::npos);
  EXPECT_TRUE(Matches("\\tSucceeded\\tSucceeded\\r\\n$",
                      ReadFile(Out() + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile)));
  EXPECT_TRUE(QFile::exists(Logs() + QLatin1Char('/') + LogName()));
  // The log stays in its own folder: unlike a full run, validate mode puts no copy into the output
  // folder.
  EXPECT_FALSE(QFile::exists(Out() + QLatin1Char('/') + LogName()));
}

// The front end waits for the markers in the folder it named, whatever
// characters that name holds.
TEST_F(BridgeRunTest, AFolderNamedOutsideLatin1GetsTheStatusMarkersAndLog) {
  // UTF-8 for U+20AC and U+03A9, both above U+00FF, the last character of Latin-1.
  for (const char* name : {"out \xE2\x82\xAC", "out \xCE\xA9"}) {
    const QString out = Home() + QLatin1Char('/') + QString::fromUtf8(name);
    SCOPED_TRACE(out.toStdString());
    const Outcome r = Run({QStringLiteral("--path=") + out, QStringLiteral("--validate=0")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Matches("\\tSucceeded\\tSucceeded\\r\\n$",
                        ReadFile(out + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile)));
    EXPECT_EQ(ReadFile(out + QStringLiteral("/finished_bridge.tmp"), kNoFile), "finished\r\n");
    EXPECT_TRUE(Matches("\\tExtract Running\\r\\n$",
                        ReadFile(out + QStringLiteral("/ZovuveRtatus.tmp"), kNoFile)));
    EXPECT_TRUE(QFile::exists(out + QLatin1Char('/') + LogName()));
  }
}

// An argument is read byte for byte: a leading U+FEFF is a character of it,
// never a byte order mark to drop. A folder value starting with one names
// the folder of that name below the working folder in either spelling of
// the option, which gets the markers; "<U+FEFF>--" is a word, never the
// bare "--" that ends the program.
TEST_F(BridgeRunTest, AnArgumentThatBeginsWithUFEFFKeepsIt) {
  const QString bom(QChar(0xFEFF));
  // The absolute form of the relative value passed below: Run makes Home() the working folder, so
  // "<U+FEFF>out" must end up here.
  const QString out = Home() + QLatin1Char('/') + bom + QStringLiteral("out");
  const QStringList kSpellings[] = {{QStringLiteral("--path"), bom + QStringLiteral("out")},
                                    {QStringLiteral("--path=") + bom + QStringLiteral("out")}};
  for (const QStringList& spelling : kSpellings) {
    SCOPED_TRACE(spelling.join(QLatin1Char(' ')).toStdString());
    // Clears the first spelling's markers, so that the second cannot pass on them.
    QDir(out).removeRecursively();
    const Outcome r = Run(QStringList(spelling) << QStringLiteral("--logpath=") + Logs()
                                                << QStringLiteral("--validate=0"));
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Matches("\\tSucceeded\\tSucceeded\\r\\n$",
                        ReadFile(out + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile)));
    EXPECT_EQ(ReadFile(out + QStringLiteral("/finished_bridge.tmp"), kNoFile), "finished\r\n");
    // Had the mark been dropped, a plain "out" would show up here. Hidden entries are not listed,
    // so dot folders in the home do not matter.
    EXPECT_EQ(QDir(Home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("logs"), bom + QStringLiteral("out")}));
  }

  const Outcome r = Run({bom + QStringLiteral("--"), QStringLiteral("--path=") + Out(),
                         QStringLiteral("--logpath=") + Logs()});
  EXPECT_EQ(r.code, 1);
  // The warning puts "--" before the word, and the word is U+FEFF followed by "--", hence dashes
  // on both sides of the mark.
  EXPECT_NE(r.out.find("warning\toptions\tToo many arguments --" + bom.toStdString() + "--"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("'--' feature not supported"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Usage: "), std::string::npos) << r.err;
}

// A full disk at the status file: the program says so itself and fails,
// however the command went.
TEST_F(BridgeRunTest, AStatusFileThatCannotBeWrittenFailsTheProgram) {
  // These variables reach only the started program; the test's own file access is not affected by
  // them.
  extraEnv_.insert(QStringLiteral("LD_PRELOAD"), QString::fromUtf8(kFailIoLibrary));
  extraEnv_.insert(QStringLiteral("FAILIO_OP"), QStringLiteral("write"));
  extraEnv_.insert(QStringLiteral("FAILIO_NAME"), QStringLiteral("Data ExtractorStatus.tmp"));
  // Validate mode ends with 0 when the status file can be written, so a code of 1 here comes from
  // the failed write.
  const Outcome r = Run({QStringLiteral("--path=") + Out(), QStringLiteral("--validate=0")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("error\tStatus File Error\tCould not write to: " + Out().toStdString() +
                       "/Data ExtractorStatus.tmp\n"),
            std::string::npos)
      << r.err;
  // Not even an empty or partial status file may remain, yet the finished marker below is still
  // written.
  EXPECT_EQ(ReadFile(Out() + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile), "<no file>");
  EXPECT_EQ(ReadFile(Out() + QStringLiteral("/finished_bridge.tmp"), kNoFile), "finished\r\n");
}

// A folder named in bytes that are not UTF-8 is refused before anything is
// made: made with U+FFFD for those bytes, a look-alike folder would get the
// status the front end waits for in the folder it named.
TEST_F(BridgeRunTest, AFolderNamedInBytesThatAreNotUtf8IsRefusedBeforeAnythingIsMade) {
  const std::string home = Home().toStdString();
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    QStringList args;  // printf escapes, \351 for the byte 0xE9
    std::string error;
  };
  const Case kCases[] = {
      {"--path=",
       {QStringLiteral("--path=") + Home() + QStringLiteral("/caf\\0351/out"),
        QStringLiteral("--logpath=") + Logs()},
       "Could not use YDE Folder: " + home + "/caf" + replacement + "/out (the value of --path"},
      {"--path and its value",
       {QStringLiteral("--path"), Home() + QStringLiteral("/caf\\0351"),
        QStringLiteral("--logpath=") + Logs()},
       "Could not use YDE Folder: " + home + "/caf" + replacement + " (the value of --path"},
      {"--logpath=",
       {QStringLiteral("--path=") + Out(),
        QStringLiteral("--logpath=") + Home() + QStringLiteral("/logs\\0377")},
       "Could not use Log Folder: " + home + "/logs" + replacement + " (the value of --logpath"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The shell turns the escapes into bytes that no QString argument holds.
    QStringList args = {QStringLiteral("-c"),
                        QStringLiteral("for a; do shift; set -- \"$@\" \"$(printf '%b' \"$a\")\"; "
                                       "done; exec \"$0\" \"$@\""),
                        QStringLiteral(BRIDGE_EXE), QStringLiteral("run")};
    args << c.args << QStringLiteral("--dsn=Brennix") << QStringLiteral("--user=admin")
         << QStringLiteral("--pwd=") + QLatin1String(kSecret) << QStringLiteral("--school=0101");
    QProcess process;
    process.setProcessEnvironment(MinimalEnvironment(Home()));
    process.setWorkingDirectory(Home());
    process.start(QStringLiteral("/bin/sh"), args);
    const Outcome r = FinishBridge(process, {30000, true, {}});
    EXPECT_EQ(r.code, 1);
    // Compared whole, so the refusal must be the only thing on standard error.
    EXPECT_EQ(r.err, "error\tfile\t" + c.error + " holds bytes that are not UTF-8, shown as " +
                         replacement + "); nothing was created.\n");
    EXPECT_EQ(r.out.find("Starting Execution..."), std::string::npos) << r.out;
    // Hidden entries count here, so dot folders in the home would fail the test as well. In the
    // --logpath case this also shows that the valid output folder was not made before the bad
    // value was refused.
    EXPECT_EQ(QDir(Home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << "something was made";
  }
}

}  // namespace
