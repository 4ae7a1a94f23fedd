#include <cstring>
#include <string>

#include "dataaccess/dataaccessbase.h"
#include "foundation/xchar.h"
#include "foundation/xstringpair.h"

namespace {

struct Relationship {
  const char* keyword;
  const char* category;
};

const Relationship kRelationships[] = {
    {"MOTHER", "Family"},  {"MOM", "Family"},          {"FATHER", "Family"},
    {"DAD", "Family"},     {"BROTHER", "Family"},      {"SISTER", "Family"},
    {"AUNT", "Family"},    {"UNCLE", "Family"},        {"GRANDMOTHER", "Family"},
    {"GRANDMA", "Family"}, {"GRANDFATHER", "Family"},  {"GRANDPA", "Family"},
    {"PARTNER", "Family"}, {"DOCTOR", "Health"},       {"DENTIST", "Health"},
    {"DR", "Health"},      {"EMERGENCY", "Emergency"}, {"GUARDIAN", "Emergency"},
};

// Always the same, so a masked string tells nothing about the password, not
// even its length or whether it was empty.
const char kPasswordMask[] = "********";

bool IsKeyBlank(char c) { return c == ' ' || c == '\t'; }

// The end (one past) of the value that starts at begin. A quoted or braced
// value ends at its closing mark (a doubled mark standing for itself), and
// whatever follows it up to the next ';' goes with it. A bare value may hold
// ';' and '=' itself, since connection strings are built with the password
// inserted as it is, so it runs to the end of the string.
size_t ValueEnd(const std::string& text, size_t begin) {
  if (begin >= text.size()) return text.size();
  const char open = text[begin];
  if (open != '"' && open != '\'' && open != '{') return text.size();
  const char close = open == '{' ? '}' : open;
  size_t i = begin + 1;
  for (; i < text.size(); ++i) {
    if (text[i] != close) continue;
    if (i + 1 < text.size() && text[i + 1] == close) {
      ++i;
      continue;
    }
    break;
  }
  if (i >= text.size()) return text.size();  // never closed: the rest is the value
  const size_t semicolon = text.find(';', i + 1);
  return semicolon == std::string::npos ? text.size() : semicolon;
}

// Whether the key name (ignoring ASCII case), blanks and '=' stand at pos;
// valueBegin receives the position after the '=' and the blanks behind it.
bool KeyAt(const std::string& text, size_t pos, const std::string& name, size_t* valueBegin) {
  if (pos + name.size() > text.size()) return false;
  for (size_t k = 0; k < name.size(); ++k) {
    if (XToUpper(text[pos + k]) != XToUpper(name[k])) return false;
  }
  size_t i = pos + name.size();
  while (i < text.size() && IsKeyBlank(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return false;
  ++i;
  while (i < text.size() && IsKeyBlank(text[i])) ++i;
  *valueBegin = i;
  return true;
}

}  // namespace

void DataAccessBase::InitRelationshipTable() {
  DeletePairs(&relationshipTable_);
  for (const Relationship& entry : kRelationships) {
    XStringPair* pair = new XStringPair(entry.keyword, entry.category);
    try {
      if (relationshipTable_.AddUnique(pair) != pair) delete pair;
    } catch (...) {
      delete pair;
      throw;
    }
  }
}

XString DataAccessBase::ClassifyRelationship(const XString& relationship) {
  XString key(relationship);
  key.Upper();
  key.RemoveAll("'S");
  // Blanks, digits and ASCII punctuation go; letters, control characters
  // and bytes above 127 stay.
  key.RemoveRange(32, 64);
  key.RemoveRange(91, 96);
  key.RemoveRange(123, 126);
  key.RemoveAll("STEP");
  const XStringPair* found = static_cast<const XStringPair*>(relationshipTable_.BinarySearch(&key));
  return found ? found->value : XString("Contact");
}

void DataAccessBase::MaskPassword(XString& connectionString) {
  // Keys compare ignoring case, as the connection takes them apart, so
  // these two also stand for "PASSWORD=" and "Pwd="; both are tried, since
  // a string may name its password more than once.
  static const char* const kKeys[] = {"Password=", "PWD="};
  for (const char* key : kKeys) MaskPasswordAfter(key, connectionString);
}

bool DataAccessBase::MaskPasswordAfter(const char* key, XString& connectionString) {
  if (!key) return false;
  std::string name = *key ? key : "PWD=";
  const bool quotedOnly = !*key;  // the empty key: PWD=" only
  if (!name.empty() && name.back() == '=') name.pop_back();
  if (name.empty()) return false;

  std::string text(connectionString.Text(), static_cast<size_t>(connectionString.Length()));
  bool found = false;
  size_t pairStart = 0;
  while (pairStart <= text.size()) {
    size_t pos = pairStart;
    while (pos < text.size() && IsKeyBlank(text[pos])) ++pos;
    size_t valueBegin = 0;
    if (KeyAt(text, pos, name, &valueBegin) &&
        (!quotedOnly || (valueBegin < text.size() && text[valueBegin] == '"'))) {
      found = true;
      const size_t valueEnd = ValueEnd(text, valueBegin);
      text.replace(valueBegin, valueEnd - valueBegin, kPasswordMask);
      pairStart = valueBegin + std::strlen(kPasswordMask);
    }
    const size_t semicolon = text.find(';', pairStart);
    if (semicolon == std::string::npos) break;
    pairStart = semicolon + 1;
  }
  if (found) connectionString = XString(text.c_str());
  return found;
}
