/*
 * Fills a three-string record; key "K1" with name "Oak" makes the third string "Oak (K1)".
 */
#include "foundation/xstringtriple.h"

XStringTriple::XStringTriple(const XString& firstText, const XString& secondText,
                             const XString& thirdText)
    : first(firstText), second(secondText), third(thirdText) {}

XStringTriple::XStringTriple(const XString& key, const XString& name)
    : first(key), second(name), third(name + XString(" (") + key + XString(")")) {}
