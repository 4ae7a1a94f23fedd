// The contact exports against the demo school over the SQLite ODBC driver:
// the files of the demo school byte for byte, then students tables built for
// each case with only the contact columns of one version of the source.
#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xdate.h"
#include "foundation/xexception.h"
#include "testsupport/testfiles.h"
#include "writer/qelexpcustomfield.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;
using Export = void (ExpEngine::*)();

// A students table of the inclusion's columns followed by the case's
// contact columns (all text). Each row gives every value, the inclusion's
// first: ID_Number, School_Location, Current_Year_Active, Next_Year_Active,
// Exit_Date, Exit_Code. Active students of school 101 are ('S1', '101', 0,
// 0, NULL, NULL, ...).
std::string Students(const std::string& columns, const std::string& rows) {
  // The demo school's own table is dropped and rebuilt, so a case sees exactly the six inclusion
  // columns plus the ones it names. An export that finds a column therefore finds it because the
  // case asked for it.
  std::string sql =
      "DROP TABLE Demographics;"
      "CREATE TABLE Demographics (ID_Number TEXT, School_Location TEXT,"
      " Current_Year_Active INTEGER, Next_Year_Active INTEGER, Exit_Date DATE, Exit_Code TEXT";
  // The comma-separated list is consumed from the front, one column per turn: "Mother_Last_Name,
  // Mother_First_Name" adds ", Mother_Last_Name TEXT" and then ", Mother_First_Name TEXT". An
  // empty list skips the loop and leaves the six fixed columns.
  std::string rest = columns;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string column = rest.substr(0, comma);
    // Only leading blanks are cut, so a list may have a blank after each comma or be continued in
    // a second string literal that starts with one.
    column.erase(0, column.find_first_not_of(' '));
    sql += ", " + column + " TEXT";
    // The last column has no comma after it. The test for npos is needed because npos + 1 wraps to
    // 0, which would hand back the same text and keep the loop running for good.
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  sql += ");";
  // With no rows the INSERT is left out, since VALUES with nothing after it is not valid SQL. The
  // INSERT names no columns, so each row must give its values in table order: the six fixed ones,
  // then one for each added column.
  if (!rows.empty()) sql += "INSERT INTO Demographics VALUES " + rows + ";";
  return sql;
}

// What one export produced, copied into plain strings so that it can be compared after the engine
// has moved on to another export or is gone. Headers keep their order and their repeats, as a
// source with two name columns gives ConFullName twice.
struct Table {
  Strings headers;
  std::string file;
};

// One shape of the source together with what a single export must make of it. CheckCases turns
// columns and rows into a table through Students, runs exportTable and compares both the declared
// headers and the whole file.
struct FamilyCase {
  // Shown in the trace of a failure, so it states the rule the case stands for.
  const char* name;
  // A pointer to an ExpEngine member, which Run calls on the RecordingEngine it is given.
  Export exportTable;
  // Used twice in Run: as the file to read back and as the name the export's header must carry.
  const char* dataFile;
  // Comma-separated, in the form Students takes. The order here fixes the order of the trailing
  // values in rows, but not the order of the exported fields, which the export decides.
  const char* columns;
  // One or more bracketed SQL rows separated by commas, each starting with the six inclusion
  // values.
  const char* rows;
  Strings headers;  // after ConStdRef, ConKey and ConType
  // The complete expected text, with tabs between fields and CRLF after each line. An empty string
  // stands for an export that declares its fields but writes no line.
  const char* file;
};

// Shared steps of the contact tests. Engine prepares a source and an engine over it, Run performs
// one export on that engine, and CheckCases does both for a list of cases. Tests that need several
// exports on one engine, or a change to the source in between, call Engine and Run themselves.
class ContactExportTest : public DemoEngineTest {
 protected:
  // The engine as a run leaves it before its exports: connected to the demo
  // school, with the included students and the code list built.
  std::unique_ptr<RecordingEngine> Engine(const std::string& variantSql = "",
                                          const char* inactiveDate = nullptr) {
    std::unique_ptr<RecordingEngine> engine = NewIncludingEngine(variantSql, inactiveDate);
    // The relationship lookups of the exports work on this list, so it has to be built before the
    // first Run. It reflects the code table at this moment; a test that changes codes later must
    // call LoadCodes again.
    engine->LoadCodes();
    return engine;
  }

  // Runs one export and gives its header names and its data file.
  Table Run(RecordingEngine& engine, Export exportTable, const char* dataFile) {
    const std::string path = Out(dataFile);
    // Many cases write to the same file name. Removing the old file first keeps the output of an
    // earlier case from passing as the result of an export that wrote nothing.
    QFile::remove(QString::fromStdString(path));
    (engine.*exportTable)();
    Table table;
    const XVector& headers = engine.TableHeaders();
    // If the engine holds no header at all, table.headers stays empty and the caller's comparison
    // reports it, instead of this code reading an element at index -1.
    if (headers.Count() > 0) {
      // An engine that runs several exports collects a header for each, so the newest is the last
      // one. With seven exports on one engine, the seventh result is read from index 6 if each
      // added one header.
      const QelExpHeader* header =
          static_cast<const QelExpHeader*>(headers.At(headers.Count() - 1));
      // This also catches an export that added no header: the last one would then belong to the
      // previous export and carry another file name.
      EXPECT_STREQ(header->DataFileName().Text(), dataFile);
      // Field names are taken in declared order without merging repeats, because two source
      // columns may feed two fields of the same name.
      for (int32_t i = 0; i < header->FieldCount(); ++i) {
        table.headers.emplace_back(header->FieldName(i).Text());
      }
    }
    table.file = ReadFile(path, kNoFile);
    return table;
  }

  // One students table per case, each exported by the case's export.
  template <size_t N>
  void CheckCases(const FamilyCase (&cases)[N]) {
    // Codes of the families these cases look up.
    const std::string kCodes =
        "INSERT INTO Z_Other_Codes VALUES ('101', 'Female_H_H_Relationship', 'G', 'Grandmother'),"
        " ('ALL', 'Parent_2_Relationship_Code', 'U', 'Uncle'),"
        " ('ALL', 'Male_H_H_Relationship', 'U', 'Male head');";
    // Each case gets its own engine, which goes out of scope at the end of the turn, before the
    // next case replaces the students table.
    for (const FamilyCase& c : cases) {
      SCOPED_TRACE(c.name);
      // The code rows go in before Engine builds the code list. U is entered under two families
      // with different descriptions, so a father case that expects Uncle would show Male head if
      // the wrong family were looked up.
      std::unique_ptr<RecordingEngine> engine = Engine(kCodes + Students(c.columns, c.rows));
      const Table table = Run(*engine, c.exportTable, c.dataFile);
      // The three fields that start every contact line are put in front here, so the cases list
      // only the fields that depend on their columns.
      Strings headers = {"ConStdRef", "ConKey", "ConType"};
      headers.insert(headers.end(), c.headers.begin(), c.headers.end());
      // Both checks are EXPECT, so a wrong header list does not hide the difference in the file,
      // and the remaining cases still run.
      EXPECT_EQ(table.headers, headers);
      EXPECT_EQ(table.file, c.file);
    }
  }
};

// Included in school 101: 1001, 1002 (its duplicate 1002XXX is not), 1003
// and 1005. 1003's father has no name columns of his own; 1005's mother has
// a relationship code without a description, and 1005 has no emergency
// contact or doctor.
TEST_F(ContactExportTest, TheDemoSchoolsContactFiles) {
  // Mother and father share this list because the demo table has matching columns for both. It has
  // 17 fields, so every parent line holds 16 tabs, and a missing value still keeps its place: the
  // father of 1005 ends in a run of tabs after Luis.
  const Strings kParentHeaders = {"ConStdRef",   "ConKey",       "ConType",       "ConRelationship",
                                  "ConLastName", "ConFirstName", "ConSalutation", "ConAddress1",
                                  "ConAddress2", "ConCity",      "ConState",      "ConCountry",
                                  "ConZip",      "ConHomePhone", "ConWorkPhone",  "ConHasCustody",
                                  "ConMailTo"};
  // Shared by the three emergency exports, which differ in ConKey (EMG, EMG1, EMG2) and in the
  // source columns they read, not in the layout of their lines.
  const Strings kEmergencyHeaders = {"ConStdRef",       "ConKey",      "ConType",
                                     "ConRelationship", "ConFullName", "ConPhone"};
  // Like FamilyCase but without columns and rows, since these exports all read the demo school's
  // unchanged table.
  struct Case {
    Export exportTable;
    const char* dataFile;
    Strings headers;
    const char* file;
  };
  // The order matters for the custom field check below, which expects fields in the order of first
  // use. The rows also pin the fallbacks: 1002 has Emergency as the relationship of its primary
  // contact, and the second contact of 1001 does too, while a parent without a description gets an
  // empty field.
  const Case kCases[] = {
      {&ExpEngine::CreateStudentMother, "StuMother.yef", kParentHeaders,
       "1001\tMOT\tFamily\tMother\tThompson\tKaren\tMrs.\t418 N Alder Lane\t\tLakemont\tOR\tUSA\t"
       "97031\t541 555-0142\t541 555-0190 x25\tYes\tThe Thompson Family\r\n"
       "1002\tMOT\tFamily\tMother\tOkafor\tAdaeze\tMrs.\tPO Box 88\t\tLakemont\tOR\tUSA\t97031\t"
       "541 555-0177\t\tYes\tMrs. Adaeze Okafor\r\n"
       "1003\tMOT\tFamily\tMother\tMarquez\tLucia\tMs.\t2210 Spruce Street\tUnit B\tDunmore\tOR\t"
       "USA\t97033\t541 555-0109\t\tYes\tMs. Lucia Marquez\r\n"
       "1005\tMOT\tFamily\t\tCastellano\tRosa\t\t\t\t\t\t\t\t541 555-0155\t\tYes\t\r\n"},
      {&ExpEngine::CreateStudentFather, "StuFather.yef", kParentHeaders,
       "1001\tFAT\tFamily\tFather\tThompson\tMarcus\tMr.\t418 N Alder Lane\t\tLakemont\tOR\tUSA\t"
       "97031\t541 555-0142\t541 555-0193\tYes\tThe Thompson Family\r\n"
       "1002\tFAT\tFamily\tStepfather\tAdebayo\tSamuel\tMr.\tPO Box 88\t\tLakemont\tOR\tUSA\t"
       "97031\t\t541 555-0181\t\tMrs. Adaeze Okafor\r\n"
       "1005\tFAT\tFamily\t\tCastellano\tLuis\t\t\t\t\t\t\t\t\t\t\t\r\n"},
      {&ExpEngine::CreateStudentEmergencyContact, "StuConEmerg.yef", kEmergencyHeaders,
       "1001\tEMG\tEmergency\tAunt\tBeth Caldwell\t541 555-0161\r\n"
       "1002\tEMG\tEmergency\tEmergency\tChinwe Okafor\t541 555-0178\r\n"
       "1003\tEMG\tEmergency\tGrandfather\tHector Marquez\t541 555-0110\r\n"},
      {&ExpEngine::CreateStudentEmergencyContact1, "StuConEmerg1.yef", kEmergencyHeaders,
       "1001\tEMG1\tEmergency\tNeighbor\tWalter Pryce\t541 555-0162\r\n"},
      {&ExpEngine::CreateStudentEmergencyContact2, "StuConEmerg2.yef", kEmergencyHeaders,
       "1001\tEMG2\tEmergency\tEmergency\tNora Thompson\t541 555-0168\r\n"
       "1003\tEMG2\tEmergency\tFamily friend\tIrene Salas\t541 555-0111\r\n"},
      {&ExpEngine::CreateStudentNonCustodialContact,
       "StuConNonCust.yef",
       {"ConStdRef", "ConKey", "ConType", "ConRelationship", "ConFullName", "ConMailAddress1",
        "ConAddress1", "ConCity", "ConState", "ConZip", "ConPhone"},
       "1003\tNCUST\tOther\tParent\tDiego Marquez\tMr. Diego Marquez\t77 Harbor Road\tPort Ellis\t"
       "WA\t98210\t360 555-0133\r\n"},
      {&ExpEngine::CreateStudentDoctor,
       "StudentDoctor.yef",
       {"ConStdRef", "ConKey", "ConType", "ConRelationship", "ConDontCall", "ConFullName",
        "ConPhone"},
       "1001\tDOC\tFamily\tDoctor\tY\tDr. Helen Ortiz\t541 555-0170\r\n"
       "1002\tDOC\tFamily\tDoctor\tY\tDr. Paul Brandt\t541 555-0171\r\n"
       "1003\tDOC\tFamily\tDoctor\tY\tDr. Helen Ortiz\t541 555-0170\r\n"},
  };
  // One engine serves all seven exports, because the custom field list checked at the end is what
  // they build up together. A new engine for each case would leave only the last export's fields
  // in it.
  std::unique_ptr<RecordingEngine> engine = Engine();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dataFile);
    const Table table = Run(*engine, c.exportTable, c.dataFile);
    EXPECT_EQ(table.headers, c.headers);
    EXPECT_EQ(table.file, c.file);
  }
  // Each custom field once, in the order the tables declared them.
  const QelExpCustomFieldList& custom = engine->CustomFields();
  // Each custom field becomes a row of four strings, so one comparison covers number, order and
  // content, and a failure prints the full lists.
  std::vector<Strings> fields;
  for (int32_t i = 0; i < custom.Count(); ++i) {
    const QelExpCustomField* field = custom.Field(i);
    fields.push_back(
        {field->name.Text(), field->title.Text(), field->directive.Text(), field->format.Text()});
  }
  // Mother and father both use HomePhone, WorkPhone and MailTo, and five exports use Phone, yet
  // each appears once. The names are the header names without Con: ConHomePhone gives HomePhone.
  // Phone comes last because the emergency export, which runs after the parents, is the first to
  // use it.
  const std::vector<Strings> kFields = {
      {"HomePhone", "Home Phone", "#customcomfield", "PHONE"},
      {"WorkPhone", "Work Phone", "#customcomfield", "PHONE"},
      {"MailTo", "Mail To", "#customcomfield", "NOFORMAT"},
      {"Phone", "Phone", "#customcomfield", "PHONE"},
  };
  EXPECT_EQ(fields, kFields);
}

// The contacts read the student records the student demographics read: a
// record of the student at another school, or one the run does not read,
// gives no second line of a contact; of two records in the school scope,
// the school's own with a name is the one written.
TEST_F(ContactExportTest, OnlyTheRecordsOfTheSchoolsStudentsGiveContacts) {
  // Each case feeds the same rows to two exports, so the choice among a student's records is
  // checked for the doctor and for the mother alike.
  struct Case {
    const char* name;
    // Null for a run without an inactive date. It is written month first, unlike the year-first
    // dates in the table rows.
    const char* inactiveDate;
    const char* rows;  // ..., Doctor_Name, Mother_First_Name
    // The whole expected file, so a second line for the same student fails the case as surely as a
    // wrong name does.
    const char* doctors;
    const char* mothers;
  };
  // In most cases the record to be passed over is placed so that simply taking the first or the
  // last row would fail somewhere. In the last case T1 is active at 102 but left 101 on
  // 2013-01-15, after the inactive date 06/30/2012, so the record at 101 is the one written: Dr
  // Left and Ann, not Dr New and Bea.
  const Case kCases[] = {
      {"a second record at another school", nullptr,
       "('S1', '101', 0, 0, NULL, NULL, 'Dr Own', 'Ann'),"
       " ('S1', '102', 0, 0, NULL, NULL, 'Dr Other', 'Bea')",
       "S1\tDOC\tFamily\tDoctor\tY\tDr Own\r\n", "S1\tMOT\tFamily\tAnn\tParent\r\n"},
      {"an inactive record beside the active one", nullptr,
       "('S1', '101', 1, 1, NULL, NULL, 'Dr Old', 'Old'),"
       " ('S1', '101', 0, 0, NULL, NULL, 'Dr Own', 'Ann')",
       "S1\tDOC\tFamily\tDoctor\tY\tDr Own\r\n", "S1\tMOT\tFamily\tAnn\tParent\r\n"},
      {"a record of no school read before the school's own", nullptr,
       "('S1', NULL, 0, 0, NULL, NULL, 'Dr None', 'Nan'),"
       " ('S1', '101', 0, 0, NULL, NULL, 'Dr Own', 'Ann')",
       "S1\tDOC\tFamily\tDoctor\tY\tDr Own\r\n", "S1\tMOT\tFamily\tAnn\tParent\r\n"},
      {"the school's own record without a name gives way", nullptr,
       "('S1', '101', 0, 0, NULL, NULL, '', ''),"
       " ('S1', 'ALL', 0, 0, NULL, NULL, 'Dr All', 'Alma')",
       "S1\tDOC\tFamily\tDoctor\tY\tDr All\r\n", "S1\tMOT\tFamily\tAlma\tParent\r\n"},
      {"a student who moved on with an inactive date", "06/30/2012",
       "('T1', '102', 0, 0, NULL, NULL, 'Dr New', 'Bea'),"
       " ('T1', '101', 1, 0, '2013-01-15', '02', 'Dr Left', 'Ann')",
       "T1\tDOC\tFamily\tDoctor\tY\tDr Left\r\n", "T1\tMOT\tFamily\tAnn\tParent\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The two added columns are Doctor_Name and Mother_First_Name, in that order, which is the
    // order of the last two values in each row.
    std::unique_ptr<RecordingEngine> engine =
        Engine(Students("Doctor_Name, Mother_First_Name", c.rows), c.inactiveDate);
    // Both exports run on the same engine, so they work from one and the same set of included
    // students.
    EXPECT_EQ(Run(*engine, &ExpEngine::CreateStudentDoctor, "StudentDoctor.yef").file, c.doctors);
    EXPECT_EQ(Run(*engine, &ExpEngine::CreateStudentMother, "StuMother.yef").file, c.mothers);
  }
}

// Which columns the source has decides the fields: the parents' columns of
// the four families of the source's versions.
TEST_F(ContactExportTest, TheParentColumnsOfTheSourceDecideTheFields) {
  // A repeated header means two source columns each gave a field. Header order follows the export,
  // not the table: Mother_First_Name with Parent_1_Address gives ConFirstName, ConRelationship,
  // ConAddress1. In the first case S1 is written on a first name alone, S2 has only an empty and a
  // blank name and gives no line, S3 is not among the included students, and S4 is written with an
  // empty relationship because X has no description.
  const FamilyCase kCases[] = {
      {"the Mother_ family alone; the name test takes a first name without a last name, and "
       "no line goes to a nameless or not included student",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Mother_Relationship, Mother_Last_Name, Mother_First_Name",
       "('S1', '101', 0, 0, NULL, NULL, 'M', NULL, 'Ann'),"
       "('S2', '101', 0, 0, NULL, NULL, 'M', '', ' '),"
       "('S3', '101', 1, 0, NULL, NULL, 'M', 'Ash', 'Bea'),"
       "('S4', '101', 0, 0, NULL, NULL, 'X', 'Cole', NULL)",
       {"ConRelationship", "ConLastName", "ConFirstName"},
       "S1\tMOT\tFamily\tMother\t\tAnn\r\n"
       "S4\tMOT\tFamily\t\tCole\t\r\n"},
      {"no coded relationship before a female head of household: a constant, then the lookup",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Female_H_H_Rel, Female_H_H_Name",
       "('S1', '101', 0, 0, NULL, NULL, 'G', 'Nora Ash')",
       {"ConRelationship", "ConRelationship", "ConFullName"},
       "S1\tMOT\tFamily\tParent\tGrandmother\tNora Ash\r\n"},
      {"a coded parent relationship takes the place of the constant",
       &ExpEngine::CreateStudentFather,
       "StuFather.yef",
       "Parent_2_Relationship_Code, Parent_2_Name, Male_H_H_Rel",
       "('S1', '101', 0, 0, NULL, NULL, 'U', 'Tom Ash', 'U')",
       {"ConRelationship", "ConFullName"},
       "S1\tFAT\tFamily\tUncle\tTom Ash\r\n"},
      {"Parent_1_Name alone is the name the filter tests",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Parent_1_Name",
       "('S1', '101', 0, 0, NULL, NULL, 'Ann Ash'), ('S2', '101', 0, 0, NULL, NULL, NULL)",
       {"ConRelationship", "ConFullName"},
       "S1\tMOT\tFamily\tParent\tAnn Ash\r\n"},
      {"Parent_1_Name and Mothers_Name: both written, Mothers_Name tested",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Parent_1_Name, Mothers_Name",
       "('S1', '101', 0, 0, NULL, NULL, 'Ann Ash', NULL),"
       "('S2', '101', 0, 0, NULL, NULL, NULL, 'Bea Cole')",
       {"ConRelationship", "ConFullName", "ConFullName"},
       "S2\tMOT\tFamily\tParent\t\tBea Cole\r\n"},
      {"an empty or missing Mothers_Name leaves the test to the first and last name",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Mother_Last_Name, Mother_First_Name, Mothers_Name",
       "('S1', '101', 0, 0, NULL, NULL, 'Ash', 'Ann', ''),"
       "('S2', '101', 0, 0, NULL, NULL, 'Cole', NULL, NULL),"
       "('S3', '101', 0, 0, NULL, NULL, NULL, NULL, 'Bea Dunn'),"
       "('S4', '101', 0, 0, NULL, NULL, '', ' ', ' ')",
       {"ConLastName", "ConFirstName", "ConRelationship", "ConFullName"},
       "S1\tMOT\tFamily\tAsh\tAnn\tParent\t\r\n"
       "S2\tMOT\tFamily\tCole\t\tParent\t\r\n"
       "S3\tMOT\tFamily\t\t\tParent\tBea Dunn\r\n"},
      {"the father's first name with an empty Fathers_Name",
       &ExpEngine::CreateStudentFather,
       "StuFather.yef",
       "Father_First_Name, Fathers_Name",
       "('S1', '101', 0, 0, NULL, NULL, 'Tom', '')",
       {"ConFirstName", "ConRelationship", "ConFullName"},
       "S1\tFAT\tFamily\tTom\tParent\t\r\n"},
      {"the mother's second street column only stands in for Mother_Address_1",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Mother_First_Name, Mother_Address_1, Parent_1_Address",
       "('S1', '101', 0, 0, NULL, NULL, 'Ann', '1 Elm St', '2 Oak St')",
       {"ConFirstName", "ConAddress1", "ConRelationship"},
       "S1\tMOT\tFamily\tAnn\t1 Elm St\tParent\r\n"},
      {"Parent_1_Address without Mother_Address_1",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Mother_First_Name, Parent_1_Address",
       "('S1', '101', 0, 0, NULL, NULL, 'Ann', '2 Oak St')",
       {"ConFirstName", "ConRelationship", "ConAddress1"},
       "S1\tMOT\tFamily\tAnn\tParent\t2 Oak St\r\n"},
      {"the father keeps both street columns",
       &ExpEngine::CreateStudentFather,
       "StuFather.yef",
       "Father_First_Name, Father_Address_1, Parent_2_Address",
       "('S1', '101', 0, 0, NULL, NULL, 'Tom', '1 Elm St', '2 Oak St')",
       {"ConFirstName", "ConAddress1", "ConRelationship", "ConAddress1"},
       "S1\tFAT\tFamily\tTom\t1 Elm St\tParent\t2 Oak St\r\n"},
      {"a workplace flag says whether there is one, a workplace name is written; the father's "
       "head-of-household work phone is not formatted",
       &ExpEngine::CreateStudentFather,
       "StuFather.yef",
       "Parent_2_Name, Parent_2_Work_Place, Male_Wrk_Phone",
       "('S1', '101', 0, 0, NULL, NULL, 'Tom', 'Acme Mills', ' 5415550100 '),"
       "('S2', '101', 0, 0, NULL, NULL, 'Ed', '0', NULL),"
       "('S3', '101', 0, 0, NULL, NULL, 'Al', NULL, NULL),"
       "('S4', '101', 0, 0, NULL, NULL, 'Jo', 'Y', NULL),"
       "('S5', '101', 0, 0, NULL, NULL, 'Lu', ' no ', NULL)",
       {"ConRelationship", "ConFullName", "ConWorkPlace", "ConWorkPhone"},
       "S1\tFAT\tFamily\tParent\tTom\tAcme Mills\t5415550100\r\n"
       "S2\tFAT\tFamily\tParent\tEd\t\t\r\n"
       "S3\tFAT\tFamily\tParent\tAl\t\t\r\n"
       "S4\tFAT\tFamily\tParent\tJo\tYes\t\r\n"
       "S5\tFAT\tFamily\tParent\tLu\t\t\r\n"},
      {"a custody flag written as a word",
       &ExpEngine::CreateStudentFather,
       "StuFather.yef",
       "Father_First_Name, Father_Custody_YN",
       "('S1', '101', 0, 0, NULL, NULL, 'Tom', 'N'), ('S2', '101', 0, 0, NULL, NULL, 'Ed', 'No'),"
       "('S3', '101', 0, 0, NULL, NULL, 'Al', 'false'), ('S4', '101', 0, 0, NULL, NULL, 'Jo', ' F "
       "'),"
       "('S5', '101', 0, 0, NULL, NULL, 'Lu', ' 0 '), ('S6', '101', 0, 0, NULL, NULL, 'Bo', 'Y')",
       {"ConFirstName", "ConHasCustody", "ConRelationship"},
       "S1\tFAT\tFamily\tTom\t\tParent\r\nS2\tFAT\tFamily\tEd\t\tParent\r\n"
       "S3\tFAT\tFamily\tAl\t\tParent\r\nS4\tFAT\tFamily\tJo\t\tParent\r\n"
       "S5\tFAT\tFamily\tLu\t\tParent\r\nS6\tFAT\tFamily\tBo\tYes\tParent\r\n"},
      {"the mother's head-of-household work phone is formatted",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Female_H_H_Name, Female_Wrk_Phone",
       "('S1', '101', 0, 0, NULL, NULL, 'Ann', '5415550100')",
       {"ConRelationship", "ConFullName", "ConWorkPhone"},
       "S1\tMOT\tFamily\tParent\tAnn\t541 555-0100\r\n"},
      {"the numbered work phones of each parent",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Mother_First_Name, Wrk_Phone_33, Wrk_Phone_35, Wrk_Phone",
       "('S1', '101', 0, 0, NULL, NULL, 'Ann', '5415550133', '5415550135', '5415550102')",
       {"ConFirstName", "ConWorkPhone33", "ConWorkPhone35", "ConRelationship"},
       "S1\tMOT\tFamily\tAnn\t541 555-0133\t541 555-0135\tParent\r\n"},
      {"the father's numbered work phone",
       &ExpEngine::CreateStudentFather,
       "StuFather.yef",
       "Father_First_Name, Wrk_Phone_33, Wrk_Phone_35, Wrk_Phone",
       "('S1', '101', 0, 0, NULL, NULL, 'Tom', '5415550133', '5415550135', '5415550102')",
       {"ConFirstName", "ConWorkPhone2", "ConRelationship"},
       "S1\tFAT\tFamily\tTom\t541 555-0102\tParent\r\n"},
      {"the Mothers_ family",
       &ExpEngine::CreateStudentMother,
       "StuMother.yef",
       "Mothers_Name, Mothers_Phone, Mothers_Employer, Mothers_Work_Phone, Mothers_Cell_Phone,"
       " Mothers_Email",
       "('S1', '101', 0, 0, NULL, NULL, 'Ann Ash', '5415550101', 'Acme', '5415550102',"
       " '5415550103', 'ann@mail.example')",
       {"ConRelationship", "ConFullName", "ConHomePhone", "ConEmployer", "ConWorkPhone",
        "ConCellPhone", "ConEmail"},
       "S1\tMOT\tFamily\tParent\tAnn Ash\t541 555-0101\tAcme\t541 555-0102\t541 555-0103\t"
       "ann@mail.example\r\n"},
  };
  // The flag cases show how values are read: N, No, false, and F or 0 with blanks around them
  // leave ConHasCustody empty, while Y gives Yes. A work place follows the same reading for 0, no
  // and Y, but other text such as Acme Mills is written as it is.
  CheckCases(kCases);
}

// The other contacts: which columns exist decides the fields and the name
// the filter tests.
TEST_F(ContactExportTest, TheOtherContactColumnsOfTheSourceDecideTheFields) {
  // The exports differ in which name decides. The primary contact uses the first name column that
  // exists, so with Emergency_Name present S2, named only in Emerg_Contact, gives no line. The
  // secondary contact writes every name column but tests the last, so with Emergency_Name_2 and
  // Emerg_Contact_2 the row holding only Nora is dropped and the one holding Irene is written,
  // with an empty first name field.
  const FamilyCase kCases[] = {
      {"primary emergency contact without a relationship column",
       &ExpEngine::CreateStudentEmergencyContact,
       "StuConEmerg.yef",
       "Emerg_Contact",
       "('S1', '101', 0, 0, NULL, NULL, 'Beth'), ('S2', '101', 0, 0, NULL, NULL, 'Carl')",
       {"ConRelationship", "ConFullName"},
       "S1\tEMG\tEmergency\tEmergency\tBeth\r\nS2\tEMG\tEmergency\tEmergency\tCarl\r\n"},
      {"primary emergency contact: the first name column that exists, every phone column",
       &ExpEngine::CreateStudentEmergencyContact,
       "StuConEmerg.yef",
       "Emergency_Relationship, Emergency_Name, Emerg_Contact, Emergency_Phone, Emerg_Phone,"
       " Emer_PhoneCell",
       "('S1', '101', 0, 0, NULL, NULL, ' Aunt ', 'Beth', 'Other', '5415550101', '5415550102',"
       " '5415550103'),"
       "('S2', '101', 0, 0, NULL, NULL, NULL, NULL, 'Carl', NULL, NULL, NULL)",
       {"ConRelationship", "ConFullName", "ConPhone", "ConPhone", "ConEmg1CellPhone"},
       "S1\tEMG\tEmergency\tAunt\tBeth\t541 555-0101\t541 555-0102\t541 555-0103\r\n"},
      {"primary emergency contact: Emergency_Contact before Emerg_Contact",
       &ExpEngine::CreateStudentEmergencyContact,
       "StuConEmerg.yef",
       "Emerg_Contact, Emergency_Contact",
       "('S1', '101', 0, 0, NULL, NULL, 'Beth', 'Dora')",
       {"ConRelationship", "ConFullName"},
       "S1\tEMG\tEmergency\tEmergency\tDora\r\n"},
      {"first emergency contact without a relationship column",
       &ExpEngine::CreateStudentEmergencyContact1,
       "StuConEmerg1.yef",
       "Emerg_Contact_1, Emerg_Phone_1",
       "('S1', '101', 0, 0, NULL, NULL, 'Walt', NULL)",
       {"ConFullName", "ConPhone"},
       "S1\tEMG1\tEmergency\tWalt\t\r\n"},
      {"secondary emergency contact: every name column written, the last one tested",
       &ExpEngine::CreateStudentEmergencyContact2,
       "StuConEmerg2.yef",
       "Emergency_Name_2, Emerg_Contact_2",
       "('S1', '101', 0, 0, NULL, NULL, 'Nora', NULL),"
       "('S2', '101', 0, 0, NULL, NULL, NULL, 'Irene')",
       {"ConFullName", "ConFullName"},
       "S2\tEMG2\tEmergency\t\tIrene\r\n"},
      {"secondary emergency contact with Emergency_Name_2 alone",
       &ExpEngine::CreateStudentEmergencyContact2,
       "StuConEmerg2.yef",
       "Emergency_Relationship_2, Emergency_Name_2, Emergency_Phone_2, Emer_Phone2,"
       " Emer_PhoneCell2",
       "('S1', '101', 0, 0, NULL, NULL, '', 'Nora', '5415550101', '5415550102', '5415550103')",
       {"ConRelationship", "ConFullName", "ConPhone", "ConPhone", "ConEmg2CellPhone"},
       "S1\tEMG2\tEmergency\tEmergency\tNora\t541 555-0101\t541 555-0102\t541 555-0103\r\n"},
      {"secondary emergency contact: an empty last name column rejects the row",
       &ExpEngine::CreateStudentEmergencyContact2,
       "StuConEmerg2.yef",
       "Emergency_Name_2, Emer_Contact2",
       "('S1', '101', 0, 0, NULL, NULL, 'Nora', '')",
       {"ConFullName", "ConFullName"},
       ""},
      {"doctor without a name column: no line",
       &ExpEngine::CreateStudentDoctor,
       "StudentDoctor.yef",
       "Doctor_Phone",
       "('S1', '101', 0, 0, NULL, NULL, '5415550170')",
       {"ConRelationship", "ConDontCall", "ConPhone"},
       ""},
      {"non-custodial parent without an address",
       &ExpEngine::CreateStudentNonCustodialContact,
       "StuConNonCust.yef",
       "Non_Cust_Parent_Name",
       "('S1', '101', 0, 0, NULL, NULL, 'Diego')",
       {"ConRelationship", "ConFullName"},
       "S1\tNCUST\tOther\tParent\tDiego\r\n"},
  };
  // Two cases expect an empty file together with a full header list: the fields come from the
  // columns that exist, even when no row passes the name test.
  CheckCases(kCases);
}

// A combined city column gives the city, the state and the zip, every word
// kept and every part trimmed; the state and zip of a row never come from
// the row before it.
TEST_F(ContactExportTest, ACombinedCityColumnIsSplitIntoCityStateAndZip) {
  // One spelling of the combined column and the three parts it must yield. The parts are what the
  // file holds, so an absent part is an empty string.
  struct Case {
    // Pasted into the INSERT as an SQL expression, so text carries its own quotes. That lets a
    // case use NULL or build a line break with char(13, 10).
    const char* value;  // NULL as the SQL word
    const char* city;
    const char* state;
    const char* zip;
  };
  // The parts are recognised from the end: in 'New York NY 10001' the zip goes first, then NY, and
  // what is left is the city with both words. A number that is not at the end, as in 'Paris 75001
  // France', leaves the whole text as the city. A zip may have two words, as in M5V 3L9. The city
  // with two UTF-8 bytes for one letter comes out with the single byte FC.
  const Case kCases[] = {
      {"'Springfield, IL 62701'", "Springfield", "IL", "62701"},
      {"'Springfield'", "Springfield", "", ""},
      {"'Springfield IL 62701'", "Springfield", "IL", "62701"},
      {"'New York NY 10001'", "New York", "NY", "10001"},
      {"'St. Paul MN 55101-1234'", "St. Paul", "MN", "55101-1234"},
      {"'Springfield, IL'", "Springfield", "IL", ""},
      {"'St. Paul, MN'", "St. Paul", "MN", ""},
      {"'Z\xC3\xBCrich 8001'", "Z\xFCrich", "", "8001"},
      {"'Paris 75001 France'", "Paris 75001 France", "", ""},
      {"'Toronto ON M5V 3L9'", "Toronto", "ON", "M5V 3L9"},
      {"'Santa Fe NM'", "Santa Fe", "NM", ""},
      {"'La Paz'", "La Paz", "", ""},
      {"'Rye'", "Rye", "", ""},
      {"'IL 62701'", "", "IL", "62701"},
      {"''", "", "", ""},
      {"NULL", "", "", ""},
      {"'Springfield, IL  62701'", "Springfield", "IL", "62701"},
      {"'Port Ellis, WA, 98210'", "Port Ellis", "WA", "98210"},
      {"'  Salem ,  OR 97301 '", "Salem", "OR", "97301"},
      {"'Springfield IL, 62701'", "Springfield", "IL", "62701"},
      {"'Springfield,, 62701'", "Springfield", "", "62701"},
      {"', IL 62701'", "", "IL", "62701"},
      {"'Salem' || char(13, 10) || 'OR 97301'", "Salem", "OR", "97301"},
  };
  // Rows and expected lines grow together in one loop, so each case keeps the same student number
  // on both sides.
  std::string rows;
  std::string expected;
  int n = 0;
  // All cases go into one table on purpose. S1 has IL and 62701 and S2 is 'Springfield' alone, so
  // a state or zip kept from the row before would show up in the line of S2.
  for (const Case& c : kCases) {
    // Numbers run from S1 to S23, and the expected lines stay in the order of the rows: S10 comes
    // after S9, not after S1 as a sort by text would have it.
    const std::string id = "S" + std::to_string(++n);
    // The comma goes between rows only; one after the last row would break the INSERT.
    if (!rows.empty()) rows += ",";
    rows += "('" + id + "', '101', 0, 0, NULL, NULL, 'Parent', " + c.value + ")";
    // The constant name Parent satisfies the name test, so even the rows with an empty or NULL
    // city must give a line.
    expected +=
        id + "\tNCUST\tOther\tParent\tParent\t" + c.city + "\t" + c.state + "\t" + c.zip + "\r\n";
  }
  std::unique_ptr<RecordingEngine> engine =
      Engine(Students("Non_Cust_Parent_Name, Non_Cust_Parent_CityStZip", rows));
  const Table nonCustodial =
      Run(*engine, &ExpEngine::CreateStudentNonCustodialContact, "StuConNonCust.yef");
  // The single source column gives three fields, ConCity, ConState and ConZip, which are declared
  // whether or not a row fills them.
  EXPECT_EQ(nonCustodial.headers, (Strings{"ConStdRef", "ConKey", "ConType", "ConRelationship",
                                           "ConFullName", "ConCity", "ConState", "ConZip"}));
  EXPECT_EQ(nonCustodial.file, expected);

  // The parents' combined column splits the same way.
  engine.reset();
  // The previous engine has to be gone before this call. Assigning directly would keep it alive
  // until the new one was complete, with its connection still open while the students table is
  // dropped and rebuilt.
  engine = Engine(Students("Parent_2_Name, Parent_2_City_St_Zip",
                           "('S1', '101', 0, 0, NULL, NULL, 'Tom', 'New York NY 10001'),"
                           "('S2', '101', 0, 0, NULL, NULL, 'Ed', 'Salem')"));
  const Table father = Run(*engine, &ExpEngine::CreateStudentFather, "StuFather.yef");
  EXPECT_EQ(father.headers, (Strings{"ConStdRef", "ConKey", "ConType", "ConRelationship",
                                     "ConFullName", "ConCity", "ConState", "ConZip"}));
  // S2 follows a row with a state and a zip, so its two empty fields show again that nothing is
  // carried over.
  EXPECT_EQ(father.file,
            "S1\tFAT\tFamily\tParent\tTom\tNew York\tNY\t10001\r\n"
            "S2\tFAT\tFamily\tParent\tEd\tSalem\t\t\r\n");
}

// A relationship code is looked up by its family's name followed by the
// code; a code without an entry gives an empty relationship, never the code.
TEST_F(ContactExportTest, RelationshipCodesGiveTheirDescriptions) {
  // Mx is added so that one code begins with another: M must give Mother and not Other. S4 holds
  // Mx with blanks around it and still finds Other, so the code is trimmed before the lookup.
  std::unique_ptr<RecordingEngine> engine =
      Engine("INSERT INTO Z_Other_Codes VALUES ('101', 'Mother_Relationship', 'Mx', 'Other');" +
             Students("Mother_Relationship, Mother_First_Name",
                      "('S1', '101', 0, 0, NULL, NULL, 'M', 'Ann'),"
                      "('S2', '101', 0, 0, NULL, NULL, 'Q', 'Bea'),"
                      "('S3', '101', 0, 0, NULL, NULL, NULL, 'Cai'),"
                      "('S4', '101', 0, 0, NULL, NULL, ' Mx ', 'Dee'),"
                      "('S5', '101', 0, 0, NULL, NULL, 'S', 'Eve')"));
  // The codes of another school are not this school's.
  demo_->Apply("UPDATE Z_Other_Codes SET School_Location = '102' WHERE Code = 'S';");
  // Engine built the list before the update, so it is built again here. Without this call the
  // lookup for S5 would still work on the codes as they stood before S moved to school 102.
  engine->LoadCodes();
  const Table mother = Run(*engine, &ExpEngine::CreateStudentMother, "StuMother.yef");
  // S2, S3 and S5 end up without a description for different reasons: an unknown code, NULL, and a
  // code of another school. Each still gets its line, since the mother's name decides that and not
  // the relationship.
  EXPECT_EQ(mother.file,
            "S1\tMOT\tFamily\tMother\tAnn\r\n"
            "S2\tMOT\tFamily\t\tBea\r\n"
            "S3\tMOT\tFamily\t\tCai\r\n"
            "S4\tMOT\tFamily\tOther\tDee\r\n"
            "S5\tMOT\tFamily\t\tEve\r\n");
}

// The student number is required by every contact export, and Exit_Date by
// all of them but the mother's.
TEST_F(ContactExportTest, MissingRequiredColumnsEndTheRun) {
  // One export with one column taken away. The flag raises says whether the export must stop with
  // an exception or carry on without the column.
  struct Case {
    Export exportTable;
    const char* dataFile;
    const char* dropped;
    bool raises;
  };
  // Exit_Date is dropped for all seven exports, and the mother's is the only one expected to go
  // on. ID_Number is dropped for two of them.
  const Case kCases[] = {
      {&ExpEngine::CreateStudentMother, "StuMother.yef", "Exit_Date", false},
      {&ExpEngine::CreateStudentFather, "StuFather.yef", "Exit_Date", true},
      {&ExpEngine::CreateStudentEmergencyContact, "StuConEmerg.yef", "Exit_Date", true},
      {&ExpEngine::CreateStudentEmergencyContact1, "StuConEmerg1.yef", "Exit_Date", true},
      {&ExpEngine::CreateStudentEmergencyContact2, "StuConEmerg2.yef", "Exit_Date", true},
      {&ExpEngine::CreateStudentNonCustodialContact, "StuConNonCust.yef", "Exit_Date", true},
      {&ExpEngine::CreateStudentDoctor, "StudentDoctor.yef", "Exit_Date", true},
      {&ExpEngine::CreateStudentMother, "StuMother.yef", "ID_Number", true},
      {&ExpEngine::CreateStudentDoctor, "StudentDoctor.yef", "ID_Number", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.dataFile) + " without " + c.dropped);
    // The inclusion reads the column before it goes.
    std::unique_ptr<RecordingEngine> engine = Engine();
    // Dropping the column before Engine would already affect the building of the included
    // students, and the case would no longer test the export itself.
    demo_->Apply(std::string("ALTER TABLE Demographics DROP COLUMN ") + c.dropped + ";");
    // The engine connects again after the change, so the export works with the table as it is now
    // and not with what the engine met on its first connection.
    engine->Connect(DemoSource::kDsn);
    // The text is compared in full, so the message has to name both the missing column and the
    // table.
    const std::string message =
        std::string("Required Field does not exist : ") + c.dropped + " in table Demographics";
    if (c.raises) {
      try {
        Run(*engine, c.exportTable, c.dataFile);
        // Reached only when Run returns normally. An exception of another type is not caught below
        // and fails the test through the framework.
        ADD_FAILURE() << "the export went on without " << c.dropped;
      } catch (const XException& e) {
        EXPECT_EQ(e.what(), message);
      }
    } else {
      const Table table = Run(*engine, c.exportTable, c.dataFile);
      // Only the start of the first student's line is looked for. It is enough to show that the
      // export ran to its rows with the relationship resolved; the full lines are compared in the
      // demo school test.
      EXPECT_NE(table.file.find("1001\tMOT\tFamily\tMother\t"), std::string::npos);
      // The missing column is not passed over in silence: the mother's export leaves a log entry,
      // worded without the "Required" of the exception.
      EXPECT_TRUE(engine->Logged(8, "Field does not exist : Exit_Date in table Demographics"));
    }
  }
}

}  // namespace
