// Test code only: the environments the built program (BRIDGE_EXE) is started
// in, as a front end starts it: its home (HOME and the XDG folders) in a
// folder of the test's, and either a minimal system's few variables or this
// process's without locale variables (as from a service) and with the private
// ODBC configuration of a DemoSource in force.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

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

// Makes home (when missing) the user's folders in env.
inline void SetHome(QProcessEnvironment& env, const QString& home) {
  QDir().mkpath(home);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
}

// A minimal system's environment: home as the user's folders, the system's
// PATH and a locale whose numbers have no decimal comma to leak.
inline QProcessEnvironment MinimalEnvironment(const QString& home) {
  QProcessEnvironment env;
  SetHome(env, home);
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  return env;
}

// This process's environment with the demo source's ODBC configuration in
// force and home (made when missing) as the user's folders, without any
// locale variable.
inline QProcessEnvironment DemoEnvironment(const DemoSource& demo, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  RemoveLocaleVariables(env);
  SetHome(env, home);
  for (const auto& [name, value] : demo.Environment()) {
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  return env;
}

// The arguments of a run of school from dsn with the demo's user into the
// folder path, logging into logPath.
inline QStringList DemoRunArguments(const QString& path, const QString& logPath,
                                    const std::string& dsn = DemoSource::kDsn,
                                    const std::string& school = DemoSource::kSchool) {
  return {QStringLiteral("run"),
          QStringLiteral("--path=") + path,
          QStringLiteral("--logpath=") + logPath,
          QString::fromStdString("--dsn=" + dsn),
          QStringLiteral("--user=") + QLatin1String(DemoSource::kUser),
          QStringLiteral("--pwd=") + QLatin1String(DemoSource::kPassword),
          QString::fromStdString("--school=" + school)};
}

inline void StartDemoProgram(QProcess& process, const QProcessEnvironment& env,
                             const QString& workingFolder, const QStringList& arguments) {
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(workingFolder);
  process.start(QStringLiteral(BRIDGE_EXE), arguments);
}
