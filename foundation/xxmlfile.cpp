#include "foundation/xxmlfile.h"

#include <cstring>
#include <string>

#include "foundation/xexception.h"
#include "platform/codepage.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of the reference that starts at text (just after the '&')
// and its length up to and including the ';', or -1 when it is none we know.
// A number past Unicode's last code point reads as one past it, so that it
// is refused as a character without a byte.
long Reference(const char* text, int32_t available, int32_t& length) {
  struct Named {
    const char* name;
    char byte;
  };
  static const Named kNamed[] = {{"amp;", '&'}, {"quot;", '"'}, {"lt;", '<'}, {"gt;", '>'}};
  for (const Named& n : kNamed) {
    int32_t size = static_cast<int32_t>(std::strlen(n.name));
    if (size <= available && std::strncmp(text, n.name, static_cast<size_t>(size)) == 0) {
      length = size;
      return static_cast<unsigned char>(n.byte);
    }
  }
  const long kPastUnicode = 0x110000;
  if (available < 3 || text[0] != '#') return -1;
  bool hex = text[1] == 'x' || text[1] == 'X';
  int32_t i = hex ? 2 : 1;
  int32_t firstDigit = i;
  long value = 0;
  for (; i < available && text[i] != ';'; ++i) {
    int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) return -1;
    value = value * (hex ? 16 : 10) + digit;
    if (value > kPastUnicode) value = kPastUnicode;
  }
  if (i == firstDigit || i == available) return -1;
  length = i + 1;
  return value;
}

// Resolves references in place; anything that is not one stays as it is. A
// reference to a character that Windows-1252 cannot hold, or to NUL, raises:
// dropped or replaced, it would name another folder or another value than
// the one written, so the file is reported instead.
void Unescape(XString& text, const XPath& file) {
  if (text.Find('&') == text.Length()) return;
  char* bytes = text.Data();
  int32_t length = text.Length();
  int32_t kept = 0;
  for (int32_t i = 0; i < length;) {
    int32_t size = 0;
    long point = bytes[i] == '&' ? Reference(bytes + i + 1, length - i - 1, size) : -1;
    if (point < 0) {
      bytes[kept++] = bytes[i++];
      continue;
    }
    // The reference as a message shows it: a long one cut.
    const int shown = size < 24 ? size + 1 : 24;
    const char* more = size < 24 ? "" : "...";
    // A NUL would end the value there for every reader of it.
    if (point == 0) {
      ThrowError(0,
                 "Character reference %.*s%s names the null character, which no value can hold: %s",
                 shown, bytes + i, more, file.Text());
    }
    int byte = Win1252FromCodePoint(static_cast<char32_t>(point));
    if (byte < 0) {
      ThrowError(0, "Character reference %.*s%s names a character without a Windows-1252 code: %s",
                 shown, bytes + i, more, file.Text());
    }
    bytes[kept++] = static_cast<char>(byte);
    i += 1 + size;
  }
  text.SetLength(kept);
}

XString Escape(const char* text) {
  std::string escaped;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      default: {
        // The reader drops control bytes and 0xFF, so they travel as references.
        const unsigned char byte = static_cast<unsigned char>(*p);
        if ((byte < 0x20 && byte != '\t') || byte == 0xFF) {
          escaped += "&#" + std::to_string(byte) + ";";
        } else {
          escaped += *p;
        }
        break;
      }
    }
  }
  return XString(escaped.c_str());
}

}  // namespace

XXmlFile::XXmlFile() : file_(new XTextFile(' ', "\"", "\"", "")) {}

XXmlFile::~XXmlFile() { file_->Close(); }

bool XXmlFile::OpenRoot(const XPath& path, const char* rootName) {
  file_->OpenRead(path);
  return ReadRoot(rootName);
}

bool XXmlFile::OpenRootUtf8(const char* utf8Path, const char* rootName) {
  file_->OpenReadUtf8(utf8Path);
  return ReadRoot(rootName);
}

bool XXmlFile::ReadRoot(const char* rootName) {
  if (!rootName || !*rootName) return true;
  XString tag;
  if (!ReadTag(tag)) return false;
  file_->SkipRestOfLine();
  return tag == rootName;
}

bool XXmlFile::ReadTag(XString& name) {
  XString skipped;
  char terminator = 0;
  for (;;) {
    if (!file_->ReadToken("<", skipped, terminator)) return false;
    char next = file_->PeekChar();
    if (next != '/' && next != '?') break;
    file_->SkipRestOfLine();
  }
  return file_->ReadToken(" >", name, terminator);
}

bool XXmlFile::ReadAttribute(XString& name, XString& value) {
  char next = file_->PeekChar();
  if (next == '/' || next == '>') return false;
  char terminator = 0;
  if (!file_->ReadToken("=", name, terminator)) return false;
  if (!file_->ReadToken(" />", value, terminator)) return false;
  // The reader drops control characters, so references are resolved only
  // once the token is complete.
  Unescape(name, file_->Path());
  Unescape(value, file_->Path());
  return true;
}

void XXmlFile::WriteStartTag(const XPath& path, const char* tag) {
  file_->Open(path, XFile::kWrite);
  WriteStartTag(tag);
}

void XXmlFile::WriteStartTag(const char* tag) {
  file_->WriteString("<");
  file_->WriteString(tag);
  file_->WriteString(">");
  file_->WriteLineEnd();
}

void XXmlFile::WriteTagOpen(const char* tag) {
  file_->WriteString("<");
  file_->WriteString(tag);
}

void XXmlFile::WriteAttribute(const char* name, const char* value) {
  file_->WriteString(" ");
  file_->WriteString(Escape(name));
  file_->WriteString("=\"");
  file_->WriteString(Escape(value));
  file_->WriteString("\"");
}

void XXmlFile::WriteEndTag(const char* tag) {
  file_->WriteString("</");
  file_->WriteString(tag);
  file_->WriteString(">");
  file_->WriteLineEnd();
}
