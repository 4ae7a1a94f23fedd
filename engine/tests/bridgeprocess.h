// Test code only: runs the built program once, as the front end starts it,
// and gives what it printed and how it ended. The tests differ in how long
// the program may take, whether a program that had to be killed fails the
// test, and what of standard output they keep.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "engine/tests/demoprogram.h"

struct Outcome {
  std::string out;
  std::string err;
  int code = -1;  // -1: killed, crashed or still running at the time-out
};

struct RunOptions {
  int timeoutMs = 60000;
  // A program that does not end in time is killed; this fails the test too.
  bool failWhenKilled = true;
  // Turns standard output into what is kept, times of day masked, say; none
  // keeps it as it is.
  std::function<std::string(const QByteArray&)> maskOut;
};

// Waits for a program started by StartDemoProgram and gives its outcome.
inline Outcome FinishBridge(QProcess& process, const RunOptions& options = {}) {
  Outcome outcome;
  if (!process.waitForFinished(options.timeoutMs)) {
    process.kill();
    process.waitForFinished();
    if (options.failWhenKilled) ADD_FAILURE() << "the program did not finish";
    return outcome;
  }
  const QByteArray out = process.readAllStandardOutput();
  outcome.out = options.maskOut ? options.maskOut(out) : out.toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return outcome;
}

inline Outcome RunBridge(const QStringList& args, const QProcessEnvironment& env,
                         const QString& workingFolder, const RunOptions& options = {}) {
  QProcess process;
  StartDemoProgram(process, env, workingFolder, args);
  return FinishBridge(process, options);
}
