#include "framework/outputfolderlock.h"

#include <QDir>
#include <QFile>

#include "platform/plock.h"
#include "platform/winerror.h"

bool OutputFolderLock::Take(const QString& folder) {
  Release();
  QDir().mkpath(folder);
  const QByteArray path = (folder + QStringLiteral("/Extract.lock")).toUtf8();
  int32_t error = 0;
  fd_ = PLockFileTry(path.constData(), &error);
  return fd_ >= 0 || error != kWinErrorSharingViolation;
}

void OutputFolderLock::Release() {
  PLockFileRelease(fd_);
  fd_ = -1;
}

int RemoveStaleTemporaryFiles(const QString& folder) {
  const QDir dir(folder);
  int removed = 0;
  const QStringList names =
      dir.entryList({QStringLiteral(".~*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    // The filter ignores case; the program's own names are exact.
    if (!name.startsWith(QStringLiteral(".~")) || !name.endsWith(QStringLiteral(".tmp")) ||
        name.size() <= 6)
      continue;
    if (QFile::remove(dir.filePath(name))) ++removed;
  }
  return removed;
}
