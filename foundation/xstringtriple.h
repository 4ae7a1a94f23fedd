// A record of three strings: the run state keeps element name, attribute
// name and value in it, the school list key, name and display text. Vectors
// of triples are emptied with XVector::DeleteTriples.
#pragma once

#include "foundation/xstring.h"

class XStringTriple {
 public:
  XStringTriple(const XString& firstText, const XString& secondText, const XString& thirdText);
  // A school-list item: the third string is name + " (" + key + ")".
  XStringTriple(const XString& key, const XString& name);

  XString first;
  XString second;
  XString third;
};
