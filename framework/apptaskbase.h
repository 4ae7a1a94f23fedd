// The root of the task object's class chain: the report signals every layer
// emits and the progress counts the run sizes its progress bar with. The
// application object creates the one task and connects its signals.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>

class LogManager;

// Bit set handed to a run: 1 writes the import tables, 2 exports the changed
// attendance; -1 asks for both.
typedef int32_t ExtractMode;

class AppTaskBase : public QObject {
  Q_OBJECT

 public:
  AppTaskBase();
  ~AppTaskBase() override;

  // The number of progress steps a run of this mode reports; 0 here.
  virtual int32_t CalculateProgressSize(int32_t mode);
  // The body of a run; the base does nothing and returns false.
  virtual bool Run(QMap<QString, QString> settings, int32_t mode);
  // Reports that it is not set up and returns false.
  virtual bool LoadList(const QString& listType, const QString& key, const QString& filter,
                        const QString& defaultValue);
  // A new default-constructed task owned by the caller.
  virtual AppTaskBase* Create();
  // The run driver the run command calls; the base runs nothing and
  // returns false.
  virtual bool Execute(QMap<QString, QString> settings, int32_t mode);

  // Logs "Not set up yet." at level 3 under method and returns false.
  bool ReportNotSetUp(const QString& method);

 signals:
  void writeLog(int loglevel, const QString& message, const QString& method);
  void writeVersion(const QString& alias, const QString& version, const QString& minversion,
                    const QString& vname, const QString& guide);
  void writeParams(const QString& paramkey, const QString& type, const QString& paramname,
                   const QString& help, const QString& defaultValues);
  void writeHiddenParam(const QString& paramkey, const QString& paramvalue,
                        const QString& defaultValue);
  void writeList(const QString& type, const QString& paramkey, const QString& displaykey,
                 const QString& displayname, const QString& defaultValue);
  void writeTree(const QString& paramkey, const QString& displaykey, const QString& parentKey,
                 const QString& displayname, const QString& defaultValue);
  void writeHidden(const QString& paramkey, const QString& type, const QString& paramname,
                   const QString& help, const QString& defaultValue);
  void writeFile(const QString& paramkey, const QString& extension, const QString& defaultValue);
  void writeNumber(const QString& paramkey, const QString& extension, const QString& defaultValue);
  void writeDate(const QString& paramkey, const QString& startdate, const QString& enddate,
                 const QString& defaultValue);
  void writeTest(const QString& success, const QString& group, const QString& message);
  void writeStatus(const QString& success, const QString& group, const QString& message);
  void writeManage(const QString& success, const QString& message);
  void writeProgress(const QString& progress_type, int progress_total = -1);
  void writeProgressIncrement(const QString& progress_message = QString());
  void writeProgressWarning(const QString& progress_message = QString());
  void writeSetting(const QString& setting_type, int setting_total = -1);
  void writeSettingIncrement(const QString& setting_type, const QString& group, const QString& key,
                             const QString& value);
  void writeWarning(const QString& key, const QString& message);
  void writeMissing(const QString& paramkey, const QString& message);
  void writeError(const QString& key, const QString& message);
  void clearMessages();

 protected:
  LogManager* logManager_;  // not owned

  // Progress steps per stage, set by the engine's constructor.
  int32_t setupTotal_;
  int32_t lookupTableTotal_;
  int32_t importTotal_;
  int32_t periodAttendanceTotal_;
  int32_t dailyAttendanceTotal_;
  // Set by the run driver from CalculateProgressSize.
  int32_t progressTotal_;
};
