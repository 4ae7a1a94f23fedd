/*
 * Runs XFile against real files in a temporary folder and checks what the object reports
 * (Position, Size, Tell, LastError), what a raised XException says, and which bytes end up on
 * disk. The fixture turns relative names into paths inside that folder, and Raised hands back the
 * exception an operation is expected to throw. Several tests run a table of cases over the same
 * file name, so each case has to rewrite or truncate the file before it can trust the contents.
 * The write tests depend on the first write after an open going straight to the system while later
 * ones wait in the buffer.
 */
#include "foundation/xfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/xexception.h"
#include "platform/tests/filesizelimit.h"
#include "platform/tests/namedpipe.h"
#include "testsupport/testfiles.h"
#include "testsupport/testraised.h"
#include "testsupport/testtempfolder.h"

namespace fs = std::filesystem;

namespace {

class XFileTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so no test works on paths in a
  // folder that was not made.
  void SetUp() override { ASSERT_TRUE(tmp_.Ok()); }
  std::string Path(const std::string& relative) const { return tmp_.Path(relative); }
  XPath At(const std::string& relative) const { return XPath(Path(relative).c_str()); }

  TestTempFolder tmp_;
};

TEST_F(XFileTest, WriteCreatesMissingFolders) {
  XFile file;
  file.Open(At("New/Data/x.yef"), XFile::kWrite);
  file.WriteString("abc");
  file.WriteString(XString("de"));
  file.Write("f", 1);
  // The second and third writes may still be in the buffer here; Position and Size count them
  // anyway, 3 + 2 + 1 = 6.
  EXPECT_EQ(6u, file.Position());
  EXPECT_EQ(6u, file.Size());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // Closing puts the mode back to 0, the value of an object that was never opened.
  EXPECT_EQ(0, file.OpenMode());
  EXPECT_EQ("abcdef", ReadFile(Path("New/Data/x.yef")));
}

TEST_F(XFileTest, ModesTruncateAppendAndRead) {
  struct Case {
    int32_t mode;
    const char* written;
    const char* result;
    uint32_t sizeAtOpen;
  };
  const Case kCases[] = {
      {XFile::kWrite, "new", "new", 0},
      {XFile::kWrite | XFile::kAppend, "+more", "old-content+more", 11},
      {XFile::kRead, "", "old-content", 11},
  };
  for (const Case& c : kCases) {
    // Written anew for each case, because the truncating case leaves "new" behind and the next
    // ones expect the 11 old bytes.
    WriteFile(Path("f.txt"), "old-content");
    XFile file;
    file.Open(At("f.txt"), c.mode);
    EXPECT_EQ(c.sizeAtOpen, file.Size()) << c.mode;
    // Position starts at 0 even for appending, where the bytes land after the old 11: "+more" ends
    // at Position 5 in a file of 16 bytes.
    EXPECT_EQ(0u, file.Position()) << c.mode;
    // The read case has nothing to write, and any write on its handle would raise.
    if (c.written[0]) file.WriteString(c.written);
    EXPECT_EQ(std::string(c.written).size(), file.Position()) << "counts since the open";
    file.Close();
    EXPECT_EQ(c.result, ReadFile(Path("f.txt"))) << c.mode;
  }
}

// A reader leaves nothing behind, neither the file nor its folder.
TEST_F(XFileTest, ReadOfAMissingFileCreatesNothing) {
  fs::create_directory(Path("there"));
  struct Case {
    const char* name;
    int32_t error;
  };
  // Error 2 stands for a missing name in a folder that exists, error 3 for a folder that is itself
  // missing.
  const Case kCases[] = {{"there/missing.txt", 2}, {"sub/missing.txt", 3}};
  for (const Case& c : kCases) {
    XFile file;
    XException e = Raised([&] { file.Open(At(c.name), XFile::kRead, true); });
    EXPECT_EQ("Could not open file ( " + std::to_string(c.error) + " ): " + Path(c.name), e.what());
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_FALSE(fs::exists(Path("there/missing.txt")));
  EXPECT_FALSE(fs::exists(Path("sub")));
}

// What a restore or another user may leave under a file's name: a link to a
// file elsewhere, a link to nothing, a named pipe, a device. No mode goes through the
// link or waits on the pipe; the file elsewhere keeps its bytes and nothing
// appears where a dangling link points.
TEST_F(XFileTest, LinksAndPipesUnderTheNameAreRefused) {
  fs::create_directory(Path("elsewhere"));
  WriteFile(Path("elsewhere/target.txt"), "outside");
  fs::create_symlink(Path("elsewhere/target.txt"), Path("link.txt"));
  fs::create_symlink(Path("elsewhere/nothing.txt"), Path("dangling.txt"));
  ASSERT_TRUE(MakeNamedPipe(Path("pipe.txt")));
  struct Case {
    std::string path;
    int32_t error;
  };
  // A link gives 1921 whether or not its target exists, so the refusal concerns the link itself;
  // the pipe and the device give 5.
  const Case kNames[] = {{Path("link.txt"), 1921},
                         {Path("dangling.txt"), 1921},
                         {Path("pipe.txt"), 5},
                         {"/dev/null", 5}};
  const int32_t kModes[] = {XFile::kRead, XFile::kWrite, XFile::kWrite | XFile::kAppend};
  for (const Case& c : kNames) {
    for (int32_t mode : kModes) {
      SCOPED_TRACE(c.path + " mode " + std::to_string(mode));
      XFile file;
      // Opening a pipe with nobody at its other end normally blocks, so an open that waited would
      // show up as a hanging test rather than a failed comparison.
      XException e = Raised([&] { file.Open(XPath(c.path.c_str()), mode, true); });
      EXPECT_EQ("Could not open file ( " + std::to_string(c.error) + " ): " + c.path, e.what());
      EXPECT_EQ(c.error, file.LastError());
      EXPECT_FALSE(file.IsOpen());
    }
  }
  EXPECT_EQ("outside", ReadFile(Path("elsewhere/target.txt")));
  // An open for writing that followed the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(Path("elsewhere/nothing.txt")));
  // A fresh write takes the name itself and leaves the target alone.
  XFile fresh;
  fresh.Open(At("link.txt"), XFile::kWrite | XFile::kFresh);
  fresh.WriteString("here");
  fresh.Finish();
  EXPECT_EQ("here", ReadFile(Path("link.txt")));
  EXPECT_FALSE(fs::is_symlink(Path("link.txt")));
  EXPECT_EQ("outside", ReadFile(Path("elsewhere/target.txt")));
}

TEST_F(XFileTest, OpenFailures) {
  WriteFile(Path("plain.txt"), "x");
  fs::create_directory(Path("dir"));
  struct Case {
    std::string path;
    int32_t mode;
    std::string message;
    int32_t lastError;
  };
  // The first two paths name no file at all and leave LastError at 0. The others get as far as a
  // system error, which appears both in the message and in LastError.
  const Case kCases[] = {
      {tmp_.Folder(), XFile::kWrite, "Can't open non-file: " + tmp_.Folder(), 0},
      {"", XFile::kRead, "Can't open non-file: ", 0},
      // A regular file standing where a folder should be.
      {Path("plain.txt/x.yef"), XFile::kWrite,
       "Could not open file ( 3 ): " + Path("plain.txt/x.yef"), 3},
      {Path("dir"), XFile::kRead, "Could not open file ( 5 ): " + Path("dir"), 5},
      {Path("dir"), XFile::kWrite, "Could not open file ( 5 ): " + Path("dir"), 5},
  };
  for (const Case& c : kCases) {
    XFile file;
    XException e = Raised([&] { file.Open(XPath(c.path.c_str()), c.mode, true); });
    EXPECT_EQ(c.message, e.what());
    // A failed open carries its error number in the message only; Code stays 0, unlike in read and
    // write failures.
    EXPECT_EQ(0, e.Code()) << c.path;
    EXPECT_EQ(c.lastError, file.LastError()) << c.path;
    EXPECT_FALSE(file.IsOpen()) << c.path;
    EXPECT_EQ(0, file.OpenMode()) << c.path;
  }
  // Trying to create folders for "plain.txt/x.yef" must not replace or empty the file that stands
  // in the way.
  EXPECT_EQ("x", ReadFile(Path("plain.txt")));
}

TEST_F(XFileTest, ReadsThroughTheWindowInTwoFetches) {
  // 1500 bytes need two fetches through a 1024-byte window: 1024 and then 476.
  WriteFile(Path("big.bin"), std::string(1500, 'a'));
  XFile file;
  file.Open(At("big.bin"), XFile::kRead, true);
  ASSERT_EQ(1500u, file.Size());
  char c = 0;
  uint32_t count = 1;
  file.Read(&c, count);
  ASSERT_EQ(1u, count);
  EXPECT_EQ(1024u, file.Tell()) << "the first fetch fills the window";

  // Overwrite the file behind the reader's back: what the window holds is
  // read from memory, the rest from the second fetch.
  {
    XFile writer;
    // Append mode is used because kWrite alone would truncate the file. Seek then moves back to 0,
    // so the 1500 new bytes replace the old ones in place and the size stays the same.
    writer.Open(At("big.bin"), XFile::kWrite | XFile::kAppend);
    writer.Seek(0, XFile::kFromBeginning);
    std::string bs(1500, 'b');
    writer.Write(bs.data(), 1500);
  }
  std::string read(1, c);
  // Reading byte by byte keeps each request inside the window, so the change from 'a' to 'b' shows
  // exactly where the second fetch began.
  while (file.Position() < file.Size()) {
    count = 1;
    file.Read(&c, count);
    ASSERT_EQ(1u, count);
    read += c;
  }
  EXPECT_EQ(std::string(1024, 'a') + std::string(476, 'b'), read);
  EXPECT_EQ(1500u, file.Tell());
}

TEST_F(XFileTest, StepBackAndPeek) {
  WriteFile(Path("abc.txt"), "abcdef");
  for (bool window : {true, false}) {
    XFile file;
    file.Open(At("abc.txt"), XFile::kRead, window);
    char c = 0;
    uint32_t count = 1;
    file.Read(&c, count);
    count = 1;
    file.Read(&c, count);
    EXPECT_EQ('b', c);
    // With a window the first read has already fetched all six bytes, so this is 6; without one it
    // is 2, the bytes read so far.
    uint32_t offset = file.Tell();
    file.StepBack();
    EXPECT_EQ(1u, file.Position()) << window;
    // With a window only the position moves; without, the file pointer does.
    EXPECT_EQ(window ? offset : 1u, file.Tell()) << window;
    EXPECT_EQ('b', file.PeekChar()) << window;
    EXPECT_EQ(1u, file.Position()) << window;
    count = 4;
    char four[4];
    // Starts again at 'b', which shows that PeekChar consumed nothing in either setup, even where
    // it had to go to the system for the byte.
    file.Read(four, count);
    EXPECT_EQ(4u, count);
    EXPECT_EQ("bcde", std::string(four, 4)) << window;
  }
}

TEST_F(XFileTest, LargeReadsBypassTheWindow) {
  std::string content;
  // The repeating alphabet makes misplaced or repeated bytes visible, which a run of one letter
  // would hide.
  for (int i = 0; i < 3000; ++i) content += static_cast<char>('a' + i % 26);
  WriteFile(Path("large.bin"), content);
  XFile file;
  file.Open(At("large.bin"), XFile::kRead, true);
  std::string buffer(2010, 0);
  uint32_t count = 10;
  file.Read(&buffer[0], count);
  count = 2000;
  // Position is 10 but the first fetch has moved the system offset to 1024. The 2000 bytes must
  // still continue at 10, without a gap after the bytes already in the window.
  file.Read(&buffer[10], count);
  EXPECT_EQ(2000u, count);
  EXPECT_EQ(content.substr(0, 2010), buffer);
  EXPECT_EQ(2010u, file.Position());
  // Asking beyond the end delivers what is there.
  count = 1500;
  std::string rest(1500, 0);
  file.Read(&rest[0], count);
  // 3000 bytes less the 2010 already read leaves 990; the short count is the only sign of the end,
  // as nothing is raised.
  EXPECT_EQ(990u, count);
  EXPECT_EQ(content.substr(2010), rest.substr(0, 990));
}

TEST_F(XFileTest, ReadAndWriteFailuresCarryTheSystemError) {
  XFile writeOnly;
  writeOnly.Open(At("w.txt"), XFile::kWrite);
  char buffer[4];
  uint32_t count = 4;
  XException read = Raised([&] { writeOnly.ReadRaw(buffer, count); });
  EXPECT_EQ("Error reading from file: " + Path("w.txt"), read.what());
  EXPECT_EQ(6, read.Code());  // a handle without read access
  EXPECT_TRUE(writeOnly.IsOpen()) << "a failure leaves the file open";

  XFile readOnly;
  // Relies on the open above having created the file, since kRead creates nothing.
  readOnly.Open(At("w.txt"), XFile::kRead);
  // The first write after an open skips the buffer, so the refusal comes from this call and not
  // from a later flush.
  XException write = Raised([&] { readOnly.WriteString("x"); });
  EXPECT_EQ("Error writing to file: " + Path("w.txt"), write.what());
  EXPECT_EQ(6, write.Code());

  XFile closed;
  // With no file open the message ends in an empty path and the code is 0, as no system call
  // supplied an error.
  XException tell = Raised([&] { closed.Tell(); });
  EXPECT_STREQ("Error getting file position: ", tell.what());
  EXPECT_EQ(0, tell.Code());
  // GetSize answers 0 where Tell raises.
  EXPECT_EQ(0u, closed.GetSize());
}

// Past the first write, bytes wait in the write buffer until something needs
// them on disk; every such operation and Close hand them over in order.
TEST_F(XFileTest, BufferedBytesReachTheFileBeforeAnyQuery) {
  struct Case {
    const char* what;
    void (*operation)(XFile&);
  };
  // The queries must answer 6, the two bytes on disk plus the four waiting, so each has to flush
  // before it asks the system.
  const Case kCases[] = {
      {"Flush", [](XFile& f) { f.Flush(); }},
      {"Tell", [](XFile& f) { EXPECT_EQ(6u, f.Tell()); }},
      {"GetSize", [](XFile& f) { EXPECT_EQ(6u, f.GetSize()); }},
      {"Seek", [](XFile& f) { EXPECT_EQ(6u, f.Seek(0, XFile::kFromCurrent)); }},
      {"SeekEnd", [](XFile& f) { f.SeekEnd(); }},
      {"Close", [](XFile& f) { f.Close(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    XFile file;
    // kWrite truncates, so the bytes of the previous case cannot satisfy the check on "ab" below.
    file.Open(At("b.txt"), XFile::kWrite);
    file.WriteString("ab");
    file.WriteString("cd");
    file.Write("ef", 2);
    EXPECT_EQ(6u, file.Position());
    EXPECT_EQ(6u, file.Size());
    EXPECT_EQ("ab", ReadFile(Path("b.txt"))) << "the first write goes straight through";
    c.operation(file);
    EXPECT_EQ("abcdef", ReadFile(Path("b.txt")));
  }
}

TEST_F(XFileTest, WritesLargerThanTheBufferKeepTheirOrder) {
  // One part is 65546 bytes and can never fit in the buffer; the other is 65533 and fits only when
  // at most 3 bytes are waiting.
  const std::string big(XFile::kWriteBufferSize + 10, 'x');
  const std::string almost(XFile::kWriteBufferSize - 3, 'y');
  XFile file;
  file.Open(At("big.txt"), XFile::kWrite | XFile::kAppend);
  std::string expected;
  // The first "<" goes straight out and the first 65533 bytes wait. The next "<" makes 65534, so
  // the following part no longer fits and the waiting bytes have to leave before it. The oversized
  // parts meet a buffer that already holds a "<", which must also go first.
  for (const std::string* part : {&almost, &almost, &big, &almost, &big}) {
    file.WriteString("<");
    file.Write(part->data(), static_cast<uint32_t>(part->size()));
    expected += "<" + *part;
  }
  EXPECT_EQ(expected.size(), file.Position());
  file.Close();
  EXPECT_EQ(expected, ReadFile(Path("big.txt")));
}

// A file that stops growing in the middle: the flush raises what a direct
// write would, and a Close after it does not raise.
TEST_F(XFileTest, AFailedFlushRaisesTheWriteError) {
  struct Case {
    const char* what;
    void (*operation)(XFile&);
  };
  const Case kCases[] = {
      {"Flush", [](XFile& f) { f.Flush(); }},
      {"Tell", [](XFile& f) { f.Tell(); }},
      {"a write that fills the buffer",
       [](XFile& f) {
         const std::string fill(XFile::kWriteBufferSize, 'z');
         f.Write(fill.data(), static_cast<uint32_t>(fill.size()));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    XFile file;
    file.Open(At("limited.txt"), XFile::kWrite);
    // Set after the open, so that only the writes run into the 4-byte limit.
    FileSizeLimit limit(4);
    ASSERT_TRUE(limit.Ok());
    file.WriteString("abc");
    // "abc" took 3 of the 4 bytes directly. These 5 only wait in the buffer, so nothing is raised
    // until the operation below forces them out.
    file.WriteString("defgh");
    XException e = Raised([&] { c.operation(file); });
    EXPECT_EQ("Error writing to file: " + Path("limited.txt"), e.what());
    EXPECT_EQ(FileSizeLimit::kFileTooLarge, e.Code());
    EXPECT_EQ(FileSizeLimit::kFileTooLarge, file.LastError());
    EXPECT_TRUE(file.IsOpen()) << "a failure leaves the file open";
    // The failed flush has dropped its bytes, so Close has nothing left from it to write again.
    file.Close();
    EXPECT_FALSE(file.IsOpen());
  }
  XFile file;
  file.Open(At("limited.txt"), XFile::kWrite);
  FileSizeLimit limit(4);
  file.WriteString("abc");
  file.WriteString("defgh");
  // Here Close itself meets the limit. It does not raise, so LastError is the only trace of the
  // lost bytes.
  file.Close();
  EXPECT_EQ(FileSizeLimit::kFileTooLarge, file.LastError()) << "Close keeps the error";
  // One byte of "defgh" still fitted under the limit: 3 + 1 = 4.
  EXPECT_EQ("abcd", ReadFile(Path("limited.txt")));
}

TEST_F(XFileTest, ReopenClosesTheFirstFile) {
  WriteFile(Path("one.txt"), "1");
  WriteFile(Path("two.txt"), "22");
  XFile file;
  file.Open(At("one.txt"), XFile::kRead, true);
  // Opening again without a Close must replace the size and path of the first file, not only its
  // handle.
  file.Open(At("two.txt"), XFile::kRead, true);
  EXPECT_EQ(2u, file.Size());
  EXPECT_STREQ(Path("two.txt").c_str(), file.Path().Text());
  file.Close();
  // A second Close on a closed file has to pass quietly.
  file.Close();
}

}  // namespace
