// Test code only: runs the built program once, as the front end starts it,
// against the demo source, and gives what it printed and how it ended.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

#include "engine/tests/demoprogram.h"

struct Outcome {
  std::string out;
  std::string err;
  int code = -1;  // -1: killed, crashed or still running after a minute
};

// Waits for a program started by StartDemoProgram and gives its outcome.
inline Outcome FinishBridge(QProcess& process) {
  Outcome outcome;
  if (!FinishDemoProgram(process)) return outcome;
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return outcome;
}

inline Outcome RunBridge(const QStringList& args, const QProcessEnvironment& env,
                         const QString& workingFolder) {
  QProcess process;
  StartDemoProgram(process, env, workingFolder, args);
  return FinishBridge(process);
}
