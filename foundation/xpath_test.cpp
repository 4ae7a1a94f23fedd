/*
 * Runs the text operations of XPath over tables of cases, and its disk operations on real files in
 * temporary folders. The XFindFile searches are tested here too, since DeleteTree and
 * DeleteYduFiles depend on what they list and how they mark folders. Raised runs a callable and
 * hands back the XException it threw, so that tests can compare message and code. Tests that need
 * a certain time pin the clock and release it again.
 */
#include "foundation/xpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/xdatetime.h"
#include "foundation/xexception.h"
#include "foundation/xfindfile.h"
#include "platform/pclock.h"
#include "testsupport/testclock.h"
#include "testsupport/testfiles.h"
#include "testsupport/testraised.h"
#include "testsupport/testtempfolder.h"

namespace fs = std::filesystem;

namespace {

// symlink_status does not follow links, so a dangling link counts as present here, where
// std::filesystem::exists would call it missing.
bool OnDisk(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Streaming a null char pointer is undefined behaviour, so null becomes a text. That also lets one
// EXPECT_STREQ compare a file name with a missing one.
const char* OrNull(const char* s) { return s ? s : "(null)"; }

// Gives each test a temporary folder of its own. Folder() ends with a separator, so a name can be
// put straight after it.
class XPathFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.Ok()); }
  std::string Folder() const { return tmp_.Folder(); }
  std::string Path(const std::string& relative) const { return tmp_.Path(relative); }

  TestTempFolder tmp_;
};

TEST(XPathText, SetConvertsAndClassifies) {
  struct Case {
    const char* text;
    const char* expected;
    const char* fileName;  // null for a folder path
  };
  // A null file name marks the rows that IsFolder must accept: a closing separator, the empty text
  // and null.
  const Case kCases[] = {
      {"C:/Out/Data", "C:/Out/Data", "Data"},
      {"C:\\Out\\Data", "C:/Out/Data", "Data"},
      {"/out/Data/x.yef", "/out/Data/x.yef", "x.yef"},
      {"/out/", "/out/", nullptr},
      {"C:\\Out\\", "C:/Out/", nullptr},
      {"Out.txt", "Out.txt", "Out.txt"},
      {"", "", nullptr},
      {nullptr, "", nullptr},
  };
  for (const Case& c : kCases) {
    XPath path;
    path.Set(c.text);
    EXPECT_STREQ(c.expected, path.Text()) << OrNull(c.text);
    EXPECT_STREQ(OrNull(c.fileName), OrNull(path.FileName())) << OrNull(c.text);
    EXPECT_EQ(c.fileName == nullptr, path.IsFolder()) << OrNull(c.text);
  }
}

TEST(XPathText, SetRefusesRelativeAndOverlongTexts) {
  // The last two texts are not of the "./" form; they are refused because the first character
  // alone is tested.
  for (const char* text : {".\\Out", "./Out", "..", ".hidden/x"}) {
    XPath path("/kept/");
    XException e = Raised([&] { path.Set(text); });
    EXPECT_EQ("No support for relative paths: " + std::string(text), e.what());
    EXPECT_EQ(0, e.Code());
    EXPECT_STREQ("/kept/", path.Text()) << "a refused text leaves the path as it was";
  }
  // The separator and 259 letters make 260 characters, the longest text accepted; one letter more
  // is refused.
  std::string full = "/" + std::string(XPath::kMaxPath - 1, 'a');
  XPath path(full.c_str());
  EXPECT_EQ(full, path.Text());
  std::string tooLong = full + "b";
  Raised([&] { path.Set(tooLong.c_str()); });
}

TEST(XPathText, CopyKeepsFileNameInsideTheCopy) {
  XPath original("/out/x.yef");
  XPath copy(original);
  // Renaming the original would show through in copy if its file name still pointed into the
  // original's buffer.
  original.SetFileName("y.yef");
  EXPECT_STREQ("x.yef", copy.FileName());
  XPath assigned;
  assigned = copy;
  EXPECT_STREQ("x.yef", assigned.FileName());
  // Compares addresses: the name must start 5 characters into the text of assigned itself, just
  // after "/out/".
  EXPECT_EQ(assigned.Text() + 5, assigned.FileName());
}

TEST(XPathText, ParentAndStripLast) {
  struct Case {
    const char* text;
    const char* parent;
    const char* stripped;
    bool stripResult;
  };
  // Parent and StripLast agree as long as a separator is left. At the top they part: "C:/" has an
  // empty parent but is shortened to "C:" in place, and "x.yef" merely loses its last letter.
  const Case kCases[] = {
      {"C:/Out/Data/x.yef", "C:/Out/Data/", "C:/Out/Data/", true},
      {"C:/Out/Data/", "C:/Out/", "C:/Out/", true},
      {"/out/", "/", "/", true},
      {"/", "", "", false},
      {"C:/", "", "C:", false},
      {"x.yef", "", "x.ye", false},
      {"", "", "", false},
  };
  for (const Case& c : kCases) {
    XPath path(c.text);
    XPath parent = path.Parent();
    EXPECT_STREQ(c.parent, parent.Text()) << c.text;
    EXPECT_TRUE(parent.IsFolder()) << c.text;
    EXPECT_EQ(c.stripResult, path.StripLast()) << c.text;
    EXPECT_STREQ(c.stripped, path.Text()) << c.text;
    // After false the text can be a bare "C:", which counts as a file name, so only true promises
    // a folder path.
    if (c.stripResult) {
      EXPECT_TRUE(path.IsFolder()) << c.text;
    }
  }
}

TEST(XPathText, SetFileNameAndSetFolderName) {
  struct Case {
    const char* text;
    const char* name;
    bool folder;
    const char* expected;
    const char* fileName;
  };
  // A null name drops the old file name. Where the text has no separator one is added first: "Out"
  // with "x" gives "Out/x", and the empty path with the folder "Data" gives "/Data/".
  const Case kCases[] = {
      {"/out/", "x.yef", false, "/out/x.yef", "x.yef"},
      {"/out/old.txt", "new.txt", false, "/out/new.txt", "new.txt"},
      {"Out", "x", false, "Out/x", "x"},
      {"/out/a.txt", nullptr, false, "/out/", nullptr},
      {"/out/a.txt", "Data", true, "/out/Data/", nullptr},
      {"/out/", "Data", true, "/out/Data/", nullptr},
      {"/out/a.txt", nullptr, true, "/out/", nullptr},
      {"", nullptr, true, "/", nullptr},
      {"", "Data", true, "/Data/", nullptr},
  };
  for (const Case& c : kCases) {
    XPath path(c.text);
    if (c.folder) {
      path.SetFolderName(c.name);
    } else {
      path.SetFileName(c.name);
    }
    EXPECT_STREQ(c.expected, path.Text()) << c.text << " + " << OrNull(c.name);
    EXPECT_STREQ(OrNull(c.fileName), OrNull(path.FileName())) << c.text;
  }
}

TEST(XPathText, SetFileNameReportsTheRoomLeft) {
  // "/out/" keeps 5 characters, so 255 are left for the name.
  struct Case {
    size_t nameLength;
    bool folder;
    bool accepted;
    unsigned room;
  };
  // A folder name also needs a place for its closing separator, which lowers the room to 254: 5
  // kept, 254 letters and the separator make 260.
  const Case kCases[] = {
      {255, false, true, 255}, {256, false, false, 255}, {300, false, false, 255},
      {254, true, true, 254},  {255, true, false, 254},
  };
  for (const Case& c : kCases) {
    XPath path("/out/");
    std::string name(c.nameLength, 'n');
    auto set = [&] {
      if (c.folder) {
        path.SetFolderName(name.c_str());
      } else {
        path.SetFileName(name.c_str());
      }
    };
    if (c.accepted) {
      set();
      EXPECT_EQ(static_cast<size_t>(XPath::kMaxPath), std::string(path.Text()).size());
      continue;
    }
    XException e = Raised(set);
    EXPECT_EQ("Appended length (" + std::to_string(c.nameLength) +
                  ") would make path length exceed maximum " + std::to_string(c.room) + ".",
              e.what());
    EXPECT_EQ(0, e.Code());
  }
}
// Under a folder the system names, a path from the root keeps the folder's
// bytes (any length, backslashes and all) and gets exactly one separator.
TEST(XPathText, UnderSystemFolderJoinsWithOneSeparator) {
  // With 301 characters this folder is longer than an XPath can hold; the join still works because
  // its result is a std::string.
  const std::string kLong = "/" + std::string(300, 'l');
  struct Case {
    const char* path;
    std::string folder;
    std::string joined;
  };
  // The backslash in a folder is kept, since only text given to XPath is converted. A path without
  // a leading separator, as "a/b", gets one in the join.
  const Case kCases[] = {
      {"/Attendance/Attendance.db", "/real/out/", "/real/out/Attendance/Attendance.db"},
      {"/Attendance/Attendance.db", "/real/out", "/real/out/Attendance/Attendance.db"},
      {"/SchoolConfig.xml", "/", "/SchoolConfig.xml"},
      {"/SchoolConfig.xml", "", "/SchoolConfig.xml"},
      {"/SchoolConfig.xml", "/a//", "/a//SchoolConfig.xml"},
      {"/SchoolConfig.xml", "/caf\xC3\xA9 \xE6\x97\xA5\\x",
       "/caf\xC3\xA9 \xE6\x97\xA5\\x/SchoolConfig.xml"},
      {"/SchoolConfig.xml", kLong, kLong + "/SchoolConfig.xml"},
      {"a/b", "/x/", "/x/a/b"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(XPath(c.path).UnderSystemFolder(c.folder), c.joined) << c.path << " " << c.folder;
  }
}

TEST_F(XPathFolder, ExistsForFilesFoldersAndLinks) {
  WriteFile(Path("file.txt"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  EXPECT_FALSE(XPath().Exists());
  EXPECT_TRUE(XPath(Folder().c_str()).Exists());
  EXPECT_TRUE(XPath(Path("file.txt").c_str()).Exists());
  EXPECT_FALSE(XPath(Path("missing.txt").c_str()).Exists());
  EXPECT_FALSE(XPath(Path("file.txt/").c_str()).Exists()) << "a file named as a folder";
  // The link itself is there, so a tree deletion can remove it.
  EXPECT_TRUE(XPath(Path("dangling").c_str()).Exists());
}

TEST_F(XPathFolder, CreateMakesMissingAncestorsAndEmptyFiles) {
  // None of the three folders exists, so Create climbs to the temporary folder and then makes A,
  // A/B and A/B/C in that order.
  XPath folder((Folder() + "A/B/C/").c_str());
  folder.Create();
  EXPECT_TRUE(fs::is_directory(Path("A/B/C")));

  XPath file(Path("A/B/new.txt").c_str());
  file.Create();
  ASSERT_TRUE(fs::is_regular_file(Path("A/B/new.txt")));
  EXPECT_EQ(0u, fs::file_size(Path("A/B/new.txt")));

  WriteFile(Path("A/kept.txt"), "content");
  XPath(Path("A/kept.txt").c_str()).Create();
  EXPECT_EQ(7u, fs::file_size(Path("A/kept.txt"))) << "an existing file is left alone";
}

TEST_F(XPathFolder, CreateFailures) {
  // A file needs its folder; the system says the path is missing.
  std::string orphan = Path("missing/x.txt");
  XException e = Raised([&] { XPath(orphan.c_str()).Create(); });
  EXPECT_EQ("Error creating spec: " + orphan, e.what());
  EXPECT_EQ(3, e.Code());

  // A path without a root stands for a drive that is not there.
  XException volume = Raised([] { XPath("Q:/nowhere/deeper/").Create(); });
  EXPECT_STREQ("Error creating folder, volume does not exist: Q:", volume.what());
  EXPECT_EQ(0, volume.Code());
}

TEST_F(XPathFolder, DeleteFiles) {
  EXPECT_FALSE(XPath(Path("missing.txt").c_str()).Delete());

  WriteFile(Path("readonly.txt"));
  fs::permissions(Path("readonly.txt"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(XPath(Path("readonly.txt").c_str()).Delete());
  EXPECT_FALSE(OnDisk(Path("readonly.txt")));

  // A folder given as a file path is refused by the system.
  fs::create_directory(Path("sub"));
  WriteFile(Path("sub/inner.txt"));
  // Without a closing separator the path counts as a file, so Delete tries to remove a single file
  // and does not walk the folder.
  std::string asFile = Path("sub");
  XException e = Raised([&] { XPath(asFile.c_str()).Delete(); });
  EXPECT_EQ("Could not delete spec: " + asFile, e.what());
  EXPECT_EQ(5, e.Code());
  EXPECT_TRUE(OnDisk(Path("sub/inner.txt")));
}

TEST_F(XPathFolder, DeleteTreeStaysInsideTheTree) {
  TestTempFolder outside;
  ASSERT_TRUE(outside.Ok());
  WriteFile(outside.Path("precious.txt"));
  fs::permissions(outside.Path("precious.txt"), fs::perms::owner_read);

  fs::create_directories(Path("tree/a/b"));
  WriteFile(Path("tree/top.txt"));
  WriteFile(Path("tree/a/mid.txt"));
  WriteFile(Path("tree/a/b/deep.txt"));
  WriteFile(Path("tree/a/b/readonly.txt"));
  fs::permissions(Path("tree/a/b/readonly.txt"), fs::perms::owner_read);
  // The tree holds three kinds of link: to a folder, to a file and to nothing. All of them must
  // vanish with it, while the file outside keeps its place and its permissions.
  fs::create_directory_symlink(outside.Folder(), Path("tree/a/link"));
  fs::create_symlink(outside.Path("precious.txt"), Path("tree/filelink"));
  fs::create_symlink(Path("nowhere"), Path("tree/dangling"));

  EXPECT_TRUE(XPath((Folder() + "tree/").c_str()).Delete());
  EXPECT_FALSE(OnDisk(Path("tree")));
  EXPECT_TRUE(fs::is_regular_file(outside.Path("precious.txt")));
  EXPECT_EQ(fs::perms::owner_read,
            fs::status(outside.Path("precious.txt")).permissions() & fs::perms::all)
      << "the target of a link keeps its attributes";
}

TEST_F(XPathFolder, DeleteOfALinkNamedAsFolderRemovesOnlyTheLink) {
  TestTempFolder outside;
  ASSERT_TRUE(outside.Ok());
  WriteFile(outside.Path("precious.txt"));
  fs::create_directory_symlink(outside.Folder(), Path("link"));
  // The closing separator makes this a folder path, so Delete passes its file branch and reaches
  // the link test, which comes before DeleteTree.
  EXPECT_TRUE(XPath((Folder() + "link/").c_str()).Delete());
  EXPECT_FALSE(OnDisk(Path("link")));
  EXPECT_TRUE(fs::is_regular_file(outside.Path("precious.txt")));
}

// CheckCancel raises on every call, so a deletion ends at its first report.
class CancellingProgress : public XDeleteProgress {
 public:
  void Report(uint32_t count) override { reports.push_back(count); }
  void CheckCancel() override { ThrowError(0, "Cancelled by the user"); }
  std::vector<uint32_t> reports;
};

TEST_F(XPathFolder, DeleteTreeStopsWhenTheProgressCancels) {
  fs::create_directory(Path("tree"));
  for (int i = 0; i < 5; ++i) WriteFile(Path("tree/f" + std::to_string(i)));
  CancellingProgress progress;
  XException e = Raised([&] { XPath::DeleteTree(XPath((Folder() + "tree/").c_str()), &progress); });
  EXPECT_STREQ("Cancelled by the user", e.what());
  // The first report follows the first file without waiting for the interval. So a single count of
  // 1 is recorded, and 4 of the 5 files remain.
  EXPECT_EQ(std::vector<uint32_t>{1}, progress.reports);
  size_t left = 0;
  for (auto& entry : fs::directory_iterator(Path("tree"))) left += entry.is_regular_file();
  EXPECT_EQ(4u, left);
}

// Runs a search to its end and returns the paths sorted, because a directory is listed in no fixed
// order. BuildSpec comes before First, as it does in DeleteTree.
std::vector<std::string> Search(const std::string& folder, const char* pattern, int32_t filter) {
  XFindFile find(pattern, folder.c_str(), filter);
  find.BuildSpec();
  std::vector<std::string> found;
  XPath entry;
  for (bool more = find.First(entry); more; more = find.Next(entry)) found.push_back(entry.Text());
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(XPathFolder, FindFileFiltersFolders) {
  TestTempFolder outside;
  ASSERT_TRUE(outside.Ok());
  WriteFile(Path("a.txt"));
  WriteFile(Path("b.YDU"));
  fs::create_directory(Path("sub"));
  WriteFile(Path("sub/inner.txt"));
  fs::create_directory(Path(".hidden"));
  fs::create_directory_symlink(outside.Folder(), Path("link"));
  const std::string f = Folder();

  // The link to a folder is listed like a file, without a closing separator, which keeps
  // DeleteTree from entering it. The folder ".hidden" appears in neither this search nor the next
  // one, which asks for folders as well.
  EXPECT_EQ((std::vector<std::string>{f + "a.txt", f + "b.YDU", f + "link"}),
            Search(f, "*.*", XFindFile::kFindFiles));
  EXPECT_EQ((std::vector<std::string>{f + "a.txt", f + "b.YDU", f + "link", f + "sub/"}),
            Search(f, "*.*", XFindFile::kFindFiles | XFindFile::kFindFolders));
  // Case does not count: "S*" finds "sub/", and "*.ydu" below finds "b.YDU".
  EXPECT_EQ((std::vector<std::string>{f + "sub/"}), Search(f, "S*", XFindFile::kFindFolders));
  EXPECT_EQ((std::vector<std::string>{f + "b.YDU"}), Search(f, "*.ydu", XFindFile::kFindFiles));
  EXPECT_TRUE(Search(f, "*.yde", XFindFile::kFindFiles).empty());
  EXPECT_TRUE(Search(Path("missing/"), "*.*", XFindFile::kFindFiles).empty());
}

TEST_F(XPathFolder, FindFileSpecAndAttributes) {
  WriteFile(Path("ro.txt"));
  fs::permissions(Path("ro.txt"), fs::perms::owner_read);
  WriteFile(Path("rw.txt"));
  fs::create_directory(Path("sub"));
  XFindFile find("*", Folder().c_str(), XFindFile::kFindFiles | XFindFile::kFindFolders);
  find.BuildSpec();
  EXPECT_EQ(Folder() + "*", find.Spec().Text());
  std::vector<std::pair<std::string, uint32_t>> seen;
  XPath entry;
  uint32_t attributes = 0;
  for (bool more = find.First(entry, &attributes); more; more = find.Next(entry, &attributes)) {
    seen.emplace_back(entry.Text(), attributes);
  }
  std::sort(seen.begin(), seen.end());
  const std::string f = Folder();
  EXPECT_EQ(
      (std::vector<std::pair<std::string, uint32_t>>{{f + "ro.txt", XFindFile::kAttrReadOnly},
                                                     {f + "rw.txt", XFindFile::kAttrNormal},
                                                     {f + "sub/", XFindFile::kAttrDirectory}}),
      seen);
  EXPECT_FALSE(find.Next(entry)) << "the search stays at its end";
}

TEST_F(XPathFolder, NamesAreWindows1252AndUtf8OnDisk) {
  const std::string name = "\xC9t\xE9 \x80.ydu";  // "Été €.ydu" in Windows-1252
  XPath file((Folder() + name).c_str());
  file.Create();
  // XPath keeps one byte for each character, while the name on disk is UTF-8: the byte C9 becomes
  // C3 89, and 80 becomes E2 82 AC.
  EXPECT_TRUE(fs::is_regular_file(Path("\xC3\x89t\xC3\xA9 \xE2\x82\xAC.ydu")));
  EXPECT_TRUE(file.Exists());
  // The search turns the name on disk back into Windows-1252, so its result equals the text that
  // created the file.
  EXPECT_EQ(std::vector<std::string>{Folder() + name},
            Search(Folder(), "*.YDU", XFindFile::kFindFiles));
  DeleteYduFiles(XPath(Folder().c_str()));
  EXPECT_FALSE(file.Exists());
}

TEST(XFindFileMatch, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*.*" also matches a name without a dot, so DeleteTree finds such files too. A "?" takes
  // exactly one character, which is why ".txt" fails against "?.txt". For "a*c" on "abcbc" the
  // star has to stretch past the first "c" to reach the end.
  const Case kCases[] = {
      {"*.*", "noext", true},
      {"*.*", "a.b.c", true},
      {"*", "anything", true},
      {"*.ydu", "Update 20131002.YDU", true},
      {"*.ydu", "x.yde", false},
      {"*.ydu", "x.ydux", false},
      {"*.YDU", "update.ydu", true},
      {"AATP*", "aatp1", true},
      {"AATP*", "AATP", true},
      {"AATP*", "xAATP", false},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"?.txt", ".txt", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a*c", "abcbc", true},
      {"\xC9t\xE9.txt", "\xC9t\xE9.txt", true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.matches, XFindFile::Matches(c.pattern, c.name)) << c.pattern << " / " << c.name;
  }
}

TEST_F(XPathFolder, DeleteYduFilesLeavesTheHeader) {
  WriteFile(Path("Update 20131001101010.YDU"));
  WriteFile(Path("Update 20131002101010.ydu"));
  WriteFile(Path("Header.YDE"));
  // The name of this folder matches the pattern, but the search asks for files only, so the folder
  // has to survive.
  fs::create_directory(Path("folder.ydu"));
  DeleteYduFiles(XPath(Folder().c_str()));
  EXPECT_FALSE(OnDisk(Path("Update 20131001101010.YDU")));
  EXPECT_FALSE(OnDisk(Path("Update 20131002101010.ydu")));
  EXPECT_TRUE(OnDisk(Path("Header.YDE")));
  EXPECT_TRUE(fs::is_directory(Path("folder.ydu")));
}

TEST(XPathTimestamp, StampBeforeTheExtension) {
  // The instant is read while the clock is pinned, and the clock is released at once; the table
  // below passes that instant explicitly.
  PinClock(2013, 10, 2, 23, 16, 46);
  XDateTime now = XDateTime::Now();
  PClockPin(nullptr);

  struct Case {
    const char* path;
    const char* expected;
  };
  // Only a stamp of the same month gives way, whatever its day; the one from September is kept and
  // followed by the new one. In "a.b.log" the last dot alone starts the extension, so the stamp
  // goes after "a.b".
  const Case kCases[] = {
      {"/logs/Trace.log", "Trace_20131002231646.log"},
      {"/logs/Trace_20131002080000.log", "Trace_20131002231646.log"},
      {"/logs/Trace_20131001080000_x.log", "Trace_20131002231646.log"},
      {"/logs/Trace_20130901080000.log", "Trace_20130901080000_20131002231646.log"},
      {"/logs/Trace.log.noindex", "Trace_20131002231646.log.noindex"},
      {"/logs/Trace", "Trace_20131002231646"},
      {"/logs/a.b.log", "a.b_20131002231646.log"},
  };
  for (const Case& c : kCases) {
    EXPECT_STREQ(c.expected, XPath(c.path).TimestampedName(now).Text()) << c.path;
  }

  // The overload without an argument reads the clock itself, so the clock has to be pinned again
  // for it.
  PinClock(2013, 10, 2, 23, 16, 46);
  EXPECT_STREQ("Trace_20131002231646.log", XPath("/logs/Trace.log").TimestampedName().Text());
  PClockPin(nullptr);
}

}  // namespace
