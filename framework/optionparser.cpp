#include "framework/optionparser.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

namespace {

enum TokenClass { kLong, kShort, kPlain, kEndToken };

// A value split off after '=' is plain whatever it starts with, so that a
// value such as "--x" is never read as an option.
struct Token {
  QString text;
  bool plain;
};

}  // namespace

OptionParser::OptionParser(int argc, char** argv)
    : requiredArgumentCount_(0),
      optionalArgumentCount_(0),
      requiredArgument_{kArgument, 0,       QString(), nullptr,
                        nullptr,   nullptr, QString(), false},
      optionalArgument_{kArgument, 0,       QString(), nullptr,
                        nullptr,   nullptr, QString(), false} {
  if (argc <= 0) return;
  const QString first = QString::fromUtf8(argv[0]);
  programName_ = first.mid(first.lastIndexOf(QLatin1Char('/')) + 1);
  for (int i = 1; i < argc; ++i) arguments_.append(QString::fromUtf8(argv[i]));
}

OptionParser::~OptionParser() { qDeleteAll(options_); }

OptionParser::Option* OptionParser::Append(int32_t kind, const QString& name) {
  Option* option =
      new Option{kind, 0, name, nullptr, nullptr, nullptr, QString(), false};
  options_.append(option);
  return option;
}

void OptionParser::addSwitch(const QString& name, bool* target) {
  Append(kSwitch, name)->switchTarget = target;
  *target = false;
}

void OptionParser::addOption(const QString& name, QString* target,
                             const QString& defaultValue) {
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

void OptionParser::addRepeatableOption(const QString& name,
                                       QStringList* target) {
  Append(kRepeatable, name)->listTarget = target;
  target->clear();
}

void OptionParser::addRepeatableOptionalOption(const QString& name,
                                               QStringList* target) {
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
    if (option->shortLetter != 0 &&
        QChar(QLatin1Char(option->shortLetter)) == letter)
      return option;
  }
  return nullptr;
}

bool OptionParser::parse() {
  QList<Token> queue;
  for (const QString& argument : std::as_const(arguments_))
    queue.append(Token{argument, false});
  const Option* waiting = nullptr;
  bool waitingLong = true;
  // Set once a password has taken its value: an unquoted password with a
  // blank leaves its tail as the next argument, so that argument is reported
  // without its text.
  bool secretTaken = false;

  for (;;) {
    const bool followsSecret = secretTaken;
    secretTaken = false;
    TokenClass cls;
    Token token{QString(), false};
    QString x;
    bool split = false;
    if (queue.isEmpty()) {
      cls = kEndToken;
    } else {
      token = queue.takeFirst();
      if (token.plain)
        cls = kPlain;
      else if (token.text.startsWith(QLatin1String("--")))
        cls = kLong;
      else if (token.text.size() == 1)
        cls = kPlain;
      else if (token.text.startsWith(QLatin1Char('-')))
        cls = kShort;
      else
        cls = kPlain;
    }
    const QString& t = token.text;

    if (cls == kLong) {
      x = t.mid(2);
      if (x.isEmpty()) {
        qWarning("'--' feature not supported, yet");
        std::exit(2);
      }
      const int eq = x.indexOf(QLatin1Char('='));
      if (eq >= 0) {
        queue.prepend(Token{x.mid(eq + 1), true});
        split = true;
        x = x.left(eq);
      }
    } else if (cls == kShort) {
      x = t.mid(1, 1);
      if (t.size() > 2) {
        queue.prepend(Token{t.mid(2), false});
        split = true;
      }
    }

    const Option* match = nullptr;
    if (cls == kLong)
      match = FindLong(x);
    else if (cls == kShort)
      match = FindShort(x.at(0));

    if (match == nullptr && (cls == kLong || cls == kShort)) {
      if (waiting != nullptr &&
          (waiting->kind == kRepeatableOptional || waiting->secret)) {
        if (split) queue.removeFirst();
        cls = kPlain;
      } else {
        const QByteArray name =
            followsSecret ? QByteArrayLiteral("********") : x.toUtf8();
        if (cls == kLong)
          qWarning("Unknown option --%s", name.constData());
        else
          qWarning("Unknown option -%s", name.constData());
        return false;
      }
    }

    if (waiting != nullptr &&
        (waiting->kind == kRequiredValue || waiting->kind == kRepeatable)) {
      if (cls != kPlain) {
        const QString name = waitingLong
                                 ? waiting->longName
                                 : QString(QLatin1Char(waiting->shortLetter));
        qWarning("Expected an argument after '%s' option",
                 name.toUtf8().constData());
        return false;
      }
      if (waiting->kind == kRequiredValue)
        *waiting->textTarget = t;
      else
        waiting->listTarget->append(t);
      waiting = nullptr;
      continue;
    }

    if (waiting != nullptr && (waiting->kind == kOptionalValue ||
                               waiting->kind == kRepeatableOptional)) {
      if (cls == kPlain) {
        if (waiting->kind == kOptionalValue) {
          *waiting->textTarget = t;
          secretTaken = waiting->secret;
          waiting = nullptr;
        } else {
          waiting->listTarget->append(t);
        }
        continue;
      }
      if (waiting->kind == kOptionalValue)
        *waiting->textTarget = waiting->defaultValue;
      waiting = nullptr;
      if (cls != kEndToken) {
        // Handle the token afresh; a value split off it is taken back so it
        // is read once.
        if (split) queue.removeFirst();
        queue.prepend(token);
      }
      continue;
    }

    if (cls == kEndToken) break;

    if (match == nullptr) {
      // A plain argument.
      Option* positional = nullptr;
      if (requiredArgumentCount_ > 0)
        positional = &requiredArgument_;
      else if (optionalArgumentCount_ > 0)
        positional = &optionalArgument_;
      if (positional != nullptr) {
        if (!positional->textTarget->isNull()) {
          const QByteArray stray =
              followsSecret ? QByteArrayLiteral("********") : t.toUtf8();
          qWarning("Too many arguments --%s", stray.constData());
          return false;
        }
        *positional->textTarget = t;
      }
      continue;
    }

    switch (match->kind) {
      case kEnd:
        break;
      case kSwitch:
        *match->switchTarget = true;
        break;
      case kRequiredValue:
      case kRepeatable:
      case kOptionalValue:
      case kRepeatableOptional:
        waiting = match;
        waitingLong = cls == kLong;
        break;
      default:
        qFatal("unhandled StartState case %d", static_cast<int>(match->kind));
    }
  }

  if (requiredArgumentCount_ > 0 && requiredArgument_.textTarget->isNull()) {
    qWarning("Lacking required argument");
    return false;
  }
  return true;
}
