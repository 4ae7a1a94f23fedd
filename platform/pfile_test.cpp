// Whether two paths name one entry: the test a cache's recorded output
// folder passes when its cache is the file this run opens, reached through
// other folders or links.
#include "platform/pfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/testtempfolder.h"

namespace fs = std::filesystem;

namespace {

// Each pair is compared in both orders and through both the Windows-1252 and the UTF-8 call, so no
// answer may depend on which path comes first.
TEST(PFileTest, SameEntryComparesDeviceAndInode) {
  TestTempFolder folder;
  ASSERT_TRUE(folder.Ok());
  fs::create_directories(folder.Path("real/Attendance"));
  { std::ofstream(folder.Path("real/Attendance/Attendance.db")) << "cache"; }
  // The stream above closes at the end of its statement, so the copy gets the full text. It has an
  // inode of its own: equal contents must not count as one entry.
  fs::copy_file(folder.Path("real/Attendance/Attendance.db"), folder.Path("copy.db"));
  // A second name for the same inode, with no link to follow, so it must compare equal.
  fs::create_hard_link(folder.Path("real/Attendance/Attendance.db"), folder.Path("hard.db"));
  fs::create_directory_symlink(folder.Path("real/Attendance"), folder.Path("linked"));
  fs::create_symlink(folder.Path("real/Attendance/Attendance.db"), folder.Path("link.db"));
  // A link to itself: resolving a name below it fails with ELOOP, which does not show that the
  // name is missing.
  fs::create_symlink(folder.Path("loop"), folder.Path("loop"));
  const std::string file = folder.Path("real/Attendance/Attendance.db");

  struct Case {
    const char* name;
    std::string a;
    std::string b;
    bool same;
    bool told;  // false: the answer tells nothing (error set)
  };
  // The trailing '/' in "linked/" makes lstat resolve the link to the folder; "link.db" has none
  // and stays an entry of its own. A path below a regular file (ENOTDIR) counts as missing, so its
  // error is 0.
  const Case kCases[] = {
      {"one path twice", file, file, true, true},
      {"through a linked folder", file, folder.Path("linked/Attendance.db"), true, true},
      {"a hard link", file, folder.Path("hard.db"), true, true},
      {"a folder by a path through a link", folder.Path("real/Attendance"), folder.Path("linked/"),
       true, true},
      {"a copy", file, folder.Path("copy.db"), false, true},
      {"a link to the file is an entry of its own", file, folder.Path("link.db"), false, true},
      {"a missing name", file, folder.Path("gone/Attendance/Attendance.db"), false, true},
      {"a missing first name", folder.Path("gone"), file, false, true},
      {"below a file", file, file + "/Attendance.db", false, true},
      {"an empty path", "", file, false, true},
      {"through a link loop", file, folder.Path("loop/Attendance.db"), false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Neither outcome is -1, so a first call that left error unset would fail wherever told is
    // true.
    int32_t error = -1;
    EXPECT_EQ(PPathSameEntry(c.a.c_str(), c.b.c_str(), &error), c.same);
    EXPECT_EQ(error == 0, c.told) << error;
    // A null error pointer must be accepted too.
    EXPECT_EQ(PPathSameEntry(c.b.c_str(), c.a.c_str(), nullptr), c.same);
    EXPECT_EQ(PPathSameEntryUtf8(c.a.c_str(), c.b.c_str(), &error), c.same);
    EXPECT_EQ(error == 0, c.told) << error;
  }
}

// A real path may hold what no Windows-1252 text can: the UTF-8 form
// compares it as the system names it.
TEST(PFileTest, SameEntryOfUtf8PathsBeyondTheCodePage) {
  TestTempFolder folder;
  ASSERT_TRUE(folder.Ok());
  const std::string school = folder.Path("\xd0\xa8\xd0\xba\xd0\xbe\xd0\xbb\xd0\xb0");  // Школа
  fs::create_directories(school + "/Attendance");
  { std::ofstream(school + "/Attendance/Attendance.db") << "cache"; }
  // An ASCII name for the Cyrillic folder gives the same entry two spellings.
  fs::create_directory_symlink(school, folder.Path("ascii"));
  int32_t error = -1;
  EXPECT_TRUE(PPathSameEntryUtf8((school + "/Attendance/Attendance.db").c_str(),
                                 folder.Path("ascii/Attendance/Attendance.db").c_str(), &error));
  EXPECT_EQ(error, 0);
  // Without its '/', "ascii" would be the link's own inode and differ from the folder.
  EXPECT_TRUE(PPathSameEntryUtf8((school + "/").c_str(), folder.Path("ascii/").c_str(), &error));
  // A folder and its parent both exist but differ: a definite no, hence error 0.
  EXPECT_FALSE(
      PPathSameEntryUtf8((school + "/Attendance").c_str(), folder.Path("ascii/").c_str(), &error));
  EXPECT_EQ(error, 0);
}

}  // namespace
