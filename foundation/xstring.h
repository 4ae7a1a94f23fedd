// The program's 8-bit string (Windows-1252 text): an explicit length and an
// owned buffer that is always NUL-terminated, also when empty: a short text
// lives in the string itself, a longer one on the heap. Every copy owns its
// own buffer; allocation failure raises XException and leaves the
// previous text in place. Derives from XObject so that vectors of strings can
// be emptied with XVector::DeleteAll.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/xobject.h"

class XString : public XObject {
 public:
  XString();
  XString(const XString& other);
  XString(const char* text);  // null gives ""
  // A copy of the length bytes at text.
  XString(const char* text, int32_t length);
  explicit XString(char c);
  explicit XString(int value);
  explicit XString(int64_t value);
  XString(float value, int decimals);
  XString(double value, int decimals);
  ~XString() override;

  int32_t Length() const { return length_; }
  const char* Text() const { return text_; }
  char* Data() { return text_; }
  operator const char*() const { return text_; }
  bool IsEmpty() const { return length_ == 0; }

  // Discards the contents and makes room for n characters plus the terminator.
  void Alloc(int32_t n);
  // Resizes to n characters, keeping the first min(length, n).
  void SetLength(int32_t n);

  XString& operator=(const char* text);
  XString& operator=(const XString& other);
  XString& operator+=(const char* text);
  XString& operator+=(const XString& other);

  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  bool operator==(const XString& other) const;
  bool operator!=(const XString& other) const { return !(*this == other); }
  int CompareNoCase(const char* text) const;

  XString Left(int32_t n) const;
  XString Mid(int32_t n) const;
  XString Quoted() const;
  XString Lower() const;
  void Insert(int32_t index, const char* text);

  void Upper();
  void Trim();
  void TrimLeft(const char* set);
  void TrimRight(const char* set);
  void RemoveChars(const char* set);
  void RemoveRange(int lo, int hi);
  // Removes every match of the pattern, also one that a removal joins
  // ("aabb" less "ab" is ""), in one pass over the text.
  void RemoveAll(const char* pattern);

  // Index of the first occurrence of c, or the length when absent.
  int32_t Find(char c) const;
  bool IsNumeric() const;

  // Prints by the printf rules into at most size - 1 characters; a longer
  // text is cut. The arguments may point into this string.
  void Format(int32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Converts the text and its terminator to UTF-16 into a caller buffer of
  // the given capacity in wide characters; raises XException
  // "XString::WinToWChar error" (code 122) when it does not fit.
  void WinToWChar(char16_t* buffer, int32_t capacity) const;
  // Replaces the text by the wide text converted through the code page
  // (1252, or 0 for the ANSI code page, which is 1252; 65001 gives UTF-8;
  // any other is taken as 1252); a count of -1 reads up to the wide
  // terminator, a null text gives "". The length is the converted byte count.
  void WCharToWin(const char16_t* wide, int32_t count, uint32_t codePage = 1252);

 private:
  // Texts up to this many bytes need no heap: most values of a run.
  static constexpr int32_t kSmall = 23;

  // Room for length bytes and the terminator that is not the current
  // buffer, so that the current text can still be read while the new one
  // is written: the string's own small buffer when that fits and is free.
  char* Room(size_t length);
  // Takes over a buffer of length + 1 bytes (from Room) and frees the old one.
  void Adopt(char* buffer, int32_t length);
  bool IsSmall() const { return text_ == small_; }
  // The bytes the buffer holds before its terminator.
  int32_t Capacity() const { return IsSmall() ? kSmall : capacity_; }
  // The room an append to length bytes grows the buffer to.
  int32_t GrownCapacity(int32_t length) const;

  int32_t length_ = 0;
  int32_t capacity_ = 0;  // of a heap buffer; the small one holds kSmall
  char* text_ = nullptr;
  char small_[kSmall + 1];
};

XString operator+(const XString& a, const XString& b);

// Comparator for XVector elements that begin with an XString: strcmp order of
// signed bytes, the difference of the first differing bytes.
int CompareXStrings(const void* a, const void* b);

bool IsAllDigits(const char* text);
bool IsDecimalNumber(const char* text);
int CompareNoCase(const char* a, const char* b);
// 0 as soon as the token is exhausted, so a prefix of the name matches.
int CompareNoCasePrefix(const char* token, const char* name);
// Prints value with "%.<decimals>f" into the caller's buffer of
// kFixedTextSize bytes (a longer text is cut).
constexpr size_t kFixedTextSize = 64;
void FormatFixed(double value, int decimals, char* buffer);
// Same into a buffer of the given size.
void FormatFixed(double value, int decimals, char* buffer, size_t size);
// Decimal text of the value into a buffer of at least 21 bytes.
void Int64ToText(int64_t value, char* buffer);
