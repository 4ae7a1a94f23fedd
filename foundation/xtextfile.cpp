/*
 * Writes rows of separated fields and cuts text files into tokens, one byte at a time at the file
 * position inherited from XFile. Opening for reading resets the line count and code pages and,
 * under a conversion mode, samples the start of the file to choose the pages, so the mode must be
 * set before opening. ReadToken gives false at a line break and leaves it unread; a caller goes on
 * with SkipLineBreaks, which consumes and counts it. Look-ahead means reading a byte and stepping
 * back, so the position tells exactly what was consumed.
 */
#include "foundation/xtextfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/xexception.h"
#include "platform/macroman.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr int32_t kFirstTokenCapacity = 255;
// The conversion goes through a wide buffer of this many units.
constexpr int32_t kConvertCapacity = 1024;
constexpr uint32_t kDetectBytes = 1023;
constexpr int32_t kMacRoman = 10000;
constexpr int32_t kWindowsLatin = 1252;

bool IsDelimiter(char c, const char* delimiters) {
  // strchr would find the terminator for a NUL byte.
  return c != 0 && delimiters && std::strchr(delimiters, c) != nullptr;
}

// TAB and the printable bytes; 255 counts as a control character.
bool IsKept(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u == '\t' || (u >= 32 && u <= 254);
}

bool NeedsBlank(char c) { return c == '\t' || c == kCr || c == kLf; }

// Starts at kFirstTokenCapacity characters and doubles whenever it is full, so a
// value of megabytes costs a few dozen copies, not one per 255 bytes; freed
// also when a read raises.
struct TokenBuffer {
  ~TokenBuffer() { std::free(data); }
  void Store(char c) {
    if (length == capacity) {
      if (capacity > INT32_MAX / 2 - 1) ThrowError(0, "Failed to reallocate memory.");
      const int32_t grownCapacity = capacity == 0 ? kFirstTokenCapacity : capacity * 2;
      // The extra byte holds the terminator that ReadToken writes at data[length], even when the
      // buffer is full. On failure data still owns the old block, so the destructor frees it.
      char* grown = static_cast<char*>(std::realloc(data, static_cast<size_t>(grownCapacity) + 1));
      if (!grown) ThrowError(0, "Failed to reallocate memory.");
      data = grown;
      capacity = grownCapacity;
    }
    data[length++] = c;
  }

  char* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
};

}  // namespace

XTextFile::XTextFile(char separator, const char* openQuotes, const char* closeQuotes,
                     const char* startOnlyQuotes)
    : separator_(separator),
      openQuotes_(openQuotes),
      closeQuotes_(closeQuotes),
      startOnlyQuotes_(startOnlyQuotes) {}

XTextFile::~XTextFile() { Close(); }

void XTextFile::OpenRead(const XPath& path) {
  Open(path, kRead, true);
  StartReading();
}

void XTextFile::OpenReadUtf8(const char* utf8Path) {
  XFile::OpenReadUtf8(utf8Path, true);
  StartReading();
}

void XTextFile::StartReading() {
  lineCount_ = 0;
  lineEndStyle_ = kLineEndUnknown;
  sourceCodePage_ = 0;
  destinationCodePage_ = 0;
  // Without a mode the pages stay 0 and ReadToken passes its bytes through unconverted.
  if (conversionMode_ != kNoConversion) DetectLineEnds();
}

void XTextFile::DetectLineEnds() {
  unsigned char bytes[kDetectBytes + 1] = {};
  uint32_t count = kDetectBytes;
  ReadRaw(bytes, count);
  const unsigned char* end = bytes + count;
  auto has = [&](const char* what, size_t n) {
    for (const unsigned char* p = bytes; p + n <= end; ++p) {
      if (std::memcmp(p, what, n) == 0) return true;
    }
    return false;
  };
  // A file with the mark counts as LF whatever breaks follow, so its pages stay 0. CR LF is looked
  // for before CR, because each CR LF also contains a CR.
  if (count > 3 && MatchUtf8Bom(bytes) == 0) {
    lineEndStyle_ = kLineEndLf;
  } else if (has("\r\n", 2)) {
    lineEndStyle_ = kLineEndCrLf;
  } else if (has("\r", 1)) {
    lineEndStyle_ = kLineEndCr;
  } else if (has("\n", 1)) {
    lineEndStyle_ = kLineEndLf;
  }
  if (conversionMode_ == kMacToWindows && lineEndStyle_ == kLineEndCr) {
    sourceCodePage_ = kMacRoman;
    destinationCodePage_ = kWindowsLatin;
  } else if (conversionMode_ == kWindowsToMac && lineEndStyle_ == kLineEndCrLf) {
    sourceCodePage_ = kWindowsLatin;
    destinationCodePage_ = kMacRoman;
  }
  // The byte-order mark stays: the reader starts again at the first byte.
  Seek(0, kFromBeginning);
}

void XTextFile::WriteField(const XString& text) {
  if (!atLineStart_) Write(&separator_, 1);
  atLineStart_ = false;
  const char* bytes = text.Text();
  int32_t length = text.Length();
  int32_t i = 0;
  while (i < length && !NeedsBlank(bytes[i])) ++i;
  if (i == length) {
    WriteString(text);
    return;
  }
  // Only a value that needs blanks is copied; the caller's text stays intact and the scan resumes
  // at the first byte to replace.
  XString cleaned(text);
  char* out = cleaned.Data();
  for (; i < length; ++i) {
    if (NeedsBlank(out[i])) out[i] = ' ';
  }
  WriteString(cleaned);
}

void XTextFile::WriteLineEnd() {
  Write("\r\n", 2);
  atLineStart_ = true;
}

bool XTextFile::ReadChar(char& c) {
  if (Position() >= Size()) return false;
  uint32_t count = 1;
  Read(&c, count);
  return count == 1;
}

bool XTextFile::ReadToken(const char* delimiters, XString& token, char& terminator) {
  token = "";
  if (Position() >= Size()) return false;
  // With "=" as delimiter "  name=" gives "name"; with a blank as delimiter the same blanks are
  // boundaries and give empty tokens.
  if (!IsDelimiter(' ', delimiters)) {
    SkipSpaces();
    if (Position() >= Size()) return false;
  }

  char first = 0;
  if (!ReadChar(first)) return false;
  terminator = first;
  if (first == kCr || first == kLf) {
    StepBack();
    return false;
  }

  TokenBuffer buffer;

  char close = 0;
  bool quoted = false;
  char last = first;
  if (!IsDelimiter(first, delimiters)) {
    char open = 0;
    if (IsKept(first)) {
      if (MatchOpenQuote(first, true, open, close)) {
        quoted = true;
      } else {
        buffer.Store(first);
      }
    }
    char c = 0;
    while (ReadChar(c)) {
      last = c;
      // A delimiter inside quotes is stored, but a line break ends the token even there, so an
      // unclosed quote cannot swallow the next row.
      if (!quoted && IsDelimiter(c, delimiters)) break;
      if (c == kCr || c == kLf) {
        StepBack();
        break;
      }
      if (quoted) {
        if (c == close) {
          // A close quote ends only the quoted stretch, not the token: with a blank as delimiter,
          // "a""b c" followed by a blank gives ab c.
          quoted = false;
          continue;
        }
      } else if (MatchOpenQuote(c, false, open, close)) {
        quoted = true;
        continue;
      }
      if (IsKept(c)) buffer.Store(c);
    }
  }

  // With nothing stored data is null and the token stays empty. IsKept drops NUL bytes, so the
  // copy up to the terminator loses nothing.
  if (buffer.length > 0) {
    buffer.data[buffer.length] = 0;
    token = buffer.data;
  }
  if (sourceCodePage_ != 0) ConvertCodePage(token);
  // This is the consumed delimiter, the unread line break or, at the end of the file, the last
  // byte read.
  terminator = last;
  if (separator_ == 0) separator_ = last;
  return true;
}

int32_t XTextFile::SkipSpaces() {
  int32_t skipped = 0;
  char c = 0;
  while (ReadChar(c)) {
    if (c != ' ') {
      StepBack();
      break;
    }
    ++skipped;
  }
  return skipped;
}

void XTextFile::SkipRestOfLine() {
  char c = 0;
  while (ReadChar(c)) {
    // At 0xFF SkipLineBreaks consumes nothing either, so calling again makes no progress until
    // something else reads that byte.
    if (c == kCr || c == kLf || static_cast<unsigned char>(c) == 0xFF) {
      StepBack();
      break;
    }
  }
  SkipLineBreaks();
}

void XTextFile::SkipLineBreaks() {
  char c = 0;
  while (ReadChar(c)) {
    // CR LF counts as one break, but LF CR counts as two.
    if (c == kCr) {
      ++lineCount_;
      bool lf = false;
      PeekMatches(kLf, lf);
      if (lf) ReadChar(c);
    } else if (c == kLf) {
      ++lineCount_;
    } else {
      StepBack();
      break;
    }
  }
}

// open and close are set only on a match. With open quotes "[(" and close quotes "])", the
// character ( at index 1 gets ) as its close.
bool XTextFile::MatchOpenQuote(char c, bool atTokenStart, char& open, char& close) const {
  int32_t at = openQuotes_.Find(c);
  if (c == 0 || at == openQuotes_.Length()) return false;
  if (!atTokenStart && startOnlyQuotes_.Find(c) < startOnlyQuotes_.Length()) return false;
  open = c;
  // Without a close character of its own a quote closes itself.
  close = at < closeQuotes_.Length() ? closeQuotes_.Text()[at] : c;
  return true;
}

void XTextFile::PeekMatches(char c, bool& matches) {
  char next = 0;
  matches = false;
  if (!ReadChar(next)) return;
  matches = next == c;
  StepBack();
}

void XTextFile::ConvertCodePage(XString& token) const {
  char16_t wide[kConvertCapacity];
  // Raises when the token does not fit; every byte is one unit in both pages.
  token.WinToWChar(wide, kConvertCapacity);
  int32_t length = token.Length();
  // For a Mac source the call above served only as the length check; its units are replaced here
  // one by one.
  if (sourceCodePage_ == kMacRoman) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(token.Text());
    for (int32_t i = 0; i < length; ++i) wide[i] = MacRomanToUtf16(bytes[i]);
  }
  if (destinationCodePage_ == kMacRoman) {
    char* out = token.Data();
    for (int32_t i = 0; i < length; ++i) {
      int byte = MacRomanFromUtf16(wide[i]);
      out[i] = byte < 0 ? '?' : static_cast<char>(byte);
    }
    return;
  }
  token.WCharToWin(wide, length, kWindowsLatin);
}

int MatchUtf8Bom(const unsigned char* bytes) {
  static const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
  for (int i = 0; i < 3; ++i) {
    if (bytes[i] != kBom[i]) return bytes[i] - kBom[i];
  }
  return 0;
}
