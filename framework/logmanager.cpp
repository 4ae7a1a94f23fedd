/*
 * Formats log messages and sends them to a console stream, a dated file or both. A message passes
 * from log() to WriteMessage(), which picks the outputs by mode bits and level, takes one time for
 * both and hands over to WriteConsole() and WriteFile(). The file side needs a base name and a
 * folder first: SetLogFolder() leads to setupLogFile(), which opens the day's file and prunes old
 * ones. Header blocks take a shorter way, straight to AppendFileLine(), so mode and level do not
 * hold them back.
 */
#include "framework/logmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <chrono>

#include "framework/markerfiles.h"
#include "framework/qelmessagewriter.h"
#include "platform/pfile.h"

namespace {

// Set by the first Instance() call and not deleted here, so the destructor's flush does not run
// for it; the writers therefore flush after each line.
LogManager* g_instance = nullptr;

// A named function rather than a lambda, because LineTime() recognises the system clock by this
// address.
QDateTime SystemClock() { return QDateTime::currentDateTime(); }

const QString kRule = QString(73, QLatin1Char('-'));

}  // namespace

// Mode -1 has both output bits set, so a new manager writes to console and file until
// SetOutputMode() narrows it.
LogManager::LogManager(const QString& name, const QString& baseName)
    : QObject(nullptr),
      outputMode_(-1),
      name_(name),
      baseName_(baseName),
      logFolder_(nullptr),
      logFile_(new QFile()),
      stdoutFile_(new QFile()),
      clock_(&SystemClock) {
  // The names are padded to 13 characters, the length of "Informational", so that the method
  // column lines up in the file. The empty name of level 6 is the exception.
  severityNames_.insert(LogNone, QStringLiteral("None         "));
  severityNames_.insert(LogEmergency, QStringLiteral("Emergency    "));
  severityNames_.insert(LogAlert, QStringLiteral("Alert        "));
  severityNames_.insert(LogCritical, QStringLiteral("Critical     "));
  severityNames_.insert(LogError, QStringLiteral("Error        "));
  severityNames_.insert(LogWarning, QStringLiteral("Warning      "));
  severityNames_.insert(LogProgress, QStringLiteral("Progress     "));
  severityNames_.insert(LogProgressWarning, QString());
  severityNames_.insert(LogInformational, QStringLiteral("Informational"));
  severityNames_.insert(LogDebug, QStringLiteral("Debug        "));
  severityNames_.insert(LogProprietary, QStringLiteral("Proprietary  "));
  stdoutFile_->open(stdout, QIODevice::WriteOnly);
  console_.setDevice(stdoutFile_);
}

// The stream is a member and is destroyed after this body, so it is emptied while its device still
// exists; text left in it would otherwise go to a deleted file object.
LogManager::~LogManager() {
  console_.flush();
  delete logFile_;
  delete logFolder_;
  delete stdoutFile_;
}

LogManager* LogManager::Instance(const QString& name, const QString& baseName,
                                 const QString& folder, const QString& title,
                                 const QString& version, const QString& builtOn) {
  if (g_instance == nullptr) {
    g_instance = new LogManager(name, baseName);
    // The folder comes before the header block, which is written only when a log file already
    // exists.
    if (!folder.isEmpty()) g_instance->SetLogFolder(folder);
    g_instance->WriteHeader(title, version, builtOn);
  } else {
    g_instance->Update(name, baseName, folder, title, version, builtOn);
  }
  return g_instance;
}

LogManager* LogManager::Current() {
  return Instance(QString(), QString(), QString(), QString(), QString(), QString());
}

LogManager* LogManager::ForApp(const QString& shortName) {
  return Instance(shortName, QString(), QString(), QString(), QString(), QString());
}

LogManager* LogManager::Create(const QString& name, const QString& baseName,
                               const QString& folder) {
  return Instance(name, baseName, folder, QString(), QString(), QString());
}

// The base name must be replaced before the folder, because SetLogFolder() builds the file name
// from it. A new base name without a folder leaves the current file in use until the next set-up.
void LogManager::Update(const QString& name, const QString& baseName, const QString& folder,
                        const QString& title, const QString& version, const QString& builtOn) {
  if (!name.isEmpty()) name_ = name;
  if (!baseName.isEmpty()) baseName_ = baseName;
  if (!folder.isEmpty()) SetLogFolder(folder);
  WriteHeader(title, version, builtOn);
}

void LogManager::SetLogFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  delete logFolder_;
  logFolder_ = new QDir(folder);
  // Creates the folder itself and its missing parents. If that fails, the failed open in
  // setupLogFile() reports it.
  logFolder_->mkpath(QStringLiteral("."));
  setupLogFile();
}

// The date is read only here, so lines written after midnight stay in the earlier day's file until
// this runs again. Base name "b" on 18 December 2026 gives "b-2026-12-18.log".
bool LogManager::setupLogFile() {
  const QString method = QStringLiteral("LogManager::setupLogFile");
  if (logFolder_ == nullptr || baseName_.isEmpty()) {
    // Debug is above the console's limit, so this line shows only in a log file that was set up
    // earlier.
    log(LogDebug, QStringLiteral("Filename or path not set, cannot setup log file."), method);
    return false;
  }
  const QString fileName = baseName_ + QLatin1Char('-') +
                           clock_().date().toString(QStringLiteral("yyyy-MM-dd")) +
                           QStringLiteral(".log");
  // The real path, whatever characters the folder's name holds.
  const QString path = logFolder_->path() + QLatin1Char('/') + fileName;

  // QFile refuses to open while it is still open, so the previous file is closed first. The path
  // is recorded even if the open then fails; AppendFileLine() checks the open state as well.
  logFile_->close();
  logFilePath_ = path;
  // Opened by hand: a link under the log's name is never followed (the log
  // would go to a file elsewhere), and a pipe there never holds the run.
  int32_t error = 0;
  const int fd = PFileOpenUtf8(QFile::encodeName(path).constData(), kPFileWrite | kPFileAppend,
                               kPFileOpenOrCreate, &error);
  const bool opened = fd >= 0 && logFile_->open(fd, QIODevice::WriteOnly | QIODevice::Append,
                                                QFileDevice::AutoCloseHandle);
  // Only a successful open hands the descriptor to logFile_, which then closes it; after a refused
  // one it must be closed here or it would leak.
  if (fd >= 0 && !opened) PFileClose(fd);

  Prune(path);

  if (opened) {
    log(LogInformational, QStringLiteral("Log file ") + path + QStringLiteral(" setup."), method);
    return true;
  }
  const QString what = NotAFileText(path);
  // With logFile_ closed, this error can reach the console only.
  log(LogError,
      QStringLiteral("Log file ") + path + QStringLiteral(" cannot be opened") +
          (what.isEmpty() ? QString() : QStringLiteral(": it is ") + what) + QLatin1Char('.'),
      method);
  return false;
}

void LogManager::Prune(const QString& logPath) {
  // Only this base name's own dated files count: the base name is taken
  // literally, so another school's "<base>x-..." logs are never touched and
  // a base name with a dot still prunes.
  const QRegularExpression own(QRegularExpression::anchoredPattern(
      QRegularExpression::escape(baseName_) + QStringLiteral("-[0-9]{4}-[0-9]{2}-[0-9]{2}\\.log")));
  QDir folder = QFileInfo(logPath).absoluteDir();
  QStringList names;
  // A base name that starts with a dot makes hidden files on Unix, which the listing would leave
  // out without the Hidden flag.
  const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden);
  for (const QString& entry : entries) {
    if (own.match(entry).hasMatch()) names.append(entry);
  }
  // The names differ only in their yyyy-MM-dd part, so text order is date order and the oldest
  // come first.
  std::sort(names.begin(), names.end());
  // The file just opened stays whatever its neighbours' dates: logs dated
  // after it (a clock once set ahead) would otherwise push it out.
  const QString current = QFileInfo(logPath).fileName();
  // The current file takes one of the seven places if it is listed, leaving six for the others.
  // With days 10 to 17 and today's 18, eight others remain in the list; 10 and 11 go, and 12 to 18
  // stay. After a failed open it may not be listed, and seven others stay.
  const bool counted = names.removeOne(current);
  while (names.size() > (counted ? 6 : 7)) folder.remove(names.takeFirst());
}

QString LogManager::LogFilePath() const { return logFilePath_; }

bool LogManager::HasLogFile() const {
  return !logFilePath_.isEmpty() && QFile::exists(logFilePath_);
}

// The parameters match those of AppTaskBase::writeLog, so that signal can be connected directly to
// this slot.
void LogManager::log(int logLevel, const QString& message, const QString& method) {
  WriteMessage(outputMode_, logLevel, message, method);
}

// The console takes levels 0 to 7 and the file 0 to 9. With both bits set, level 8 reaches the
// file alone, and levels -1 and 10 reach neither.
void LogManager::WriteMessage(int32_t outputs, int32_t level, const QString& message,
                              const QString& method) {
  const bool console = (outputs & kConsole) != 0 && level >= 0 && level <= 7;
  const bool file = (outputs & kFile) != 0 && level >= 0 && level <= 9;
  if (!console && !file) return;
  const QString time = LineTime();
  if (console) WriteConsole(level, time, message, method);
  if (file) WriteFile(level, time, message, method);
}

QString LogManager::LineTime() {
  // Another clock may move while the system second stands still, so its text is never cached.
  if (clock_ != &SystemClock) return clock_().time().toString(QStringLiteral("hh:mm:ss"));
  // Each read of the local time looks at the time zone file again; within
  // one second of the system clock the text stays the same.
  const int64_t second = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  // Comparing for inequality also refreshes the text when the clock is set back.
  if (lineTime_.isEmpty() || second != lineSecond_) {
    const QDateTime now = clock_();
    lineTime_ = now.time().toString(QStringLiteral("hh:mm:ss"));
    // The second is taken from the same reading as the text. If the clock ticks from 100 to 101
    // between the two reads, the text of 101 is stored under 101.
    lineSecond_ = now.toSecsSinceEpoch();
  }
  return lineTime_;
}

void LogManager::WriteConsole(int32_t level, const QString& time, const QString& message,
                              const QString& method) {
  // The console line is a protocol line of the front end's, so it goes
  // through the same field rules as the message writer's lines.
  console_ << QelMessageWriter::FormatLine(
                  {QStringLiteral("log"), severityNames_.value(level), time, method, message})
           << '\n';
  console_.flush();
}

void LogManager::WriteFile(int32_t level, const QString& time, const QString& message,
                           const QString& method) {
  QString line = name_ + QLatin1Char(':') + time + QStringLiteral(": ") +
                 severityNames_.value(level) + QLatin1Char(' ') + method + QStringLiteral(": ") +
                 message;
  // Values from outside (a school option, a source's text) must not start
  // lines of their own, as on the console.
  line = QelMessageWriter::FormatLine({line});
  if (level == LogProprietary) {
    line = QStringLiteral("proprietary:") + QString::fromLatin1(line.toUtf8().toBase64());
  }
  AppendFileLine(line);
}

void LogManager::AppendFileLine(const QString& line) {
  // An open descriptor can outlive its file's name, and writes would then vanish into a deleted
  // file. Lines are dropped instead until setupLogFile() creates the file again.
  if (!HasLogFile() || !logFile_->isOpen()) return;
  logFile_->write(line.toUtf8());
  logFile_->write("\r\n");
  logFile_->flush();
}

void LogManager::WriteHeader(const QString& title, const QString& version, const QString& builtOn) {
  if (HasLogFile()) {
    // The C locale keeps month names and AM/PM in English whatever the machine's language.
    const QLocale c = QLocale::c();
    QStringList lines;
    lines << QString() << kRule
          << (title.isEmpty() ? QStringLiteral("Log File") : title + QStringLiteral(" File"))
          << QStringLiteral("Copyright (c) 2006-2013 Zentrova Software")
          << QStringLiteral("http://www.zentrova.com") << kRule << QString();
    if (!builtOn.isEmpty()) lines << QStringLiteral("Built on       : ") + builtOn;
    lines << QStringLiteral("Generated on   : ") +
                 c.toString(clock_(), QStringLiteral("MMM dd yyyy hh:mm:ss AP"));
    if (!version.isEmpty()) lines << QStringLiteral("Version        : ") + version;
    // The 15 blanks stand in for a label, keeping the colon under those of the other lines.
    lines << QString(15, QLatin1Char(' ')) + QStringLiteral(": ") + OsName(0) << kRule << QString();
    for (const QString& line : std::as_const(lines)) AppendFileLine(line);
  }
  // Passing the console bit directly shows this line even in output mode 0 and keeps it out of the
  // file.
  if (!title.isEmpty())
    WriteMessage(kConsole, LogInformational, title + QStringLiteral(" started."), QString());
}

// Cuts the host name at its first dot: "pc7.school" gives "pc7", and a name without a dot is
// returned whole.
QString LogManager::InstallationName() {
  const QString host = QSysInfo::machineHostName();
  const int dot = host.indexOf(QLatin1Char('.'));
  return dot >= 0 ? host.left(dot) : host;
}

// Values are compared whole, not as masks, so a combination of two listed values falls to the
// default, as does the 0 that WriteHeader() passes.
QString LogManager::OsName(int32_t winVersion) {
  switch (winVersion) {
    case 0x0001:
      return QStringLiteral("Windows 3.1 with Win 32s");
    case 0x0002:
      return QStringLiteral("Windows 95");
    case 0x0003:
      return QStringLiteral("Windows 98");
    case 0x0004:
      return QStringLiteral("Windows Me");
    case 0x000f:
      return QStringLiteral("MS-DOS-based version of Windows");
    case 0x0010:
      return QStringLiteral("Windows NT (operating system version 4.0)");
    case 0x0020:
      return QStringLiteral("Windows 2000 (operating system version 5.0)");
    case 0x0030:
      return QStringLiteral("Windows XP (operating system version 5.1)");
    case 0x0040:
      return QStringLiteral(
          "Windows Server 2003, Windows Server 2003 R2, Windows Home Server, "
          "Windows XP Professional x64 Edition (operating system version 5.2)");
    case 0x0080:
      return QStringLiteral("Windows Vista, Windows Server 2008 (operating system version 6.0)");
    case 0x0090:
      return QStringLiteral("Windows 7 (operating system version 6.1)");
    case 0x00f0:
      return QStringLiteral("NT-based version of Windows");
    case 0x0100:
      return QStringLiteral("Windows CE");
    case 0x0200:
      return QStringLiteral("Windows CE .NET");
    case 0x0300:
      return QStringLiteral("Windows CE 5.x");
    case 0x0400:
      return QStringLiteral("Windows CE 6.x");
    case 0x0f00:
      return QStringLiteral("CE-based version of Windows");
    default:
      return QStringLiteral("No OS set.");
  }
}

// The device is not owned: it must be open for writing and outlive this manager, whose destructor
// still flushes into it.
void LogManager::SetConsole(QIODevice* console) { console_.setDevice(console); }
