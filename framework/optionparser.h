// Turns the argument vector into values in storage that the caller owns: one
// positional command word, switches and text options, written in long form
// with two dashes. Problems are reported on the Qt warning channel.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class OptionParser {
 public:
  // Option kinds.
  enum Kind : int32_t {
    kArgument = 0,
    kEnd = 1,  // internal marker, never registered
    kSwitch = 2,
    kRequiredValue = 3,
    kOptionalValue = 4,
    kRepeatable = 5,
    kRepeatableOptional = 6,
  };

  OptionParser(int argc, char** argv);
  ~OptionParser();
  OptionParser(const OptionParser&) = delete;
  OptionParser& operator=(const OptionParser&) = delete;

  // Each registration resets its target: a switch to false, a text to the
  // absent (null) state, a list to empty. The first registration of a name
  // is the one found.
  void addSwitch(const QString& name, bool* target);
  // An option whose value may be left out; it then receives defaultValue.
  void addOption(const QString& name, QString* target, const QString& defaultValue);
  // A password option: no warning ever shows its value, nor the text of the
  // stray arguments after it up to a known option (the tail of an unquoted
  // password with a blank), and while it waits for its value an unknown
  // option is taken as that value.
  void addSecretOption(const QString& name, QString* target, const QString& defaultValue);
  void addRequiredOption(const QString& name, QString* target);
  void addRepeatableOption(const QString& name, QStringList* target);
  void addRepeatableOptionalOption(const QString& name, QStringList* target);
  // The one positional argument, which the parse requires.
  void addArgument(const QString& name, QString* target);

  // True when every argument was understood and the positional argument is
  // present. A bare "--" ends the process with exit code 2.
  bool parse();

  // After parse(): the long names of the options, and the positional
  // argument's, whose value came from an argument that is not UTF-8 (each
  // byte that is not reads as U+FFFD), in the order they were taken.
  QStringList notUtf8Options() const { return notUtf8Options_; }

  // An argument as text, byte for byte: each byte that is not UTF-8 reads as
  // U+FFFD, and a leading U+FEFF is a character of it like any other (read
  // as a byte order mark and dropped, a value would name another folder).
  static QString ArgumentText(const char* bytes);

  // The file-name part of the first argument.
  QString programName() const { return programName_; }

  // How much of an argument holds a password's text.
  enum Secrecy : int32_t { kNoSecret = 0, kSecretAfterEquals = 1, kSecretWhole = 2 };
  // For each argument after the first, what of it a log must not show, read
  // as parse() reads the line but to its end, with no target written, no
  // warning and no exit: the value a password option takes (for
  // "--name=value" the part after the '='), the argument after a bare
  // password option whatever it is, and the tail of an unquoted password
  // with a blank (the arguments after the value up to the next option that
  // is known). A password option in another case or dash spelling, which
  // parse() refuses, counts as the option itself, as does "name=value"
  // without a dash. parse() shows none of these in a warning.
  QList<Secrecy> secretArguments() const;

 private:
  struct Option {
    int32_t kind;
    char shortLetter;  // 0: no one-letter form
    QString longName;
    bool* switchTarget;
    QString* textTarget;
    QStringList* listTarget;
    QString defaultValue;
    bool secret;
  };

  class Pass;  // one run of parse, in the .cpp

  const Option* FindLong(const QString& name) const;
  const Option* FindShort(QChar letter) const;
  Option* Append(int32_t kind, const QString& name);

  QList<Option*> options_;  // owned
  QStringList arguments_;
  QList<int> notUtf8Arguments_;  // indexes into arguments_
  QStringList notUtf8Options_;
  QString programName_;
  int32_t requiredArgumentCount_;
  int32_t optionalArgumentCount_;
  Option requiredArgument_;
  Option optionalArgument_;
};
