#include "framework/outputfolderlock.h"

#include <QDir>
#include <QFile>

#include "platform/pfile.h"
#include "platform/plock.h"
#include "platform/winerror.h"

bool OutputFolderLock::Take(const QString& folder) {
  Release();
  // A folder that cannot be made takes no file of any run; the run's own
  // steps say why it cannot be used.
  if (!QDir().mkpath(folder)) return true;
  const QByteArray path = (folder + QStringLiteral("/Extract.lock")).toUtf8();
  error_ = 0;
  fd_ = PLockFileTry(path.constData(), &error_);
  return fd_ >= 0;
}

bool OutputFolderLock::InUse() const { return fd_ < 0 && error_ == kWinErrorSharingViolation; }

void OutputFolderLock::Release() {
  PLockFileRelease(fd_);
  fd_ = -1;
}

int RemoveStaleTemporaryFiles(const QString& folder) {
  const QDir dir(folder);
  const QString prefix = QString::fromLatin1(kPTemporaryPrefix);
  const QString suffix = QString::fromLatin1(kPTemporarySuffix);
  int removed = 0;
  const QStringList names = dir.entryList({prefix + QLatin1Char('*') + suffix},
                                          QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    // The filter ignores case; the program's own names are exact.
    if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
        name.size() <= prefix.size() + suffix.size())
      continue;
    if (QFile::remove(dir.filePath(name))) ++removed;
  }
  return removed;
}
