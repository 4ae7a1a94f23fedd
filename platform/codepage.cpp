#include "platform/codepage.h"

#include <utility>

namespace {

// UTF-16 units of the bytes 0x80 to 0x9F; every other byte is its own code point.
const char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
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

const Composition kOtherCompositions[] = {{'y', 0x308, 0xFF}, {'Y', 0x308, 0x9F},
                                          {'S', 0x30C, 0x8A}, {'s', 0x30C, 0x9A},
                                          {'Z', 0x30C, 0x8E}, {'z', 0x30C, 0x9E}};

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

// The nearest byte of each letter from U+0100 to U+024F and from U+1E00 to
// U+1EFF that the code page lacks: the base letter of its canonical
// decomposition, composed with the first of its marks where the code page has
// that letter ("\xC2" for U+1EA4); for the letters with a stroke, bar or hook
// and no decomposition (U+0141 and the like), the plain letter. '?' where
// there is none, and in the places of the letters that do have a byte.
const char kNearestLatinExtended[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"                                // U+0100
    "GgGgHhHhIiIiIiIiIi??JjKkkLlLlLlL"                                // U+0120
    "lLlNnNnNnnNnOoOoOo??RrRrRrSsSsSs"                                // U+0140
    "??TtTtTtUuUuUuUuUuUuWwYy?ZzZz??s"                                // U+0160
    "bBBb???CcDDDd????F?G???IKkl??NnO"                                // U+0180
    "Oo??Pp?????tTtTUu?VYyZz?????????"                                // U+01A0
    "?????????????AaIiOoUu\xDC\xFC\xDC\xFC\xDC\xFC\xDC\xFC?\xC4\xE4"  // U+01C0
    "Aa\xC6\xE6GgGgKkOoOo??j???Gg??Nn\xC5\xE5\xC6\xE6\xD8\xF8"        // U+01E0
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt??Hh"                                // U+0200
    "Nd??ZzAaEe\xD6\xF6\xD5\xF5OoOoYylntj??ACcLTs"                    // U+0220
    "z??BU?EeJjQqRrYy";                                               // U+0240
const char kNearestLatinAdditional[] =
    "AaBbBbBb\xC7\xE7"
    "DdDdDdDdDd\xC8\xE8\xC9\xE9"
    "EeEeEeFf"                                                  // U+1E00
    "GgHhHhHhHhHhIi\xCF\xEFKkKkKkLlLlLlLlMm"                    // U+1E20
    "MmMmNnNnNnNn\xD5\xF5\xD5\xF5\xD2\xF2\xD3\xF3PpPpRrRrRrRr"  // U+1E40
    "SsSsSs\x8A\x9ASsTtTtTtTtUuUuUu\xDA\xFA\xDC\xFCVvVv"        // U+1E60
    "WwWwWwWwWwXxXxYyZzZzZzhtwy?s??\xDF?"                       // U+1E80
    "AaAa\xC2\xE2\xC2\xE2\xC2\xE2\xC2\xE2\xC2\xE2\xC1\xE1\xC0\xE0"
    "Aa\xC3\xE3"
    "AaEeEeEe\xCA\xEA"  // U+1EA0
    "\xCA\xEA\xCA\xEA\xCA\xEA\xCA\xEAIiIiOoOo\xD4\xF4\xD4\xF4\xD4\xF4\xD4\xF4\xD4\xF4\xD3\xF3\xD2"
    "\xF2Oo"                                               // U+1EC0
    "\xD5\xF5OoUuUu\xDA\xFA\xD9\xF9UuUuUuYyYyYyYy??????";  // U+1EE0

static_assert(sizeof(kNearestLatinExtended) == 0x250 - 0x100 + 1, "one byte per letter");
static_assert(sizeof(kNearestLatinAdditional) == 0x1F00 - 0x1E00 + 1, "one byte per letter");

// The byte of a code point, else the byte of its nearest letter, else -1.
int NearestWin1252(char32_t cp) {
  int byte = Win1252FromCodePoint(cp);
  if (byte < 0) {
    if (cp >= 0x100 && cp < 0x250) {
      byte = static_cast<unsigned char>(kNearestLatinExtended[cp - 0x100]);
    } else if (cp >= 0x1E00 && cp < 0x1F00) {
      byte = static_cast<unsigned char>(kNearestLatinAdditional[cp - 0x1E00]);
    }
    if (byte == '?') byte = -1;
  }
  return byte;
}

bool IsCombiningMark(char32_t cp) {
  return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE20 && cp <= 0xFE2F);
}

bool IsAsciiLetter(int byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Collects the bytes of a text read code point by code point. Texts from the
// file system and the database may arrive decomposed: a letter followed by
// combining marks takes the first mark it composes with where the code page
// has that letter, and every other mark is dropped. A character without a
// byte or a nearest letter becomes '?'.
class Win1252Builder {
 public:
  explicit Win1252Builder(size_t capacity) { out_.reserve(capacity); }

  // An ASCII or Latin-1 character: the hot path of every conversion.
  void AddByte(unsigned char byte) {
    out_.push_back(static_cast<char>(byte));
    base_ = IsAsciiLetter(byte) ? static_cast<char>(byte) : 0;
  }

  // A code point, or -1 for a unit that does not decode.
  void Add(long cp) {
    if (cp < 0) {
      out_.push_back('?');
      base_ = 0;
      return;
    }
    const char32_t point = static_cast<char32_t>(cp);
    if (IsCombiningMark(point)) {
      if (base_ != 0) {
        const int composed = Compose(static_cast<char32_t>(base_), point);
        if (composed >= 0) {
          out_.back() = static_cast<char>(composed);
          base_ = 0;
        }
      }
      return;
    }
    const int byte = NearestWin1252(point);
    if (byte < 0) {
      out_.push_back('?');
      base_ = 0;
      return;
    }
    AddByte(static_cast<unsigned char>(byte));
  }

  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
  char base_ = 0;  // the letter a following mark may still compose with
};

// Reads one code point from UTF-16; an unpaired surrogate gives U+FFFD.
char32_t NextUtf16(const char16_t* wide, size_t count, size_t* i) {
  char32_t unit = wide[(*i)++];
  if (unit >= 0xD800 && unit <= 0xDBFF && *i < count && wide[*i] >= 0xDC00 && wide[*i] <= 0xDFFF) {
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
  Win1252Builder out(count);
  size_t i = 0;
  while (i < count) {
    const char16_t unit = wide[i];
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
      out.AddByte(static_cast<unsigned char>(unit));
      ++i;
    } else {
      out.Add(static_cast<long>(NextUtf16(wide, count, &i)));
    }
  }
  return out.Take();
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
  Win1252Builder out(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.AddByte(lead);
      ++i;
    } else {
      out.Add(NextUtf8(text, &i));
    }
  }
  return out.Take();
}
