/*
 * Checks the field writer, the token reader and the code-page conversion against real files in a
 * temporary folder. Writer tests let the XTextFile go out of scope, which closes it, before they
 * compare the file's bytes. Reader tests look at the token, the terminator and above all the
 * position afterwards, because the position shows what a call consumed and what it left for the
 * next one. Conversion tests build their own object instead of using Reader, since the mode must
 * be set before the file is opened.
 */
#include "foundation/xtextfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/xexception.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

namespace {

class XTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.Ok()); }
  XPath At(const std::string& relative) const { return XPath(tmp_.Path(relative).c_str()); }

  // A reader over a file holding exactly the content.
  std::unique_ptr<XTextFile> Reader(const std::string& content, const char* openQuotes = "",
                                    const char* closeQuotes = "", const char* startOnly = "",
                                    char separator = '\t') {
    // Each call rewrites the same in.txt. In a loop the reader of the last round is already
    // destroyed, and its file closed, by then.
    WriteFile(tmp_.Path("in.txt"), content);
    auto file = std::make_unique<XTextFile>(separator, openQuotes, closeQuotes, startOnly);
    file->OpenRead(At("in.txt"));
    return file;
  }

  TestTempFolder tmp_;
};

// ---- writer ----------------------------------------------------------------

TEST_F(XTextFileTest, FieldsAreSeparatedByTabAndRowsEndInCrLf) {
  {
    XTextFile file('\t', "", "", "");
    // A new object counts from 1; only opening for reading sets the count to 0.
    EXPECT_EQ(1, file.LineCount());
    file.Open(At("Out/Data/Rows.yef"), XFile::kWrite);
    file.WriteField("a");
    file.WriteField("b");
    file.WriteField("c");
    file.WriteLineEnd();
    // Five bytes of a, TAB, b, TAB, c and two of CR LF.
    EXPECT_EQ(7u, file.Position());
    file.WriteField("x");
    file.WriteField("");
    file.WriteField(XString("say \"y\""));
    file.WriteLineEnd();
    file.WriteField("");
    file.WriteLineEnd();
    // Destroying the text file closes it.
  }
  EXPECT_EQ(Show("a\tb\tc\r\nx\t\tsay \"y\"\r\n\r\n"),
            Show(ReadFile(tmp_.Path("Out/Data/Rows.yef"))));
}

TEST_F(XTextFileTest, TabAndLineBreaksInsideAValueBecomeBlanks) {
  struct Case {
    const char* value;
    const char* written;
  };
  // Each TAB, CR or LF becomes one blank, so CR LF gives two and the length stays the same.
  // Quotes, other separators and the high byte 0xE9 pass unchanged.
  const Case kCases[] = {
      {"a\tb", "a b"}, {"line1\r\nline2", "line1  line2"},
      {"\n", " "},     {"\r", " "},
      {"\t\t", "  "},  {"no change: \"q\" ; , | \xE9", "no change: \"q\" ; , | \xE9"},
  };
  for (const Case& c : kCases) {
    XString value(c.value);
    {
      XTextFile file('\t', "", "", "");
      file.Open(At("v.yef"), XFile::kWrite);
      // Neighbours on both sides show that the value still fills exactly one field.
      file.WriteField("k");
      file.WriteField(value);
      file.WriteField("z");
      file.WriteLineEnd();
    }
    EXPECT_EQ(Show(std::string("k\t") + c.written + "\tz\r\n"), Show(ReadFile(tmp_.Path("v.yef"))))
        << Show(c.value);
    EXPECT_STREQ(c.value, value.Text()) << "the caller's value stays as it was";
  }
}

TEST_F(XTextFileTest, BytesWrittenStraightThroughTheFileLeaveTheLineStartMark) {
  {
    XTextFile file('\t', "", "", "");
    file.Open(At("mixed.yef"), XFile::kWrite);
    // WriteString and Write do not touch the line-start mark. So a gets no TAB although head|
    // stands before it, b gets one after the second |, and c joins raw because WriteLineEnd had
    // set the mark.
    file.WriteString("head|");
    file.WriteField("a");
    EXPECT_FALSE(file.AtLineStart());
    file.WriteString("|");
    file.WriteField("b");
    file.WriteLineEnd();
    file.Write("raw", 3);
    EXPECT_TRUE(file.AtLineStart());
    file.WriteField("c");
  }
  EXPECT_EQ(Show("head|a|\tb\r\nrawc"), Show(ReadFile(tmp_.Path("mixed.yef"))));
}

// ---- reader ----------------------------------------------------------------

struct TokenCase {
  const char* name;
  std::string content;
  const char* delimiters;
  const char* openQuotes;
  const char* closeQuotes;
  const char* startOnly;
  bool result;
  std::string token;
  char terminator;  // checked when the result is true
  // Bytes consumed from the start of the file: "  name=value" cut at = gives two blanks, four
  // letters and the delimiter, 7.
  uint32_t positionAfter;
};

// Where the result is false, the position counts just the blanks skipped ahead of the break or the
// end. Some literals are split because a hex escape would take in a following b or c as a further
// digit, and the row with a NUL passes its length of 6, as the string would otherwise end at that
// byte.
const TokenCase kTokenCases[] = {
    {"blanks skipped, ends at equals", "  name=value", "=", "", "", "", true, "name", '=', 7},
    {"quoted blank kept, quotes dropped", "\"x y\" />", " />", "\"", "\"", "", true, "x y", ' ', 6},
    {"delimiter inside quotes is stored", "\"a=b\"=c", "=", "\"", "\"", "", true, "a=b", '=', 6},
    {"ends before CR LF", "abc\r\ndef", "\t", "", "", "", true, "abc", '\r', 3},
    {"ends before lone LF", "abc\ndef", "\t", "", "", "", true, "abc", '\n', 3},
    {"line break inside quotes ends it", "\"a b\r\nc\"", " ", "\"", "\"", "", true, "a b", '\r', 4},
    {"line start at CR LF", "\r\nabc", "\t", "", "", "", false, "", 0, 0},
    {"line start at LF after blanks", "   \nabc", "=", "", "", "", false, "", 0, 3},
    {"empty file", "", "=", "", "", "", false, "", 0, 0},
    {"only blanks", "   ", "=", "", "", "", false, "", 0, 3},
    {"delimiter first gives empty token", "=x", "=", "", "", "", true, "", '=', 1},
    {"blank delimiter: blanks not skipped", "  a", " ", "", "", "", true, "", ' ', 1},
    {"end of file ends the token", "abc", "=", "", "", "", true, "abc", 'c', 3},
    {"bell dropped, e-acute kept",
     "a\x07"
     "b\xE9"
     "c\t",
     "\t", "", "", "", true,
     "ab\xE9"
     "c",
     '\t', 6},
    {"0xFF and NUL dropped",
     std::string("a\xFF"
                 "b\0c=",
                 6),
     "=", "", "", "", true, "abc", '=', 6},
    {"TAB kept when no delimiter", "a\tb=", "=", "", "", "", true, "a\tb", '=', 4},
    {"doubled close reopens", "\"a\"\"b c\" d", " ", "\"", "\"", "", true, "ab c", ' ', 9},
    {"quote inside a token opens", "ab\"c d\"e f", " ", "\"", "\"", "", true, "abc de", ' ', 9},
    {"paired quotes by index", "[a b]<c d> e", " ", "[<", "]>", "", true, "a bc d", ' ', 11},
    {"start-only quote at start", "'a b' c", " ", "'", "'", "'", true, "a b", ' ', 6},
    {"start-only quote later is a letter", "x'y z'", " ", "'", "'", "'", true, "x'y", ' ', 4},
};

TEST_F(XTextFileTest, ReadTokenCases) {
  for (const TokenCase& c : kTokenCases) {
    auto file = Reader(c.content, c.openQuotes, c.closeQuotes, c.startOnly);
    // The old text must be gone even after a false result, because ReadToken clears the token
    // first.
    XString token("stale");
    char terminator = 0;
    EXPECT_EQ(c.result, file->ReadToken(c.delimiters, token, terminator)) << c.name;
    EXPECT_EQ(Show(c.token), Show(token.Text())) << c.name;
    if (c.result) {
      EXPECT_EQ(c.terminator, terminator) << c.name;
    }
    EXPECT_EQ(c.positionAfter, file->Position()) << c.name;
  }
}

TEST_F(XTextFileTest, LineBreaksAreLeftForTheSkipperWhichCountsThem) {
  auto file = Reader("ab\r\ncd\ref\ngh\n\r\n\r\rij");
  EXPECT_EQ(0, file->LineCount());
  struct Step {
    const char* token;
    int32_t linesAfter;
  };
  // After gh come LF, CR LF, CR and CR, four breaks that take the count from 3 to 7. After ij the
  // file ends and the count stays.
  const Step kSteps[] = {{"ab", 1}, {"cd", 2}, {"ef", 3}, {"gh", 7}, {"ij", 7}};
  XString token;
  char terminator = 0;
  for (const Step& s : kSteps) {
    ASSERT_TRUE(file->ReadToken("\t", token, terminator)) << s.token;
    EXPECT_STREQ(s.token, token.Text());
    // At a line break (or the end) the reader gives nothing and consumes nothing.
    uint32_t at = file->Position();
    EXPECT_FALSE(file->ReadToken("\t", token, terminator)) << s.token;
    EXPECT_EQ(at, file->Position()) << s.token;
    file->SkipLineBreaks();
    EXPECT_EQ(s.linesAfter, file->LineCount()) << s.token;
  }
  EXPECT_FALSE(file->ReadToken("\t", token, terminator));
}

TEST_F(XTextFileTest, ReadTokenAtACrLfLineStartConsumesNothing) {
  auto file = Reader("\r\nx");
  XString token("stale");
  char terminator = 0;
  EXPECT_FALSE(file->ReadToken("\t", token, terminator));
  EXPECT_EQ("", std::string(token.Text()));
  EXPECT_EQ(0u, file->Position());
  EXPECT_EQ('\r', file->PeekChar());
  file->SkipLineBreaks();
  EXPECT_EQ(1, file->LineCount());
  ASSERT_TRUE(file->ReadToken("\t", token, terminator));
  EXPECT_STREQ("x", token.Text());
}

TEST_F(XTextFileTest, SkippersStopWhereTheyShould) {
  auto file = Reader("  \tx rest\xFFmore\r\n\nnext");
  EXPECT_EQ(2, file->SkipSpaces());
  EXPECT_EQ('\t', file->PeekChar()) << "TAB is no blank";
  EXPECT_EQ(0, file->SkipSpaces());
  // Starts at the TAB at offset 2 and passes x, the blank and rest, up to 0xFF at offset 9. No
  // line break is reached, so none is counted.
  file->SkipRestOfLine();
  EXPECT_EQ(9u, file->Position()) << "0xFF is left unread";
  EXPECT_EQ(0, file->LineCount());
  bool matches = false;
  file->PeekMatches('\xFF', matches);
  EXPECT_TRUE(matches);
  EXPECT_EQ(9u, file->Position());
  char c = 0;
  uint32_t one = 1;
  // 0xFF has to be read by hand, as SkipRestOfLine would stop at it again. The next call then
  // skips more and counts CR LF and LF.
  file->Read(&c, one);
  file->SkipRestOfLine();
  EXPECT_EQ(2, file->LineCount());
  file->PeekMatches('x', matches);
  EXPECT_FALSE(matches);
  XString token;
  char terminator = 0;
  ASSERT_TRUE(file->ReadToken("\t", token, terminator));
  EXPECT_STREQ("next", token.Text());
  file->PeekMatches('t', matches);
  EXPECT_FALSE(matches) << "nothing left to match";
}

TEST_F(XTextFileTest, LongTokensAndWindowBoundaries) {
  struct Case {
    size_t before;  // letters ahead of the first line break
    const char* breakText;
  };
  // 255 fills the first token buffer exactly; 1023 and 1024 put the line
  // break at the last byte of a window and at the first of the next.
  const Case kCases[] = {{255, "\r\n"},  {256, "\r\n"},  {600, "\n"},
                         {1023, "\r\n"}, {1024, "\r\n"}, {1500, "\r"}};
  for (const Case& c : kCases) {
    std::string letters;
    // The running alphabet makes a lost or doubled byte at a buffer or window edge visible. 256
    // letters force one growth, from 255 to 510, and 1500 force three, up to 2040.
    for (size_t i = 0; i < c.before; ++i) letters += static_cast<char>('a' + i % 26);
    auto file = Reader(letters + c.breakText + "tail\tend");
    XString token;
    char terminator = 0;
    ASSERT_TRUE(file->ReadToken("\t", token, terminator)) << c.before;
    EXPECT_EQ(letters, std::string(token.Text())) << c.before;
    EXPECT_EQ(static_cast<int32_t>(c.before), token.Length());
    EXPECT_EQ(c.breakText[0], terminator);
    file->SkipLineBreaks();
    EXPECT_EQ(1, file->LineCount()) << c.before;
    ASSERT_TRUE(file->ReadToken("\t", token, terminator));
    EXPECT_STREQ("tail", token.Text());
    ASSERT_TRUE(file->ReadToken("\t", token, terminator));
    EXPECT_STREQ("end", token.Text());
    EXPECT_FALSE(file->ReadToken("\t", token, terminator));
  }
}

TEST_F(XTextFileTest, AnUnknownSeparatorIsLearntFromTheFirstTerminator) {
  // Separator 0 asks the reader to learn it. The first token ends at ; and fixes it; the comma
  // that ends the second token is reported as terminator but changes nothing.
  auto file = Reader("a;b,c", "", "", "", 0);
  EXPECT_EQ(0, file->Separator());
  XString token;
  char terminator = 0;
  ASSERT_TRUE(file->ReadToken(";,", token, terminator));
  EXPECT_EQ(';', file->Separator());
  ASSERT_TRUE(file->ReadToken(";,", token, terminator));
  EXPECT_EQ(',', terminator);
  EXPECT_EQ(';', file->Separator()) << "learnt once";
}

TEST_F(XTextFileTest, MatchOpenQuoteHonoursStartOnlyCharacters) {
  // The file is never opened, as matching needs only the quote strings. [ and ] share index 2 and
  // form a pair; ] alone opens nothing, and ' opens only at the start of a token.
  XTextFile file('\t', "\"'[", "\"']", "'");
  struct Case {
    char c;
    bool atStart;
    bool result;
    char close;
  };
  const Case kCases[] = {{'"', false, true, '"'}, {'[', true, true, ']'}, {'\'', true, true, '\''},
                         {'\'', false, false, 0}, {']', true, false, 0},  {0, true, false, 0}};
  for (const Case& c : kCases) {
    char open = 0;
    char close = 0;
    EXPECT_EQ(c.result, file.MatchOpenQuote(c.c, c.atStart, open, close)) << c.c << c.atStart;
    if (c.result) {
      EXPECT_EQ(c.c, open);
      EXPECT_EQ(c.close, close);
    }
  }
}

TEST(MatchUtf8Bom, ComparesTheFirstThreeBytes) {
  struct Case {
    unsigned char bytes[4];
    int sign;
  };
  // Only the sign is compared. The third row differs at its second byte, 0xBC against 0xBB, so the
  // 0x00 behind it does not matter.
  const Case kCases[] = {{{0xEF, 0xBB, 0xBF, 'x'}, 0},
                         {{0xEF, 0xBB, 0xBE, 0}, -1},
                         {{0xEF, 0xBC, 0x00, 0}, 1},
                         {{'<', 0xBB, 0xBF, 0}, -1},
                         {{0xF0, 0x00, 0x00, 0}, 1}};
  for (const Case& c : kCases) {
    int result = MatchUtf8Bom(c.bytes);
    EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << int(c.bytes[0]) << " " << int(c.bytes[1]);
  }
}

// ---- conversion ------------------------------------------------------------

TEST_F(XTextFileTest, ConversionFollowsTheLineEndsOfTheFile) {
  struct Case {
    const char* name;
    std::string content;
    int32_t mode;
    int32_t style;
    int32_t source;
    int32_t destination;
    std::string firstToken;
  };
  // Style runs 0 unknown, 1 LF, 2 CR LF, 3 CR. The pages are set only if mode and style fit
  // together: CR for Mac to Windows, CR LF for Windows to Mac; otherwise the token keeps its
  // bytes. In the row with 1023 letters the CR is byte 1024, one past the sample, so the style
  // stays unknown.
  const Case kCases[] = {
      {"no mode: byte for byte", "\x8E\r", XTextFile::kNoConversion, 0, 0, 0, "\x8E"},
      {"Mac text with CR", "caf\x8E\t\xD2q\xD3\r", XTextFile::kMacToWindows, 3, 10000, 1252,
       "caf\xE9"},
      {"Mac mode, CR LF file", "caf\x8E\r\n", XTextFile::kMacToWindows, 2, 0, 0, "caf\x8E"},
      {"Windows text with CR LF", "caf\xE9\r\n", XTextFile::kWindowsToMac, 2, 1252, 10000,
       "caf\x8E"},
      {"Windows mode, no line end", "caf\xE9", XTextFile::kWindowsToMac, 0, 0, 0, "caf\xE9"},
      {"LF", "a\nb", XTextFile::kMacToWindows, 1, 0, 0, "a"},
      {"line ends past the first 1023 bytes are not seen", std::string(1023, 'a') + "\r",
       XTextFile::kMacToWindows, 0, 0, 0, std::string(1023, 'a')},
      {"byte-order mark wins and stays", "\xEF\xBB\xBFx\r", XTextFile::kMacToWindows, 1, 0, 0,
       "\xEF\xBB\xBFx"},
      {"three bytes are not enough", "\xEF\xBB\xBF", XTextFile::kMacToWindows, 0, 0, 0,
       "\xEF\xBB\xBF"},
      {"CR LF beats a lone CR", "a\rb\r\n", XTextFile::kMacToWindows, 2, 0, 0, "a"},
      {"Windows byte without Mac byte", "\xA6\r\n", XTextFile::kWindowsToMac, 2, 1252, 10000, "?"},
  };
  for (const Case& c : kCases) {
    WriteFile(tmp_.Path("conv.txt"), c.content);
    XTextFile file('\t', "", "", "");
    // Must come before OpenRead, which samples the line ends only under a mode.
    file.SetConversionMode(c.mode);
    file.OpenRead(At("conv.txt"));
    EXPECT_EQ(c.style, file.LineEnd()) << c.name;
    EXPECT_EQ(c.source, file.SourceCodePage()) << c.name;
    EXPECT_EQ(c.destination, file.DestinationCodePage()) << c.name;
    // The sample was read from the same file, so detection has to seek back, or the first token
    // would start behind it.
    EXPECT_EQ(0u, file.Position()) << c.name;
    XString token;
    char terminator = 0;
    ASSERT_TRUE(file.ReadToken("\t", token, terminator)) << c.name;
    EXPECT_EQ(Show(c.firstToken), Show(token.Text())) << c.name;
  }
}

TEST_F(XTextFileTest, MacQuotesBecomeWindowsQuotes) {
  // The CR at the end marks the file as Mac text; without it the pages stay 0 and 0xD2 and 0xD3
  // would come back unchanged.
  WriteFile(tmp_.Path("mac.txt"), "x\t\xD2q\xD3\r");
  XTextFile file('\t', "", "", "");
  file.SetConversionMode(XTextFile::kMacToWindows);
  file.OpenRead(At("mac.txt"));
  XString token;
  char terminator = 0;
  ASSERT_TRUE(file.ReadToken("\t", token, terminator));
  ASSERT_TRUE(file.ReadToken("\t", token, terminator));
  EXPECT_EQ(Show("\x93q\x94"), Show(token.Text()));
}

TEST_F(XTextFileTest, AConvertedTokenMustFitTheWideBuffer) {
  // The leading CR puts a line end inside the sample; with the 1023 letters in front, none would
  // be found and nothing converted.
  WriteFile(tmp_.Path("long.txt"), "\r" + std::string(1023, 'a') + "\t" + std::string(1024, 'b'));
  XTextFile file('\t', "", "", "");
  file.SetConversionMode(XTextFile::kMacToWindows);
  file.OpenRead(At("long.txt"));
  file.SkipLineBreaks();
  XString token;
  char terminator = 0;
  ASSERT_TRUE(file.ReadToken("\t", token, terminator));
  // 1023 characters are the longest token that converts; the next one is a single byte longer and
  // raises.
  EXPECT_EQ(1023, token.Length());
  try {
    file.ReadToken("\t", token, terminator);
    ADD_FAILURE() << "no XException raised";
  } catch (const XException& e) {
    EXPECT_STREQ("XString::WinToWChar error", e.what());
  }
}

}  // namespace
