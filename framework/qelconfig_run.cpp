#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "framework/logmanager.h"
#include "framework/markerfiles.h"
#include "framework/outputfolderlock.h"
#include "framework/qelconfig.h"
#include "platform/psignal.h"

namespace {

const char kRunningMarker[] = "ZovuveRtatus.tmp";

// Copies the log file over the copy in the output folder, so the folder
// always holds this run's log; a reader never sees half a copy, and a copy
// that cannot be written whole keeps the previous one. Nothing happens when
// both name the same file. False when the copy failed.
bool CopyLogFile(const QString& source, const QString& destination) {
  if (source.isEmpty() || !QFile::exists(source)) return true;
  const QFileInfo to(destination);
  if (to.exists() && to.canonicalFilePath() == QFileInfo(source).canonicalFilePath()) return true;
  QByteArray bytes;
  return ReadWholeFile(source, &bytes) && SaveWholeFile(destination, bytes);
}

}  // namespace

bool QelConfig::PrepareRun() {
  const QString output = settings_.value(Key::Path);
  // Taken before anything in the folder is touched: two runs into one
  // folder would mix their files under one header and share the cache.
  if (!folderLock_.Take(output)) {
    if (folderLock_.InUse()) {
      emit writeError(QStringLiteral("Folder In Use"),
                      QStringLiteral("Another run is using the output folder ") + output +
                          QStringLiteral("; this run changed nothing in it."));
      return false;
    }
    // Without the lock another run could write the folder at the same time.
    const QString lockFile = output + QStringLiteral("/Extract.lock");
    const QString what = NotAFileText(lockFile);
    emit writeError(
        QStringLiteral("Folder Lock Error"),
        QStringLiteral("The lock file ") + lockFile +
            (what.isEmpty() ? QStringLiteral(" cannot be taken (error ") +
                                  QString::number(folderLock_.Error()) + QLatin1Char(')')
                            : QStringLiteral(" is ") + what) +
            QStringLiteral("; this run changed nothing in the output folder."));
    return false;
  }
  // Left by a run that was killed before its files were complete.
  RemoveStaleTemporaryFiles(output);
  QString logFolder = settings_.value(Key::LogPath);
  if (logFolder.isEmpty()) logFolder = output;

  QString baseName = appShortName_ + QLatin1Char('-') + LogManager::InstallationName() +
                     QLatin1Char('-') + settings_.value(Key::SchoolParam);
  // The log file opens only once the base name is set below; a base name
  // left from an earlier set-up must not open one in the new folder.
  logManager_->SetBaseName(QString());
  logManager_->SetLogFolder(logFolder);
  static const QRegularExpression outsideSet(
      QStringLiteral("[^A-Z,a-z,0-9,\\^,\\&,\\',\\@,\\{,\\},\\[,\\],\\,,\\$,\\=,\\!,\\-,\\#,"
                     "\\(,\\),\\%,\\.,\\+,\\~,\\_]"));
  baseName.replace(outsideSet, QStringLiteral("_"));

  if (!baseName.isEmpty()) {
    logManager_->SetBaseName(baseName);
    if (!logManager_->setupLogFile()) {
      // Without a sound home the documents folder would be made at the
      // file-system root; the XDG data folder, else the output folder, serves.
      QString documents = UserDocumentsFolder();
      if (documents.isEmpty()) documents = UserDataLogFolder();
      if (documents.isEmpty()) documents = output;
      emit writeError(QStringLiteral("Log File Error"),
                      QStringLiteral("Could not write to: ") + logFolder + baseName +
                          QStringLiteral(". Will now write to: ") + documents + QLatin1Char('/') +
                          baseName);
      logManager_->SetLogFolder(documents);
      logManager_->SetBaseName(baseName);
      logManager_->setupLogFile();
    }
  }

  // A front end must never read the previous command's outcome as this
  // run's, so its status file and finished marker go too.
  RemoveMarkerFile(output, QStringLiteral("finished.tmp"));
  RemoveMarkerFile(output, appFinishedFile_);
  RemoveMarkerFile(output, appType_ + QStringLiteral("Status.tmp"));

  settings_[QStringLiteral("logSchema")] =
      MarkerFileSucceeded(output, QLatin1String(kRunningMarker)) ? QStringLiteral("false")
                                                                 : QStringLiteral("true");
  WriteMarkerFile(output, QLatin1String(kRunningMarker),
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) +
                      QLatin1Char('\t') + QStringLiteral("Extract Running"));

  LogHeader(QString());
  if (settings_.value(Key::Log) == QLatin1String("extract")) logManager_->SetOutputMode(-2);
  return true;
}

int QelConfig::Run(int32_t mode) {
  if (logStyle_ == QLatin1String("extract")) SetLogStyle(QStringLiteral("consoleoff"));
  LogManager* logger = LogManager::Current();
  const QString logPath = logger->LogFilePath();
  const QString destination =
      settings_.value(Key::Path) + QLatin1Char('/') + QFileInfo(logPath).fileName();

  const bool ok = engine_->Execute(settings_, mode);

  if (!CopyLogFile(logPath, destination)) {
    const QString message = QStringLiteral("Could not copy the log file to: ") + destination;
    emit writeLog(LogWarning, message, QStringLiteral("QelConfig::Run"));
    emit writeWarning(QStringLiteral("Log File Error"), message);
  }
  return ok ? 0 : 1;
}

void QelConfig::AbandonRun(const QString& folder, const QString& message) {
  const QString output = settings_.value(Key::Path);
  LogManager* logger = LogManager::Current();
  // Called directly: a signal sent from this thread would wait for the
  // run's thread, which never comes back.
  logger->log(LogError,
              QStringLiteral("Stopped by signal %1 while a call to the data source or the "
                             "attendance cache did not return; the run ends without it.")
                  .arg(StopSignal()),
              QStringLiteral("QelConfig::AbandonRun"));
  RemoveStaleTemporaryFiles(output);
  const QString logPath = logger->LogFilePath();
  CopyLogFile(logPath, output + QLatin1Char('/') + QFileInfo(logPath).fileName());
  WriteStatus(1, folder, message);
}
