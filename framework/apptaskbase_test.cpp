/*
 * Checks that a plain task returns 0 or false without logging, except for LoadList(), which sends
 * one error signal.
 */
#include "framework/apptaskbase.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

TEST(AppTaskBaseTest, PlainTaskDoesNothing) {
  AppTaskBase task;
  QStringList logged;
  // The connection is direct, so the lambda runs inside the emit and logged is already filled when
  // the checks below read it.
  QObject::connect(&task, &AppTaskBase::writeLog,
                   [&logged](int level, const QString& message, const QString& method) {
                     logged << QString::number(level) + QLatin1Char('|') + message +
                                   QLatin1Char('|') + method;
                   });
  EXPECT_EQ(task.CalculateProgressSize(-1), 0);
  EXPECT_FALSE(task.Run(QMap<QString, QString>(), -1));
  EXPECT_TRUE(logged.isEmpty());
  EXPECT_FALSE(task.LoadList(QString(), QString(), QString(), QString()));
  EXPECT_EQ(logged, QStringList{QStringLiteral("3|Not set up yet.|AppTaskBase::LoadList")});
  std::unique_ptr<AppTaskBase> other(task.Create());
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other.get(), &task);
}
