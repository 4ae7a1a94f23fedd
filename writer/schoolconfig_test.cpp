/*
 * Exercises the run-state file in a temporary folder: building and replacing entries, writing them
 * as exact bytes, reading them back, and keeping the old file when a write fails. The fixture
 * holds the folder and a sorted vector whose entries it frees at the end. The factory table gives
 * the expected names in file order, and the write and round-trip tests use its indexes to pair
 * values with entries.
 */
#include "writer/schoolconfig.h"
#include "testsupport/testfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/xexception.h"
#include "platform/tests/filesizelimit.h"
#include "testsupport/testtempfolder.h"

namespace {

using Factory = XStringTriple* (*)(const char*);

// Every factory in file order, with the names it must produce.
struct FactoryCase {
  Factory make;
  const char* element;
  const char* attribute;
};
// The row order must match the vector's comparator, because tests compare row i with entry i or
// with the matching line of the written file.
const FactoryCase kFactories[] = {
    {&SchoolConfig::MakeGlobalFolderEntry, "GlobalFolder", "GlobalFolderValue"},
    {&SchoolConfig::MakeLastBridgeLogLevelEntry, "LastBridgeLogLevel", "LastBridgeLogLevelValue"},
    {&SchoolConfig::MakeLastBridgeVersionEntry, "LastBridgeVersion", "LastBridgeVersionValue"},
    {&SchoolConfig::MakeLastDSNEntry, "LastDSN", "LastDSNValue"},
    {&SchoolConfig::MakeLastDistrictEntry, "LastDistrict", "LastDistrictValue"},
    {&SchoolConfig::MakeLastMasterFileEntry, "LastMasterFile", "LastMasterFileValue"},
    {&SchoolConfig::MakeLastMasterFolderEntry, "LastMasterFolder", "LastMasterFolderValue"},
    {&SchoolConfig::MakeLastSchoolNumberEntry, "LastSchoolNumber", "LastSchoolNumberValue"},
    {&SchoolConfig::MakeLastSchoolYearEntry, "LastSchoolYear", "LastSchoolYearValue"},
    {&SchoolConfig::MakeLastSecurityFileEntry, "LastSecurityFile", "LastSecurityFileValue"},
    {&SchoolConfig::MakeOverlapInDaysEntry, "OverlapInDays", "OverlapValue"},
    {&SchoolConfig::MakeQelEntry, "Qel", "QelValue"},
    {&SchoolConfig::MakeUpdateDateEntry, "UpdateDate", "UpdateDateValue"},
    {&SchoolConfig::MakeUpdateDateTimeEntry, "UpdateDateTime", "UpdateDateTimeValue"},
};

class SchoolConfigTest : public ::testing::Test {
 protected:
  SchoolConfigTest() : entries_(5, CompareXStringTriples) {}
  // Frees whatever a test left in the vector, also when the test stopped early at a failed
  // assertion.
  ~SchoolConfigTest() override { XVector::DeleteTriples(&entries_); }

  void SetUp() override {
    ASSERT_TRUE(tmp_.Ok());
    folder_.Set(tmp_.Folder().c_str());
    // Runs ahead of the tests that read dates, whose values name the month, as in 14-Mar-2013.
    XDate::LoadLocaleNames();
  }

  std::string FilePath() const { return tmp_.Path("SchoolConfig.xml"); }
  const XStringTriple* Entry(int32_t i) const {
    return static_cast<const XStringTriple*>(entries_.At(i));
  }

  TestTempFolder tmp_;
  XPath folder_;
  XVector entries_;
};

TEST_F(SchoolConfigTest, FactoriesNameTheirElementAndAttribute) {
  for (const FactoryCase& c : kFactories) {
    // The factory hands out a new object that no vector takes here, so the loop deletes it itself.
    XStringTriple* entry = c.make("v");
    EXPECT_STREQ(entry->first, c.element);
    EXPECT_STREQ(entry->second, c.attribute);
    EXPECT_STREQ(entry->third, "v");
    delete entry;
  }
}

TEST_F(SchoolConfigTest, WritesOneTagLinePerEntryInElementOrder) {
  // Added out of order: the vector's comparator decides the file order.
  for (int i = SchoolConfig::kEntryCount - 1; i >= 0; --i) {
    // Index 1 is LastBridgeLogLevel and gets 7; the others start out empty. Insertion runs from
    // index 13 down to 0.
    SchoolConfig::SetEntry(entries_, kFactories[i].make(i == 1 ? "7" : ""));
  }
  // Replaces the empty LastDSN entry from the loop, so the count stays at 14 and the file shows
  // Dsn.
  SchoolConfig::SetEntry(entries_, SchoolConfig::MakeLastDSNEntry("Dsn"));
  SchoolConfig::Write(folder_, entries_);

  std::string expected = "<SchoolConfig>\r\n";
  for (const FactoryCase& c : kFactories) {
    std::string value = std::string(c.element) == "LastBridgeLogLevel" ? "7"
                        : std::string(c.element) == "LastDSN"          ? "Dsn"
                                                                       : "";
    expected += std::string("<") + c.element + " " + c.attribute + "=\"" + value + "\"/>\r\n";
  }
  expected += "</SchoolConfig>\r\n";
  EXPECT_EQ(ReadFile(FilePath()), expected);
  // No temporary file stays behind.
  EXPECT_FALSE(std::filesystem::exists(tmp_.Path(".~SchoolConfig.xml.tmp")));
}

TEST_F(SchoolConfigTest, AwkwardValuesSurviveTheRoundTrip) {
  // One value per factory, paired by index. They cover what could break a one-line tag: quotes,
  // angle brackets, an ampersand and text that already looks like a reference, line breaks, bytes
  // above ASCII, outer blanks and a value that itself ends like a tag.
  const char* kValues[SchoolConfig::kEntryCount] = {
      "/data/global folder/",
      "7",
      "say \"hi\"",
      "a<b>c",
      "Tom & Jerry &amp; co",
      "line one\r\nline two",
      "\n",
      "'single' quotes / slash",
      "2013-2014",
      "caf\xE9 \x80 \xFF",
      "  padded\ttab  ",
      "Q=\"x\" />",
      "14-Mar-2013",
      "14-Mar-2013 23:16:46",
  };
  for (int i = 0; i < SchoolConfig::kEntryCount; ++i) {
    SchoolConfig::SetEntry(entries_, kFactories[i].make(kValues[i]));
  }
  SchoolConfig::Write(folder_, entries_);

  std::string bytes = ReadFile(FilePath());
  // Still one line per entry: line breaks inside values are references.
  size_t lines = 0;
  // Moves 2 bytes past each CR LF found. A raw CR LF inside a value would raise the count.
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
    ++lines;
  }
  // 14 entry lines plus the start and end tags of the root.
  EXPECT_EQ(lines, 16u);
  EXPECT_NE(bytes.find("<LastDSN LastDSNValue=\"a&lt;b&gt;c\"/>\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("<LastBridgeVersion LastBridgeVersionValue=\"say &quot;hi&quot;\"/>"),
            std::string::npos);

  // A second vector, so the comparison sees what came from the file and not the entries that were
  // written.
  XVector read(5, CompareXStringTriples);
  SchoolConfig::ReadAll(folder_, read);
  ASSERT_EQ(read.Count(), SchoolConfig::kEntryCount);
  for (int i = 0; i < SchoolConfig::kEntryCount; ++i) {
    const XStringTriple* entry = static_cast<const XStringTriple*>(read.At(i));
    EXPECT_STREQ(entry->first, kFactories[i].element);
    EXPECT_STREQ(entry->second, kFactories[i].attribute);
    EXPECT_STREQ(entry->third, kValues[i]) << kFactories[i].element;
  }
  XVector::DeleteTriples(&read);

  EXPECT_STREQ(SchoolConfig::ReadGlobalFolder(folder_).Text(), "/data/global folder/");
  // The arguments go day, year, month.
  int32_t march14 = XDate::FromYMD(14, 2013, 3);
  EXPECT_EQ(SchoolConfig::ReadUpdateDate(folder_).Number(), march14);
  XDateTime stamp = SchoolConfig::ReadUpdateDateTime(folder_);
  EXPECT_EQ(stamp.Date().Number(), march14);
  // 23:16:46 is 83806 seconds, or 83806000 ms.
  EXPECT_EQ(stamp.Time().Ms(), ((23 * 60 + 16) * 60 + 46) * 1000);
}

TEST_F(SchoolConfigTest, MissingFileReadsAsAbsentAndIsNotCreated) {
  // An entry from before the call shows that ReadAll empties the vector even when there is no file
  // to read.
  SchoolConfig::SetEntry(entries_, SchoolConfig::MakeQelEntry("old"));
  SchoolConfig::ReadAll(folder_, entries_);
  EXPECT_EQ(entries_.Count(), 0);
  EXPECT_TRUE(SchoolConfig::ReadUpdateDate(folder_).IsNull());
  EXPECT_TRUE(SchoolConfig::ReadUpdateDateTime(folder_).IsNull());
  EXPECT_TRUE(SchoolConfig::ReadGlobalFolder(folder_).IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

TEST_F(SchoolConfigTest, ReadersFollowTheFileAsWritten) {
  struct Case {
    const char* name;
    std::string content;
    int32_t updateDate;  // expected day number, -1 for none
    int32_t entries;     // what ReadAll keeps
  };
  const int32_t march14 = XDate::FromYMD(14, 2013, 3);
  const int32_t april2 = XDate::FromYMD(2, 2013, 4);
  // In the unreadable date row ReadAll still keeps 1 entry, since it stores the text without
  // parsing it, while ReadUpdateDate gives none. In the attribute row the element name is right,
  // yet both readers skip the line.
  const Case kCases[] = {
      {"empty file", "", -1, 0},
      {"other root", "<Other>\r\n<UpdateDate UpdateDateValue=\"14-Mar-2013\"/>\r\n</Other>\r\n", -1,
       0},
      {"plain",
       "<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"14-Mar-2013\"/>\r\n</SchoolConfig>\r\n",
       march14, 1},
      {"last of two wins",
       "<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"14-Mar-2013\"/>\r\n"
       "<UpdateDate UpdateDateValue=\"02-Apr-2013\"/>\r\n</SchoolConfig>\r\n",
       april2, 1},
      {"element name is case-sensitive",
       "<SchoolConfig>\r\n<updatedate UpdateDateValue=\"14-Mar-2013\"/>\r\n</SchoolConfig>\r\n", -1,
       0},
      {"attribute name must match",
       "<SchoolConfig>\r\n<UpdateDate Value=\"14-Mar-2013\"/>\r\n</SchoolConfig>\r\n", -1, 0},
      {"unreadable date",
       "<SchoolConfig>\r\n<UpdateDate UpdateDateValue=\"2013-03-14\"/>\r\n</SchoolConfig>\r\n", -1,
       1},
      {"unknown elements ignored",
       "<SchoolConfig>\r\n<Extra ExtraValue=\"x\"/>\r\n<Qel "
       "QelValue=\"q\"/>\r\n</SchoolConfig>\r\n",
       -1, 1},
  };
  for (const Case& c : kCases) {
    WriteFile(FilePath(), c.content);
    // The -1 rows expect a null date, whose Number is -1.
    EXPECT_EQ(SchoolConfig::ReadUpdateDate(folder_).Number(), c.updateDate) << c.name;
    // The vector is reused from case to case; the counts hold because ReadAll clears it first.
    SchoolConfig::ReadAll(folder_, entries_);
    EXPECT_EQ(entries_.Count(), c.entries) << c.name;
  }
}

TEST_F(SchoolConfigTest, SetEntryReplacesTheEntryOfTheSameElement) {
  // UpdateDate goes in first yet ends up at index 1, since GlobalFolder sorts before it; the
  // second UpdateDate swaps a for b and leaves the count at 2.
  SchoolConfig::SetEntry(entries_, SchoolConfig::MakeUpdateDateEntry("a"));
  SchoolConfig::SetEntry(entries_, SchoolConfig::MakeGlobalFolderEntry("g"));
  SchoolConfig::SetEntry(entries_, SchoolConfig::MakeUpdateDateEntry("b"));
  ASSERT_EQ(entries_.Count(), 2);
  EXPECT_STREQ(Entry(0)->first, "GlobalFolder");
  EXPECT_STREQ(Entry(1)->first, "UpdateDate");
  EXPECT_STREQ(Entry(1)->third, "b");
}

TEST_F(SchoolConfigTest, FailedWriteLeavesThePreviousFile) {
  const std::string previous = "<SchoolConfig>\r\n<Qel QelValue=\"old\"/>\r\n</SchoolConfig>\r\n";
  WriteFile(FilePath(), previous);
  // A folder in the way of the temporary name makes the write fail.
  std::filesystem::create_directory(tmp_.Path(".~SchoolConfig.xml.tmp"));
  SchoolConfig::SetEntry(entries_, SchoolConfig::MakeQelEntry("new"));
  // The write must fail before anything replaces the old file, so its bytes are compared
  // afterwards.
  EXPECT_THROW(SchoolConfig::Write(folder_, entries_), XException);
  EXPECT_EQ(ReadFile(FilePath()), previous);
}

TEST_F(SchoolConfigTest, AFileWhoseEndCannotBeWrittenLeavesThePreviousFile) {
  const std::string previous = "<SchoolConfig>\r\n<Qel QelValue=\"old\"/>\r\n</SchoolConfig>\r\n";
  WriteFile(FilePath(), previous);
  SchoolConfig::SetEntry(entries_, SchoolConfig::MakeQelEntry("new"));
  {
    // The first byte is written; the rest waits in the write buffer.
    FileSizeLimit limit(1);
    ASSERT_TRUE(limit.Ok());
    EXPECT_THROW(SchoolConfig::Write(folder_, entries_), XException);
  }
  EXPECT_EQ(ReadFile(FilePath()), previous);
  // Here the temporary file had been started, so this also checks that a failed write removes it.
  EXPECT_FALSE(std::filesystem::exists(tmp_.Path(".~SchoolConfig.xml.tmp")));
}

}  // namespace
