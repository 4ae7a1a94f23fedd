// A record of one text and an untyped data pointer that the record does not
// own: the engine's grade-column list keeps a bound source field beside its
// key. The text is the record's XString base, so sorted vectors of items are
// ordered and searched by CompareKeyText with a plain XString as probe.
#pragma once

#include "foundation/xstring.h"

class XVector;

class XStringItem : public XString {
 public:
  // The text is copied; the data is only pointed at.
  XStringItem(const XString& text, void* data);

  const XString& Key() const { return *this; }

  void* data;
};

// Byte comparison (signed, in the manner of strcmp) of the first strings of
// two records.
int CompareKeyText(const void* a, const void* b);

// Deletes every XStringItem of the vector (not what they point at) and
// empties it; the vector object stays. A null vector does nothing.
void DeleteItems(XVector* vector);
