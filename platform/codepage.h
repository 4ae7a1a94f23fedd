// The program's 8-bit code page, Windows-1252, and its conversions to UTF-16
// (char16_t) and UTF-8. Our own text is Windows-1252 throughout; UTF-8 is
// only spoken at the seams to the operating system and to Qt.
#pragma once

#include <cstddef>
#include <string>

// The UTF-16 unit of a Windows-1252 byte. The five bytes that the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 and so on,
// as Windows maps them, so every byte survives a round trip.
char16_t Win1252ToUtf16(unsigned char c);

// The Windows-1252 byte of a Unicode code point, or -1 when it has none.
int Win1252FromCodePoint(char32_t codePoint);

std::u16string Win1252ToUtf16(const char* text, size_t length);

// Converts count UTF-16 units. A character without a byte becomes its nearest
// letter ("\u0141ukasz" gives "Lukasz"); a letter followed by a combining mark
// becomes the precomposed letter where the code page has one, and a mark that
// composes with nothing is dropped. Anything else without a byte (an unpaired
// surrogate, a letter of another script) becomes '?', a surrogate pair
// counting as one character.
std::string Utf16ToWin1252(const char16_t* wide, size_t count);

std::string Utf16ToUtf8(const char16_t* wide, size_t count);

std::string Win1252ToUtf8(const std::string& text);
// Maps and composes as Utf16ToWin1252 does (file names may arrive
// decomposed); each byte that is not valid UTF-8 becomes '?'.
std::string Utf8ToWin1252(const std::string& text);
