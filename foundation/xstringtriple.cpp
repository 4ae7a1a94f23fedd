#include "foundation/xstringtriple.h"

XStringTriple::XStringTriple(const XString& first, const XString& second, const XString& third)
    : first(first), second(second), third(third) {}

XStringTriple::XStringTriple(const XString& key, const XString& name)
    : first(key), second(name), third(name + XString(" (") + key + XString(")")) {}
