/*
 * Keeps one-line marker files in a folder the caller names or, when that name is empty, in a
 * default one worked out from the environment. Writing, removing and checking a marker resolve the
 * folder first, join the file name to it and pass the path on. When no folder can be resolved they
 * return false and touch no file. No state is held between calls, so the environment is read anew
 * whenever a default is needed.
 */
#include "framework/markerfiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/pfile.h"

namespace {

QString ChooseFolder(const QString& folder) {
  const QString chosen = folder.isEmpty() ? DefaultMarkerFolder() : folder;
  // The result of mkpath is not checked: if the folder cannot be made, the file operation that
  // follows fails.
  if (!chosen.isEmpty()) QDir().mkpath(chosen);
  return chosen;
}

// An absolute folder other than the root itself.
bool IsSoundHome(const QString& folder) {
  // Cleaned before the comparison so that other spellings of the root, such as "/home/..", are
  // refused too.
  return QDir::isAbsolutePath(folder) && QDir::cleanPath(folder) != QLatin1String("/");
}

// An absolute folder below a folder of the root: a folder made right at "/"
// by a program run without a home would be one for every user.
bool IsSoundFolder(const QString& folder) {
  // "/Documents" has its last slash at 0 and is refused; "/root/Documents" has it at 5 and passes.
  return IsSoundHome(folder) && QDir::cleanPath(folder).lastIndexOf(QLatin1Char('/')) > 0;
}

// The real path, whatever characters the folder's name holds: a front end
// waits for the marker exactly there.
QString MarkerPath(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + name;
}

}  // namespace

QString UserDocumentsFolder() {
  // Checked first because Qt takes the root as the home when HOME is unset.
  if (!IsSoundHome(qEnvironmentVariable("HOME"))) return QString();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return IsSoundFolder(documents) ? documents : QString();
}

QString UserDataLogFolder() {
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (!IsSoundHome(data)) return QString();
  return QDir::cleanPath(data) + QStringLiteral("/Zentrova Software/Logs");
}

QString DefaultMarkerFolder() {
  const QString documents = UserDocumentsFolder();
  return documents.isEmpty() ? UserDataLogFolder()
                             : documents + QStringLiteral("/Zentrova Software/Logs");
}

bool WriteMarkerFile(const QString& folder, const QString& name, const QString& text) {
  const QString chosen = ChooseFolder(folder);
  if (chosen.isEmpty()) return false;
  return SaveWholeFile(MarkerPath(chosen, name), text.toUtf8() + QByteArrayLiteral("\r\n"));
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes) {
  int32_t error = 0;
  return PFileSaveUtf8(QFile::encodeName(path).constData(), bytes.constData(),
                       static_cast<size_t>(bytes.size()), &error);
}

bool RemoveMarkerFile(const QString& folder, const QString& name) {
  const QString chosen = ChooseFolder(folder);
  // Without the check an empty folder would make the path "/name", at the root.
  return !chosen.isEmpty() && QFile::remove(MarkerPath(chosen, name));
}

bool MarkerFileSucceeded(const QString& folder, const QString& name) {
  const QString chosen = ChooseFolder(folder);
  QByteArray bytes;
  if (chosen.isEmpty() || !ReadWholeFile(MarkerPath(chosen, name), &bytes)) return false;
  // The word counts anywhere in the content, not just in the outcome column.
  return QString::fromUtf8(bytes).contains(QLatin1String("Succeeded"), Qt::CaseInsensitive);
}

bool ReadWholeFile(const QString& path, QByteArray* bytes) {
  int32_t error = 0;
  const int fd =
      PFileOpenUtf8(QFile::encodeName(path).constData(), kPFileRead, kPFileOpenExisting, &error);
  if (fd < 0) return false;
  QFile file;
  // Once opened, the QFile closes the descriptor; if open fails it is still ours to close.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    PFileClose(fd);
    return false;
  }
  *bytes = file.readAll();
  // readAll returns what it got before an error, so on false *bytes may hold part of the content.
  return file.error() == QFileDevice::NoError;
}

QString NotAFileText(const QString& path) {
  switch (PPathClassifyUtf8(QFile::encodeName(path).constData())) {
    case kPPathLink:
      return QStringLiteral("a symbolic link");
    case kPPathFolder:
      return QStringLiteral("a folder");
    case kPPathOther:
      return QStringLiteral("a named pipe or device");
    default:
      return QString();
  }
}

// Any code but 0 counts as failed; for 0 the message is dropped and the outcome word fills its
// column.
QString StatusLine(int32_t code, const QString& message, const QDateTime& when) {
  const QString outcome = code == 0 ? QStringLiteral("Succeeded") : QStringLiteral("Failed");
  return when.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QLatin1Char('\t') + outcome +
         QLatin1Char('\t') + (code == 0 ? outcome : message);
}
