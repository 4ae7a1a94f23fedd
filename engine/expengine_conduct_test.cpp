// The conduct exports against the demo school over the SQLite ODBC driver:
// the bytes of the four data files, their table entries and custom fields,
// and the discipline records each case puts in place.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xexception.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "writer/qelexpcustomfield.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

// Gives the tests an engine whose commentsField_ they can read, to see that the incident export
// leaves no pointer behind. A test gets its engine from the fixture, usually with SQL that changes
// the demo school first, calls one or more Create methods on it, and then compares the data files,
// the header names of the table entries and the state left in the engine. Exports called on one
// engine share its fields and its distinct flag, so their order matters.
class ConductEngine : public RecordingEngine {
 public:
  using ExpEngine::commentsField_;
};

// Only the columns a case needs; every other column stays NULL.
std::string Discipline(const std::string& columns, const std::string& values) {
  // The DELETE comes first so that no demo record mixes with those of the case. Both arguments are
  // pasted into the SQL as they stand: values holds whole tuples in parentheses, in the order of
  // columns, with text already quoted, so a case may also pass NULL or an SQL expression.
  return "DELETE FROM Discipline; INSERT INTO Discipline (" + columns + ") VALUES " + values + ";";
}

// Holds one engine at a time. HeaderNames asks that engine, so Engine must have been called before
// it, and after a loop over several cases it answers for the last case only.
class ConductExportTest : public DemoEngineTest {
 protected:
  // The demo school changed by variantSql, connected as a run is when its
  // exports start: school and year quoted, students included.
  ConductEngine& Engine(const std::string& variantSql = std::string()) {
    // Destroys the old engine before the next one is made. The assignment alone would build the
    // new engine while the old one was still alive. A reference returned by an earlier call is
    // dangling from here on.
    engine_.reset();
    engine_ = NewIncludingEngine<ConductEngine>(variantSql);
    return *engine_;
  }

  // The header names of the table entry of a data file.
  Strings HeaderNames(const char* dataFile) const {
    return enginetest::HeaderNamesOf(*engine_, dataFile);
  }

  // The first field of every line.
  Strings Keys(const char* dataFile) const { return FirstFields(dataFile); }

  // Null until a test calls Engine, which is why HeaderNames cannot be the first call of a test.
  std::unique_ptr<ConductEngine> engine_;
};

// The incident export passes neither a row filter nor a key getter, so each row that the school
// and year conditions select becomes a line, whatever the state of its student. The two spaces in
// the third note stand for a line break in the source, whose two characters become one space each.
TEST_F(ConductExportTest, TheIncidentsOfTheSchoolAndYear) {
  ConductEngine& engine = Engine();
  engine.CreateConductIncidents();

  // Record 2's student has left, yet the incident is written; record 3 has
  // no school year; 4 is of the other school and 5 of last year.
  EXPECT_EQ(Read("ConductIncident.yef"),
            "1\t10/03/2012\tDISR\t2\tTalking during a test; Parent called\tHARPERL\t10/04/2012\t"
            "MORALESP\t1002\t10/05/2012\t\t\tCALL\t\t\t\t\t01\t\t1\t\t101\t0\t2013-0001\t"
            "2013-0001-1\tN\t\r\n"
            "2\t12/11/2012\tFIGHT\t5\tFight in the cafeteria\tOSEIK\t12/11/2012\tMORALESP\t1004\t"
            "12/12/2012\t12/14/2012\t\tMEET\t\t\t\t\t03\tA1\t3\tR2\t101\t0\t2013-0002\t"
            "2013-0002-1\tN\tJudge Ellen Marsh\r\n"
            "3\t02/06/2013\tTARD\t1\tLate three times  this week\tVANCEM\t02/06/2013\t\t1001\t"
            "\t\t\t\tBus 7 late twice\t\t\t\t\t\t\t\t\t\t2013-0003\t\t\t\r\n");
  // 27 names: five bound one by one, then 22 of the 24 entries of kIncidentColumns. The office
  // length and the hearing officer have two source names each, and the demo table has just one of
  // each pair.
  EXPECT_EQ(HeaderNames("ConductIncident.yef"), (Strings{"CndInKey",
                                                         "CndInDate",
                                                         "CndInTypeRef",
                                                         "CndInStateId",
                                                         "CndInNote",
                                                         "CndInRefererStaffRef",
                                                         "CndInReferralDate",
                                                         "CndInRefereeStaffRef",
                                                         "CndInPerpStdRef",
                                                         "CndInDate_1",
                                                         "CndInDate_2",
                                                         "CndInDate_3",
                                                         "CndInFollowUp",
                                                         "CndInMisc_1",
                                                         "CndInMisc_2",
                                                         "CndInMisc_3",
                                                         "CndInMisc_4",
                                                         "CndInAction164",
                                                         "CndInReason165",
                                                         "CndInOfficeLength",
                                                         "CndInLengthDiff",
                                                         "CndInLocation",
                                                         "CndInPenalty_Amount",
                                                         "CndInIncNumber",
                                                         "CndInActionNumber",
                                                         "CndInAlternativeSchool",
                                                         "CndInIndOfficer"}));

  // Every custom field of the incidents, in the order of its columns; the
  // columns the demo lacks register nothing, and the field of two source
  // names is registered once.
  QelExpCustomFieldList& custom = engine.CustomFields();
  // Each custom field is flattened to one string of directive, name, title and format, so a failed
  // comparison prints the whole list and shows a change of order as well. 20 entries of
  // kIncidentColumns have a custom key; less the two second source names, 18 are expected.
  Strings declared;
  for (int32_t i = 0; i < custom.Count(); ++i) {
    const QelExpCustomField* field = custom.Field(i);
    declared.push_back(std::string(field->directive.Text()) + "|" + field->name.Text() + "|" +
                       field->title.Text() + "|" + field->format.Text());
  }
  EXPECT_EQ(
      declared,
      (Strings{
          "#customcndinfield|Date_1|Date_1|DATE", "#customcndinfield|Date_2|Date_2|DATE",
          "#customcndinfield|Date_3|Date_3|DATE",
          "#customcndinfield|FollowUp|Follow Up Code|NOFORMAT",
          "#customcndinfield|Misc_1|Misc_1|NOFORMAT", "#customcndinfield|Misc_2|Misc_2|NOFORMAT",
          "#customcndinfield|Misc_3|Misc_3|NOFORMAT", "#customcndinfield|Misc_4|Misc_4|NOFORMAT",
          "#customcndinfield|Action164|Action C164|NOFORMAT",
          "#customcndinfield|Reason165|Reason C1654|NOFORMAT",
          "#customcndinfield|OfficeLength|Office Length|NOFORMAT",
          "#customcndinfield|LengthDiff|Diff Reason|NOFORMAT",
          "#customcndinfield|Location|Location|NOFORMAT",
          "#customcndinfield|Penalty_Amount|Penalty Amount|DOLLAR",
          "#customcndinfield|IncNumber|Incident #|NOFORMAT",
          "#customcndinfield|ActionNumber|Action #|NOFORMAT",
          "#customcndinfield|AlternativeSchool|Alt. School|NOFORMAT",
          "#customcndinfield|IndOfficer|Ind. Officer|NOFORMAT"}));
  // CreateConductIncidents sets this pointer and does not clear it in its own body, so this pins
  // that it is null again by the time the export returns. ConductNote reads the comments through
  // it.
  EXPECT_EQ(engine.commentsField_, nullptr);
}

// IsStudentIncluded runs as the row filter here, which the incidents do not have. Key and incident
// reference are both bound to the column ID, so the first two fields of a line must be equal.
TEST_F(ConductExportTest, TheOutcomesOfIncludedStudents) {
  ConductEngine& engine = Engine();
  engine.CreateConductOutcomes();

  // Student 1004 has left: no outcome for incident 2. The note is the
  // comments alone.
  EXPECT_EQ(Read("ConductOutcome.yef"),
            "1\t1\t1002\tDET\t1\tMORALESP\tParent called\r\n"
            "3\t3\t1001\tCONF\t0\t\t\r\n");
  EXPECT_EQ(HeaderNames("ConductOutcome.yef"),
            (Strings{"CndOutKey", "CndOutInRef", "CndOutTargetStdRef", "CndOutTypeRef",
                     "CndOutActualDuration", "CndOutRefereeStaffRef", "CndOutNote"}));
  // The export turns the flag on for its own query and must turn it off again, or identical rows
  // of a later table could be merged.
  EXPECT_EQ(engine.distinct_, false);
}

// Both code exports pass CodeKey to ExportTable, which reads the rows twice: the first pass keeps
// the lowest rank of each code, the second writes the first row that has it. A row of the school
// ranks 0 or 1, a row for every school or for none 2 or 3, so the school's row wins wherever it
// stands.
TEST_F(ConductExportTest, TheCodeTablesOfTheSchool) {
  struct Case {
    const char* name;
    const char* variantSql;
    const char* incidentTypes;
    const char* outcomeTypes;
  };
  // In the second case FIGHT and CONF take the text and the place of the school's added row, so
  // CONF moves behind REST. CUT has no row of the school: its NULL and 'ALL' rows rank alike, and
  // the one read first, "Cutting class" with 3, is written. The NULL rows of DISR and ISS come
  // after rows that rank at least as well and are dropped.
  const Case kCases[] = {
      {"the demo codes of the school and of every school", "",
       "DISR\tClassroom disruption\t2\r\n"
       "TARD\tRepeated tardiness\t1\r\n"
       "FIGHT\tFighting\t5\r\n",
       "DET\tAfter-school detention\t0\r\n"
       "ISS\tIn-school suspension\t0\r\n"
       "CONF\tParent conference\t0\r\n"
       "REST\tRestitution\t25.5\r\n"},
      // One line per code: the school's own row wins over the code for
      // every school or for none, in its place in the source.
      {"codes repeated for the school, for every school, for none and within the school",
       "INSERT INTO Infraction_Codes VALUES ('101', 'FIGHT', 'Fighting (school)', 4),"
       " ('101', 'TARD', 'Repeated tardiness', 1), (NULL, 'CUT', 'Cutting class', 3),"
       " ('ALL', 'CUT', 'Cutting', 2), (NULL, 'DISR', 'Disruption', 1);"
       "INSERT INTO Penalty_Codes VALUES ('101', 'CONF', 'Conference', 0),"
       " ('101', 'DET', 'After-school detention', 0), (NULL, 'ISS', 'Suspension', 0);",
       "DISR\tClassroom disruption\t2\r\n"
       "TARD\tRepeated tardiness\t1\r\n"
       "FIGHT\tFighting (school)\t4\r\n"
       "CUT\tCutting class\t3\r\n",
       "DET\tAfter-school detention\t0\r\n"
       "ISS\tIn-school suspension\t0\r\n"
       "REST\tRestitution\t25.5\r\n"
       "CONF\tConference\t0\r\n"},
      {"no description and no severity columns",
       "ALTER TABLE Infraction_Codes DROP COLUMN Points;"
       "ALTER TABLE Penalty_Codes DROP COLUMN Description;"
       "ALTER TABLE Penalty_Codes DROP COLUMN Penalty_Amount;",
       "DISR\tClassroom disruption\r\n"
       "TARD\tRepeated tardiness\r\n"
       "FIGHT\tFighting\r\n",
       "DET\r\nISS\r\nCONF\r\nREST\r\n"},
  };
  // Each case starts again from the plain demo school: the third expects "Fighting" with no trace
  // of the row the second one added.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConductEngine& engine = Engine(c.variantSql);
    engine.CreateConductIncidentTypes();
    // Checked after each export and not just once at the end, because the next export sets and
    // clears the flag itself and would hide one left on by this one.
    EXPECT_EQ(engine.distinct_, false);
    engine.CreateConductOutcomeTypes();
    EXPECT_EQ(engine.distinct_, false);
    EXPECT_EQ(Read("ConductInType.yef"), c.incidentTypes);
    EXPECT_EQ(Read("ConductOutType.yef"), c.outcomeTypes);
  }
  // The header names follow the columns found.
  EXPECT_EQ(HeaderNames("ConductInType.yef"), (Strings{"CndInTypeKey", "CndInTypeName"}));
  EXPECT_EQ(HeaderNames("ConductOutType.yef"), (Strings{"CndOutTypeKey"}));
}

// Incidents and outcomes take the same years: this year, every year ('ALL')
// and no year, so every outcome refers to an incident that is written.
TEST_F(ConductExportTest, TheYearOfARecordDecidesItsIncidentAndOutcome) {
  // Records 4 and 7 fall outside the year and the school and appear in neither file. Records 5 and
  // 6 have the school 'ALL' and NULL, which the school condition accepts. Records 8 and 9 pass
  // both conditions, so they give incidents, and only the student filter keeps them out of the
  // outcomes.
  ConductEngine& engine = Engine(Discipline(
      "ID, School_Year, School_Location, ID_Number",
      "(1, '2012-2013', '101', '1001'), (2, NULL, '101', '1001'), (3, 'ALL', '101', '1001'),"
      " (4, '2011-2012', '101', '1001'), (5, '2012-2013', 'ALL', '1001'),"
      " (6, '2012-2013', NULL, '1001'), (7, '2012-2013', '102', '1001'),"
      " (8, '2012-2013', '101', '1004'), (9, '2012-2013', '101', '1002XXX')"));
  engine.CreateConductIncidents();
  engine.CreateConductOutcomes();
  EXPECT_EQ(Keys("ConductIncident.yef"), (Strings{"1", "2", "3", "5", "6", "8", "9"}));
  // 1004 has left, and 1002XXX is a second record of 1002, not 1002.
  EXPECT_EQ(Keys("ConductOutcome.yef"), (Strings{"1", "2", "3", "5", "6"}));
}

// The separator is written only between two texts that are not empty, so a missing side leaves no
// stray "; ". Both sides are trimmed before they are joined, as cases 3 and 5 show.
TEST_F(ConductExportTest, TheIncidentNoteJoinsNotesAndComments) {
  struct Case {
    int id;
    const char* notes;
    const char* comments;
    const char* note;
  };
  // Notes and comments are SQL expressions, not plain text, so NULL and '' are separate cases and
  // SQLite evaluates char(13). In case 7 the carriage return and the line feed each become a
  // space, which gives two. In case 8 the tab is removed with nothing in its place, since a tab
  // separates the fields of a line.
  const Case kCases[] = {
      {1, "'Late'", "'Parent called'", "Late; Parent called"},
      {2, "NULL", "'Parent called'", "Parent called"},
      {3, "''", "'  Parent called '", "Parent called"},
      {4, "'Late'", "NULL", "Late"},
      {5, "' Late  '", "''", "Late"},
      {6, "NULL", "NULL", ""},
      {7, "'Late' || char(13) || char(10) || 'again'", "'Called' || char(10) || 'twice'",
       "Late  again; Called twice"},
      {8, "'Late' || char(9) || 'again'", "NULL", "Lateagain"},
  };
  std::string values;
  for (const Case& c : kCases) {
    if (!values.empty()) values += ", ";
    values +=
        "(" + std::to_string(c.id) + ", '2012-2013', '101', " + c.notes + ", " + c.comments + ")";
  }
  Engine(Discipline("ID, School_Year, School_Location, Notes, Comments", values))
      .CreateConductIncidents();
  const std::vector<Strings> rows = Rows("ConductIncident.yef");
  // Stops the test if the number of lines differs, because the loop below uses the index of a line
  // for kCases too.
  ASSERT_EQ(rows.size(), std::size(kCases));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(kCases[i].id);
    // Lines are matched to cases by position, so the key is compared first; a change of order then
    // shows up as such and not merely as a wrong note.
    EXPECT_EQ(rows[i][0], std::to_string(kCases[i].id));
    // Field 4 is the note. The date, the infraction code and the points are NULL here, but their
    // columns exist, so their empty fields still take places 1 to 3.
    EXPECT_EQ(rows[i][4], kCases[i].note);
  }
}

// Versions of the source system name some columns differently or lack
// them; the table entry always names exactly the fields of each line.
TEST_F(ConductExportTest, ColumnsOfOtherSourceVersions) {
  // An empty row means that the data file must have no line at all; the header names are compared
  // in either case.
  struct Case {
    const char* name;
    std::string variantSql;
    const char* dataFile;
    Strings headers;
    Strings row;
  };
  // Keeps record 1 and strips most optional columns, so that the few left must close up without
  // gaps in both the header and the line.
  const char kOneIncident[] =
      "DELETE FROM Discipline WHERE ID <> 1;"
      "ALTER TABLE Discipline DROP COLUMN Alternative_school;"
      "ALTER TABLE Discipline DROP COLUMN Independent_Hearing_Officer;"
      "ALTER TABLE Discipline DROP COLUMN Disciplinary_Action_Number;"
      "ALTER TABLE Discipline DROP COLUMN Disciplinary_Incident_Number;"
      "ALTER TABLE Discipline DROP COLUMN Penalty_Amount;"
      "ALTER TABLE Discipline DROP COLUMN School_Location_of_Disciplinary_Assignment;"
      "ALTER TABLE Discipline DROP COLUMN Length_Difference_Reason_Code__C166;"
      "ALTER TABLE Discipline DROP COLUMN Action_Reason_Code__C165;"
      "ALTER TABLE Discipline DROP COLUMN Action_Code__C164;"
      "ALTER TABLE Discipline DROP COLUMN Misc_2;"
      "ALTER TABLE Discipline DROP COLUMN Misc_3;"
      "ALTER TABLE Discipline DROP COLUMN Misc_4;"
      "ALTER TABLE Discipline DROP COLUMN Date_2;"
      "ALTER TABLE Discipline DROP COLUMN Date_3;";
  const Strings kFewHeaders = {"CndInKey", "CndInDate", "CndInTypeRef", "CndInStateId"};
  // With both source names present, each is written under the same header, in the order of
  // kIncidentColumns: the office length gives 3 and then 4, the hearing officer the added "Judge
  // Marsh" before "Judge Ellen Marsh", 29 fields in all. In the second case the comments vanish
  // with the notes because ConductNote is the getter of the Notes column and is bound only if that
  // column exists.
  const Case kCases[] = {
      {"both names of the office length and of the hearing officer",
       "DELETE FROM Discipline WHERE ID <> 2;"
       "ALTER TABLE Discipline ADD COLUMN Official_Lenght_Disiplinary_Assigned INTEGER;"
       "ALTER TABLE Discipline ADD COLUMN Iindependent_hearing_officer TEXT;"
       "UPDATE Discipline SET Official_Lenght_Disiplinary_Assigned = 4,"
       " Iindependent_hearing_officer = 'Judge Marsh';",
       "ConductIncident.yef",
       {"CndInKey",
        "CndInDate",
        "CndInTypeRef",
        "CndInStateId",
        "CndInNote",
        "CndInRefererStaffRef",
        "CndInReferralDate",
        "CndInRefereeStaffRef",
        "CndInPerpStdRef",
        "CndInDate_1",
        "CndInDate_2",
        "CndInDate_3",
        "CndInFollowUp",
        "CndInMisc_1",
        "CndInMisc_2",
        "CndInMisc_3",
        "CndInMisc_4",
        "CndInAction164",
        "CndInReason165",
        "CndInOfficeLength",
        "CndInOfficeLength",
        "CndInLengthDiff",
        "CndInLocation",
        "CndInPenalty_Amount",
        "CndInIncNumber",
        "CndInActionNumber",
        "CndInAlternativeSchool",
        "CndInIndOfficer",
        "CndInIndOfficer"},
       {"2",
        "12/11/2012",
        "FIGHT",
        "5",
        "Fight in the cafeteria",
        "OSEIK",
        "12/11/2012",
        "MORALESP",
        "1004",
        "12/12/2012",
        "12/14/2012",
        "",
        "MEET",
        "",
        "",
        "",
        "",
        "03",
        "A1",
        "3",
        "4",
        "R2",
        "101",
        "0",
        "2013-0002",
        "2013-0002-1",
        "N",
        "Judge Marsh",
        "Judge Ellen Marsh"}},
      // Without notes the comments appear in no incident field.
      {"no notes and few other columns",
       std::string(kOneIncident)
           .append("ALTER TABLE Discipline DROP COLUMN Notes;"
                   "ALTER TABLE Discipline DROP COLUMN Office_Length_Disiplinary_Assigned;"),
       "ConductIncident.yef",
       {"CndInKey", "CndInDate", "CndInTypeRef", "CndInStateId", "CndInRefererStaffRef",
        "CndInReferralDate", "CndInRefereeStaffRef", "CndInPerpStdRef", "CndInDate_1",
        "CndInFollowUp", "CndInMisc_1"},
       {"1", "10/03/2012", "DISR", "2", "HARPERL", "10/04/2012", "MORALESP", "1002", "10/05/2012",
        "CALL", ""}},
      {"no comments",
       "DELETE FROM Discipline WHERE ID <> 1;"
       "ALTER TABLE Discipline DROP COLUMN Comments;",
       "ConductOutcome.yef",
       {"CndOutKey", "CndOutInRef", "CndOutTargetStdRef", "CndOutTypeRef", "CndOutActualDuration",
        "CndOutRefereeStaffRef"},
       {"1", "1", "1002", "DET", "1", "MORALESP"}},
      {"no student number: no student is found, so no outcome",
       "ALTER TABLE Discipline DROP COLUMN ID_Number;",
       "ConductOutcome.yef",
       {"CndOutKey", "CndOutInRef", "CndOutTypeRef", "CndOutActualDuration",
        "CndOutRefereeStaffRef", "CndOutNote"},
       {}},
  };
  // Both exports run in every case although one file is compared, so a missing optional column
  // must not make the other export throw either.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConductEngine& engine = Engine(c.variantSql);
    engine.CreateConductIncidents();
    engine.CreateConductOutcomes();
    EXPECT_EQ(HeaderNames(c.dataFile), c.headers);
    const std::vector<Strings> rows = Rows(c.dataFile);
    if (c.row.empty()) {
      EXPECT_TRUE(rows.empty());
    } else {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0], c.row);
    }
  }
}

// Two identical discipline records are two incidents, even when an
// earlier pass left the distinct flag on; the outcomes merge them.
TEST_F(ConductExportTest, OnlyTheOutcomesSelectDistinctRows) {
  // The two records agree in every column, the ID included, so a distinct query cannot tell them
  // apart.
  ConductEngine& engine = Engine(Discipline(
      "ID, School_Year, School_Location, ID_Number, Notes",
      "(1, '2012-2013', '101', '1001', 'Late'), (1, '2012-2013', '101', '1001', 'Late')"));
  // Stands in for a pass that ended with the flag on. CreateConductIncidents clears it before it
  // builds its query, and without that the two incidents would become one.
  engine.distinct_ = true;
  engine.CreateConductIncidents();
  engine.CreateConductOutcomes();
  EXPECT_EQ(Keys("ConductIncident.yef"), (Strings{"1", "1"}));
  EXPECT_EQ(Keys("ConductOutcome.yef"), (Strings{"1"}));
}

// Keys past 32 bits stay whole, so no outcome points at another incident
// (4294967297 read as 32 bits is 1); amounts that are no number are
// written empty, as a missing amount is.
TEST_F(ConductExportTest, WideKeysAndAmountsThatAreNoNumber) {
  // 4294967297 and -4294967295 both become 1 when cut to 32 bits, the key of another record here,
  // and 9223372036854775807 is the largest signed 64-bit value. 1e999 is too large for a double,
  // so SQLite holds it as infinity.
  ConductEngine& engine = Engine(Discipline(
      "ID, School_Year, School_Location, ID_Number, Penalty_Amount",
      "(4294967297, '2012-2013', '101', '1001', 1e999), (1, '2012-2013', '101', '1002', 'nan'),"
      " (-4294967295, '2012-2013', '101', '1001', -1e999),"
      " (9223372036854775807, '2012-2013', '101', '1002', 12.5),"
      " (2, '2012-2013', '101', '1001', NULL)"));
  engine.CreateConductIncidents();
  engine.CreateConductOutcomes();
  const Strings names = HeaderNames("ConductIncident.yef");
  // The position is looked up by name, so the test does not depend on how many columns come before
  // the amount.
  const size_t amount =
      std::find(names.begin(), names.end(), "CndInPenalty_Amount") - names.begin();
  // If the header is missing, find returns the end and amount equals the size; stopping here keeps
  // the row lookups below from failing with a less clear error.
  ASSERT_LT(amount, names.size());
  Strings incidents;
  for (const Strings& row : Rows("ConductIncident.yef")) {
    incidents.push_back(row.front() + " " + row.at(amount));
  }
  // Key and amount are joined by one space, so an entry that ends in a space, such as "1 ", has an
  // empty amount.
  EXPECT_EQ(incidents,
            (Strings{"4294967297 ", "1 ", "-4294967295 ", "9223372036854775807 12.5", "2 "}));
  Strings outcomes;
  for (const Strings& row : Rows("ConductOutcome.yef")) {
    outcomes.push_back(row.at(0) + " " + row.at(1) + " " + row.at(2));
  }
  // The key, the incident reference and the student are compared together: a reference cut to 32
  // bits would differ from its key, or show the wrong student beside it.
  EXPECT_EQ(outcomes,
            (Strings{"4294967297 4294967297 1001", "1 1 1002", "-4294967295 -4294967295 1001",
                     "9223372036854775807 9223372036854775807 1002", "2 2 1001"}));
}

// The counterpart of the optional columns: the first case lacks the whole table, the others a
// column that the export binds as required, and each must end in an exception instead of a data
// file with fields left out.
TEST_F(ConductExportTest, AMissingTableOrRequiredColumnEndsTheRun) {
  struct Case {
    const char* variantSql;
    // A pointer to a member of the base class, so one loop can call any of the exports on a
    // ConductEngine. The name ends in an underscore because export is a reserved word in C++.
    void (ExpEngine::*export_)();
    const char* message;
  };
  const Case kCases[] = {
      {"DROP TABLE Discipline;", &ExpEngine::CreateConductIncidents,
       "Table does not exist : Discipline ([SQLite]no such table: Discipline (1))"},
      {"ALTER TABLE Discipline DROP COLUMN School_Year;", &ExpEngine::CreateConductOutcomes,
       "Required Field does not exist : School_Year in table Discipline"},
      {"ALTER TABLE Infraction_Codes DROP COLUMN Infraction_Code;",
       &ExpEngine::CreateConductIncidentTypes,
       "Required Field does not exist : Infraction_Code in table Infraction_Codes"},
      {"ALTER TABLE Penalty_Codes DROP COLUMN School_Location;",
       &ExpEngine::CreateConductOutcomeTypes,
       "Required Field does not exist : School_Location in table Penalty_Codes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    ConductEngine& engine = Engine(c.variantSql);
    EXPECT_THROW((engine.*c.export_)(), XException);
    // The exception alone is not enough: the message that names the missing table or column must
    // also have been logged, under the same number that OpenTable passes to LogAndThrow.
    EXPECT_TRUE(engine.Logged(2, c.message));
  }
}

}  // namespace
