// The student schedule against the demo school over the SQLite ODBC driver:
// the data file byte for byte, the sections its filter collects, and the
// schedule rows each case puts in place.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xexception.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::Keys;
using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

// Included: 1001, 1002 (whose second record 1002XXX is mapped onto it),
// 1003 and 1005 (withdrawn with code 19). 1003's BIO enrolment carries an
// inactive code; 1004 and the other school's 2001 are not included.
const char kScheduleFile[] =
    "1001\t\"ENG9-1\"\t\t09/04/2012\r\n"
    "1001\t\"ALG1-2\"\t\t09/04/2012\r\n"
    "1001\t\"BIO-1\"\t01/25/2013\t09/04/2012\r\n"
    "1001\t\"STUDY-1\"\t\t09/04/2012\r\n"
    "1002\t\"ENG9-1\"\t\t09/04/2012\r\n"
    "1002\t\"ALG1-2\"\t\t09/04/2012\r\n"
    "1002\t\"CHEM-1\"\t\t01/28/2013\r\n"
    "1002\t\"BIO-1\"\t01/25/2013\t09/04/2012\r\n"
    "1003\t\"ENG9-1\"\t\t09/04/2012\r\n"
    "1005\t\"ALG1-2\"\t03/01/2013\t09/04/2012\r\n";

// Only the columns the schedule reads; every other column stays NULL.
std::string Schedule(const std::string& values) {
  // The table is emptied first, so the file and the collected sections come from the case's rows
  // alone. Each row gives nine values in the order of the columns named here; course 'A' with
  // section '1' becomes the section key "A-1".
  return "DELETE FROM Curr_Yr_Schedules;"
         "INSERT INTO Curr_Yr_Schedules (School_Year, School_Location, ID_Number,"
         " Course_Number, Section, Semester, Entry_Date, Exit_Date, Delete_Inactive_code)"
         " VALUES " +
         values + ";";
}

// Keeps the engine as a member, because the tests inspect its headers and collected sections after
// the export has run.
class StudentScheduleTest : public DemoEngineTest {
 protected:
  // An engine on the demo school (changed by variantSql) with the student
  // inclusion built, as a run has it when the schedule's turn comes.
  RecordingEngine& Engine(const std::string& variantSql = std::string()) {
    // Destroys the old engine before the new one is made; the assignment alone would do it only
    // afterwards. A reference from an earlier call is no longer valid from here on.
    engine_.reset();
    engine_ = NewIncludingEngine(variantSql);
    return *engine_;
  }

  // Gives the field names of the header written for one data file, in file order. Engine() must
  // have been called before, since engine_ is null until then.
  Strings HeaderNames(const char* dataFileName) const {
    const XVector& headers = engine_->TableHeaders();
    for (int32_t i = 0; i < headers.Count(); ++i) {
      // The vector hands out untyped pointers, so the cast relies on each entry being a
      // QelExpHeader.
      const QelExpHeader* header = static_cast<const QelExpHeader*>(headers.At(i));
      if (header->DataFileName() != dataFileName) continue;
      Strings names;
      for (int32_t f = 0; f < header->FieldCount(); ++f) {
        names.emplace_back(header->FieldName(f).Text());
      }
      return names;
    }
    // A marker and not an empty list, so that a table without a header cannot be mistaken for one
    // without fields.
    return {"<no table>"};
  }

  std::unique_ptr<RecordingEngine> engine_;
};

TEST_F(StudentScheduleTest, TheDemoSchoolsSchedule) {
  RecordingEngine& engine = Engine();
  engine.CreateStudentSchedule();
  EXPECT_EQ(Read("StudentSched.yef"), kScheduleFile);
  // The export reads seven columns but names only four. Course number, semester and inactive code
  // are added without a name and serve the section key or the row filter, so they must not show up
  // here.
  EXPECT_EQ(HeaderNames("StudentSched.yef"),
            (Strings{"StdKey", "StdSecRef", "StdSecEndDate", "StdSecStartDate"}));
  EXPECT_EQ(engine.CustomFields().Count(), 0);
  // Every section of the schedule, also those of students left out and of
  // the other school.
  EXPECT_EQ(Keys(engine.IncludedSections()), (Strings{"\"ALG1-2\"", "\"BIO-1\"", "\"CHEM-1\"",
                                                      "\"ENG9-1\"", "\"MATH7-1\"", "\"STUDY-1\""}));
  // The count covers written enrolments only, the ten lines of kScheduleFile, not the rows the
  // filter turned away.
  EXPECT_TRUE(engine.Logged(8, "Closed Table File. Lines= 10"));
}

// Each case compares the file with the collected sections, since the filter collects a section
// before it decides about the row. An enrolment that is left out, as A-1 with inactive code '0',
// therefore still appears among the sections. A code of blanks only, as for B-1, counts as none.
TEST_F(StudentScheduleTest, WhichEnrolmentsAreWritten) {
  struct Case {
    const char* name;
    const char* rows;
    const char* file;
    // Each key is listed once: in the case of incomplete keys two rows lack a part, and both give
    // the same single empty entry.
    Strings sections;
  };
  const Case kCases[] = {
      {"any inactive code that is not blank leaves the enrolment out",
       "('2012-2013', '101', '1001', 'A', '1', 'Y', NULL, NULL, '0'),"
       " ('2012-2013', '101', '1001', 'B', '1', 'Y', NULL, NULL, '  '),"
       " ('2012-2013', '101', '1001', 'C', '1', 'Y', NULL, NULL, ' D '),"
       " ('2012-2013', '101', '1001', 'D', '1', 'Y', NULL, NULL, '')",
       "1001\t\"B-1\"\t\t\r\n1001\t\"D-1\"\t\t\r\n",
       {"\"A-1\"", "\"B-1\"", "\"C-1\"", "\"D-1\""}},
      {"a second record goes out under the main record's number",
       "('2012-2013', '101', '1002XXX', 'A', '1', 'Y', NULL, NULL, NULL),"
       " ('2012-2013', '101', '1004XXX', 'A', '2', 'Y', NULL, NULL, NULL),"
       " ('2012-2013', '101', 'XXX', 'A', '3', 'Y', NULL, NULL, NULL)",
       "1002\t\"A-1\"\t\t\r\n",
       {"\"A-1\"", "\"A-2\"", "\"A-3\""}},
      {"neither school nor year limits the schedule",
       "('1999-2000', '102', '1003', 'A', '1', 'Y', '1999-09-01', NULL, NULL),"
       " (NULL, NULL, '1005', 'A', '2', 'Y', NULL, '2000-01-31', NULL)",
       "1003\t\"A-1\"\t\t09/01/1999\r\n1005\t\"A-2\"\t01/31/2000\t\r\n",
       {"\"A-1\"", "\"A-2\""}},
      {"an incomplete section key is written empty and collected",
       "('2012-2013', '101', '1001', 'A', NULL, 'Y', NULL, NULL, NULL),"
       " ('2012-2013', '101', '1004', NULL, '1', 'Y', NULL, NULL, NULL)",
       "1001\t\t\t\r\n",
       {""}},
      {"no enrolment at all",
       "('2012-2013', '101', '2001', 'A', '1', 'Y', NULL, NULL, NULL)",
       "",
       {"\"A-1\""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The engine is new for every case, as sections collected by an earlier one would otherwise
    // add up.
    RecordingEngine& engine = Engine(Schedule(c.rows));
    engine.CreateStudentSchedule();
    // With no enrolment to write the file is still created, but empty; a file that was never made
    // reads as "<no file>".
    EXPECT_EQ(Read("StudentSched.yef"), c.file);
    EXPECT_EQ(Keys(engine.IncludedSections()), c.sections);
  }
}

// The two date columns are the only ones CreateStudentSchedule adds as optional. When one is
// absent, its field disappears from the header and the data alike, so the remaining columns still
// line up.
TEST_F(StudentScheduleTest, MissingDateColumnsLeaveTheirFieldsOut) {
  struct Case {
    const char* dropped;
    Strings headers;
    const char* file;
  };
  const Case kCases[] = {
      {"Exit_Date", {"StdKey", "StdSecRef", "StdSecStartDate"}, "1001\t\"A-1\"\t09/04/2012\r\n"},
      {"Entry_Date", {"StdKey", "StdSecRef", "StdSecEndDate"}, "1001\t\"A-1\"\t01/25/2013\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dropped);
    // The row is inserted while both date columns exist, because the INSERT names them; the column
    // is dropped only afterwards.
    RecordingEngine& engine = Engine(
        Schedule("('2012-2013', '101', '1001', 'A', '1', 'Y', '2012-09-04', '2013-01-25', NULL)") +
        "ALTER TABLE Curr_Yr_Schedules DROP COLUMN " + c.dropped + ";");
    engine.CreateStudentSchedule();
    EXPECT_EQ(HeaderNames("StudentSched.yef"), c.headers);
    EXPECT_EQ(Read("StudentSched.yef"), c.file);
    EXPECT_TRUE(engine.Logged(
        8, std::string("Field does not exist : ") + c.dropped + " in table Curr_Yr_Schedules"));
  }
}

// A missing table or required column is raised as an XException that CreateStudentSchedule lets
// through, unlike the list loaders, which catch it and answer false.
TEST_F(StudentScheduleTest, AMissingTableOrRequiredColumnEndsTheExport) {
  struct Case {
    const char* sql;
    const char* message;
  };
  const Case kCases[] = {
      {"DROP TABLE Curr_Yr_Schedules;",
       "Table does not exist : Curr_Yr_Schedules ([SQLite]no such table: Curr_Yr_Schedules (1))"},
      {"ALTER TABLE Curr_Yr_Schedules DROP COLUMN Delete_Inactive_code;",
       "Required Field does not exist : Delete_Inactive_code in table Curr_Yr_Schedules"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    RecordingEngine& engine = Engine(c.sql);
    try {
      engine.CreateStudentSchedule();
      // Reached only when nothing was thrown; without it the test would pass silently in that
      // case.
      ADD_FAILURE() << "no failure raised";
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The failure comes while the table and its fields are being added, before ExportTable is
    // reached, so no data file is left behind.
    EXPECT_EQ(Read("StudentSched.yef"), "<no file>");
  }
}

}  // namespace
