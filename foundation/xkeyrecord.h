// Base of list records that are looked up by a key text: the key is the
// record's first member, right after its virtual-table pointer, which is what
// CompareRecordKey relies on. Derive records from it by single inheritance.
#pragma once

#include "foundation/xobject.h"
#include "foundation/xstring.h"

class XKeyRecord : public XObject {
 public:
  XKeyRecord() = default;
  explicit XKeyRecord(const XString& key) : key_(key) {}

  const XString& Key() const { return key_; }
  void SetKey(const XString& key) { key_ = key; }

 protected:
  XString key_;
};
