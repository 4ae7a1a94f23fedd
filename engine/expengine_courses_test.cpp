// The courses and sections exports against the demo school over the SQLite
// ODBC driver. The sections export reads the included-section list that the
// schedule fills; these tests fill it themselves, the way CollectSectionKey
// does, so each case decides which sections the schedule referred to.
#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "engine/expengine.h"
#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xexception.h"
#include "foundation/xstringpair.h"
#include "testsupport/testfiles.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::Keys;
using enginetest::LastEntry;
using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

// The section keys of the demo school's schedule records: every section of
// school 101 but the history course.
const Strings kScheduledSections{"\"ENG9-1\"", "\"ALG1-2\"", "\"BIO-1\"", "\"STUDY-1\"",
                                 "\"CHEM-1\""};

const Strings kSectionEntry{"Sections",     "Sections.yef", "SecKey",        "SecCrsRef",
                            "SecTermGroup", "SecDayGroup",  "SecStartBlock", "SecEndBlock",
                            "SecPerRef",    "SecRoomNum",   "SecStaffRef"};

class Engine : public RecordingEngine {
 public:
  // The included-section list as the schedule export leaves it.
  void ScheduleSections(const Strings& keys) {
    for (const std::string& key : keys) {
      const XString probe(key.c_str());
      if (includedSections_.BinarySearch(&probe) == nullptr) {
        includedSections_.AddSorted(new XStringPair(probe, ""));
      }
    }
  }
  using ExpEngine::semesterField_;
};

class CoursesTest : public DemoEngineTest {
 protected:
  // An engine on the demo school changed by variantSql, with the semester
  // list built as a run builds it, writing into the test's folder.
  std::unique_ptr<Engine> MakeEngine(const std::string& variantSql = std::string()) {
    std::unique_ptr<Engine> engine = NewEngine<Engine>(variantSql);
    engine->BuildSemesterList();
    return engine;
  }
};

TEST_F(CoursesTest, TheDemoCoursesOfEverySchool) {
  std::unique_ptr<Engine> engine = MakeEngine();
  engine->CreateCourses();
  // The other school's course is written like the school's own.
  EXPECT_EQ(Read("Courses.yef"),
            "\"ENG9\"\tEnglish 9\r\n"
            "\"ALG1\"\tAlgebra I\r\n"
            "\"BIO\"\tBiology\r\n"
            "\"CHEM\"\tChemistry\r\n"
            "\"HIST\"\tWorld History\r\n"
            "\"STUDY\"\tStudy Hall\r\n"
            "\"MATH7\"\tMathematics 7\r\n");
  EXPECT_EQ(LastEntry(*engine), (Strings{"Courses", "Courses.yef", "CrsKey", "CrsName"}));
  EXPECT_TRUE(engine->Logged(8, "Finished Courses table/query."));
}

TEST_F(CoursesTest, CourseKeysAndTitles) {
  struct Case {
    const char* name;
    const char* sql;
    const char* file;
  };
  const Case kCases[] = {
      {"every year and school, also none",
       "INSERT INTO CourseCodes (School_Year, School_Location, Course_Number, Title) VALUES"
       " ('2011-2012', '101', 'OLD', 'Old Course'), (NULL, NULL, 'ANY', 'Any');",
       "\"OLD\"\tOld Course\r\n\"ANY\"\tAny\r\n"},
      {"an empty course number gives an empty key, once",
       "INSERT INTO CourseCodes (Course_Number, Title) VALUES ('', 'No Number'),"
       " (NULL, 'Null Number');",
       "\tNo Number\r\n"},
      {"keys and titles are trimmed, titles lose TABs and line breaks",
       "INSERT INTO CourseCodes (Course_Number, Title) VALUES"
       " ('  ART ', ' Art' || char(9) || 'and' || char(13) || char(10) || 'Design ');",
       "\"ART\"\tArtand  Design\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Engine> engine = MakeEngine(std::string("DELETE FROM CourseCodes;") + c.sql);
    engine->CreateCourses();
    EXPECT_EQ(Read("Courses.yef"), c.file);
  }
}

// Each course key once: the school's own row of the current year wins,
// then its own of another year, then another school's of this year; of rows
// alike the first read. The line stands where its row was read.
TEST_F(CoursesTest, EachCourseKeyOnceTheSchoolsOwnRowFirst) {
  struct Case {
    const char* name;
    const char* rows;  // School_Year, School_Location, Course_Number, Title
    const char* file;
  };
  const Case kCases[] = {
      {"another school's row before the school's own",
       "('2012-2013', '102', 'ART', 'Art 102'), ('2012-2013', '101', 'ART', 'Art 101')",
       "\"ART\"\tArt 101\r\n"},
      {"last year's own row before this year's",
       "('2011-2012', '101', 'ART', 'Old Art'), ('2012-2013', '101', 'ART', 'Art')",
       "\"ART\"\tArt\r\n"},
      {"the school's own of another year before another school's of this year",
       "('2012-2013', 'ALL', 'ART', 'Every Art'), (NULL, '101', 'ART', 'Own Art')",
       "\"ART\"\tOwn Art\r\n"},
      {"of rows alike, the first read",
       "('2011-2012', '102', 'ART', 'First'), (NULL, NULL, 'ART', 'Second')", "\"ART\"\tFirst\r\n"},
      {"keys compare trimmed; the winner keeps its place",
       "('2012-2013', '102', ' ART ', 'Other'), ('2012-2013', '101', 'BIO', 'Biology'),"
       " ('2012-2013', '101', 'ART', 'Art')",
       "\"BIO\"\tBiology\r\n\"ART\"\tArt\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Engine> engine =
        MakeEngine(std::string("DELETE FROM CourseCodes; INSERT INTO CourseCodes (School_Year,"
                               " School_Location, Course_Number, Title) VALUES ") +
                   c.rows + ";");
    engine->CreateCourses();
    EXPECT_EQ(Read("Courses.yef"), c.file);
  }
}

TEST_F(CoursesTest, TheScheduledSectionsOfTheDemoSchool) {
  std::unique_ptr<Engine> engine = MakeEngine();
  engine->ScheduleSections(kScheduledSections);
  engine->CreateSections();
  // History has no schedule record, the other school's section neither.
  // The study hall has no teacher; Period_From is written twice.
  EXPECT_EQ(Read("Sections.yef"),
            "\"ENG9-1\"\tENG9\tMP1,MP2\tAB\t1\t1\t1\t112\tHARPERL\r\n"
            "\"ALG1-2\"\tALG1\tMP1,MP2\tAB\t2\t2\t2\t204\tOSEIK\r\n"
            "\"BIO-1\"\tBIO\tMP1\tA\t3\t4\t3\t310\tVANCEM\r\n"
            "\"CHEM-1\"\tCHEM\tMP2\tA\t3\t4\t3\t310\tVANCEM\r\n"
            "\"STUDY-1\"\tSTUDY\tMP1,MP2\tB\t5\t5\t5\tLIB\t\r\n");
  EXPECT_EQ(LastEntry(*engine), kSectionEntry);
  EXPECT_TRUE(engine->Logged(8, "Finished Sections table/query."));
  EXPECT_EQ(engine->semesterField_, nullptr);
}

TEST_F(CoursesTest, SectionsTakeTheirTermGroupAndTeacher) {
  // One section added to the demo school's, the only one scheduled.
  struct Case {
    const char* name;
    const char* section;  // Course_Number, Section, Semester, Teacher_Code
    Strings scheduled;
    const char* file;
  };
  const Case kCases[] = {
      {"a semester the list does not hold gives no term group",
       "'ART', '1', 'Q3', 'KLEIN'",
       {"\"ART-1\""},
       "\"ART-1\"\tART\t\tA\t1\t2\t1\tR1\tKLEIN\r\n"},
      {"the semester code is compared trimmed",
       "'ART', '1', ' S2 ', 'KLEIN'",
       {"\"ART-1\""},
       "\"ART-1\"\tART\tMP2\tA\t1\t2\t1\tR1\tKLEIN\r\n"},
      {"the semester code is compared with its letter case",
       "'ART', '1', 's2', 'KLEIN'",
       {"\"ART-1\""},
       "\"ART-1\"\tART\t\tA\t1\t2\t1\tR1\tKLEIN\r\n"},
      {"the study-hall teacher, also with blanks, is no teacher",
       "'ART', '1', 'Y', '  STUDY '",
       {"\"ART-1\""},
       "\"ART-1\"\tART\tMP1,MP2\tA\t1\t2\t1\tR1\t\r\n"},
      {"only the exact code counts",
       "'ART', '1', 'Y', 'Study'",
       {"\"ART-1\""},
       "\"ART-1\"\tART\tMP1,MP2\tA\t1\t2\t1\tR1\tStudy\r\n"},
      {"no section scheduled: an empty file", "'ART', '1', 'Y', 'KLEIN'", {}, ""},
      {"another section of the course is not this one",
       "'ART', '1', 'Y', 'KLEIN'",
       {"\"ART-2\""},
       ""},
      {"an empty key accepts the sections without a course",
       "NULL, '1', 'Y', 'KLEIN'",
       {""},
       "\t\tMP1,MP2\tA\t1\t2\t1\tR1\tKLEIN\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Engine> engine = MakeEngine(
        std::string("INSERT INTO CourseMaster (School_Year, School_Location, Course_Number,"
                    " Section, Semester, Teacher_Code) VALUES ('2012-2013', '101', ") +
        c.section + ");" +
        "UPDATE CourseMaster SET Day_Codes = 'A', Period_From = '1', Period_To = '2',"
        " Room_Number = 'R1' WHERE Course_Number = 'ART' OR Course_Number IS NULL;");
    engine->ScheduleSections(c.scheduled);
    engine->CreateSections();
    EXPECT_EQ(Read("Sections.yef"), c.file);
  }
}

// A section key names the section of the school and the year: another
// school's or year's section of the same key is not read, and of the rows
// the scope lets through (every school, no year) one line is written, the
// school's own of the year first.
TEST_F(CoursesTest, ASectionKeyOnceFromTheSchoolAndYear) {
  auto line = [](const char* teacher) {
    return std::string("\"ENG9-1\"\tENG9\tMP1,MP2\tAB\t1\t1\t1\t112\t") + teacher + "\r\n";
  };
  const std::string kOwn = line("HARPERL");
  // Rows of ENG9 section 1 like the demo's: School_Year, School_Location,
  // Teacher_Code.
  auto sections = [](const std::string& rows) {
    return "INSERT INTO CourseMaster (School_Year, School_Location, Teacher_Code) VALUES " + rows +
           "; UPDATE CourseMaster SET Course_Number = 'ENG9', Section = '1', Semester = 'Y',"
           " Day_Codes = 'AB', Period_From = '1', Period_To = '1', Room_Number = '112'"
           " WHERE Course_Number IS NULL;";
  };
  // Moves the demo's own row of ENG9-1 behind the rows added.
  const std::string kOwnLast =
      "INSERT INTO CourseMaster SELECT * FROM CourseMaster WHERE Course_Number = 'ENG9'"
      " AND Teacher_Code = 'HARPERL';"
      "DELETE FROM CourseMaster WHERE rowid = (SELECT MIN(rowid) FROM CourseMaster"
      " WHERE Teacher_Code = 'HARPERL');";
  const std::string kOwnGone = "DELETE FROM CourseMaster WHERE Teacher_Code = 'HARPERL';";
  struct Case {
    const char* name;
    std::string sql;
    std::string file;
    const char* later = "";  // run after the semester list is built
  };
  const Case kCases[] = {
      {"another school's and last year's section are not read",
       sections("('2012-2013', '102', 'BECKT'), ('2011-2012', '101', 'FENWICKA')") + kOwnLast,
       kOwn},
      {"every school's and no year's rows give way to the school's own",
       sections("('2012-2013', 'ALL', 'NURSEA'), (NULL, '101', 'MORALESP')") + kOwnLast, kOwn},
      {"without the school's own row, its row of no year",
       kOwnGone + sections("('2012-2013', 'ALL', 'NURSEA'), (NULL, '101', 'MORALESP')"),
       line("MORALESP")},
      {"without the scope columns, every row is read and the first written",
       sections("('2012-2013', '102', 'BECKT')"), kOwn,
       "ALTER TABLE CourseMaster DROP COLUMN School_Year;"
       "ALTER TABLE CourseMaster DROP COLUMN School_Location;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Engine> engine = MakeEngine(c.sql);
    if (*c.later) {
      demo_->Apply(c.later);
      engine->Connect(DemoSource::kDsn);
    }
    engine->ScheduleSections({"\"ENG9-1\""});
    engine->CreateSections();
    EXPECT_EQ(Read("Sections.yef"), c.file);
  }
}

TEST_F(CoursesTest, MissingOptionalColumnsLeaveOutFieldAndName) {
  struct Case {
    const char* name;
    const char* sql;
    Strings entry;
    const char* file;
  };
  const Case kCases[] = {
      {"no Semester",
       "ALTER TABLE CourseMaster DROP COLUMN Semester;",
       {"Sections", "Sections.yef", "SecKey", "SecCrsRef", "SecDayGroup", "SecStartBlock",
        "SecEndBlock", "SecPerRef", "SecRoomNum", "SecStaffRef"},
       "\"ENG9-1\"\tENG9\tAB\t1\t1\t1\t112\tHARPERL\r\n"},
      {"no Period_From: neither of its two fields",
       "ALTER TABLE CourseMaster DROP COLUMN Period_From;",
       {"Sections", "Sections.yef", "SecKey", "SecCrsRef", "SecTermGroup", "SecDayGroup",
        "SecEndBlock", "SecRoomNum", "SecStaffRef"},
       "\"ENG9-1\"\tENG9\tMP1,MP2\tAB\t1\t112\tHARPERL\r\n"},
      {"no Teacher_Code and no Room_Number",
       "ALTER TABLE CourseMaster DROP COLUMN Teacher_Code;"
       "ALTER TABLE CourseMaster DROP COLUMN Room_Number;",
       {"Sections", "Sections.yef", "SecKey", "SecCrsRef", "SecTermGroup", "SecDayGroup",
        "SecStartBlock", "SecEndBlock", "SecPerRef"},
       "\"ENG9-1\"\tENG9\tMP1,MP2\tAB\t1\t1\t1\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The semester list is built before the column goes.
    std::unique_ptr<Engine> engine = MakeEngine();
    demo_->Apply(c.sql);
    engine->Connect(DemoSource::kDsn);
    engine->ScheduleSections({"\"ENG9-1\""});
    engine->CreateSections();
    EXPECT_EQ(Read("Sections.yef"), c.file);
    EXPECT_EQ(LastEntry(*engine), c.entry);
  }
}

TEST_F(CoursesTest, AMissingRequiredTableOrColumnEndsTheExport) {
  struct Case {
    const char* name;
    const char* sql;
    bool sections;
    const char* message;
  };
  const Case kCases[] = {
      {"no CourseCodes", "DROP TABLE CourseCodes;", false,
       "Table does not exist : CourseCodes ([SQLite]no such table: CourseCodes (1))"},
      {"no Title", "ALTER TABLE CourseCodes DROP COLUMN Title;", false,
       "Required Field does not exist : Title in table CourseCodes"},
      {"no School_Location in CourseCodes", "ALTER TABLE CourseCodes DROP COLUMN School_Location;",
       false, "Required Field does not exist : School_Location in table CourseCodes"},
      {"no CourseMaster", "DROP TABLE CourseMaster;", true,
       "Table does not exist : CourseMaster ([SQLite]no such table: CourseMaster (1))"},
      {"no Section", "ALTER TABLE CourseMaster DROP COLUMN Section;", true,
       "Required Field does not exist : Section in table CourseMaster"},
      {"no Course_Number", "ALTER TABLE CourseMaster DROP COLUMN Course_Number;", true,
       "Required Field does not exist : Course_Number in table CourseMaster"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Engine> engine = MakeEngine();
    demo_->Apply(c.sql);
    engine->Connect(DemoSource::kDsn);
    try {
      if (c.sections) {
        engine->CreateSections();
      } else {
        engine->CreateCourses();
      }
      ADD_FAILURE() << "the export went on without " << c.name;
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
