// Scrambles a password as the front end does, for the tests of its decoding:
// each character's code-page byte becomes two characters of the alphabet.
#pragma once

#include <QString>

#include "framework/appbase.h"
#include "platform/codepage.h"

inline QString ScrambleForTest(const QString& plain) {
  const QString alphabet = ScrambleAlphabet();
  QString out;
  for (QChar c : plain) {
    const int byte = Win1252FromCodePoint(c.unicode());
    const int code = byte < 0 ? '?' : byte;
    out += alphabet.at(code / 16);
    out += alphabet.at(code % 16);
  }
  return out;
}
