// The one object that writes the program's answers as TAB-separated keyword
// lines on standard output and standard error, each line flushed at once.
// "missing" lines are held back until the next warning or error line.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

class QIODevice;

class QelMessageWriter : public QObject {
  Q_OBJECT

 public:
  // The process's writer on standard output and standard error, created on
  // the first call.
  static QelMessageWriter* Instance();

  // A writer on two devices of the caller's (tests use buffers).
  QelMessageWriter(QIODevice* out, QIODevice* err);
  ~QelMessageWriter() override;

  // The fields joined by TAB. A TAB, CR or LF inside a field becomes a blank,
  // so that no value can split or forge a line for the reader.
  static QString FormatLine(const QStringList& fields);

 public slots:
  void outVersion(const QString& alias, const QString& version, const QString& minversion,
                  const QString& vname, const QString& guide);
  void outParams(const QString& paramkey, const QString& type, const QString& paramname,
                 const QString& help, const QString& defaultValue);
  void outHiddenParam(const QString& paramkey, const QString& paramvalue,
                      const QString& defaultValue);
  void outList(const QString& type, const QString& paramvalue, const QString& displaykey,
               const QString& displayname, const QString& defaultValue);
  void outTree(const QString& paramvalue, const QString& displaykey, const QString& parentkey,
               const QString& displayname, const QString& defaultValue);
  void outHidden(const QString& paramkey, const QString& type, const QString& paramname,
                 const QString& help, const QString& defaultValue);
  void outFile(const QString& paramkey, const QString& extension, const QString& defaultValue);
  void outNumber(const QString& paramkey, const QString& extension, const QString& defaultValue);
  void outDate(const QString& paramkey, const QString& startdate, const QString& enddate,
               const QString& defaultValue);
  void outTest(const QString& success, const QString& group, const QString& message);
  void outStatus(const QString& success, const QString& date, const QString& message);
  void outManage(const QString& success, const QString& message);
  void outProgress(const QString& progress_type, int progress_total);
  void outProgress_increment(const QString& progress_message);
  void outProgress_warning(const QString& progress_message);
  void outSetting(const QString& progress_type, int progress_total);
  void outSetting_increment(const QString& setting_type, const QString& group, const QString& key,
                            const QString& value);
  void outSetting_increment(const QString& setting_type, const QString& group, const QString& key,
                            const QString& value, const QString& grouping);
  void outWarning(const QString& key, const QString& message);
  void outMissing(const QString& paramkey, const QString& message);
  void outError(const QString& key, const QString& message);
  void clearMessages();

 private:
  void WriteLine(QTextStream& stream, const QStringList& fields);
  void WriteRaw(QTextStream& stream, const QString& line);
  void FlushPending();

  QStringList pending_;  // held "missing" lines, no two equal
  QTextStream out_;
  QTextStream err_;
};
