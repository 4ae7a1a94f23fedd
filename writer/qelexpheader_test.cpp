/*
 * Compares the text a header writes, byte for byte, with expected strings and checks the field
 * list and the error raised by a failed write. Written supplies a fresh output file for each call
 * and returns its contents, so a test can pass a lambda with one or several writes.
 */
#include "writer/qelexpheader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "foundation/xfile.h"
#include "platform/tests/filesizelimit.h"
#include "testsupport/testfiles.h"
#include "testsupport/testraised.h"
#include "testsupport/testtempfolder.h"

namespace {

// Runs write on a fresh file in a temporary folder and gives the bytes.
template <typename F>
std::string Written(F&& write) {
  TestTempFolder temp;
  XPath path;
  path.Set(temp.Path("out.txt").c_str());
  XFile file;
  file.Open(path, XFile::kWrite);
  write(file);
  // Closing comes before reading so that buffered bytes have reached the file.
  file.Close();
  return ReadFile(path.Text());
}

struct HeaderCase {
  const char* title;
  std::vector<const char*> names;
  const char* expected;
};

// An empty name still takes its place between tabs, so A, empty, C gives two tabs in a row; with
// no names the second line is just CR LF.
const HeaderCase kHeaderCases[] = {
    {"Courses", {"CrsKey", "CrsName"}, "// Courses\r\nCrsKey\tCrsName\r\n"},
    {"One", {"Only"}, "// One\r\nOnly\r\n"},
    {"None", {}, "// None\r\n\r\n"},
    {"", {"A", "", "C"}, "// \r\nA\t\tC\r\n"},
};

TEST(QelExpHeaderTest, WritesTitleAndNamesLines) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.title);
    QelExpHeader header(XString(c.title), XString("File.yef"));
    for (const char* name : c.names) header.AddField(XString(name));
    EXPECT_EQ(Show(c.expected), Show(Written([&](XFile& f) { header.WriteHeader(f); })));
  }
}

TEST(QelExpHeaderTest, WritesTheCompleteEntryOfATable) {
  QelExpHeader header(XString("Courses"), XString("Courses.yef"));
  header.AddField(XString("CrsKey"));
  header.AddField(XString("CrsName"));
  EXPECT_FALSE(header.IncludeSafely());
  // Two writes to the same file must follow each other with nothing in between.
  EXPECT_EQ("// Courses\r\nCrsKey\tCrsName\r\n#include \"Courses.yef\"\r\n", Written([&](XFile& f) {
              header.WriteHeader(f);
              header.WriteInclude(f);
            }));
  EXPECT_EQ("#safeinclude \"Courses.yef\"\r\n",
            Written([&](XFile& f) { header.WriteSafeInclude(f); }));
}

TEST(QelExpHeaderTest, KeepsNamesInOrderUntilDeleted) {
  QelExpHeader header(XString("T"), XString("T.yef"));
  for (int i = 0; i < 12; ++i) header.AddField(XString(i));
  ASSERT_EQ(12, header.FieldCount());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(std::to_string(i), header.FieldName(i).Text());
  // Index 12 is one past the last name, so FieldName falls back to the empty string.
  EXPECT_STREQ("", header.FieldName(12));
  header.DeleteFields();
  EXPECT_EQ(0, header.FieldCount());
}

TEST(QelExpHeaderTest, AFailedWriteRaisesTheFileError) {
  QelExpHeader header(XString("T"), XString("T.yef"));
  TestTempFolder temp;
  XPath full;
  full.Set(temp.Path("full.yef").c_str());
  XFile file;
  // Opened before the limit applies, so the failure comes from WriteHeader and not from Open.
  file.Open(full, XFile::kWrite);
  // No byte fits, as on a full disk.
  FileSizeLimit limit(0);
  ASSERT_TRUE(limit.Ok());
  XException e = Raised([&] { header.WriteHeader(file); });
  EXPECT_EQ("Error writing to file: " + temp.Path("full.yef"), e.what());
}

}  // namespace
