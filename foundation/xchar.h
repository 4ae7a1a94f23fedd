// Character classes and case mapping for 8-bit text, ASCII only: whatever the
// user's locale, bytes 128 to 255 are never digits, spaces or letters and
// are left unchanged by the case mapping.
#pragma once

inline bool XIsDigit(char c) { return c >= '0' && c <= '9'; }

// Blank, TAB, LF, VT, FF and CR.
inline bool XIsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool XIsUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool XIsLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool XIsAlpha(char c) { return XIsUpper(c) || XIsLower(c); }
inline bool XIsAlnum(char c) { return XIsAlpha(c) || XIsDigit(c); }

inline char XToUpper(char c) { return XIsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
inline char XToLower(char c) { return XIsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
