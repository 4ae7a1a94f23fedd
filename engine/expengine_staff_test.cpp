// The staff exports against the demo school over the SQLite ODBC driver:
// the bytes of both data files, their table entries, and which Teachers
// rows the included-staff list and the row filters let through.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/demoenginetest.h"
#include "engine/tests/demosource.h"
#include "engine/tests/exporttestsupport.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xexception.h"
#include "foundation/xstringpair.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "writer/qelexpcustomfield.h"
#include "writer/qelexpheader.h"

namespace {

using enginetest::RecordingEngine;
using Strings = std::vector<std::string>;

class StaffEngine : public RecordingEngine {
 public:
  using ExpEngine::includedStaff_;
  using ExpEngine::staffKeyField_;
  using ExpEngine::staffPhoneField_;

  // Replaces the included-staff list by keys.
  void IncludeStaff(const Strings& keys) {
    DeletePairs(&includedStaff_);
    for (const std::string& key : keys) {
      includedStaff_.AddSorted(new XStringPair(key.c_str(), ""));
    }
  }
};

// Only the columns a case needs; every other column stays NULL.
std::string Teachers(const std::string& columns, const std::string& values) {
  return "DELETE FROM Teachers; INSERT INTO Teachers (" + columns + ") VALUES " + values + ";";
}

class StaffExportTest : public DemoEngineTest {
 protected:
  // The demo school changed by variantSql, connected as a run is when the
  // staff exports start: school and year quoted, the included staff built,
  // and the distinct flag on as the period-code check leaves it.
  StaffEngine& Engine(const std::string& variantSql = std::string()) {
    engine_.reset();
    engine_ = NewEngine<StaffEngine>(variantSql);
    engine_->BuildIncludedStaff();
    engine_->distinct_ = true;
    return *engine_;
  }

  void ExportBoth() {
    engine_->CreateStaff();
    engine_->CreateStaffContacts();
  }

  // The first field of every line.
  Strings Keys(const char* dataFile) const { return FirstFields(dataFile); }

  // The header names of the table entry of a data file.
  Strings HeaderNames(const char* dataFile) const {
    return enginetest::HeaderNamesOf(*engine_, dataFile);
  }

  std::unique_ptr<StaffEngine> engine_;
};

// The staff of the school: not the placeholders, not the staff of every
// school, of the other school or of last year.
TEST_F(StaffExportTest, TheStaffOfTheSchool) {
  StaffEngine& engine = Engine();
  ExportBoth();

  EXPECT_EQ(Read("Staff.yef"),
            "HARPERL\t\tHarper\tLucille\tM\t04/12/1971\tF\t27 Birch Court\t\tLakemont\tOR\t97031\t"
            "112\t541 555-0117\t541 555-0100 x112\t112\t08/24/1998\r\n"
            "OSEIK\tKwame Osei\tOsei\tKwame\t\t11/02/1983\tM\t9 Quarry Road\tApt 4\tLakemont\tOR\t"
            "97031\t204\t\t541 555-0100\t204\t08/25/2009\r\n"
            "VANCEM\t\tVance\tMiriam\t\t02/28/1966\tF\t1400 Ridge Avenue\t\tDunmore\tOR\t97033\t"
            "310\t541 555-0163\t541 555-0100\t310\t09/01/1994\r\n"
            "MORALESP\t\tMorales\tPilar\tA\t07/19/1975\tF\t55 Heron Way\t\tLakemont\tOR\t97031\t"
            "\t541 555-0148\t541 555-0101\t101\t08/23/2004\r\n"
            "DUBOISR\t\tDubois\tRen\xe9\t\t12/05/1979\tM\t3 Mill Street\t\tDunmore\tOR\t97033\t"
            "118\t541 555-0191\t\t\t01/10/2011\r\n");
  EXPECT_EQ(HeaderNames("Staff.yef"),
            (Strings{"StaffKey", "StaffFullName", "StaffLastName", "StaffFirstName",
                     "StaffMiddleName", "StaffBirthDate", "StaffSex", "StaffAddress1",
                     "StaffAddress2", "StaffCity", "StaffState", "StaffZip", "StaffHRRoomNum",
                     "StaffHomePhone", "StaffOfficePhone", "StaffIntercom", "StaffEnterDate"}));

  // One spouse contact per staff member with a home phone, with or
  // without a spouse's name.
  EXPECT_EQ(Read("StaffCon.yef"),
            "HARPERL\tSPO\tSpouse\tDaniel Harper\t541 555-0117\t27 Birch Court\t\tLakemont\tOR\t"
            "97031\r\n"
            "VANCEM\tSPO\tSpouse\t\t541 555-0163\t1400 Ridge Avenue\t\tDunmore\tOR\t97033\r\n"
            "MORALESP\tSPO\tSpouse\tTomas Morales\t541 555-0148\t55 Heron Way\t\tLakemont\tOR\t"
            "97031\r\n"
            "DUBOISR\tSPO\tSpouse\tClaire Dubois\t541 555-0191\t3 Mill Street\t\tDunmore\tOR\t"
            "97033\r\n");
  EXPECT_EQ(HeaderNames("StaffCon.yef"),
            (Strings{"ConStaffRef", "ConKey", "ConRelationship", "ConFullName", "ConPhone",
                     "ConAddress1", "ConAddress2", "ConCity", "ConState", "ConZip"}));

  QelExpCustomFieldList& custom = engine.CustomFields();
  Strings declared;
  for (int32_t i = 0; i < custom.Count(); ++i) {
    const QelExpCustomField* field = custom.Field(i);
    declared.push_back(std::string(field->directive.Text()) + "|" + field->name.Text() + "|" +
                       field->title.Text() + "|" + field->format.Text());
  }
  EXPECT_EQ(declared, (Strings{"#customcomfield|HomePhone|Home Phone|PHONE",
                               "#customcomfield|OfficePhone|Office Ph.|PHONE",
                               "#customcomfield|Intercom|Intercom|NOFORMAT",
                               "#customcomfield|Phone|Phone|PHONE"}));
  // Neither export leaves a field reference behind, nor touches the flag.
  EXPECT_EQ(engine.staffKeyField_, nullptr);
  EXPECT_EQ(engine.staffPhoneField_, nullptr);
  EXPECT_TRUE(engine.distinct_);
}

// Which keys the filters let through, whatever the included-staff list
// holds: placeholders never, other keys only as listed (trimmed, letter
// case exact), contacts only with a home phone.
TEST_F(StaffExportTest, TheStaffKeyDecidesInclusion) {
  struct Case {
    const char* code;
    const char* phone;
    bool staff;
    bool contact;
  };
  const Case kCases[] = {
      {"LISTED", "'5415550100'", true, true},
      {"_TBA", "'5415550100'", false, false},
      {"_LISTED", "'5415550100'", false, false},
      {"Do Not Delete", "'5415550100'", false, false},
      {"do not DELETE", "'5415550100'", false, false},
      {"  PADDED ", "'5415550100'", true, true},
      {"listed2", "'5415550100'", false, false},
      {"NOPHONE", "NULL", true, false},
      {"BLANKPHONE", "'  '", true, false},
      {"UNLISTED", "'5415550100'", false, false},
  };
  std::string values;
  for (const Case& c : kCases) {
    if (!values.empty()) values += ", ";
    values += std::string("('101', '") + c.code + "', 'Name', " + c.phone + ")";
  }
  StaffEngine& engine =
      Engine(Teachers("School_Location, Teacher_Code, Teacher_Name, Home_Phone", values));
  engine.IncludeStaff({"BLANKPHONE", "Do Not Delete", "LISTED", "LISTED2", "NOPHONE", "PADDED",
                       "_LISTED", "_TBA", "do not DELETE"});
  ExportBoth();
  Strings staff;
  Strings contacts;
  for (const Case& c : kCases) {
    std::string key(c.code);
    key.erase(0, key.find_first_not_of(' '));
    key.erase(key.find_last_not_of(' ') + 1);
    if (c.staff) staff.push_back(key);
    if (c.contact) contacts.push_back(key);
  }
  EXPECT_EQ(Keys("Staff.yef"), staff);
  EXPECT_EQ(Keys("StaffCon.yef"), contacts);
}

TEST_F(StaffExportTest, TheLocationAndYearOfARow) {
  const std::string kRows =
      "('2012-2013', '101', 'S101'), ('2012-2013', NULL, 'SNULL'), ('2012-2013', '', 'SEMPTY'),"
      " ('2012-2013', 'ALL', 'SALL'), ('2012-2013', '102', 'S102'), ('ALL', '101', 'YALL'),"
      " (NULL, '101', 'YNULL'), ('2011-2012', '101', 'YOLD')";
  struct Case {
    const char* name;
    std::string variantSql;
    Strings keys;
  };
  const Case kCases[] = {
      {"the location group accepts no location but not every school",
       Teachers("School_Year, School_Location, Teacher_Code", kRows),
       {"S101", "SNULL", "SEMPTY", "YALL", "YNULL"}},
      {"without a year column, rows of every year",
       Teachers("School_Year, School_Location, Teacher_Code", kRows) +
           "ALTER TABLE Teachers DROP COLUMN School_Year;",
       {"S101", "SNULL", "SEMPTY", "YALL", "YNULL", "YOLD"}},
      {"without a location column, rows of every school",
       Teachers("School_Year, School_Location, Teacher_Code", kRows) +
           "ALTER TABLE Teachers DROP COLUMN School_Location;",
       {"S101", "SNULL", "SEMPTY", "SALL", "S102", "YALL", "YNULL"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StaffEngine& engine = Engine(c.variantSql);
    engine.IncludeStaff({"S101", "S102", "SALL", "SEMPTY", "SNULL", "YALL", "YNULL", "YOLD"});
    engine.CreateStaff();
    EXPECT_EQ(Keys("Staff.yef"), c.keys);
  }
}

// The included-staff list of a run is built from the same rows: a staff
// member without any name is never listed, so never exported.
TEST_F(StaffExportTest, TheIncludedStaffListOfTheRun) {
  struct Case {
    const char* name;
    std::string variantSql;
    Strings staff;
  };
  const Case kCases[] = {
      {"a row without names",
       Teachers("School_Location, Teacher_Code, Teacher_Name, Last_Name, Home_Phone",
                "('101', 'NAMED', NULL, 'Named', '5415550100'),"
                " ('101', 'NAMELESS', NULL, NULL, '5415550100')"),
       {"NAMED"}},
      {"only staff without a location",
       "DELETE FROM Teachers WHERE School_Location = '101';",
       {"MORALESP", "DUBOISR"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Engine(c.variantSql);
    ExportBoth();
    EXPECT_EQ(Keys("Staff.yef"), c.staff);
    EXPECT_EQ(Keys("StaffCon.yef"), c.staff);
  }
}

// One line per staff member in both files: of his rows that differ, the
// school's own row of the year wins, else the first read; rows that agree
// give one line whether or not the distinct flag merges them.
TEST_F(StaffExportTest, OneLinePerStaffMemberFromTheSchoolsOwnRow) {
  struct Case {
    const char* name;
    const char* rows;     // School_Year, School_Location, Last_Name, Spouse
    const char* staff;    // "StaffLastName"
    const char* contact;  // "ConFullName"
  };
  const Case kCases[] = {
      {"a row of no location before the school's own",
       "('2012-2013', NULL, 'Null', 'N'), ('2012-2013', '101', 'Own', 'O')", "Own", "O"},
      {"an empty location after the school's own",
       "('2012-2013', '101', 'Own', 'O'), ('2012-2013', '', 'Empty', 'E')", "Own", "O"},
      {"a row of every year before this year's",
       "('ALL', '101', 'Every', 'A'), ('2012-2013', '101', 'Own', 'O')", "Own", "O"},
      {"the school's row of no year before this year's of no location",
       "('2012-2013', NULL, 'Null', 'N'), (NULL, '101', 'Own', 'O')", "Own", "O"},
      {"of rows alike, the first read", "(NULL, NULL, 'First', 'F'), (NULL, '', 'Second', 'S')",
       "First", "F"},
      {"rows that agree", "('2012-2013', '101', 'Twin', 'T'), ('2012-2013', '101', 'Twin', 'T')",
       "Twin", "T"},
  };
  // The field at index of every line.
  auto fields = [this](const char* dataFile, size_t index) {
    Strings values;
    std::istringstream lines(Read(dataFile));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream parts(line);
      std::string field;
      for (size_t i = 0; i <= index; ++i) std::getline(parts, field, '\t');
      values.push_back(field);
    }
    return values;
  };
  for (const Case& c : kCases) {
    for (const bool distinct : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (distinct ? ", distinct" : ""));
      StaffEngine& engine =
          Engine(Teachers("School_Year, School_Location, Last_Name, Spouse", c.rows) +
                 "UPDATE Teachers SET Teacher_Code = 'TWIN', Home_Phone = '5415550100';");
      engine.IncludeStaff({"TWIN"});
      engine.distinct_ = distinct;
      ExportBoth();
      EXPECT_EQ(fields("Staff.yef", 2), Strings{c.staff});
      EXPECT_EQ(fields("StaffCon.yef", 3), Strings{c.contact});
    }
  }
}

// A Teachers table of another version: the missing columns lose their
// fields and header names together; the constants stay.
TEST_F(StaffExportTest, MissingColumnsLeaveOutFieldAndHeader) {
  StaffEngine& engine = Engine(
      "DELETE FROM Teachers WHERE Teacher_Code <> 'HARPERL';"
      "ALTER TABLE Teachers DROP COLUMN Spouse;"
      "ALTER TABLE Teachers DROP COLUMN Address_2;"
      "ALTER TABLE Teachers DROP COLUMN Intercom_Number;"
      "ALTER TABLE Teachers DROP COLUMN Birthdate;"
      "UPDATE Teachers SET Start_Date = NULL;");
  ExportBoth();
  EXPECT_EQ(Read("Staff.yef"),
            "HARPERL\t\tHarper\tLucille\tM\tF\t27 Birch Court\tLakemont\tOR\t97031\t112\t"
            "541 555-0117\t541 555-0100 x112\t\r\n");
  EXPECT_EQ(
      HeaderNames("Staff.yef"),
      (Strings{"StaffKey", "StaffFullName", "StaffLastName", "StaffFirstName", "StaffMiddleName",
               "StaffSex", "StaffAddress1", "StaffCity", "StaffState", "StaffZip", "StaffHRRoomNum",
               "StaffHomePhone", "StaffOfficePhone", "StaffEnterDate"}));
  EXPECT_EQ(Read("StaffCon.yef"),
            "HARPERL\tSPO\tSpouse\t541 555-0117\t27 Birch Court\tLakemont\tOR\t97031\r\n");
  EXPECT_EQ(HeaderNames("StaffCon.yef"),
            (Strings{"ConStaffRef", "ConKey", "ConRelationship", "ConPhone", "ConAddress1",
                     "ConCity", "ConState", "ConZip"}));
  // The intercom's custom field goes with its column.
  QelExpCustomFieldList& custom = engine.CustomFields();
  for (int32_t i = 0; i < custom.Count(); ++i) {
    EXPECT_NE(std::string(custom.Field(i)->name.Text()), "Intercom");
  }
}

TEST_F(StaffExportTest, AMissingTableOrStaffKeyEndsTheRun) {
  struct Case {
    const char* variantSql;
    const char* message;
  };
  const Case kCases[] = {
      {"DROP TABLE Teachers;",
       "Table does not exist : Teachers ([SQLite]no such table: Teachers (1))"},
      {"ALTER TABLE Teachers DROP COLUMN Teacher_Code;",
       "Required Field does not exist : Teacher_Code in table Teachers"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    StaffEngine& engine = Engine(c.variantSql);
    EXPECT_THROW(engine.CreateStaff(), XException);
    EXPECT_TRUE(engine.Logged(2, c.message));
    EXPECT_THROW(engine.CreateStaffContacts(), XException);
  }
}

}  // namespace
