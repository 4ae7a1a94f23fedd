#include "framework/appbase.h"
#include "framework/markerfiles.h"

bool AppBase::WriteStatus(int32_t code, const QString& folder, const QString& message) {
  if (folder.isEmpty()) return true;
  const struct {
    QString name;
    QString text;
  } files[] = {
      {appType_ + QStringLiteral("Status.tmp"),
       StatusLine(code, message, QDateTime::currentDateTime())},
      // The marker comes second: a reader that sees it finds the status
      // whole. It is written even without a status, so a front end waiting
      // for it stops waiting and finds no "Succeeded".
      {appFinishedFile_, QStringLiteral("finished")},
  };
  bool written = true;
  for (const auto& file : files) {
    if (WriteMarkerFile(folder, file.name, file.text)) continue;
    emit writeError(QStringLiteral("Status File Error"),
                    QStringLiteral("Could not write to: ") + folder + QLatin1Char('/') + file.name);
    written = false;
  }
  return written;
}
