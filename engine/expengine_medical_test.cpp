// The medical-note and medical-condition exports against the demo school
// over the SQLite ODBC driver, and a lost connection on the scripted source.
#include <gtest/gtest.h>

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

// Compares the text and field names of the notes and conditions files with what a given source
// must yield. Most tests get an engine from Engine(), with its students already included, and call
// the exports directly; the exports rely on that inclusion. Two kinds of failure are kept apart: a
// missing table or required column throws out of the export, while a dropped connection is noted
// and the next export goes on. Both leave the previous file as it was. The names below are looked
// up in the header, since the data files have no line of names.
const Strings kFieldNames = {"MedConditStdRef", "MedConditTypeRef", "MedConditSeverity",
                             "MedConditNote"};

// Clears every note of the demo's students, so a case sets only its own.
const char kNoNotes[] =
    "UPDATE Demographics SET Medical_Alert_1__MA = NULL, Medical_Alert_2__MA = NULL,"
    " Medical_Alert_3__MA = NULL, Medical_Alert_Notes = NULL, Health_Comments = NULL;"
    "DELETE FROM Health_Standard;";

// Engine() returns a reference to what engine_ owns, so a further call ends the life of the engine
// an earlier call returned.
class MedicalExportTest : public DemoEngineTest {
 protected:
  // The engine as a run leaves it before its exports: connected to the demo
  // school changed by variantSql, its students included.
  RecordingEngine& Engine(const std::string& variantSql = std::string(),
                          const char* inactiveDate = nullptr) {
    // The connection goes before the data source it was opened on; each
    // engine starts on an empty folder.
    engine_.reset();
    std::filesystem::remove_all(Out());
    engine_ = NewIncludingEngine(variantSql, inactiveDate);
    return *engine_;
  }

  std::string Notes() const { return ReadFile(Out("MedicalNotes.yef"), kNoFile); }
  std::string Conditions() const { return ReadFile(Out("StuMedCond.yef"), kNoFile); }

  // A member of this class is destroyed before the members of its base DemoEngineTest, so the
  // connection goes before demo_ does.
  std::unique_ptr<RecordingEngine> engine_;
};

// Students 1001, 1002, 1003 and 1005 attend; 1004 left this year and keeps
// his alert and condition out of the files, as does 2001 of the other school.
TEST_F(MedicalExportTest, TheDemoSchoolsNotesAndConditions) {
  RecordingEngine& engine = Engine();
  engine.CreateStudentMedicalConditions();
  engine.CreateStudentMedicalNotes();

  // A student's lines follow the order of the export's column table, and an empty column leaves no
  // gap: 1003 has two alerts and a comment, so three lines.
  EXPECT_EQ(Notes(),
            "1001\tMedAlert\tALERT\tAsthma\r\n"
            "1001\tNote\tNORMAL\tInhaler kept in the nurse's office.\r\n"
            "1003\tMedAlert\tALERT\tSevere peanut allergy\r\n"
            "1003\tMedAlert\tALERT\tCarries an EpiPen\r\n"
            "1003\tComment\tNORMAL\tAnnual check due in May.\r\n");
  // A Medical_Condition value stands in the type field with severity and note empty, hence the two
  // TABs at the end. The other three columns have a fixed type and put their value last.
  EXPECT_EQ(Conditions(),
            "1001\tAsthma\t\t\r\n"
            "1001\tMedical Notes\t\tUses an inhaler before sports.\r\n"
            "1001\tComplete\t\tY\r\n"
            "1003\tPeanut allergy\t\t\r\n"
            "1003\tEczema\t\t\r\n"
            "1003\tMedical Exemption\t\tM\r\n");

  const QelExpHeader* notes = HeaderOf(engine, "MedicalNotes.yef");
  const QelExpHeader* conditions = HeaderOf(engine, "StuMedCond.yef");
  ASSERT_NE(notes, nullptr);
  ASSERT_NE(conditions, nullptr);
  EXPECT_STREQ(notes->Title().Text(), "Student Medical Notes");
  EXPECT_STREQ(conditions->Title().Text(), "Student Medical Conditions");
  EXPECT_EQ(FieldNames(notes), kFieldNames);
  EXPECT_EQ(FieldNames(conditions), kFieldNames);
  EXPECT_TRUE(engine.Logged(7, "Reading Medical Notes..."));
  EXPECT_TRUE(engine.Logged(7, "Student Medical Conditions..."));
  // Only the finished files are left: no temporary file, no column list.
  EXPECT_EQ(Entries(Out()), (Strings{"MedicalNotes.yef", "StuMedCond.yef"}));
  // The column list and studentNumberField_ are shared by the exports; once an export is finished,
  // nothing of its query may be left for the next one to pick up.
  EXPECT_EQ(engine.CurrentColumns().Count(), 0);
  EXPECT_EQ(engine.studentNumberField_, nullptr);
}

// char(9) is a TAB, char(13, 10) a line break inside a value.
TEST_F(MedicalExportTest, NoteValues) {
  // log stays null in the rows that leave it out, and the log check is then skipped.
  struct Case {
    const char* name;
    std::string sql;
    const char* notes;
    const char* log = nullptr;  // a level-8 line the export logs
  };
  // Cleaning differs by character: a TAB is removed, so Bee, TAB, sting becomes Beesting, while
  // carriage return and line feed each become a blank, which gives the two blanks in the Inhaler
  // line. In the order case the copy of 1001 goes in at the end and the old row is deleted, so
  // 1003 is read first. In the last case 1001 has two records in scope and 1003 three; the ranking
  // picks the one of school 101 for each, otherwise the 'every' and 'none' alerts would add lines.
  const Case kCases[] = {
      {"all five columns filled give five lines in column order",
       "UPDATE Demographics SET Health_Comments = 'e', Medical_Alert_Notes = 'd',"
       " Medical_Alert_3__MA = 'c', Medical_Alert_2__MA = 'b', Medical_Alert_1__MA = 'a'"
       " WHERE ID_Number = '1001';",
       "1001\tMedAlert\tALERT\ta\r\n"
       "1001\tMedAlert\tALERT\tb\r\n"
       "1001\tMedAlert\tALERT\tc\r\n"
       "1001\tNote\tNORMAL\td\r\n"
       "1001\tComment\tNORMAL\te\r\n"},
      {"empty, blank and TAB-only values give no line",
       "UPDATE Demographics SET Medical_Alert_1__MA = '', Medical_Alert_2__MA = '   ',"
       " Medical_Alert_3__MA = char(9), Medical_Alert_Notes = ' ' || char(9) || ' ',"
       " Health_Comments = 'kept' WHERE ID_Number = '1001';",
       "1001\tComment\tNORMAL\tkept\r\n"},
      {"blanks around a value and TABs inside it go",
       "UPDATE Demographics SET Medical_Alert_1__MA = '  Bee' || char(9) || 'sting  '"
       " WHERE ID_Number = '1003';",
       "1003\tMedAlert\tALERT\tBeesting\r\n"},
      {"a line break inside a value never splits the line",
       "UPDATE Demographics SET Medical_Alert_Notes = 'Inhaler' || char(13, 10) || 'at school'"
       " WHERE ID_Number = '1003';",
       "1003\tNote\tNORMAL\tInhaler  at school\r\n"},
      {"students left out of the run give no line, whatever their notes",
       "UPDATE Demographics SET Medical_Alert_1__MA = 'x'"
       " WHERE ID_Number IN ('1004', '1006', '1007', '2001');",
       ""},
      {"a missing note column leaves the other lines",
       "ALTER TABLE Demographics DROP COLUMN Health_Comments;"
       "UPDATE Demographics SET Medical_Alert_3__MA = 'c', Medical_Alert_Notes = 'd'"
       " WHERE ID_Number = '1001';",
       "1001\tMedAlert\tALERT\tc\r\n"
       "1001\tNote\tNORMAL\td\r\n",
       "Field does not exist : Health_Comments in table Demographics"},
      {"records in the source's order, not sorted by student",
       "UPDATE Demographics SET Medical_Alert_1__MA = 'a' WHERE ID_Number IN ('1001', '1003');"
       "INSERT INTO Demographics SELECT * FROM Demographics WHERE ID_Number = '1001';"
       "DELETE FROM Demographics WHERE rowid ="
       " (SELECT MIN(rowid) FROM Demographics WHERE ID_Number = '1001');",
       "1003\tMedAlert\tALERT\ta\r\n"
       "1001\tMedAlert\tALERT\ta\r\n"},
      {"a student's second record for every school or none: the school's own gives the notes",
       "INSERT INTO Demographics (ID_Number, School_Location, Current_Year_Active,"
       " Next_Year_Active, Medical_Alert_1__MA) VALUES ('1001', 'ALL', 0, 0, 'every'),"
       " ('1003', NULL, 0, 0, 'none'), ('1003', 'ALL', 0, 0, 'every');"
       "UPDATE Demographics SET Medical_Alert_1__MA = 'own' WHERE School_Location = '101'"
       " AND ID_Number IN ('1001', '1003');",
       "1001\tMedAlert\tALERT\town\r\n"
       "1003\tMedAlert\tALERT\town\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingEngine& engine = Engine(kNoNotes + c.sql);
    engine.CreateStudentMedicalNotes();
    EXPECT_EQ(Notes(), c.notes);
    EXPECT_EQ(FieldNames(HeaderOf(engine, "MedicalNotes.yef")), kFieldNames);
    // A note column is optional: its absence is logged and the export goes on without its line.
    if (c.log != nullptr) {
      EXPECT_TRUE(engine.Logged(8, c.log));
    }
  }
}

TEST_F(MedicalExportTest, ConditionValues) {
  // Start of an INSERT for all eight condition columns. A row appended to it needs ten values:
  // student, school, five conditions, then Notes, Complete and Exemption_M_P.
  const char kAllEight[] =
      "INSERT INTO Health_Standard (ID_Number, School_Location, Medical_Condition_1,"
      " Medical_Condition_2, Medical_Condition_3, Medical_Condition_4, Medical_Condition_5,"
      " Notes, Complete, Exemption_M_P) VALUES ";
  struct Case {
    const char* name;
    std::string sql;
    const char* conditions;
  };
  // Conditions are sorted by student, unlike the notes: rows inserted as 1005, 1001, 1003 come out
  // as 1001, 1003, 1005. Records with school 'ALL' or NULL are in scope. In the case of repeated
  // records 1001 gets three more Demographics rows but has one health record; the export does not
  // join the two tables, so c1 appears once.
  const Case kCases[] = {
      {"all eight columns filled give eight lines in column order",
       std::string(kAllEight) + "('1001', '101', 'c1', 'c2', 'c3', 'c4', 'c5', 'n', 'Y', 'M');",
       "1001\tc1\t\t\r\n"
       "1001\tc2\t\t\r\n"
       "1001\tc3\t\t\r\n"
       "1001\tc4\t\t\r\n"
       "1001\tc5\t\t\r\n"
       "1001\tMedical Notes\t\tn\r\n"
       "1001\tComplete\t\tY\r\n"
       "1001\tMedical Exemption\t\tM\r\n"},
      {"records grouped by ascending student; blank values give no line",
       std::string(kAllEight) +
           "('1005', '101', 'late', NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
           " ('1001', 'ALL', '  first  ', ' ', NULL, '', NULL, char(9), NULL, NULL),"
           " ('1003', NULL, NULL, NULL, NULL, NULL, NULL, 'a' || char(9) || 'b', NULL, NULL);",
       "1001\tfirst\t\t\r\n"
       "1003\tMedical Notes\t\tab\r\n"
       "1005\tlate\t\t\r\n"},
      {"another school's record and a student left out give no line",
       std::string(kAllEight) + "('1001', '102', 'x', NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                                " ('1004', '101', 'x', NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                                " ('9999', '101', 'x', NULL, NULL, NULL, NULL, NULL, NULL, NULL);",
       ""},
      {"the student's other records repeat no line: another school's, an inactive one, "
       "and ones for every school or for none",
       std::string(kAllEight) +
           "('1001', '101', 'c1', NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
           " ('1003', '101', 'c3', NULL, NULL, NULL, NULL, NULL, NULL, 'M');"
           "INSERT INTO Demographics (ID_Number, School_Location, Current_Year_Active,"
           " Next_Year_Active) VALUES ('1001', '102', 0, 0), ('1001', '101', 1, 1),"
           " ('1001', 'ALL', 0, 0), ('1003', NULL, 0, 0), ('1003', 'ALL', 0, 0);",
       "1001\tc1\t\t\r\n"
       "1003\tc3\t\t\r\n"
       "1003\tMedical Exemption\t\tM\r\n"},
      {"missing condition columns leave the other lines",
       "ALTER TABLE Health_Standard DROP COLUMN Medical_Condition_2;"
       "ALTER TABLE Health_Standard DROP COLUMN Complete;"
       "INSERT INTO Health_Standard (ID_Number, School_Location, Medical_Condition_1,"
       " Medical_Condition_3, Exemption_M_P) VALUES ('1001', '101', 'c1', 'c3', 'P');",
       "1001\tc1\t\t\r\n"
       "1001\tc3\t\t\r\n"
       "1001\tMedical Exemption\t\tP\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingEngine& engine = Engine(kNoNotes + c.sql);
    engine.CreateStudentMedicalConditions();
    EXPECT_EQ(Conditions(), c.conditions);
  }
}

// Student 1006 is inactive this year and back next year: only a run with an
// inactive date reads and includes him.
TEST_F(MedicalExportTest, AnInactiveDateAlsoReadsInactiveRecords) {
  // 1001 is the control, included in both cases. The health record of 1006 is inserted first, so
  // his place after 1001 in the conditions comes from the sort.
  const std::string sql =
      std::string(kNoNotes) +
      "UPDATE Demographics SET Medical_Alert_1__MA = 'a'"
      " WHERE ID_Number IN ('1001', '1006');"
      "INSERT INTO Health_Standard (ID_Number, School_Location,"
      " Medical_Condition_1) VALUES ('1006', '101', 'c'), ('1001', '101', 'c');";
  struct Case {
    const char* inactiveDate;
    const char* notes;
    const char* conditions;
  };
  // Without a date 1006 is missing from both files. His health record is in the school's scope
  // even then; it is the inclusion list that keeps him out.
  const Case kCases[] = {
      {nullptr, "1001\tMedAlert\tALERT\ta\r\n", "1001\tc\t\t\r\n"},
      {"06/30/2012", "1001\tMedAlert\tALERT\ta\r\n1006\tMedAlert\tALERT\ta\r\n",
       "1001\tc\t\t\r\n1006\tc\t\t\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.inactiveDate ? c.inactiveDate : "no inactive date");
    RecordingEngine& engine = Engine(sql, c.inactiveDate);
    engine.CreateStudentMedicalConditions();
    engine.CreateStudentMedicalNotes();
    EXPECT_EQ(Notes(), c.notes);
    EXPECT_EQ(Conditions(), c.conditions);
  }
}

TEST_F(MedicalExportTest, WithoutRecordsBothFilesAreEmptyAndKeepTheirNames) {
  RecordingEngine& engine = Engine(kNoNotes);
  // Written after Engine(), which empties the folder. With text in both files beforehand, an empty
  // result shows that the exports replaced them.
  WriteFile(Out("MedicalNotes.yef"), "previous notes\r\n");
  WriteFile(Out("StuMedCond.yef"), "previous conditions\r\n");
  engine.CreateStudentMedicalConditions();
  engine.CreateStudentMedicalNotes();
  // An export whose query opens reaches its commit even when no line was written, so the result is
  // an empty file, not the previous one.
  EXPECT_EQ(Notes(), "");
  EXPECT_EQ(Conditions(), "");
  EXPECT_EQ(FieldNames(HeaderOf(engine, "MedicalNotes.yef")), kFieldNames);
  EXPECT_EQ(FieldNames(HeaderOf(engine, "StuMedCond.yef")), kFieldNames);
}

// A failed export ends the run and leaves the previous data file whole.
TEST_F(MedicalExportTest, AMissingTableOrRequiredColumnEndsTheRunAndKeepsThePreviousFile) {
  struct Case {
    const char* name;
    const char* sql;
    bool notes;  // which export is run
    const char* message;
  };
  // These sources are required and throw, in contrast to the note and condition columns, whose
  // loss costs just their own lines.
  const Case kCases[] = {
      {"no Health_Standard", "DROP TABLE Health_Standard;", false,
       "Table does not exist : Health_Standard ([SQLite]no such table: Health_Standard (1))"},
      {"no ID_Number in Health_Standard", "ALTER TABLE Health_Standard DROP COLUMN ID_Number;",
       false, "Required Field does not exist : ID_Number in table Health_Standard"},
      {"no Next_Year_Active", "ALTER TABLE Demographics DROP COLUMN Next_Year_Active;", true,
       "Required Field does not exist : Next_Year_Active in table Demographics"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The inclusion pass does not read Next_Year_Active of a variant that
    // lacks it: the column goes after the pass.
    const bool afterPass = c.notes;
    // In the notes case the engine starts on the unchanged demo, so its students are included
    // before the column is dropped and the failure comes from the export itself.
    RecordingEngine& engine = Engine(afterPass ? "" : c.sql);
    if (afterPass) {
      demo_->Apply(c.sql);
      // A connection keeps what its probes found; the changed source is a new one.
      engine.Connect(DemoSource::kDsn);
    }
    const char* file = c.notes ? "MedicalNotes.yef" : "StuMedCond.yef";
    WriteFile(Out(file), "previous\r\n");
    try {
      if (c.notes) {
        engine.CreateStudentMedicalNotes();
      } else {
        engine.CreateStudentMedicalConditions();
      }
      ADD_FAILURE() << "the export went on";
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The export creates its AtomicFile before it describes the query, so at the throw that object
    // exists uncommitted. Unwinding destroys it without a Commit: the old text has to stay and the
    // folder must hold no temporary file.
    EXPECT_EQ(ReadFile(Out(file), kNoFile), "previous\r\n");
    EXPECT_EQ(Entries(Out()), Strings{file});
  }
}

// A connection that drops while an export reads its table: the table is
// skipped like any other export's, its previous data file stays, and the
// next export is read on a new connection.
class MedicalLostConnectionTest : public ::testing::Test {
 protected:
  // source_ is constructed before this body runs, so the factory can hand out its connections from
  // here on. The lambda captures this, which ties it to the fixture's life.
  MedicalLostConnectionTest() {
    AdoSetConnectionFactory([this] { return source_.CreateConnection(); });
    ProbeByNoRowSelect(source_);
  }
  // Takes the factory away while source_ still exists. The setting is not part of the fixture, and
  // a later connection would otherwise call into a destroyed object.
  ~MedicalLostConnectionTest() override { AdoSetConnectionFactory(nullptr); }

  AdoFakeSource source_;
  TestTempFolder out_;
};

TEST_F(MedicalLostConnectionTest, TheLostTableKeepsItsFileAndTheNextIsWritten) {
  source_.AddResult("FROM Health_Standard", AdoFakeLostConnection(), 1);
  // The row carries an alert, so it would give a line if 1001 were included. No inclusion pass
  // runs here, and Asthma must not reach the file.
  source_.AddResult("FROM Demographics",
                    AdoFakeResult({{"School_Location", adVarWChar},
                                   {"Current_Year_Active", adVarWChar},
                                   {"Next_Year_Active", adVarWChar},
                                   {"ID_Number", adVarWChar},
                                   {"Medical_Alert_1__MA", adVarWChar}},
                                  {{AdoVariant::FromText("101"), AdoVariant::FromText("0"),
                                    AdoVariant::FromText("0"), AdoVariant::FromText("1001"),
                                    AdoVariant::FromText("Asthma")}}));
  RecordingEngine engine;
  ASSERT_TRUE(engine.SetYDEFolder(QString::fromStdString(out_.Path("out"))));
  WriteFile(out_.Path("out/StuMedCond.yef"), "previous conditions\r\n");
  WriteFile(out_.Path("out/MedicalNotes.yef"), "previous notes\r\n");
  engine.OpenConnection("Fake", "", "");

  // Has to return normally. With the table not opened, the read loop and the commit are skipped,
  // but FinishTable still runs before the next export begins its own table.
  engine.CreateStudentMedicalConditions();
  // Nobody is included in this run: the notes file is rewritten empty.
  engine.CreateStudentMedicalNotes();

  // The two files show the two outcomes: the old conditions text means there was no commit, and
  // the empty notes file means that the second query was opened and its file committed, since the
  // old text is gone.
  EXPECT_EQ(ReadFile(out_.Path("out/StuMedCond.yef"), kNoFile), "previous conditions\r\n");
  EXPECT_EQ(ReadFile(out_.Path("out/MedicalNotes.yef"), kNoFile), "");
  // The count is asserted first because At(0) needs an entry. The list holds the data file's name,
  // not the export's title.
  ASSERT_EQ(engine.SkippedTables().Count(), 1);
  EXPECT_STREQ(static_cast<const XString*>(engine.SkippedTables().At(0))->Text(), "StuMedCond.yef");
  EXPECT_TRUE(engine.Logged(4,
                            "Skipped Student Medical Conditions after a lost connection; the "
                            "previous StuMedCond.yef is kept."));
  EXPECT_EQ(Entries(out_.Path("out")), (Strings{"MedicalNotes.yef", "StuMedCond.yef"}));
  EXPECT_TRUE(engine.IsConnected());
}

}  // namespace
