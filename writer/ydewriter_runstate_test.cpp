// Saving the run state at the end of a run and reading it back at the next.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/xdate.h"
#include "foundation/xstringtriple.h"
#include "platform/pclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"
#include "testsupport/testydewriter.h"
#include "writer/schoolconfig.h"

namespace {

// Runs SaveBridgeConfig in a temporary folder and checks both the file it writes and the state it
// leaves in the writer. The first test compares the whole file, the second looks for the two date
// elements in its text, and the last two read it back through SchoolConfig, as a later run would.
// A save also changes the writer, moving its dates back and emptying its entry list, so a test
// that saves repeatedly must set the dates again.
class SaveBridgeConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here also keeps the test body from running, so nothing is saved without a
    // folder.
    ASSERT_TRUE(tmp_.Ok());
    XDate::LoadLocaleNames();
    folder_.Set(tmp_.Folder().c_str());
    writer_.ConfigureRun(folder_);
  }

  std::string File() const { return ReadFile(tmp_.Path("SchoolConfig.xml")); }

  // Declared first and so destroyed last: the folder outlives the writer that uses it.
  TestTempFolder tmp_;
  XPath folder_;
  TestYDEWriter writer_;
};

TEST_F(SaveBridgeConfigTest, SavesAllSixteenLinesAfterReadingNoFile) {
  writer_.SaveBridgeConfig();
  // The entries stand in byte order of their names, not in the order SaveBridgeConfig sets them:
  // LastDSN precedes LastDistrict because capitals sort before small letters.
  const std::string expected =
      "<SchoolConfig>\r\n"
      "<GlobalFolder GlobalFolderValue=\"\"/>\r\n"
      "<LastBridgeLogLevel LastBridgeLogLevelValue=\"7\"/>\r\n"
      "<LastBridgeVersion LastBridgeVersionValue=\"3.1.0.0\"/>\r\n"
      "<LastDSN LastDSNValue=\"Brennix\"/>\r\n"
      "<LastDistrict LastDistrictValue=\"\"/>\r\n"
      "<LastMasterFile LastMasterFileValue=\"\"/>\r\n"
      "<LastMasterFolder LastMasterFolderValue=\"\"/>\r\n"
      "<LastSchoolNumber LastSchoolNumberValue=\"'042'\"/>\r\n"
      "<LastSchoolYear LastSchoolYearValue=\"'2013-2014'\"/>\r\n"
      "<LastSecurityFile LastSecurityFileValue=\"\"/>\r\n"
      "<OverlapInDays OverlapValue=\"\"/>\r\n"
      "<Qel QelValue=\"brennix\"/>\r\n"
      "<UpdateDate UpdateDateValue=\"\"/>\r\n"
      "<UpdateDateTime UpdateDateTimeValue=\"\"/>\r\n"
      "</SchoolConfig>\r\n";
  EXPECT_EQ(File(), expected);
  EXPECT_EQ(writer_.configEntries_.Count(), 0);
  // An absent date counts as day 0, and one day less gives -1, which is null again.
  EXPECT_TRUE(writer_.updateDate_.IsNull());
}

TEST_F(SaveBridgeConfigTest, DatesAreSavedOneDayEarly) {
  struct Case {
    const char* name;
    int32_t updateDate;   // day number or -1
    int32_t dateTimeDay;  // day number or -1
    int32_t dateTimeMs;   // or -1
    const char* savedDate;
    const char* savedDateTime;
  };
  // The arguments go day, year, month, whatever the name suggests.
  const int32_t march15 = XDate::FromYMD(15, 2013, 3);
  const int32_t oct2 = XDate::FromYMD(2, 2013, 10);
  // 23:16:46 as milliseconds since midnight: 83,806 seconds, so 83,806,000.
  const int32_t stamp = ((23 * 60 + 16) * 60 + 46) * 1000;
  const Case kCases[] = {
      {"after an attendance export", oct2, oct2, stamp, "01-Oct-2013", "01-Oct-2013 23:16:46"},
      {"update date alone", march15, -1, -1, "14-Mar-2013", ""},
      {"date taken from the date-time", -1, oct2, stamp, "01-Oct-2013", "01-Oct-2013 23:16:46"},
      {"day 0 counts as none", 0, oct2, stamp, "01-Oct-2013", "01-Oct-2013 23:16:46"},
      {"missing time becomes midnight", -1, oct2, -1, "01-Oct-2013", "01-Oct-2013 0:00:00"},
  };
  for (const Case& c : kCases) {
    // Both dates are set on each pass, since the save before has moved them back a day.
    writer_.updateDate_ = XDate(c.updateDate);
    writer_.updateDateTime_ = XDateTime(XDate(c.dateTimeDay), XTime(c.dateTimeMs));
    writer_.SaveBridgeConfig();
    std::string file = File();
    EXPECT_NE(file.find(std::string("<UpdateDate UpdateDateValue=\"") + c.savedDate + "\"/>"),
              std::string::npos)
        << c.name << "\n"
        << file;
    // The closing quote is part of the text sought, so an empty expectation matches only an empty
    // value. In "update date alone" the missing time becomes midnight, yet without a date nothing
    // is written.
    EXPECT_NE(
        file.find(std::string("<UpdateDateTime UpdateDateTimeValue=\"") + c.savedDateTime + "\"/>"),
        std::string::npos)
        << c.name << "\n"
        << file;
  }
}

TEST_F(SaveBridgeConfigTest, EveryRunWithoutAnExportMovesTheDateBackADay) {
  writer_.updateDate_ = XDate(XDate::FromYMD(15, 2013, 3));
  writer_.SaveBridgeConfig();
  // The next run reads what this one saved, exports no attendance and saves.
  TestYDEWriter next;
  next.ydeFolder_ = folder_;
  // Only the date is carried over: 15 March was saved as the 14th, and saving that gives the 13th.
  next.updateDate_ = SchoolConfig::ReadUpdateDate(folder_);
  EXPECT_EQ(next.updateDate_.Number(), XDate::FromYMD(14, 2013, 3));
  next.SaveBridgeConfig();
  EXPECT_EQ(SchoolConfig::ReadUpdateDate(folder_).Number(), XDate::FromYMD(13, 2013, 3));
}

TEST_F(SaveBridgeConfigTest, AwkwardCurrentValuesReadBackUnchanged) {
  writer_.schoolNumber_ = "<42> & \"co\"";
  // A raw line break in an XML attribute is normally read back as a space, so this value shows
  // that breaks survive.
  writer_.schoolYear_ = "2013\r\n2014";
  writer_.dsn = "a=\"b\" />";
  writer_.globalFolder_.Set("/srv/shared cache/");
  writer_.SaveBridgeConfig();

  XVector read(5, CompareXStringTriples);
  SchoolConfig::ReadAll(folder_, read);
  ASSERT_EQ(read.Count(), SchoolConfig::kEntryCount);
  auto value = [&read](const char* element) {
    for (int32_t i = 0; i < read.Count(); ++i) {
      const XStringTriple* entry = static_cast<const XStringTriple*>(read.At(i));
      if (entry->first == element) return std::string(entry->third.Text());
    }
    // Tells an entry that is absent from one whose value is empty.
    return std::string("(missing)");
  };
  EXPECT_EQ(value("LastSchoolNumber"), "<42> & \"co\"");
  EXPECT_EQ(value("LastSchoolYear"), "2013\r\n2014");
  EXPECT_EQ(value("LastDSN"), "a=\"b\" />");
  EXPECT_EQ(value("GlobalFolder"), "/srv/shared cache/");
  XVector::DeleteTriples(&read);
  // The single-value reader must agree with ReadAll on the same file.
  EXPECT_STREQ(SchoolConfig::ReadGlobalFolder(folder_).Text(), "/srv/shared cache/");
}

}  // namespace
