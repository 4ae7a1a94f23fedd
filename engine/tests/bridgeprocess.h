// Test code only: runs the built program once, as the front end starts it,
// against the demo source, and gives what it printed and how it ended.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

#include "engine/tests/demosource.h"

#ifndef BRIDGE_EXE
#error "BRIDGE_EXE names the program under test"
#endif

struct Outcome {
  std::string out;
  std::string err;
  int code = -1;  // -1: killed, crashed or still running after a minute
};

// This process's environment with the demo source's ODBC configuration in
// force and home as the user's folders, in the C locale.
inline QProcessEnvironment DemoEnvironment(const DemoSource& demo, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : demo.Environment()) {
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  return env;
}

inline Outcome RunBridge(const QStringList& args, const QProcessEnvironment& env,
                         const QString& workingFolder) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(workingFolder);
  process.start(QStringLiteral(BRIDGE_EXE), args);
  Outcome outcome;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return outcome;
  }
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return outcome;
}
