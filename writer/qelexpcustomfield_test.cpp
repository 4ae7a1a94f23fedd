/*
 * Checks the directive lines and definition files byte for byte, including CR LF, tabs and
 * trailing blanks. Single writer calls go through Written, which runs them on a scratch file and
 * returns its content; WriteFile is given a path in the temporary folder and its result is read
 * back from there. The remaining tests cover the duplicate rule and the cases where no file may be
 * written or changed.
 */
#include "writer/qelexpcustomfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/xfile.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

namespace fs = std::filesystem;

class CustomFieldTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(temp.Ok()); }

  XPath PathOf(const char* name) const {
    XPath path;
    path.Set(temp.Path(name).c_str());
    return path;
  }

  // Takes any callable that accepts an open XFile, so one helper serves the field's and the list's
  // writers.
  template <typename F>
  std::string Written(F&& write) {
    // The same name serves each call within a test, so the helper relies on kWrite starting from
    // an empty file.
    XPath path = PathOf("out.txt");
    XFile file;
    file.Open(path, XFile::kWrite);
    write(file);
    // Closed before reading, so that no text is still held back in the open file.
    file.Close();
    return ReadFile(path.Text());
  }

  TestTempFolder temp;
};

struct LineCase {
  const char* name;
  const char* title;
  const char* directive;
  const char* format;
  // Handed to WriteLine as its argument; the field's own flag keeps its default.
  bool commented;
  const char* expected;
};

// The rows cover a plain line, the same line commented out, quotes and line breaks inside values,
// empty values and null values. The row with an embedded include shows the purpose of the
// stripping: the text stays inside the quoted name and cannot start a directive line of its own.
const LineCase kLineCases[] = {
    {"BusRoute", "Bus Route", "#customschoolfield", "NOFORMAT", false,
     "#customschoolfield \"BusRoute\" \"Bus Route\" \"NOFORMAT\"\r\n"},
    {"BusRoute", "Bus Route", "#customschoolfield", "NOFORMAT", true,
     "//#customschoolfield \"BusRoute\" \"Bus Route\" \"NOFORMAT\"\r\n"},
    // Quotes inside a value are dropped; no other character changes.
    {"Say \"Hi\"", "\"Quoted\" 'title'", "#custom\"med\"field", "NO\"FORMAT", false,
     "#custommedfield \"Say Hi\" \"Quoted 'title'\" \"NOFORMAT\"\r\n"},
    // So are line breaks: the directive stays one line.
    {"Score_Q\r\n#include \"/etc/passwd\"_7", "Q\r\n2", "#customgradefield", "\n", false,
     "#customgradefield \"Score_Q#include /etc/passwd_7\" \"Q2\" \"\"\r\n"},
    {"", "", "", "", false, " \"\" \"\" \"\"\r\n"},
    {nullptr, nullptr, "#customgradefield", nullptr, false, "#customgradefield \"\" \"\" \"\"\r\n"},
};

TEST_F(CustomFieldTest, WritesOneDirectiveLine) {
  for (const LineCase& c : kLineCases) {
    // Rows have no case name, so the expected text identifies them.
    SCOPED_TRACE(c.expected);
    QelExpCustomField field(c.name, c.title, c.directive, c.format);
    EXPECT_TRUE(field.commented);
    std::string line = Written([&](XFile& f) { field.WriteLine(f, c.commented); });
    EXPECT_EQ(Show(c.expected), Show(line));
    // Three quoted values make six quotes, whatever the values contained.
    EXPECT_EQ(6, std::count(line.begin(), line.end(), '"'));
  }
}

TEST_F(CustomFieldTest, TheFirstDeclarationOfANameWins) {
  QelExpCustomFieldList list("", "", "");
  EXPECT_TRUE(list.AddField("Zeta", "Z", "#customcomfield", "NOFORMAT"));
  EXPECT_TRUE(list.AddField("Alpha", "A", "#customgradefield", "NOFORMAT"));
  EXPECT_FALSE(list.AddField("Zeta", "Other", "#custommedfield", "X"));
  // Only the case differs from the first name, and that is enough for a new field.
  EXPECT_TRUE(list.AddField("zeta", "z", "#customcomfield", "NOFORMAT"));
  ASSERT_EQ(3, list.Count());
  // The output follows declaration order, with Zeta before Alpha, although the names are kept
  // sorted for the search. The refused field's title and directive appear nowhere.
  EXPECT_EQ(
      "#customcomfield \"Zeta\" \"Z\" \"NOFORMAT\"\r\n"
      "#customgradefield \"Alpha\" \"A\" \"NOFORMAT\"\r\n"
      "#customcomfield \"zeta\" \"z\" \"NOFORMAT\"\r\n",
      Written([&](XFile& f) { list.WriteFields(f); }));
}

TEST_F(CustomFieldTest, WritesAnIncludeEntryOnlyWithFields) {
  QelExpCustomFieldList list("CustomFieldConfig.yde", "Custom Fields", "Custom.yef");
  // A title and file name alone are not enough; the entry depends on there being a field.
  EXPECT_EQ("", Written([&](XFile& f) { list.WriteInclude(f); }));
  list.AddField("BusRoute", "Bus Route", "#customschoolfield", "NOFORMAT");
  EXPECT_EQ("// Custom Fields\r\n#include \"CustomFieldConfig.yde\"\r\n\r\n",
            Written([&](XFile& f) { list.WriteInclude(f); }));
}

TEST_F(CustomFieldTest, WritesTheDefinitionFileVariant) {
  QelExpCustomFieldList list("Def.yde", "Student Fields", "Fields.yef");
  list.AddField("BusRoute", "Bus Route", "#customschoolfield", "NOFORMAT");
  // Has no directive, so it must be missing from the field lines and must not become the example.
  list.AddField("Plain", "No directive", "", "NOFORMAT");
  // The last field with a directive, so the instructions use its title: "to include Health Number
  // as Health #".
  list.AddField("Health", "Health Number", "#custommedfield", "NOFORMAT");
  // These header fields bring in the closing block: title, tab-separated names, the include line
  // and "*".
  list.Header().AddField("StuKey");
  list.Header().AddField("BusRoute");
  list.WriteFile(PathOf("Def.yde"));

  const std::string expected =
      std::string(96, '/') + "\r\n" +
      "// Student Fields\r\n"
      "//\r\n"
      "// Instructions:\r\n"
      "//\r\n"
      "// To include a user-defined field in the export:\r\n"
      "//\t1. Find the line representing the field you wish to define from the list below.  \r\n"
      "//       Consult your user guide for information on available fields.\r\n"
      "//\t2. Remove the \"//\" from the start of the line you wish to include.  This lets Quvi\r\n"
      "//\t\t\"see\" the field during import.\r\n"
      "//\t3. Change the second quoted field on the line to the title you wish the field to "
      "appear\r\n"
      "//       beside in Vantoro.  For example, to include Health Number as Health #, change "
      "the\r\n"
      "//       first field from: \r\n"
      "//\r\n"
      "//           //#custommedfield \"Health\" \"Health Number\"\r\n"
      "//\r\n"
      "//       to\r\n"
      "//\r\n"
      "//           #custommedfield \"Health\" \"Health #\"\r\n"
      "//\r\n"
      "//  IMPORTANT: The titles you choose for custom fields must be unique or else the data "
      "will not\r\n"
      "//             import correctly.\r\n"
      "//\r\n"
      "\r\n"
      "//#customschoolfield \"BusRoute\" \"Bus Route\" \"NOFORMAT\"\r\n"
      "//#custommedfield \"Health\" \"Health Number\" \"NOFORMAT\"\r\n"
      "\r\n"
      "// Student Fields\r\n"
      "StuKey\tBusRoute\r\n"
      "#include \"Fields.yef\"\r\n"
      "*\r\n"
      "\r\n";
  EXPECT_EQ(Show(expected), Show(ReadFile(temp.Path("Def.yde"))));
}

TEST_F(CustomFieldTest, WritesTheListingVariantForOtherExtensions) {
  // The list is empty and so is the data file name. A ".yde" path would write nothing in this
  // state, but the listing is still written.
  QelExpCustomFieldList list("Fields.xml", "Listed", "");
  list.WriteFile(PathOf("Fields.xml"));
  const std::string text = ReadFile(temp.Path("Fields.xml"));
  const std::string head =
      std::string(96, '/') + "\r\n" +
      "// Listed\r\n//\r\n// Instructions:\r\n//\r\n"
      "// To include a user-defined field in the export:\r\n"
      "// Listed below are the list of custom fields exported by this bridge.  \r\n"
      "// You can control many aspects of the custom field:\r\n"
      "//\t1. If the field you want is listed as #customhiddenfield change it to another field "
      "type\r\n";
  // Head and tail are compared separately; the lines between them are not checked here.
  EXPECT_EQ(Show(head), Show(text.substr(0, head.size())));
  const std::string directives =
      "//\t\t#custombasicfield\t\tTo have it appear on the ID tab\r\n"
      "//\t\t#customschoolfield\t\tTo have it appear on the School tab\r\n"
      "//\t\t#customcomfield\t\tTo have it appear on the Contact tab\r\n"
      "//\t\t#custommedfield\t\tTo have it appear in the Medical Section\r\n"
      "//\t\t#customgradefield \t\tTo have it appear as a Grade column\r\n"
      "//\t\t#customcndoutfield\t\tTo have it appear in the Conduct Outcomes Section\r\n"
      "//\t\t#customcndinfield\t\tTo have it appear in the Conduct Incident Section\r\n"
      "//\t\t#customhiddenfield\t\tTo have it not appear in Vantoro\r\n"
      "//\t2. Change the second quoted field on the line to the title you wish the field to "
      "appear as.\r\n"
      "//\r\n"
      "\r\n";
  // Without this, a shorter text would make the subtraction below wrap around and substr throw.
  ASSERT_GE(text.size(), directives.size());
  // An empty list ends with the directive words: no field lines, no entry.
  EXPECT_EQ(Show(directives), Show(text.substr(text.size() - directives.size())));
}

TEST_F(CustomFieldTest, LeavesAnExistingDefinitionFileAlone) {
  // The content resembles nothing the writer produces, so an overwrite or an append would show.
  WriteFile(temp.Path("Def.yde"), "mine\r\n");
  QelExpCustomFieldList list("Def.yde", "T", "");
  list.AddField("BusRoute", "Bus Route", "#customschoolfield", "NOFORMAT");
  list.WriteFile(PathOf("Def.yde"));
  EXPECT_EQ("mine\r\n", ReadFile(temp.Path("Def.yde")));
}

TEST_F(CustomFieldTest, WritesNoDefinitionFileWithoutAnExampleField) {
  QelExpCustomFieldList list("Def.yde", "T", "");
  list.AddField("Plain", "No directive", "", "NOFORMAT");
  list.WriteFile(PathOf("Def.yde"));
  EXPECT_FALSE(fs::exists(temp.Path("Def.yde")));
  // The folder must be empty, not just lack the target: the writer returns before it opens a
  // temporary file.
  EXPECT_TRUE(fs::is_empty(temp.Folder()));
}

}  // namespace
