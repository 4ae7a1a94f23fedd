// The configuration layer of the application object: it creates and wires
// the task object, declares the framework's parameters and turns the
// command line into one dispatched command.
#pragma once

#include <QSet>

#include "framework/appbase.h"
#include "framework/apptaskbase.h"
#include "framework/outputfolderlock.h"

class OptionParser;

class QelConfig : public AppBase {
  Q_OBJECT

 public:
  // Builds the one task object; the most-derived application class passes
  // the factory of the deepest task class, so the framework never names it.
  typedef AppTaskBase* (*TaskFactory)();
  static AppTaskBase* NewAppTask();

  explicit QelConfig(TaskFactory factory = &QelConfig::NewAppTask);
  ~QelConfig() override;

  void FinishHook() override;
  Param* addParam(const QString& group, const QString& key, const QString& paramname,
                  const QString& type, const QString& help, const QString& defaultValue) override;
  // Runs the task's Execute on a copy of the settings and copies the log
  // file into the output folder; 0 when the extraction succeeded, else 1.
  int Run(int32_t mode) override;
  // Answers with the sample rows of WriteList.
  int LoadListValues(const QString& key) override;
  int ValidateRun(int32_t n) override;
  void DefineParams() override;

  // Parses argv, dispatches the command word and returns the exit code.
  // Called once per process.
  int processCommandLine(int argc, char** argv);

 private:
  // Steps of processCommandLine. Registers the command word, the switches
  // and the value keys with the parser, which writes through pointers into
  // settings_ and switches_.
  void RegisterOptions(OptionParser& parser, const QSet<QString>& secretKeys);
  // Path values take '/' for '\' and for the '"' of a quoted trailing
  // separator; a scrambled password given replaces its plain twin.
  void CleanUpValues();
  // The error text for the first folder or file value of options (the
  // parser's notUtf8Options) that came in bytes that are not UTF-8; empty
  // when there is none.
  QString NotUtf8PathRefusal(const QStringList& options);
  // Answers the command word from the table of commands and returns its
  // code. An answer may replace the failure text and clear the status
  // folder; an exception it lets escape ends as code 1.
  int AnswerCommand(const QString& command, QString& folder, QString& failure);

 public:
  // Creates the task object through the factory, stores it and returns it.
  AppTaskBase* CreateEngine();

  void AddPrerequisite(Param* param, const QString& key);
  int WriteList(const QString& key);

 protected:
  // The steps of the run command before the extraction: the output
  // folder's lock, the run's log file, the start-of-run markers, the run
  // header and the log style. False, after an error line and with nothing
  // in the folder touched, when another run holds the folder.
  bool PrepareRun();
  // Ends a run that a stop request could not get out of a driver call in
  // time, from the thread that serves the request while the run is held in
  // that call: what the failure path would leave (temporary files removed,
  // the log copied, the failed status and the finished marker), without
  // waiting for the call. Attendance marks are committed only after their
  // update file is in place, so none are; a cache transaction left open is
  // rolled back by SQLite at the cache's next open.
  void AbandonRun(const QString& folder, const QString& message);
  // Where a command refused at its arguments leaves its failed status, so
  // the previous command's outcome is never read as this one's: the status
  // folder, but nothing for a run into a folder another run holds.
  QString RefusedStatusFolder(const QString& command);

  TaskFactory taskFactory_;
  AppTaskBase* engine_;  // lives until the process ends
  // The arguments that hold a password's text, so that no message repeats
  // one.
  QSet<QString> secretTexts_;
  OutputFolderLock folderLock_;  // held from PrepareRun to the end
};
