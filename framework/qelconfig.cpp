#include "framework/qelconfig.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <atomic>
#include <exception>
#include <memory>

#include "framework/logmanager.h"
#include "framework/optionparser.h"
#include "framework/qelmessagewriter.h"
#include "platform/pstopwatcher.h"

namespace {

// The failure text a command leaves in the status file.
QString FailureMessage(const QString& command) {
  if (command == Key::Help) return QStringLiteral("Problem in bridge, bypassed help command.");
  if (command == Key::Params) return QStringLiteral("Failed retrieving parameters.");
  if (command == Key::Defaults) return QStringLiteral("Failed retrieving default settings.");
  if (command == Key::Test) return QStringLiteral("Failed testing parameters.");
  if (command == Key::Run) return QStringLiteral("Failed on extraction.");
  if (command == Key::Version) return QStringLiteral("Failed retrieving version.");
  return QStringLiteral("Command not defined.");
}

}  // namespace

QelConfig::QelConfig(TaskFactory factory)
    : taskFactory_(factory != nullptr ? factory : &QelConfig::NewAppTask),
      engine_(nullptr) {
  appFrameworkVersion_ = QStringLiteral("1.0.0.2");
  appType_ = QStringLiteral("Data Extractor");
  CreateEngine();
  groups_.insert(Key::Connection, new QList<Param*>());
  groups_.insert(Key::School, new QList<Param*>());
  logManager_ = LogManager::ForApp(appShortName_);

  // The task's writeTree, writeHidden, writeStatus and writeManage stay
  // unconnected on purpose: the task never answers those requests.
  QelMessageWriter* writer = QelMessageWriter::Instance();
  connect(engine_, &AppTaskBase::writeLog, logManager_, &LogManager::log);
  connect(engine_, &AppTaskBase::writeVersion, writer,
          &QelMessageWriter::outVersion);
  connect(engine_, &AppTaskBase::writeParams, writer,
          &QelMessageWriter::outParams);
  connect(engine_, &AppTaskBase::writeHiddenParam, writer,
          &QelMessageWriter::outHiddenParam);
  connect(engine_, &AppTaskBase::writeList, writer, &QelMessageWriter::outList);
  connect(engine_, &AppTaskBase::writeFile, writer, &QelMessageWriter::outFile);
  connect(engine_, &AppTaskBase::writeNumber, writer,
          &QelMessageWriter::outNumber);
  connect(engine_, &AppTaskBase::writeDate, writer, &QelMessageWriter::outDate);
  connect(engine_, &AppTaskBase::writeTest, writer, &QelMessageWriter::outTest);
  connect(engine_, &AppTaskBase::writeProgress, writer,
          &QelMessageWriter::outProgress);
  connect(engine_, &AppTaskBase::writeProgressIncrement, writer,
          &QelMessageWriter::outProgress_increment);
  connect(engine_, &AppTaskBase::writeProgressWarning, writer,
          &QelMessageWriter::outProgress_warning);
  connect(engine_, &AppTaskBase::writeSetting, writer,
          &QelMessageWriter::outSetting);
  connect(engine_, &AppTaskBase::writeSettingIncrement, writer,
          qOverload<const QString&, const QString&, const QString&,
                    const QString&>(&QelMessageWriter::outSetting_increment));
  connect(engine_, &AppTaskBase::writeWarning, writer,
          &QelMessageWriter::outWarning);
  connect(engine_, &AppTaskBase::writeMissing, writer,
          &QelMessageWriter::outMissing);
  connect(engine_, &AppTaskBase::writeError, writer,
          &QelMessageWriter::outError);
  connect(engine_, &AppTaskBase::clearMessages, writer,
          &QelMessageWriter::clearMessages);
}

QelConfig::~QelConfig() { delete engine_; }

AppTaskBase* QelConfig::NewAppTask() { return new AppTaskBase(); }

AppTaskBase* QelConfig::CreateEngine() {
  engine_ = taskFactory_();
  return engine_;
}

void QelConfig::FinishHook() {}

int QelConfig::LoadListValues(const QString& key) { return WriteList(key); }

namespace {

const char kMethod[] = "QelConfig::processCommandLine";

}  // namespace

QString QelConfig::RefusedStatusFolder(const QString& command) {
  const QString folder = StatusFolder(command);
  if (command != Key::Run || folder.isEmpty()) return folder;
  return folderLock_.Take(folder) ? folder : QString();
}

int QelConfig::processCommandLine(int argc, char** argv) {
  LogManager* logger = LogManager::Create(appShortName_, QString(), QString());
  settings_[Key::AppPath] = argc > 0 ? QString::fromLatin1(argv[0]) : QString();

  // Password values never reach the log, whether given plain or scrambled.
  QSet<QString> secretKeys;
  for (auto it = paramsByKey_.cbegin(); it != paramsByKey_.cend(); ++it) {
    if (it.value() != nullptr && it.value()->type == ParamType::Password) {
      secretKeys.insert(it.key());
      secretKeys.insert(QString(it.key()).remove(QStringLiteral("encode")));
    }
  }
  QStringList arguments;
  bool hideNext = false;
  for (int i = 0; i < argc; ++i) {
    const QString argument = QString::fromUtf8(argv[i]);
    arguments.append(argument);
    if (hideNext) {
      hideNext = false;
      continue;
    }
    QString shown = argument;
    if (argument.startsWith(QLatin1String("--"))) {
      const QString body = argument.mid(2);
      const int eq = body.indexOf(QLatin1Char('='));
      const QString key = eq >= 0 ? body.left(eq) : body;
      if (secretKeys.contains(key)) {
        if (eq >= 0)
          shown = QStringLiteral("--") + key + QLatin1Char('=');
        else
          hideNext = true;
      }
    }
    logger->WriteMessage(logger->OutputMode(), LogDebug,
                         QStringLiteral("Arguments: ") + shown,
                         QLatin1String(kMethod));
  }
  if (!arguments.isEmpty()) programPath_ = arguments.first();

  // The parser writes through pointers into the maps, so no other copy of
  // them may exist while it runs (a shared map would detach under it).
  settings_.detach();
  switches_.detach();
  OptionParser parser(argc, argv);
  parser.addArgument(Key::Command, &settings_[Key::Command]);
  for (const QString& key : std::as_const(switchKeys_))
    parser.addSwitch(key, &switches_[key]);
  for (const QString& key : std::as_const(valueKeys_)) {
    if (secretKeys.contains(key))
      parser.addSecretOption(key, &settings_[key], QStringLiteral(""));
    else
      parser.addOption(key, &settings_[key], QStringLiteral(""));
  }

  qInstallMessageHandler(&AppBase::qMessageOutput);

  const bool parsed = parser.parse();
  emit writeLog(LogDebug,
                QStringLiteral("Parsing arguments ") +
                    (parsed ? QStringLiteral("succeeded.")
                            : QStringLiteral("failed.")),
                QStringLiteral("QelConfig:::processCommandLine"));

  const QString command = settings_.value(Key::Command);
  const bool helpAsked = command == Key::Help || switches_.value(Key::HelpSwitch);
  if (!parsed || helpAsked) {
    QFile errFile;
    errFile.open(stderr, QIODevice::WriteOnly);
    QTextStream usage(&errFile);
    usage << "Usage: " << '\n' << parser.programName() << '\n'
          << " [" << Key::Command.text() << "]" << '\n';
    for (const QString& key : std::as_const(switchKeys_))
      usage << "  [--" << key << "]" << '\n';
    for (const QString& key : std::as_const(valueKeys_)) {
      const Param* p = GetParam(key);
      if (p != nullptr &&
          (p->type == ParamType::Label || p->type == ParamType::Header ||
           p->type == ParamType::Switch || p->type == ParamType::Hidden))
        continue;
      usage << "   [--" << key << "=value]" << '\n';
    }
    usage << '\n';
    usage.flush();
    // Asked-for help is no failed command; a command line the parser
    // refused is one.
    const int code = HelpCommand();
    return parsed || helpAsked
               ? Finish(code, QString(), QString())
               : Finish(code, RefusedStatusFolder(command), FailureMessage(command));
  }

  for (const QString& key : std::as_const(valueKeys_)) {
    const Param* p = GetParam(key);
    if (p == nullptr) continue;
    if (p->type == ParamType::Folder || p->type == ParamType::File) {
      // A quoted path with a trailing separator arrives ending in '"'; '/' is
      // the separator here, and a '\' separator is taken as '/'.
      QString& value = settings_[key];
      value.replace(QLatin1Char('"'), QLatin1Char('/'));
      value.replace(QLatin1Char('\\'), QLatin1Char('/'));
    } else if (p->type == ParamType::Password && !settings_.value(key).isEmpty()) {
      const QString plain = QString(p->key).remove(QStringLiteral("encode"));
      if (plain != p->key) settings_[plain] = DecodeParamValue(settings_[key]);
    }
  }

  bool validate = false;
  const int32_t n = settings_.value(Key::Validate).toInt(&validate, 10);

  const int requirement = CheckRequirements(command);
  if (requirement != 0) {
    emit writeProgress(QStringLiteral("start_progress"), 0);
    emit writeProgress(QStringLiteral("end_progress"), -1);
    return Finish(requirement, RefusedStatusFolder(command), FailureMessage(command));
  }

  const QString folder = StatusFolder(command);
  SetLogStyle(settings_.value(Key::Log));

  ExtractMode mode = -1;
  if (switches_.value(Key::All)) mode = -1;
  if (switches_.value(Key::Demo)) mode = 1;
  if (switches_.value(Key::Att)) mode &= 2;

  int32_t code = 1;
  QString failure = FailureMessage(command);
  try {
    if (command == Key::Help) {
      ReportAppProblem(QStringLiteral("Command Argument: ") + command +
                       QStringLiteral("Code should have exited previous to this"));
      code = validate ? ValidateHelp(n) : HelpCommand();
    } else if (command == Key::Params) {
      QString message = QStringLiteral("");
      code = validate ? ValidateParams(n, message) : ParamsCommand(message);
      if (code != 1) failure = message;
    } else if (command == Key::Defaults) {
      code = validate ? ValidateDefaults(n) : commandDefaults();
    } else if (command == Key::Test) {
      LogHeader(QString());
      QString message = failure;
      const QString group = settings_.value(Key::Group);
      code = validate ? ValidateTest(n, group, message)
                      : TestCommand(group, message);
      failure = message;
    } else if (command == Key::Run) {
      // Refused, the run leaves no status in the folder another run owns.
      if (!PrepareRun()) return Finish(1, QString(), failure);
      // A stop request ends the run within its grace time even while a
      // driver call waits on a server that stopped answering.
      // Once the run has returned, its own outcome is written below and a
      // driver call that hangs on the way out only ends the process.
      constexpr int kStopGraceMilliseconds = 5000;
      const auto returned = std::make_shared<std::atomic<bool>>(false);
      StartStopWatcher(kStopGraceMilliseconds, [this, folder, failure, returned] {
        if (!*returned) AbandonRun(folder, failure);
      });
      code = validate ? ValidateRun(n) : Run(mode);
      *returned = true;
    } else if (command == Key::Version) {
      code = validate ? ValidateVersion(n) : VersionCommand();
    } else {
      ReportAppProblem(QStringLiteral("This command has not been defined: ") +
                       command);
      code = 1;
    }
  } catch (const std::exception& e) {
    // Whatever an answer lets escape still ends as a failed outcome, so the
    // status file and the finished marker are always written.
    emit writeLog(LogError, QString::fromUtf8(e.what()), QLatin1String(kMethod));
    ReportAppProblem(QStringLiteral(
        "Application threw an uncaught exception, please contact Zentrova "
        "Software Support to fix this issue."));
    code = 1;
  } catch (...) {
    ReportAppProblem(QStringLiteral(
        "Application threw an uncaught exception, please contact Zentrova "
        "Software Support to fix this issue."));
    code = 1;
  }
  return Finish(code, folder, failure);
}
