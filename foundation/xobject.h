// Common base of objects that an XVector may delete for its owner
// (XVector::DeleteAll): the one thing it offers is the virtual destructor.
#pragma once

class XObject {
 public:
  XObject() = default;
  XObject(const XObject&) = default;
  XObject& operator=(const XObject&) = default;
  virtual ~XObject() = default;
};
