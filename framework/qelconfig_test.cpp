/*
 * Feeds command lines to a small QelConfig subclass and checks the settings, exit codes, status
 * files, log and console text that result. Command lines go through TestConfig::Process into
 * processCommandLine, while the tests of the log style, the plain run and the signals act on the
 * object directly. The logger and the message writer are shared by the whole process, so the
 * fixture clears the writer before a test and resets the logger's mode after it. A test that reads
 * the log must call StartLogFile before its command, and one that reads the console must start the
 * capture first.
 */
#include "framework/qelconfig.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/logmanager.h"
#include "framework/qelmessagewriter.h"
#include "framework/tests/scrambletestsupport.h"
#include "testsupport/testargv.h"
#include "testsupport/testenvironment.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

// A configuration with a password parameter, whose version answer can be
// made to throw.
class TestConfig : public QelConfig {
 public:
  // The kOther kind is a thrown value that is no std::exception, which a handler for
  // std::exception does not take.
  enum class Throw { kNothing, kStdException, kOther };

  TestConfig() {
    appTitle_ = QStringLiteral("Test Extractor");
    appFinishedFile_ = QStringLiteral("finished_bridge.tmp");
    SetupAppInfo();
    addParam(Key::Connection, Key::User, QStringLiteral("Username"), ParamType::Edit, QString(),
             QString());
    // Registering the scrambled password key also makes the plain --pwd usable: the usage text
    // below lists both, though only this one is added here.
    addParam(Key::Connection, Key::PwdEncode, QStringLiteral("Password"), ParamType::Password,
             QString(), QString());
  }

  // Answers 0 for any group, so a test command with --group ends with exit code 0 and serves the
  // log tests as a command that opens the log file.
  int TestGroup(const QString& /*group*/, QString& message) override {
    message = QStringLiteral("Connection Successful.");
    return 0;
  }
  // The exception rises from inside the command, so it passes through processCommandLine on its
  // way out and exercises the handling there.
  int VersionCommand() override {
    if (throws == Throw::kStdException) throw std::runtime_error("lost it");
    if (throws == Throw::kOther) throw 42;
    return QelConfig::VersionCommand();
  }

  int Process(const std::vector<std::string>& args) {
    Argv argv(args);
    return processCommandLine(argv.argc(), argv.argv());
  }

  // Set after construction and before Process. The using lines below bring inherited members into
  // public reach for the tests.
  Throw throws = Throw::kNothing;
  using QelConfig::engine_;
  using QelConfig::logStyle_;
  using QelConfig::settings_;
};

class QelConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    // The documents folder lies below the home folder; never the real one.
    env_.Set("HOME", QString::fromStdString(dir_.Root()));
    // Held "missing" lines of earlier tests in this process would be
    // flushed ahead of the lines compared here.
    QelMessageWriter::Instance()->clearMessages();
  }
  void TearDown() override {
    // Commands and SetLogStyle act on a logger that outlives the test, so its mode is put back for
    // the next one.
    LogManager::Current()->SetOutputMode(-1);
    env_.Restore();
  }

  QString Out() const { return QString::fromStdString(dir_.Root()) + QStringLiteral("/out"); }
  // Gives the process's logger a log file in the temporary folder.
  QString StartLogFile(const char* baseName) {
    // Call this before the command: the logger takes its file from this name and folder, and the
    // path is asked for only after both are set. The file need not exist yet.
    LogManager* logger = LogManager::Current();
    logger->SetBaseName(QString::fromLatin1(baseName));
    logger->SetLogFolder(QString::fromStdString(dir_.Root()));
    return logger->LogFilePath();
  }

  TestTempFolder dir_;
  TestEnvironment env_;
};

TEST_F(QelConfigTest, IdentityKeysAreWrittenIntoTheSettings) {
  // No command is run: the constructor's call of SetupAppInfo is enough to fill these keys.
  TestConfig app;
  EXPECT_EQ(app.settings_.value("appTitle_"), QStringLiteral("Test Extractor"));
  EXPECT_EQ(app.settings_.value("appType_"), QStringLiteral("Data Extractor"));
  EXPECT_EQ(app.settings_.value("appShortName_"), QStringLiteral("Brennix"));
  EXPECT_EQ(app.settings_.value("appVersion_"), QStringLiteral("3.1.0.0"));
  EXPECT_EQ(app.settings_.value("appFrameworkVersion_"), QStringLiteral("1.0.0.2"));
  EXPECT_EQ(app.settings_.value("appAlias_"), QStringLiteral("brennix"));
  EXPECT_EQ(app.settings_.value("appUserGuideFileName_"), QStringLiteral("BrennixGuide.pdf"));
  EXPECT_EQ(app.settings_.value("appFinishedFile_"), QStringLiteral("finished_bridge.tmp"));
  // The shape is that of __DATE__ and __TIME__, where a day below 10 is padded with a blank, so
  // the day's first place allows one.
  EXPECT_TRUE(QRegularExpression(
                  QStringLiteral("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                  .match(app.settings_.value("appBuildDate_"))
                  .hasMatch())
      << app.settings_.value("appBuildDate_").toStdString();
}

TEST_F(QelConfigTest, UncaughtExceptionsEndAsAFailedOutcome) {
  const TestConfig::Throw kinds[] = {TestConfig::Throw::kStdException, TestConfig::Throw::kOther};
  for (TestConfig::Throw kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Without this the status and finished file of the first round could satisfy the checks of the
    // second.
    QDir(Out()).removeRecursively();
    TestConfig app;
    app.throws = kind;
    testing::internal::CaptureStderr();
    const int code = app.Process({"version", "--path=" + Out().toStdString()});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err,
              "error\tApp Problem\tApplication threw an uncaught exception, "
              "please contact Zentrova Software Support to fix this issue.\n");
    const std::string status =
        ReadFile(Out() + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile);
    EXPECT_NE(status.find("\tFailed\tFailed retrieving version.\r\n"), std::string::npos) << status;
    EXPECT_EQ(ReadFile(Out() + QStringLiteral("/finished_bridge.tmp"), kNoFile), "finished\r\n");
  }
}

TEST_F(QelConfigTest, PasswordsNeverReachTheLog) {
  const QString log = StartLogFile("pwtest");
  TestConfig app;
  testing::internal::CaptureStdout();
  // One password comes after '=' and the other as the next argument, because the log has to treat
  // them differently: the first line is cut after '=', the second value is dropped with its line.
  const int code = app.Process({"test", "--group=connection", "--pwdencode=SCRAMBLEDVALUE", "--pwd",
                                "plainsecret", "--user=bob"});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  const std::string text = ReadFile(log, kNoFile);
  EXPECT_NE(text.find("Arguments: --pwdencode=\r\n"), std::string::npos);
  EXPECT_NE(text.find("Arguments: --pwd\r\n"), std::string::npos);
  EXPECT_NE(text.find("Arguments: --user=bob\r\n"), std::string::npos);
  EXPECT_NE(text.find("AppBase::LogHeader: pwdencode is internal only.\r\n"), std::string::npos);
  EXPECT_NE(text.find("AppBase::LogHeader: pwd is internal only.\r\n"), std::string::npos);
  EXPECT_NE(text.find("AppBase::LogHeader: user=bob\r\n"), std::string::npos);
  EXPECT_EQ(text.find("SCRAMBLEDVALUE"), std::string::npos);
  EXPECT_EQ(text.find("plainsecret"), std::string::npos);
  // The scrambled value wins over "plainsecret", so this is its decoded text, a third form that
  // the log must not hold.
  const std::string decoded = app.settings_.value(Key::Pwd).toStdString();
  // An empty text is found in any string, so the search below means something only when there is
  // one.
  ASSERT_FALSE(decoded.empty());
  EXPECT_EQ(text.find(decoded), std::string::npos);
}

TEST_F(QelConfigTest, APasswordArrivesAsGivenInEveryFormAndIsNeverShown) {
  // Each has something a parser could stumble over: leading dashes look like an option, the second
  // dash and quotes lie outside Latin-1, '=' and ';' look like separators, and the last ends in a
  // blank that must survive. All hold "S3cret", so one search finds any of them.
  const QString passwords[] = {QStringLiteral("--S3cret"), QStringLiteral("-S3cret"),
                               QStringLiteral("\u20ac\u2013\u201c\u201d S3cret"),
                               QStringLiteral("a=b;S3cret ")};
  for (const QString& password : passwords) {
    const std::string plain = password.toStdString();
    const std::string scrambled = ScrambleForTest(password).toStdString();
    // All four ways of giving a password must end in the same setting: plain or scrambled, joined
    // by '=' or as the next argument.
    const std::vector<std::vector<std::string>> forms = {{"--pwd=" + plain},
                                                         {"--pwd", plain},
                                                         {"--pwdencode=" + scrambled},
                                                         {"--pwdencode", scrambled}};
    for (const std::vector<std::string>& form : forms) {
      SCOPED_TRACE(form[0]);
      const QString log = StartLogFile("pwforms");
      QFile::remove(log);
      TestConfig app;
      std::vector<std::string> args{"version"};
      args.insert(args.end(), form.begin(), form.end());
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const int code = app.Process(args);
      const std::string shown = testing::internal::GetCapturedStdout() +
                                testing::internal::GetCapturedStderr() + ReadFile(log, kNoFile);
      EXPECT_EQ(code, 0) << shown;
      // The same text, so the same bytes reach the driver in every form.
      EXPECT_EQ(app.settings_.value(Key::Pwd), password);
      EXPECT_EQ(shown.find("S3cret"), std::string::npos) << shown;
      EXPECT_EQ(shown.find(scrambled), std::string::npos) << shown;
    }
  }
}

// The command-line lines of the log, from the method text to the line end.
std::vector<std::string> CommandLineLogLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t at = 0;
  // Runs until no method text is left. Both the argument lines and the closing "Parsing arguments"
  // line hold it, so they come back together in log order.
  for (;;) {
    const size_t found = log.find("processCommandLine: ", at);
    if (found == std::string::npos) return lines;
    // In "x QelConfig::processCommandLine: a\r\n" the method text is found at 13, the blank before
    // it is at 1 and start is 2; with the line end at 34, the 34 characters from 2 include the
    // "\r\n". With no blank before it, npos + 1 gives 0, the start of the log.
    const size_t start = log.rfind(' ', found) + 1;
    const size_t end = log.find("\r\n", found);
    lines.push_back(log.substr(start, end + 2 - start));
    at = end;
  }
}

// The defaults fit a line that the parser accepts and that holds no secret to look for, so plain
// rows leave them out.
struct ArgumentLogCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;  // after the program's own path
  bool parsed = true;              // false: the parser refuses the line
  const char* secret = nullptr;    // a text found nowhere in the output
};

// Every argument is logged as given, except a password's value: cut after
// '=' or, given as the next argument, left out with its line.
const ArgumentLogCase kArgumentLogCases[] = {
    {"plain values", {"--user=bob", "--user", "bob"}, {"--user=bob", "--user", "bob"}},
    {"scrambled and plain forms",
     {"--pwdencode=SCRAMBLED", "--pwd", "plainsecret", "--user=bob"},
     {"--pwdencode=", "--pwd", "--user=bob"}},
    {"value holding equals", {"--pwd=a=b", "--pwdencode", "ABCD"}, {"--pwd=", "--pwdencode"}},
    {"value that looks like an option",
     {"--pwd", "--user=bob", "--user=al"},
     {"--pwd", "--user=al"}},
    {"password last", {"--user=al", "--pwd"}, {"--user=al", "--pwd"}},
    // Spellings the parser refuses still hide the password they carry.
    {"one dash", {"-pwd=S3cret"}, {"-pwd="}, false, "S3cret"},
    {"other case", {"--Pwd=S3cret"}, {"--Pwd="}, false, "S3cret"},
    {"one dash, value next", {"-pwd", "S3cret"}, {"-pwd"}, false, "S3cret"},
    {"upper case, value next", {"--PWD", "S3cret"}, {"--PWD"}, false, "S3cret"},
    {"scrambled form, other case", {"-PwdEncode=S3cret"}, {"-PwdEncode="}, false, "S3cret"},
    {"no dash", {"pwd=S3cret"}, {"pwd="}, false, "S3cret"},
    {"scrambled form, three dashes", {"---pwdencode", "S3cret"}, {"---pwdencode"}, false, "S3cret"},
    {"after a refused option",
     {"--nosuch", "--pwd=S3cret"},
     {"--nosuch", "--pwd="},
     false,
     "S3cret"},
    // An unquoted password with a blank: its tail is left out up to the
    // next option the parser knows.
    {"tail after equals", {"--pwd=my", "S3cret"}, {"--pwd="}, false, "S3cret"},
    {"tail after a value given next", {"--pwd", "my", "S3cret"}, {"--pwd"}, false, "S3cret"},
    {"tail that looks like an option", {"--pwd=my", "--S3cret"}, {"--pwd="}, false, "S3cret"},
    {"tail of two blanks", {"--pwd=my", "big", "S3cret"}, {"--pwd="}, false, "S3cret"},
    {"tail after another spelling", {"--PWD=my", "S3cret"}, {"--PWD="}, false, "S3cret"},
    {"tail ends at a known option",
     {"--pwd=my", "S3cret", "--user=bob"},
     {"--pwd=", "--user=bob"},
     false,
     "S3cret"},
    {"a known option is no tail",
     {"--pwd=S3cret", "--user=bob"},
     {"--pwd=", "--user=bob"},
     true,
     "S3cret"},
};

// Three things are checked for a row: the exit code, the absence of its secret from console and
// log, and the exact list of logged lines. Leaving out a line too many fails as much as showing
// one too many.
TEST_F(QelConfigTest, ArgumentsAreLoggedWithPasswordsMasked) {
  int round = 0;
  for (const ArgumentLogCase& c : kArgumentLogCases) {
    SCOPED_TRACE(c.name);
    // A log file of its own: the open one cannot be removed under the logger.
    const QString log = StartLogFile(("arglog" + std::to_string(++round)).c_str());
    TestConfig app;
    // The test command opens the log file, which then receives the lines.
    std::vector<std::string> args{"test", "--group=connection"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = app.Process(args);
    const std::string console =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.parsed ? 0 : 1);
    if (c.secret != nullptr) {
      EXPECT_EQ(console.find(c.secret), std::string::npos) << console;
      EXPECT_EQ(ReadFile(log, kNoFile).find(c.secret), std::string::npos) << ReadFile(log, kNoFile);
    }
    std::vector<std::string> expected;
    // The program's own path is logged first, then the two fixed arguments, before those of the
    // row.
    for (const char* shown : {"/opt/bridge/brennix-bridge", "test", "--group=connection"})
      expected.push_back(std::string("QelConfig::processCommandLine: Arguments: ") + shown +
                         "\r\n");
    for (const std::string& line : c.lines)
      expected.push_back("QelConfig::processCommandLine: Arguments: " + line + "\r\n");
    // This line comes after the argument lines, so those are logged even when the parser refuses
    // the command line. The three colons are part of the logged text.
    expected.push_back(std::string("QelConfig:::processCommandLine: Parsing arguments ") +
                       (c.parsed ? "succeeded.\r\n" : "failed.\r\n"));
    EXPECT_EQ(CommandLineLogLines(ReadFile(log, kNoFile)), expected);
  }
}

struct CommandAfterPasswordCase {
  const char* name;
  std::vector<std::string> args;
  const char* command;  // the command word among the arguments
  bool commandLogged;
  int code;
  const char* err;  // the console's error lines
};

// A command word right after a password may be the password's tail: it is
// left out of the argument log and an undefined one is not repeated, while
// a command word elsewhere is shown as ever.
TEST_F(QelConfigTest, ACommandWordAfterAPasswordIsNeverRepeated) {
  // In the first row "S3cret" is the only free word, so it is taken as the command and reported as
  // "********". The third shows that hiding a word does not stop it from working: "version" still
  // runs and gives 0, but is not logged. In the last the word stands before the password and is
  // shown.
  const CommandAfterPasswordCase cases[] = {
      {"tail taken as the command word",
       {"--pwd=my", "S3cret"},
       "S3cret",
       false,
       1,
       "error\tApp Problem\tThis command has not been defined: ********\n"},
      {"password without a dash as the command word",
       {"pwd=S3cret"},
       "pwd=S3cret",
       false,
       1,
       "error\tApp Problem\tThis command has not been defined: ********\n"},
      {"defined command after a password", {"--pwd=my", "version"}, "version", false, 0, ""},
      {"undefined command before a password",
       {"frobnicate", "--pwd=my"},
       "frobnicate",
       true,
       1,
       "error\tApp Problem\tThis command has not been defined: frobnicate\n"},
  };
  int round = 0;
  for (const CommandAfterPasswordCase& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(Out()).removeRecursively();
    const QString log = StartLogFile(("cmdpw" + std::to_string(++round)).c_str());
    TestConfig app;
    std::vector<std::string> args = c.args;
    // Added last, so that the word in question stays right behind the password.
    args.push_back("--path=" + Out().toStdString());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = app.Process(args);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(err, c.err);
    const std::string text = ReadFile(log, kNoFile);
    EXPECT_EQ(text.find(std::string("Arguments: ") + c.command + "\r\n") != std::string::npos,
              c.commandLogged)
        << text;
    EXPECT_EQ(out.find("S3cret"), std::string::npos) << out;
    EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    const std::string status =
        ReadFile(Out() + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile);
    EXPECT_EQ(status.find("S3cret"), std::string::npos) << status;
    // An undefined command gets a fixed message in the status, without the word that was given.
    EXPECT_NE(status.find(c.code == 0 ? "\tSucceeded" : "\tFailed\tCommand not defined.\r\n"),
              std::string::npos)
        << status;
  }
}

struct UsageExitCase {
  const char* name;
  std::vector<std::string> args;
};

// Asked for or forced by a refused line, the usage lists the switches and
// every value key but those no command line sets.
TEST_F(QelConfigTest, UsageTextListsTheSettableKeys) {
  // All three end with exit code 1 and the same text, whether the usage was asked for or not.
  const UsageExitCase cases[] = {
      {"help command", {"help"}},
      {"help switch", {"version", "--help"}},
      {"refused line", {"version", "--nosuch"}},
  };
  for (const UsageExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestConfig app;
    const QString none;
    // Label, header and hidden parameters are registered but must be missing from the usage; the
    // file parameter at the end must be in it.
    app.addParam(Key::Connection, QStringLiteral("caption"), QStringLiteral("Caption"),
                 ParamType::Label, none, none);
    app.addParam(Key::Connection, QStringLiteral("title"), QStringLiteral("Title"),
                 ParamType::Header, none, none);
    app.addParam(Key::Connection, QStringLiteral("secret"), QStringLiteral("Secret"),
                 ParamType::Hidden, none, none);
    app.addParam(Key::Connection, Key::MasterFile, QStringLiteral("Master"), ParamType::File, none,
                 none);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = app.Process(c.args);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    // Compares the whole of standard error, so order counts: switches first, then the built-in
    // keys, then those added as parameters, here from user to masterfile.
    EXPECT_EQ(err,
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
              "   [--user=value]\n"
              "   [--pwdencode=value]\n"
              "   [--pwd=value]\n"
              "   [--masterfile=value]\n"
              "\n");
  }
}

struct CleanUpCase {
  const char* name;
  std::string given;
  const char* path;  // the folder value after the clean-up
  const char* file;  // the file value
  const char* user;  // an edit value, left as given
};

// Paths take '/' for a '\' separator and for the '"' a quoted path with a
// trailing separator ends in; other values stay as given.
TEST_F(QelConfigTest, PathValuesAreCleanedUpAndOthersKept) {
  // In the third row a\b" turns into a/b/ because the separator and the closing quote each become
  // '/'. The last row shows that a quote in the middle is treated the same.
  const CleanUpCase cases[] = {
      {"plain", "a/b", "a/b", "a/b", "a/b"},
      {"backslashes", "a\\b\\", "a/b/", "a/b/", "a\\b\\"},
      {"quoted trailing separator", "a\\b\"", "a/b/", "a/b/", "a\\b\""},
      {"quote inside", "a\"b", "a/b", "a/b", "a\"b"},
  };
  for (const CleanUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestConfig app;
    app.addParam(Key::Connection, Key::MasterFile, QStringLiteral("Master"), ParamType::File,
                 QString(), QString());
    // Below the temporary folder: the command leaves its status in the path.
    const std::string base = Out().toStdString() + "/";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The folder and file values get the base in front, while the user value is the bare text, so
    // backslashes and quotes in it must come back untouched.
    app.Process({"version", "--path=" + base + c.given, "--masterfile=" + base + c.given,
                 "--user=" + c.given});
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(app.settings_.value(Key::Path).toStdString(), base + c.path);
    EXPECT_EQ(app.settings_.value(Key::MasterFile).toStdString(), base + c.file);
    EXPECT_EQ(app.settings_.value(Key::User).toStdString(), c.user);
  }
}

TEST_F(QelConfigTest, LogHeaderListsCommandSwitchesAndValues) {
  const QString log = StartLogFile("header");
  TestConfig app;
  testing::internal::CaptureStdout();
  app.Process({"test", "--group=connection", "--demo", "--att"});
  testing::internal::GetCapturedStdout();
  const std::string text = ReadFile(log, kNoFile);
  // Switches are listed as "att, demo" although the command gives --demo first, so their order is
  // not that of the command line.
  const char* const lines[] = {
      "AppBase::LogHeader: App Framework Version: 1.0.0.2\r\n",
      "AppBase::LogHeader: \r\n",
      "AppBase::LogHeader: Command: test\r\n",
      "AppBase::LogHeader: Switches: att, demo\r\n",
      "AppBase::LogHeader: group=connection\r\n",
      "AppBase::LogHeader: appath=/opt/bridge/brennix-bridge\r\n",
      "Test Extractor File\r\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // Each search starts at the front of the log, so it is the first occurrence that has to come
    // at or after the line before. The title line only has to be present; its place is not checked
    // and does not move the mark.
    const size_t found = text.find(line);
    ASSERT_NE(found, std::string::npos) << text;
    if (std::string(line) != "Test Extractor File\r\n") {
      EXPECT_GE(found, at);  // in this order
      at = found;
    }
  }
}

TEST_F(QelConfigTest, ScrambledPasswordReplacesThePlainOneUnlessEmpty) {
  {
    TestConfig app;
    testing::internal::CaptureStdout();
    // The scrambled value decides when both are given. An empty one, as in the second block,
    // carries no password and leaves "plain" in place.
    app.Process({"version", "--pwd=plain", "--pwdencode=ABCD"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(app.settings_.value(Key::Pwd), DecodeParamValue(QStringLiteral("ABCD")));
  }
  {
    TestConfig app;
    testing::internal::CaptureStdout();
    app.Process({"version", "--pwd=plain", "--pwdencode="});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(app.settings_.value(Key::Pwd), QStringLiteral("plain"));
  }
}

// The previous command's status must not read as this refused one's.
TEST_F(QelConfigTest, FailedRequirementWritesAFailedStatus) {
  TestConfig app;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The test command needs --group, so it is refused before TestGroup is asked.
  const int code = app.Process({"test", "--path=" + Out().toStdString()});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  // The refusal is spread over both streams: the warning and an empty progress run on standard
  // output, the missing key on standard error.
  EXPECT_NE(out.find("warning\ttest\tRequired parameter missing.\n"
                     "start_progress\t0\nend_progress\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(err, "missing\tgroup\tGroup missing or blank.\n");
  const std::string status = ReadFile(Out() + QStringLiteral("/Data ExtractorStatus.tmp"), kNoFile);
  EXPECT_NE(status.find("\tFailed\tFailed testing parameters.\r\n"), std::string::npos) << status;
  EXPECT_EQ(ReadFile(Out() + QStringLiteral("/finished_bridge.tmp"), kNoFile), "finished\r\n");
}

TEST_F(QelConfigTest, RunWithThePlainTaskFails) {
  TestConfig app;
  // The plain task has no run driver, so the extraction cannot succeed.
  EXPECT_EQ(app.Run(-1), 1);
}

struct StyleCase {
  const char* style;
  int32_t mode;
  bool remembered;
};

// The names are matched with their case: "Off" is not "off" and, like an empty style, gives -1.
// That is also the mode of "extract", so the remembered style is what tells them apart.
const StyleCase kStyles[] = {
    {"off", 0, false},     {"consoleoff", -2, false}, {"fileoff", -3, false},
    {"extract", -1, true}, {"Off", -1, false},        {"", -1, false},
};

TEST_F(QelConfigTest, LogStyleSetsTheOutputMode) {
  for (const StyleCase& c : kStyles) {
    SCOPED_TRACE(c.style);
    TestConfig app;
    // No row expects 5, so a call that left the mode alone would fail.
    LogManager::Current()->SetOutputMode(5);
    app.SetLogStyle(QString::fromLatin1(c.style));
    EXPECT_EQ(LogManager::Current()->OutputMode(), c.mode);
    EXPECT_EQ(app.logStyle_ == QStringLiteral("extract"), c.remembered);
  }
}

TEST_F(QelConfigTest, TaskSignalsReachTheWriterExceptTheUnconnectedOnes) {
  TestConfig app;
  testing::internal::CaptureStdout();
  // Each argument is printed after a tab; the second call gives no number, and its line is the
  // bare word.
  emit app.engine_->writeProgress(QStringLiteral("start_progress"), 5);
  emit app.engine_->writeProgress(QStringLiteral("end_progress"));
  // This signal of the task prints nothing, as do the manage, tree and hidden ones below, while
  // the config's own status signal does print.
  emit app.engine_->writeStatus(QStringLiteral("s"), QStringLiteral("g"), QStringLiteral("m"));
  emit app.engine_->writeManage(QStringLiteral("s"), QStringLiteral("m"));
  emit app.engine_->writeTree(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              QStringLiteral("d"), QStringLiteral("e"));
  emit app.engine_->writeHidden(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                QStringLiteral("d"), QStringLiteral("e"));
  emit app.writeStatus(QStringLiteral("s"), QStringLiteral("d"), QStringLiteral("m"));
  // No word is put in front of this one: the line is its five arguments joined by tabs.
  emit app.writeSettingIncrementGrouping(QStringLiteral("setting"), QStringLiteral("g"),
                                         QStringLiteral("k"), QStringLiteral("v"),
                                         QStringLiteral("x"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "start_progress\t5\nend_progress\nstatus\ts\td\tm\n"
            "setting\tg\tk\tv\tx\n");
}

}  // namespace
