// The connection test and the list answers of the built program, run as a
// front end runs it against the demo school's data source in a private ODBC
// configuration, with its home in a temporary folder.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <memory>
#include <string>

#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demosource.h"
#include "testsupport/testtempfolder.h"

namespace {

// One run of the program, split so that the tests can compare protocol lines exactly while only
// searching the log. The split keeps the order inside each list, but not how log lines and other
// lines were interleaved.
struct Answer {
  // Run overwrites this. The start value differs from both 0 and 1, the codes the tests expect.
  int code = -1;
  QStringList out;  // standard output without the log lines
  QStringList err;
  QStringList logs;  // the messages of the log lines on standard output
};

// Builds an expected line with tabs between the fields only, so {"end_progress"} gives no tab at
// all, while a last field of "" leaves the line ending in a tab. The list rows below rely on that
// trailing tab.
QString Tabbed(std::initializer_list<const char*> fields) {
  QStringList parts;
  for (const char* f : fields) parts << QString::fromUtf8(f);
  return parts.join(QLatin1Char('\t'));
}

// Empty parts are dropped, so the final newline adds no element and a silent stream gives an empty
// list. Blank lines in the output therefore go unnoticed by the tests.
QStringList Lines(const QByteArray& bytes) {
  return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class BridgeProvidersTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture, so no test sees another's data source. A skip or a
  // failed assertion here keeps the test body from running, which matters because Run dereferences
  // demo_.
  void SetUp() override {
    if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    ASSERT_TRUE(temp_.Ok());
    demo_ = std::make_unique<DemoSource>();
    demo_->AddVariant("NoStudents", "DROP TABLE Demographics;");
    demo_->AddVariant("NoTeachers", "DROP TABLE Teachers;");
    // Deletes the rows but keeps the table, so the school query meets an empty result here,
    // whereas the two variants above lack a whole table.
    demo_->AddVariant("NoSchools", "DELETE FROM Z_SchoolLocation;");
    demo_->AddMissingSource("Gone");
  }

  // The program with the connection settings of dsn and the arguments.
  Answer Run(const char* dsn, QStringList arguments) {
    // The list is taken by value, so appending the connection settings leaves the caller's
    // arguments alone. They follow the command and its own options.
    arguments << QStringLiteral("--dsn=") + QString::fromUtf8(dsn)
              << QStringLiteral("--user=") + QString::fromUtf8(DemoSource::kUser)
              << QStringLiteral("--pwd=") + QString::fromUtf8(DemoSource::kPassword);
    const Outcome run = RunBridge(
        arguments,
        DemoEnvironment(*demo_, QString::fromStdString(temp_.Root()) + QStringLiteral("/home")),
        QString::fromStdString(temp_.Root()));
    Answer answer;
    answer.code = run.code;
    for (const QString& line : Lines(QByteArray::fromStdString(run.out))) {
      // The tab belongs to the prefix: a line that merely begins with the letters "log" stays in
      // out.
      if (line.startsWith(QLatin1String("log\t"))) {
        // Skips the first four fields and keeps everything after them, including tabs inside the
        // message. For example, "log", "a", "b", "c", "text" joined by tabs yields "text".
        answer.logs << line.section(QLatin1Char('\t'), 4);
      } else {
        answer.out << line;
      }
    }
    answer.err = Lines(QByteArray::fromStdString(run.err));
    return answer;
  }

  TestTempFolder temp_;
  std::unique_ptr<DemoSource> demo_;
};

TEST_F(BridgeProvidersTest, ConnectionTest) {
  struct Case {
    const char* dsn;
    int code;
    QStringList out;
    // Needs to be only a part of some log message, since it is looked up with filter.
    const char* log;
  };
  const QString begin = Tabbed({"inc_progress", "Beginning test..."});
  // Both failures print the same lines and return 1; only the log carries the reason. For "Gone"
  // the expected text stops after the colon, leaving the rest of the message open.
  const Case kCases[] = {
      // The application object and the engine each report the beginning.
      {DemoSource::kDsn,
       0,
       {Tabbed({"start_progress", "0"}), begin, begin,
        Tabbed({"test", "connection", "success", "Connection Successful."}),
        Tabbed({"end_progress"})},
       "Validate Connection Successful."},
      {"NoStudents",
       1,
       {Tabbed({"start_progress", "0"}), begin,
        Tabbed({"test", "connection", "fail", "Connection Failed."}), Tabbed({"end_progress"})},
       "Validate Connection Failed: Demographic Table Doesn't Exist"},
      {"Gone",
       1,
       {Tabbed({"start_progress", "0"}), begin,
        Tabbed({"test", "connection", "fail", "Connection Failed."}), Tabbed({"end_progress"})},
       "Validate Connection Failed: "},
  };
  for (const Case& c : kCases) {
    // Adds the source name to any failure message, as all cases share the same checks.
    SCOPED_TRACE(c.dsn);
    const Answer o = Run(c.dsn, {"test", "--group=connection"});
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    EXPECT_TRUE(o.err.isEmpty()) << o.err.join('\n').toStdString();
    // A failure here ends the whole test, so later cases do not run, while the EXPECT checks above
    // let the loop go on.
    ASSERT_FALSE(o.logs.filter(QString::fromUtf8(c.log)).isEmpty())
        << o.logs.join('\n').toStdString();
  }
}

TEST_F(BridgeProvidersTest, SchoolTest) {
  // Any school number passes; the source is not asked.
  const Answer o = Run("Gone", {"test", "--group=school", "--school=999"});
  EXPECT_EQ(o.code, 0);
  // The outer parentheses are needed: braces do not shield commas from the preprocessor, which
  // would otherwise split the list into several macro arguments.
  EXPECT_EQ(o.out, (QStringList{Tabbed({"start_progress", "0"}),
                                Tabbed({"inc_progress", "Beginning test..."}),
                                Tabbed({"test", "school", "success", "Building Number Validated."}),
                                Tabbed({"end_progress"})}));

  // Without a school number the test fails before it reaches the bridge.
  const Answer none = Run(DemoSource::kDsn, {"test", "--group=school"});
  EXPECT_EQ(none.code, 1);
  // No "Beginning test..." line appears, unlike in the passing run above.
  EXPECT_EQ(none.out, (QStringList{Tabbed({"start_progress", "0"}),
                                   Tabbed({"warning", "school", "Required parameter missing."}),
                                   Tabbed({"test", "school", "fail", "Parameter not valid."}),
                                   Tabbed({"end_progress"})}));
  EXPECT_EQ(none.err,
            (QStringList{Tabbed({"missing", "school", "Building Number missing or blank."})}));
}

TEST_F(BridgeProvidersTest, SchoolList) {
  const Answer o = Run(DemoSource::kDsn, {"params", "--paramkey=school"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(
      o.out,
      (QStringList{Tabbed({"start_progress", "0"}), Tabbed({"inc_progress", "Loading School List"}),
                   Tabbed({"inc_progress", "Found Schools..."}),
                   Tabbed({"school_list", "school", "101", "Northfield High School (101)", ""}),
                   Tabbed({"school_list", "school", "102", "Riverside Middle School (102)", ""}),
                   Tabbed({"end_progress"})}));
  EXPECT_TRUE(o.err.isEmpty());

  // The adjacent literals join into one field, and the two spaces after "failed." are part of the
  // exact match.
  const QString failed = Tabbed({"warning", "Loading Schools Failed",
                                 "Loading Schools failed.  Consult the logs to discover what "
                                 "the problem is."});
  // The table exists but holds no rows, and that counts as a failure with code 1, not as an empty
  // list.
  const Answer empty = Run("NoSchools", {"params", "--paramkey=school"});
  EXPECT_EQ(empty.code, 1);
  EXPECT_EQ(empty.out, (QStringList{Tabbed({"start_progress", "0"}),
                                    Tabbed({"inc_progress", "Loading School List"}), failed,
                                    Tabbed({"end_progress"})}));
  // On a QStringList, contains compares whole elements, so the message must match completely,
  // unlike the partial match of filter.
  EXPECT_TRUE(empty.logs.contains(QStringLiteral("School List Returned 0 Schools.")));
}

TEST_F(BridgeProvidersTest, TeacherList) {
  // Both runs below must print these lines first, whether or not a year is given.
  const QStringList begin = {Tabbed({"start_progress", "0"}),
                             Tabbed({"inc_progress", "Loading Teacher List"}),
                             Tabbed({"inc_progress", "Beginning test..."})};
  // The school year comes from the calendar when none is given.
  const Answer o = Run(DemoSource::kDsn, {"params", "--paramkey=teacher", "--school=101"});
  EXPECT_EQ(o.code, 0);
  // The rows follow the ids in byte order, not the displayed names: "DUBOISR" precedes "Do Not
  // Delete" because 'U' (0x55) sorts before 'o' (0x6F), and "_TBA" comes last because '_' (0x5F)
  // follows the capitals. The escapes \xc3\xa9 are the UTF-8 bytes of an accented e, which Tabbed
  // decodes.
  const QStringList teachers = {
      Tabbed({"inc_progress", "Found Teachers..."}),
      Tabbed({"bridgelist", "teacher", "DUBOISR", "Dubois, Ren\xc3\xa9", ""}),
      Tabbed({"bridgelist", "teacher", "Do Not Delete", "Do Not Delete", ""}),
      Tabbed({"bridgelist", "teacher", "HARPERL", "Harper, Lucille M", ""}),
      Tabbed({"bridgelist", "teacher", "MORALESP", "Morales, Pilar A", ""}),
      Tabbed({"bridgelist", "teacher", "OSEIK", "Kwame Osei", ""}),
      Tabbed({"bridgelist", "teacher", "VANCEM", "Vance, Miriam", ""}),
      Tabbed({"bridgelist", "teacher", "_TBA", "To Be Assigned", ""}),
      Tabbed({"end_progress"})};
  EXPECT_EQ(o.out, begin + teachers);
  EXPECT_TRUE(o.err.isEmpty());
  EXPECT_TRUE(o.logs.contains(QStringLiteral("Found:2012-2013")));

  const Answer otherYear =
      Run(DemoSource::kDsn, {"params", "--paramkey=teacher", "--school=101", "--year=2011-2012"});
  EXPECT_EQ(otherYear.code, 0);
  // A given year replaces the one from the calendar: the same school now lists one teacher, and
  // none of those above.
  const QStringList oneTeacher = {
      Tabbed({"inc_progress", "Found Teachers..."}),
      Tabbed({"bridgelist", "teacher", "FENWICKA", "Fenwick, Alma", ""}), Tabbed({"end_progress"})};
  EXPECT_EQ(otherYear.out, begin + oneTeacher);
}

TEST_F(BridgeProvidersTest, TeacherListFailures) {
  const QString failed = Tabbed({"warning", "teacher",
                                 "Loading Bridgelist failed.  Consult the logs to discover "
                                 "what the problem is."});
  // A source without Teachers answers failure, not an empty list.
  const Answer noTable = Run("NoTeachers", {"params", "--paramkey=teacher", "--school=101"});
  EXPECT_EQ(noTable.code, 1);
  EXPECT_EQ(noTable.out,
            (QStringList{
                Tabbed({"start_progress", "0"}), Tabbed({"inc_progress", "Loading Teacher List"}),
                Tabbed({"inc_progress", "Beginning test..."}), failed, Tabbed({"end_progress"})}));
  // The match is case-sensitive, so "Bridgelist" in the warning does not count, only teacher rows
  // would.
  EXPECT_TRUE(noTable.out.filter(QStringLiteral("bridgelist")).isEmpty());

  const Answer noSchool = Run(DemoSource::kDsn, {"params", "--paramkey=teacher"});
  EXPECT_EQ(noSchool.code, 1);
  // The run stops before "Loading Teacher List", yet the warning is the same as for the missing
  // table. Only the line on standard error names the missing parameter.
  EXPECT_EQ(noSchool.out,
            (QStringList{Tabbed({"start_progress", "0"}), failed, Tabbed({"end_progress"})}));
  EXPECT_EQ(noSchool.err, (QStringList{Tabbed({"missing", "school", "school missing or blank."})}));
}

}  // namespace
