/*
 * Builds the application object's base, wires its report signals to their receivers and turns a
 * command's result into its exit code. The constructor sets default identity strings, opens the
 * global parameter group and connects writeLog to the log manager and the other signals to one
 * shared message writer, so commands only emit and never print themselves. SetupAppInfo later
 * copies the identity members into settings_, which means a derived class must set them before
 * that call; a later change to a member does not reach the map. The destructor frees the registry
 * through groups_.
 */
#include "framework/appbase.h"

#include "framework/logmanager.h"
#include "framework/qelmessagewriter.h"

AppBase::AppBase()
    : QObject(nullptr),
      appType_(QStringLiteral("Data Extractor")),
      appShortName_(QStringLiteral("Brennix")),
      oldShortName_(QStringLiteral("Brennix")),
      appVersion_(QStringLiteral("3.1.0.0")),
      appMinVersion_(QStringLiteral("2.00.0033")),
      appAlias_(QStringLiteral("brennix")),
      appUserGuideFileName_(QStringLiteral("BrennixGuide.pdf")),
      appFinishedFile_(QStringLiteral("finished.tmp")),
      logManager_(LogManager::Current()) {
  // The global list exists from construction on, even before a parameter is declared, and is freed
  // with the other lists in the destructor.
  groups_.insert(Key::Global, new QList<Param*>());
  // The short name becomes the prefix of every log-file line.
  logManager_ = LogManager::ForApp(appShortName_);

  QelMessageWriter* writer = QelMessageWriter::Instance();
  // connect binds to the object logManager_ points to at this moment, so the manager for the short
  // name has to be chosen first.
  connect(this, &AppBase::writeLog, logManager_, &LogManager::log);
  connect(this, &AppBase::writeVersion, writer, &QelMessageWriter::outVersion);
  connect(this, &AppBase::writeParams, writer, &QelMessageWriter::outParams);
  connect(this, &AppBase::writeHiddenParam, writer, &QelMessageWriter::outHiddenParam);
  connect(this, &AppBase::writeList, writer, &QelMessageWriter::outList);
  connect(this, &AppBase::writeTree, writer, &QelMessageWriter::outTree);
  connect(this, &AppBase::writeHidden, writer, &QelMessageWriter::outHidden);
  connect(this, &AppBase::writeFile, writer, &QelMessageWriter::outFile);
  connect(this, &AppBase::writeNumber, writer, &QelMessageWriter::outNumber);
  connect(this, &AppBase::writeDate, writer, &QelMessageWriter::outDate);
  connect(this, &AppBase::writeTest, writer, &QelMessageWriter::outTest);
  connect(this, &AppBase::writeStatus, writer, &QelMessageWriter::outStatus);
  connect(this, &AppBase::writeManage, writer, &QelMessageWriter::outManage);
  connect(this, &AppBase::writeProgress, writer, &QelMessageWriter::outProgress);
  connect(this, &AppBase::writeProgressIncrement, writer, &QelMessageWriter::outProgress_increment);
  connect(this, &AppBase::writeProgressWarning, writer, &QelMessageWriter::outProgress_warning);
  connect(this, &AppBase::writeSetting, writer, &QelMessageWriter::outSetting);
  // outSetting_increment has a four-string and a five-string form, and a bare member pointer would
  // be ambiguous, so qOverload names the wanted one.
  connect(this, &AppBase::writeSettingIncrement, writer,
          qOverload<const QString&, const QString&, const QString&, const QString&>(
              &QelMessageWriter::outSetting_increment));
  connect(this, &AppBase::writeSettingIncrementGrouping, writer,
          qOverload<const QString&, const QString&, const QString&, const QString&, const QString&>(
              &QelMessageWriter::outSetting_increment));
  connect(this, &AppBase::writeWarning, writer, &QelMessageWriter::outWarning);
  connect(this, &AppBase::writeMissing, writer, &QelMessageWriter::outMissing);
  connect(this, &AppBase::writeError, writer, &QelMessageWriter::outError);
  connect(this, &AppBase::clearMessages, writer, &QelMessageWriter::clearMessages);
}

AppBase::~AppBase() {
  // A Param must sit in exactly one group list, or it would be deleted twice here. as_const keeps
  // the loop from detaching the map.
  for (QList<Param*>* list : std::as_const(groups_)) {
    qDeleteAll(*list);
    delete list;
  }
}

// FinishHook runs even when the status write failed. A failed write only replaces a success code:
// code 0 becomes 1, while code 3 stays 3.
int32_t AppBase::Finish(int32_t code, const QString& folder, const QString& message) {
  const bool written = WriteStatus(code, folder, message);
  FinishHook();
  return written || code != 0 ? code : 1;
}

void AppBase::SetupAppInfo() {
  DefineParams();
  settings_[QStringLiteral("appTitle_")] = appTitle_;
  settings_[QStringLiteral("appType_")] = appType_;
  settings_[QStringLiteral("appShortName_")] = appShortName_;
  settings_[QStringLiteral("appVersion_")] = appVersion_;
  settings_[QStringLiteral("appFrameworkVersion_")] = appFrameworkVersion_;
  settings_[QStringLiteral("appAlias_")] = appAlias_;
  settings_[QStringLiteral("appUserGuideFileName_")] = appUserGuideFileName_;
  settings_[QStringLiteral("appCopyright_")] = appCopyright_;
  settings_[QStringLiteral("appFinishedFile_")] = appFinishedFile_;
  // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
  appBuildDate_ = QStringLiteral(__DATE__ " " __TIME__);
  // Both macros expand when this source file is compiled, so the value dates this file's
  // compilation and not the last link of the program.
  settings_[QStringLiteral("appBuildDate_")] = appBuildDate_;
}

void AppBase::ReportAppProblem(const QString& text) {
  emit writeError(QStringLiteral("App Problem"), text);
}
