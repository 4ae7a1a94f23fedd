// School and student numbers that end in a quote, a backslash or both, or
// hold a backslash, through the built program as a front end runs it
// against the same data on SQLite, PostgreSQL and MariaDB: the demo school
// renumbered, four of its students too. Each database must read the
// program's quoted texts as exactly the number: a server that took the
// backslash for an escape would fail every query, lose the school's rows,
// or, as PostgreSQL reads "\x3102" without standard strings, extract the
// other school 102. PostgreSQL is reached through a role with standard
// strings and through one without.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demomariadb.h"
#include "engine/tests/demoserver.h"
#include "engine/tests/demosource.h"
#include "engine/tests/importfiles.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

struct PlantedSchool {
  const char* name;
  const char* school;
};

// The demo school's students that get the planted numbers. 1002's
// duplicate, marked XXX, goes along, so that it is still folded into his
// line.
const std::pair<const char*, const char*> kStudents[] = {{"1001", "30'"},
                                                         {"1003", "30\\"},
                                                         {"1005", "30\\'"},
                                                         {"1002", "30\\x31"},
                                                         {"1002XXX", "30\\x31XXX"}};

const char* const kLocationTables[] = {
    "Z_SchoolLocation", "Z_Other_Codes",           "Calendar",         "CourseCodes",
    "CourseMaster",     "Z_Grade_Types",           "GradingComments",  "Teachers",
    "Demographics",     "Curr_Yr_Schedules",       "Infraction_Codes", "Penalty_Codes",
    "Discipline",       "Attendance_Codes_Period", "Attendance_Codes", "Attendance_By_Class",
    "Health_Standard",  "Health_Records"};
const char* const kStudentTables[] = {"Demographics",        "Curr_Yr_Schedules", "Discipline",
                                      "Attendance_By_Class", "Health_Standard",   "Health_Records"};

// Standard SQL that every one of the three databases reads alike.
std::string PlantSql(const std::string& school) {
  std::string sql;
  for (const char* table : kLocationTables) {
    sql += std::string("UPDATE ") + table +
           " SET School_Location = " + TestDbServer::Literal(school) +
           " WHERE School_Location = '" + DemoSource::kSchool + "';\n";
  }
  for (const auto& [from, to] : kStudents) {
    for (const char* table : kStudentTables) {
      sql += std::string("UPDATE ") + table + " SET ID_Number = " + TestDbServer::Literal(to) +
             " WHERE ID_Number = '" + from + "';\n";
    }
  }
  return sql;
}

// A data source of one of the three databases and its login; the name
// tells the runs' folders apart.
struct Source {
  const char* name;
  const char* dsn;
  const char* user;
  const char* password;
};
const Source kSqlite = {"sqlite", DemoSource::kDsn, DemoSource::kUser, DemoSource::kPassword};
const Source kServers[] = {
    {"postgres", DemoServerSource::kDsn, DemoServerSource::kUser, DemoServerSource::kPassword},
    {"postgres-escapes", DemoServerSource::kDsn, PgTestServer::kEscapesUser,
     DemoServerSource::kPassword},
    {"mariadb", DemoMariaDbSource::kDsn, DemoMariaDbSource::kUser, DemoMariaDbSource::kPassword}};

class BridgeLiteralsServerTest : public ::testing::TestWithParam<PlantedSchool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    const std::string plant = PlantSql(GetParam().school);
    demo_ = std::make_unique<DemoSource>(plant);
    postgres_ = std::make_unique<DemoServerSource>(*demo_);
    postgres_->Sql(plant);
    mariadb_ = std::make_unique<DemoMariaDbSource>(*demo_, plant);
  }

  std::string Folder(const std::string& name) const { return temp_.Root() + "/" + name; }

  // The program's answer to arguments with the login of source.
  Outcome Run(const Source& source, QStringList arguments) {
    arguments << QStringLiteral("--dsn=") + QString::fromUtf8(source.dsn)
              << QStringLiteral("--user=") + QString::fromUtf8(source.user)
              << QStringLiteral("--pwd=") + QString::fromUtf8(source.password);
    return RunBridge(arguments,
                     DemoEnvironment(*demo_, QString::fromStdString(Folder("home-") + source.name)),
                     QString::fromStdString(temp_.Root()));
  }

  // The files of the demo school's own run from SQLite, made once.
  const Files& DemoFiles() {
    static const Files files = [this] {
      demo_->AddVariant("BrennixPlain", "");
      const std::string out = Folder("demo");
      const Outcome run =
          Run({"plain", "BrennixPlain", DemoSource::kUser, DemoSource::kPassword},
              {QStringLiteral("run"), QStringLiteral("--path=") + QString::fromStdString(out),
               QStringLiteral("--school=") + QString::fromUtf8(DemoSource::kSchool)});
      EXPECT_EQ(run.code, 0) << run.out << run.err;
      return ImportFiles(out);
    }();
    return files;
  }

  // A full run of the planted school into its own folder.
  Outcome Extract(const Source& source, const std::string& out) {
    return Run(source,
               {QStringLiteral("run"), QStringLiteral("--path=") + QString::fromStdString(out),
                QStringLiteral("--school=") + QString::fromUtf8(GetParam().school)});
  }

  // The answer lines of a command, without the log lines.
  static std::vector<std::string> Answer(const Outcome& run) {
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("log\t", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  TestTempFolder temp_;
  std::unique_ptr<DemoSource> demo_;
  std::unique_ptr<DemoServerSource> postgres_;
  std::unique_ptr<DemoMariaDbSource> mariadb_;
};

// SQLite reads the texts as they are written, so its run is the measure:
// the planted school has the demo school's rows, file by file, with the
// planted students among them; the servers give the same bytes.
TEST_P(BridgeLiteralsServerTest, ARunExtractsThePlantedSchoolOnEveryDatabase) {
  const std::string reference = Folder(kSqlite.name);
  const Outcome sqlite = Extract(kSqlite, reference);
  ASSERT_EQ(sqlite.code, 0) << sqlite.out << sqlite.err;
  const Files expected = ImportFiles(reference);
  ASSERT_TRUE(expected.count("Update.YDU")) << "no attendance update";
  const std::string& students = expected.at("Students.yef");
  for (const char* student : {"30'", "30\\", "30\\'", "30\\x31"}) {
    SCOPED_TRACE(student);
    EXPECT_TRUE(Contains("\n" + students, std::string("\n") + student + "\t")) << students;
  }
  // Two of them have period attendance.
  const std::string& update = expected.at("Update.YDU");
  for (const char* student : {"\n30'\t", "\n30\\\t"}) {
    EXPECT_TRUE(Contains(update, student)) << student << "\n" << update;
  }

  // The demo school's own run: the same files with as many rows.
  const Files& demoFiles = DemoFiles();
  ASSERT_EQ(demoFiles.size(), expected.size());
  for (const auto& [name, text] : demoFiles) {
    const auto found = expected.find(name);
    ASSERT_NE(found, expected.end()) << name;
    EXPECT_EQ(std::count(found->second.begin(), found->second.end(), '\n'),
              std::count(text.begin(), text.end(), '\n'))
        << name << "\n"
        << found->second;
  }

  for (const Source& server : kServers) {
    SCOPED_TRACE(server.name);
    const std::string out = Folder(server.name);
    const Outcome run = Extract(server, out);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(ReadFile(out + "/Data ExtractorStatus.tmp", kNoFile),
                         "\tSucceeded\tSucceeded\r\n"));
    ExpectSameFiles(expected, ImportFiles(out));
  }
}

// The connection test, the school list that shows the planted number and
// the teacher list of the planted school answer alike on every database.
TEST_P(BridgeLiteralsServerTest, TheListsAndTheConnectionTestAnswerAlike) {
  const std::string planted = GetParam().school;
  struct Command {
    QStringList arguments;
    std::string line;  // a line of the answer
  };
  const Command kCommands[] = {
      {{QStringLiteral("test"), QStringLiteral("--group=connection")},
       "test\tconnection\tsuccess\tConnection Successful."},
      {{QStringLiteral("params"), QStringLiteral("--paramkey=school")},
       "school_list\tschool\t" + planted + "\tNorthfield High School (" + planted + ")\t"},
      {{QStringLiteral("params"), QStringLiteral("--paramkey=teacher"),
        QStringLiteral("--school=") + QString::fromStdString(planted)},
       "bridgelist\tteacher\tHARPERL\tHarper, Lucille M\t"},
  };
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.arguments.join(' ').toStdString());
    const Outcome sqlite = Run(kSqlite, command.arguments);
    EXPECT_EQ(sqlite.code, 0) << sqlite.out << sqlite.err;
    const std::vector<std::string> expected = Answer(sqlite);
    EXPECT_NE(std::find(expected.begin(), expected.end(), command.line), expected.end())
        << sqlite.out;
    for (const Source& server : kServers) {
      SCOPED_TRACE(server.name);
      const Outcome run = Run(server, command.arguments);
      EXPECT_EQ(run.code, 0) << run.out << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(Answer(run), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, BridgeLiteralsServerTest,
    ::testing::Values(PlantedSchool{"quote", "10'"}, PlantedSchool{"backslash", "10\\"},
                      PlantedSchool{"both", "10\\'"}, PlantedSchool{"inside", "1\\01"},
                      PlantedSchool{"hex", "10\\x31"}, PlantedSchool{"otherschool", "\\x3102"}),
    [](const ::testing::TestParamInfo<PlantedSchool>& c) { return std::string(c.param.name); });

}  // namespace
