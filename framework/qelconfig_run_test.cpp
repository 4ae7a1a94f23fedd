// The run command around the task: the run's log file, the markers left in
// the output folder, the mode and settings handed to the task, the outcome
// and the log copy. The task here records what it finds when it is run.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <string>
#include <vector>

#include "framework/logmanager.h"
#include "framework/outputfolderlock.h"
#include "framework/qelconfig.h"
#include "framework/qelmessagewriter.h"
#include "platform/tests/failio.h"
#include "testsupport/testargv.h"
#include "testsupport/testenvironment.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

// What the task saw when the run command called it.
struct Seen {
  int calls = 0;
  QMap<QString, QString> files;  // name -> content of the output folder
  QMap<QString, QString> settings;
  // No mode case expects 99, so a task that was not called cannot pass for one that was handed a
  // mode.
  int32_t mode = 99;
};

// The config creates the task through a plain function, so a test has no object to ask; the task
// reports here instead. SetUp empties it, and the loops that check it in each round empty it
// again.
Seen g_seen;
bool g_result = true;

// Takes the place of the extraction: it records what it was handed, sends one log line and one
// progress message, and returns g_result.
class RunTask : public AppTaskBase {
 public:
  bool Execute(QMap<QString, QString> settings, int32_t mode) override {
    ++g_seen.calls;
    g_seen.settings = settings;
    g_seen.mode = mode;
    const QDir out(settings.value(QStringLiteral("path")));
    // Hidden is needed for names that begin with a dot, such as ".~Students.yef.tmp"; without it a
    // temporary file that was kept would look removed. Folders are not listed.
    for (const QString& name : out.entryList(QDir::Files | QDir::Hidden)) {
      g_seen.files[name] = QString::fromStdString(ReadFile(out.filePath(name)));
    }
    emit writeLog(LogInformational, QStringLiteral("the task ran"),
                  QStringLiteral("RunTask::Execute"));
    // Gives the console something that is not a log line: "start_progress\t3" must still appear
    // when log lines are kept off it.
    emit writeProgress(QStringLiteral("start_progress"), 3);
    return g_result;
  }
};

AppTaskBase* NewRunTask() { return new RunTask(); }

class RunConfig : public QelConfig {
 public:
  RunConfig() : QelConfig(&NewRunTask) {
    // These members are set before SetupAppInfo is called. The finished file name is repeated in
    // kFinished and must change with it.
    appTitle_ = QStringLiteral("Test Extractor");
    appFinishedFile_ = QStringLiteral("finished_bridge.tmp");
    SetupAppInfo();
    addParam(Key::School, Key::SchoolParam, QStringLiteral("Building Number"),
             ParamType::SchoolList, QString(), QString());
  }
  int TestGroup(const QString&, QString&) override { return 0; }

  int Process(const std::vector<std::string>& args) {
    Argv argv(args);
    return processCommandLine(argv.argc(), argv.argv());
  }
};

const char kStatus[] = "Data ExtractorStatus.tmp";
const char kFinished[] = "finished_bridge.tmp";
// Written before the task and left as it is afterwards; the text a previous run left in it decides
// the "logSchema" setting of the next.
const char kRunning[] = "ZovuveRtatus.tmp";
const char kLock[] = "Extract.lock";

class QelConfigRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    env_.Set("HOME", QString::fromStdString(dir_.Root()));
    QelMessageWriter::Instance()->clearMessages();
    g_seen = Seen();
    g_result = true;
  }
  void TearDown() override {
    // The logger is shared by the whole process, so a mode set by one test's command would
    // otherwise reach the next test.
    LogManager::Current()->SetOutputMode(-1);
    env_.Restore();
  }

  QString Out() const { return QString::fromStdString(dir_.Root()) + QStringLiteral("/out"); }
  std::string OutArg() const { return "--path=" + Out().toStdString(); }
  // The school must be given in the form it takes in the file name, so a run for "North/East" is
  // looked up with "North_East".
  static QString LogName(const QString& school) {
    return QStringLiteral("Brennix-") + LogManager::InstallationName() + QLatin1Char('-') + school +
           QLatin1Char('-') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
  }
  void Write(const QString& name, const char* text) {
    QDir().mkpath(Out());
    QFile f(Out() + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // The file names of the output folder in byte order, joined by '|'.
  std::string Names() const {
    return QDir(Out())
        .entryList(QDir::Files | QDir::Hidden, QDir::Name)
        .join(QLatin1Char('|'))
        .toStdString();
  }
  // Runs quietly and gives the exit code.
  int Run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    // A new config for each call, as each command is a program start of its own; the logger and
    // the message writer carry over from call to call.
    RunConfig app;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = app.Process(args);
    // Both captures are ended whether or not the caller wants the text, because gtest allows one
    // open capture per stream and the next Run starts new ones.
    const std::string o = testing::internal::GetCapturedStdout();
    const std::string e = testing::internal::GetCapturedStderr();
    if (out) *out = o;
    if (err) *err = e;
    return code;
  }

  TestTempFolder dir_;
  TestEnvironment env_;
};

const QRegularExpression kStamp(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\t"));

struct OutcomeCase {
  const char* name;
  const char* runningBefore;  // null: no marker
  bool result;
  const char* logSchema;
  const char* statusTail;
  int code;
};

// The "logSchema" value follows from the marker of the previous run, not from this run's result:
// it is "false" once the marker holds "succeeded" in any case, even in the third row where the
// task fails, and "true" with no marker or with "Extract Running".
const OutcomeCase kOutcomes[] = {
    {"first run succeeds", nullptr, true, "true", "Succeeded\tSucceeded\r\n", 0},
    {"marker reports success", "x\tSucceeded\r\n", true, "false", "Succeeded\tSucceeded\r\n", 0},
    {"success in any case", "succeeded.", false, "false", "Failed\tFailed on extraction.\r\n", 1},
    {"marker of a running extract", "x\tExtract Running\r\n", false, "true",
     "Failed\tFailed on extraction.\r\n", 1},
};

TEST_F(QelConfigRunTest, StartClearsTheOutcomeOfTheLastCommand) {
  for (const OutcomeCase& c : kOutcomes) {
    SCOPED_TRACE(c.name);
    QDir(Out()).removeRecursively();
    g_seen = Seen();
    g_result = c.result;
    // Removed at the start and not written again, unlike the app's own finished file, which is
    // back at the end.
    Write(QStringLiteral("finished.tmp"), "finished\r\n");
    Write(QLatin1String(kFinished), "finished\r\n");
    Write(QLatin1String(kStatus), "2014/01/01 10:00:00\tSucceeded\tSucceeded\r\n");
    if (c.runningBefore) Write(QLatin1String(kRunning), c.runningBefore);

    const int code = Run({"run", OutArg(), "--school=0101"});
    EXPECT_EQ(code, c.code);
    ASSERT_EQ(g_seen.calls, 1);
    // While the task runs only the running marker and the log are there.
    EXPECT_EQ(
        QStringList(g_seen.files.keys()).join(QLatin1Char('|')).toStdString(),
        (LogName(QStringLiteral("0101")) + QLatin1Char('|') + kLock + QLatin1Char('|') + kRunning)
            .toStdString());
    const QString running = g_seen.files.value(QLatin1String(kRunning));
    EXPECT_TRUE(kStamp.match(running).hasMatch()) << running.toStdString();
    EXPECT_TRUE(running.endsWith(QStringLiteral("\tExtract Running\r\n")));
    EXPECT_EQ(g_seen.settings.value(QStringLiteral("logSchema")), QLatin1String(c.logSchema));

    const std::string status = ReadFile(Out() + QLatin1Char('/') + kStatus, kNoFile);
    EXPECT_TRUE(kStamp.match(QString::fromStdString(status)).hasMatch()) << status;
    // Drops the stamp: "2014/01/01 10:00:00\tSucceeded\tSucceeded\r\n" leaves
    // "Succeeded\tSucceeded\r\n". Without a tab, npos + 1 is 0 and the whole text is compared.
    EXPECT_EQ(status.substr(status.find('\t') + 1), c.statusTail);
    EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + kFinished, kNoFile), "finished\r\n");
    EXPECT_FALSE(QFile::exists(Out() + QStringLiteral("/finished.tmp")));
    // Nothing rewrites the running marker at the end.
    EXPECT_EQ(QString::fromStdString(ReadFile(Out() + QLatin1Char('/') + kRunning, kNoFile)),
              running);
  }
}

struct ModeCase {
  std::vector<std::string> switches;
  int32_t mode;
};

// --demo gives 1, --att gives 2 and both together give 0; --all alone is the same as no switch,
// -1, and changes nothing beside the others.
TEST_F(QelConfigRunTest, SwitchesChooseTheMode) {
  const ModeCase cases[] = {
      {{}, -1},
      {{"--all"}, -1},
      {{"--demo"}, 1},
      {{"--all", "--demo"}, 1},
      {{"--att"}, 2},
      {{"--all", "--att"}, 2},
      {{"--demo", "--att"}, 0},
      {{"--all", "--demo", "--att"}, 0},
  };
  for (const ModeCase& c : cases) {
    std::vector<std::string> args = {"run", OutArg(), "--school=1"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    SCOPED_TRACE(::testing::PrintToString(c.switches));
    g_seen = Seen();
    Run(args);
    EXPECT_EQ(g_seen.mode, c.mode);
  }
}

TEST_F(QelConfigRunTest, SettingsReachTheTaskWithTheIdentityKeys) {
  Run({"run", OutArg(), "--school=0101"});
  EXPECT_EQ(g_seen.settings.value(QStringLiteral("path")), Out());
  EXPECT_EQ(g_seen.settings.value(QStringLiteral("school")), QStringLiteral("0101"));
  EXPECT_EQ(g_seen.settings.value(QStringLiteral("command")), QStringLiteral("run"));
  EXPECT_EQ(g_seen.settings.value(QStringLiteral("appShortName_")), QStringLiteral("Brennix"));
  EXPECT_EQ(g_seen.settings.value(QStringLiteral("appFinishedFile_")),
            QStringLiteral("finished_bridge.tmp"));
}

TEST_F(QelConfigRunTest, TheLogCopyInTheOutputFolderIsReplaced) {
  const QString logs = QString::fromStdString(dir_.Root()) + QStringLiteral("/logs");
  const QString name = LogName(QStringLiteral("0101"));
  Write(name, "the copy of an earlier run\r\n");
  // The first run has to replace foreign text and the second its predecessor's copy; a copy that
  // was added to instead would no longer equal the log.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Run({"run", OutArg(), "--logpath=" + logs.toStdString(), "--school=0101"});
    const std::string log = ReadFile(logs + QLatin1Char('/') + name, kNoFile);
    EXPECT_NE(log.find("RunTask::Execute: the task ran\r\n"), std::string::npos);
    // Equality also fixes the order: a line logged after the copy was made would be missing from
    // it.
    EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + name, kNoFile), log);
  }
  // Written through a temporary file that is gone again.
  EXPECT_EQ(Names(), (QStringList{name, QLatin1String(kStatus), QLatin1String(kLock),
                                  QLatin1String(kRunning), QLatin1String(kFinished)})
                         .join(QLatin1Char('|'))
                         .toStdString());
}

// A disk that fills during the copy: the copy of the earlier run stays
// whole, and the front end hears of it as a warning.
TEST_F(QelConfigRunTest, ALogCopyThatCannotBeWrittenWholeKeepsThePreviousCopy) {
  const QString logs = QString::fromStdString(dir_.Root()) + QStringLiteral("/logs");
  const QString name = LogName(QStringLiteral("0101"));
  Write(name, "the copy of an earlier run\r\n");
  std::string out;
  int code;
  {
    // Aimed at names holding ".~Brennix-", the temporary file of the copy, so the log itself is
    // still written. The block ends the failure before the files are read back.
    FailIo full("write", ".~Brennix-", 10);
    code = Run({"run", OutArg(), "--logpath=" + logs.toStdString(), "--school=0101"}, &out);
  }
  // The extraction succeeded, and a lost log copy does not change that: the exit code stays 0.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + name, kNoFile), "the copy of an earlier run\r\n");
  EXPECT_NE(out.find("warning\tLog File Error\tCould not copy the log file to: " +
                     (Out() + QLatin1Char('/') + name).toStdString() + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Names().find(".~"), std::string::npos) << Names();
}

// The front end learns the outcome from the status file; when that cannot
// be written it hears so on standard error and from a failure exit code.
TEST_F(QelConfigRunTest, AStatusThatCannotBeWrittenIsAFailure) {
  struct Case {
    const char* op;
    const char* file;
    bool taskResult;
    int code;
  };
  // In the first four rows the task succeeds, so exit code 1 can come only from the failed file
  // operation. In the last the task fails too, and it is the error text that shows the lost
  // status.
  const Case kCases[] = {
      {"write", kStatus, true, 1},   {"close", kStatus, true, 1},  {"rename", kStatus, true, 1},
      {"write", kFinished, true, 1}, {"fsync", kStatus, false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.file);
    g_result = c.taskResult;
    std::string err;
    int code;
    {
      FailIo fault(c.op, c.file);
      code = Run({"run", OutArg(), "--school=0101"}, nullptr, &err);
    }
    EXPECT_EQ(code, c.code);
    EXPECT_NE(err.find("error\tStatus File Error\tCould not write to: " + Out().toStdString() +
                       "/" + c.file + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(Names().find(".~"), std::string::npos) << Names();
    // The other file is still written, so a front end waiting for the
    // marker stops waiting.
    const char* other = std::string(c.file) == kStatus ? kFinished : kStatus;
    // The folder is not emptied between rows, but a run clears both files at its start, so a file
    // found here was written in this round.
    EXPECT_NE(ReadFile(Out() + QLatin1Char('/') + QLatin1String(other), kNoFile), "<no file>");
  }
}

// Without --logpath the log is written straight to the output folder, under the very name its copy
// would have. Copying it onto itself must neither lose nor double lines.
TEST_F(QelConfigRunTest, ALogInTheOutputFolderIsItsOwnCopy) {
  const QString name = LogName(QStringLiteral("0101"));
  Run({"run", OutArg(), "--school=0101"});
  Run({"run", OutArg(), "--school=0101"});
  const std::string log = ReadFile(Out() + QLatin1Char('/') + name, kNoFile);
  // Both runs' lines, each once.
  size_t first = log.find("the task ran");
  // The search below starts at first + 1, which wraps to 0 for npos.
  ASSERT_NE(first, std::string::npos);
  size_t second = log.find("the task ran", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(log.find("the task ran", second + 1), std::string::npos);
}

// The value of --validate=3 comes back as the exit code without the task being called. The log
// goes to its own folder and the running marker is still written, but the step that copies the log
// is left out.
TEST_F(QelConfigRunTest, ValidateModeMakesNoLogCopy) {
  const QString logs = QString::fromStdString(dir_.Root()) + QStringLiteral("/logs");
  const int code =
      Run({"run", OutArg(), "--logpath=" + logs.toStdString(), "--school=0101", "--validate=3"});
  EXPECT_EQ(code, 3);
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_TRUE(QFile::exists(logs + QLatin1Char('/') + LogName(QStringLiteral("0101"))));
  EXPECT_FALSE(QFile::exists(Out() + QLatin1Char('/') + LogName(QStringLiteral("0101"))));
  EXPECT_TRUE(QFile::exists(Out() + QLatin1Char('/') + kRunning));
}

struct BaseNameCase {
  const char* school;
  const char* logged;
};

TEST_F(QelConfigRunTest, TheSchoolIsMadeSafeForTheLogFileName) {
  // The third row counts characters, not bytes: the blank becomes one '_', and ':', the two-byte
  // letter \xC3\xA9, '*' and '?' become four. The signs in the second row all stay as they are.
  const BaseNameCase cases[] = {
      {"North/East", "North_East"},
      {"a^&'@{}[],$=!-#()%.+~_z", "a^&'@{}[],$=!-#()%.+~_z"},
      {"St Anne:\xC3\xA9*?", "St_Anne____"},
  };
  for (const BaseNameCase& c : cases) {
    SCOPED_TRACE(c.school);
    QDir(Out()).removeRecursively();
    Run({"run", OutArg(), std::string("--school=") + c.school});
    EXPECT_TRUE(QFile::exists(Out() + QLatin1Char('/') + LogName(QString::fromUtf8(c.logged))));
  }
}

TEST_F(QelConfigRunTest, ALogFolderThatCannotBeUsedFallsBackToTheDocuments) {
  // A file where the log folder should be.
  Write(QStringLiteral("logs"), "");
  // Names the file just written, so no folder of that name can be made and no log opened in it.
  const QString logs = Out() + QStringLiteral("/logs");
  std::string err;
  Run({"run", OutArg(), "--logpath=" + logs.toStdString(), "--school=0101"}, nullptr, &err);
  const QString base =
      QStringLiteral("Brennix-") + LogManager::InstallationName() + QStringLiteral("-0101");
  const QString documents = QString::fromStdString(dir_.Root()) + QStringLiteral("/Documents");
  EXPECT_EQ(err, ("error\tLog File Error\tCould not write to: " + logs + base +
                  QStringLiteral(". Will now write to: ") + documents + QLatin1Char('/') + base +
                  QLatin1Char('\n'))
                     .toStdString());
  const QString name = LogName(QStringLiteral("0101"));
  EXPECT_NE(ReadFile(documents + QLatin1Char('/') + name, kNoFile).find("the task ran"),
            std::string::npos);
  // The copy is still made.
  EXPECT_NE(ReadFile(Out() + QLatin1Char('/') + name, kNoFile).find("the task ran"),
            std::string::npos);
}

// The style keeps log lines from the console alone: progress messages still go there, and the log
// file still gets its lines.
TEST_F(QelConfigRunTest, TheExtractStyleKeepsLogLinesOffTheConsole) {
  std::string out;
  Run({"run", OutArg(), "--school=0101", "--log=extract"}, &out);
  EXPECT_EQ(out.find("the task ran"), std::string::npos) << out;
  EXPECT_NE(out.find("start_progress\t3\n"), std::string::npos) << out;
  EXPECT_NE(ReadFile(Out() + QLatin1Char('/') + LogName(QStringLiteral("0101")), kNoFile)
                .find("RunTask::Execute: the task ran"),
            std::string::npos);
}

// A second run into a folder that a run holds changes nothing there: no
// status, marker, log, log copy or clean-up; it says so and fails.
TEST_F(QelConfigRunTest, AFolderAnotherRunHoldsIsLeftAsItIs) {
  Write(QLatin1String(kStatus), "2014/01/01 10:00:00\tSucceeded\tSucceeded\r\n");
  Write(QLatin1String(kFinished), "finished\r\n");
  Write(QStringLiteral("finished.tmp"), "finished\r\n");
  Write(QLatin1String(kRunning), "2014/01/01 10:00:00\tExtract Running\r\n");
  Write(QStringLiteral(".~Students.yef.tmp"), "the other run's half file");
  // Turns the folder into one text of names and contents, sorted, hidden entries included, so one
  // comparison finds a file added, removed or changed.
  auto snapshot = [this]() {
    std::string all;
    for (const QString& name :
         QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
      all += name.toStdString() + "=" + ReadFile(Out() + QLatin1Char('/') + name, kNoFile) + "\n";
    return all;
  };
  // Plays the other run from inside this process. The snapshot is taken after the lock, because
  // the lock file is itself an entry of the folder.
  OutputFolderLock other;
  ASSERT_TRUE(other.Take(Out()));
  const std::string before = snapshot();

  std::string err;
  const int code = Run({"run", OutArg(), "--school=0101"}, nullptr, &err);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_EQ(err, "error\tFolder In Use\tAnother run is using the output folder " +
                     Out().toStdString() + "; this run changed nothing in it.\n");
  EXPECT_EQ(snapshot(), before);

  // Once the other run is over, the folder is free again.
  other.Release();
  EXPECT_EQ(Run({"run", OutArg(), "--school=0101"}), 0);
  EXPECT_EQ(g_seen.calls, 1);
}

// A command refused before it starts still ends with its own status: the
// previous command's "Succeeded" and marker must not read as this one's.
TEST_F(QelConfigRunTest, ACommandRefusedAtItsArgumentsEndsWithAFailedStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* failure;  // nullptr: the folder is left as it was
  };
  // An unknown option, an extra word and a missing group each count as a failed command, with a
  // message that depends on the command. Asking for help gives exit code 1 too but leaves the
  // folder alone.
  const Case kCases[] = {
      {"unknown option", {"run", OutArg(), "--school=0101", "--nosuch"}, "Failed on extraction."},
      {"too many arguments", {"run", OutArg(), "--school=0101", "extra"}, "Failed on extraction."},
      {"test without its group", {"test", OutArg()}, "Failed testing parameters."},
      {"help switch", {"run", OutArg(), "--school=0101", "--help"}, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_seen = Seen();
    // Written anew each round, since a refused command replaces both. The text "old" differs from
    // "finished", so a marker that was left alone can be told from one written again.
    Write(QLatin1String(kStatus), "2014/01/01 10:00:00\tSucceeded\tSucceeded\r\n");
    Write(QLatin1String(kFinished), "old\r\n");
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_EQ(g_seen.calls, 0);
    const std::string status = ReadFile(Out() + QLatin1Char('/') + QLatin1String(kStatus), kNoFile);
    if (!c.failure) {
      EXPECT_EQ(status, "2014/01/01 10:00:00\tSucceeded\tSucceeded\r\n");
      EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + QLatin1String(kFinished), kNoFile), "old\r\n");
      continue;
    }
    // Anchored at both ends, so the status must be this one line with nothing of the old text
    // around it. The escape keeps the full stop in the message from matching any character.
    EXPECT_TRUE(QRegularExpression(kStamp.pattern() + QStringLiteral("Failed\t") +
                                   QRegularExpression::escape(QLatin1String(c.failure)) +
                                   QStringLiteral("\r\n$"))
                    .match(QString::fromStdString(status))
                    .hasMatch())
        << status;
    EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + QLatin1String(kFinished), kNoFile),
              "finished\r\n");
  }

  // Into a folder another run holds, a refused run writes nothing either.
  Write(QLatin1String(kStatus), "the other run's status");
  OutputFolderLock other;
  ASSERT_TRUE(other.Take(Out()));
  EXPECT_EQ(Run({"run", OutArg(), "--nosuch"}), 1);
  EXPECT_EQ(ReadFile(Out() + QLatin1Char('/') + QLatin1String(kStatus), kNoFile),
            "the other run's status");
}

// Only the program's own temporary names go: what a killed run left.
TEST_F(QelConfigRunTest, TheTemporaryFilesOfAKilledRunGoBeforeTheTaskRuns) {
  struct Case {
    const char* name;
    bool removed;
  };
  // A name goes only if it starts with ".~", ends in ".tmp" in small letters and has something
  // between: ".~.tmp" has nothing there, ".~Students.yef.TMP" ends in capitals and
  // "x.~Students.yef.tmp" starts with another letter, so all three stay.
  const Case kCases[] = {
      {".~Students.yef.tmp", true},     {".~Update 20131002231646.YDU.tmp", true},
      {".~SchoolConfig.xml.tmp", true}, {".~Students.yef.TMP", false},
      {".~notes.txt", false},           {"Students.yef.tmp", false},
      {"x.~Students.yef.tmp", false},   {".~.tmp", false},
  };
  for (const Case& c : kCases) Write(QLatin1String(c.name), "left");
  // Fits the pattern but is a folder, and only files are removed.
  QDir().mkpath(Out() + QStringLiteral("/.~folder.tmp"));
  Run({"run", OutArg(), "--school=0101"});
  ASSERT_EQ(g_seen.calls, 1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Looks at what the task saw, not at the folder now, which shows that the removal came before
    // the task.
    EXPECT_EQ(g_seen.files.contains(QLatin1String(c.name)), !c.removed);
  }
  EXPECT_TRUE(QDir(Out() + QStringLiteral("/.~folder.tmp")).exists());
}

}  // namespace
