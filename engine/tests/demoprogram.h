// Test code only: the built program (BRIDGE_EXE) started as a front end
// starts it, with its home (HOME and the XDG folders) in a folder of the
// test's, no locale variables (as from a minimal system or a service) and
// the private ODBC configuration of a DemoSource in force.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "engine/tests/demosource.h"

#ifndef BRIDGE_EXE
#error "BRIDGE_EXE names the program under test"
#endif

// Takes every locale variable out of env: LANG, LANGUAGE and LC_*.
inline void RemoveLocaleVariables(QProcessEnvironment& env) {
  for (const QString& name : env.keys()) {
    if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") ||
        name.startsWith(QLatin1String("LC_")))
      env.remove(name);
  }
}

// This process's environment with the demo source's ODBC configuration in
// force and home (made when missing) as the user's folders, without any
// locale variable.
inline QProcessEnvironment DemoEnvironment(const DemoSource& demo, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  RemoveLocaleVariables(env);
  QDir().mkpath(home);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  for (const auto& [name, value] : demo.Environment()) {
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  return env;
}

inline void StartDemoProgram(QProcess& process, const QProcessEnvironment& env,
                             const QString& workingFolder, const QStringList& arguments) {
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(workingFolder);
  process.start(QStringLiteral(BRIDGE_EXE), arguments);
}

inline void StartDemoProgram(QProcess& process, const DemoSource& demo, const QString& home,
                             const QString& workingFolder, const QStringList& arguments) {
  StartDemoProgram(process, DemoEnvironment(demo, home), workingFolder, arguments);
}

// Waits up to a minute for the program. When it does not end, kills it,
// fails the test and returns false.
inline bool FinishDemoProgram(QProcess& process) {
  if (process.waitForFinished(60000)) return true;
  process.kill();
  process.waitForFinished();
  ADD_FAILURE() << "the program did not finish";
  return false;
}
