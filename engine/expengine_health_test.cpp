// The health-history export against the demo school over the SQLite ODBC
// driver, a lost connection on the scripted source, and a whole run.
#include <gtest/gtest.h>

#include <QMap>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xdate.h"
#include "foundation/xexception.h"
#include "platform/adoconstants.h"
#include "platform/adofake.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::FieldNames;
using enginetest::HeaderOf;
using enginetest::ProbeByNoRowSelect;
using enginetest::RecordingEngine;
using enginetest::Strings;

// Expected columns in file order; the comparisons with FieldNames check the order too. A data line
// carries the same six values split by five TABs, so an empty note leaves a TAB right before the
// line end.
const Strings kFieldNames = {"MedHistStdRef",  "MedHistKey",          "MedHistDate",
                             "MedHistTypeRef", "MedHistTypeCategory", "MedHistNote"};

// The demo school's two health-history files.
const char kDemoStandard[] =
    "1001\t0\t08/20/2012\tPhysical\tEXAM\t\r\n"
    "1001\t1\t05/15/1998\tDPT\tIMMUN\tDiptheria\r\n"
    "1001\t2\t07/14/1998\tDPT\tIMMUN\tDiptheria\r\n"
    "1001\t3\t09/16/1998\tDPT\tIMMUN\tDiptheria\r\n"
    "1001\t4\t06/15/1999\tDPT\tIMMUN\tDiptheria\r\n"
    "1001\t5\t08/20/2002\tDPT\tIMMUN\tDiptheria\r\n"
    "1001\t6\t08/18/2010\tTetanus\tIMMUN\t\r\n"
    "1001\t7\t05/15/1998\tPolio\tIMMUN\tOral Polio Vaccine\r\n"
    "1001\t8\t07/14/1998\tPolio\tIMMUN\tOral Polio Vaccine\r\n"
    "1001\t9\t06/15/1999\tPolio\tIMMUN\tOral Polio Vaccine\r\n"
    "1001\t10\t08/20/2002\tPolio\tIMMUN\tOral Polio Vaccine\r\n"
    "1001\t11\t03/15/1999\tM/M/R\tIMMUN\tMeasles/Mumps/Rubella Vaccine\r\n"
    "1001\t12\t08/20/2002\tM/M/R\tIMMUN\tMeasles/Mumps/Rubella Vaccine\r\n"
    "1001\t13\t05/15/1998\tHIB\tIMMUN\t\r\n"
    "1001\t14\t08/20/2012\tTB\tEXAM\tNegative\r\n"
    "1001\t15\t\tPOX\tIMMUN\tChicken Pox: Vaccinated\r\n"
    "1001\t16\t03/15/1998\tHEPB\tIMMUN\tHepatitis B\r\n"
    "1001\t17\t04/14/1998\tHEPB\tIMMUN\tHepatitis B\r\n"
    "1001\t18\t09/16/1998\tHEPB\tIMMUN\tHepatitis B\r\n"
    "1003\t0\t08/01/1997\tM/M/R\tIMMUN\tMeasles/Mumps/Rubella Vaccine\r\n"
    "1003\t1\t\tMeasles\tIMMUN\tHas had the Measles.\r\n"
    "1003\t2\t\tMedical\tEXAM\tMedical Status: Cleared for sports\r\n"
    "1003\t3\t09/12/2012\tTB\tEXAM\t\r\n"
    "1003\t4\t10/01/2012\tSCO\tEXAM\tScoliolsis P F: P\r\n";

// The keys start again at 0 for a new student: 1002 has 0 to 3, then 1005 has 0 and 1. An undated
// line keeps its empty third value, which shows as two TABs in a row. The two-table test reuses
// this text with one line of 1001 put in front.
const char kDemoRecords[] =
    "1002\t0\t07/11/2012\tDental\tEXAM\t\r\n"
    "1002\t1\t02/01/1998\tMumps\tIMMUN\tMumps Vaccine\r\n"
    "1002\t2\t05/05/1999\tLEAD\tEXAM\tNormal\r\n"
    "1002\t3\t09/20/2012\tSCO\tEXAM\tScoliolsis P F: F\r\n"
    "1005\t0\t\tDental\tEXAM\t\r\n"
    "1005\t1\t\tRubella\tIMMUN\tHas had Rubella.\r\n";

// Fixture for the tests on the demo school. They get an engine from Engine(), run
// CreateStudentHealthHistory on one or both tables, then compare the whole text of the data files
// through Standard() and Records().
class HealthHistoryTest : public DemoEngineTest {
 protected:
  // The engine as a run leaves it before its exports: connected to the demo
  // school changed by variantSql, its students included.
  RecordingEngine& Engine(const std::string& variantSql = std::string()) {
    // The connection goes before the data source it was opened on; each
    // engine starts on an empty folder.
    engine_.reset();
    // Several tests call Engine() in a loop. Without this, a data file of the case before could
    // satisfy the next comparison or show up in Entries(Out()).
    std::filesystem::remove_all(Out());
    engine_ = NewIncludingEngine(variantSql);
    return *engine_;
  }

  // The data file is named "Health_" plus the table name, so the table Health_Standard ends up in
  // Health_Health_Standard.yef.
  std::string Standard() const { return ReadFile(Out("Health_Health_Standard.yef"), kNoFile); }
  std::string Records() const { return ReadFile(Out("Health_Health_Records.yef"), kNoFile); }

  // Owns the engine that Engine() hands out by reference, so such a reference is dead after the
  // next call of Engine(). As a member of the derived class it is destroyed before the members of
  // the base fixture.
  std::unique_ptr<RecordingEngine> engine_;
};

// The demo's Health_Standard holds records of 1001 and 1003 (included), 1004
// (left this year) and 2001 (the other school); Health_Records holds 1002
// and 1005, both included.
TEST_F(HealthHistoryTest, TheDemoSchoolsHealthHistory) {
  // One engine runs both exports. No student of the demo is in both expected files, so the keys in
  // the second file still begin at 0.
  RecordingEngine& engine = Engine();
  engine.CreateStudentHealthHistory("Health_Standard");
  engine.CreateStudentHealthHistory("Health_Records");

  EXPECT_EQ(Standard(), kDemoStandard);
  EXPECT_EQ(Records(), kDemoRecords);

  for (const char* file : {"Health_Health_Standard.yef", "Health_Health_Records.yef"}) {
    const QelExpHeader* header = HeaderOf(engine, file);
    // ASSERT rather than EXPECT, because the next checks dereference the header and a null one
    // would crash the test.
    ASSERT_NE(header, nullptr) << file;
    EXPECT_STREQ(header->Title().Text(), "Student Health History");
    EXPECT_EQ(FieldNames(header), kFieldNames);
  }
  EXPECT_TRUE(engine.Logged(7, "Student Health History (Health_Standard)..."));
  EXPECT_TRUE(engine.Logged(7, "Student Health History (Health_Records)..."));
  // The expected names are in alphabetical order, not in the order of writing. Comparing the whole
  // list also proves that the exports leave no other file in the folder.
  EXPECT_EQ(Entries(Out()), (Strings{"Health_Health_Records.yef", "Health_Health_Standard.yef"}));
  // The columns and the student field belong to the finished query. They must be gone after an
  // export, or the next one on the same engine would start with leftovers of this one.
  EXPECT_EQ(engine.CurrentColumns().Count(), 0);
  EXPECT_EQ(engine.studentNumberField_, nullptr);
}

// The lines of one record of student 1001: each case fills some of the
// health columns (as "column, ..." and "value, ...") and gives the lines
// after "1001\t" + key + "\t".
TEST_F(HealthHistoryTest, TheLinesOfOneRecord) {
  // The two texts are pasted into an INSERT, so columns and values must match in number and order.
  // The lines stand in the order the export writes them, since their index becomes the key.
  struct Case {
    const char* name;
    const char* columns;
    const char* values;
    Strings lines;
    // Runs between the DELETE and the INSERT and is joined to them as it stands, so it must end
    // with a semicolon. A column dropped here must not be named in the case's columns.
    const char* setup = "";  // SQL run before the record goes in
  };
  // The order of lines is the export's, not that of the columns: Chicken_Pox is given before
  // Medical_Status, yet the medical line comes first. A status made of blanks counts as empty, so
  // Mumps_Status '  ' holds back the dated Mumps dose. In the case on line breaks, CR and LF
  // become one blank each, hence the two blanks before "in 2004", while the TAB is dropped.
  const Case kCases[] = {
      {"every health column empty", "Medical_Condition_1", "'Asthma'", {}},
      {"a DPT status with the first dose undated and the second dated",
       "Diphtheria_Tetanus_Status, Dpt_2",
       "'Complete', '2001-02-03'",
       {"\tDPT\tIMMUN\tDiptheria", "02/03/2001\tDPT\tIMMUN\tDiptheria"}},
      {"without the DPT status no DPT, tetanus or D/T line; M/M/R needs no status",
       "Dpt_1, Dpt_2, Tetanus_1, Dt_3, Meas_Mumps_Rubella_1, Mumps_Rubella_2",
       "'2001-01-01', '2001-02-02', '2001-03-03', '2001-04-04', '2001-05-05', '2001-06-06'",
       {"05/05/2001\tM/M/R\tIMMUN\tMeasles/Mumps/Rubella Vaccine",
        "06/06/2001\tM/R\tIMMUN\tMumps/Rubella Vaccine"}},
      {"the DPT status covers tetanus and D/T doses, which need their dates",
       "Diphtheria_Tetanus_Status, Tetanus_3, Dt_1, Dt_5",
       "'x', '2002-03-03', NULL, '2002-05-05'",
       {"\tDPT\tIMMUN\tDiptheria", "03/03/2002\tTetanus\tIMMUN\t",
        "05/05/2002\tD/T\tIMMUN\tDiptheria/Tetanus"}},
      {"each vaccine status covers its own doses only",
       "Oral_Polio_Status, Oral_Polio_7, Measles_1, Rubella_Status, Rubella_2, Mumps_Status, Mumps",
       "'x', '2003-07-07', '2003-01-01', 'x', '2003-02-02', '  ', '2003-03-03'",
       {"07/07/2003\tPolio\tIMMUN\tOral Polio Vaccine",
        "02/02/2003\tRubella\tIMMUN\tRubella Vaccine"}},
      {"had the disease: Y in any case, with blanks around; nothing else",
       "Measles_Dis_Y_N, Rub_Dis_Y_N, Mumps_Dis_Y_N",
       "' y ', 'Yes', 'Y'",
       {"\tMeasles\tIMMUN\tHas had the Measles.", "\tMumps\tIMMUN\tHas had the Mumps."}},
      {"had the disease: N and empty give no line",
       "Measles_Dis_Y_N, Rub_Dis_Y_N, Mumps_Dis_Y_N",
       "'N', '', NULL",
       {}},
      {"the medical status has no date, whatever dates the record holds",
       "Medical_Status, Last_Phys_Date",
       "' Cleared ', '2012-08-20'",
       {"08/20/2012\tPhysical\tEXAM\t", "\tMedical\tEXAM\tMedical Status: Cleared"}},
      {"a physical or dental status alone gives an undated line with no note",
       "Last_Phys_Status, Last_Dent_Status",
       "'Normal', 'Due'",
       {"\tPhysical\tEXAM\t", "\tDental\tEXAM\t"}},
      {"TB, lead and scoliosis lines need their dates, not their notes",
       "TB_2, TB_Reaction_3, Lead_Status, Scoliosis_3, Scoliosis_P_F",
       "'2012-09-12', 'Positive', 'High', '2012-10-10', 'P'",
       {"09/12/2012\tTB\tEXAM\t", "10/10/2012\tSCO\tEXAM\tScoliolsis P F: "}},
      {"dated TB, lead and scoliosis lines carry their notes",
       "TB_3, TB_Reaction_3, Lead_Test_Date, Lead_Status, Scoliosis, Scoliosis_P_F",
       "'2012-09-13', 'Negative', '2012-01-02', 'Normal', '2012-10-11', 'F'",
       {"09/13/2012\tTB\tEXAM\tNegative", "01/02/2012\tLEAD\tEXAM\tNormal",
        "10/11/2012\tSCO\tEXAM\tScoliolsis P F: F"}},
      {"HIB, chicken pox and hepatitis B",
       "HIB, Chicken_Pox, Hep_B_Date_2",
       "'1998-05-15', 'Had it', '1998-04-14'",
       {"05/15/1998\tHIB\tIMMUN\t", "\tPOX\tIMMUN\tChicken Pox: Had it",
        "04/14/1998\tHEPB\tIMMUN\tHepatitis B"}},
      {"a date column holding text gives no date",
       "Last_Phys_Date, Last_Dental_Exam, Last_Dent_Status, Diphtheria_Tetanus_Status, Dpt_1,"
       " Dpt_2, HIB",
       "'unknown', 'soon', 'Due', 'x', 'none', 'later', 'n/a'",
       {"\tDental\tEXAM\t", "\tDPT\tIMMUN\tDiptheria"}},
      {"line breaks and TABs inside values never split a line",
       "Chicken_Pox, Medical_Status",
       "'Had it' || char(13, 10) || 'in 2004', 'Cleared' || char(9) || ' for sports'",
       {"\tMedical\tEXAM\tMedical Status: Cleared for sports",
        "\tPOX\tIMMUN\tChicken Pox: Had it  in 2004"}},
      {"a missing status column closes its gate",
       "Dpt_2, Meas_Mumps_Rubella_3",
       "'2001-02-02', '2001-03-03'",
       {"03/03/2001\tM/M/R\tIMMUN\tMeasles/Mumps/Rubella Vaccine"},
       "ALTER TABLE Health_Standard DROP COLUMN Diphtheria_Tetanus_Status;"},
      {"missing date and note columns give no line or an empty note",
       "TB, Lead_Status",
       "'2012-09-12', 'High'",
       {"09/12/2012\tTB\tEXAM\t"},
       "ALTER TABLE Health_Standard DROP COLUMN TB_Reaction;"
       "ALTER TABLE Health_Standard DROP COLUMN Lead_Test_Date;"},
  };
  // A new engine and demo variant per case, so keys start at 0 again and a dropped column does not
  // carry over to the next case.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The DELETE comes first, so the inserted record of student 1001 is the only one in the table
    // and the whole file can be compared.
    RecordingEngine& engine = Engine(std::string("DELETE FROM Health_Standard;") + c.setup +
                                     "INSERT INTO Health_Standard (ID_Number, School_Location, " +
                                     c.columns + ") VALUES ('1001', '101', " + c.values + ");");
    engine.CreateStudentHealthHistory("Health_Standard");
    std::string expected;
    // Two lines give "1001", key 0 and "1001", key 1. A case without lines leaves the expected
    // text empty: the export must then write an empty file.
    for (size_t i = 0; i < c.lines.size(); ++i) {
      expected += "1001\t" + std::to_string(i) + "\t" + c.lines[i] + "\r\n";
    }
    EXPECT_EQ(Standard(), expected);
  }
}

// Of the seven records inserted, three give lines: the two of 1001, whose school is 'ALL' and
// NULL, and the one of 1005 at school 101. A record of another school is left out even when its
// student, here 1003, is included.
TEST_F(HealthHistoryTest, AStudentsKeysGoOnOverHisRecords) {
  RecordingEngine& engine = Engine(
      "DELETE FROM Health_Records;"
      "INSERT INTO Health_Records (ID_Number, School_Location, HIB, Chicken_Pox) VALUES"
      " ('1005', '101', '2005-05-05', NULL),"
      " ('1001', 'ALL', '2001-01-01', 'x'),"
      " ('1004', '101', '2004-04-04', NULL),"  // left this year
      " ('2001', '102', '2002-02-02', NULL),"  // the other school
      " ('1001', NULL, NULL, 'y'),"
      " ('1002XXX', '101', '2003-03-03', NULL),"  // the second record of 1002
      " ('1003', '102', '2003-03-03', NULL);");   // a record of another school
  engine.CreateStudentHealthHistory("Health_Records");
  const std::string text = Records();
  // The two records of 1001 come in either order; the second goes on
  // counting where the first stopped.
  const std::string tail = "1005\t0\t05/05/2005\tHIB\tIMMUN\t\r\n";
  // The record with HIB and chicken pox comes first and takes keys 0 and 1, so the record with 'y'
  // gets key 2.
  const std::string ab =
      "1001\t0\t01/01/2001\tHIB\tIMMUN\t\r\n"
      "1001\t1\t\tPOX\tIMMUN\tChicken Pox: x\r\n"
      "1001\t2\t\tPOX\tIMMUN\tChicken Pox: y\r\n";
  // The record with 'y' comes first and takes key 0, which moves the two lines of the other record
  // to keys 1 and 2.
  const std::string ba =
      "1001\t0\t\tPOX\tIMMUN\tChicken Pox: y\r\n"
      "1001\t1\t01/01/2001\tHIB\tIMMUN\t\r\n"
      "1001\t2\t\tPOX\tIMMUN\tChicken Pox: x\r\n";
  // The tail is fixed in both texts: 1005 was inserted first but must follow 1001. Comparing the
  // full text also proves that the four other records add nothing.
  EXPECT_TRUE(text == ab + tail || text == ba + tail) << text;
}

// Both tables are imported under one title, so a student's keys run on
// from one table into the other; a student keeps his keys when another
// school or an inactive record of his own also names him.
TEST_F(HealthHistoryTest, KeysRunOverBothTablesAndOtherRecordsAddNoLine) {
  struct Case {
    const char* name;
    const char* sql;
    std::string standard;
    std::string records;
  };
  // The last key of 1001 in the standard file is 18, so his line in the second table gets 19.
  // Student 1002 has no line in the first table and still starts at 0. The second case adds
  // student records only, so both files must equal the plain demo's.
  const Case kCases[] = {
      {"a record in each table: the second table goes on counting",
       "INSERT INTO Health_Records (ID_Number, School_Location, HIB)"
       " VALUES ('1001', '101', '2001-01-01');",
       kDemoStandard, std::string("1001\t19\t01/01/2001\tHIB\tIMMUN\t\r\n") + kDemoRecords},
      {"the student's other records repeat no line: another school's, an inactive one, "
       "and ones for every school or for none",
       "INSERT INTO Demographics (ID_Number, School_Location, Current_Year_Active,"
       " Next_Year_Active) VALUES ('1001', '102', 0, 0), ('1002', '102', 0, 0),"
       " ('1003', '101', 1, 1), ('1001', 'ALL', 0, 0), ('1002', NULL, 0, 0),"
       " ('1003', 'ALL', 0, 0), ('1003', NULL, 0, 0);",
       kDemoStandard, kDemoRecords},
  };
  // Both exports must run on the same engine and in this order, because the second one goes on
  // from the keys the first one gave out.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingEngine& engine = Engine(c.sql);
    engine.CreateStudentHealthHistory("Health_Standard");
    engine.CreateStudentHealthHistory("Health_Records");
    EXPECT_EQ(Standard(), c.standard);
    EXPECT_EQ(Records(), c.records);
  }
}

// A table that is not there counts as one without rows: the old data file is replaced by an empty
// one, and the header still lists the file with its columns.
TEST_F(HealthHistoryTest, AMissingHealthTableGivesAnEmptyFileAndTheRunGoesOn) {
  RecordingEngine& engine = Engine("DROP TABLE Health_Records;");
  // Puts an older file in place, so that the empty text read below proves it was overwritten and
  // not merely absent.
  WriteFile(Out("Health_Health_Records.yef"), "previous\r\n");
  engine.CreateStudentHealthHistory("Health_Records");
  EXPECT_EQ(Records(), "");
  EXPECT_EQ(FieldNames(HeaderOf(engine, "Health_Health_Records.yef")), kFieldNames);
  EXPECT_TRUE(engine.Logged(8, "Table does not exist : Health_Records"));
  EXPECT_EQ(Entries(Out()), Strings{"Health_Health_Records.yef"});
  EXPECT_EQ(engine.CurrentColumns().Count(), 0);

  // The next export starts from a clean query.
  engine.CreateStudentHealthHistory("Health_Standard");
  // The full demo text shows that nothing of the failed table lookup, such as its columns or
  // conditions, got into this query.
  EXPECT_EQ(Standard(), kDemoStandard);
}

// Unlike a table that does not exist, a table without its school or student column raises an
// XException. The export must raise it before it touches the data file.
TEST_F(HealthHistoryTest, AMissingRequiredColumnEndsTheRunAndKeepsThePreviousFile) {
  struct Case {
    const char* sql;
    const char* message;
  };
  const Case kCases[] = {
      {"ALTER TABLE Health_Records DROP COLUMN School_Location;",
       "Required Field does not exist : School_Location in table Health_Records"},
      {"ALTER TABLE Health_Records DROP COLUMN ID_Number;",
       "Required Field does not exist : ID_Number in table Health_Records"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    RecordingEngine& engine = Engine(c.sql);
    // Written after Engine(), which empties the folder.
    WriteFile(Out("Health_Health_Records.yef"), "previous\r\n");
    try {
      engine.CreateStudentHealthHistory("Health_Records");
      // Reached when no exception came. It records the failure without leaving the loop, so the
      // file checks below and the next case still run.
      ADD_FAILURE() << "the export went on";
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The old text proves that the file was neither emptied nor replaced, and the list of entries
    // that no half-written file stays beside it.
    EXPECT_EQ(Records(), "previous\r\n");
    EXPECT_EQ(Entries(Out()), Strings{"Health_Health_Records.yef"});
  }
}

// The key is the counter's value before it is raised: from 9 the calls give "9" and "10" and leave
// 11. Starting at 9 also covers the step to two digits.
TEST(NextHealthKeyTest, CountsInDecimalFromTheCounter) {
  // The using-declaration makes the inherited counter public in Probe, so the test can set it
  // without running an export.
  struct Probe : ExpEngine {
    using ExpEngine::healthKeyCounter_;
  } engine;
  engine.healthKeyCounter_ = 9;
  EXPECT_STREQ(engine.NextHealthKey().Text(), "9");
  EXPECT_STREQ(engine.NextHealthKey().Text(), "10");
  EXPECT_EQ(engine.healthKeyCounter_, 11);
}

// A connection that drops while the health table is read: the table is
// skipped like any other export's and its previous data file stays.
TEST(HealthLostConnectionTest, TheLostTableKeepsItsFile) {
  AdoFakeSource source;
  // The factory holds a reference to the local source, so it must be taken out again before the
  // source goes out of scope.
  AdoSetConnectionFactory([&source] { return source.CreateConnection(); });
  ProbeByNoRowSelect(source);
  // Scripts the loss for the query that reads the health table; opening the connection beforehand
  // is not affected.
  source.AddResult("FROM Health_Records", AdoFakeLostConnection(), 1);
  TestTempFolder out;
  {
    // The engine lives in an inner block, so it is destroyed while the factory and the source it
    // connected through still exist.
    RecordingEngine engine;
    ASSERT_TRUE(engine.SetYDEFolder(QString::fromStdString(out.Path("out"))));
    WriteFile(out.Path("out/Health_Health_Records.yef"), "previous\r\n");
    engine.OpenConnection("Fake", "", "");
    engine.CreateStudentHealthHistory("Health_Records");

    // A lost link is not an empty table: the file keeps its old text here, whereas a table that
    // does not exist leaves an empty file.
    EXPECT_EQ(ReadFile(out.Path("out/Health_Health_Records.yef"), kNoFile), "previous\r\n");
    EXPECT_EQ(Entries(out.Path("out")), Strings{"Health_Health_Records.yef"});
    // ASSERT, because the next check reads entry 0 of this list.
    ASSERT_EQ(engine.SkippedTables().Count(), 1);
    // The list records the name of the data file, not that of the table. Its entries have to be
    // cast to XString before their text can be read.
    EXPECT_STREQ(static_cast<const XString*>(engine.SkippedTables().At(0))->Text(),
                 "Health_Health_Records.yef");
    EXPECT_TRUE(engine.Logged(4,
                              "Skipped Student Health History after a lost connection; the "
                              "previous Health_Health_Records.yef is kept."));
    // The skipped export must clear its query just as a finished one does.
    EXPECT_EQ(engine.CurrentColumns().Count(), 0);
  }
  // Removes the lambda before its captured source is destroyed, so that a later test cannot
  // connect through a dead reference.
  AdoSetConnectionFactory(nullptr);
}

// A whole run writes both health files, the medical files after them, and
// names all four in the header file.
TEST_F(HealthHistoryTest, ARunWritesTheHealthAndMedicalTables) {
  // This test does not go through Engine(), so it sets up the data source itself. The fixture owns
  // it, and it therefore outlives the local engine.
  demo_ = std::make_unique<DemoSource>();
  RecordingEngine engine;
  // The run gets its folder, login and school from these settings. The name of the header file
  // read below comes from appShortName_.
  QMap<QString, QString> settings;
  settings.insert(QStringLiteral("path"), QString::fromStdString(Out()));
  settings.insert(QStringLiteral("dsn"), QString::fromLatin1(DemoSource::kDsn));
  settings.insert(QStringLiteral("user"), QString::fromLatin1(DemoSource::kUser));
  settings.insert(QStringLiteral("pwd"), QString::fromLatin1(DemoSource::kPassword));
  settings.insert(QStringLiteral("school"), QString::fromLatin1(DemoSource::kSchool));
  settings.insert(QStringLiteral("appShortName_"), QStringLiteral("Brennix"));
  ASSERT_TRUE(engine.Execute(settings, 1));

  // The same texts as from the direct calls, so the steps a run takes before these exports must
  // not use up any keys.
  EXPECT_EQ(Standard(), kDemoStandard);
  EXPECT_EQ(Records(), kDemoRecords);
  // rfind with position 0 finds a match at the very start or none, so this checks the first line
  // and leaves the rest of the file open.
  EXPECT_EQ(ReadFile(Out("StuMedCond.yef"), kNoFile).rfind("1001\tAsthma\t\t\r\n", 0), 0u);
  EXPECT_EQ(
      ReadFile(Out("MedicalNotes.yef"), kNoFile).rfind("1001\tMedAlert\tALERT\tAsthma\r\n", 0), 0u);
  const std::string header = ReadFile(Out("Brennix.YDE"), kNoFile);
  // In the header a table shows as a "//" line with its title, followed by its column names split
  // by TABs; the data files are named in quotes.
  for (const char* part :
       {"// Student Health History\r\nMedHistStdRef\tMedHistKey\tMedHistDate\tMedHistTypeRef"
        "\tMedHistTypeCategory\tMedHistNote\r\n",
        "// Student Medical Conditions\r\nMedConditStdRef\tMedConditTypeRef\tMedConditSeverity"
        "\tMedConditNote\r\n",
        "// Student Medical Notes\r\n", "\"Health_Health_Standard.yef\"",
        "\"Health_Health_Records.yef\"", "\"StuMedCond.yef\"", "\"MedicalNotes.yef\""}) {
    EXPECT_NE(header.find(part), std::string::npos) << part;
  }
  // The health tables come first, in the order the run writes them.
  EXPECT_LT(header.find("\"Health_Health_Standard.yef\""),
            header.find("\"Health_Health_Records.yef\""));
  EXPECT_LT(header.find("\"Health_Health_Records.yef\""), header.find("\"StuMedCond.yef\""));
  EXPECT_LT(header.find("\"StuMedCond.yef\""), header.find("\"MedicalNotes.yef\""));
}

}  // namespace
