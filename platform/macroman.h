// The Mac Roman code page (10000) beside the program's Windows-1252: the
// two halves of the conversion the text-file reader can be set to make.
#pragma once

// The UTF-16 unit of a Mac Roman byte; the lower half is ASCII.
char16_t MacRomanToUtf16(unsigned char c);

// The Mac Roman byte of a UTF-16 unit, or -1 when the code page has none.
int MacRomanFromUtf16(char16_t unit);
