#include "framework/markerfiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/pfile.h"

namespace {

QString ChooseFolder(const QString& folder) {
  const QString chosen = folder.isEmpty() ? DefaultMarkerFolder() : folder;
  QDir().mkpath(chosen);
  return chosen;
}

// The real path, whatever characters the folder's name holds: a front end
// waits for the marker exactly there.
QString MarkerPath(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + name;
}

}  // namespace

QString DefaultMarkerFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
         QStringLiteral("/Zentrova Software/Logs");
}

bool WriteMarkerFile(const QString& folder, const QString& name,
                     const QString& text) {
  return SaveWholeFile(MarkerPath(ChooseFolder(folder), name),
                       text.toUtf8() + QByteArrayLiteral("\r\n"));
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes) {
  int32_t error = 0;
  return PFileSaveUtf8(QFile::encodeName(path).constData(), bytes.constData(),
                       static_cast<size_t>(bytes.size()), &error);
}

bool RemoveMarkerFile(const QString& folder, const QString& name) {
  return QFile::remove(MarkerPath(ChooseFolder(folder), name));
}

bool MarkerFileSucceeded(const QString& folder, const QString& name) {
  QFile file(MarkerPath(ChooseFolder(folder), name));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(file.readAll());
  return text.contains(QLatin1String("Succeeded"), Qt::CaseInsensitive);
}

QString StatusLine(int32_t code, const QString& message,
                   const QDateTime& when) {
  const QString outcome =
      code == 0 ? QStringLiteral("Succeeded") : QStringLiteral("Failed");
  return when.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) +
         QLatin1Char('\t') + outcome + QLatin1Char('\t') +
         (code == 0 ? outcome : message);
}
