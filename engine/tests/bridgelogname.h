// Test code only: the name of today's log file that the built program writes
// for a school on this installation.
#pragma once

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QSysInfo>

inline QString BridgeLogName(const QString& school) {
  QString host = QSysInfo::machineHostName();
  host = host.left(host.indexOf(QLatin1Char('.')));
  return QStringLiteral("Brennix-") +
         host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9^&'@{}\\[\\],$=!\\-#()%.+~_]")),
                      QStringLiteral("_")) +
         QLatin1Char('-') + school + QLatin1Char('-') +
         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}
