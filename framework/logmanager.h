// The process's one logger: "log" lines on the console and a dated log file
// in a log folder, with a header block and at most seven files per base
// name. The instance is created by the first accessor call and lives until
// the process ends.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTextStream>

#include <cstdint>

class QDir;
class QFile;
class QIODevice;

// Message levels. 6 is the progress warning and has no name.
enum LogSeverity : int32_t {
  LogNone = -1,
  LogEmergency = 0,
  LogAlert = 1,
  LogCritical = 2,
  LogError = 3,
  LogWarning = 4,
  LogProgress = 5,
  LogProgressWarning = 6,
  LogInformational = 7,
  LogDebug = 8,
  LogProprietary = 9,
};

class LogManager : public QObject {
  Q_OBJECT

 public:
  // Output-mode bits.
  static const int32_t kConsole = 1;
  static const int32_t kFile = 2;

  // The clock that dates the log file and stamps the lines.
  typedef QDateTime (*Clock)();

  // A manager of its own; the process uses the one of Instance().
  LogManager(const QString& name, const QString& baseName);
  ~LogManager() override;

  // The one instance: created on the first call; non-empty arguments
  // replace the name, the base name and the log folder. Every call appends
  // a header block to an existing log file.
  static LogManager* Instance(const QString& name, const QString& baseName, const QString& folder,
                              const QString& title, const QString& version, const QString& builtOn);
  static LogManager* Current();
  static LogManager* ForApp(const QString& shortName);
  static LogManager* Create(const QString& name, const QString& baseName, const QString& folder);

  // The body of Instance() on this manager.
  void Update(const QString& name, const QString& baseName, const QString& folder,
              const QString& title, const QString& version, const QString& builtOn);

  // Creates the folder with its parents, makes it the log folder and sets up
  // the log file; an empty folder changes nothing.
  void SetLogFolder(const QString& folder);
  // Opens (appends to) or creates the day's log file and prunes the folder.
  bool setupLogFile();

  int32_t OutputMode() const { return outputMode_; }
  void SetOutputMode(int32_t mode) { outputMode_ = mode; }
  QString Name() const { return name_; }
  QString BaseName() const { return baseName_; }
  void SetBaseName(const QString& baseName) { baseName_ = baseName; }
  // The path of the current log file; empty before one is set up.
  QString LogFilePath() const;
  // Whether the log file exists on disk (file lines are dropped otherwise).
  bool HasLogFile() const;

  // Writes one message to the outputs named by the bits, whatever the output
  // mode; the level limits of console and file still apply.
  void WriteMessage(int32_t outputs, int32_t level, const QString& message, const QString& method);

  // The name of the installation: the short host name.
  static QString InstallationName();
  // The operating-system line of the header block, by Windows version value.
  static QString OsName(int32_t winVersion);

  // Seams for tests.
  void SetConsole(QIODevice* console);
  void SetClock(Clock clock) { clock_ = clock; }

 public slots:
  void log(int logLevel, const QString& message, const QString& method);

 private:
  void WriteHeader(const QString& title, const QString& version, const QString& builtOn);
  // The line of a level the output takes, with the time as the clock gave it.
  void WriteConsole(int32_t level, const QString& time, const QString& message,
                    const QString& method);
  void WriteFile(int32_t level, const QString& time, const QString& message, const QString& method);
  // "hh:mm:ss" of now, as the lines show it.
  QString LineTime();
  void AppendFileLine(const QString& line);
  void Prune(const QString& logPath);

  int32_t outputMode_;
  QString name_;
  QString baseName_;
  QDir* logFolder_;      // owned; null until a folder is set
  QFile* logFile_;       // owned
  QString logFilePath_;  // the descriptor-opened file carries no name
  QMap<int32_t, QString> severityNames_;
  QTextStream console_;
  QFile* stdoutFile_;  // owned; the console device unless a test sets one
  Clock clock_;
  // The system clock's second LineTime last read, and its text.
  int64_t lineSecond_ = 0;
  QString lineTime_;
};
