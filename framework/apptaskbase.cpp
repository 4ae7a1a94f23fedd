/*
 * Supplies the neutral behaviour a task has when a derived class overrides nothing: sizing and
 * running yield 0 or false in silence, while LoadList() goes through ReportNotSetUp() and so also
 * emits a log signal.
 */
#include "framework/apptaskbase.h"

#include "framework/logmanager.h"

// Fetching the logger has an effect: Current() creates it if need be, and otherwise appends a
// header block to an existing log file.
AppTaskBase::AppTaskBase()
    : QObject(nullptr),
      logManager_(LogManager::Current()),
      setupTotal_(0),
      lookupTableTotal_(0),
      importTotal_(0),
      periodAttendanceTotal_(0),
      dailyAttendanceTotal_(0),
      progressTotal_(0) {}

AppTaskBase::~AppTaskBase() = default;

int32_t AppTaskBase::CalculateProgressSize(int32_t /*mode*/) { return 0; }

bool AppTaskBase::Run(QMap<QString, QString> /*settings*/, int32_t /*mode*/) { return false; }

bool AppTaskBase::LoadList(const QString& /*listType*/, const QString& /*key*/,
                           const QString& /*filter*/, const QString& /*defaultValue*/) {
  return ReportNotSetUp(QStringLiteral("AppTaskBase::LoadList"));
}

AppTaskBase* AppTaskBase::Create() { return new AppTaskBase(); }

bool AppTaskBase::Execute(QMap<QString, QString> /*settings*/, int32_t /*mode*/) { return false; }

bool AppTaskBase::ReportNotSetUp(const QString& method) {
  emit writeLog(LogError, QStringLiteral("Not set up yet."), method);
  return false;
}
