#include "framework/outputfolderlock.h"

#include <QDir>
#include <QFile>

#include "platform/pfile.h"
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
  const QString prefix = QString::fromLatin1(kPTemporaryPrefix);
  const QString suffix = QString::fromLatin1(kPTemporarySuffix);
  int removed = 0;
  const QStringList names =
      dir.entryList({prefix + QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    // The filter ignores case; the program's own names are exact.
    if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
        name.size() <= prefix.size() + suffix.size())
      continue;
    if (QFile::remove(dir.filePath(name))) ++removed;
  }
  return removed;
}
