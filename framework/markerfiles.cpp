#include "framework/markerfiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString ChooseFolder(const QString& folder) {
  const QString chosen = folder.isEmpty() ? DefaultMarkerFolder() : folder;
  QDir().mkpath(chosen);
  return chosen;
}

QString MarkerPath(const QString& folder, const QString& name) {
  return QString::fromLatin1((folder + QLatin1Char('/') + name).toLatin1());
}

}  // namespace

QString DefaultMarkerFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
         QStringLiteral("/Zentrova Software/Logs");
}

bool WriteMarkerFile(const QString& folder, const QString& name,
                     const QString& text) {
  // Written under a temporary name and renamed over the target, so a front
  // end polling the folder never reads half a file.
  QSaveFile file(MarkerPath(ChooseFolder(folder), name));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  file.write("\r\n");
  return file.commit();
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
