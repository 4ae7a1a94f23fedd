// The demo school's data source as the engine sees it: built from the demo
// script, reached through the ADO layer over the SQLite ODBC driver, with the
// column types the exports rely on, and open to variants made by a test.
#include "engine/tests/demosource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/adoconnection.h"
#include "platform/adoerror.h"
#include "platform/adorecordset.h"

namespace {

class DemoSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  }

  static std::unique_ptr<AdoConnection> Connect(const std::string& dsn = DemoSource::kDsn) {
    std::unique_ptr<AdoConnection> connection = AdoCreateConnection();
    connection->SetMode(adModeRead);
    connection->Open(dsn, DemoSource::kUser, DemoSource::kPassword);
    return connection;
  }

  // As the data-access layer runs its queries: client cursor, static, read-only.
  static std::unique_ptr<AdoRecordset> Query(AdoConnection& connection, const std::string& sql) {
    std::unique_ptr<AdoRecordset> rows = connection.CreateRecordset();
    rows->SetCursorLocation(adUseClient);
    rows->Open(sql, adOpenStatic, adLockReadOnly, adCmdText);
    return rows;
  }

  static int64_t Count(AdoConnection& connection, const std::string& table) {
    return Query(connection, "SELECT * FROM " + table)->RecordCount();
  }
};

TEST_F(DemoSourceTest, EverySourceTableHasRows) {
  DemoSource demo;
  std::unique_ptr<AdoConnection> connection = Connect();
  const char* const kTables[] = {
      "Demographics",
      "Calendar",
      "CourseMaster",
      "CourseCodes",
      "Curr_Yr_Schedules",
      "Z_Grade_Types",
      "Z_Term_Code",
      "Z_Other_Codes",
      "Z_SchoolLocation",
      "GradingComments",
      "Teachers",
      "Discipline",
      "Infraction_Codes",
      "Penalty_Codes",
      "Attendance_Codes_Period",
      "Attendance_Codes",
      "Attendance_By_Class",
      "Health_Standard",
      "Health_Records",
  };
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    EXPECT_GT(Count(*connection, table), 0);
  }
  connection->Close();
}

// Dates must arrive as date values and activity flags as numbers, or the
// exports read no dates and compare the flags' texts wrongly.
TEST_F(DemoSourceTest, ColumnsArriveWithTheTypesTheExportsRead) {
  DemoSource demo;
  std::unique_ptr<AdoConnection> connection = Connect();
  struct Case {
    const char* table;
    const char* column;
    int32_t type;
    const char* text;  // the value of the first row as text, "" for none
  };
  const Case kCases[] = {
      {"Calendar", "Date", adDBDate, ""},
      {"Calendar", "ACTIVE", adLongVarChar, "Y"},
      {"Demographics", "Current_Year_Active", adInteger, ""},
      {"Demographics", "Birth_Date", adDBDate, ""},
      {"Demographics", "ID_Number", adLongVarChar, "1001"},
      {"Attendance_By_Class", "Date_Entered", adDBTimeStamp, ""},
      {"Attendance_Codes_Period", "Count_Toward_Daily", adLongVarChar, "Y"},
      {"Z_Grade_Types", "Comment", adInteger, ""},
      {"Discipline", "ID", adInteger, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    std::unique_ptr<AdoRecordset> rows =
        Query(*connection, std::string("SELECT ") + c.column + " FROM " + c.table);
    ASSERT_GT(rows->RecordCount(), 0);
    EXPECT_EQ(rows->Field(0).Type(), c.type);
    if (*c.text != '\0') {
      EXPECT_EQ(rows->Field(0).Value().BstrText(), c.text);
    }
  }
  connection->Close();
}

// The current school year is the year of the school's latest flagged
// calendar day; the tests hold it as kSchoolYear.
TEST_F(DemoSourceTest, TheLatestFlaggedDayOfTheSchoolIsInTheSchoolYear) {
  DemoSource demo;
  std::unique_ptr<AdoConnection> connection = Connect();
  std::unique_ptr<AdoRecordset> rows = Query(
      *connection, std::string("SELECT School_Year FROM Calendar WHERE School_Location = '") +
                       DemoSource::kSchool + "' AND Start_End_Flag IS NOT NULL ORDER BY Date DESC");
  ASSERT_GT(rows->RecordCount(), 1);
  EXPECT_EQ(rows->Field(0).Value().BstrText(), DemoSource::kSchoolYear);
  rows = Query(*connection, std::string("SELECT School_Name FROM Z_SchoolLocation WHERE "
                                        "School_Location = '") +
                                DemoSource::kSchool + "'");
  ASSERT_EQ(rows->RecordCount(), 1);
  connection->Close();
}

TEST_F(DemoSourceTest, VariantsChangeOnlyTheirOwnDatabase) {
  const std::string kAllStaff = "Teachers WHERE School_Location = 'ALL'";
  DemoSource demo("DELETE FROM Teachers WHERE School_Location = 'ALL';");
  demo.AddVariant("BrennixNoHealth", "DROP TABLE Health_Records;");

  std::unique_ptr<AdoConnection> variant = Connect("BrennixNoHealth");
  EXPECT_THROW(Count(*variant, "Health_Records"), AdoError);
  EXPECT_GT(Count(*variant, kAllStaff), 0);
  variant->Close();

  std::unique_ptr<AdoConnection> connection = Connect();
  EXPECT_GT(Count(*connection, "Health_Records"), 0);
  EXPECT_EQ(Count(*connection, kAllStaff), 0);
  EXPECT_GT(Count(*connection, "Teachers"), 0);
  connection->Close();

  demo.Apply("DELETE FROM Teachers;");
  connection = Connect();
  EXPECT_EQ(Count(*connection, "Teachers"), 0);
  connection->Close();
}

TEST_F(DemoSourceTest, ASourceWithoutItsDatabaseRefusesTheConnection) {
  DemoSource demo;
  demo.AddMissingSource("BrennixGone");
  EXPECT_THROW(Connect("BrennixGone"), AdoError);
  EXPECT_THROW(Connect("BrennixNeverRegistered"), AdoError);
  EXPECT_NO_THROW(Connect()->Close());
}

// A program started by a test finds the demo source through these variables.
TEST_F(DemoSourceTest, TheEnvironmentNamesThePrivateConfiguration) {
  DemoSource demo;
  for (const auto& [name, value] : demo.Environment()) {
    SCOPED_TRACE(name);
    const char* current = std::getenv(name.c_str());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(value, current);
    EXPECT_EQ(value.rfind(demo.Folder(), 0), 0u);
  }
}

}  // namespace
