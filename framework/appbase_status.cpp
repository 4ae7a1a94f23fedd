#include "framework/appbase.h"
#include "framework/markerfiles.h"

void AppBase::WriteStatus(int32_t code, const QString& folder,
                          const QString& message) {
  if (folder.isEmpty()) return;
  WriteMarkerFile(folder, appType_ + QStringLiteral("Status.tmp"),
                  StatusLine(code, message, QDateTime::currentDateTime()));
  // The marker comes second: a reader that sees it finds the status whole.
  WriteMarkerFile(folder, appFinishedFile_, QStringLiteral("finished"));
}
