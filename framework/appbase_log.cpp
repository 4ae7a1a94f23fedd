/*
 * Sets the output mode of the log manager, writes a header about the run and takes in Qt's own
 * messages. The header is built from the key lists that parameter declarations fill and from
 * settings_ and switches_, so it shows what those hold at the moment of the call.
 */
#include "framework/appbase.h"
#include "framework/logmanager.h"
#include "framework/qelmessagewriter.h"

void AppBase::SetLogStyle(const QString& style) {
  // Styles without a mode of their own, Extract included, leave it at -1.
  int32_t mode = -1;
  if (style == Key::Off) {
    mode = 0;
  } else if (style == Key::ConsoleOff) {
    mode = -2;
  } else if (style == Key::FileOff) {
    mode = -3;
  } else if (style == Key::Extract) {
    // The run turns the console off once it begins.
    logStyle_ = style;
  }
  LogManager::Current()->SetOutputMode(mode);
}

void AppBase::LogHeader(const QString& text) {
  LogManager::Current();
  LogManager* logger =
      LogManager::Instance(QString(), QString(), QString(), appTitle_, appVersion_, appBuildDate_);
  const QString method = QStringLiteral("AppBase::LogHeader");
  // Written to the file whatever the output mode.
  auto write = [logger, &method](const QString& message) {
    logger->WriteMessage(LogManager::kFile, LogDebug, message, method);
  };
  write(QStringLiteral("App Framework Version: ") + appFrameworkVersion_);
  write(text);
  write(QStringLiteral("Command: ") + settings_.value(Key::Command));

  // Each declaration lists its key again, so a key declared twice would show twice without the
  // contains check.
  QStringList on;
  for (const QString& key : std::as_const(switchKeys_)) {
    if (switches_.value(key) && !on.contains(key)) on.append(key);
  }
  write(on.isEmpty() ? QString() : QStringLiteral("Switches: ") + on.join(QStringLiteral(", ")));

  QStringList written;
  for (const QString& key : std::as_const(valueKeys_)) {
    const QString value = settings_.value(key);
    if (value.isEmpty() || written.contains(key)) continue;
    written.append(key);
    // A plain key such as pwd, listed because pwdencode was declared, has no Param of its own. The
    // null result is therefore what hides its value.
    const Param* p = GetParam(key);
    // Passwords and the plain keys derived from them never show a value.
    if (p != nullptr && p->type != ParamType::Password)
      write(key + QLatin1Char('=') + value);
    else
      write(key + QStringLiteral(" is internal only."));
  }
  write(QStringLiteral("appath=") + settings_.value(Key::AppPath));
}

// Debug messages reach only the log. Critical and fatal ones differ in log level but share
// outError, and a type without a case, such as QtInfoMsg, is dropped.
void AppBase::qMessageOutput(QtMsgType type, const QMessageLogContext& /*context*/,
                             const QString& message) {
  LogManager* logger = LogManager::Current();
  QelMessageWriter* writer = QelMessageWriter::Instance();
  const QString method = QStringLiteral("AppBase::qMessageOutput");
  const QString key = QStringLiteral("options");
  switch (type) {
    case QtDebugMsg:
      logger->log(LogDebug, message, method);
      break;
    case QtWarningMsg:
      logger->log(LogWarning, message, method);
      writer->outWarning(key, message);
      break;
    case QtCriticalMsg:
      logger->log(LogError, message, method);
      writer->outError(key, message);
      break;
    case QtFatalMsg:
      logger->log(LogCritical, message, method);
      writer->outError(key, message);
      break;
    default:
      break;
  }
}
