// The student demographics and special-education tables against the demo
// school over the SQLite ODBC driver: the data files byte for byte, the
// header entries, and the address, code and locker getters on variants of
// the demo students.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
#include "testsupport/testfiles.h"
#include "writer/qelexpcustomfield.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

// The order is part of the expectation: the tests pair header name i with field i of a line, so a
// name moved here makes a lookup read another column. StdGradeLevel is the 22nd name, and the 22nd
// field of student 1001 is "09". StdLegalAlert has to stay in the list, because
// OptionalColumnsShapeTheTable inserts its added names in front of it.
const Strings kStudentHeaders = {"StdKey",
                                 "StdLastName",
                                 "StdFirstName",
                                 "StdMiddleName",
                                 "StdSuffix",
                                 "StdSex",
                                 "StdBirthDate",
                                 "StdAddress1",
                                 "StdPermMailAddress1",
                                 "StdPermMailAddress2",
                                 "StdCity",
                                 "StdState",
                                 "StdCountry",
                                 "StdCounty",
                                 "StdMailAddress1",
                                 "StdMailCity",
                                 "StdMailState",
                                 "StdMailCountry",
                                 "StdMailName2",
                                 "StdMail2Address",
                                 "StdCityStateZip",
                                 "StdGradeLevel",
                                 "StdHRRoomNum",
                                 "StdHRStaffRef",
                                 "StdCounselorRef",
                                 "StdHomePhone",
                                 "StdEmail",
                                 "StdFamEmail",
                                 "StdBusIn",
                                 "StdBusRoute",
                                 "StdBusOut",
                                 "StdSchoolLocation",
                                 "StdEthnicity",
                                 "StdParkSpot",
                                 "StdLicPlate",
                                 "StdLocker",
                                 "StdCombo",
                                 "StdSportTeam",
                                 "StdHealthNum",
                                 "StdNote",
                                 "StdEnterDate",
                                 "StdEntryCode",
                                 "StdLeaveDate",
                                 "StdExitCode",
                                 "StdCurrentYearActive",
                                 "NextYearActive",
                                 "StdLegalAlert"};

// The included students of school 101 in table order: 1002XXX is the
// duplicate of 1002 and 1004 left with a code that does not keep him.
const char kStudentsFile[] =
    "1001\tThompson\tAva\tGrace\t\tF\t03/14/1998\t418 N Alder Lane\t\t\tLakemont\tOR, 97031\t"
    "USA\tHarlow County\t418 N Alder Lane\tLakemont\tOR, 97031\tUSA\t\t\t\t09\t112\tHARPERL\t"
    "MORALESP\t541 555-0142\tava.thompson@students.northfield.example\t"
    "thompson.family@mail.example\t7A\t7\t7P\t101\tWhite\t\t\t214\t12-34-08\tSwimming\t"
    "HC-448120\tPrefers to be called Ava G.  Sits at the front for vision.\t09/04/2012\t"
    "First enrollment in the district\t\t\t0\t0\t\r\n"
    // No street line: the home city, state, country and county stay empty.
    "1002\tOkafor\tLiam\tChidi\tJr\tM\t01/22/1997\t\t\t\t\t\t\t\tPO Box 88\tLakemont\t"
    "OR, 97031\tUSA\t\t\t\t10\t204\tOSEIK\tMORALESP\t541 555-0177\t"
    "liam.okafor@students.northfield.example\t\t\t3\t\t101\tBlack or African American\tP-17\t"
    "OR 4KX 218\t301\t40-02-16\tSoccer\t\t\t09/06/2011\tFirst enrollment in the district\t\t\t"
    "0\t0\t\r\n"
    // The permanent mailing lines open the home address; no home zip.
    "1003\tMarquez\tSofia\t\t\tF\t07/30/1996\t\t2210 Spruce Street\tUnit B\tDunmore\tOR\tUSA\t"
    "Ashby County\t2210 Spruce Street\tDunmore\tOR, 97033\tUSA\tMr. Diego Marquez\t"
    "77 Harbor Road\tPort Ellis, WA 98210\t11\t310\tVANCEM\tMORALESP\t541 555-0109\t"
    "sofia.marquez@students.northfield.example\tlmarquez@mail.example\t\t\t\t101\t"
    "Hispanic or Latino\t\t\t118\t\tDebate\tHC-551903\t\t09/07/2010\t"
    "Transfer from another district\t\t\t0\t0\tFather has no custody; court order on file.\r\n"
    "1005\tCastellano\tEmma\tRose\t\tF\t11/03/1998\t9 Ferry Street\t\t\tLakemont\tOR, 97031\t"
    "USA\tHarlow County\t9 Ferry Street\tLakemont\tOR, 97031\tUSA\t\t\t\t09\t204\tOSEIK\t"
    "MORALESP\t541 555-0155\t\t\t\t\t\t101\tTwo or more races\t\t\t\t\t\t\t\t09/04/2012\t"
    "Transfer from another district\t03/01/2013\tWithdrawn, services continue\t0\t1\t\r\n";

// The fields follow the key as flag, programme part, programme type, referral and transportation.
// Student 1003 is the one with the flag set, and the only one with a programme part and type.
// Student 1001 has "No" for the flag but "Yes" for the referral, so the referral does not depend
// on the flag.
const char kSpecialEducationFile[] =
    "1001\tNo\t\t\tYes\tNo\r\n"
    "1002\tNo\t\t\tNo\tNo\r\n"
    "1003\tYes\tResource room\tLD\tYes\tYes\r\n"
    "1005\tNo\t\t\tNo\tNo\r\n";

// Refuses one column as if the database did not have it, although the
// existence probe of the special-education table finds it.
class ColumnRefusingEngine : public RecordingEngine {
 public:
  using RecordingEngine::AddField;
  // The override returns null even when required is true, so a caller meets a null field where a
  // missing required column would otherwise raise an exception. The using-declaration above keeps
  // the base class's other AddField overloads visible, which this one would hide.
  DataAccessField* AddField(DataAccessTable* table, const XString& fieldName,
                            bool required) override {
    if (fieldName == refused.c_str()) return nullptr;
    return RecordingEngine::AddField(table, fieldName, required);
  }
  // Set this only after Prepare has returned. Prepare itself binds columns for the inclusion and
  // the code list, and a refusal there would disturb the setup instead of the export under test.
  std::string refused;
};

// A test builds an engine with Prepare, calls one or more Create methods, and then looks at two
// results: the data files on disk, through Read, Rows and Exists, and the header entries held in
// the engine, through Entry and Names. Value joins the two by position. The files belong to the
// fixture's output folder and not to an engine, so a later export in the same test replaces what
// an earlier one wrote.
class DemographicsExportTest : public DemoEngineTest {
 protected:
  // An engine on the demo school changed by variantSql, with the student
  // inclusion and the code list built as a run builds them.
  template <typename Engine = RecordingEngine>
  std::unique_ptr<Engine> Prepare(const std::string& variantSql,
                                  const char* inactiveDate = nullptr) {
    std::unique_ptr<Engine> engine = NewIncludingEngine<Engine>(variantSql, inactiveDate);
    // The code list has to be loaded before the demographics are written, because ethnicity, entry
    // code and exit code are exported as descriptions looked up in it. A code the list does not
    // hold gives an empty field, as two of the cases in AddressCodeAndLockerValues show.
    engine->LoadCodes();
    return engine;
  }

  // A stream that opens is taken as proof that the file is there. The tests use this for the
  // opposite: to show that a skipped or failed export left no data file behind.
  bool Exists(const char* name) const { return std::ifstream(Out(name)).good(); }

  // The lines of a data file, each split at its TABs.
  std::vector<Strings> Rows(const char* name) const {
    std::vector<Strings> rows;
    const std::string text = Read(name);
    size_t start = 0;
    // Only text closed by CR LF counts as a line. From "a\r\nb" this gives one row, "a", and drops
    // the unterminated "b"; an empty file gives no rows. A bare CR or LF inside a field does not
    // split the line, so it would show up in that field's value.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      rows.push_back(enginetest::SplitAtTabs(text.substr(start, end - start)));
    }
    return rows;
  }

  // The header names of the table entry that writes the data file; null
  // when there is no such entry.
  static const QelExpHeader* Entry(const RecordingEngine& engine, const char* dataFileName) {
    const XVector& headers = engine.TableHeaders();
    for (int32_t i = 0; i < headers.Count(); ++i) {
      // The list stores untyped items, so the cast relies on the table headers holding nothing but
      // QelExpHeader objects. The returned pointer still belongs to the engine and must not be
      // used after the engine is gone.
      const QelExpHeader* header = static_cast<const QelExpHeader*>(headers.At(i));
      if (header->DataFileName() == dataFileName) return header;
    }
    return nullptr;
  }
  static Strings Names(const QelExpHeader* header) {
    Strings names;
    // A null header gives an empty list, so the result of Entry can be passed in unchecked; a
    // missing entry then shows as a failed comparison instead of a crash.
    for (int32_t i = 0; header && i < header->FieldCount(); ++i) {
      names.emplace_back(header->FieldName(i).Text());
    }
    return names;
  }

  // The value under the (first) header name in the student's line of
  // Students.yef, or "<no line>" / "<no field>".
  std::string Value(const RecordingEngine& engine, const std::string& student,
                    const std::string& header) const {
    // The names come from the engine and the values from the file, so the engine passed in must be
    // the one that wrote the current Students.yef. For student 1001 and "StdState" the name is
    // found at index 11, and field 11 of the line is "OR, 97031".
    const Strings names = Names(Entry(engine, "Students.yef"));
    for (const Strings& row : Rows("Students.yef")) {
      if (row.empty() || row[0] != student) continue;
      // Both bounds are needed: a line shorter than the header list must end in "<no field>" and
      // not in a read past its end. When a name occurs twice, as StdEmail can, the first one is
      // returned.
      for (size_t i = 0; i < names.size() && i < row.size(); ++i) {
        if (names[i] == header) return row[i];
      }
      return "<no field>";
    }
    // The two markers differ from an empty string on purpose of the cases that expect "": a
    // student left out of the file or a header that was never added cannot pass for an empty
    // field.
    return "<no line>";
  }
};

TEST_F(DemographicsExportTest, TheDemoSchoolsFilesAndEntries) {
  std::unique_ptr<RecordingEngine> engine = Prepare("");
  // The order of these two calls matters for the check of the custom fields below: both exports
  // append to the same list, and the four ESE entries are expected last.
  engine->CreateStudentDemographics();
  engine->CreateStudentSpecialEducation();

  EXPECT_EQ(Read("Students.yef"), kStudentsFile);
  EXPECT_EQ(Read("SpecialEducation.yef"), kSpecialEducationFile);

  const QelExpHeader* students = Entry(*engine, "Students.yef");
  // This has to be an ASSERT, since the lines after it dereference the pointer; an EXPECT would
  // report the null and then crash.
  ASSERT_NE(students, nullptr);
  EXPECT_STREQ(students->Title().Text(), "Student Demographics");
  EXPECT_EQ(Names(students), kStudentHeaders);
  const QelExpHeader* special = Entry(*engine, "SpecialEducation.yef");
  ASSERT_NE(special, nullptr);
  EXPECT_STREQ(special->Title().Text(), "Student Demographics: Special Education");
  EXPECT_EQ(Names(special), (Strings{"StdKey", "StdIsESE", "StdESEProgPart", "StdESEProgType",
                                     "StdESEReferral", "StdESETransportation"}));

  // Every line has one field per header name.
  for (const Strings& row : Rows("Students.yef")) EXPECT_EQ(row.size(), kStudentHeaders.size());

  // One expected custom field. The name is the header name without its "Std" prefix, so "Suffix"
  // here belongs to "StdSuffix" in the header, while "NextYearActive" is the same in both, as its
  // header has no prefix.
  struct Custom {
    const char* name;
    const char* title;
    const char* directive;
    const char* format;
  };
  // Only some of the headers have a custom field; StdLastName or StdLocker, for example, have
  // none. The order is that of the columns in the export, which is why the comparison below goes
  // by index.
  const Custom kCustom[] = {
      {"Suffix", "Suffix", "#customcomfield", "NOFORMAT"},
      {"PermMailAddress1", "Perm Mail Address(1)", "#customcomfield", "NOFORMAT"},
      {"PermMailAddress2", "Perm Mail Address(2)", "#customcomfield", "NOFORMAT"},
      {"County", "County", "#customcomfield", "NOFORMAT"},
      {"MailName2", "Sec. Mail Name", "#customcomfield", "NOFORMAT"},
      {"Mail2Address", "2nd Mail Address", "#customcomfield", "NOFORMAT"},
      {"CityStateZip", "Sec. Mail City/State/Zip", "#customcomfield", "NOFORMAT"},
      {"HomePhone", "Home Phone", "#customcomfield", "PHONE"},
      {"Email", "Email", "#customcomfield", "email"},
      {"FamEmail", "Fam. Email", "#customcomfield", "email"},
      {"BusRoute", "Bus Route", "#customschoolfield", "NOFORMAT"},
      {"SchoolLocation", "School Location", "#customschoolfield", "NOFORMAT"},
      {"Ethnicity", "Ethnicity", "#customcomfield", "NOFORMAT"},
      {"SportTeam", "Sports Team", "#customschoolfield", "NOFORMAT"},
      {"HealthNum", "Health Number", "#custommedfield", "NOFORMAT"},
      {"EntryCode", "Entry Code", "#customschoolfield", "NOFORMAT"},
      {"ExitCode", "Exit Code", "#customschoolfield", "NOFORMAT"},
      {"CurrentYearActive", "Current Year Active", "#customschoolfield", "NOFORMAT"},
      {"NextYearActive", "Next Year Active", "#customschoolfield", "NOFORMAT"},
      {"ESEProgPart", "ESE Participation", "#customcomfield", "NOFORMAT"},
      {"ESEProgType", "ESE Prog. Type", "#customcomfield", "NOFORMAT"},
      {"ESEReferral", "ESE Referral", "#customcomfield", "NOFORMAT"},
      {"ESETransportation", "ESE Transport", "#customcomfield", "NOFORMAT"},
  };
  QelExpCustomFieldList& fields = engine->CustomFields();
  // The counts must agree before the loop starts, because the loop runs over the engine's list and
  // uses the same index in kCustom. With one extra field in the engine, an EXPECT here would let
  // it read past the end of the array.
  ASSERT_EQ(fields.Count(), static_cast<int32_t>(std::size(kCustom)));
  for (int32_t i = 0; i < fields.Count(); ++i) {
    SCOPED_TRACE(kCustom[i].name);
    const QelExpCustomField* field = fields.Field(i);
    EXPECT_STREQ(field->name.Text(), kCustom[i].name);
    EXPECT_STREQ(field->title.Text(), kCustom[i].title);
    EXPECT_STREQ(field->directive.Text(), kCustom[i].directive);
    EXPECT_STREQ(field->format.Text(), kCustom[i].format);
  }
}

// Each case changes the demo students and reads one field of one line.
TEST_F(DemographicsExportTest, AddressCodeAndLockerValues) {
  struct Case {
    const char* name;
    const char* sql;
    const char* student;
    const char* header;
    const char* value;
  };
  // The three columns are made blank in three different ways: an empty string, NULL and a string
  // of spaces. All of them must count as no street line, because a single filled one is enough to
  // bring back the city, state, country and county.
  const char kNoStreet[] =
      "UPDATE Demographics SET Physical_Street = '', Permanent_Mailing_Address_1 = NULL,"
      " Permanent_Mailing_Address_2 = '  ' WHERE ID_Number = '1001';";
  // A renamed column stands for a source that lacks the old name, and an added one for a source
  // that has both. Two values are joined by ", " only when both are there: "OR" and "97031" give
  // "OR, 97031", while either alone stands without a comma. In the mailing line a blank direction
  // takes its space with it, giving "418 Alder Lane", but a missing street name leaves the
  // trailing space of "418 N ". Student 1002 has only "PO Box 88" there, so clearing it empties
  // the whole mailing line.
  const Case kCases[] = {
      {"no street line: no city", kNoStreet, "1001", "StdCity", ""},
      {"no street line: no state", kNoStreet, "1001", "StdState", ""},
      {"no street line: no country", kNoStreet, "1001", "StdCountry", ""},
      {"no street line: no county", kNoStreet, "1001", "StdCounty", ""},
      {"no street line: the mailing address stays", kNoStreet, "1001", "StdMailState", "OR, 97031"},
      {"the second permanent line alone opens the address",
       "UPDATE Demographics SET Physical_Street = NULL, Permanent_Mailing_Address_2 = 'Flat 2'"
       " WHERE ID_Number = '1001';",
       "1001", "StdCity", "Lakemont"},
      {"state and zip", "", "1001", "StdState", "OR, 97031"},
      {"no state: the zip alone",
       "UPDATE Demographics SET State_Province = NULL WHERE ID_Number = '1001';", "1001",
       "StdState", "97031"},
      {"no zip: the state alone",
       "UPDATE Demographics SET Physical_Zip = '' WHERE ID_Number = '1001';", "1001", "StdState",
       "OR"},
      {"no mailing zip: the mailing state alone",
       "UPDATE Demographics SET Zip_Code_Postal_Code = NULL WHERE ID_Number = '1001';", "1001",
       "StdMailState", "OR"},
      {"the permanent city when there is no physical city",
       "ALTER TABLE Demographics RENAME COLUMN Physical_City TO Permanent_City;"
       "UPDATE Demographics SET Permanent_City = 'Harlow' WHERE ID_Number = '1001';",
       "1001", "StdCity", "Harlow"},
      {"the physical city before the permanent one",
       "ALTER TABLE Demographics ADD COLUMN Permanent_City TEXT;"
       "UPDATE Demographics SET Permanent_City = 'Harlow';",
       "1001", "StdCity", "Lakemont"},
      {"the permanent province and postal code",
       "ALTER TABLE Demographics RENAME COLUMN State_Province TO Permanent_Province;"
       "ALTER TABLE Demographics RENAME COLUMN Physical_Zip TO Permanent_Postal_Code;"
       "UPDATE Demographics SET Permanent_Province = 'BC', Permanent_Postal_Code = 'V5K 0A1'"
       " WHERE ID_Number = '1001';",
       "1001", "StdState", "BC, V5K 0A1"},
      {"the physical zip before the permanent postal code",
       "ALTER TABLE Demographics ADD COLUMN Permanent_Postal_Code TEXT;"
       "UPDATE Demographics SET Permanent_Postal_Code = 'V5K 0A1';",
       "1001", "StdState", "OR, 97031"},
      {"house number and street name without a direction",
       "UPDATE Demographics SET Street_Direction = '' WHERE ID_Number = '1001';", "1001",
       "StdMailAddress1", "418 Alder Lane"},
      {"house number and direction without a street name",
       "UPDATE Demographics SET Street_Name_Po_Box = NULL WHERE ID_Number = '1001';", "1001",
       "StdMailAddress1", "418 N "},
      {"no mailing line: no mailing state or country",
       "UPDATE Demographics SET Street_Name_Po_Box = NULL WHERE ID_Number = '1002';", "1002",
       "StdMailCountry", ""},
      {"an ethnic code the code list does not hold",
       "UPDATE Demographics SET Ethnic_Code = '9' WHERE ID_Number = '1001';", "1001",
       "StdEthnicity", ""},
      {"an entry code the code list does not hold",
       "UPDATE Demographics SET Entry_Code = 'E7' WHERE ID_Number = '1001';", "1001",
       "StdEntryCode", ""},
      {"a locker without its other names",
       "ALTER TABLE Demographics ADD COLUMN Locker_Number TEXT;"
       "UPDATE Demographics SET Locker = '12', Locker_Number = '' WHERE ID_Number = '1001';",
       "1001", "StdLocker", "12"},
      {"two locker names joined",
       "ALTER TABLE Demographics ADD COLUMN Locker_Number TEXT;"
       "UPDATE Demographics SET Locker = '12', Locker_Number = '7' WHERE ID_Number = '1001';",
       "1001", "StdLocker", "12, 7"},
      {"a locker of the later name only",
       "ALTER TABLE Demographics ADD COLUMN Locker_No TEXT;"
       "UPDATE Demographics SET Locker = NULL, Locker_No = 'B-4' WHERE ID_Number = '1001';",
       "1001", "StdLocker", "B-4"},
      {"two combinations joined",
       "ALTER TABLE Demographics ADD COLUMN Locker_Combo TEXT;"
       "UPDATE Demographics SET Locker_Combo = '01-02-03' WHERE ID_Number = '1001';",
       "1001", "StdCombo", "12-34-08, 01-02-03"},
      {"notes with bare line breaks on one line",
       "UPDATE Demographics SET Notes = char(10) || 'Bus pass' || char(13) || 'lost' || char(10)"
       " WHERE ID_Number = '1001';",
       "1001", "StdNote", "Bus pass lost"},
      {"notes with a TAB lose it",
       "UPDATE Demographics SET Notes = 'Room' || char(9) || '12' WHERE ID_Number = '1001';",
       "1001", "StdNote", "Room12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case needs the unchanged demo school as its starting point. Two cases add the column
    // Locker_Number, and SQLite would refuse the second if changes piled up in one database.
    std::unique_ptr<RecordingEngine> engine = Prepare(c.sql);
    engine->CreateStudentDemographics();
    EXPECT_EQ(Value(*engine, c.student, c.header), c.value);
  }
}

// Which optional columns exist decides the header names; each name keeps
// its place among the others, and the lines carry exactly those fields.
TEST_F(DemographicsExportTest, OptionalColumnsShapeTheTable) {
  // One variant of the source columns, given as its difference from kStudentHeaders, so that a
  // change to the full list does not have to be repeated in each case.
  struct Case {
    const char* name;
    const char* sql;
    Strings removed;  // header names the demo has and the variant has not
    Strings added;    // header names the variant adds just before StdLegalAlert
  };
  const Case kCases[] = {
      {"a missing optional column leaves out its field",
       "ALTER TABLE Demographics RENAME COLUMN Sport_Team TO Team;"
       "ALTER TABLE Demographics RENAME COLUMN Name_Suffix TO Suffix;",
       {"StdSportTeam", "StdSuffix"},
       {}},
      {"no city under either name",
       "ALTER TABLE Demographics RENAME COLUMN Physical_City TO Town;",
       {"StdCity"},
       {}},
      {"both e-mail columns", "ALTER TABLE Demographics ADD COLUMN Email TEXT;", {}, {"StdEmail"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingEngine> engine = Prepare(c.sql);
    engine->CreateStudentDemographics();
    Strings expected;
    // The expected list is the full one without the removed names and with the added ones in front
    // of StdLegalAlert. From the 47 names the first case leaves 45, and the e-mail case makes 48,
    // with StdEmail in it twice.
    for (const std::string& name : kStudentHeaders) {
      bool removed = false;
      for (const std::string& r : c.removed) removed = removed || r == name;
      if (removed) continue;
      // The second e-mail column comes after "NextYearActive".
      if (name == "StdLegalAlert") expected.insert(expected.end(), c.added.begin(), c.added.end());
      expected.push_back(name);
    }
    EXPECT_EQ(Names(Entry(*engine, "Students.yef")), expected);
    const std::vector<Strings> rows = Rows("Students.yef");
    // The row count is checked first because the loop after it would pass without comparing
    // anything if the file were empty. The four rows also show that a missing optional column
    // costs a field and not a student.
    EXPECT_EQ(rows.size(), 4u);
    for (const Strings& row : rows) EXPECT_EQ(row.size(), expected.size());
  }
}

TEST_F(DemographicsExportTest, BothEmailColumnsAreWrittenStudentEmailFirst) {
  std::unique_ptr<RecordingEngine> engine = Prepare(
      "ALTER TABLE Demographics ADD COLUMN Email TEXT;"
      "UPDATE Demographics SET Email = 'ava@home.example' WHERE ID_Number = '1001';");
  engine->CreateStudentDemographics();
  const Strings names = Names(Entry(*engine, "Students.yef"));
  // The first line is that of student 1001, the one whose Email the variant fills. The row is
  // copied, since the vector returned by Rows is gone after this statement; at() turns an empty
  // file into a test failure.
  const Strings row = Rows("Students.yef").at(0);
  Strings emails;
  // Value would return only the first StdEmail, so both are collected here by position. Their
  // order is what is being tested: the student e-mail column comes first and the added Email
  // column second.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "StdEmail") emails.push_back(row.at(i));
  }
  EXPECT_EQ(emails, (Strings{"ava.thompson@students.northfield.example", "ava@home.example"}));
}

// Without an inactive date only students who attend this year are read
// (and then filtered); with one, the inclusion alone decides.
TEST_F(DemographicsExportTest, TheInactiveDateWidensTheStudentsRead) {
  struct Case {
    const char* name;
    const char* inactiveDate;
    Strings students;
  };
  // Students 1004 and 1006 are the difference: they appear only when the inactive date is given.
  // They appear in table order among the others, not at the end.
  const Case kCases[] = {
      {"no inactive date", nullptr, {"1001", "1002", "1003", "1005"}},
      {"inactive date 06/30/2012", "06/30/2012", {"1001", "1002", "1003", "1004", "1005", "1006"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The date goes in through Prepare because the inclusion is built there; the two exports take
    // no date of their own.
    std::unique_ptr<RecordingEngine> engine = Prepare("", c.inactiveDate);
    engine->CreateStudentDemographics();
    engine->CreateStudentSpecialEducation();
    // Both exports must choose the same students, since the lines of the two files belong together
    // by student key.
    for (const char* file : {"Students.yef", "SpecialEducation.yef"}) {
      SCOPED_TRACE(file);
      Strings students;
      for (const Strings& row : Rows(file)) students.push_back(row.at(0));
      EXPECT_EQ(students, c.students);
    }
  }
}

// One line per student in both files: of a student's records in the school
// scope, the school's own is written, also when a record of every school or
// of none is read before it.
TEST_F(DemographicsExportTest, OneLinePerStudentFromTheSchoolsOwnRecord) {
  // The negative row ids put the two extra records ahead of the demo records when SQLite reads the
  // table in row order. Each differs from the school's own record in both checked columns: 1001
  // would become "Nowhere" with the flag "Yes" instead of "Thompson" with "No", and 1003
  // "Everywhere" with "No" instead of "Marquez" with "Yes". Taking the first record read would
  // therefore fail in both files.
  std::unique_ptr<RecordingEngine> engine = Prepare(
      "INSERT INTO Demographics (rowid, ID_Number, School_Location, Current_Year_Active,"
      " Next_Year_Active, Student_Last_Name, Special_Ed_YN) VALUES"
      " (-2, '1001', NULL, 0, 0, 'Nowhere', 'Y'), (-1, '1003', 'ALL', 0, 0, 'Everywhere', 'N');");
  engine->CreateStudentDemographics();
  engine->CreateStudentSpecialEducation();
  struct Case {
    const char* file;
    size_t column;
    Strings values;  // key and column of each line
  };
  const Case kCases[] = {
      {"Students.yef",
       1,
       {"1001", "Thompson", "1002", "Okafor", "1003", "Marquez", "1005", "Castellano"}},
      {"SpecialEducation.yef", 1, {"1001", "No", "1002", "No", "1003", "Yes", "1005", "No"}},
  };
  // Key and value of every line go into one flat list, so a second line for a student, a missing
  // line and a wrong order all fail the same comparison.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    Strings values;
    for (const Strings& row : Rows(c.file)) {
      values.push_back(row.at(0));
      values.push_back(row.at(c.column));
    }
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(DemographicsExportTest, WithoutTheSpecialEducationFlagThereIsNoTable) {
  std::unique_ptr<RecordingEngine> engine =
      Prepare("ALTER TABLE Demographics RENAME COLUMN Special_Ed_YN TO Special_Ed;");
  // The count is taken after Prepare, whose own steps may already have added entries, so that the
  // comparison below measures the special-education export alone.
  const int32_t entries = engine->TableHeaders().Count();
  engine->CreateStudentSpecialEducation();
  EXPECT_FALSE(Exists("SpecialEducation.yef"));
  EXPECT_EQ(engine->TableHeaders().Count(), entries);
  const char kSkipped[] = "Required Special Education field does not exist, skipping.";
  // FindLogStarting is dereferenced right after this, so the test has to stop here when the
  // message was not logged.
  ASSERT_TRUE(engine->Logged(5, kSkipped));
  EXPECT_EQ(engine->FindLogStarting(kSkipped)->method, "ExpEngine::CreateStudentSpecialEducation");
  // The skip message must also be the last progress text, so the user is told about the missing
  // table and it is not only in the log.
  EXPECT_EQ(engine->progress.back(), kSkipped);
}

// The flag passes the probe but cannot be bound: no data file is written,
// so the entry must name no field either, or the header file would point
// the importer at a missing or stale file.
TEST_F(DemographicsExportTest, AFlagThatCannotBeBoundLeavesAnEmptyEntry) {
  std::unique_ptr<ColumnRefusingEngine> engine = Prepare<ColumnRefusingEngine>("");
  engine->refused = "Special_Ed_YN";
  engine->CreateStudentSpecialEducation();
  EXPECT_FALSE(Exists("SpecialEducation.yef"));
  const QelExpHeader* special = Entry(*engine, "SpecialEducation.yef");
  // Unlike the case where the flag's column is missing, the entry does exist here, because the
  // refusal comes after the table has been begun. The test therefore asks for an entry with no
  // fields and not for a missing one.
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->FieldCount(), 0);
  // The columns collected before the refusal must be dropped as well, not only the header names.
  EXPECT_EQ(engine->CurrentColumns().Count(), 0);
}

TEST_F(DemographicsExportTest, AMissingRequiredColumnEndsTheExport) {
  struct Case {
    const char* name;
    const char* sql;
    // Chooses which export runs and, at the end of the loop, which data file must be absent.
    bool specialEducation;
    const char* message;
  };
  const Case kCases[] = {
      {"demographics without ID_Number",
       "ALTER TABLE Demographics RENAME COLUMN ID_Number TO Student_Id;", false,
       "Required Field does not exist : ID_Number in table Demographics"},
      {"demographics without Next_Year_Active",
       "ALTER TABLE Demographics RENAME COLUMN Next_Year_Active TO Active_Next;", false,
       "Required Field does not exist : Next_Year_Active in table Demographics"},
      {"special education without School_Location",
       "ALTER TABLE Demographics RENAME COLUMN School_Location TO Location;", true,
       "Required Field does not exist : School_Location in table Demographics"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The inclusion pass needs the column too, so the change comes after it.
    std::unique_ptr<RecordingEngine> engine = Prepare("");
    demo_->Apply(c.sql);
    // A connection keeps what its probes found; the changed source is a new one.
    engine->Connect(DemoSource::kDsn);
    // Only XException is expected, and its text names both the column and the table. An exception
    // of another type is not caught here, so the test framework reports it as a failure.
    try {
      if (c.specialEducation) {
        engine->CreateStudentSpecialEducation();
      } else {
        engine->CreateStudentDemographics();
      }
      // Reached only when the export returned normally; without this line, a required column that
      // was silently skipped would go unnoticed.
      ADD_FAILURE() << "the export went on";
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The missing column must be found before the data file is created, so that a failed export
    // leaves no partial file.
    EXPECT_FALSE(Exists(c.specialEducation ? "SpecialEducation.yef" : "Students.yef"));
  }
}

}  // namespace
