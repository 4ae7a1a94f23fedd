#include "framework/qelconfig.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <atomic>
#include <exception>
#include <functional>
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
    : taskFactory_(factory != nullptr ? factory : &QelConfig::NewAppTask), engine_(nullptr) {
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
  connect(engine_, &AppTaskBase::writeVersion, writer, &QelMessageWriter::outVersion);
  connect(engine_, &AppTaskBase::writeParams, writer, &QelMessageWriter::outParams);
  connect(engine_, &AppTaskBase::writeHiddenParam, writer, &QelMessageWriter::outHiddenParam);
  connect(engine_, &AppTaskBase::writeList, writer, &QelMessageWriter::outList);
  connect(engine_, &AppTaskBase::writeFile, writer, &QelMessageWriter::outFile);
  connect(engine_, &AppTaskBase::writeNumber, writer, &QelMessageWriter::outNumber);
  connect(engine_, &AppTaskBase::writeDate, writer, &QelMessageWriter::outDate);
  connect(engine_, &AppTaskBase::writeTest, writer, &QelMessageWriter::outTest);
  connect(engine_, &AppTaskBase::writeProgress, writer, &QelMessageWriter::outProgress);
  connect(engine_, &AppTaskBase::writeProgressIncrement, writer,
          &QelMessageWriter::outProgress_increment);
  connect(engine_, &AppTaskBase::writeProgressWarning, writer,
          &QelMessageWriter::outProgress_warning);
  connect(engine_, &AppTaskBase::writeSetting, writer, &QelMessageWriter::outSetting);
  connect(engine_, &AppTaskBase::writeSettingIncrement, writer,
          qOverload<const QString&, const QString&, const QString&, const QString&>(
              &QelMessageWriter::outSetting_increment));
  connect(engine_, &AppTaskBase::writeWarning, writer, &QelMessageWriter::outWarning);
  connect(engine_, &AppTaskBase::writeMissing, writer, &QelMessageWriter::outMissing);
  connect(engine_, &AppTaskBase::writeError, writer, &QelMessageWriter::outError);
  connect(engine_, &AppTaskBase::clearMessages, writer, &QelMessageWriter::clearMessages);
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

// The keys whose values are passwords, in the scrambled and the plain form.
QSet<QString> SecretKeys(const QMap<QString, Param*>& params) {
  QSet<QString> keys;
  for (auto it = params.cbegin(); it != params.cend(); ++it) {
    if (it.value() != nullptr && it.value()->type == ParamType::Password) {
      keys.insert(it.key());
      keys.insert(QString(it.key()).remove(QStringLiteral("encode")));
    }
  }
  return keys;
}

// What the log shows of the arguments, the program's path first: an
// argument the parser finds a password's text in is cut after its '=' or,
// the text being all of it, left out with its line.
QStringList ShownArguments(const QStringList& arguments,
                           const QList<OptionParser::Secrecy>& secrecy) {
  QStringList shownList;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    const OptionParser::Secrecy s =
        i > 0 && i - 1 < secrecy.size() ? secrecy.at(i - 1) : OptionParser::kNoSecret;
    if (s == OptionParser::kSecretWhole) continue;
    if (s == OptionParser::kSecretAfterEquals)
      shownList.append(argument.left(argument.indexOf(QLatin1Char('=')) + 1));
    else
      shownList.append(argument);
  }
  return shownList;
}

// The texts of the arguments that hold a password's text.
QSet<QString> SecretTexts(const QStringList& arguments,
                          const QList<OptionParser::Secrecy>& secrecy) {
  QSet<QString> texts;
  for (int i = 0; i < secrecy.size() && i + 1 < arguments.size(); ++i) {
    if (secrecy.at(i) != OptionParser::kNoSecret) texts.insert(arguments.at(i + 1));
  }
  return texts;
}

// The usage text: the command word, the switches and every value key a
// command line can set.
QString UsageText(const QString& programName, const QStringList& switchKeys,
                  const QStringList& valueKeys, const QMap<QString, Param*>& params) {
  QString usage = QStringLiteral("Usage: \n") + programName + QStringLiteral("\n [") +
                  Key::Command.text() + QStringLiteral("]\n");
  for (const QString& key : switchKeys)
    usage += QStringLiteral("  [--") + key + QStringLiteral("]\n");
  for (const QString& key : valueKeys) {
    const Param* p = params.value(key, nullptr);
    if (p != nullptr && (p->type == ParamType::Label || p->type == ParamType::Header ||
                         p->type == ParamType::Switch || p->type == ParamType::Hidden))
      continue;
    usage += QStringLiteral("   [--") + key + QStringLiteral("=value]\n");
  }
  return usage + QLatin1Char('\n');
}

void WriteToStandardError(const QString& text) {
  QFile errFile;
  errFile.open(stderr, QIODevice::WriteOnly);
  QTextStream stream(&errFile);
  stream << text;
  stream.flush();
}

// The extraction mode the switches ask for.
ExtractMode ModeOfSwitches(const QMap<QString, bool>& switches) {
  ExtractMode mode = -1;
  if (switches.value(Key::All)) mode = -1;
  if (switches.value(Key::Demo)) mode = 1;
  if (switches.value(Key::Att)) mode &= 2;
  return mode;
}

// Runs one command's answer; whatever it lets escape still ends as a
// failed outcome, so the status file and the finished marker are always
// written.
int Guarded(AppBase* app, const std::function<int()>& answer) {
  const QString uncaught = QStringLiteral(
      "Application threw an uncaught exception, please contact Zentrova "
      "Software Support to fix this issue.");
  try {
    return answer();
  } catch (const std::exception& e) {
    emit app->writeLog(LogError, QString::fromUtf8(e.what()), QLatin1String(kMethod));
    app->ReportAppProblem(uncaught);
  } catch (...) {
    app->ReportAppProblem(uncaught);
  }
  return 1;
}

}  // namespace

QString QelConfig::RefusedStatusFolder(const QString& command) {
  const QString folder = StatusFolder(command);
  if (command != Key::Run || folder.isEmpty()) return folder;
  return folderLock_.Take(folder) ? folder : QString();
}

int QelConfig::processCommandLine(int argc, char** argv) {
  LogManager* logger = LogManager::Create(appShortName_, QString(), QString());
  settings_[Key::AppPath] = argc > 0 ? QString::fromLatin1(argv[0]) : QString();

  // Password values never reach the log, whether given plain or scrambled,
  // in a spelling the parser refuses, or with a blank that splits them; the
  // parser, which knows which arguments it takes as values, tells them.
  OptionParser parser(argc, argv);
  RegisterOptions(parser, SecretKeys(paramsByKey_));
  const QList<OptionParser::Secrecy> secrecy = parser.secretArguments();
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(OptionParser::ArgumentText(argv[i]));
  for (const QString& shown : ShownArguments(arguments, secrecy)) {
    logger->WriteMessage(logger->OutputMode(), LogDebug, QStringLiteral("Arguments: ") + shown,
                         QLatin1String(kMethod));
  }
  if (!arguments.isEmpty()) programPath_ = arguments.first();
  secretTexts_ = SecretTexts(arguments, secrecy);

  qInstallMessageHandler(&AppBase::qMessageOutput);
  const bool parsed = parser.parse();
  emit writeLog(LogDebug,
                QStringLiteral("Parsing arguments ") +
                    (parsed ? QStringLiteral("succeeded.") : QStringLiteral("failed.")),
                QStringLiteral("QelConfig:::processCommandLine"));

  const QString command = settings_.value(Key::Command);
  const bool helpAsked = command == Key::Help || switches_.value(Key::HelpSwitch);
  // Such a name would be made with U+FFFD for its odd bytes, a look-alike
  // folder where the front end never looks for the outcome: refused before
  // anything, a status file too, is created.
  const QString refusal = helpAsked ? QString() : NotUtf8PathRefusal(parser.notUtf8Options());
  if (!refusal.isEmpty()) {
    emit writeLog(LogError, refusal, QLatin1String(kMethod));
    emit writeError(QStringLiteral("file"), refusal);
    return Finish(1, QString(), QString());
  }
  if (!parsed || helpAsked) {
    WriteToStandardError(UsageText(parser.programName(), switchKeys_, valueKeys_, paramsByKey_));
    // Asked-for help is no failed command; a command line the parser
    // refused is one.
    const int code = HelpCommand();
    return helpAsked ? Finish(code, QString(), QString())
                     : Finish(code, RefusedStatusFolder(command), FailureMessage(command));
  }

  CleanUpValues();
  const int requirement = CheckRequirements(command);
  if (requirement != 0) {
    emit writeProgress(QStringLiteral("start_progress"), 0);
    emit writeProgress(QStringLiteral("end_progress"), -1);
    return Finish(requirement, RefusedStatusFolder(command), FailureMessage(command));
  }

  QString folder = StatusFolder(command);
  SetLogStyle(settings_.value(Key::Log));
  QString failure = FailureMessage(command);
  const int code = AnswerCommand(command, folder, failure);
  return Finish(code, folder, failure);
}

void QelConfig::RegisterOptions(OptionParser& parser, const QSet<QString>& secretKeys) {
  // The parser writes through pointers into the maps, so no other copy of
  // them may exist while it runs (a shared map would detach under it).
  settings_.detach();
  switches_.detach();
  parser.addArgument(Key::Command, &settings_[Key::Command]);
  for (const QString& key : std::as_const(switchKeys_)) parser.addSwitch(key, &switches_[key]);
  for (const QString& key : std::as_const(valueKeys_)) {
    if (secretKeys.contains(key))
      parser.addSecretOption(key, &settings_[key], QStringLiteral(""));
    else
      parser.addOption(key, &settings_[key], QStringLiteral(""));
  }
}

void QelConfig::CleanUpValues() {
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
}

QString QelConfig::NotUtf8PathRefusal(const QStringList& options) {
  for (const QString& key : options) {
    const Param* p = GetParam(key);
    if (p == nullptr || (p->type != ParamType::Folder && p->type != ParamType::File)) continue;
    return QStringLiteral("Could not use ") + p->paramname + QStringLiteral(": ") +
           settings_.value(key) + QStringLiteral(" (the value of --") + key +
           QStringLiteral(
               " holds bytes that are not UTF-8, shown as \uFFFD); nothing was "
               "created.");
  }
  return QString();
}

int QelConfig::AnswerCommand(const QString& command, QString& folder, QString& failure) {
  bool validate = false;
  const int32_t n = settings_.value(Key::Validate).toInt(&validate, 10);
  struct Answer {
    const NamedKey& word;
    std::function<int()> answer;
  };
  const Answer answers[] = {
      {Key::Help,
       [&] {
         ReportAppProblem(QStringLiteral("Command Argument: ") + command +
                          QStringLiteral("Code should have exited previous to this"));
         return validate ? ValidateHelp(n) : HelpCommand();
       }},
      {Key::Params,
       [&] {
         QString message = QStringLiteral("");
         const int code = validate ? ValidateParams(n, message) : ParamsCommand(message);
         if (code != 1) failure = message;
         return code;
       }},
      {Key::Defaults, [&] { return validate ? ValidateDefaults(n) : commandDefaults(); }},
      {Key::Test,
       [&] {
         LogHeader(QString());
         QString message = failure;
         const QString group = settings_.value(Key::Group);
         const int code = validate ? ValidateTest(n, group, message) : TestCommand(group, message);
         failure = message;
         return code;
       }},
      {Key::Run,
       [&] {
         // Refused, the run leaves no status in the folder another run owns.
         if (!PrepareRun()) {
           folder = QString();
           return 1;
         }
         // A stop request ends the run within its grace time even while a
         // driver call waits on a server that stopped answering. Once the
         // run has returned, its own outcome is written by the caller and a
         // driver call that hangs on the way out only ends the process.
         constexpr int kStopGraceMilliseconds = 5000;
         const auto returned = std::make_shared<std::atomic<bool>>(false);
         StartStopWatcher(kStopGraceMilliseconds, [this, folder, failure, returned] {
           if (!*returned) AbandonRun(folder, failure);
         });
         const int code = validate ? ValidateRun(n) : Run(ModeOfSwitches(switches_));
         *returned = true;
         return code;
       }},
      {Key::Version, [&] { return validate ? ValidateVersion(n) : VersionCommand(); }},
  };
  for (const Answer& a : answers) {
    if (command == a.word) return Guarded(this, a.answer);
  }
  return Guarded(this, [&] {
    // A command word right after a password may be the password's tail.
    const QString shown = secretTexts_.contains(command) ? QStringLiteral("********") : command;
    ReportAppProblem(QStringLiteral("This command has not been defined: ") + shown);
    return 1;
  });
}
