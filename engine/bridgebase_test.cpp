/*
 * Checks the application object through what it emits, stores and logs, with no source system
 * behind it. Recorder turns two of its signals into text lines, so a test can compare wording and
 * order in one step. The last test runs command lines through fresh objects and searches the
 * resulting log file for passwords.
 */
#include "engine/bridgebase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <string>
#include <vector>

#include "framework/logmanager.h"
#include "testsupport/testargv.h"
#include "testsupport/testtempfolder.h"

namespace {

// Records the application object's warning and setting lines in order.
struct Recorder {
  // The lambdas capture this, so a recorder has to stay at its address while the application
  // object emits.
  explicit Recorder(BridgeBase* app) {
    QObject::connect(app, &AppBase::writeWarning, [this](const QString& k, const QString& m) {
      lines << QStringLiteral("warning|") + k + '|' + m;
    });
    QObject::connect(app, &AppBase::writeSettingIncrement,
                     [this](const QString& t, const QString& g, const QString& k,
                            const QString& v) { lines << t + '|' + g + '|' + k + '|' + v; });
  }
  QStringList lines;
};

TEST(BridgeBaseTest, UnsupportedListsFailWithTheirWarnings) {
  BridgeBase app;
  Recorder recorder(&app);
  EXPECT_EQ(app.LoadDistrictList(QStringLiteral("district")), 1);
  EXPECT_EQ(app.LoadYearList(QStringLiteral("year")), 1);
  // Comparing the whole list also catches an extra or repeated warning, not just a wrong text.
  EXPECT_EQ(recorder.lines,
            (QStringList{QStringLiteral("warning|Loading District Failed|Loading "
                                        "Districts failed.  Consult the logs to "
                                        "discover what the problem is."),
                         QStringLiteral("warning|Loading School Years Failed|Loading "
                                        "School Years failed.  Consult the logs to "
                                        "discover what the problem is.")}));
}

TEST(BridgeBaseTest, ImportLegacySettingsPassesThePasswordUnchanged) {
  QDomDocument document;
  // The element has two mapped attributes, one unmapped one, and blanks around the number to show
  // that nothing is trimmed.
  ASSERT_TRUE(
      document.setContent(QByteArray("<YvSchoolConf QelPassword=\"ZqX4\" SchoolNumber=\" 12 \" "
                                     "Other=\"x\"/>")));
  BridgeBase app;
  Recorder recorder(&app);
  app.ImportLegacySettings(document.documentElement());
  // All six mapped settings appear. The four absent attributes leave an empty last part, and Other
  // gives no line.
  EXPECT_EQ(recorder.lines, (QStringList{QStringLiteral("setting|default|path|"),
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
    // Stops the test before the null list would be dereferenced below.
    ASSERT_NE(list, nullptr) << c.group;
    QStringList keys;
    for (const Param* p : *list) keys << p->key;
    EXPECT_EQ(keys, c.keys) << c.group;
  }
}

// The command line is logged argument by argument and the run header lists
// the settings; neither may show a password in either form.
TEST(BridgeBaseTest, PasswordsNeverReachTheLogFile) {
  TestTempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // Created before the first BridgeBase of this test, so that the command lines processed below
  // land in this file.
  LogManager* log = LogManager::Create(QStringLiteral("Brennix"), QStringLiteral("secrets"),
                                       QString::fromStdString(dir.Root()));
  ASSERT_TRUE(log->HasLogFile());

  const QString plain = QStringLiteral("Pl41nSecret");
  const QString hidden = QStringLiteral("Sc4mbledOne");
  QString scrambled;
  for (QChar c : hidden) {
    // Each character becomes two symbols, picked by the high and low four bits of its code. 'S' is
    // 83, so it takes positions 5 and 3 of the alphabet; the 11 characters give 22 symbols.
    scrambled += ScrambleAlphabet().at(c.unicode() / 16);
    scrambled += ScrambleAlphabet().at(c.unicode() % 16);
  }
  // Covers the value joined by "=" and as a separate argument, for both password keys, and finally
  // both keys on one command line.
  const std::vector<std::vector<std::string>> forms = {
      {"--pwd=" + plain.toStdString()},
      {"--pwd", plain.toStdString()},
      {"--pwdencode=" + scrambled.toStdString()},
      {"--pwdencode", scrambled.toStdString(), "--pwd=" + plain.toStdString()},
  };
  for (const auto& form : forms) {
    std::vector<std::string> args = {"test", "--group=connection", "--dsn=d", "--user=u"};
    args.insert(args.end(), form.begin(), form.end());
    Argv argv(args, "brennix-bridge");
    // A new object for each form keeps the settings of one command line out of the next.
    BridgeBase app;
    app.processCommandLine(argv.argc(), argv.argv());
  }

  QFile file(log->LogFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  // These two checks prove that the detailed lines and the password argument were logged at all;
  // otherwise the search below would pass on an empty log.
  ASSERT_TRUE(bytes.contains("is internal only."));
  ASSERT_TRUE(bytes.contains("Arguments: --pwd="));
  // The most detailed lines are written in Base64.
  for (const QByteArray& line : bytes.split('\n')) {
    // The marker is 12 characters long, so the encoded text starts at at + 12. Decoded text is
    // appended to bytes, while the loop walks the list that split made beforehand.
    const int at = line.indexOf("proprietary:");
    if (at >= 0) bytes += QByteArray::fromBase64(line.mid(at + 12).trimmed());
  }
  // The unscrambled text of the hidden password is searched for too, so a log line that shows it
  // decoded also fails.
  for (const QString& secret : {plain, hidden, scrambled}) {
    EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
  }
}

}  // namespace
