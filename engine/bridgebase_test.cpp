#include "engine/bridgebase.h"

#include <gtest/gtest.h>

#include <QDomDocument>

namespace {

// Records the application object's warning and setting lines in order.
struct Recorder {
  explicit Recorder(BridgeBase* app) {
    QObject::connect(app, &AppBase::writeWarning,
                     [this](const QString& k, const QString& m) {
                       lines << QStringLiteral("warning|") + k + '|' + m;
                     });
    QObject::connect(app, &AppBase::writeSettingIncrement,
                     [this](const QString& t, const QString& g,
                            const QString& k, const QString& v) {
                       lines << t + '|' + g + '|' + k + '|' + v;
                     });
  }
  QStringList lines;
};

TEST(BridgeBaseTest, UnsupportedListsFailWithTheirWarnings) {
  BridgeBase app;
  Recorder recorder(&app);
  EXPECT_EQ(app.LoadDistrictList(QStringLiteral("district")), 1);
  EXPECT_EQ(app.LoadYearList(QStringLiteral("year")), 1);
  EXPECT_EQ(recorder.lines,
            (QStringList{
                QStringLiteral("warning|Loading District Failed|Loading "
                               "Districts failed.  Consult the logs to "
                               "discover what the problem is."),
                QStringLiteral("warning|Loading School Years Failed|Loading "
                               "School Years failed.  Consult the logs to "
                               "discover what the problem is.")}));
}

TEST(BridgeBaseTest, ImportLegacySettingsPassesThePasswordUnchanged) {
  QDomDocument document;
  ASSERT_TRUE(document.setContent(QByteArray(
      "<YvSchoolConf QelPassword=\"ZqX4\" SchoolNumber=\" 12 \" "
      "Other=\"x\"/>")));
  BridgeBase app;
  Recorder recorder(&app);
  app.ImportLegacySettings(document.documentElement());
  EXPECT_EQ(recorder.lines,
            (QStringList{QStringLiteral("setting|default|path|"),
                         QStringLiteral("setting|connection|dsn|"),
                         QStringLiteral("setting|connection|user|"),
                         QStringLiteral("setting|connection|pwdencode|ZqX4"),
                         QStringLiteral("setting|school|district|"),
                         QStringLiteral("setting|school|school| 12 ")}));
}

TEST(BridgeBaseTest, GroupsHoldTheirParametersInOrder) {
  BridgeBase app;
  struct Case {
    const char* group;
    QStringList keys;
  };
  const Case cases[] = {
      {"connection", {"dsnheader", "dsnlabel", "dsn", "user", "pwdencode"}},
      {"school", {"schoolheader", "schoollabel", "school"}},
  };
  for (const Case& c : cases) {
    QList<Param*>* list = app.GetGroup(QString::fromLatin1(c.group));
    ASSERT_NE(list, nullptr) << c.group;
    QStringList keys;
    for (const Param* p : *list) keys << p->key;
    EXPECT_EQ(keys, c.keys) << c.group;
  }
}

}  // namespace
