#include "engine/xstringitem.h"

#include "foundation/xvector.h"

XStringItem::XStringItem(const XString& text, void* itemData) : XString(text), data(itemData) {}

int CompareKeyText(const void* a, const void* b) { return CompareXStrings(a, b); }

void DeleteItems(XVector* vector) {
  if (!vector) return;
  // An item is an XObject by single inheritance, so the virtual destructor
  // reached through DeleteAll frees the whole record and leaves its data.
  vector->DeleteAll();
}
