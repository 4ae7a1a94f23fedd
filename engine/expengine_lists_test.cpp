// The reference lists against the demo school over the SQLite ODBC driver:
// each pass runs on its own on an engine connected as a run leaves it, on
// the demo data or on a variant of it made by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xexception.h"

namespace {

using enginetest::Keys;
using enginetest::Pairs;
using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;
using StringPairs = std::vector<std::pair<std::string, std::string>>;

// Checks the passes that read reference lists (day codes, periods, codes, terms, semesters, staff,
// attendance codes) from the source tables. Engine() builds a demo source changed by a case's SQL
// and connects a new engine to it; the test then calls a pass directly and compares the result
// with the expected strings. The fixture holds the source and the test body the engine, so an
// engine must be gone before Engine() is called again. The last test covers sources without a
// required table or column, where the pass throws.
class ReferenceListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  }

  // An engine on the demo school (changed by variantSql) for the school and
  // year given.
  std::unique_ptr<RecordingEngine> Engine(const std::string& variantSql = std::string(),
                                          const std::string& school = DemoSource::kSchool,
                                          const std::string& year = DemoSource::kSchoolYear) {
    // The old configuration goes first: it restores the environment it found.
    demo_.reset();
    // The reset has to stand on its own: a plain assignment would construct the new source first
    // and destroy the old one afterwards, and the old one's restore could then undo the new one's
    // setup.
    demo_ = std::make_unique<DemoSource>(variantSql);
    auto engine = std::make_unique<RecordingEngine>();
    engine->UseSchool(school, year);
    engine->Connect(DemoSource::kDsn);
    return engine;
  }

  std::unique_ptr<DemoSource> demo_;
};

// Day_Codes is read one character at a time: each distinct character becomes a key, and
// OnlyDayCode gives a code just when the list has exactly one. It is empty for several codes and
// for none.
TEST_F(ReferenceListsTest, DayCodesAndTheOnlyDayCode) {
  struct Case {
    const char* name;
    const char* sql;
    Strings codes;
    const char* onlyCode;
  };
  // 'M W' is three characters, and the blank, byte 32, sorts before the letters. Dropping
  // Day_Codes empties the list without an error, while dropping School_Year takes the year
  // condition away and lets the Z section in.
  const Case kCases[] = {
      {"demo school: an A/B rotation", "", {"A", "B"}, ""},
      {"every section on day A", "UPDATE CourseMaster SET Day_Codes = 'A';", {"A"}, "A"},
      {"a blank inside the codes counts",
       "DELETE FROM CourseMaster;"
       "INSERT INTO CourseMaster (School_Year, Day_Codes) VALUES ('2012-2013', 'M W');",
       {" ", "M", "W"},
       ""},
      {"other years do not count, 'ALL' and no year do",
       "UPDATE CourseMaster SET Day_Codes = 'A';"
       "INSERT INTO CourseMaster (School_Year, Day_Codes) VALUES"
       " ('2011-2012', 'Z'), ('ALL', 'A'), (NULL, 'A');",
       {"A"},
       "A"},
      {"every school's sections count",
       "UPDATE CourseMaster SET Day_Codes = 'A' WHERE School_Location = '101';"
       "UPDATE CourseMaster SET Day_Codes = 'C' WHERE School_Location = '102';",
       {"A", "C"},
       ""},
      {"no Day_Codes column", "ALTER TABLE CourseMaster DROP COLUMN Day_Codes;", {}, ""},
      {"no School_Year column: every year counts",
       "ALTER TABLE CourseMaster DROP COLUMN School_Year;"
       "UPDATE CourseMaster SET Day_Codes = 'A';"
       "INSERT INTO CourseMaster (Day_Codes) VALUES ('Z');",
       {"A", "Z"},
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Engine(c.sql);
    engine->BuildDayList();
    EXPECT_EQ(Keys(engine->DayCodes()), c.codes);
    EXPECT_STREQ(engine->OnlyDayCode().Text(), c.onlyCode);
    // distinct_ is engine state that outlives a pass. This pass has to leave it off;
    // PeriodCodesExist, tested below, turns it on.
    EXPECT_FALSE(engine->distinct_);
  }
}

// Period_From and Period_To each give a key; the periods between them are not filled in.
TEST_F(ReferenceListsTest, PeriodsAreTheEndsOfEachSectionsRange) {
  struct Case {
    const char* name;
    const char* sql;
    Strings periods;
  };
  // In the second case 1 to 4 adds 1 and 4, 3 to 3 adds 3 once, and 10 to 2 adds 10 and 2. Keys
  // compare as text, so 10 stands before 2. The row with 7 and 8 belongs to another year.
  const Case kCases[] = {
      {"demo school", "", {"1", "2", "3", "4", "5", "6"}},
      {"ends only, each once, in byte order",
       "DELETE FROM CourseMaster;"
       "INSERT INTO CourseMaster (School_Year, Period_From, Period_To) VALUES"
       " ('2012-2013', '1', '4'), ('2012-2013', '3', '3'), ('2012-2013', '10', '2'),"
       " ('2011-2012', '7', '8');",
       {"1", "10", "2", "3", "4"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Engine(c.sql);
    engine->BuildPeriodList();
    EXPECT_EQ(Keys(engine->Periods()), c.periods);
    EXPECT_FALSE(engine->distinct_);
  }
}

TEST_F(ReferenceListsTest, CodesOfTheSchoolKeyedByFamilyAndCode) {
  // A key is CodeID and Code joined without a separator. The 'ALL' row repeats Ethnic_Code1, whose
  // first description stays; the row with a NULL school counts and adds Grade_Code09; the row with
  // an empty school does not, so Grade_Code10 is absent below.
  std::unique_ptr<RecordingEngine> engine = Engine(
      "INSERT INTO Z_Other_Codes (School_Location, CodeID, Code, Description) VALUES"
      " ('ALL', 'Ethnic_Code', '1', 'Read second'),"
      " (NULL, 'Grade_Code', '09', 'Ninth grade'),"
      " ('', 'Grade_Code', '10', 'Not of this school');");
  engine->LoadCodes();
  // A second pass starts from an empty list instead of adding to it.
  engine->LoadCodes();
  const StringPairs expected = {
      {"County_Code014", "Harlow County"},
      {"County_Code022", "Ashby County"},
      {"Entry_CodeE1", "First enrollment in the district"},
      {"Entry_CodeE2", "Transfer from another district"},
      {"Ethnic_Code1", "Hispanic or Latino"},
      {"Ethnic_Code2", "Asian"},
      {"Ethnic_Code3", "Black or African American"},
      {"Ethnic_Code5", "White"},
      {"Ethnic_Code6", "Two or more races"},
      {"Exit_Code02", "Transferred out of the district"},
      {"Exit_Code19", "Withdrawn, services continue"},
      {"Father_RelationshipF", "Father"},
      {"Father_RelationshipS", "Stepfather"},
      {"Grade_Code09", "Ninth grade"},
      {"Mother_RelationshipG", "Grandmother"},
      {"Mother_RelationshipM", "Mother"},
      {"Mother_RelationshipS", "Stepmother"},
  };
  EXPECT_EQ(Pairs(engine->Codes()), expected);
}

TEST_F(ReferenceListsTest, TermsOfEverySchool) {
  // Term number 1 becomes the key MP1, which the demo data already gives, so the second row adds
  // nothing. The empty number gets no MP prefix.
  std::unique_ptr<RecordingEngine> engine = Engine(
      "INSERT INTO Z_Grade_Types (School_Location, Term_No) VALUES ('999', ''),"
      " ('999', '1');");
  engine->BuildTermList();
  // School 102's term 3 counts too; an empty term number gives the key "".
  EXPECT_EQ(Keys(engine->Terms()), (Strings{"", "MP1", "MP2", "MP3"}));
  EXPECT_FALSE(engine->distinct_);
}

TEST_F(ReferenceListsTest, SemestersThatSectionsOfTheYearUse) {
  // S3 belongs to a term row with an empty year, which counts because a section of the year uses
  // S3. S1 already has the marking periods MP1, so the later row's text is dropped.
  std::unique_ptr<RecordingEngine> engine = Engine(
      "INSERT INTO Z_Term_Code (School_Year, Semester, Marking_Periods_Covered) VALUES"
      " ('', 'S3', 'MP3'), (NULL, 'S4', 'MP4'), ('2012-2013', 'Q9', 'MP9'),"
      " ('2012-2013', 'S1', 'read second');"
      "INSERT INTO CourseMaster (School_Year, School_Location, Semester) VALUES"
      " ('2012-2013', '101', 'S3'), ('2011-2012', '101', 'Q9');");
  engine->BuildSemesterList();
  // S4 is used by no section, Q9 only by a section of another year, and the
  // 2011-2012 terms of Y do not count.
  EXPECT_EQ(Pairs(engine->Semesters()),
            (StringPairs{{"S1", "MP1"}, {"S2", "MP2"}, {"S3", "MP3"}, {"Y", "MP1,MP2"}}));
  EXPECT_FALSE(engine->distinct_);
}

TEST_F(ReferenceListsTest, IncludedStaff) {
  // Byte order, not dictionary order: U (85) comes before o (111), so DUBOISR precedes Do Not
  // Delete, and the underscore (95) comes after the capitals, so _TBA is last.
  const Strings kDemoSchoolStaff = {"DUBOISR", "Do Not Delete", "HARPERL", "MORALESP",
                                    "OSEIK",   "VANCEM",        "_TBA"};
  struct Case {
    const char* name;
    const char* sql;
    Strings staff;
  };
  // A missing column drops the condition that needs it. Without School_Location BECKT and NURSEA
  // join the seven; without School_Year the location still applies and FENWICKA alone joins. GHOST
  // has a code but NULL or empty in all three name columns, so that row stays out.
  const Case kCases[] = {
      // Located at the school, nowhere (NULL) or '' ; 'ALL', the other
      // school and the other year are left out.
      {"demo school", "", kDemoSchoolStaff},
      {"no code or no name at all leaves a teacher out",
       "INSERT INTO Teachers (School_Year, School_Location, Teacher_Code, Teacher_Name,"
       " Last_Name, First_Name) VALUES ('2012-2013', '101', '', 'Nobody', 'Nobody', 'N'),"
       " ('2012-2013', '101', 'GHOST', NULL, '', NULL);",
       kDemoSchoolStaff},
      {"without School_Location every school's teachers count",
       "ALTER TABLE Teachers DROP COLUMN School_Location;",
       {"BECKT", "DUBOISR", "Do Not Delete", "HARPERL", "MORALESP", "NURSEA", "OSEIK", "VANCEM",
        "_TBA"}},
      {"without School_Year every year's teachers count",
       "ALTER TABLE Teachers DROP COLUMN School_Year;",
       {"DUBOISR", "Do Not Delete", "FENWICKA", "HARPERL", "MORALESP", "OSEIK", "VANCEM", "_TBA"}},
      {"without any name column nobody counts",
       "ALTER TABLE Teachers DROP COLUMN Teacher_Name;"
       "ALTER TABLE Teachers DROP COLUMN Last_Name;"
       "ALTER TABLE Teachers DROP COLUMN First_Name;",
       {}},
      {"without Teachers nobody counts", "DROP TABLE Teachers;", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Engine(c.sql);
    // Teachers is optional: its loss must give an empty list, not an exception as for the tables
    // in the last test. A throw here ends the whole test, later cases included.
    ASSERT_NO_THROW(engine->BuildIncludedStaff());
    EXPECT_EQ(Keys(engine->IncludedStaff()), c.staff);
    EXPECT_FALSE(engine->distinct_);
  }
}

TEST_F(ReferenceListsTest, AttendanceCodePresence) {
  struct Case {
    const char* school;
    const char* sql;
    bool periodCodes;
    bool dailyCodes;
  };
  // School 103 has no codes of its own: its period codes rest on the 'ALL' row, and deleting that
  // row turns the answer to false. A daily code with a NULL school serves it in the same way.
  const Case kCases[] = {
      {"101", "", true, false},
      {"102", "", true, true},
      // The 'ALL' period code serves every school.
      {"103", "", true, false},
      {"103", "DELETE FROM Attendance_Codes_Period WHERE School_Location = 'ALL';", false, false},
      {"103",
       "INSERT INTO Attendance_Codes (School_Location, Attendance_Code) VALUES"
       " (NULL, 'X');",
       true, true},
      // A source without a code table has no such codes.
      {"102", "DROP TABLE Attendance_Codes_Period;", false, true},
      {"102", "DROP TABLE Attendance_Codes;", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.school) + " " + c.sql);
    std::unique_ptr<RecordingEngine> engine = Engine(c.sql, c.school);
    // The daily check goes first because the period check leaves distinct_ on, whatever it
    // answers, even with no period table to ask.
    EXPECT_EQ(engine->AttendanceCodesExist(), c.dailyCodes);
    EXPECT_FALSE(engine->distinct_);
    EXPECT_EQ(engine->PeriodCodesExist(), c.periodCodes);
    // The exports that follow in a run select distinct rows.
    EXPECT_TRUE(engine->distinct_);
  }
}

TEST_F(ReferenceListsTest, AMissingRequiredSourceEndsThePass) {
  struct Case {
    const char* name;
    const char* sql;
    void (*pass)(RecordingEngine&);
    const char* message;
  };
  // The message for a lost table carries the driver's own error text, the one for a lost column
  // just the names. Losing CourseMaster ends the day-code pass, although losing its Day_Codes
  // column alone gives an empty list.
  const Case kCases[] = {
      {"day codes", "DROP TABLE CourseMaster;", [](RecordingEngine& e) { e.BuildDayList(); },
       "Table does not exist : CourseMaster ([SQLite]no such table: CourseMaster (1))"},
      {"periods", "ALTER TABLE CourseMaster DROP COLUMN Period_To;",
       [](RecordingEngine& e) { e.BuildPeriodList(); },
       "Required Field does not exist : Period_To in table CourseMaster"},
      {"codes", "DROP TABLE Z_Other_Codes;", [](RecordingEngine& e) { e.LoadCodes(); },
       "Table does not exist : Z_Other_Codes ([SQLite]no such table: Z_Other_Codes (1))"},
      {"terms", "DROP TABLE Z_Grade_Types;", [](RecordingEngine& e) { e.BuildTermList(); },
       "Table does not exist : Z_Grade_Types ([SQLite]no such table: Z_Grade_Types (1))"},
      {"semesters", "ALTER TABLE Z_Term_Code DROP COLUMN Marking_Periods_Covered;",
       [](RecordingEngine& e) { e.BuildSemesterList(); },
       "Required Field does not exist : Marking_Periods_Covered in table Z_Term_Code"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Engine(c.sql);
    try {
      c.pass(*engine);
      ADD_FAILURE() << "the pass went on";
    } catch (const XException& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
    // The text has to be logged at level 2 as well as thrown.
    EXPECT_TRUE(engine->Logged(2, c.message));
  }
}

}  // namespace
