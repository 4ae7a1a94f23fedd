// End-to-end tests: the built program runs as a front end starts it, with
// its home, data and documents folders in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "engine/tests/bridgeprocess.h"
#include "framework/param.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

// One run of the program as the tests look at it. code stays -1 until Run fills it in. out and err
// hold filtered lines for exact comparison, while rawOut and rawErr keep the complete bytes for
// tests that search for text which may stand on a log line.
struct Answer {
  int code = -1;
  QStringList out;  // standard output without the log manager's lines
  QStringList err;
  QByteArray rawOut;
  QByteArray rawErr;
};

// Splits the bytes at line feeds and drops the lines that begin with "log" and a tab, so a line
// such as "warning", tab, "group" stays while its logged twin goes. Empty parts are skipped, so
// the final line feed adds no empty entry and blank lines do not count in the comparisons.
QStringList KeywordLines(const QByteArray& bytes) {
  QStringList lines;
  const QStringList all = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& line : all) {
    if (!line.startsWith(QLatin1String("log\t"))) lines << line;
  }
  return lines;
}

// Builds a value for --pwdencode by writing two alphabet characters for each input character: one
// for the high half of its low byte, one for the low half. 'S' is 83, so it takes the characters
// at 83 / 16 = 5 and 83 % 16 = 3. An 11-character password therefore becomes 22 characters.
QString Scramble(const QString& plain) {
  const QString alphabet = ScrambleAlphabet();
  QString out;
  for (QChar c : plain) {
    // The mask drops everything above the low byte and so keeps the index within 0 to 15. A
    // character beyond 255 would lose its upper part, so the helper suits Latin-1 text only.
    out += alphabet.at((c.unicode() & 0xFF) / 16);
    out += alphabet.at(c.unicode() % 16);
  }
  return out;
}

// Builds one expected protocol line. Empty strings keep their place as empty fields: a header line
// given with two trailing "" values ends in two tabs, and leaving one out would make the
// comparison fail.
QString Tabbed(std::initializer_list<const char*> fields) {
  QStringList parts;
  for (const char* f : fields) parts << QString::fromUtf8(f);
  return parts.join(QLatin1Char('\t'));
}

// Fixture that gives each test its own temporary root with a home and a data folder below it.
// GoogleTest builds a new fixture object per test, so tests share nothing, but the cases looped
// over inside one test do share these folders. Loops whose result depends on leftover files
// therefore clear or overwrite them first.
class BridgeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    home_ = QString::fromStdString(temp_.Root()) + QStringLiteral("/home");
    // WriteConfig plants its files below this folder, so it has to match the place where the
    // program looks for application data once its home is home_.
    dataHome_ = home_ + QStringLiteral("/.local/share");
    ASSERT_TRUE(QDir().mkpath(dataHome_));
  }

  // Starts the program with the caller's environment, changed so that its home is the private one,
  // and returns both the raw and the filtered output. Failures of the program show up only in the
  // returned Answer; the checks are left to the calling test.
  Answer Run(const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    SetHome(env, home_);
    // A documents folder inherited from the desktop session would point outside the temporary
    // home, so the variable is removed rather than passed on.
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    const Outcome run = RunBridge(arguments, env, QString::fromStdString(temp_.Root()));
    Answer answer;
    answer.code = run.code;
    answer.rawOut = QByteArray::fromStdString(run.out);
    answer.rawErr = QByteArray::fromStdString(run.err);
    answer.out = KeywordLines(answer.rawOut);
    answer.err = KeywordLines(answer.rawErr);
    return answer;
  }

  // Writes an importer configuration below the importer's folder.
  QString WriteConfig(const QString& subfolder, const QByteArray& content) {
    const QString folder = dataHome_ + QStringLiteral("/Vantoro/") + subfolder;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns QString. mkpath also succeeds when the folder already exists, so
    // repeated calls for one subfolder are fine.
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/YvConfig.xml");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly truncates, so a second call replaces the earlier content entirely.
    // The QFile closes when the function returns, which puts the bytes on disk before the caller
    // starts the program.
    file.write(content);
    return path;
  }

  // The root of everything the tests create. home_ and dataHome_ are derived from it in SetUp, so
  // they are empty until that has run.
  TestTempFolder temp_;
  QString home_;
  QString dataHome_;
};

// One school with all six attributes set to distinct values, so a mix-up between two fields would
// show in the expected block.
const QByteArray kOneSchool =
    "<?xml version=\"1.0\"?>\n"
    "<YvSchoolConfFile>\n"
    "  <YvSchoolConf QelImportFolder=\"/imports/north\" QelDSN=\"NorthDSN\"\n"
    "      QelUserName=\"reader\" QelPassword=\"ZqX4\" QelSchoolDistrict=\"7\"\n"
    "      SchoolNumber=\"0101\"/>\n"
    "</YvSchoolConfFile>\n";

// Two schools at different depths: one inside a Schools element, the other directly below the root
// and without attributes. The expected answer counts both, so the search must not depend on the
// nesting, and absent attributes must come out as empty values.
const QByteArray kTwoSchools =
    "<?xml version=\"1.0\"?>\n"
    "<YvSchoolConfFile>\n"
    "  <Schools>\n"
    "    <YvSchoolConf QelDSN=\"A\" SchoolNumber=\"1\"/>\n"
    "  </Schools>\n"
    "  <YvSchoolConf/>\n"
    "</YvSchoolConfFile>\n";

// The eight lines expected for one school, in the fixed order of the protocol. An empty argument
// still yields its line, ending in a tab. The password is expected under pwdencode exactly as the
// configuration holds it, not decoded.
QStringList SchoolBlock(const char* path, const char* dsn, const char* user, const char* pwd,
                        const char* district, const char* school) {
  return {Tabbed({"start_setting"}),
          Tabbed({"setting", "default", "path", path}),
          Tabbed({"setting", "connection", "dsn", dsn}),
          Tabbed({"setting", "connection", "user", user}),
          Tabbed({"setting", "connection", "pwdencode", pwd}),
          Tabbed({"setting", "school", "district", district}),
          Tabbed({"setting", "school", "school", school}),
          Tabbed({"end_setting"})};
}

// Checks the params command by group and by single key. Standard output and standard error are
// compared as two separate lists, so the order of lines within each stream matters but not how the
// two interleave.
TEST_F(BridgeCommandsTest, ParamsAnswers) {
  struct Case {
    const char* name;
    QStringList arguments;
    int code;
    QStringList out;
    QStringList err;
  };
  // The start_progress number counts the params lines that follow: 5 for connection, 3 for school,
  // 0 on failure. Where an argument is missing or unknown, the warning comes before
  // start_progress. Where a list cannot be loaded, progress has already begun and the warning
  // stands between its start and end lines.
  const Case cases[] = {
      {"connection group",
       {"params", "--group=connection"},
       0,
       {Tabbed({"start_progress", "5"}),
        Tabbed({"params", "dsnheader", "header", "Data Source Name and Login Information", "", ""}),
        Tabbed({"params", "dsnlabel", "label",
                "Please enter the Data Source Name of the ODBC Data Source "
                "that you set up to connect to the SMS Database",
                "", ""}),
        Tabbed({"params", "dsn", "edit", "ODBC DSN", "Name of DSN from existing Data Source", ""}),
        Tabbed({"params", "user", "edit", "Username", "Username corresponding to ODBC DSN", ""}),
        Tabbed({"params", "pwdencode", "password", "Password",
                "Password  corresponding to ODBC DSN", ""}),
        Tabbed({"end_progress"})},
       {}},
      {"school group",
       {"params", "--group=school"},
       0,
       {Tabbed({"start_progress", "3"}),
        Tabbed({"params", "schoolheader", "header", "School Information", "", ""}),
        Tabbed({"params", "schoollabel", "label",
                "Please select the Building Number of this school:", "", ""}),
        Tabbed({"params", "school", "school_list", "Building Number",
                "Choose the School or Building number for your school", ""}),
        Tabbed({"end_progress"})},
       {}},
      {"missing group",
       {"params", "--group=nosuch"},
       1,
       {Tabbed({"warning", "group", "No parameters for this group"}),
        Tabbed({"start_progress", "0"}), Tabbed({"end_progress"})},
       {}},
      {"unknown key",
       {"params", "--paramkey=zz"},
       1,
       {Tabbed({"warning", "paramkey", "zz does not exist in this Application."}),
        Tabbed({"start_progress", "0"}), Tabbed({"end_progress"})},
       {}},
      {"type without values",
       {"params", "--paramkey=path"},
       1,
       {Tabbed({"start_progress", "0"}), Tabbed({"end_progress"})},
       {Tabbed(
           {"error", "No Parameter Return Type Set", "No parameter return set for type: folder"})}},
      {"school list needs a connection",
       {"params", "--paramkey=school", "--dsn=d"},
       1,
       {Tabbed({"warning", "connection", "Required parameter missing."}),
        Tabbed({"start_progress", "0"}), Tabbed({"end_progress"})},
       {Tabbed({"missing", "user", "Username missing or blank."}),
        Tabbed({"missing", "pwdencode", "Password missing or blank."})}},
      {"year needs a school",
       {"params", "--paramkey=year", "--dsn=d", "--user=u", "--pwd=p"},
       1,
       {Tabbed({"warning", "params", "Required params missing."}), Tabbed({"start_progress", "0"}),
        Tabbed({"end_progress"})},
       {Tabbed({"missing", "school", "Building Number missing or blank."})}},
      {"school list not reachable",
       {"params", "--paramkey=school", "--dsn=d", "--user=u", "--pwd=p"},
       1,
       {Tabbed({"start_progress", "0"}), Tabbed({"inc_progress", "Loading School List"}),
        Tabbed({"warning", "Loading Schools Failed",
                "Loading Schools failed.  Consult the logs to discover what "
                "the problem is."}),
        Tabbed({"end_progress"})},
       {}},
      {"teacher list not reachable",
       {"params", "--paramkey=teacher"},
       1,
       {Tabbed({"start_progress", "0"}),
        Tabbed({"warning", "teacher",
                "Loading Bridgelist failed.  Consult the logs to discover "
                "what the problem is."}),
        Tabbed({"end_progress"})},
       {Tabbed({"missing", "user", "user missing or blank."})}},
      {"neither group nor key",
       {"params"},
       1,
       {Tabbed({"warning", "params", "Required parameter missing."}),
        Tabbed({"start_progress", "0"}), Tabbed({"end_progress"})},
       {Tabbed({"missing", "group", "Group missing or blank."}),
        Tabbed({"missing", "paramkey", "Param Key missing or blank."})}},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure message below, since all cases fail at the same source
    // lines. The checks use EXPECT so that one bad case does not hide the ones after it.
    SCOPED_TRACE(c.name);
    const Answer o = Run(c.arguments);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST_F(BridgeCommandsTest, GlobalGroupListsItsThirteenParameters) {
  const Answer o = Run({"params", "--group=global"});
  EXPECT_EQ(o.code, 0);
  // 13 parameters plus the start and end lines make 15. This must be an ASSERT, because the
  // indexed reads below would go out of range on a shorter answer.
  ASSERT_EQ(o.out.size(), 15);
  EXPECT_EQ(o.out.first(), Tabbed({"start_progress", "13"}));
  EXPECT_EQ(o.out.at(7),
            Tabbed({"params", "path", "folder", "YDE Folder", "Set the YDE Folder", ""}));
  EXPECT_EQ(o.out.at(13), Tabbed({"params", "teacher", "bridgelist", "Teacher",
                                  "List of teachers available in associated bridge", ""}));
}

// Fixes the order in which run checks its arguments: connection, then school, then output folder.
// The first group that fails ends the run, so "nothing given" reports no missing school, yet
// within that group each absent value gets its own line on standard error.
TEST_F(BridgeCommandsTest, RunStopsAtEachMissingRequirement) {
  const QString out = QString::fromStdString(temp_.Root()) + QStringLiteral("/out");
  const QString path = QStringLiteral("--path=") + out;
  struct Case {
    const char* name;
    QStringList arguments;
    QStringList out;
    QStringList err;
  };
  const Case cases[] = {
      {"nothing given",
       {"run", path},
       {Tabbed({"warning", "connection", "Required parameter missing."})},
       {Tabbed({"missing", "dsn", "ODBC DSN missing or blank."}),
        Tabbed({"missing", "user", "Username missing or blank."}),
        Tabbed({"missing", "pwdencode", "Password missing or blank."})}},
      {"no password",
       {"run", path, "--dsn=d", "--user=u", "--school=1"},
       {Tabbed({"warning", "connection", "Required parameter missing."})},
       {Tabbed({"missing", "pwdencode", "Password missing or blank."})}},
      {"no school",
       {"run", path, "--dsn=d", "--user=u", "--pwd=p"},
       {Tabbed({"warning", "school", "Required parameter missing."})},
       {Tabbed({"missing", "school", "Building Number missing or blank."})}},
      // A scrambled value too short to decode leaves the plain key blank, so
      // only the second connection set passes; the first set's report must
      // not surface with the school's.
      {"second connection set passes",
       {"run", path, "--dsn=d", "--user=u", "--pwdencode=Z"},
       {Tabbed({"warning", "school", "Required parameter missing."})},
       {Tabbed({"missing", "school", "Building Number missing or blank."})}},
      {"no output folder",
       {"run", "--dsn=d", "--user=u", "--pwd=p", "--school=1"},
       {Tabbed({"warning", "run", "Required parameter missing."})},
       {Tabbed({"missing", "path", "YDE Folder missing or blank."})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the status files of the previous case, which would otherwise satisfy the checks
    // below. It also means that the program has to create the output folder itself.
    QDir(out).removeRecursively();
    const Answer o = Run(c.arguments);
    EXPECT_EQ(o.code, 1);
    // The rows list only the warning; the empty progress pair that closes each refused run is
    // added here.
    QStringList expected = c.out;
    expected << Tabbed({"start_progress", "0"}) << Tabbed({"end_progress"});
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, c.err);
    // A refused run still tells the front end waiting in its folder.
    if (!c.arguments.contains(path)) {
      // Without --path the program has not been told of this folder, so nothing may appear in it.
      EXPECT_FALSE(QFile::exists(out + QStringLiteral("/Data ExtractorStatus.tmp")));
      continue;
    }
    // The status line starts with the time of writing, which changes from run to run, so only the
    // fields after it are compared, including the closing CR LF.
    EXPECT_TRUE(QString::fromStdString(ReadFile(out + QStringLiteral("/Data ExtractorStatus.tmp")))
                    .endsWith(QStringLiteral("\tFailed\tFailed on extraction.\r\n")));
    EXPECT_EQ(QString::fromStdString(ReadFile(out + QStringLiteral("/finished_bridge.tmp"))),
              QStringLiteral("finished\r\n"));
  }
}

// Checks the test command's answers for failures. The two rows differ only in the first letter of
// the group, which shows that group names are case-sensitive: "connection" is tried and fails,
// "Connection" is reported as undefined.
TEST_F(BridgeCommandsTest, TestCommandGroups) {
  struct Case {
    const char* group;
    QStringList out;
    QStringList err;
  };
  const Case cases[] = {
      {"connection",
       {Tabbed({"start_progress", "0"}), Tabbed({"inc_progress", "Beginning test..."}),
        Tabbed({"test", "connection", "fail", "Connection Failed."}), Tabbed({"end_progress"})},
       {}},
      {"Connection",
       {Tabbed({"start_progress", "0"}), Tabbed({"inc_progress", "Beginning test..."}),
        Tabbed({"end_progress"})},
       {Tabbed({"error", "Group Undefined",
                "Group is undefined, there is a problem with the bridge, "
                "please report this problem to Zentrova Support."})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const Answer o =
        Run({"test", QStringLiteral("--group=") + c.group, "--dsn=d", "--user=u", "--pwd=p"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }

  // The school's test needs the connection first.
  const Answer o = Run({"test", "--group=school", "--school=1"});
  EXPECT_EQ(o.code, 1);
  // "Beginning test..." is absent here: the missing connection is found before the test proper
  // begins, and the group is still answered with a fail line so that the front end gets a result
  // for it.
  EXPECT_EQ(o.out, (QStringList{Tabbed({"start_progress", "0"}),
                                Tabbed({"warning", "connection", "Required parameter missing."}),
                                Tabbed({"test", "school", "fail", "Parameter not valid."}),
                                Tabbed({"end_progress"})}));
}

TEST_F(BridgeCommandsTest, VersionAnswer) {
  const Answer o = Run({"version"});
  EXPECT_EQ(o.code, 0);
  ASSERT_EQ(o.out.size(), 3);
  EXPECT_EQ(o.out.at(0), Tabbed({"start_progress", "1"}));
  // The folder of the built program differs between machines, so the line is checked from both
  // ends. The closing "/" in the prefix requires the guide's path to be absolute.
  EXPECT_TRUE(o.out.at(1).startsWith(
      Tabbed({"version", "brennix", "3.1.0.0", "2.00.0033", "Brennix (Data Extractor)", "/"})));
  EXPECT_TRUE(o.out.at(1).endsWith(QStringLiteral("/help/BrennixGuide.pdf")));
  // Catches a folder and file name joined with one separator too many.
  EXPECT_FALSE(o.out.at(1).contains(QStringLiteral("//")));
  EXPECT_EQ(o.out.at(2), Tabbed({"end_progress"}));
}

TEST_F(BridgeCommandsTest, DefaultsReportsEverySchool) {
  struct Case {
    const char* name;
    QByteArray content;
    QStringList out;
  };
  // The number after start_progress is the count of schools, and each school adds a block of eight
  // lines. Appending a QStringList adds its elements one by one, so the blocks end up as one flat
  // list.
  QStringList one{Tabbed({"start_progress", "1"})};
  one << SchoolBlock("/imports/north", "NorthDSN", "reader", "ZqX4", "7", "0101")
      << Tabbed({"end_progress"});
  QStringList two{Tabbed({"start_progress", "2"})};
  two << SchoolBlock("", "A", "", "", "", "1") << SchoolBlock("", "", "", "", "", "")
      << Tabbed({"end_progress"});
  // "no school" is a valid configuration that happens to be empty, so it ends with code 0 and a
  // count of 0.
  const Case cases[] = {
      {"one school", kOneSchool, one},
      {"two schools", kTwoSchools, two},
      {"no school",
       "<YvSchoolConfFile/>",
       {Tabbed({"start_progress", "0"}), Tabbed({"end_progress"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases write the same file, and each write replaces the last one, so no clearing is
    // needed between them.
    WriteConfig(QStringLiteral("Brennix"), c.content);
    const Answer o = Run({"defaults"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, QStringList());
  }
}

// Configurations that cannot be found or used. The output equals that of a valid file without
// schools, so the exit code alone tells a front end that the command failed.
TEST_F(BridgeCommandsTest, DefaultsFailures) {
  struct Case {
    const char* name;
    const char* subfolder;  // null: no importer folder at all
    QByteArray content;
  };
  const Case cases[] = {
      {"no importer folder", nullptr, ""},
      {"empty file", "Brennix", ""},
      {"other root", "Brennix", "<Other/>"},
      {"broken XML", "Brennix", "<YvSchoolConfFile>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the importer folder of an earlier case would remain, and the row with no folder
    // would only hold as long as it came first.
    QDir(dataHome_ + QStringLiteral("/Vantoro")).removeRecursively();
    if (c.subfolder != nullptr) WriteConfig(QString::fromLatin1(c.subfolder), c.content);
    const Answer o = Run({"defaults"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, (QStringList{Tabbed({"start_progress", "0"}), Tabbed({"end_progress"})}));
  }

  // An importer folder without the file: the last folder entered is tried.
  QDir(dataHome_ + QStringLiteral("/Vantoro")).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(dataHome_ + QStringLiteral("/Vantoro/Empty")));
  const Answer o = Run({"defaults"});
  EXPECT_EQ(o.code, 1);
  // Searches the raw bytes because the message may stand on a log line, and those are removed from
  // o.out.
  EXPECT_TRUE(o.rawOut.contains((QStringLiteral("Could not open: ") + dataHome_ +
                                 QStringLiteral("/Vantoro/Empty/YvConfig.xml"))
                                    .toUtf8()));
}

// Creates all four folders each time and moves the file from one to the next. The order in which a
// directory lists its entries is not fixed, so a search that looked only in the first or last
// folder would fail for some of the holders.
TEST_F(BridgeCommandsTest, DefaultsFindsTheFileInAnySubfolder) {
  const char* folders[] = {"Alpha", "Beta", "Gamma", "Delta"};
  for (const char* holder : folders) {
    SCOPED_TRACE(holder);
    QDir(dataHome_ + QStringLiteral("/Vantoro")).removeRecursively();
    for (const char* f : folders) {
      ASSERT_TRUE(QDir().mkpath(dataHome_ + QStringLiteral("/Vantoro/") + f));
    }
    WriteConfig(QString::fromLatin1(holder), kOneSchool);
    const Answer o = Run({"defaults"});
    EXPECT_EQ(o.code, 0);
    // value(0) gives an empty string for an empty list, so a run without output fails this
    // comparison instead of reading out of range.
    EXPECT_EQ(o.out.value(0), Tabbed({"start_progress", "1"}));
  }
}

TEST_F(BridgeCommandsTest, DefaultsWithAPathReadsThatFile) {
  const QString folder = QString::fromStdString(temp_.Root()) + QStringLiteral("/given");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The name differs from YvConfig.xml and no importer folder exists in this test, so a count of 1
  // can only come from the file named on the command line.
  const QString path = folder + QStringLiteral("/Chosen.xml");
  {
    // The inner block closes the file, and so flushes it, before the program is started to read
    // it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kOneSchool);
  }
  const Answer o = Run({"defaults", QStringLiteral("--path=") + path});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out.value(0), Tabbed({"start_progress", "1"}));

  // A folder given as the file cannot be opened.
  const Answer f = Run({"defaults", QStringLiteral("--path=") + folder});
  EXPECT_EQ(f.code, 1);
  EXPECT_TRUE(f.rawOut.contains((QStringLiteral("Could not open: ") + folder).toUtf8()));
}

// For defaults, --path names a file to read, not an output folder, so the status files belong in
// the folder that holds it. That must also work when the file is missing, since a front end waits
// for the outcome there either way.
TEST_F(BridgeCommandsTest, DefaultsStatusGoesBesideTheConfigurationFile) {
  const QString folder = QString::fromStdString(temp_.Root()) + QStringLiteral("/given");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString present = folder + QStringLiteral("/YvConfig.xml");
  {
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kOneSchool);
  }
  const QString absent = folder + QStringLiteral("/Missing.xml");
  struct Case {
    QString path;
    int code;
    const char* status;
  };
  // An existing folder is the folder of the status files itself.
  const Case cases[] = {
      {present, 0, "\tSucceeded\tSucceeded\r\n"},
      {absent, 1, "\tFailed\tFailed retrieving default settings.\r\n"},
      {folder, 1, "\tFailed\tFailed retrieving default settings.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Answer o = Run({"defaults", QStringLiteral("--path=") + c.path});
    EXPECT_EQ(o.code, c.code);
    EXPECT_TRUE(
        QString::fromStdString(ReadFile(folder + QStringLiteral("/Data ExtractorStatus.tmp")))
            .endsWith(QString::fromLatin1(c.status)));
    EXPECT_EQ(QString::fromStdString(ReadFile(folder + QStringLiteral("/finished_bridge.tmp"))),
              QStringLiteral("finished\r\n"));
    // For the row that passes the folder itself, simply taking the parent of the path would lead
    // to the temporary root. This makes sure that nothing is written there.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp_.Root()) +
                                   QStringLiteral("/Data ExtractorStatus.tmp")));
  }
  // Never a folder under the file's name.
  EXPECT_FALSE(QFileInfo::exists(absent));
  EXPECT_TRUE(QFileInfo(present).isFile());
}

// With --validate=N the program gives a prepared answer and ends with code N, so a front end can
// be tried against each outcome without a database. The cases check the exit code, both streams
// and the status file together.
TEST_F(BridgeCommandsTest, ValidateAnswers) {
  const QString out = QString::fromStdString(temp_.Root()) + QStringLiteral("/out");
  const QString path = QStringLiteral("--path=") + out;
  const QStringList connection{"--dsn=d", "--user=u", "--pwd=p", "--school=1"};
  const QString start0 = Tabbed({"start_progress", "0"});
  const QString end = Tabbed({"end_progress"});
  // The expected output of a successful sample run: ten progress texts, matching the 10 announced
  // at the start. The attendance dates are part of the fixed text and do not follow the clock.
  QStringList sampleRun{Tabbed({"start_progress", "10"})};
  for (const char* text :
       {"Start Extraction...", "Validate Connection Successful, using Oracle (ODBC) with prefix.",
        "Reading Look up Tables", "Reading Custom Field List...",
        "Reading Student Transportation...", "Reading Student Demographics...",
        "Reading Student Grades...",
        "Reading Student Period Attendance (08/25/2008 to 08/31/2008)...",
        "Reading Cached Period Attendance...", "Export complete."}) {
    sampleRun << Tabbed({"inc_progress", text});
  }
  sampleRun << end;

  struct Case {
    const char* name;
    QStringList arguments;
    int code;
    QStringList out;
    const char* status;  // the status file's second and third fields
  };
  // Code 2 prints nothing, code 3 stops after start_progress except for version, and code 7, which
  // has no special answer, gives an empty progress pair. What code 1 prints depends on the
  // command. 256 and 512 both leave 0 in their low 8 bits, so those rows expect 1 instead.
  const Case cases[] = {
      {"version 0", {"version", "--validate=0"}, 0, {}, "Succeeded\tSucceeded"},
      {"version 1",
       {"version", "--validate=1"},
       1,
       {Tabbed({"start_progress", "1"})},
       "Failed\tFailed retrieving version."},
      {"version 2", {"version", "--validate=2"}, 2, {}, "Failed\tFailed retrieving version."},
      {"version 3",
       {"version", "--validate=3"},
       3,
       {start0, end},
       "Failed\tFailed retrieving version."},
      {"params 0",
       {"params", "--validate=0", "--group=school"},
       0,
       {Tabbed({"start_progress", "3"})},
       "Succeeded\tSucceeded"},
      {"params 1 with key",
       {"params", "--validate=1", "--paramkey=dsn"},
       1,
       {Tabbed({"warning", "connection", "Required parameter missing."}), start0, end},
       "Failed\tFailed retrieving parameters."},
      {"params 1 with group",
       {"params", "--validate=1", "--group=global"},
       1,
       {start0, end},
       "Failed\tFailed retrieving parameters."},
      {"params 2", {"params", "--validate=2", "--group=global"}, 2, {}, "Failed\t"},
      {"params 3", {"params", "--validate=3", "--group=global"}, 3, {start0}, "Failed\t"},
      {"params 4 with key",
       {"params", "--validate=4", "--paramkey=zz"},
       4,
       {Tabbed({"warning", "paramkey", "zz does not exist in this App."}), start0, end},
       "Failed\tzz does not exist in this App."},
      {"params 4 with group",
       {"params", "--validate=4", "--group=global"},
       4,
       {Tabbed({"warning", "group", "No parameters for this group"}), start0, end},
       "Failed\tNo parameters for this group"},
      {"test 0",
       {"test", "--validate=0", "--group=connection"},
       0,
       {start0, Tabbed({"inc_progress", "Beginning test..."}),
        Tabbed({"test", "connection", "success", "Connection Successful."}), end},
       "Succeeded\tSucceeded"},
      {"test 1",
       {"test", "--validate=1", "--group=school"},
       1,
       {start0, Tabbed({"test", "school", "fail", "Parameter not valid."}), end},
       "Failed\tParameter not valid."},
      {"test 2",
       {"test", "--validate=2", "--group=school"},
       2,
       {},
       "Failed\tFailed testing parameters."},
      {"test 3",
       {"test", "--validate=3", "--group=school"},
       3,
       {start0},
       "Failed\tFailed testing parameters."},
      {"defaults 0", {"defaults", "--validate=0"}, 0, {start0, end}, "Succeeded\tSucceeded"},
      {"defaults 2",
       {"defaults", "--validate=2"},
       2,
       {},
       "Failed\tFailed retrieving default settings."},
      {"defaults 3",
       {"defaults", "--validate=3"},
       3,
       {start0},
       "Failed\tFailed retrieving default settings."},
      {"run 0", QStringList{"run", "--validate=0"} + connection, 0, sampleRun,
       "Succeeded\tSucceeded"},
      {"run 1",
       QStringList{"run", "--validate=1"} + connection,
       1,
       {start0, end},
       "Failed\tFailed on extraction."},
      {"run 2",
       QStringList{"run", "--validate=2"} + connection,
       2,
       {},
       "Failed\tFailed on extraction."},
      {"run 3",
       QStringList{"run", "--validate=3"} + connection,
       3,
       {start0},
       "Failed\tFailed on extraction."},
      {"params 7", {"params", "--validate=7", "--group=global"}, 7, {start0, end}, "Failed\t"},
      {"defaults 7",
       {"defaults", "--validate=7"},
       7,
       {start0, end},
       "Failed\tFailed retrieving default settings."},
      {"test 7",
       {"test", "--validate=7", "--group=school"},
       7,
       {start0, end},
       "Failed\tFailed testing parameters."},
      {"run 7",
       QStringList{"run", "--validate=7"} + connection,
       7,
       {start0, end},
       "Failed\tFailed on extraction."},
      {"version 7",
       {"version", "--validate=7"},
       7,
       {start0, end},
       "Failed\tFailed retrieving version."},
      // Only the low 8 bits of an exit code reach the parent; 256 must not
      // read as success there.
      {"version 256",
       {"version", "--validate=256"},
       1,
       {start0, end},
       "Failed\tFailed retrieving version."},
      {"run 512",
       QStringList{"run", "--validate=512"} + connection,
       1,
       {start0, end},
       "Failed\tFailed on extraction."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path of "defaults" names its configuration file, so its status
    // goes to the folder that holds that file.
    const bool defaults = c.arguments.first() == QLatin1String("defaults");
    const QString statusFolder = defaults ? QString::fromStdString(temp_.Root()) : out;
    // The previous case may have left a status file in either place, so both are cleared. The
    // defaults rows also need this folder gone, because they check at the end that it was not
    // created.
    QDir(out).removeRecursively();
    QFile::remove(QString::fromStdString(temp_.Root()) +
                  QStringLiteral("/Data ExtractorStatus.tmp"));
    const Answer o = Run(c.arguments + QStringList{path});
    EXPECT_EQ(o.code, c.code);
    // The version line holds the path of the built program, which a table cannot state, so the row
    // leaves its output empty and the parts are checked here.
    if (QString::fromLatin1(c.name) == QLatin1String("version 0")) {
      ASSERT_EQ(o.out.size(), 3);
      EXPECT_EQ(o.out.at(0), Tabbed({"start_progress", "1"}));
      EXPECT_TRUE(o.out.at(1).startsWith(QStringLiteral("version\tbrennix\t")));
      EXPECT_EQ(o.out.at(2), end);
    } else if (QString::fromLatin1(c.name) == QLatin1String("params 0")) {
      // The table gives only the first line for this row; start, three school parameters and end
      // make 5.
      ASSERT_EQ(o.out.size(), 5);
      EXPECT_EQ(o.out.at(0), c.out.at(0));
    } else {
      EXPECT_EQ(o.out, c.out);
    }
    EXPECT_EQ(o.err, QStringList());
    const QString status = QString::fromStdString(
        ReadFile(statusFolder + QStringLiteral("/Data ExtractorStatus.tmp")));
    // The leading tab and the CR LF pin down both fields completely. A row with "Failed" and a
    // bare tab gives a tail of tab, "Failed", tab, CR LF, so its message field must be empty, not
    // merely unchecked.
    const QString tail = QLatin1Char('\t') + QString::fromUtf8(c.status) + QStringLiteral("\r\n");
    EXPECT_TRUE(status.endsWith(tail)) << status.toStdString();
    if (defaults) {
      EXPECT_FALSE(QFileInfo::exists(out));
    }
  }
}

// Runs the program with passwords in each accepted form, then looks for them in both streams and
// in the files left below the temporary root.
TEST_F(BridgeCommandsTest, PasswordsReachNeitherTheLogNorTheOutput) {
  const QString plain = QStringLiteral("Pl41nSecret");
  // This password reaches the program only in scrambled form, so finding it in clear text would
  // mean that the decoded value had been written out.
  const QString hidden = QStringLiteral("Sc4mbledOne");
  const QString scrambled = Scramble(hidden);
  const QString out = QString::fromStdString(temp_.Root()) + QStringLiteral("/out");
  // --validate=0 lets run succeed without a database, and the log folder lies below the temporary
  // root so that the file scan at the end covers it.
  const QStringList common{"run",
                           "--validate=0",
                           "--dsn=d",
                           "--user=u",
                           "--school=1",
                           QStringLiteral("--path=") + out,
                           QStringLiteral("--logpath=") + QString::fromStdString(temp_.Root()) +
                               QStringLiteral("/logs")};
  // An unquoted password with a blank leaves its tail as a stray argument,
  // which the parser refuses without showing it.
  const QString tail = QStringLiteral("T41lWord");
  struct Form {
    QStringList args;
    int code;
  };
  // Code 0 rows are well-formed, with the value joined by "=" or given as its own argument. Code 1
  // rows carry a stray tail, as a bare word or looking like an option. Such words are normally
  // named in the parser's warning, but after a password the tail may be part of it and must stay
  // hidden.
  const Form forms[] = {
      {{QStringLiteral("--pwd=") + plain}, 0},
      {{QStringLiteral("--pwd"), plain}, 0},
      {{QStringLiteral("--pwdencode=") + scrambled}, 0},
      {{QStringLiteral("--pwdencode"), scrambled}, 0},
      {{QStringLiteral("--pwd=") + plain, QStringLiteral("--pwdencode=") + scrambled}, 0},
      {{QStringLiteral("--pwd=") + plain, tail}, 1},
      {{QStringLiteral("--pwd"), plain, tail}, 1},
      {{QStringLiteral("--pwdencode=") + scrambled, tail}, 1},
      {{QStringLiteral("--pwdencode"), scrambled, tail}, 1},
      {{QStringLiteral("--pwd=") + plain, QStringLiteral("--") + tail}, 1},
      {{QStringLiteral("--pwdencode"), scrambled, QStringLiteral("-") + tail}, 1},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.args.join(QLatin1Char(' ')).toStdString());
    const Answer o = Run(common + form.args);
    EXPECT_EQ(o.code, form.code);
    // The raw bytes are searched because the log lines, which o.out leaves out, are a likely place
    // for a command line to be repeated.
    for (const QString& secret : {plain, hidden, scrambled, tail}) {
      EXPECT_FALSE(o.rawOut.contains(secret.toUtf8()));
      EXPECT_FALSE(o.rawErr.contains(secret.toUtf8()));
    }
  }
  int files = 0;
  // Reads whatever all the runs together have left behind: logs, status files and anything in the
  // home. Hidden entries must be included because the data folder lies below .local.
  QDirIterator it(QString::fromStdString(temp_.Root()), QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    ++files;
    // The log file writes its most detailed lines in Base64.
    for (const QByteArray& line : bytes.split('\n')) {
      // The marker is 12 characters long, so the encoded text starts at at + 12. The decoded text
      // is appended to bytes, which lets the search below cover the file as written and its
      // decoded lines in one pass. The loop walks the list that split returned, so growing bytes
      // does not disturb it.
      const int at = line.indexOf("proprietary:");
      if (at >= 0) bytes += QByteArray::fromBase64(line.mid(at + 12).trimmed());
    }
    for (const QString& secret : {plain, hidden, scrambled, tail}) {
      EXPECT_FALSE(bytes.contains(secret.toUtf8())) << file.toStdString();
    }
  }
  // If the log folder were ignored and nothing written, the loop would check no file at all and
  // the test would pass without proving anything.
  EXPECT_GT(files, 0);
}

}  // namespace
