// The check of returning students through the built program against the
// same data on SQLite, PostgreSQL and MariaDB: it reads the weeks of their
// waiting rows by the absence date, which each server compares with the
// program's date literals in its own way. Every database must send and drop
// the same rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demomariadb.h"
#include "engine/tests/demoserver.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/importfiles.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

// A data source of one of the three databases and its login.
struct Source {
  const char* dsn;
  const char* user;
  const char* password;
};

class ReturningServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Ok());
    demo_ = std::make_unique<DemoSource>();
    postgres_ = std::make_unique<DemoServerSource>(*demo_);
    mariadb_ = std::make_unique<DemoMariaDbSource>(*demo_);
  }

  // Standard SQL run on all three databases.
  void Apply(const std::string& sql) {
    demo_->Apply(sql);
    postgres_->Sql(sql);
    mariadb_->Sql(sql);
  }

  // An attendance run into the source's own folder; the rows of the update
  // files it placed, as student|mm/dd/yyyy|period|code.
  std::set<std::string> Run(const Source& source) {
    const std::string out = temp_.Root() + "/" + source.dsn;
    QDir().mkpath(QString::fromStdString(out));
    const std::vector<std::string> before = enginetest::UpdateFileNames(out);
    const Outcome run =
        RunBridge({QStringLiteral("run"), QStringLiteral("--path=") + QString::fromStdString(out),
                   QStringLiteral("--dsn=") + QString::fromUtf8(source.dsn),
                   QStringLiteral("--user=") + QString::fromUtf8(source.user),
                   QStringLiteral("--pwd=") + QString::fromUtf8(source.password),
                   QStringLiteral("--school=") + QString::fromUtf8(DemoSource::kSchool),
                   QStringLiteral("--att")},
                  DemoEnvironment(*demo_, QString::fromStdString(out + "-home")),
                  QString::fromStdString(temp_.Root()));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<std::string> rows = enginetest::NewUpdateRows(out, before);
    return std::set<std::string>(rows.begin(), rows.end());
  }

  // The logs the source's runs left in their folder.
  std::string Logs(const Source& source) const {
    std::string logs;
    const std::string folder = temp_.Root() + "/" + source.dsn;
    for (const std::string& name : Entries(folder)) {
      if (EndsWith(name, ".log")) logs += ReadFile(folder + "/" + name, kNoFile);
    }
    return logs;
  }

  TestTempFolder temp_;
  std::unique_ptr<DemoSource> demo_;
  std::unique_ptr<DemoServerSource> postgres_;
  std::unique_ptr<DemoMariaDbSource> mariadb_;
};

// Two students leave and their three absences (nine period rows, on days
// of three weeks) change while they are away; one absence is deleted and a
// range narrowed before they return. On their return each database sends
// the rows the source still holds and, once a read without bounds proves
// them gone, drops the two others.
TEST_F(ReturningServerTest, EveryDatabaseSendsAndDropsTheSameWaitingRows) {
  const Source kSources[] = {
      {DemoSource::kDsn, DemoSource::kUser, DemoSource::kPassword},
      {DemoServerSource::kDsn, DemoServerSource::kUser, DemoServerSource::kPassword},
      {DemoMariaDbSource::kDsn, DemoMariaDbSource::kUser, DemoMariaDbSource::kPassword}};
  const char kTwo[] = "ID_Number IN ('1001', '1003')";
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.dsn);
    EXPECT_FALSE(Run(source).empty()) << "the first run sends the school's attendance";
  }
  Apply(std::string("UPDATE Demographics SET Exit_Date = '2013-06-01', Exit_Code = '02' WHERE ") +
        kTwo + ";\nUPDATE Attendance_By_Class SET Attendance_Code = 'T', Date_Changed = '" +
        TodayNoon() + "' WHERE " + kTwo + ";\n");
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.dsn);
    EXPECT_TRUE(Run(source).empty()) << "the changed rows wait";
  }
  Apply(std::string("DELETE FROM Attendance_By_Class WHERE ID_Number = '1001' AND Absence_Date = "
                    "'2012-09-05';\nUPDATE Attendance_By_Class SET Period_To = '03' WHERE "
                    "ID_Number = '1003';\nUPDATE Demographics SET Exit_Date = NULL, Exit_Code = "
                    "NULL WHERE ") +
        kTwo + ";\n");
  const std::set<std::string> kSent = {
      "1001|01/29/2013|1|T", "1001|01/29/2013|2|T", "1001|01/29/2013|3|T", "1001|01/29/2013|4|T",
      "1001|01/29/2013|5|T", "1001|01/29/2013|6|T", "1003|10/08/2012|3|T"};
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.dsn);
    EXPECT_EQ(Run(source), kSent);
    const std::string logs = Logs(source);
    for (const char* line :
         {"Attendance: the reads of their weeks lack 2 waiting rows of the returning students; "
          "the source is read once over every date.",
          "Attendance: dropped the waiting row of student 1001 on 2012-09-05, AttPerRef 1, code "
          "T: the source no longer holds it.",
          "Attendance: dropped the waiting row of student 1003 on 2012-10-08, AttPerRef 4, code "
          "T: the source no longer holds it.",
          "Attendance: of the 9 rows that waited for 2 returning students, the source no longer "
          "holds 2: dropped, not sent."}) {
      EXPECT_TRUE(Contains(logs, line)) << line;
    }
  }
}

}  // namespace
