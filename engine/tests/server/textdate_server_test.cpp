// Absence dates kept as text (a text or VARCHAR column holding YYYY-MM-DD)
// through the built program on SQLite, PostgreSQL and MariaDB: every form
// must send the rows a DATE column sends, each with its date, for a student
// who stays and for one who returns.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/tests/bridgeprocess.h"
#include "engine/tests/demomariadb.h"
#include "engine/tests/demoprogram.h"
#include "engine/tests/demoserver.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/importfiles.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

enum class Database { kSqlite, kPostgres, kMariaDb };

// The demo's attendance table again with the absence date of the given
// type, for SQLite, which cannot change a column's type in place.
std::string SqliteAbsenceDateAs(const std::string& type) {
  return "ALTER TABLE Attendance_By_Class RENAME TO Attendance_Dated;\n"
         "CREATE TABLE Attendance_By_Class (School_Location TEXT, ID_Number TEXT, Absence_Date " +
         type +
         ", Attendance_Code TEXT, Period TEXT, Period_From TEXT, Period_To TEXT, Excused_code "
         "TEXT, Date_Entered DATETIME, Date_Changed DATETIME);\n"
         "INSERT INTO Attendance_By_Class SELECT * FROM Attendance_Dated;\n"
         "DROP TABLE Attendance_Dated;\n";
}

// A database of the demo school whose absence date has the given column
// type ("" keeps the demo's DATE), and the runs against it.
class TextDateSource {
 public:
  TextDateSource(Database database, const std::string& type, const std::string& root)
      : database_(database), root_(root) {
    const bool sqliteType = database == Database::kSqlite && !type.empty();
    demo_ = std::make_unique<DemoSource>(sqliteType ? SqliteAbsenceDateAs(type) : std::string());
    if (database == Database::kPostgres) {
      postgres_ = std::make_unique<DemoServerSource>(*demo_);
      if (!type.empty()) {
        postgres_->Sql("ALTER TABLE Attendance_By_Class ALTER COLUMN Absence_Date TYPE " + type +
                       ";");
      }
    } else if (database == Database::kMariaDb) {
      mariadb_ = std::make_unique<DemoMariaDbSource>(
          *demo_, type.empty()
                      ? std::string()
                      : "ALTER TABLE Attendance_By_Class MODIFY Absence_Date " + type + ";\n");
    }
  }

  // Standard SQL on the database.
  void Sql(const std::string& sql) {
    switch (database_) {
      case Database::kSqlite:
        demo_->Apply(sql);
        break;
      case Database::kPostgres:
        postgres_->Sql(sql);
        break;
      case Database::kMariaDb:
        mariadb_->Sql(sql);
        break;
    }
  }

  // An attendance run; the rows of the update files it placed, as
  // student|mm/dd/yyyy|period|code, and every row line as it stands.
  std::multiset<std::string> Run(std::vector<std::string>* lines = nullptr) {
    const std::string out = root_ + "/out";
    QDir().mkpath(QString::fromStdString(out));
    const std::vector<std::string> before = enginetest::UpdateFileNames(out);
    const char* dsn = DemoSource::kDsn;
    const char* user = DemoSource::kUser;
    const char* password = DemoSource::kPassword;
    if (database_ == Database::kPostgres) {
      dsn = DemoServerSource::kDsn;
      user = DemoServerSource::kUser;
      password = DemoServerSource::kPassword;
    } else if (database_ == Database::kMariaDb) {
      dsn = DemoMariaDbSource::kDsn;
      user = DemoMariaDbSource::kUser;
      password = DemoMariaDbSource::kPassword;
    }
    const Outcome run =
        RunBridge({QStringLiteral("run"), QStringLiteral("--path=") + QString::fromStdString(out),
                   QStringLiteral("--dsn=") + QString::fromUtf8(dsn),
                   QStringLiteral("--user=") + QString::fromUtf8(user),
                   QStringLiteral("--pwd=") + QString::fromUtf8(password),
                   QStringLiteral("--school=") + QString::fromUtf8(DemoSource::kSchool),
                   QStringLiteral("--att")},
                  DemoEnvironment(*demo_, QString::fromStdString(root_ + "/home")),
                  QString::fromStdString(root_));
    outcome_ = run;
    const std::vector<std::string> rows = enginetest::NewUpdateRows(out, before, lines);
    return std::multiset<std::string>(rows.begin(), rows.end());
  }

  const Outcome& LastOutcome() const { return outcome_; }

  std::string Logs() const {
    std::string logs;
    const std::string folder = root_ + "/out";
    for (const std::string& name : Entries(folder)) {
      if (EndsWith(name, ".log")) logs += ReadFile(folder + "/" + name, kNoFile);
    }
    return logs;
  }

 private:
  Database database_;
  std::string root_;
  std::unique_ptr<DemoSource> demo_;
  std::unique_ptr<DemoServerSource> postgres_;
  std::unique_ptr<DemoMariaDbSource> mariadb_;
  Outcome outcome_;
};

// How often the text holds the part.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The line of the logs that holds the part; "" for none.
std::string LineWith(const std::string& logs, const std::string& part) {
  const size_t at = logs.find(part);
  if (at == std::string::npos) return "";
  const size_t start = logs.rfind('\n', at) + 1;  // 0 on the first line
  return logs.substr(start, logs.find('\n', at) - start);
}

struct Case {
  const char* name;
  Database database;
  const char* type;  // "" for the demo's DATE column
};

const Case kCases[] = {
    {"SQLite DATE", Database::kSqlite, ""},
    {"SQLite TEXT", Database::kSqlite, "TEXT"},
    {"SQLite VARCHAR", Database::kSqlite, "VARCHAR(10)"},
    {"PostgreSQL DATE", Database::kPostgres, ""},
    {"PostgreSQL text", Database::kPostgres, "text"},
    {"PostgreSQL varchar", Database::kPostgres, "varchar(10)"},
    {"MariaDB DATE", Database::kMariaDb, ""},
    {"MariaDB VARCHAR", Database::kMariaDb, "VARCHAR(10)"},
    {"MariaDB TEXT", Database::kMariaDb, "TEXT"},
};

// The first run sends the school's rows; two students leave and their
// rows change while a student who stays gets a changed row; on their
// return the rows the source still holds go out, each with its date. Every
// form sends the row lines of the demo's DATE column on SQLite.
TEST(TextDateServerTest, TextAbsenceDatesSendTheRowsOfADateColumn) {
  const std::multiset<std::string> kFirst = {
      "1001|09/05/2012|1|M", "1001|01/29/2013|1|A", "1001|01/29/2013|2|A", "1001|01/29/2013|3|A",
      "1001|01/29/2013|4|A", "1001|01/29/2013|5|A", "1001|01/29/2013|6|A", "1002|09/06/2012|2|T",
      "1003|10/08/2012|3|A", "1003|10/08/2012|4|A"};
  const std::multiset<std::string> kStays = {"1002|09/06/2012|2|A"};
  const std::multiset<std::string> kBack = {
      "1001|01/29/2013|1|T", "1001|01/29/2013|2|T", "1001|01/29/2013|3|T", "1001|01/29/2013|4|T",
      "1001|01/29/2013|5|T", "1001|01/29/2013|6|T", "1003|10/08/2012|3|T"};
  // The row lines of each run, sorted, of the first case.
  std::vector<std::vector<std::string>> reference;
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    TestTempFolder temp;
    ASSERT_TRUE(temp.Ok());
    TextDateSource source(test.database, test.type, temp.Root());
    std::vector<std::vector<std::string>> lines(3);
    EXPECT_EQ(source.Run(&lines[0]), kFirst)
        << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
    const std::string today = TodayNoon();
    source.Sql(
        "UPDATE Demographics SET Exit_Date = '2013-06-01', Exit_Code = '02' WHERE "
        "ID_Number IN ('1001', '1003');\n"
        "UPDATE Attendance_By_Class SET Attendance_Code = 'T', Date_Changed = '" +
        today + "' WHERE ID_Number IN ('1001', '1003');\n" +
        "UPDATE Attendance_By_Class SET Attendance_Code = 'A', Date_Changed = '" + today +
        "' WHERE ID_Number = '1002';\n");
    EXPECT_EQ(source.Run(&lines[1]), kStays)
        << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
    source.Sql(
        "DELETE FROM Attendance_By_Class WHERE ID_Number = '1001' AND Absence_Date = "
        "'2012-09-05';\nUPDATE Attendance_By_Class SET Period_To = '03' WHERE ID_Number = "
        "'1003';\nUPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE ID_Number IN "
        "('1001', '1003');\n");
    EXPECT_EQ(source.Run(&lines[2]), kBack) << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
    const std::string logs = source.Logs();
    EXPECT_TRUE(Contains(logs,
                         "Attendance: dropped the waiting row of student 1001 on 2012-09-05, "
                         "AttPerRef 1, code T: the source no longer holds it."));
    EXPECT_TRUE(Contains(logs,
                         "Attendance: dropped the waiting row of student 1003 on 2012-10-08, "
                         "AttPerRef 4, code T: the source no longer holds it."));
    for (std::vector<std::string>& run : lines) {
      std::sort(run.begin(), run.end());
      for (const std::string& line : run) {
        const std::vector<std::string> fields = enginetest::SplitAtTabs(line);
        EXPECT_TRUE(fields.size() > 1 && !fields[1].empty()) << "a row without its date: " << line;
      }
    }
    if (reference.empty()) reference = lines;
    EXPECT_EQ(lines, reference);
  }
}

// A text that holds no day the run can tell stops the run on every
// database, before an update file could send its row without its date;
// the run after the source is mended sends the row with its day.
TEST(TextDateServerTest, AnUnreadableTextDateFailsTheRunOnEveryDatabase) {
  const Case kTextCases[] = {{"SQLite TEXT", Database::kSqlite, "TEXT"},
                             {"PostgreSQL text", Database::kPostgres, "text"},
                             {"MariaDB VARCHAR", Database::kMariaDb, "VARCHAR(10)"}};
  for (const Case& test : kTextCases) {
    SCOPED_TRACE(test.name);
    TestTempFolder temp;
    ASSERT_TRUE(temp.Ok());
    TextDateSource source(test.database, test.type, temp.Root());
    EXPECT_FALSE(source.Run().empty());
    source.Sql(
        "INSERT INTO Attendance_By_Class (School_Location, ID_Number, Absence_Date, "
        "Attendance_Code, Period, Period_From, Period_To, Excused_code, Date_Entered) "
        "VALUES ('101', '1002', '10/02/2012', 'A', '3', '3', '3', NULL, '" +
        TodayNoon() + "');\n");
    EXPECT_TRUE(source.Run().empty());
    EXPECT_NE(source.LastOutcome().code, 0);
    const char kLine[] =
        "The value \"10/02/2012\" of Absence_Date is no date the run can read (YYYY-MM-DD); the "
        "run stops so that no row goes out without its date.";
    EXPECT_TRUE(Contains(source.Logs(), kLine));
    EXPECT_TRUE(Contains(source.LastOutcome().out + source.LastOutcome().err, kLine))
        << source.LastOutcome().out << source.LastOutcome().err;
    source.Sql(
        "UPDATE Attendance_By_Class SET Absence_Date = '2012-10-02' WHERE Absence_Date = "
        "'10/02/2012';\n");
    EXPECT_EQ(source.Run(), (std::multiset<std::string>{"1002|10/02/2012|3|A"}))
        << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
  }
}

// Absence dates kept as texts in forms the database compares otherwise
// than the run reads them: a week's read of the check, bounded by
// 'YYYY-MM-DD' texts, misses some and gives another ('2012-09-1', read as
// the first, compares inside the week from the eighth). On every text
// column a returning student's waiting rows under them are all sent with
// their days, the rows deleted while away (one in a form the bounds miss)
// are dropped, and neither that run nor the next fails.
TEST(TextDateServerTest, ReturningStudentsRowsUnderTextsInAnyFormAreSentUnlessGone) {
  struct Row {
    const char* stored;  // Absence_Date
    const char* day;     // as sent
    const char* period;
  };
  const Row kRows[] = {{"2013-1-7", "01/07/2013", "31"},   {"2013-1-9", "01/09/2013", "32"},
                       {"2013/01/15", "01/15/2013", "33"}, {" 2012-09-05", "09/05/2012", "34"},
                       {"2012-9-5", "09/05/2012", "35"},   {"2012-09-1", "09/01/2012", "36"},
                       {"2012-09-08", "09/08/2012", "37"}, {"2013-05-20", "05/20/2013", "38"}};
  const char kGone[] = "('32', '38')";
  // VARCHAR(20): room for the text with a blank before its day.
  const Case kTextCases[] = {{"SQLite TEXT", Database::kSqlite, "TEXT"},
                             {"PostgreSQL text", Database::kPostgres, "text"},
                             {"PostgreSQL varchar", Database::kPostgres, "varchar(20)"},
                             {"MariaDB VARCHAR", Database::kMariaDb, "VARCHAR(20)"},
                             {"MariaDB TEXT", Database::kMariaDb, "TEXT"}};
  std::string values;
  std::string periods;
  for (const Row& row : kRows) {
    values += std::string(values.empty() ? "" : ", ") + "('101', '1001', '" + row.stored +
              "', 'A', '" + row.period + "', '" + row.period + "', '" + row.period +
              "', NULL, '2013-06-10 08:00:00')";
    periods += std::string(periods.empty() ? "(" : ", ") + "'" + row.period + "'";
  }
  periods += ")";
  // The rows of a run under the periods above; each line has its date.
  auto watched = [&kRows](TextDateSource& source) {
    std::vector<std::string> lines;
    std::multiset<std::string> rows;
    for (const std::string& row : source.Run(&lines)) {
      for (const Row& watch : kRows) {
        if (Contains(row, std::string("|") + watch.period + "|")) rows.insert(row);
      }
    }
    for (const std::string& line : lines) {
      const std::vector<std::string> fields = enginetest::SplitAtTabs(line);
      EXPECT_TRUE(fields.size() > 1 && !fields[1].empty()) << "a row without its date: " << line;
    }
    return rows;
  };
  std::multiset<std::string> sent;
  std::multiset<std::string> back;
  for (const Row& row : kRows) {
    sent.insert(std::string("1001|") + row.day + "|" + row.period + "|A");
    if (std::string(kGone).find(row.period) == std::string::npos) {
      back.insert(std::string("1001|") + row.day + "|" + row.period + "|M");
    }
  }
  for (const Case& test : kTextCases) {
    SCOPED_TRACE(test.name);
    TestTempFolder temp;
    ASSERT_TRUE(temp.Ok());
    TextDateSource source(test.database, test.type, temp.Root());
    source.Sql(
        "INSERT INTO Attendance_By_Class (School_Location, ID_Number, Absence_Date, "
        "Attendance_Code, Period, Period_From, Period_To, Excused_code, Date_Entered) VALUES " +
        values + ";\n");
    EXPECT_EQ(watched(source), sent) << "the fill reads every form as its day\n"
                                     << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
    source.Sql(
        "UPDATE Demographics SET Exit_Date = '2013-06-01', Exit_Code = '02' WHERE ID_Number = "
        "'1001';\nUPDATE Attendance_By_Class SET Attendance_Code = 'M', Date_Changed = '" +
        TodayNoon() + "' WHERE ID_Number = '1001' AND Period IN " + periods + ";\n");
    EXPECT_TRUE(watched(source).empty()) << "the changed rows wait";
    EXPECT_EQ(source.LastOutcome().code, 0);
    source.Sql(std::string("DELETE FROM Attendance_By_Class WHERE Period IN ") + kGone +
               ";\nUPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE ID_Number = "
               "'1001';\n");
    EXPECT_EQ(watched(source), back) << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
    // The weeks' reads find the row of 2012-09-08 alone; of the seven
    // doubted, the read without bounds finds all but the two gone.
    const std::string logs = source.Logs();
    for (const char* line :
         {"Attendance: the reads of their weeks lack 7 waiting rows of the returning students; "
          "the source is read once over every date.",
          "Attendance: dropped the waiting row of student 1001 on 2013-01-09, AttPerRef 32, code "
          "M: the source no longer holds it.",
          "Attendance: dropped the waiting row of student 1001 on 2013-05-20, AttPerRef 38, code "
          "M: the source no longer holds it.",
          "Attendance: of the 8 rows that waited for returning student 1001, the source no longer "
          "holds 2: dropped, not sent."}) {
      EXPECT_TRUE(Contains(logs, line)) << line;
    }
    EXPECT_TRUE(watched(source).empty());
    EXPECT_EQ(source.LastOutcome().code, 0) << source.LastOutcome().out << source.LastOutcome().err;
  }
}

// Rows of earlier years whose absence date holds no day the run keeps ("n/a",
// a text with more after its day, and 0001-01-01, a day before the calendar,
// in a text column as in a date one) are no rows the cache holds: the check
// of a returning student reads past them, in a week's read and in the read
// without bounds, and its waiting row goes out while the one deleted while
// away is dropped. A fresh row of 0001-01-01 the fill reads is left out as a
// row outside the school year, never sent without its day. No run fails,
// and the run after each is clean.
TEST(TextDateServerTest, RowsWithoutADayTheRunKeepsNeverStopTheReturningCheck) {
  struct DayCase {
    const char* name;
    Database database;
    const char* type;  // "" for the demo's DATE column
    bool text;         // a text column, which may hold a value that is no day
  };
  const DayCase kDayCases[] = {{"SQLite TEXT", Database::kSqlite, "TEXT", true},
                               {"PostgreSQL text", Database::kPostgres, "text", true},
                               {"MariaDB VARCHAR", Database::kMariaDb, "VARCHAR(20)", true},
                               {"SQLite DATE", Database::kSqlite, "", false},
                               {"PostgreSQL DATE", Database::kPostgres, "", false},
                               {"PostgreSQL timestamp", Database::kPostgres, "timestamp", false},
                               {"MariaDB DATE", Database::kMariaDb, "", false}};
  const char kInsert[] =
      "INSERT INTO Attendance_By_Class (School_Location, ID_Number, Absence_Date, "
      "Attendance_Code, Period, Period_From, Period_To, Excused_code, Date_Entered) VALUES ";
  const char kEarlyRow[] =
      "('101', '1001', '0001-01-01', 'A', '7', '7', '7', NULL, '2011-10-04 08:00:00')";
  // "2013-01-29 n/a" compares inside the week of the waiting rows of
  // 2013-01-29, the week the check reads first with one in it.
  const char kTextRows[] =
      ", ('101', '1002', 'n/a', 'A', '7', '7', '7', NULL, '2011-10-03 08:00:00'), "
      "('101', '1001', '2013-01-29 n/a', 'A', '7', '7', '7', NULL, '2011-10-05 08:00:00')";
  const char kSetAside[] =
      "Attendance: the check of the returning students leaves aside the source's rows whose "
      "Absence_Date holds no day, such as \"2013-01-29 n/a\": the cache holds none of them.";
  const char kEarly[] =
      "The value \"0001-01-01\" of Absence_Date is a day before 1600, the first year the run's "
      "calendar holds: its row is left out as a row outside the school year.";
  for (const DayCase& test : kDayCases) {
    SCOPED_TRACE(test.name);
    TestTempFolder temp;
    ASSERT_TRUE(temp.Ok());
    TextDateSource source(test.database, test.type, temp.Root());
    source.Sql(kInsert + std::string(kEarlyRow) + (test.text ? kTextRows : "") + ";\n");
    EXPECT_FALSE(source.Run().empty());
    EXPECT_EQ(source.LastOutcome().code, 0);
    source.Sql(
        "UPDATE Demographics SET Exit_Date = '2013-06-01', Exit_Code = '02' WHERE ID_Number = "
        "'1001';\nUPDATE Attendance_By_Class SET Attendance_Code = 'T', Date_Changed = '" +
        TodayNoon() + "' WHERE ID_Number = '1001' AND Period <> '7';\n");
    EXPECT_TRUE(source.Run().empty()) << "the changed rows wait";
    EXPECT_EQ(source.LastOutcome().code, 0);
    source.Sql(
        "DELETE FROM Attendance_By_Class WHERE ID_Number = '1001' AND Absence_Date = "
        "'2012-09-05';\nUPDATE Demographics SET Exit_Date = NULL, Exit_Code = NULL WHERE "
        "ID_Number = '1001';\n");
    EXPECT_EQ(source.Run(),
              (std::multiset<std::string>{"1001|01/29/2013|1|T", "1001|01/29/2013|2|T",
                                          "1001|01/29/2013|3|T", "1001|01/29/2013|4|T",
                                          "1001|01/29/2013|5|T", "1001|01/29/2013|6|T"}))
        << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
    std::string logs = source.Logs();
    EXPECT_TRUE(Contains(logs,
                         "Attendance: dropped the waiting row of student 1001 on 2012-09-05, "
                         "AttPerRef 1, code T: the source no longer holds it."))
        << logs;
    // A warning once a run, however many such rows the reads meet.
    const size_t undated = test.text ? 1 : 0;
    EXPECT_EQ(Count(logs, kSetAside), undated) << logs;
    EXPECT_EQ(Count(logs, kEarly), 1u);
    if (test.text) {
      EXPECT_TRUE(Contains(LineWith(logs, kSetAside), "Warning")) << LineWith(logs, kSetAside);
    }
    EXPECT_TRUE(Contains(LineWith(logs, kEarly), "Warning")) << LineWith(logs, kEarly);
    EXPECT_TRUE(source.Run().empty());
    EXPECT_EQ(source.LastOutcome().code, 0);

    source.Sql(kInsert + std::string("('101', '1002', '0001-01-01', 'A', '8', '8', '8', NULL, '") +
               TodayNoon() + "'), ('101', '1002', '2012-10-02', 'A', '8', '8', '8', NULL, '" +
               TodayNoon() + "');\n");
    EXPECT_EQ(source.Run(), (std::multiset<std::string>{"1002|10/02/2012|8|A"}))
        << source.LastOutcome().out << source.LastOutcome().err;
    EXPECT_EQ(source.LastOutcome().code, 0);
    logs = source.Logs();
    EXPECT_EQ(Count(logs, kEarly), 2u) << logs;
    EXPECT_EQ(Count(logs, kSetAside), undated);
    EXPECT_TRUE(source.Run().empty());
    EXPECT_EQ(source.LastOutcome().code, 0);
  }
}

}  // namespace
