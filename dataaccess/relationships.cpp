#include <algorithm>
#include <cstring>
#include <initializer_list>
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

// Where the next ';' from pos on stands, or the end of the text.
size_t PairEnd(const std::string& text, size_t pos) {
  const size_t semicolon = text.find(';', pos);
  return semicolon == std::string::npos ? text.size() : semicolon;
}

// The end (one past) of the value that starts at begin. A bare value ends
// at the next ';'. A quoted or braced value ends at its closing mark (a
// doubled mark standing for itself), and whatever follows it up to the next
// ';' goes with it; one never closed runs to the end of the string.
size_t ValueEnd(const std::string& text, size_t begin) {
  if (begin >= text.size()) return text.size();
  const char open = text[begin];
  if (open != '"' && open != '\'' && open != '{') return PairEnd(text, begin);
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
  if (i >= text.size()) return text.size();
  return PairEnd(text, i + 1);
}

// Whether the key name (ignoring ASCII case), blanks and '=' stand at pos;
// afterEquals receives the position right after the '=', valueBegin the
// one after the blanks behind it.
bool KeyAt(const std::string& text, size_t pos, const std::string& name, size_t* afterEquals,
           size_t* valueBegin) {
  if (pos + name.size() > text.size()) return false;
  for (size_t k = 0; k < name.size(); ++k) {
    if (XToUpper(text[pos + k]) != XToUpper(name[k])) return false;
  }
  size_t i = pos + name.size();
  while (i < text.size() && IsKeyBlank(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return false;
  *afterEquals = ++i;
  while (i < text.size() && IsKeyBlank(text[i])) ++i;
  *valueBegin = i;
  return true;
}

// Masks the value after each key of one of the names (see MaskPassword);
// with quotedOnly, only values that begin with a double quote. True when a
// key was found.
bool MaskValues(XString& connectionString, std::initializer_list<std::string> names,
                bool quotedOnly, const XString& password) {
  const std::string known(password.Text(), static_cast<size_t>(password.Length()));
  std::string text(connectionString.Text(), static_cast<size_t>(connectionString.Length()));
  bool found = false;
  size_t pairStart = 0;
  while (pairStart <= text.size()) {
    size_t pos = pairStart;
    while (pos < text.size() && IsKeyBlank(text[pos])) ++pos;
    size_t afterEquals = 0;
    size_t valueBegin = 0;
    bool atKey = false;
    for (const std::string& name : names) {
      atKey = atKey || KeyAt(text, pos, name, &afterEquals, &valueBegin);
    }
    if (atKey && (!quotedOnly || (valueBegin < text.size() && text[valueBegin] == '"'))) {
      found = true;
      size_t maskBegin = valueBegin;
      size_t maskEnd = ValueEnd(text, valueBegin);
      // The string was built with the password inserted as it is, and a
      // ';' or '=' in it ends no value: where the value starts with it
      // (blanks it begins with included), the mask takes all of it.
      for (const size_t at : {afterEquals, valueBegin}) {
        if (!known.empty() && text.compare(at, known.size(), known) == 0) {
          maskBegin = std::min(maskBegin, at);
          maskEnd = std::max(maskEnd, PairEnd(text, at + known.size()));
        }
      }
      text.replace(maskBegin, maskEnd - maskBegin, kPasswordMask);
      pairStart = maskBegin + std::strlen(kPasswordMask);
    }
    const size_t semicolon = text.find(';', pairStart);
    if (semicolon == std::string::npos) break;
    pairStart = semicolon + 1;
  }
  if (found) connectionString = XString(text.c_str());
  return found;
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

void DataAccessBase::MaskPassword(XString& connectionString, const XString& password) {
  // Keys compare ignoring case, as the connection takes them apart, so
  // these two also stand for "PASSWORD=" and "Pwd=". Both are looked for in
  // one walk: a key inside a password is then never taken for one.
  MaskValues(connectionString, {"Password", "PWD"}, false, password);
}

bool DataAccessBase::MaskPasswordAfter(const char* key, XString& connectionString,
                                       const XString& password) {
  if (!key) return false;
  std::string name = *key ? key : "PWD=";
  if (!name.empty() && name.back() == '=') name.pop_back();
  if (name.empty()) return false;
  // The empty key: PWD=" only.
  return MaskValues(connectionString, {name}, !*key, password);
}
