// A record of two strings, a key and its value: the engine's lookup lists
// and the relationship table of the data-access layer hold them. The key is
// the record's XString base, so a sorted vector of pairs is ordered and
// searched with CompareXStrings and a plain XString serves as probe.
// Vectors of pairs are emptied with DeletePairs.
#pragma once

#include "foundation/xstring.h"

class XVector;

class XStringPair : public XString {
 public:
  // Both texts are copied.
  XStringPair(const XString& key, const XString& valueText);

  const XString& Key() const { return *this; }

  XString value;
};

// Deletes every XStringPair of the vector and empties it; the vector object
// stays. A null vector does nothing.
void DeletePairs(XVector* vector);
