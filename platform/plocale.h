// The C library's locale of the program, made independent of the caller's.
#pragma once

// Puts numbers in the C form ('.' decimal point) and, when the caller's
// character set is not UTF-8 (no LANG, LANG=C), multibyte text in UTF-8
// (C.UTF-8), for the process and pinned for the calling thread: ODBC
// drivers convert texts through the C library, and a driver that resets
// LC_CTYPE from the environment while it connects cannot undo it there.
// Called once at start, before the first ODBC call, from the thread that
// makes the ODBC calls; later calls change nothing. False when no UTF-8
// locale could be had.
bool UseUtf8TextLocale();
