/*
 * Turns free-form database text into the forms the writer needs, keeping no state between calls. A
 * phone number is stripped of punctuation, split from its extension, checked to be all digits,
 * laid out by length and joined with the extension again. Flag reading tries fixed words first and
 * falls back on the same digit check. The two conversions carry text between UTF-16 and
 * single-byte Windows-1252.
 */
#include "writer/texthelpers.h"

#include <cstring>

#include "foundation/xchar.h"
#include "platform/codepage.h"

namespace {

// Index of the first occurrence of marker in text, or -1.
int32_t FindMarker(const XString& text, const char* marker) {
  const char* found = std::strstr(text.Text(), marker);
  return found == nullptr ? -1 : static_cast<int32_t>(found - text.Text());
}

// True for an empty text as well, so callers test the length themselves.
bool AllDigits(const XString& text) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (!XIsDigit(text.Text()[i])) return false;
  }
  return true;
}

// The digits laid out by their count; "" for a count without a layout.
XString LayOutDigits(const XString& digits) {
  const char* d = digits.Text();
  const int32_t n = digits.Length();
  XString out;
  // The precisions cut each group straight out of the one digit string: ten digits 5551234567
  // become "555 123-4567".
  switch (n) {
    case 7:
      out.Format(16, "%.3s-%.4s", d, d + 3);
      break;
    case 8:
    // These counts get no grouping, and separators removed earlier stay away: "1234-5678" ends as
    // "12345678".
    case 9:
      out = digits;
      break;
    case 10:
      out.Format(16, "%.3s %.3s-%.4s", d, d + 3, d + 6);
      break;
    case 11:
      out.Format(20, "+%.1s-%.3s-%.3s-%.4s", d, d + 1, d + 4, d + 7);
      break;
    case 12:
    case 13:
    case 14: {
      // The digits beyond the last ten are the country code.
      const int32_t country = n - 10;
      // With 3531234567890, n is 13 and country 3, giving "+353 123 456-7890". The star precision
      // takes an int, hence the cast.
      out.Format(24, "+%.*s %.3s %.3s-%.4s", static_cast<int>(country), d, d + country,
                 d + country + 3, d + country + 6);
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace

XString FormatPhoneNumber(const XString& text, XString& note) {
  note = "";
  if (text.IsEmpty()) return XString();

  XString copy = text;
  // Done before the marker search, so blanks inside the extension go too and "ext 12" yields "12".
  copy.RemoveChars("() -");

  XString extension;
  int32_t marker = FindMarker(copy, "ext");
  int32_t markerLength = 3;
  if (marker < 0) marker = FindMarker(copy, "Ext");
  if (marker < 0) {
    // Tried last because "ext" contains an x: found first, it would leave "5551234e" as the
    // number.
    marker = FindMarker(copy, "x");
    markerLength = 1;
  }
  if (marker >= 0) {
    // The extension must be copied before the cut drops it. In "5551234ext7x8" the first marker
    // wins, leaving "7x8".
    extension = copy.Mid(marker + markerLength);
    copy.SetLength(marker);
  }

  // The length test also refuses "x12", whose empty number passes AllDigits.
  if (!AllDigits(copy) || copy.Length() < 7 || copy.Length() > 14) {
    note = XString("Phone number: ") + text +
           ", cannot parse into right format.  This means that the phone "
           "number in your database is not in phone number format.";
    // The text already holds its extension; adding it again would double it.
    return text;
  }
  return JoinNonEmpty(LayOutDigits(copy), " x", extension);
}

XString JoinNonEmpty(const XString& head, const XString& separator, const XString& tail) {
  if (head.IsEmpty()) return tail;
  if (tail.IsEmpty()) return head;
  return head + separator + tail;
}

FlagReading ReadFlagText(const XString& text) {
  XString word(text);
  word.Trim();
  for (const char* no : {"", "0", "N", "No", "F", "False"}) {
    if (word.CompareNoCase(no) == 0) return kFlagNo;
  }
  for (const char* yes : {"Y", "Yes", "T", "True"}) {
    if (word.CompareNoCase(yes) == 0) return kFlagYes;
  }
  XString digits(word);
  // Only one leading minus is dropped; a lone "-" stays and fails the digit check.
  if (digits.Length() > 1 && digits.Text()[0] == '-') digits = digits.Mid(1);
  if (digits.IsEmpty() || !AllDigits(digits)) return kNoFlag;
  // Looking for a nonzero digit instead of converting lets a number of any length be read without
  // overflow.
  for (int32_t i = 0; i < digits.Length(); ++i) {
    if (digits.Text()[i] != '0') return kFlagYes;
  }
  return kNoFlag;
}

XString XStringFromQString(const QString& text) {
  XString out;
  // The size counts UTF-16 units, not characters, which matches the buffer handed over.
  out.WCharToWin(reinterpret_cast<const char16_t*>(text.utf16()),
                 static_cast<int32_t>(text.size()));
  return out;
}

QString QStringFromXString(const XString& text) {
  // Written in place: every log line passes here, most of them ASCII.
  QString out(text.Length(), Qt::Uninitialized);
  QChar* units = out.data();
  for (int32_t i = 0; i < text.Length(); ++i) {
    // Where char is signed, 0xE9 would be negative, pass as below 0x80 and miss the code page
    // lookup.
    const unsigned char c = static_cast<unsigned char>(text.Text()[i]);
    // Each byte gives exactly one UTF-16 unit, which is why out can be sized by the byte count.
    units[i] = QChar(c < 0x80 ? static_cast<char16_t>(c) : Win1252ToUtf16(c));
  }
  return out;
}
