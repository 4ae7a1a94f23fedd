// A file of separated fields: a writer of fields and line ends, and a reader
// that cuts the text into tokens at caller-given delimiters, honouring quote
// characters. The object owns its file and closes it when destroyed.
#pragma once

#include <cstdint>

#include "foundation/xfile.h"
#include "foundation/xstring.h"

class XTextFile : public XFile {
 public:
  enum ConversionMode : int32_t { kNoConversion = 0, kMacToWindows = 2, kWindowsToMac = 3 };
  enum LineEndStyle : int32_t {
    kLineEndUnknown = 0,
    kLineEndLf = 1,
    kLineEndCrLf = 2,
    kLineEndCr = 3
  };

  // A separator of 0 is learnt from the first token terminator the reader
  // meets. The close-quote character at index i closes a stretch opened by
  // the open-quote character at index i; start-only quote characters open a
  // stretch only as the first character of a token.
  XTextFile(char separator, const char* openQuotes, const char* closeQuotes,
            const char* startOnlyQuotes);
  ~XTextFile();

  // Opens for reading through the read window; the line counter starts at 0.
  // Under a conversion mode the line ends of the file decide the code pages.
  void OpenRead(const XPath& path);
  // OpenRead by the system's own name of the file (XFile::OpenReadUtf8).
  void OpenReadUtf8(const char* utf8Path);

  // The separator unless at the start of a line, then the value. TAB, CR and
  // LF inside the value become blanks, so a value never splits a field or a
  // row. The caller opens the file for writing.
  void WriteField(const XString& text);
  void WriteLineEnd();

  // One token up to a delimiter (consumed) or a line break (left unread).
  // Control characters are dropped. False at the end of the file or when the
  // token would start at a line break. The terminator gets the last character
  // read. Raises "Failed to reallocate memory." when the token cannot grow.
  bool ReadToken(const char* delimiters, XString& token, char& terminator);
  // Skips blanks (not TABs) and gives how many.
  int32_t SkipSpaces();
  // Skips to the next CR, LF or 0xFF, then over the line breaks.
  void SkipRestOfLine();
  // Consumes CR LF, CR and LF, counting each line break once.
  void SkipLineBreaks();
  bool MatchOpenQuote(char c, bool atTokenStart, char& open, char& close) const;
  void PeekMatches(char c, bool& matches);
  // From the source to the destination code page; raises
  // "XString::WinToWChar error" for a token of 1024 characters or more.
  void ConvertCodePage(XString& token) const;

  // No part of the program converts; the reader converts only when told to.
  void SetConversionMode(int32_t mode) { conversionMode_ = mode; }
  int32_t LineCount() const { return lineCount_; }
  char Separator() const { return separator_; }
  int32_t LineEnd() const { return lineEndStyle_; }
  int32_t SourceCodePage() const { return sourceCodePage_; }
  int32_t DestinationCodePage() const { return destinationCodePage_; }
  bool AtLineStart() const { return atLineStart_; }

 private:
  // One byte through the window; false at the end of the file.
  bool ReadChar(char& c);
  // The reader's state of a file just opened.
  void StartReading();
  void DetectLineEnds();

  int32_t lineCount_ = 1;
  char separator_;
  XString openQuotes_;
  XString closeQuotes_;
  XString startOnlyQuotes_;
  int32_t conversionMode_ = kNoConversion;
  int32_t lineEndStyle_ = kLineEndUnknown;
  int32_t destinationCodePage_ = 0;
  int32_t sourceCodePage_ = 0;
  bool atLineStart_ = true;
};

// Compares the first three bytes with the UTF-8 byte-order mark EF BB BF: 0
// when they match, else the difference of the first differing bytes.
int MatchUtf8Bom(const unsigned char* bytes);
