// Text helpers of the writer: the phone-number layout the importer expects,
// joining two optional texts, reading a text as a flag, and the conversions
// between Qt strings and the program's Windows-1252 XString at the framework
// seam.
#pragma once

#include <QString>

#include "foundation/xstring.h"

// Lays the digits of a phone number out by their count and keeps an
// extension (after "ext", "Ext" or "x") as " x" + extension. A text that
// is not 7 to 14 digits (once '(', ')', blanks and '-' are dropped) comes
// back unchanged, and note receives the reason; otherwise note is "".
XString FormatPhoneNumber(const XString& text, XString& note);

// head + separator + tail when both are non-empty, otherwise whichever is
// non-empty ("" when both are empty).
XString JoinNonEmpty(const XString& head, const XString& separator, const XString& tail);

// How a text reads as a flag, any case and blanks around ignored: kFlagNo
// for "", "0", "N", "No", "F" and "False"; kFlagYes for "Y", "Yes", "T",
// "True" and a whole number other than 0 ("-1" included); kNoFlag for any
// other text, such as a name.
enum FlagReading { kFlagNo, kFlagYes, kNoFlag };
FlagReading ReadFlagText(const XString& text);

// The Windows-1252 bytes of a Qt string; a character the code page lacks
// becomes its nearest letter, or '?' when it has none.
XString XStringFromQString(const QString& text);
// The Qt string of Windows-1252 text.
QString QStringFromXString(const XString& text);
