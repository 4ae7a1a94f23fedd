/*
 * Implements an owned, NUL-terminated byte string that keeps short text inside the object and
 * longer text in a malloc block. An edit that needs another buffer gets it from Room or NewBuffer,
 * fills it while the old text is still readable, and hands it to Adopt, which frees the old block.
 * Appends grow the buffer by half through GrownCapacity; trims and removals move the bytes to keep
 * to the front and finish with SetLength. The comparisons and digit tests on plain C strings take
 * a null pointer as an empty text.
 */
#include "foundation/xstring.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/xchar.h"
#include "foundation/xexception.h"
#include "platform/codepage.h"

namespace {

// One below INT32_MAX, so that length + 1, the size with the terminator, still fits an int32_t.
const int32_t kMaxLength = INT32_MAX - 1;

// The block has one byte more than length for the terminator, which the caller writes. It comes
// from malloc because such blocks are later passed to realloc and free.
char* NewBuffer(size_t length) {
  char* buffer = static_cast<char*>(std::malloc(length + 1));
  if (!buffer) throw XException("Failed to allocate memory.", 0);
  return buffer;
}

// The test is made on the size_t, before the cast could turn a large length into a negative one.
int32_t CheckedLength(size_t length) {
  if (length > static_cast<size_t>(kMaxLength)) throw XException("Failed to allocate memory.", 0);
  return static_cast<int32_t>(length);
}

// Whether p points into the n bytes at begin (the terminator included), so
// that an edit of the buffer would also change the argument.
bool PointsInto(const char* p, const char* begin, int32_t n) {
  // Compared as integers, since C++ leaves the order of pointers into unrelated buffers
  // unspecified.
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = reinterpret_cast<uintptr_t>(begin);
  return begin && at >= start && at <= start + static_cast<uintptr_t>(n);
}

// setLength leaves out the set's own terminator, so a NUL byte in the text does not count as a
// member, as it would with strchr.
bool InSet(char c, const char* set, size_t setLength) {
  return std::memchr(set, c, setLength) != nullptr;
}

// Windows error code for a buffer too small for the conversion.
const int32_t kInsufficientBuffer = 122;

}  // namespace

// ---- construction ---------------------------------------------------------

XString::XString() : XString("", 0) {}

// Copies by length_, so NUL bytes inside the text survive. text_ starts as null, which makes Room
// see small_ as free.
XString::XString(const XString& other) : XObject(other), length_(0), text_(nullptr) {
  char* buffer = Room(static_cast<size_t>(other.length_));
  std::memcpy(buffer, other.text_, static_cast<size_t>(other.length_) + 1);
  text_ = buffer;
  length_ = other.length_;
  capacity_ = other.length_;
}

XString::XString(const char* text)
    : XString(text ? text : "", CheckedLength(text ? std::strlen(text) : 0)) {}

// Copies exactly length bytes, NUL bytes among them; length must not be negative and text must
// have that many bytes to read.
XString::XString(const char* text, int32_t length) {
  char* buffer = Room(static_cast<size_t>(length));
  std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = 0;
  text_ = buffer;
  length_ = length;
  capacity_ = length;
}

XString::XString(char c) : XString(&c, 1) {}

// text_ is still null here, so the assignment takes a buffer from Room and Adopt has nothing to
// free. The longest value, -2147483648, needs 11 characters and the terminator.
XString::XString(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  *this = XString(digits);
}

XString::XString(int64_t value) {
  char digits[24];
  Int64ToText(value, digits);
  *this = XString(digits);
}

XString::XString(float value, int decimals) : XString(static_cast<double>(value), decimals) {}

// Printed twice: the first snprintf stores nothing and returns the length, for 1e40 with 2
// decimals 41 + 1 + 2 = 44, and the second fills a buffer of that size plus the terminator.
XString::XString(double value, int decimals) {
  int needed = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (needed < 0) needed = 0;
  char* buffer = Room(static_cast<size_t>(needed));
  FormatFixed(value, decimals, buffer, static_cast<size_t>(needed) + 1);
  text_ = buffer;
  length_ = static_cast<int32_t>(std::strlen(buffer));
  capacity_ = needed;
}

XString::~XString() {
  // small_ is part of the object and must not reach free.
  if (!IsSmall()) std::free(text_);
  text_ = nullptr;
  length_ = 0;
}

// ---- buffer management ----------------------------------------------------

char* XString::Room(size_t length) {
  // small_ is free while the text lives elsewhere. A short text replaced through Room while it
  // sits in small_ moves to the heap, so IsSmall tells where the text is, not how long it is.
  if (length <= static_cast<size_t>(kSmall) && !IsSmall()) return small_;
  return NewBuffer(length);
}

// Call this after the new buffer is filled, since the old heap text is gone afterwards. capacity_
// is set for small_ too, where Capacity() ignores it.
void XString::Adopt(char* buffer, int32_t length) {
  if (!IsSmall()) std::free(text_);
  text_ = buffer;
  length_ = length;
  capacity_ = length;
}

// From the 23 bytes of the small buffer the first growth gives 23 + 11 = 34, then 51, then 76. A
// longer request is met exactly, and the first test keeps room + step from overflowing.
int32_t XString::GrownCapacity(int32_t length) const {
  const int32_t room = Capacity();
  // Half as much again each time: a text built a character at a time costs
  // a few dozen copies, not one per character.
  const int32_t step = room / 2;
  return room <= kMaxLength - step && room + step > length ? room + step : length;
}

// The n bytes before the terminator are left unset for the caller to fill. A heap string that asks
// for 23 bytes or fewer returns to small_ here, and Adopt frees its block.
void XString::Alloc(int32_t n) {
  if (n < 0) n = 0;
  // The old text is dropped, so even the small buffer in use will do.
  char* buffer = n <= kSmall ? small_ : NewBuffer(static_cast<size_t>(n));
  buffer[n] = 0;
  if (buffer == small_ && IsSmall()) {
    length_ = n;
    return;
  }
  Adopt(buffer, n);
}

// Bytes gained by growing are not set. A heap text stays on the heap however short it becomes; a
// cut goes through realloc to give the rest back.
void XString::SetLength(int32_t n) {
  if (n < 0) n = 0;
  if (IsSmall()) {
    if (n > kSmall) {
      char* grown = NewBuffer(static_cast<size_t>(n));
      std::memcpy(grown, small_, static_cast<size_t>(length_));
      text_ = grown;
      capacity_ = n;
    }
    length_ = n;
    text_[n] = 0;
    return;
  }
  // Uses up spare room, such as operator+= leaves behind, without a call to realloc.
  if (n > length_ && n <= capacity_) {
    length_ = n;
    text_[n] = 0;
    return;
  }
  // A failed realloc leaves the old block as it was, so text_ and length_ still describe a valid
  // string when the exception goes out.
  char* resized = static_cast<char*>(std::realloc(text_, static_cast<size_t>(n) + 1));
  if (!resized) {
    // A refused shrink leaves a buffer that is merely larger than needed.
    if (n > length_) throw XException("Failed to reallocate memory.", 0);
  } else {
    text_ = resized;
    capacity_ = n;
  }
  length_ = n;
  text_[n] = 0;
}

// ---- assignment and concatenation -----------------------------------------

XString& XString::operator=(const char* text) {
  if (!text) text = "";
  if (text == text_ || (!*text && length_ == 0 && text_)) return *this;
  int32_t length = CheckedLength(std::strlen(text));
  // A buffer that holds the text already is kept: a record refilled value
  // by value, row after row, would otherwise allocate for every value. Moved,
  // since text may point into it.
  if (text_ && length <= Capacity()) {
    // The terminator moves along: assigning "hello world" its own tail at offset 6 moves six
    // bytes, "world" and the NUL, to the front.
    std::memmove(text_, text, static_cast<size_t>(length) + 1);
    length_ = length;
    return *this;
  }
  // Copied before the old buffer goes, so text may point into it.
  char* buffer = Room(static_cast<size_t>(length));
  std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
  Adopt(buffer, length);
  return *this;
}

XString& XString::operator=(const XString& other) {
  if (&other == this) return *this;
  // text_ is null when a number constructor calls this. Capacity() is 0 then, so without the first
  // test an empty text would be copied to a null pointer.
  if (text_ && other.length_ <= Capacity()) {
    std::memcpy(text_, other.text_, static_cast<size_t>(other.length_) + 1);
    length_ = other.length_;
    return *this;
  }
  char* buffer = Room(static_cast<size_t>(other.length_));
  std::memcpy(buffer, other.text_, static_cast<size_t>(other.length_) + 1);
  Adopt(buffer, other.length_);
  return *this;
}

// The length is measured first and the terminator written last, because appending a string's own
// tail overwrites the old terminator: "abcdabcd" plus its tail at 6 puts "cd" at 8 and 9.
XString& XString::operator+=(const char* text) {
  if (!text || !*text) return *this;
  size_t add = std::strlen(text);
  int32_t length = CheckedLength(static_cast<size_t>(length_) + add);
  bool inside = PointsInto(text, text_, length_);
  // Taken before realloc, which may move the block and leave text pointing at freed memory; the
  // offset then finds the same byte in the new block.
  size_t offset = inside ? static_cast<size_t>(text - text_) : 0;
  char* grown = text_;
  if (length > Capacity()) {
    const int32_t capacity = GrownCapacity(length);
    if (IsSmall()) {
      // The small buffer stays as it is, so text may still point into it.
      grown = NewBuffer(static_cast<size_t>(capacity));
      std::memcpy(grown, small_, static_cast<size_t>(length_));
    } else {
      grown = static_cast<char*>(std::realloc(text_, static_cast<size_t>(capacity) + 1));
      if (!grown) throw XException("Failed to reallocate memory.", 0);
      if (inside) text = grown + offset;
    }
    capacity_ = capacity;
  }
  std::memmove(grown + length_, text, add);
  grown[length] = 0;
  text_ = grown;
  length_ = length;
  return *this;
}

// Goes through the C string form, so bytes behind a NUL in other are not appended, whereas
// operator+ copies by length.
XString& XString::operator+=(const XString& other) {
  if (&other == this) {
    XString copy(other);
    return *this += copy.text_;
  }
  return *this += other.text_;
}

XString operator+(const XString& a, const XString& b) {
  XString sum;
  // Alloc has already placed the terminator, so the two copies fill just the bytes before it.
  sum.Alloc(a.Length() + b.Length());
  std::memcpy(sum.Data(), a.Text(), static_cast<size_t>(a.Length()));
  std::memcpy(sum.Data() + a.Length(), b.Text(), static_cast<size_t>(b.Length()));
  return sum;
}

// ---- comparison -----------------------------------------------------------

bool XString::operator==(const char* text) const {
  return std::strcmp(text_, text ? text : "") == 0;
}

bool XString::operator!=(const char* text) const { return !(*this == text); }

// Equality is decided up to the first NUL byte; length_ plays no part.
bool XString::operator==(const XString& other) const {
  return std::strcmp(text_, other.text_) == 0;
}

int XString::CompareNoCase(const char* text) const { return ::CompareNoCase(text_, text); }

// Signed bytes put 0x80 to 0xFF before ASCII: 0xE9 is -23, so against 'A' (65) the result is -88.
// When one text is a prefix of the other, its 0 is subtracted from or by the next byte.
int CompareXStrings(const void* a, const void* b) {
  const signed char* x =
      reinterpret_cast<const signed char*>(static_cast<const XString*>(a)->Text());
  const signed char* y =
      reinterpret_cast<const signed char*>(static_cast<const XString*>(b)->Text());
  while (*x && *x == *y) ++x, ++y;
  return *x - *y;
}

// Bytes are compared unsigned, unlike in CompareXStrings, so 0xE9 sorts after 'Z'. "ab" against
// "abc" returns 0 - 'C' = -67.
int CompareNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    int d = static_cast<unsigned char>(XToUpper(*a)) - static_cast<unsigned char>(XToUpper(*b));
    if (d != 0 || !*a) return d;
  }
}

// A name that ends before the token differs at its NUL, so the loop does not run past it. "janx"
// against "January" stops at 'X' - 'U' = 3.
int CompareNoCasePrefix(const char* token, const char* name) {
  if (!token) token = "";
  if (!name) name = "";
  for (; *token; ++token, ++name) {
    int d =
        static_cast<unsigned char>(XToUpper(*token)) - static_cast<unsigned char>(XToUpper(*name));
    if (d != 0) return d;
  }
  return 0;
}

// ---- copies of parts ------------------------------------------------------

XString XString::Left(int32_t n) const {
  if (n >= length_) return *this;
  return XString(text_, n < 0 ? 0 : n);
}

XString XString::Mid(int32_t n) const {
  // The unsigned comparison covers both ends: -1 becomes 4294967295 and gives "" just as n equal
  // to the length does.
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(length_)) return XString();
  return XString(text_ + n, length_ - n);
}

XString XString::Quoted() const {
  XString quoted;
  // Room for both quotes. Quotes inside the text are copied as they are, not doubled.
  quoted.Alloc(length_ + 2);
  quoted.text_[0] = '"';
  std::memcpy(quoted.text_ + 1, text_, static_cast<size_t>(length_));
  quoted.text_[length_ + 1] = '"';
  return quoted;
}

XString XString::Lower() const {
  XString lower(*this);
  for (int32_t i = 0; i < lower.length_; ++i) lower.text_[i] = XToLower(lower.text_[i]);
  return lower;
}

// Built in a second buffer, so text may point into this string. Inserting "07:05!" into itself at
// 2 joins "07", "07:05!" and ":05!"; the last copy brings the terminator.
void XString::Insert(int32_t index, const char* text) {
  if (!text || !*text) return;
  if (index < 0) index = 0;
  if (index > length_) index = length_;
  size_t add = std::strlen(text);
  int32_t length = CheckedLength(static_cast<size_t>(length_) + add);
  char* buffer = Room(static_cast<size_t>(length));
  std::memcpy(buffer, text_, static_cast<size_t>(index));
  std::memcpy(buffer + index, text, add);
  std::memcpy(buffer + index + add, text_ + index, static_cast<size_t>(length_ - index) + 1);
  Adopt(buffer, length);
}

// ---- in-place edits -------------------------------------------------------

void XString::Upper() {
  for (int32_t i = 0; i < length_; ++i) text_[i] = XToUpper(text_[i]);
}

void XString::Trim() {
  int32_t start = 0;
  while (start < length_ && XIsSpace(text_[start])) ++start;
  int32_t end = length_;
  while (end > start && XIsSpace(text_[end - 1])) --end;
  if (start == 0 && end == length_) return;
  // The move comes before SetLength, which would otherwise cut off bytes still to be kept. For "
  // ab " start is 1 and end is 3, so two bytes go to the front.
  std::memmove(text_, text_ + start, static_cast<size_t>(end - start));
  SetLength(end - start);
}

void XString::TrimLeft(const char* set) {
  if (!set) return;
  std::string chars(set);
  int32_t start = 0;
  while (start < length_ && InSet(text_[start], chars.data(), chars.size())) ++start;
  if (start == 0) return;
  std::memmove(text_, text_ + start, static_cast<size_t>(length_ - start));
  SetLength(length_ - start);
}

// The set needs no copy even when it is part of this text, because the scan is finished before
// SetLength writes anything.
void XString::TrimRight(const char* set) {
  if (!set) return;
  size_t setLength = std::strlen(set);
  int32_t end = length_;
  while (end > 0 && InSet(text_[end - 1], set, setLength)) --end;
  if (end != length_) SetLength(end);
}

void XString::RemoveChars(const char* set) {
  if (!set) return;
  std::string chars(set);  // the set may be part of this text
  // kept does not run ahead of i, so each byte is read before its place is overwritten.
  int32_t kept = 0;
  for (int32_t i = 0; i < length_; ++i) {
    if (!InSet(text_[i], chars.data(), chars.size())) text_[kept++] = text_[i];
  }
  if (kept != length_) SetLength(kept);
}

// Both bounds are inclusive and count in signed bytes: 0xE9 is -23, so 0 to 31 spares it and -128
// to -1 removes it. With lo above hi nothing is removed.
void XString::RemoveRange(int lo, int hi) {
  int32_t kept = 0;
  for (int32_t i = 0; i < length_; ++i) {
    int code = static_cast<signed char>(text_[i]);
    if (code < lo || code > hi) text_[kept++] = text_[i];
  }
  if (kept != length_) SetLength(kept);
}

void XString::RemoveAll(const char* pattern) {
  if (!pattern || !*pattern) return;
  std::string copy(pattern);  // the pattern may be part of this text
  const int32_t n = static_cast<int32_t>(copy.size());
  const char last = copy.back();
  // The kept part never holds the pattern, so a match that the byte just
  // kept completes is the leftmost one: removed at once, it leaves what
  // removing and searching again from the start leaves, in one pass.
  int32_t kept = 0;
  for (int32_t i = 0; i < length_; ++i) {
    text_[kept++] = text_[i];
    // The size test keeps the compared window inside the text, and the single byte test spares a
    // memcmp where the ends differ. For "aabb" less "ab", kept goes 1, 2, 3, back to 1, then 2 and
    // 0.
    if (kept >= n && text_[kept - 1] == last &&
        std::memcmp(text_ + kept - n, copy.data(), static_cast<size_t>(n)) == 0) {
      kept -= n;
    }
  }
  if (kept != length_) SetLength(kept);
}

// ---- searches and tests ---------------------------------------------------

int32_t XString::Find(char c) const {
  // An absent c gives length_, so Left(Find(c)) then returns the whole text.
  const void* hit = std::memchr(text_, c, static_cast<size_t>(length_));
  return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - text_) : length_;
}

// An empty text passes; a sign or a decimal point does not.
bool XString::IsNumeric() const {
  for (int32_t i = 0; i < length_; ++i) {
    if (!XIsDigit(text_[i])) return false;
  }
  return true;
}

bool IsAllDigits(const char* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (!XIsDigit(*text)) return false;
  }
  return true;
}

// One point may stand anywhere, so ".5", "5." and a lone "." pass, while a sign, an exponent or a
// second point fails.
bool IsDecimalNumber(const char* text) {
  if (!text) return true;
  bool point = false;
  for (; *text; ++text) {
    if (*text == '.' && !point) {
      point = true;
    } else if (!XIsDigit(*text)) {
      return false;
    }
  }
  return true;
}

// ---- formatting and conversion --------------------------------------------

void XString::Format(int32_t size, const char* format, ...) {
  if (size <= 0 || !format) {
    Alloc(0);
    return;
  }
  // Printed into a new buffer so that the arguments may be this string.
  char* buffer = NewBuffer(static_cast<size_t>(size) - 1);
  va_list args;
  va_start(args, format);
  int printed = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
  va_end(args);
  if (printed < 0) printed = 0;
  // vsnprintf returns the length of the uncut text: "abcdef" with size 4 gives 6, brought down
  // here to the 3 characters stored.
  if (printed > size - 1) printed = size - 1;
  buffer[printed] = 0;
  if (char* shrunk = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(printed) + 1))) {
    buffer = shrunk;
  }
  Adopt(buffer, printed);
}

void XString::WinToWChar(char16_t* buffer, int32_t capacity) const {
  // A Windows-1252 byte becomes one UTF-16 unit, so length_ + 1 units hold the text and its
  // terminator.
  if (!buffer || capacity < length_ + 1) {
    throw XException("XString::WinToWChar error", kInsufficientBuffer);
  }
  std::u16string wide = Win1252ToUtf16(text_, static_cast<size_t>(length_));
  std::memcpy(buffer, wide.data(), wide.size() * sizeof(char16_t));
  buffer[wide.size()] = 0;
}

// The conversion ends in a separate std::string before this string's buffer is touched, so wide is
// fully read first. A count of 0 gives an empty text.
void XString::WCharToWin(const char16_t* wide, int32_t count, uint32_t codePage) {
  if (!wide || count < -1) {
    *this = "";
    return;
  }
  size_t n = 0;
  if (count == -1) {
    while (wide[n]) ++n;
  } else {
    n = static_cast<size_t>(count);
  }
  const uint32_t kUtf8 = 65001;
  std::string bytes = codePage == kUtf8 ? Utf16ToUtf8(wide, n) : Utf16ToWin1252(wide, n);
  int32_t length = CheckedLength(bytes.size());
  char* buffer = Room(bytes.size());
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[length] = 0;
  Adopt(buffer, length);
}

void FormatFixed(double value, int decimals, char* buffer) {
  FormatFixed(value, decimals, buffer, kFixedTextSize);
}

void FormatFixed(double value, int decimals, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  std::snprintf(buffer, size, "%.*f", decimals, value);
}

// The longest case is -9223372036854775808, 20 characters and the terminator.
void Int64ToText(int64_t value, char* buffer) {
  std::snprintf(buffer, 21, "%lld", static_cast<long long>(value));
}
