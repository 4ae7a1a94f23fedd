#include "writer/atomicfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "foundation/xfile.h"
#include "foundation/xfindfile.h"
#include "platform/tests/failio.h"
#include "platform/tests/filesizelimit.h"
#include "testsupport/testfiles.h"
#include "testsupport/testraised.h"
#include "testsupport/testtempfolder.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Ok());
    target.Set(temp.Path("Students.yef").c_str());
  }

  std::string TemporaryName() const { return AtomicFile::TemporaryPath(target).FileName(); }

  TestTempFolder temp;
  XPath target;
};

TEST_F(AtomicFileTest, TheTemporaryNameMatchesNoCleanUpOrImporterPattern) {
  const char* kTargets[] = {"Students.yef",     "Brennix.YDE", "Update 20131002231646.YDU",
                            "SchoolConfig.xml", "AATP1",       "AATD.yef"};
  const char* kPatterns[] = {"*.ydu", "*.yde", "*.yef", "AATP*",
                             "AATD*", "*.YDU", "*.YDE", "*.xml"};
  for (const char* name : kTargets) {
    XPath path;
    path.Set(temp.Path(name).c_str());
    XPath temporary = AtomicFile::TemporaryPath(path);
    EXPECT_EQ(temp.Path(std::string(".~") + name + ".tmp"), temporary.Text());
    for (const char* pattern : kPatterns) {
      EXPECT_FALSE(XFindFile::Matches(pattern, temporary.FileName())) << pattern << " " << name;
    }
  }
}

TEST_F(AtomicFileTest, CommitReplacesTheTarget) {
  WriteFile(target.Text(), "old contents, longer than the new ones");
  XFile file;
  {
    AtomicFile guard(file, target);
    file.WriteString("new");
    // Until the commit, readers still see the old file.
    EXPECT_EQ("old contents, longer than the new ones", ReadFile(target.Text()));
    EXPECT_TRUE(fs::exists(temp.Path(TemporaryName())));
    guard.Commit();
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ("new", ReadFile(target.Text()));
  EXPECT_FALSE(fs::exists(temp.Path(TemporaryName())));
}

TEST_F(AtomicFileTest, WithoutCommitThePreviousFileStays) {
  struct Case {
    bool hadTarget;
  };
  const Case kCases[] = {{true}, {false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hadTarget);
    fs::remove(target.Text());
    if (c.hadTarget) WriteFile(target.Text(), "previous");
    XFile file;
    try {
      AtomicFile guard(file, target);
      file.WriteString("half of it");
      ThrowError(0, "failed in the middle");
    } catch (const XException&) {
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(c.hadTarget, fs::exists(target.Text()));
    if (c.hadTarget) {
      EXPECT_EQ("previous", ReadFile(target.Text()));
    }
    EXPECT_FALSE(fs::exists(temp.Path(TemporaryName())));
  }
}

// The last bytes still sit in the write buffer at the commit; when they
// cannot be written the commit raises and the previous file stays.
TEST_F(AtomicFileTest, ACommitWhoseLastBytesFailKeepsTheTarget) {
  WriteFile(target.Text(), "previous");
  XFile file;
  {
    AtomicFile guard(file, target);
    FileSizeLimit limit(3);
    ASSERT_TRUE(limit.Ok());
    file.WriteString("new");
    file.WriteString(" contents");
    XException e = Raised([&] { guard.Commit(); });
    EXPECT_EQ("Error writing to file: " + temp.Path(TemporaryName()), e.what());
    EXPECT_EQ(FileSizeLimit::kFileTooLarge, e.Code());
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ("previous", ReadFile(target.Text()));
  EXPECT_FALSE(fs::exists(temp.Path(TemporaryName())));
}

TEST_F(AtomicFileTest, AFailedReplaceRemovesTheTemporaryFileAndRaises) {
  // A folder that is not empty cannot be replaced by a file.
  fs::create_directory(target.Text());
  WriteFile(temp.Path("Students.yef/inside"));
  XFile file;
  AtomicFile guard(file, target);
  file.WriteString("new");
  XException e = Raised([&] { guard.Commit(); });
  EXPECT_EQ("Could not replace file ( " + std::to_string(e.Code()) + " ): " + target.Text(),
            std::string(e.what()));
  EXPECT_NE(0, e.Code());
  EXPECT_FALSE(fs::exists(temp.Path(TemporaryName())));
  EXPECT_TRUE(fs::is_directory(target.Text()));
}

// A file system may report a full disk or an I/O error as late as the sync
// or the close; each fails the commit and keeps the previous file.
TEST_F(AtomicFileTest, EveryFailingStepOfTheCommitKeepsThePreviousFile) {
  struct Case {
    const char* op;
    bool temporaryNamed;  // the fault hits the temporary file (else the rename)
    const char* message;
  };
  const Case kCases[] = {
      {"write", true, "Error writing to file: "},
      {"fsync", true, "Error writing to file: "},
      {"close", true, "Error closing file: "},
      {"rename", false, "Could not replace file ( 1117 ): "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.op);
    WriteFile(target.Text(), "previous");
    XFile file;
    {
      AtomicFile guard(file, target);
      file.WriteString("new");
      FailIo fault(c.op, c.temporaryNamed ? TemporaryName().c_str() : "Students.yef");
      // Held in the write buffer until the commit.
      file.WriteString(" contents");
      XException e = Raised([&] { guard.Commit(); });
      const std::string named = c.temporaryNamed ? temp.Path(TemporaryName()) : target.Text();
      EXPECT_EQ(c.message + named, e.what());
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ("previous", ReadFile(target.Text()));
    EXPECT_FALSE(fs::exists(temp.Path(TemporaryName())));
  }
}

// A killed run leaves its temporary file; someone may plant a link there.
// Neither is written through: the entry goes and a new file takes its place.
TEST_F(AtomicFileTest, ALeftOrPlantedTemporaryEntryIsReplacedNeverFollowed) {
  const std::string outside = temp.Path("outside.txt");
  struct Case {
    const char* what;
    void (*plant)(const std::string& at, const std::string& outside);
  };
  const Case kCases[] = {
      {"stale file", [](const std::string& at, const std::string&) { WriteFile(at, "stale"); }},
      {"link to a file",
       [](const std::string& at, const std::string& to) { fs::create_symlink(to, at); }},
      {"dangling link", [](const std::string& at,
                           const std::string& to) { fs::create_symlink(to + ".missing", at); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFile(outside, "not ours");
    const std::string at = temp.Path(TemporaryName());
    c.plant(at, outside);
    XFile file;
    {
      AtomicFile guard(file, target);
      file.WriteString("new");
      guard.Commit();
    }
    EXPECT_EQ("not ours", ReadFile(outside));
    EXPECT_FALSE(fs::exists(outside + ".missing"));
    EXPECT_FALSE(fs::is_symlink(target.Text()));
    EXPECT_EQ("new", ReadFile(target.Text()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
  }
}

// The temporary name is longer than the final one; a final path that fits
// the limit must never fail for the temporary's sake.
TEST_F(AtomicFileTest, AFinalPathAtTheLimitIsWritten) {
  const std::string name = "Students.yef";
  std::string folder = temp.Path("");
  const size_t fill = XPath::kMaxPath - folder.size() - name.size() - 1;
  ASSERT_LT(fill, 250u);
  folder += std::string(fill, 'f') + "/";
  const std::string path = folder + name;
  ASSERT_EQ(static_cast<size_t>(XPath::kMaxPath), path.size());
  XPath atLimit;
  atLimit.Set(path.c_str());
  XFile file;
  AtomicFile guard(file, atLimit);
  file.WriteString("new");
  guard.Commit();
  EXPECT_EQ("new", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>{name}, [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }());
}

TEST_F(AtomicFileTest, AFolderTargetIsRefusedAsXFileRefusesIt) {
  XPath folder;
  folder.Set(temp.Folder().c_str());
  XFile file;
  XException e = Raised([&] { AtomicFile guard(file, folder); });
  EXPECT_EQ("Can't open non-file: " + temp.Folder(), std::string(e.what()));
}

}  // namespace
