// Grade bins, grade comments, student grades and terms against the demo
// school over the SQLite ODBC driver: the data files byte for byte, and the
// grade types and schedule rows each case puts in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xexception.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "writer/qelexpcustomfield.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::Keys;
using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

// A line holds the key, the code and the description, tab separated and ended by CR LF. The key is
// "gs_" followed by the code; the grade files put the same key in their comment column, so gs_2
// there leads to "Missing assignments" here.
const char kGradeScoresFile[] =
    "gs_1\t1\tWorks hard in class\r\n"
    "gs_2\t2\tMissing assignments\r\n"
    "gs_3\t3\tA pleasure to have in class\r\n";

// Term 1: Q1 in area 1, comment C1 in area 2. 1001's STUDY and 1002's CHEM
// have nothing in term 1; 1003's BIO is inactive; 1004 is not included.
const char kGrades1File[] =
    "1001\t\"ENG9-1\"\t1\tA-\tgs_1\t1\t0\r\n"
    "1001\t\"ALG1-2\"\t1\tB+\t\t0\t0\r\n"
    "1001\t\"BIO-1\"\t1\tA\tgs_1\t0\t1\r\n"
    "1002\t\"ENG9-1\"\t1\tC\tgs_2\t3\t1\r\n"
    "1002\t\"ALG1-2\"\t1\tB\t\t0\t0\r\n"
    "1002\t\"BIO-1\"\t1\tB-\t\t0\t0\r\n"
    "1003\t\"ENG9-1\"\t1\tA\tgs_3\t0\t0\r\n"
    "1005\t\"ALG1-2\"\t1\tC-\tgs_2\t1\t0\r\n";

// Term 2: Q2 in area 3, comment C2 in area 4.
const char kGrades2File[] =
    "1001\t\"ENG9-1\"\t2\tA\tgs_3\t0\t2\r\n"
    "1001\t\"ALG1-2\"\t2\tB\t\t0\t0\r\n"
    "1002\t\"ENG9-1\"\t2\tB-\t\t0\t0\r\n"
    "1002\t\"ALG1-2\"\t2\tB\t\t0\t0\r\n"
    "1002\t\"CHEM-1\"\t2\tC+\t\t1\t0\r\n"
    "1003\t\"ENG9-1\"\t2\tA\t\t0\t0\r\n";

// The term key is the bin's term number as it stands in the grade files' third field, and the name
// is "MP" followed by that number.
const char kTermsFile[] = "1\tMP1\r\n2\tMP2\r\n";

// The grade types of each case, replacing the demo school's.
std::string GradeTypes(const std::string& values) {
  // The values are one or more bracketed rows separated by commas, each in the order school, term,
  // area, short name, comment flag. An empty string would leave an INSERT without rows, which SQL
  // refuses. The closing semicolon lets a caller append further statements, as several tests do.
  return "DELETE FROM Z_Grade_Types;"
         "INSERT INTO Z_Grade_Types (School_Location, Term_No, Grade_Area_No, Grade_Short,"
         " Comment) VALUES " +
         values + ";";
}

// Enrolments of 1001 in school 101, year 2012-2013, sections 1, 2, ...
// with the values of the columns named.
std::string Enrolments(const std::string& columns, const std::vector<std::string>& rows) {
  // The demo school's enrolments go first, so a data file can hold lines of the given rows only.
  // Each row must supply one value for each name in columns, in the same order, since both are
  // pasted into the statement as text.
  std::string sql = "DELETE FROM Curr_Yr_Schedules;";
  for (size_t i = 0; i < rows.size(); ++i) {
    // The section number is the row's position counted from 1, so the first row appears in a data
    // file as "A-1" and the third as "A-3". A row that writes no line can thus be told from the
    // gap it leaves in the numbers.
    sql +=
        "INSERT INTO Curr_Yr_Schedules (School_Year, School_Location, ID_Number,"
        " Course_Number, Section, Semester, " +
        columns + ") VALUES ('2012-2013', '101', '1001', 'A', '" + std::to_string(i + 1) +
        "', 'Y', " + rows[i] + ");";
  }
  return sql;
}

// Fixture that holds one engine at a time. Engine() replaces it, and the helpers that read headers
// and custom fields look at engine_ rather than at a parameter, so they describe the engine built
// last. A reference or header pointer taken from an earlier engine is dangling after the next
// call.
class GradesTest : public DemoEngineTest {
 protected:
  // An engine on the demo school (changed by variantSql) with the student
  // inclusion and the grade bins built, as a run has them.
  RecordingEngine& Engine(const std::string& variantSql = std::string()) {
    // The old engine is destroyed before its successor is built. The assignment alone would
    // construct the new one first and have both alive for that time.
    engine_.reset();
    engine_ = NewIncludingEngine(variantSql);
    // Loaded here because the tests read GradeTypes() and GradeBins() straight after this call,
    // before any export has run. A school without the grade type table makes Engine() itself
    // throw, which one of the tests relies on.
    engine_->LoadGradeBins();
    return *engine_;
  }

  // The engine's grade bins, the terms file that names them (and no refused
  // term) and the grade data files that the bins write.
  void ExpectBinsAndTheirFiles(RecordingEngine& engine, const Strings& bins,
                               const std::vector<std::pair<std::string, std::string>>& tables) {
    // The bins are compared in the engine's own order, so this line also checks the sorting: terms
    // 1, 2 and 10 must come as "1", "10", "2".
    EXPECT_EQ(Keys(engine.GradeBins()), bins);
    engine.CreateTerms();
    Strings terms = FirstFields("Terms.yef");
    // The order of lines in the terms file is not under test. Sorting by bytes brings the keys
    // into the order in which the expected bins are listed, for example "A", "a", "a_2".
    std::sort(terms.begin(), terms.end());
    EXPECT_EQ(terms, bins);
    engine.CreateStudentGrades();
    EXPECT_EQ(GradeTables(), tables);
    // Read gives the text "<no file>" for a file that does not exist. An existing but empty data
    // file passes, as it must for bins in which no enrolment has a value.
    for (const auto& table : tables) EXPECT_NE(Read(table.second), "<no file>");
  }

  // Finds the header entry by the exact name of its data file and returns the first match, or null
  // when no such table was begun. The engine's list still owns the header, so the pointer must not
  // be deleted or kept beyond the engine.
  const QelExpHeader* Header(const std::string& dataFileName) const {
    const XVector& headers = engine_->TableHeaders();
    for (int32_t i = 0; i < headers.Count(); ++i) {
      const QelExpHeader* header = static_cast<const QelExpHeader*>(headers.At(i));
      if (dataFileName == header->DataFileName().Text()) return header;
    }
    return nullptr;
  }

  Strings HeaderNames(const std::string& dataFileName) const {
    const QelExpHeader* header = Header(dataFileName);
    // A marker instead of an empty list keeps two outcomes apart: no table entry at all, and an
    // entry without fields, which is what a missing GradingComments table is expected to leave.
    if (header == nullptr) return {"<no table>"};
    Strings names;
    for (int32_t f = 0; f < header->FieldCount(); ++f) {
      names.emplace_back(header->FieldName(f).Text());
    }
    return names;
  }

  // (title, data file) of every grade table, in the order they were made.
  std::vector<std::pair<std::string, std::string>> GradeTables() const {
    std::vector<std::pair<std::string, std::string>> tables;
    const XVector& headers = engine_->TableHeaders();
    for (int32_t i = 0; i < headers.Count(); ++i) {
      const QelExpHeader* header = static_cast<const QelExpHeader*>(headers.At(i));
      const std::string title = header->Title().Text();
      // Only the first 14 characters, the length of "Student Grades", are compared, because the
      // rest of the title varies with the bin, as in "Student Grades (Bin 1 out of 2)".
      if (title.compare(0, 14, "Student Grades") == 0) {
        tables.emplace_back(title, header->DataFileName().Text());
      }
    }
    return tables;
  }

  // name, title, directive and format of every custom field.
  Strings CustomFields() const {
    Strings fields;
    const QelExpCustomFieldList& list = engine_->CustomFields();
    for (int32_t i = 0; i < list.Count(); ++i) {
      const QelExpCustomField* field = list.Field(i);
      // The brackets make an empty format visible: a field without one ends in "[]". The first
      // std::string makes the whole chain string concatenation; the parts from Text() could not be
      // added to each other as plain character pointers.
      fields.push_back(std::string(field->name.Text()) + " " + field->title.Text() + " " +
                       field->directive.Text() + " [" + field->format.Text() + "]");
    }
    return fields;
  }

  std::unique_ptr<RecordingEngine> engine_;
};

// Runs the exports one after another on a single engine and compares whole files. A grade line
// holds student, quoted section, bin, score, comment key, absences and tardies: 1002's ENG9-1 in
// term 1 has score C, comment gs_2, 3 absences and 1 tardy. An expected line ends in CR LF, and a
// value that is missing leaves its tabs in place.
TEST_F(GradesTest, TheDemoSchoolsGradeFiles) {
  RecordingEngine& engine = Engine();
  // The other school's grade type (area 5, term 3) is not read.
  EXPECT_EQ(engine.GradeTypes().Count(), 4);
  EXPECT_EQ(Keys(engine.GradeBins()), (Strings{"1", "2"}));

  engine.CreateGradeComments();
  EXPECT_EQ(Read("GradeScores.yef"), kGradeScoresFile);
  EXPECT_EQ(HeaderNames("GradeScores.yef"),
            (Strings{"GrdScoreKey", "GrdScoreCode", "GrdScoreDesc"}));

  engine.CreateStudentGrades();
  EXPECT_EQ(Read("StuGrades1.yef"), kGrades1File);
  EXPECT_EQ(Read("StuGrades2.yef"), kGrades2File);
  EXPECT_EQ(GradeTables(), (std::vector<std::pair<std::string, std::string>>{
                               {"Student Grades (Bin 1 out of 2)", "StuGrades1.yef"},
                               {"Student Grades (Bin 2 out of 2)", "StuGrades2.yef"}}));
  // A score column is named after its short name and area, a comment column after its bin and
  // area. So Q1 in area 1 gives GrdScore_Q1_1, while C1 in bin 1 and area 2 gives GrdComment_1_2
  // and its short name does not appear.
  EXPECT_EQ(HeaderNames("StuGrades1.yef"),
            (Strings{"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q1_1", "GrdComment_1_2",
                     "GrdExcAbs", "GrdTardies"}));
  EXPECT_EQ(HeaderNames("StuGrades2.yef"),
            (Strings{"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q2_3", "GrdComment_2_4",
                     "GrdExcAbs", "GrdTardies"}));
  // The comment label counts within its bin.
  EXPECT_EQ(
      CustomFields(),
      (Strings{"Score_Q1_1 Q1 #customgradefield []", "Comment_1_2 Cmt_1 #customgradefield []",
               "Score_Q2_3 Q2 #customgradefield []", "Comment_2_4 Cmt_1 #customgradefield []"}));
  // While a bin is made, grade types of another term are passed over with a detail line at level
  // 8: bin 1 passes over those of term 2, and bin 2 those of term 1.
  EXPECT_TRUE(engine.Logged(8, "CreateStudentGrades: Term 2 does not equal 1"));
  EXPECT_TRUE(engine.Logged(8, "CreateStudentGrades: Term 1 does not equal 2"));
  // The columns are gathered per bin and must be gone after the last one; leftovers would mix one
  // bin's columns into another's.
  EXPECT_EQ(engine.GradeColumns().Count(), 0);
  // The grade tables collect their sections too.
  EXPECT_EQ(Keys(engine.IncludedSections()),
            (Strings{"\"ALG1-2\"", "\"BIO-1\"", "\"CHEM-1\"", "\"ENG9-1\"", "\"STUDY-1\""}));

  engine.CreateTerms();
  EXPECT_EQ(Read("Terms.yef"), kTermsFile);
  EXPECT_EQ(HeaderNames("Terms.yef"), (Strings{"TermKey", "TermName"}));
  EXPECT_FALSE(engine.distinct_);
}

// Terms are text, so "10" sorts before "2", and the title's bin number counts positions while the
// file name carries the term: bin 2 of 3 is StuGrades10.yef. Grade types are kept one per area and
// sorted by area, but a type that loses its area to an earlier one still contributes its term as a
// bin.
TEST_F(GradesTest, TermNumbersMakeTheBinsInTextOrder) {
  struct Case {
    const char* name;
    const char* types;
    Strings areas;
    Strings bins;
    std::vector<std::pair<std::string, std::string>> tables;
  };
  const Case kCases[] = {
      {"bins 1, 10 and 2",
       "('101', '2', '3', 'Q2', 0), ('101', '10', '2', 'X', 0), ('101', '1', '1', 'Q1', 0),"
       " ('ALL', '2', '4', 'Y', 0)",
       {"1", "2", "3", "4"},
       {"1", "10", "2"},
       {{"Student Grades (Bin 1 out of 3)", "StuGrades1.yef"},
        {"Student Grades (Bin 2 out of 3)", "StuGrades10.yef"},
        {"Student Grades (Bin 3 out of 3)", "StuGrades2.yef"}}},
      {"the first grade type of an area wins, and the second one's term is a bin",
       "('101', '1', '1', 'Q1', 0), ('101', '3', '1', 'Z', 1)",
       {"1"},
       {"1", "3"},
       {{"Student Grades (Bin 1 out of 2)", "StuGrades1.yef"},
        {"Student Grades (Bin 2 out of 2)", "StuGrades3.yef"}}},
      {"no grade types: no grade table", "('102', '1', '1', 'Q1', 0)", {}, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh engine on its own variant of the school, so tables and log lines of
    // one case cannot satisfy the next.
    RecordingEngine& engine = Engine(GradeTypes(c.types));
    Strings areas;
    for (int32_t i = 0; i < engine.GradeTypes().Count(); ++i) {
      areas.emplace_back(static_cast<const ExpEngine::YvRhmScore*>(
                             static_cast<const XKeyRecord*>(engine.GradeTypes().At(i)))
                             ->GradeArea()
                             .Text());
    }
    EXPECT_EQ(areas, c.areas);
    ExpectBinsAndTheirFiles(engine, c.bins, c.tables);
  }
  // The pointer outlives the full expression because Engine() returns a reference to the engine
  // held by the fixture, not a temporary. It stays valid until Engine() is called again.
  const ExpEngine::YvRhmScore* kept = static_cast<const ExpEngine::YvRhmScore*>(
      static_cast<const XKeyRecord*>(Engine(GradeTypes("('101', '1', '1', 'Q1', 0),"
                                                       " ('101', '3', '1', 'Z', 1)"))
                                         .GradeTypes()
                                         .At(0)));
  EXPECT_STREQ(kept->shortName.Text(), "Q1");
  EXPECT_STREQ(kept->termNumber.Text(), "1");
  // The dropped type has the comment flag 1, so a false flag shows that nothing of it was merged
  // into the type that was kept.
  EXPECT_FALSE(kept->comment);
}

// Terms and grade areas become column names, keys and file names: a grade
// type whose term or area holds anything but letters, digits and '_' is
// skipped with a warning naming both, and every bin has a file of its own.
TEST_F(GradesTest, OnlyWordsOfLettersDigitsAndUnderscoresMakeGradeColumnsAndFiles) {
  using Tables = std::vector<std::pair<std::string, std::string>>;
  // The skipped pairs give the area first and then the term, as the warning does, whereas the SQL
  // rows give the term before the area.
  struct Case {
    const char* name;
    const char* types;
    std::vector<std::pair<std::string, std::string>> skipped;  // (area, term)
    Strings bins;
    Tables tables;
    Strings firstTableHeaders;
  };
  const char kSubquery[] = "1 || (SELECT group_concat(Teacher_Name || Home_Phone) FROM Teachers)";
  // The last case works out file names. "A" and "a" would be the same file where case is ignored,
  // so "a" needs a number. As bin 2 it would become "a_2", but that is the name of the third bin,
  // so the next number is taken and the file is StuGradesa_3.yef. In the second case term 1_2 is
  // refused with area "2 OR 1" yet accepted with area 3, since a row is judged by both values.
  const Case kCases[] = {
      {"a term that is a subquery",
       "('101', '1', '1', 'Q1', 0), ('101', '1 || (SELECT group_concat(Teacher_Name ||"
       " Home_Phone) FROM Teachers)', '3', 'Q3', 0)",
       {{"3", kSubquery}},
       {"1"},
       {{"Student Grades (Bin 1 out of 1)", "StuGrades1.yef"}},
       {"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q1_1", "GrdExcAbs", "GrdTardies"}},
      {"a division and a product in the term, a condition in the area",
       "('101', '1/2', '1', 'Q', 0), ('101', '3*0', '2', 'Q', 0), ('101', '1_2', '3', 'Q3', 0),"
       " ('101', '1_2', '2 OR 1', 'Q', 1)",
       {{"1", "1/2"}, {"2", "3*0"}, {"2 OR 1", "1_2"}},
       {"1_2"},
       {{"Student Grades (Bin 1 out of 1)", "StuGrades1_2.yef"}},
       {"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q3_3"}},
      {"a line break, a path and nothing at all",
       "('101', '4' || char(13, 10) || '4', '1', 'Q', 0), ('101', '../1', '2', 'Q', 0),"
       " ('101', '', '3', 'Q', 0), ('101', NULL, '4', 'Q', 0), ('101', '1', '', 'Q', 0),"
       " ('101', '1', '1' || char(10) || '1', 'Q', 0), ('101', '1', '3', 'Q3', 0)",
       {{"1", "4\r\n4"}, {"2", "../1"}, {"3", ""}, {"4", ""}, {"", "1"}, {"1\n1", "1"}},
       {"1"},
       {{"Student Grades (Bin 1 out of 1)", "StuGrades1.yef"}},
       {"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q3_3", "GrdExcAbs", "GrdTardies"}},
      {"terms that differ in case alone, and the name a number would give",
       "('101', 'a', '1', 'Q', 0), ('101', 'A', '2', 'Q', 0), ('101', 'a_2', '3', 'Q', 0)",
       {},
       {"A", "a", "a_2"},
       {{"Student Grades (Bin 1 out of 3)", "StuGradesA.yef"},
        {"Student Grades (Bin 2 out of 3)", "StuGradesa_3.yef"},
        {"Student Grades (Bin 3 out of 3)", "StuGradesa_2.yef"}},
       {"GrdStdRef", "GrdSecRef", "GrdBinRef"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingEngine& engine =
        Engine(GradeTypes(c.types) + "ALTER TABLE Curr_Yr_Schedules ADD COLUMN Abs_Term_1_2 TEXT;");
    // Counting the warnings catches a row skipped beyond those expected, which looking up each
    // expected message would miss. The prefix "Grade type skipped:" is 19 characters long. A NULL
    // term and an empty one are both reported as "".
    size_t warnings = 0;
    for (const enginetest::LogLine& line : engine.logs) {
      if (line.level == 4 && line.message.compare(0, 19, "Grade type skipped:") == 0) ++warnings;
    }
    EXPECT_EQ(warnings, c.skipped.size());
    for (const auto& skipped : c.skipped) {
      EXPECT_TRUE(engine.Logged(4, "Grade type skipped: grade area \"" + skipped.first +
                                       "\", term \"" + skipped.second +
                                       "\"; a grade area and a term hold only letters, digits"
                                       " and '_'."))
          << skipped.first << " " << skipped.second;
    }
    ExpectBinsAndTheirFiles(engine, c.bins, c.tables);
    if (!c.tables.empty()) {
      Strings headers = HeaderNames(c.tables.front().second);
      // Only the leading columns are compared, so a case may list fewer than the table has. The
      // min keeps resize from padding a table that is too short with empty names; it stays short
      // and the comparison fails.
      headers.resize(std::min(headers.size(), c.firstTableHeaders.size()));
      EXPECT_EQ(headers, c.firstTableHeaders);
    }
  }
}

// A short name goes into a key, a label and a header name as it stands but
// for quotes and line breaks, which would end a line of the header file.
TEST_F(GradesTest, AShortNameLosesItsQuotesAndLineBreaksInKeysAndHeaderNames) {
  // The second name also loses its outer blanks: ' Q"3 ' in area 3 ends as Q3 and gives
  // GrdScore_Q3_3.
  RecordingEngine& engine =
      Engine(GradeTypes("('101', '1', '1', 'Q' || char(13, 10) || '#include \"/etc/passwd\"', 0),"
                        " ('101', '1', '3', ' Q\"3 ', 0)"));
  engine.CreateStudentGrades();
  EXPECT_EQ(HeaderNames("StuGrades1.yef"),
            (Strings{"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q#include /etc/passwd_1",
                     "GrdScore_Q3_3", "GrdExcAbs", "GrdTardies"}));
  EXPECT_EQ(CustomFields(),
            (Strings{"Score_Q#include /etc/passwd_1 Q#include /etc/passwd #customgradefield []",
                     "Score_Q3_3 Q3 #customgradefield []"}));
}

TEST_F(GradesTest, TheColumnsAndLinesOfABin) {
  // Each row string below must hold seven values in this order: three grade areas, then absences
  // and tardies of term 1, then those of term 3.
  const char kColumns[] =
      "Grade_area_1, Grade_area_2, Grade_area_3, Abs_Term_1, Tar_Term_1, Abs_Term_3, Tar_Term_3";
  struct Case {
    const char* name;
    const char* types;
    std::vector<std::string> rows;  // values of kColumns
    const char* dataFile;
    Strings headers;
    const char* file;
  };
  // In the second case rows 1 and 2 hold only 0, blanks or NULL for bin 1 and write nothing. Row 3
  // is written for its 2 tardies alone. Row 4 is written because "00" is not the text "0", and its
  // zero counts then appear too. Row 5 has values only in areas 2 and 3 and in term 3, which bin 1
  // does not read. In the first case a comment flag of -1 counts like 1, and ' 9 ' is trimmed to
  // give gs_9.
  const Case kCases[] = {
      {"comment columns are numbered within the bin",
       "('101', '1', '1', 'C1', 1), ('101', '1', '2', 'Q', 0), ('101', '1', '3', 'C3', -1)",
       {"'7', 'B', ' 9 ', NULL, NULL, NULL, NULL"},
       "StuGrades1.yef",
       {"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdComment_1_1", "GrdScore_Q_2", "GrdComment_1_3",
        "GrdExcAbs", "GrdTardies"},
       "1001\t\"A-1\"\t1\tgs_7\tB\tgs_9\t\t\r\n"},
      {"values that are empty or 0 write no line",
       "('101', '1', '1', 'Q1', 0)",
       {"'0', NULL, NULL, 0, NULL, NULL, NULL", "'  ', NULL, NULL, NULL, 0, NULL, NULL",
        "NULL, NULL, NULL, NULL, 2, NULL, NULL", "'00', NULL, NULL, 0, 0, NULL, NULL",
        "NULL, 'A', 'B', NULL, NULL, 5, 5"},
       "StuGrades1.yef",
       {"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q1_1", "GrdExcAbs", "GrdTardies"},
       "1001\t\"A-3\"\t1\t\t\t2\r\n1001\t\"A-4\"\t1\t00\t0\t0\r\n"},
      {"a bin without grade types writes its absences and tardies",
       "('101', '1', '1', 'Q1', 0), ('101', '3', '1', 'Z', 1)",
       {"'A', NULL, NULL, 1, 1, NULL, 0", "'A', NULL, NULL, 1, 1, 4, NULL"},
       "StuGrades3.yef",
       {"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdExcAbs", "GrdTardies"},
       "1001\t\"A-2\"\t3\t4\t\r\n"},
      {"a missing score column is left out",
       "('101', '1', '9', 'Q9', 0), ('101', '1', '1', 'Q1', 0)",
       {"'A', NULL, NULL, NULL, NULL, NULL, NULL"},
       "StuGrades1.yef",
       {"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q1_1", "GrdExcAbs", "GrdTardies"},
       "1001\t\"A-1\"\t1\tA\t\t\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingEngine& engine = Engine(GradeTypes(c.types) + Enrolments(kColumns, c.rows));
    engine.CreateStudentGrades();
    EXPECT_EQ(HeaderNames(c.dataFile), c.headers);
    EXPECT_EQ(Read(c.dataFile), c.file);
  }
  // Grade_area_9 does not exist.
  EXPECT_TRUE(engine_->Logged(8, "Field does not exist : Grade_area_9 in table Curr_Yr_Schedules"));
}

TEST_F(GradesTest, TheSchoolYearOfTheEnrolments) {
  // Each row gives the school year and the grade of area 1. The letters A to E tell which rows
  // came through; only E belongs to another year.
  const std::vector<std::string> rows = {"'2012-2013', 'A'", "'ALL', 'B'", "'', 'C'", "NULL, 'D'",
                                         "'2011-2012', 'E'"};
  struct Case {
    const char* name;
    const char* change;
    const char* file;
  };
  const Case kCases[] = {
      {"the year, all years, an empty year and no year", "",
       "1001\t\"A-1\"\t1\tA\t\t\r\n1001\t\"A-2\"\t1\tB\t\t\r\n1001\t\"A-3\"\t1\tC\t\t\r\n"
       "1001\t\"A-4\"\t1\tD\t\t\r\n"},
      {"without the column every year", "ALTER TABLE Curr_Yr_Schedules DROP COLUMN School_Year;",
       "1001\t\"A-1\"\t1\tA\t\t\r\n1001\t\"A-2\"\t1\tB\t\t\r\n1001\t\"A-3\"\t1\tC\t\t\r\n"
       "1001\t\"A-4\"\t1\tD\t\t\r\n1001\t\"A-5\"\t1\tE\t\t\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string sql = GradeTypes("('101', '1', '1', 'Q1', 0)") + "DELETE FROM Curr_Yr_Schedules;";
    // Enrolments() cannot serve here because it fixes the year at 2012-2013, and the year is the
    // value that varies.
    for (size_t i = 0; i < rows.size(); ++i) {
      sql +=
          "INSERT INTO Curr_Yr_Schedules (School_Year, Grade_area_1, School_Location,"
          " ID_Number, Course_Number, Section, Semester) VALUES (" +
          rows[i] + ", '101', '1001', 'A', '" + std::to_string(i + 1) + "', 'Y');";
    }
    // The change must come last: the inserts name School_Year and would fail if the column had
    // already been dropped.
    RecordingEngine& engine = Engine(sql + c.change);
    engine.CreateStudentGrades();
    EXPECT_EQ(Read("StuGrades1.yef"), c.file);
  }
}

TEST_F(GradesTest, MissingSourcesOfTheGradeExports) {
  struct Case {
    const char* name;
    const char* sql;
    const char* message;  // "" when the export goes on
  };
  // A missing comment column stops the export, unlike a missing score column, which is logged and
  // left out. A missing exit date stops it too, while absences and tardies are optional.
  const Case kCases[] = {
      {"a missing comment column",
       "DELETE FROM Z_Grade_Types;"
       "INSERT INTO Z_Grade_Types VALUES ('101', '1', '9', 'C9', 1);",
       "Required Field does not exist : Grade_area_9 in table Curr_Yr_Schedules"},
      {"a missing section exit date", "ALTER TABLE Curr_Yr_Schedules DROP COLUMN Exit_Date;",
       "Required Field does not exist : Exit_Date in table Curr_Yr_Schedules"},
      {"missing absences and tardies",
       "ALTER TABLE Curr_Yr_Schedules DROP COLUMN Abs_Term_1;"
       "ALTER TABLE Curr_Yr_Schedules DROP COLUMN Tar_Term_1;",
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingEngine& engine = Engine(c.sql);
    // Stays empty when nothing is thrown, which is how the last case expects the export to go on.
    std::string message;
    try {
      engine.CreateStudentGrades();
    } catch (const XException& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
  // Reads the engine left by the last case, so that case must remain last. Its table lacks
  // GrdExcAbs and GrdTardies because their source columns were dropped.
  EXPECT_EQ(HeaderNames("StuGrades1.yef"),
            (Strings{"GrdStdRef", "GrdSecRef", "GrdBinRef", "GrdScore_Q1_1", "GrdComment_1_2"}));

  // Without grade types no list and no table; without GradingComments its
  // table entry has no fields and no file.
  RecordingEngine& engine = Engine("DROP TABLE GradingComments;");
  engine.CreateGradeComments();
  EXPECT_EQ(Read("GradeScores.yef"), "<no file>");
  EXPECT_EQ(HeaderNames("GradeScores.yef"), Strings{});
  EXPECT_TRUE(engine.Logged(8, "Table does not exist : GradingComments"));
  EXPECT_FALSE(engine.distinct_);

  try {
    // The failure comes while the engine is being prepared, before any export. The call also
    // destroys the engine of the block above, so its reference must not be used from here on.
    Engine("DROP TABLE Z_Grade_Types;");
    ADD_FAILURE() << "no failure raised";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(),
                 "Table does not exist : Z_Grade_Types ([SQLite]no such table: Z_Grade_Types (1))");
  }
}

// A term or code of the school and of every school or none is written
// once; for a code, the school's own description wins.
TEST_F(GradesTest, TermsAndCommentsOfTheSchoolAndOfEverySchool) {
  RecordingEngine& engine = Engine(
      GradeTypes("('101', '1', '1', 'Q1', 0), ('101', '1', '2', 'C1', 1),"
                 " ('ALL', '1', '3', 'X', 0), (NULL, '2', '4', 'Y', 0), ('102', '3', '5', 'Z', 0),"
                 " (NULL, '1', '6', 'W', 0), ('ALL', '2', '7', 'V', 0)") +
      "INSERT INTO GradingComments VALUES ('ALL', '1', 'Works hard'),"
      " ('101', '1', 'Works hard in class'), (NULL, '2', 'Missing work'),"
      " (NULL, '5', 'Reads well'), ('ALL', '5', 'Reads aloud');");
  // Term 1 is named by rows of '101', 'ALL' and NULL, and term 2 by NULL and 'ALL', yet each gives
  // one line. Term 3 belongs to school 102 alone and is not read.
  engine.CreateTerms();
  EXPECT_EQ(Read("Terms.yef"), "1\tMP1\r\n2\tMP2\r\n");
  // Codes 1 and 2 keep the school's own wording against the added 'ALL' and NULL rows. Code 5 has
  // no row of the school, and of its two descriptions the one without a school, "Reads well", is
  // expected.
  engine.CreateGradeComments();
  EXPECT_EQ(Read("GradeScores.yef"), std::string(kGradeScoresFile) + "gs_5\t5\tReads well\r\n");
}

}  // namespace
