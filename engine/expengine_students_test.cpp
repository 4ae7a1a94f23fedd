// Student inclusion and the row filters against the demo school over the
// SQLite ODBC driver, with the students of each case put in its place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/odbcfield.h"
#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xdate.h"
#include "testsupport/testtempfolder.h"

namespace {

using enginetest::Keys;
using enginetest::Pairs;
using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

// Only the columns the inclusion reads; every other column stays NULL.
std::string Students(const std::string& values) {
  return "DELETE FROM Demographics;"
         "INSERT INTO Demographics (ID_Number, School_Location, Current_Year_Active,"
         " Next_Year_Active, Exit_Date, Exit_Code) VALUES " +
         values + ";";
}

// Rows the filters are asked about, one per probe.
const char kProbeTable[] =
    "CREATE TABLE Probe (Seq INTEGER, ID_Number TEXT, Course_Number TEXT, Section TEXT,"
    " Term_No TEXT);";

class StudentInclusionTest : public DemoEngineTest {
 protected:
  std::unique_ptr<RecordingEngine> Engine(const std::string& variantSql,
                                          const char* inactiveDate = nullptr) {
    std::unique_ptr<RecordingEngine> engine = NewEngine(std::string(kProbeTable) + variantSql);
    engine->inactiveDate_ = InactiveDate(inactiveDate);
    // As a run sets it before the pass.
    engine->duplicateMarker_ = "XXX";
    return engine;
  }

  // Walks the Probe rows in order, binding the fields the filters read, and
  // gives what visit returns for each row.
  template <typename Visit>
  static Strings WalkProbes(RecordingEngine& engine, Visit visit) {
    Strings seen;
    engine.BeginTable("Probe", "");
    DataAccessTable* probe = engine.AddTable("", "Probe", "p", true);
    engine.studentNumberField_ = engine.AddField(probe, "ID_Number", true);
    engine.courseNumberField_ = engine.AddField(probe, "Course_Number", true);
    engine.sectionField_ = engine.AddField(probe, "Section", true);
    engine.termNumberField_ = engine.AddField(probe, "Term_No", true);
    engine.AddOrder(engine.AddField(probe, "Seq", true));
    engine.OpenTable(true);
    for (bool more = engine.GetFirstRecord(); more; more = engine.GetNextRecord()) {
      seen.push_back(visit(engine));
    }
    engine.FinishTable();
    return seen;
  }
};

// Activity flags are 0 for a student who attends. The inactive date of the
// cases that give one is 06/30/2012.
TEST_F(StudentInclusionTest, ActiveInactiveAndExitedStudents) {
  const std::string rows = Students(
      "('A1', '101', 0, 0, NULL, NULL),"          // attends
      "('A2', '101', 0, 1, NULL, NULL),"          // attends, leaves next year
      "('I1', '101', 1, 1, NULL, NULL),"          // inactive, no exit date
      "('I2', '101', 1, 0, NULL, NULL),"          // inactive, back next year
      "('X1', '101', 0, 0, '2012-07-01', NULL),"  // left after the inactive date
      "('X2', '101', 0, 0, '2012-06-30', NULL),"  // left on the inactive date
      "('X3', '101', 0, 0, '2012-06-30', '19'),"  // withdrawn with services
      "('X4', '101', 1, 0, '2012-07-01', '19'),"  // inactive, left after
      "('X5', '101', 1, 1, '2012-06-01', '19'),"  // inactive, left before
      "('O1', '102', 0, 0, NULL, NULL),"          // the other school
      "('N1', NULL, 0, 0, NULL, NULL),"           // no school
      "('L1', 'ALL', 0, 0, NULL, NULL)");         // every school
  struct Case {
    const char* name;
    const char* inactiveDate;
    Strings included;
  };
  const Case kCases[] = {
      {"no inactive date: attending students without an exit or with code 19",
       nullptr,
       {"A1", "A2", "L1", "N1", "X3"}},
      {"inactive date: also inactive students and those who left after it",
       "06/30/2012",
       {"A1", "A2", "I1", "I2", "L1", "N1", "X1", "X3", "X4"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Engine(rows, c.inactiveDate);
    engine->BuildStudentInclusion();
    EXPECT_EQ(Keys(engine->IncludedStudents()), c.included);
    // The value is the exit-date text: empty for a student who has not left.
    for (const auto& [id, exit] : Pairs(engine->IncludedStudents())) {
      EXPECT_EQ(exit.empty(), id[0] != 'X') << id;
    }
  }
}

// A record without a student number is no student: the pass skips it and
// counts what it skipped in one warning.
TEST_F(StudentInclusionTest, RecordsWithoutAStudentNumberAreSkippedWithOneWarning) {
  struct Case {
    const char* name;
    const char* rows;
    const char* warning;  // null: none
  };
  const Case kCases[] = {
      {"every record numbered", "('A1', '101', 0, 0, NULL, NULL)", nullptr},
      {"NULL, empty and blank numbers",
       "(NULL, '101', 0, 0, NULL, NULL), ('A1', '101', 0, 0, NULL, NULL),"
       " ('', '101', 0, 0, NULL, NULL), ('  ', NULL, 0, 0, NULL, NULL)",
       "Student records without an ID_Number skipped: 3"},
      {"only records the run reads count",
       "('', '101', 0, 0, NULL, NULL), ('A1', '101', 0, 0, NULL, NULL),"
       " (NULL, '102', 0, 0, NULL, NULL), (NULL, '101', 1, 1, NULL, NULL)",
       "Student records without an ID_Number skipped: 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Engine(Students(c.rows));
    engine->BuildStudentInclusion();
    EXPECT_EQ(Keys(engine->IncludedStudents()), Strings{"A1"});
    Strings warnings;
    for (const enginetest::LogLine& line : engine->logs) {
      if (line.level == 4 && line.method == "ExpEngine::BuildStudentInclusion") {
        warnings.push_back(line.message);
      }
    }
    EXPECT_EQ(warnings, c.warning ? Strings{c.warning} : Strings{});
  }
}

// A run reads the inactive date from its parameter by "mm/dd/yyyy"; one
// that does not read as a date is no inactive date.
TEST_F(StudentInclusionTest, TheRunTakesTheInactiveDateParameter) {
  struct Case {
    const char* inactiveDate;
    Strings included;
  };
  const Case kCases[] = {
      {"", {"A1", "X3"}},
      {"06/30/2012", {"A1", "I1", "X1", "X3"}},
      {"07/01/2012", {"A1", "I1", "X3"}},
      {"2012-06-30", {"A1", "X3"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.inactiveDate);
    std::unique_ptr<RecordingEngine> engine = Engine(Students(
        "('A1', '101', 0, 0, NULL, NULL), ('I1', '101', 1, 1, NULL, NULL),"
        " ('X1', '101', 0, 0, '2012-07-01', NULL), ('X3', '101', 0, 0, '2012-06-30', '19')"));
    TestTempFolder out;
    QMap<QString, QString> settings;
    settings.insert(QStringLiteral("path"), QString::fromStdString(out.Path("out")));
    settings.insert(QStringLiteral("dsn"), QString::fromLatin1(DemoSource::kDsn));
    settings.insert(QStringLiteral("user"), QString::fromLatin1(DemoSource::kUser));
    settings.insert(QStringLiteral("pwd"), QString::fromLatin1(DemoSource::kPassword));
    settings.insert(QStringLiteral("school"), QString::fromLatin1(DemoSource::kSchool));
    settings.insert(QStringLiteral("inactivedate"), QString::fromLatin1(c.inactiveDate));
    // Mode 0: the lists are built, no table is written.
    ASSERT_TRUE(engine->Execute(settings, 0));
    EXPECT_EQ(Keys(engine->IncludedStudents()), c.included);
  }
}

TEST_F(StudentInclusionTest, WithoutExitCodeOnlyStudentsWithoutExitDateAreKept) {
  const std::string sql =
      "DROP TABLE Demographics;"
      "CREATE TABLE Demographics (ID_Number TEXT, School_Location TEXT,"
      " Current_Year_Active INTEGER, Next_Year_Active INTEGER, Exit_Date DATE);"
      "INSERT INTO Demographics VALUES ('A1', '101', 0, 0, NULL),"
      " ('X1', '101', 0, 0, '2012-07-01'), ('X3', '101', 0, 0, '2012-06-30');";
  std::unique_ptr<RecordingEngine> engine = Engine(sql);
  engine->BuildStudentInclusion();
  EXPECT_EQ(Keys(engine->IncludedStudents()), (Strings{"A1"}));

  // Its connection goes before the data source it was opened on.
  engine.reset();
  engine = Engine(sql, "06/30/2012");
  engine->BuildStudentInclusion();
  EXPECT_EQ(Keys(engine->IncludedStudents()), (Strings{"A1", "X1"}));
}

TEST_F(StudentInclusionTest, ASecondRecordIsMappedOntoTheMainRecord) {
  struct Case {
    const char* name;
    const char* students;
    Strings included;
    const char* marker;
    // Probe student numbers, and what IsStudentKeyIncluded makes of each:
    // "-" for rejected, else the current student key.
    Strings probes;
    Strings seen;
  };
  const Case kCases[] = {
      {"main and second record",
       "('1234', '101', 0, 0, NULL, NULL), ('1234XXX', '101', 0, 0, NULL, NULL),"
       " ('77', '101', 1, 1, NULL, NULL)",
       {"1234"},
       "XXX",
       {"1234XXX", "1234", "77XXX", "999"},
       {"1234", "1234", "-", "-"}},
      {"another number sorts between them",
       "('1234', '101', 0, 0, NULL, NULL), ('12345', '101', 0, 0, NULL, NULL),"
       " ('1234XXX', '101', 0, 0, NULL, NULL)",
       {"1234", "12345", "1234XXX"},
       "",
       {"1234XXX", "12345XXX"},
       {"1234XXX", "-"}},
      {"a second record alone",
       "('1234XXX', '101', 0, 0, NULL, NULL)",
       {"1234XXX"},
       "",
       {"1234XXX", "1234"},
       {"1234XXX", "-"}},
      {"no student at all", "('1', '102', 0, 0, NULL, NULL)", {}, "", {"1"}, {"-"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string probes = "INSERT INTO Probe (Seq, ID_Number) VALUES ";
    for (size_t i = 0; i < c.probes.size(); ++i) {
      probes += (i > 0 ? ", (" : "(") + std::to_string(i) + ", '" + c.probes[i] + "')";
    }
    std::unique_ptr<RecordingEngine> engine = Engine(Students(c.students) + probes + ";");
    engine->BuildStudentInclusion();
    EXPECT_EQ(Keys(engine->IncludedStudents()), c.included);
    EXPECT_STREQ(engine->DuplicateMarker().Text(), c.marker);
    const Strings seen = WalkProbes(*engine, [](RecordingEngine& e) {
      return e.IsStudentKeyIncluded() ? std::string(e.CurrentStudentKey().Text())
                                      : std::string("-");
    });
    EXPECT_EQ(seen, c.seen);
  }
}

TEST_F(StudentInclusionTest, TheStudentFilterLooksUpTheStudentNumber) {
  std::unique_ptr<RecordingEngine> engine =
      Engine(Students("('1001', '101', 0, 0, NULL, NULL), ('1002', '101', 1, 1, NULL, NULL)") +
             "INSERT INTO Probe (Seq, ID_Number) VALUES (1, '1001'), (2, ' 1001 '),"
             " (3, '1002'), (4, '1001XXX'), (5, NULL);");
  engine->BuildStudentInclusion();
  const Strings seen = WalkProbes(*engine, [](RecordingEngine& e) {
    return std::string(e.IsStudentIncluded() ? "yes" : "no");
  });
  // The number is read trimmed; the student filter never maps a second
  // record.
  EXPECT_EQ(seen, (Strings{"yes", "yes", "no", "no", "no"}));
}

TEST_F(StudentInclusionTest, SectionsCollectedFromTheScheduleFilterTheSections) {
  std::unique_ptr<RecordingEngine> engine = Engine(
      "INSERT INTO Probe (Seq, Course_Number, Section) VALUES"
      " (1, 'ENG9', '1'), (2, 'ENG9', '1'), (3, 'BIO', NULL);");
  const Strings collected = WalkProbes(*engine, [](RecordingEngine& e) {
    return std::string(e.CollectSectionKey() ? "yes" : "no");
  });
  EXPECT_EQ(collected, (Strings{"yes", "yes", "yes"}));
  // An incomplete course-section key is collected as the empty key.
  EXPECT_EQ(Keys(engine->IncludedSections()), (Strings{"", "\"ENG9-1\""}));

  demo_->Apply(
      "DELETE FROM Probe; INSERT INTO Probe (Seq, Course_Number, Section) VALUES"
      " (1, 'ENG9', '1'), (2, 'ENG9', '2'), (3, '', '9');");
  const Strings seen = WalkProbes(*engine, [](RecordingEngine& e) {
    return std::string(e.IsSectionIncluded() ? "yes" : "no");
  });
  EXPECT_EQ(seen, (Strings{"yes", "no", "yes"}));
}

TEST_F(StudentInclusionTest, MarkingPeriodsOfTheTermList) {
  std::unique_ptr<RecordingEngine> engine =
      Engine("INSERT INTO Probe (Seq, Term_No) VALUES (1, '1'), (2, '3'), (3, '9'), (4, '');");
  engine->BuildTermList();
  const Strings seen = WalkProbes(*engine, [](RecordingEngine& e) {
    return std::string(e.IsMarkingPeriodIncluded() ? "yes" : "no");
  });
  EXPECT_EQ(seen, (Strings{"yes", "yes", "no", "no"}));
}

}  // namespace
