#include "platform/codepage.h"

#include <vector>

namespace {

// UTF-16 units of the bytes 0x80 to 0x9F; every other byte is its own code point.
const char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Composition {
  char base;
  char16_t mark;
  unsigned char letter;
};

// Upper-case letters of the Latin-1 half; the lower-case letter of each lies
// 0x20 above it, with its base letter 0x20 above as well.
const Composition kUpperCompositions[] = {
    {'A', 0x300, 0xC0}, {'A', 0x301, 0xC1}, {'A', 0x302, 0xC2}, {'A', 0x303, 0xC3},
    {'A', 0x308, 0xC4}, {'A', 0x30A, 0xC5}, {'C', 0x327, 0xC7}, {'E', 0x300, 0xC8},
    {'E', 0x301, 0xC9}, {'E', 0x302, 0xCA}, {'E', 0x308, 0xCB}, {'I', 0x300, 0xCC},
    {'I', 0x301, 0xCD}, {'I', 0x302, 0xCE}, {'I', 0x308, 0xCF}, {'N', 0x303, 0xD1},
    {'O', 0x300, 0xD2}, {'O', 0x301, 0xD3}, {'O', 0x302, 0xD4}, {'O', 0x303, 0xD5},
    {'O', 0x308, 0xD6}, {'U', 0x300, 0xD9}, {'U', 0x301, 0xDA}, {'U', 0x302, 0xDB},
    {'U', 0x308, 0xDC}, {'Y', 0x301, 0xDD}};

const Composition kOtherCompositions[] = {
    {'y', 0x308, 0xFF}, {'Y', 0x308, 0x9F}, {'S', 0x30C, 0x8A},
    {'s', 0x30C, 0x9A}, {'Z', 0x30C, 0x8E}, {'z', 0x30C, 0x9E}};

// The precomposed byte of base + mark, or -1.
int Compose(char32_t base, char32_t mark) {
  for (const Composition& c : kUpperCompositions) {
    if (c.mark != mark) continue;
    if (base == static_cast<char32_t>(c.base)) return c.letter;
    if (base == static_cast<char32_t>(c.base + 0x20)) return c.letter + 0x20;
  }
  for (const Composition& c : kOtherCompositions) {
    if (c.mark == mark && base == static_cast<char32_t>(c.base)) return c.letter;
  }
  return -1;
}

// Reads one code point from UTF-16; an unpaired surrogate gives U+FFFD.
char32_t NextUtf16(const char16_t* wide, size_t count, size_t* i) {
  char32_t unit = wide[(*i)++];
  if (unit >= 0xD800 && unit <= 0xDBFF && *i < count && wide[*i] >= 0xDC00 &&
      wide[*i] <= 0xDFFF) {
    char32_t low = wide[(*i)++];
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) return 0xFFFD;
  return unit;
}

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads one code point from UTF-8; a byte that does not start a valid,
// shortest-form sequence gives -1 and is consumed alone.
long NextUtf8(const std::string& text, size_t* i) {
  unsigned char lead = static_cast<unsigned char>(text[(*i)++]);
  if (lead < 0x80) return lead;
  size_t extra;
  char32_t cp;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  if (text.size() - *i < extra) return -1;
  for (size_t k = 0; k < extra; ++k) {
    unsigned char next = static_cast<unsigned char>(text[*i + k]);
    if ((next & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *i += extra;
  return static_cast<long>(cp);
}

// Code points (-1 for an undecodable unit) to bytes; a letter followed by a
// combining mark is composed where the code page has the letter, as names
// from the file system may arrive decomposed.
std::string CodePointsToWin1252(const std::vector<long>& points) {
  std::string out;
  out.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    long cp = points[i];
    if (cp < 0) {
      out.push_back('?');
      continue;
    }
    if (i + 1 < points.size() && points[i + 1] >= 0) {
      int composed = Compose(static_cast<char32_t>(cp), static_cast<char32_t>(points[i + 1]));
      if (composed >= 0) {
        out.push_back(static_cast<char>(composed));
        ++i;
        continue;
      }
    }
    int byte = Win1252FromCodePoint(static_cast<char32_t>(cp));
    out.push_back(byte >= 0 ? static_cast<char>(byte) : '?');
  }
  return out;
}

}  // namespace

char16_t Win1252ToUtf16(unsigned char c) {
  return c >= 0x80 && c <= 0x9F ? kHighControls[c - 0x80] : static_cast<char16_t>(c);
}

int Win1252FromCodePoint(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<int>(codePoint);
  }
  for (int k = 0; k < 32; ++k) {
    if (kHighControls[k] == codePoint) return 0x80 + k;
  }
  return -1;
}

std::u16string Win1252ToUtf16(const char* text, size_t length) {
  std::u16string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    out.push_back(Win1252ToUtf16(static_cast<unsigned char>(text[i])));
  }
  return out;
}

std::string Utf16ToWin1252(const char16_t* wide, size_t count) {
  std::vector<long> points;
  points.reserve(count);
  size_t i = 0;
  while (i < count) points.push_back(static_cast<long>(NextUtf16(wide, count, &i)));
  return CodePointsToWin1252(points);
}

std::string Utf16ToUtf8(const char16_t* wide, size_t count) {
  std::string out;
  out.reserve(count);
  size_t i = 0;
  while (i < count) AppendUtf8(&out, NextUtf16(wide, count, &i));
  return out;
}

std::string Win1252ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(&out, Win1252ToUtf16(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToWin1252(const std::string& text) {
  std::vector<long> points;
  points.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) points.push_back(NextUtf8(text, &i));
  return CodePointsToWin1252(points);
}
