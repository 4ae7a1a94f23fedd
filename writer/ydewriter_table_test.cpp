/*
 * Runs a writer fed with rows from memory against a real temporary folder and compares the files
 * it leaves byte for byte. A typical test sets the rows, starts a table, adds columns, writes, and
 * then checks the data file, the folder's entries and the log. Failures come from a throwing
 * getter, a failing query, a failing write or a file size limit, and the checks then look for the
 * previous file unchanged and no temporary file left. Tests that loop over cases make a new writer
 * for each one, because columns, logs and counters would otherwise add up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "foundation/xtextfile.h"
#include "platform/tests/failio.h"
#include "platform/tests/filesizelimit.h"
#include "testsupport/testfiles.h"
#include "testsupport/testraised.h"
#include "testsupport/testtempfolder.h"
#include "testsupport/testydewriter.h"
#include "writer/atomicfile.h"

namespace {

namespace fs = std::filesystem;

class TableWriterTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so no test writes without a usable
  // folder.
  void SetUp() override {
    ASSERT_TRUE(temp.Ok());
    writer.SetFolder(temp.Folder());
  }

  // Reads a fixed name in the shared folder, so it also serves tests that use a writer of their
  // own, as long as their table is written to Table.yef.
  std::string DataFile() const { return ReadFile(temp.Path("Table.yef")); }

  // Declared before the writer, so it is destroyed after it: the folder exists for the writer's
  // whole life.
  TestTempFolder temp;
  TestYDEWriter writer;
};

// One column of a case: a getter reading a row value, or a command.
struct Column {
  int valueIndex;  // -1: no getter
  // Cast to ExportColumnCommand when the column is added; it has an effect only without a getter.
  int command;
  const char* defaultValue;
};

// One table to write: its columns, the rows the query gives, and the exact bytes the data file
// must then hold.
struct DataCase {
  const char* what;
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
  const char* leadingLine;
  std::string expected;
  // The value WriteTable must return. It counts rows, so the case with the line break expects 1
  // although its file has two lines.
  int lines;
};

// Values are joined by TAB and each row ends with CR LF, so a default of 1 before the value Z
// gives 1 TAB Z. Each control character inside a value becomes a blank of its own: c, CR, LF, d
// turns into c, two blanks, d.
const DataCase kDataCases[] = {
    {"an empty value keeps its place",
     {{0, 0, ""}, {1, 0, ""}, {2, 0, ""}},
     {{"A", "", "C"}},
     "",
     "A\t\tC\r\n",
     1},
    {"command 2 breaks the line without a separator",
     {{0, 0, ""}, {-1, 2, ""}, {1, 0, ""}},
     {{"X", "Y"}},
     "",
     "X\r\nY\r\n",
     1},
    {"command 1 writes the default value", {{-1, 1, "1"}, {0, 0, ""}}, {{"Z"}}, "", "1\tZ\r\n", 1},
    {"commands 0, 3 and 4 write nothing",
     {{0, 0, ""}, {-1, 0, "no"}, {-1, 3, "no"}, {-1, 4, "no"}, {1, 0, ""}},
     {{"P", "Q"}},
     "",
     "P\tQ\r\n",
     1},
    {"a getter ignores its command",
     {{0, 1, "default"}, {1, 2, ""}},
     {{"G", "H"}},
     "",
     "G\tH\r\n",
     1},
    {"rows in query order, every line with CR LF",
     {{0, 0, ""}, {1, 0, ""}},
     {{"1", "one"}, {"2", "two"}, {"3", "three"}},
     "",
     "1\tone\r\n2\ttwo\r\n3\tthree\r\n",
     3},
    {"a table without columns gives one empty line per row", {}, {{"a"}, {"b"}}, "", "\r\n\r\n", 2},
    {"a table without rows gives an empty file", {{0, 0, ""}}, {}, "", "", 0},
    {"the leading line comes first and is not counted",
     {{0, 0, ""}},
     {{"v"}},
     "LEAD",
     "LEAD\r\nv\r\n",
     1},
    {"TAB, CR and LF inside a value become blanks",
     {{0, 0, ""}, {1, 0, ""}},
     {{"a\tb", "c\r\nd"}},
     "",
     "a b\tc  d\r\n",
     1},
    {"8-bit values are written unchanged",
     {{0, 0, ""}},
     {{"Jos\xE9 \"Q\" 'x'"}},
     "",
     "Jos\xE9 \"Q\" 'x'\r\n",
     1},
};

TEST_F(TableWriterTest, WritesTheDataFileByteForByte) {
  for (const DataCase& c : kDataCases) {
    SCOPED_TRACE(c.what);
    // The writer is new for each case but the folder is shared, so each case after the first also
    // has to replace the file of the one before. The case without rows would fail if an empty
    // table left the old file there.
    TestYDEWriter fed;
    fed.SetFolder(temp.Folder());
    fed.rows = c.rows;
    fed.StartTable(XString("Table"), XString("Table.yef"));
    for (const Column& column : c.columns) {
      if (column.valueIndex >= 0) {
        // The writer under test gets only a raw pointer to the field; the fields list owns it and
        // keeps it alive until the rows are written.
        fed.fields.push_back(std::make_unique<FedField>("F", column.valueIndex));
        fed.AddColumn(fed.fields.back().get(), XString(column.defaultValue), TestYDEWriter::Value(),
                      static_cast<ExportColumnCommand>(column.command));
      } else {
        // Without a getter the command alone decides what the column writes.
        fed.AddColumn(nullptr, XString(column.defaultValue), nullptr,
                      static_cast<ExportColumnCommand>(column.command));
      }
    }
    EXPECT_EQ(c.lines, fed.WriteTable(XString(c.leadingLine)));
    EXPECT_EQ(Show(c.expected), Show(DataFile()));
    // The query has to be opened exactly once, with the argument true.
    EXPECT_EQ(1, fed.opened);
    EXPECT_TRUE(fed.openedWithRun);
    // The current column is set for each column of a row and has to be cleared again once the row
    // is done.
    EXPECT_EQ(nullptr, fed.CurrentColumn());
    // WriteTable leaves the columns in the list. They are deleted here, while the fields they
    // point to still exist.
    DeleteColumns(&fed.CurrentColumns());
  }
}

TEST_F(TableWriterTest, ReplacesThePreviousDataFile) {
  // The old content is longer than the new, so a file overwritten in place without being cut would
  // show a remainder.
  WriteFile(temp.Path("Table.yef"), "old line that is longer than the new one\r\n");
  writer.rows = {{"new"}};
  writer.StartTable(XString("Table"), XString("Table.yef"));
  writer.AddValueColumn("F", 0);
  writer.WriteTable(XString());
  EXPECT_EQ("new\r\n", DataFile());
  // Also shows that the temporary file is gone after the commit.
  EXPECT_EQ(std::vector<std::string>{"Table.yef"}, Entries(temp.Folder()));
}

TEST_F(TableWriterTest, AsksTheRowFilterBeforeAnyGetter) {
  writer.rows = {{"skip", "a"}, {"keep", "b"}, {"skip", "c"}, {"keep", "d"}};
  writer.StartTable(XString("Table"), XString("Table.yef"));
  writer.AddValueColumn("Flag", 0);
  writer.AddValueColumn("Value", 1);
  EXPECT_EQ(2, writer.WriteTable(XString(), TestYDEWriter::Keep()));
  EXPECT_EQ("keep\tb\r\nkeep\td\r\n", DataFile());
  // One call for each row, kept or not. Were the getters run before the filter, the count below
  // would be 8 instead of 4.
  EXPECT_EQ(4, writer.filterCalls);
  EXPECT_EQ(4, writer.getterCalls);  // two columns of the two kept rows
  EXPECT_TRUE(writer.Logged(8, "Closed Table File. Lines= 2"));
}

// A table whose rows are all rejected is still committed, so an empty file appears rather than
// none. The line count stays 0, and with it the trace of the first line never starts.
TEST_F(TableWriterTest, AFilterThatRejectsEveryRowGivesAnEmptyFile) {
  writer.rows = {{"skip"}, {"skip"}};
  writer.StartTable(XString("Table"), XString("Table.yef"));
  writer.AddValueColumn("Flag", 0);
  EXPECT_EQ(0, writer.WriteTable(XString(), TestYDEWriter::Keep()));
  EXPECT_TRUE(fs::exists(temp.Path("Table.yef")));
  EXPECT_EQ("", DataFile());
  EXPECT_EQ(0, writer.getterCalls);
  EXPECT_TRUE(writer.Logged(8, "Closed Table File. Lines= 0"));
  EXPECT_FALSE(writer.Logged(8, "Generating First YDE Entry"));
  EXPECT_FALSE(writer.Logged(8, "Getting curColumns field..."));
}

TEST_F(TableWriterTest, TracesOnlyTheFirstLine) {
  writer.rows = {{"S1"}, {"S2"}};
  writer.StartTable(XString("Students"), XString("Table.yef"));
  writer.AddValueColumn("StuKey", 0);
  writer.AddColumn(nullptr, XString("1"), nullptr, kColumnDefaultValue);
  // Drops what StartTable logged, so the list below begins with WriteTable's own first message.
  writer.logs.clear();
  writer.WriteTable(XString());

  // Two rows are written but the column messages appear for one only, since tracing stops once the
  // line count passes 1. The second column has no field, so a placeholder stands in for its name.
  const std::vector<std::pair<int, std::string>> expected = {
      {8, "Opening Table"},
      {8, "Writing Table.yef"},
      {8, "Writing YDE File"},
      {8, "Opened YDE FIle"},
      {8, "Generating YDE Entries"},
      {8, "Generating First YDE Entry"},
      {8, "Line Passed Filter"},
      {8, "Getting curColumns field..."},
      {9, "Processing Field = StuKey"},
      {8, "Getting valueStr"},
      {8, "Got valueStr"},
      {9, "Wrote = StuKey"},
      {8, "Getting curColumns field..."},
      {9, "Processing Field = **Blank FieldName**"},
      {8, "Getting command"},
      {8, "Got command"},
      {8, "Wrote Default Value Command 1 for **Blank FieldName**"},
      {8, "Wrote the value = 1"},
      {8, "Closing Table file"},
      {8, "Closed Table File. Lines= 2"},
      {8, "Wrote Table.yef"},
  };
  std::vector<std::pair<int, std::string>> actual;
  for (const TestYDEWriter::LogLine& line : writer.logs) {
    EXPECT_EQ("", line.method) << line.message;
    actual.push_back({line.level, line.message});
  }
  EXPECT_EQ(expected, actual);
  EXPECT_EQ("S1\t1\r\nS2\t1\r\n", DataFile());
}

// What the getter throws, and the whole message that must reach both the caller and the log.
struct FailureCase {
  TestYDEWriter::Failure failure;
  const char* message;
};

// One case for each catch clause behind the rethrow in WriteTable: an XException, a C string and
// anything else. The last has no text to quote, so its message has no brackets for the error.
const FailureCase kFailureCases[] = {
    {TestYDEWriter::kFailXException,
     "Failed with error [boom] while writing file [Table.yef] with query: SELECT * FROM Fed"},
    {TestYDEWriter::kFailText,
     "Failed with error [plain failure] while writing file [Table.yef] with query: "
     "SELECT * FROM Fed"},
    {TestYDEWriter::kFailOther,
     "Failed with unknown error while writing file [Table.yef] with query: SELECT * FROM Fed"},
};

TEST_F(TableWriterTest, AFailingGetterLeavesThePreviousDataFile) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.message);
    WriteFile(temp.Path("Table.yef"), "previous\r\n");
    TestYDEWriter fed;
    fed.SetFolder(temp.Folder());
    fed.rows = {{"a"}, {"b"}, {"c"}, {"d"}};
    fed.failRow = 2;
    fed.failure = c.failure;
    fed.StartTable(XString("Table"), XString("Table.yef"));
    // This column comes before the failing one, so the third line is already half written when the
    // exception is thrown.
    fed.AddValueColumn("F", 0);
    fed.AddColumn(nullptr, XString(), TestYDEWriter::Failing(), kColumnNothing);

    XException e = Raised([&] { fed.WriteTable(XString()); });
    EXPECT_STREQ(c.message, e.what());
    EXPECT_EQ(0, e.Code());
    EXPECT_TRUE(fed.Logged(8, "Error writing line= 3"));
    EXPECT_TRUE(fed.Logged(2, c.message));
    // This message comes just before the commit, so its absence shows that the commit was never
    // tried.
    EXPECT_FALSE(fed.Logged(8, "Closing Table file"));
    EXPECT_EQ(nullptr, fed.CurrentColumn());
    EXPECT_EQ("previous\r\n", DataFile());
    // Only the old file may remain; a temporary file left behind would be a second entry.
    EXPECT_EQ(std::vector<std::string>{"Table.yef"}, Entries(temp.Folder()));
    DeleteColumns(&fed.CurrentColumns());
  }
}

// With no earlier file to keep, the folder must end up empty, with neither a partial data file nor
// a temporary one.
TEST_F(TableWriterTest, AFailingFirstTableLeavesNoFile) {
  writer.rows = {{"a"}};
  writer.failRow = 0;
  writer.StartTable(XString("Table"), XString("Table.yef"));
  writer.AddColumn(nullptr, XString(), TestYDEWriter::Failing(), kColumnNothing);
  Raised([&] { writer.WriteTable(XString()); });
  EXPECT_TRUE(Entries(temp.Folder()).empty());
}

TEST_F(TableWriterTest, AFullDiskLeavesThePreviousDataFile) {
  WriteFile(temp.Path("Table.yef"), "previous\r\n");
  XPath target;
  target.Set(temp.Path("Table.yef").c_str());
  // Every write to the temporary file fails with "no space left".
  FailIo full("write", ".~Table.yef.tmp");
  writer.rows = {{"a"}, {"b"}};
  writer.StartTable(XString("Table"), XString("Table.yef"));
  writer.AddValueColumn("F", 0);

  XException e = Raised([&] { writer.WriteTable(XString()); });
  // The inner error names the temporary file, because that is where the rows go; the outer text
  // names the data file the table was meant for.
  const std::string expected = "Failed with error [Error writing to file: " +
                               std::string(AtomicFile::TemporaryPath(target).Text()) +
                               "] while writing file [Table.yef] with query: SELECT * FROM Fed";
  EXPECT_EQ(expected, e.what());
  // The write already fails within the first of the two rows, so the count stops at 1.
  EXPECT_TRUE(writer.Logged(8, "Error writing line= 1"));
  EXPECT_EQ("previous\r\n", DataFile());
  EXPECT_EQ(std::vector<std::string>{"Table.yef"}, Entries(temp.Folder()));
}

// The disk fills after the first row: the rest waits in the write buffer
// until the end of the table, and failing there still fails the table.
TEST_F(TableWriterTest, ADiskThatFillsAtTheEndLeavesThePreviousDataFile) {
  WriteFile(temp.Path("Table.yef"), "previous\r\n");
  writer.rows = {{"a"}, {"b"}};
  writer.StartTable(XString("Table"), XString("Table.yef"));
  writer.AddValueColumn("F", 0);
  XPath target;
  target.Set(temp.Path("Table.yef").c_str());

  // Declared outside the block so that the exception outlives the limit, which must be lifted
  // before the checks go on.
  XException e("", 0);
  {
    FileSizeLimit limit(1);
    ASSERT_TRUE(limit.Ok());
    e = Raised([&] { writer.WriteTable(XString()); });
  }
  const std::string expected = "Failed with error [Error writing to file: " +
                               std::string(AtomicFile::TemporaryPath(target).Text()) +
                               "] while writing file [Table.yef] with query: SELECT * FROM Fed";
  EXPECT_EQ(expected, e.what());
  // Both rows had been counted, so the failure came after the loop, in the commit. The "Closed
  // Table File" message follows the commit and must therefore be absent.
  EXPECT_TRUE(writer.Logged(8, "Error writing line= 2"));
  EXPECT_FALSE(writer.Logged(8, "Closed Table File. Lines= 2"));
  EXPECT_EQ("previous\r\n", DataFile());
  EXPECT_EQ(std::vector<std::string>{"Table.yef"}, Entries(temp.Folder()));
}

TEST_F(TableWriterTest, AQueryFailureReachesTheCallerUnwrapped) {
  // Fails in OpenTable, which WriteTable calls before its try block. The message thus arrives
  // without file name or query, and the "Error writing line" entry of the catch block is not
  // logged.
  struct FailingQuery : TestYDEWriter {
    bool OpenTable(bool) override { ThrowError(0, "query failed"); }
  } fed;
  fed.SetFolder(temp.Folder());
  fed.StartTable(XString("Table"), XString("Table.yef"));
  XException e = Raised([&] { fed.WriteTable(XString()); });
  EXPECT_STREQ("query failed", e.what());
  EXPECT_FALSE(fed.Logged(8, "Error writing line= 0"));
  EXPECT_TRUE(Entries(temp.Folder()).empty());
}

// In update mode the rows go inline into the open update file.
TEST_F(TableWriterTest, WritesIntoTheOpenUpdateFileInUpdateMode) {
  XTextFile update('\t', "", "", "");
  XPath updatePath;
  updatePath.Set(temp.Path("Update.YDU").c_str());
  update.Open(updatePath, XFile::kWrite);
  update.WriteString("BANNER\r\n");
  // An empty target path is enough here: the test closes the file itself and never has the writer
  // put it in place.
  writer.SetUpdateFile(&update, XPath());
  writer.rows = {{"S1", "A"}, {"S2", "P"}};
  writer.StartTable(XString("Cached Period Attendance"), XString("StudentPeriodAtt.yef"));
  writer.AddHeaderField("AttStdRef");
  writer.AddHeaderField("AttAttCodeRef");
  writer.AddValueColumn("Student", 0);
  writer.AddValueColumn("Code", 1);

  EXPECT_EQ(2, writer.WriteTable(XString()));
  // WriteTable must leave the update file open and still set, so that further tables can follow in
  // it.
  EXPECT_EQ(&update, writer.OpenUpdate());
  // Closed before reading, so that rows still in the write buffer are in the file.
  update.Close();
  // The table follows what the file already held: title line, header names, rows, then a line with
  // an asterisk and an empty line.
  EXPECT_EQ(
      "BANNER\r\n"
      "// Cached Period Attendance\r\n"
      "AttStdRef\tAttAttCodeRef\r\n"
      "S1\tA\r\n"
      "S2\tP\r\n"
      "*\r\n"
      "\r\n",
      ReadFile(temp.Path("Update.YDU")));
  // StartTable was given this name, but in update mode no data file of that name may be made.
  EXPECT_FALSE(fs::exists(temp.Path("StudentPeriodAtt.yef")));
  EXPECT_TRUE(writer.Logged(8, "Writing YDU File"));
  EXPECT_TRUE(writer.Logged(8, "Finished YDU File. Lines= 2"));
}

TEST_F(TableWriterTest, AFailureInUpdateModeAbandonsTheUpdateFile) {
  XPath target;
  target.Set(temp.Path("Update 20131002231646.YDU").c_str());
  XTextFile update('\t', "", "", "");
  // Opened under the temporary name that belongs to the target, which is the file that abandoning
  // the update has to remove.
  update.Open(AtomicFile::TemporaryPath(target), XFile::kWrite);
  writer.SetUpdateFile(&update, target);
  writer.rows = {{"a"}};
  writer.failRow = 0;
  writer.StartTable(XString("Cached"), XString("Cached.yef"));
  writer.AddColumn(nullptr, XString(), TestYDEWriter::Failing(), kColumnNothing);

  Raised([&] { writer.WriteTable(XString()); });
  // The failing getter makes WriteTable abandon the update: the writer forgets the file, closes it
  // and removes its temporary file.
  EXPECT_EQ(nullptr, writer.OpenUpdate());
  EXPECT_FALSE(update.IsOpen());
  EXPECT_TRUE(Entries(temp.Folder()).empty());
  writer.CloseUpdate();  // nothing left to close
  // Closing after the failure must not bring the update file back under its final name.
  EXPECT_TRUE(Entries(temp.Folder()).empty());
}

TEST_F(TableWriterTest, StartTableRegistersTheHeaderAndShowsTheJob) {
  writer.StartTable(XString("Courses"), XString("Courses.yef"));
  writer.AddHeaderField("CrsKey");
  // A null header name adds only the custom field. The next call adds its header name, although
  // its custom field is a repeat and is ignored, so the header ends with two fields and the custom
  // list with one.
  writer.AddHeaderField(nullptr, "BusRoute", "Bus Route", "#customschoolfield", "NOFORMAT");
  writer.AddHeaderField("CrsName", "BusRoute", "Other", "#customgradefield", "X");

  EXPECT_EQ(std::vector<std::string>{"Reading Courses..."}, writer.increments);
  EXPECT_TRUE(writer.Logged(7, "Reading Courses..."));
  ASSERT_EQ(1, writer.TableHeaders().Count());
  QelExpHeader* header = writer.CurrentHeader();
  // The current header is the very object in the list, not a copy, so names added through one are
  // seen through the other.
  ASSERT_EQ(header, writer.TableHeaders().At(0));
  EXPECT_STREQ("Courses", header->Title());
  EXPECT_STREQ("Courses.yef", header->DataFileName());
  ASSERT_EQ(2, header->FieldCount());
  EXPECT_STREQ("CrsKey", header->FieldName(0));
  EXPECT_STREQ("CrsName", header->FieldName(1));
  // The first declaration of a custom field wins.
  ASSERT_EQ(1, writer.CustomFields().Count());
  EXPECT_STREQ("Bus Route", writer.CustomFields().Field(0)->title);
  EXPECT_STREQ("Courses", writer.CurrentTitle());

  // Takes the title from the state StartTable left; no table has to be written in between.
  writer.EndTable();
  EXPECT_TRUE(writer.Logged(8, "Finished Courses table/query."));
}

TEST_F(TableWriterTest, DataFilePathIsInTheYdeFolder) {
  // Only the path is built: no such file exists in the folder.
  EXPECT_EQ(temp.Path("Students.yef"), writer.DataFilePath(XString("Students.yef")).Text());
}

TEST(DeleteColumnsTest, DeletesEveryColumnAndFreesTheStorage) {
  XVector columns(5);
  for (int i = 0; i < 7; ++i) {
    columns.Add(new ExportColumn(nullptr, XString("v"), nullptr, kColumnDefaultValue));
  }
  // A null entry has to be passed over, as must the null vector in the last call.
  columns.Add(nullptr);
  DeleteColumns(&columns);
  EXPECT_EQ(0, columns.Count());
  // The storage itself has to be released too, not just the count set to zero.
  EXPECT_EQ(0, columns.Capacity());
  DeleteColumns(nullptr);
}

}  // namespace
