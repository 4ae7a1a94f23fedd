// The defaults command: finds the importer's configuration file, reads it
// and reports every configured school's settings as setting lines.
#include "framework/appbase.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const char kConfigFileName[] = "YvConfig.xml";
// Shared by AppDataPath, which builds the path with this name, and by the search in
// commandDefaults, which climbs until it meets a folder so named.
const char kImporterFolder[] = "Vantoro";
// The shared data folder stands in where the user has none.
const char kAllUsersDataFolder[] = "/usr/share";

// isFile() follows symbolic links, so the second test is what keeps a linked configuration file
// from counting as found.
bool HoldsConfigFile(const QDir& dir) {
  const QFileInfo file(dir.filePath(QLatin1String(kConfigFileName)));
  return file.isFile() && !file.isSymLink();
}

}  // namespace

// Joins the user's data folder, the importer's folder and the old short name, for instance
// /home/u/.local/share/Vantoro/Brennix. Only the data folder is checked or created; the returned
// path itself may not exist.
QString AppBase::AppDataPath() {
  const QString method = QStringLiteral("QelConfig::AppDataPath");
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // mkpath also succeeds for a folder that already exists, so the shared folder is used only when
  // there is no user location or it cannot be created.
  if (base.isEmpty() || !QDir().mkpath(base)) {
    base = QLatin1String(kAllUsersDataFolder);
  }
  if (base.isEmpty() || !QFileInfo(base).isDir()) {
    emit writeLog(4,
                  QStringLiteral("appPath: ") + base + QStringLiteral(" doesn't exist or is blank"),
                  method);
    return base;
  }
  const QString importer =
      base + QLatin1Char('/') + QLatin1String(kImporterFolder) + QLatin1Char('/');
  // Without an old short name the result is the importer's folder itself, and the search in
  // commandDefaults then starts there with no climbing.
  if (oldShortName_.isEmpty()) {
    emit writeLog(3,
                  QStringLiteral("oldShortName_ not defined, please set in "
                                 "ApplicationBase, will try from base "
                                 "appPath folder"),
                  method);
    return importer;
  }
  const QString path = importer + oldShortName_;
  emit writeLog(7, QStringLiteral("appPath: ") + path, method);
  return path;
}

// An empty name makes the search look directly in each of the importer's sub-folders; an override
// moves it one level deeper.
QString AppBase::ConfigSubfolder() { return QString(); }

void AppBase::AfterLegacySettings() {}

// The element is one school's node. With this empty body a school yields only its start_setting
// and end_setting lines.
void AppBase::ImportLegacySettings(const QDomElement& element) { Q_UNUSED(element); }

// A configured path wins over the search. Failures answer with an empty progress pair and 1;
// success returns 0 even with no schools. Two schools give start_progress with total 2, two
// start_setting/end_setting pairs, then end_progress.
int AppBase::commandDefaults() {
  const QString method = QStringLiteral("QelConfig::commandDefaults");
  const QString start = QStringLiteral("start_progress");
  const QString end = QStringLiteral("end_progress");
  auto fail = [&]() {
    emit writeProgress(start, 0);
    emit writeProgress(end);
    return 1;
  };

  QString path = settings_.value(Key::Path);
  if (path.isEmpty()) {
    QDir dir(AppDataPath());
    if (!HoldsConfigFile(dir)) {
      // From Vantoro/Brennix one step up is enough. The climb gives up at the root or when cdUp
      // fails, as it does when the parent folder does not exist.
      while (dir.dirName() != QLatin1String(kImporterFolder)) {
        if (dir.isRoot() || !dir.cdUp()) {
          emit writeProgress(start, 0);
          emit writeLog(8, QStringLiteral("Cannot find AppDataPath: ") + dir.path(), method);
          emit writeProgress(end);
          return 1;
        }
      }
      // Every sub-folder is entered from the importer's folder itself, so
      // one that does not hold the file leaves the next ones reachable.
      const QDir importer = dir;
      // The entries come unsorted, so if several sub-folders hold the file, the file system's
      // order decides which one is used.
      const QStringList entries =
          importer.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
      for (const QString& entry : entries) {
        QDir candidate = importer;
        if (!candidate.cd(entry)) continue;
        const QString subfolder = ConfigSubfolder();
        if (!subfolder.isEmpty() && !candidate.cd(subfolder)) continue;
        // dir is set before the check, so without a match it ends at the last sub-folder entered
        // and the open step below reports that path.
        dir = candidate;
        if (HoldsConfigFile(dir)) break;
      }
    }
    path = dir.absoluteFilePath(QLatin1String(kConfigFileName));
  }

  emit writeLog(8, QStringLiteral("Path to YvConfig.xml: ") + path, method);
  if (path.isEmpty()) {
    emit writeProgress(start, 0);
    emit writeLog(4, QStringLiteral("No default YvConfig.xml file found"), method);
    emit writeProgress(end);
    return 1;
  }

  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    emit writeProgress(start, 0);
    emit writeLog(4, QStringLiteral("Could not open: ") + path, method);
    emit writeProgress(end);
    return 1;
  }

  QDomDocument document;
  QString error;
  int line = 0;
  int column = 0;
  if (!document.setContent(&file, true, &error, &line, &column)) {
    emit writeLog(8,
                  tr("XML parse error at line %1, column %2: %3").arg(line).arg(column).arg(error),
                  method);
    return fail();
  }

  const QDomElement root = document.documentElement();
  // A document without a root element gives a null element here. The tag name must match exactly,
  // including case.
  if (root.isNull() || root.tagName() != QLatin1String("YvSchoolConfFile")) {
    emit writeLog(8,
                  QStringLiteral("The file is not a valid YvConfig.xml file.  "
                                 "May be empty."),
                  method);
    return fail();
  }

  // elementsByTagName searches all depths, so a school element need not be a direct child of the
  // root.
  const QDomNodeList schools = root.elementsByTagName(QStringLiteral("YvSchoolConf"));
  emit writeProgress(start, static_cast<int>(schools.size()));
  for (int i = 0; i < schools.size(); ++i) {
    emit writeSetting(QStringLiteral("start_setting"));
    // Both hooks run between the start and end lines, so setting lines they emit are grouped with
    // this school.
    ImportLegacySettings(schools.at(i).toElement());
    AfterLegacySettings();
    emit writeSetting(QStringLiteral("end_setting"));
  }
  emit writeProgress(end);
  return 0;
}

// An empty path stays empty, which means no status files are written. For "defaults",
// /data/YvConfig.xml gives /data.
QString AppBase::StatusFolder(const QString& command) const {
  const QString path = settings_.value(Key::Path);
  if (command != Key::Defaults || path.isEmpty()) return path;
  // The option names the configuration file; an existing folder is taken
  // as the folder itself, as for every other command.
  const QFileInfo info(path);
  // absolutePath drops the last part without needing the file to exist; a bare file name resolves
  // to the current working directory.
  return info.isDir() ? path : info.absolutePath();
}
