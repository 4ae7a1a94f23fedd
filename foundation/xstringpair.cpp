#include "foundation/xstringpair.h"

#include "foundation/xvector.h"

XStringPair::XStringPair(const XString& key, const XString& valueText)
    : XString(key), value(valueText) {}

void DeletePairs(XVector* vector) {
  if (!vector) return;
  // A pair is an XObject by single inheritance, so the virtual destructor
  // reached through DeleteAll frees the whole record.
  vector->DeleteAll();
}
