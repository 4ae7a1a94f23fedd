#include "framework/optionparser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QtGlobal>

#include <cstdlib>

namespace {

enum TokenClass { kLong, kShort, kPlain, kEndToken };

// A value split off after '=' is plain whatever it starts with, so that a
// value such as "--x" is never read as an option.
struct Token {
  QString text;
  bool plain;
  int source;  // the index of the argument it comes from; -1 for the end
};

TokenClass Classify(const Token& token) {
  const QString& t = token.text;
  if (token.plain) return kPlain;
  if (t.startsWith(QLatin1String("--"))) return kLong;
  if (t.size() == 1) return kPlain;
  if (t.startsWith(QLatin1Char('-'))) return kShort;
  return kPlain;
}

// The text a warning may show: none of a password's.
QByteArray Shown(const QString& text, bool hidden) {
  return hidden ? QByteArrayLiteral("********") : text.toUtf8();
}

// Warns with the text whole: an argument that printf's %s takes loses a
// leading U+FEFF, which is a character of the argument here.
void Warn(const QByteArray& text) { qWarning("%s", text.constData()); }

}  // namespace

// One run of parse over the arguments: the queue of tokens still to read
// and the option that waits for its value.
class OptionParser::Pass {
 public:
  // A quiet pass writes no target, warns of nothing, never ends the process
  // and reads on past a failure: it only finds the password texts.
  Pass(const OptionParser* parser, bool quiet);
  // False after the warning of the first argument not understood.
  bool Run();
  const QList<Secrecy>& secrecy() const { return secrecy_; }
  const QStringList& notUtf8() const { return notUtf8_; }
  // The arguments a quiet pass found a password's text in, which no
  // warning of this pass shows.
  void HideInWarnings(const QList<Secrecy>& secrecy) { hidden_ = secrecy; }

 private:
  // A token off the queue and the option name it carries; split tells that
  // a value cut off it waits at the head of the queue.
  struct Read {
    Token token;
    TokenClass cls;
    QString name;
    bool split;
  };

  void Respell();
  Read Take();
  const Option* Lookup(const Read& read) const;
  bool TakeUnknownAsValue(Read& read);
  void WarnUnknown(const Read& read, bool followsSecret) const;
  bool FeedWaiting(const Read& read);
  void FeedOptional(const Read& read);
  void PutBack(const Read& read);
  bool TakePositional(const Read& read, bool followsSecret);
  void Start(const Option* match, const Read& read);
  void Mark(int source, Secrecy secrecy);
  void MarkTail(const Read& read);
  void Assign(QString* target, const QString& value) const;
  // Notes the option when the value it takes comes from an argument that
  // is not UTF-8.
  void NoteSource(const Option* option, const Token& token);

  const OptionParser* parser_;
  const bool quiet_;
  QStringList notUtf8_;
  QList<Token> queue_;
  QList<Secrecy> secrecy_;  // one for each argument
  QList<Secrecy> hidden_;
  const Option* waiting_ = nullptr;
  bool waitingLong_ = true;
  int waitingSource_ = -1;  // the argument the waiting option came in
  // Set once a password has taken its value: an unquoted password with a
  // blank leaves its tail as the next arguments, so these are reported
  // without their text, up to an option that is known.
  bool secretTaken_ = false;
};

OptionParser::OptionParser(int argc, char** argv)
    : requiredArgumentCount_(0),
      optionalArgumentCount_(0),
      requiredArgument_{kArgument, 0, QString(), nullptr, nullptr, nullptr, QString(), false},
      optionalArgument_{kArgument, 0, QString(), nullptr, nullptr, nullptr, QString(), false} {
  if (argc <= 0) return;
  const QString first = ArgumentText(argv[0]);
  programName_ = first.mid(first.lastIndexOf(QLatin1Char('/')) + 1);
  for (int i = 1; i < argc; ++i) {
    const QByteArray bytes(argv[i]);
    arguments_.append(ArgumentText(argv[i]));
    // Each byte that is not UTF-8 reads as U+FFFD, which encodes otherwise.
    if (arguments_.last().toUtf8() != bytes) notUtf8Arguments_.append(i - 1);
  }
}

OptionParser::~OptionParser() { qDeleteAll(options_); }

QString OptionParser::ArgumentText(const char* bytes) {
  // Stateless, so that a sequence cut at the end reads as U+FFFD too.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(bytes));
}

OptionParser::Option* OptionParser::Append(int32_t kind, const QString& name) {
  Option* option = new Option{kind, 0, name, nullptr, nullptr, nullptr, QString(), false};
  options_.append(option);
  return option;
}

void OptionParser::addSwitch(const QString& name, bool* target) {
  Append(kSwitch, name)->switchTarget = target;
  *target = false;
}

void OptionParser::addOption(const QString& name, QString* target, const QString& defaultValue) {
  Option* option = Append(kOptionalValue, name);
  option->textTarget = target;
  option->defaultValue = defaultValue;
  *target = QString();
}

void OptionParser::addSecretOption(const QString& name, QString* target,
                                   const QString& defaultValue) {
  addOption(name, target, defaultValue);
  options_.last()->secret = true;
}

void OptionParser::addRequiredOption(const QString& name, QString* target) {
  Append(kRequiredValue, name)->textTarget = target;
  *target = QString();
}

void OptionParser::addRepeatableOption(const QString& name, QStringList* target) {
  Append(kRepeatable, name)->listTarget = target;
  target->clear();
}

void OptionParser::addRepeatableOptionalOption(const QString& name, QStringList* target) {
  Append(kRepeatableOptional, name)->listTarget = target;
  target->clear();
}

void OptionParser::addArgument(const QString& name, QString* target) {
  requiredArgument_.kind = kArgument;
  requiredArgument_.shortLetter = 0;
  requiredArgument_.longName = name;
  requiredArgument_.textTarget = target;
  ++requiredArgumentCount_;
  *target = QString();
}

const OptionParser::Option* OptionParser::FindLong(const QString& name) const {
  for (const Option* option : options_) {
    if (option->longName == name) return option;
  }
  return nullptr;
}

const OptionParser::Option* OptionParser::FindShort(QChar letter) const {
  for (const Option* option : options_) {
    if (option->shortLetter != 0 && QChar(QLatin1Char(option->shortLetter)) == letter)
      return option;
  }
  return nullptr;
}

OptionParser::Pass::Pass(const OptionParser* parser, bool quiet) : parser_(parser), quiet_(quiet) {
  const QStringList& arguments = parser->arguments_;
  for (int i = 0; i < arguments.size(); ++i) queue_.append(Token{arguments.at(i), false, i});
  secrecy_.fill(kNoSecret, arguments.size());
}

bool OptionParser::Pass::Run() {
  bool understood = true;
  for (;;) {
    const bool followsSecret = secretTaken_;
    secretTaken_ = false;
    if (quiet_) Respell();
    Read read = Take();
    const Option* match = Lookup(read);
    bool ok = true;
    if (match == nullptr && (read.cls == kLong || read.cls == kShort) &&
        !TakeUnknownAsValue(read)) {
      if (followsSecret) MarkTail(read);
      WarnUnknown(read, followsSecret);
      // parse() stops here; a quiet pass reads on, but never the rest of
      // the unknown option, which parse() would not read either.
      if (read.split) queue_.removeFirst();
      ok = false;
    } else if (waiting_ != nullptr) {
      ok = FeedWaiting(read);
    } else if (read.cls == kEndToken) {
      return understood;
    } else if (match == nullptr) {
      if (followsSecret) MarkTail(read);
      ok = TakePositional(read, followsSecret);
    } else {
      Start(match, read);
    }
    if (ok) continue;
    if (!quiet_) return false;
    understood = false;
  }
}

void OptionParser::Pass::Mark(int source, Secrecy secrecy) {
  if (source >= 0 && secrecy > secrecy_.at(source)) secrecy_[source] = secrecy;
}

// An argument right after a password's value that is no known option is
// the tail of the password, and the one after it may be too.
void OptionParser::Pass::MarkTail(const Read& read) {
  Mark(read.token.source, kSecretWhole);
  secretTaken_ = true;
}

void OptionParser::Pass::Assign(QString* target, const QString& value) const {
  if (!quiet_) *target = value;
}

void OptionParser::Pass::NoteSource(const Option* option, const Token& token) {
  if (!quiet_ && parser_->notUtf8Arguments_.contains(token.source) &&
      !notUtf8_.contains(option->longName))
    notUtf8_.append(option->longName);
}

// A password option in another case or dash spelling ("-pwd", "--PWD=x",
// "pwd=x") is read as the option itself, so that its value and tail are
// found.
void OptionParser::Pass::Respell() {
  if (queue_.isEmpty() || queue_.first().plain) return;
  QString& t = queue_.first().text;
  qsizetype dashes = 0;
  while (dashes < t.size() && t.at(dashes) == QLatin1Char('-')) ++dashes;
  const QString body = t.mid(dashes);
  const qsizetype eq = body.indexOf(QLatin1Char('='));
  // Without a dash only "name=value" is taken for an option.
  if (dashes == 0 && eq < 0) return;
  const QString name = body.left(eq);
  if (name.isEmpty()) return;
  if (dashes == 2 && parser_->FindLong(name) != nullptr) return;
  for (const Option* option : parser_->options_) {
    if (option->secret && option->longName.compare(name, Qt::CaseInsensitive) == 0) {
      t = QStringLiteral("--") + option->longName + body.mid(name.size());
      return;
    }
  }
}

// Cuts "--name=value" and "-xvalue" into the name and a value queued next.
OptionParser::Pass::Read OptionParser::Pass::Take() {
  Read read{Token{QString(), false, -1}, kEndToken, QString(), false};
  if (queue_.isEmpty()) return read;
  read.token = queue_.takeFirst();
  read.cls = Classify(read.token);
  const QString& t = read.token.text;
  if (read.cls == kLong) {
    read.name = t.mid(2);
    if (read.name.isEmpty()) {
      // A quiet pass reads it on as an unknown option.
      if (quiet_) return read;
      qWarning("'--' feature not supported, yet");
      std::exit(2);
    }
    const int eq = read.name.indexOf(QLatin1Char('='));
    if (eq >= 0) {
      queue_.prepend(Token{read.name.mid(eq + 1), true, read.token.source});
      read.split = true;
      read.name = read.name.left(eq);
    }
  } else if (read.cls == kShort) {
    read.name = t.mid(1, 1);
    if (t.size() > 2) {
      queue_.prepend(Token{t.mid(2), false, read.token.source});
      read.split = true;
    }
  }
  return read;
}

const OptionParser::Option* OptionParser::Pass::Lookup(const Read& read) const {
  if (read.cls == kLong) return parser_->FindLong(read.name);
  if (read.cls == kShort) return parser_->FindShort(read.name.at(0));
  return nullptr;
}

// While a password or a list of optional values waits, an unknown option
// is that value, taken whole.
bool OptionParser::Pass::TakeUnknownAsValue(Read& read) {
  if (waiting_ == nullptr || (waiting_->kind != kRepeatableOptional && !waiting_->secret))
    return false;
  if (read.split) queue_.removeFirst();
  read.cls = kPlain;
  return true;
}

void OptionParser::Pass::WarnUnknown(const Read& read, bool followsSecret) const {
  if (quiet_) return;
  // A misspelled password option keeps its name; a password's tail, also
  // after "name=value" without a dash, does not.
  const bool hidden = followsSecret || hidden_.value(read.token.source, kNoSecret) == kSecretWhole;
  const QByteArray name = Shown(read.name, hidden);
  if (read.cls == kLong)
    Warn("Unknown option --" + name);
  else
    Warn("Unknown option -" + name);
}

// Gives the waiting option the token when it is a value. False after the
// warning when the option requires one and the token is none.
bool OptionParser::Pass::FeedWaiting(const Read& read) {
  const Option* option = waiting_;
  if (option->kind != kRequiredValue && option->kind != kRepeatable) {
    FeedOptional(read);
    return true;
  }
  if (read.cls != kPlain) {
    if (quiet_) {
      waiting_ = nullptr;
      return false;
    }
    const QString name =
        waitingLong_ ? option->longName : QString(QLatin1Char(option->shortLetter));
    qWarning("Expected an argument after '%s' option", name.toUtf8().constData());
    return false;
  }
  if (option->kind == kRequiredValue)
    Assign(option->textTarget, read.token.text);
  else if (!quiet_)
    option->listTarget->append(read.token.text);
  NoteSource(option, read.token);
  waiting_ = nullptr;
  return true;
}

// A token that is no value ends the wait: a single value left out takes
// its default, and the token is read afresh.
void OptionParser::Pass::FeedOptional(const Read& read) {
  const Option* option = waiting_;
  const bool single = option->kind == kOptionalValue;
  if (read.cls == kPlain) {
    NoteSource(option, read.token);
    if (!single) {
      if (!quiet_) option->listTarget->append(read.token.text);
      return;
    }
    Assign(option->textTarget, read.token.text);
    if (option->secret) {
      Mark(read.token.source,
           read.token.source == waitingSource_ ? kSecretAfterEquals : kSecretWhole);
      secretTaken_ = true;
    }
    waiting_ = nullptr;
    return;
  }
  if (single) Assign(option->textTarget, option->defaultValue);
  // The argument after a bare password option is never shown, even when it
  // is an option: it may be a password that looks like one.
  if (option->secret) Mark(read.token.source, kSecretWhole);
  waiting_ = nullptr;
  if (read.cls != kEndToken) PutBack(read);
}

// A value split off the token is taken back so it is read once.
void OptionParser::Pass::PutBack(const Read& read) {
  if (read.split) queue_.removeFirst();
  queue_.prepend(read.token);
}

bool OptionParser::Pass::TakePositional(const Read& read, bool followsSecret) {
  const QString& text = read.token.text;
  if (quiet_) return true;
  const Option* positional = nullptr;
  if (parser_->requiredArgumentCount_ > 0)
    positional = &parser_->requiredArgument_;
  else if (parser_->optionalArgumentCount_ > 0)
    positional = &parser_->optionalArgument_;
  if (positional == nullptr) return true;
  if (!positional->textTarget->isNull()) {
    const bool hidden = followsSecret || hidden_.value(read.token.source, kNoSecret) != kNoSecret;
    Warn("Too many arguments --" + Shown(text, hidden));
    return false;
  }
  *positional->textTarget = text;
  NoteSource(positional, read.token);
  return true;
}

void OptionParser::Pass::Start(const Option* match, const Read& read) {
  switch (match->kind) {
    case kEnd:
      break;
    case kSwitch:
      if (!quiet_) *match->switchTarget = true;
      break;
    case kRequiredValue:
    case kRepeatable:
    case kOptionalValue:
    case kRepeatableOptional:
      waiting_ = match;
      waitingLong_ = read.cls == kLong;
      waitingSource_ = read.token.source;
      break;
    default:
      if (quiet_) break;
      qFatal("unhandled StartState case %d", static_cast<int>(match->kind));
  }
}

QList<OptionParser::Secrecy> OptionParser::secretArguments() const {
  Pass pass(this, true);
  pass.Run();
  return pass.secrecy();
}

bool OptionParser::parse() {
  Pass pass(this, false);
  pass.HideInWarnings(secretArguments());
  const bool understood = pass.Run();
  notUtf8Options_ = pass.notUtf8();
  if (!understood) return false;
  if (requiredArgumentCount_ > 0 && requiredArgument_.textTarget->isNull()) {
    qWarning("Lacking required argument");
    return false;
  }
  return true;
}
