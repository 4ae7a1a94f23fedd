// The configuration layer of the application object: it creates and wires
// the task object, declares the framework's parameters and turns the
// command line into one dispatched command.
#ifndef FRAMEWORK_QELCONFIG_H
#define FRAMEWORK_QELCONFIG_H

#include "framework/appbase.h"
#include "framework/apptaskbase.h"

class QelConfig : public AppBase {
  Q_OBJECT

 public:
  // The deepest task class built so far; the one place to deepen it.
  typedef AppTaskBase Engine;

  QelConfig();
  ~QelConfig() override;

  void FinishHook() override;
  Param* addParam(const QString& group, const QString& key,
                  const QString& paramname, const QString& type,
                  const QString& help, const QString& defaultValue) override;
  int Run(int32_t mode) override;
  // Answers with the sample rows of WriteList.
  int LoadListValues(const QString& key) override;
  int ValidateRun(int32_t n) override;
  void DefineParams() override;

  // Parses argv, dispatches the command word and returns the exit code.
  // Called once per process.
  int processCommandLine(int argc, char** argv);

  // Creates the task object, stores it and returns it.
  Engine* CreateEngine();

  void AddPrerequisite(Param* param, const QString& key);
  int WriteList(const QString& key);

 protected:
  Engine* engine_;  // lives until the process ends
};

#endif  // FRAMEWORK_QELCONFIG_H
