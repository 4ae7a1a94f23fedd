/*
 * Tests decoding of scrambled passwords, parameter declaration and requirement checks through a
 * QelConfig subclass that records the signals it emits. The tests declare a small connection and
 * school group, put values straight into the settings and then compare the recorded reports with
 * an exact, ordered list. Recorders are cleared just before the call under test where earlier
 * output could mix in. One test connects the signals to a real message writer instead, to see what
 * finally gets printed.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "framework/qelconfig.h"
#include "framework/qelmessagewriter.h"
#include "framework/tests/scrambletestsupport.h"

namespace {

// The configuration layer with the framework's own declarations and a
// connection-like group of two alternative sets, recording every report.
class RegistryConfig : public QelConfig {
 public:
  // The connections are made after SetupAppInfo, so anything emitted during the setup is not
  // recorded.
  RegistryConfig() {
    SetupAppInfo();
    connect(this, &AppBase::writeMissing, [this](const QString& k, const QString& m) {
      events << QStringLiteral("missing|") + k + QLatin1Char('|') + m;
    });
    connect(this, &AppBase::writeWarning, [this](const QString& k, const QString& m) {
      events << QStringLiteral("warning|") + k + QLatin1Char('|') + m;
    });
    connect(this, &AppBase::clearMessages, [this]() { events << QStringLiteral("clear"); });
    connect(this, &AppBase::writeLog, [this](int level, const QString& m, const QString& method) {
      logs << QString::number(level) + QLatin1Char('|') + method + QLatin1Char('|') + m;
    });
  }

  // Only the scrambled password key is declared, while the first connection set asks for the plain
  // one. That makes lookups of the plain key fall back to the declared twin. The school group has
  // the connection as its prerequisite, so its check runs the connection's check first.
  void DeclareConnection() {
    addParam(Key::Connection, Key::Dsn, QStringLiteral("ODBC DSN"), ParamType::Edit, QString(),
             QString());
    addParam(Key::Connection, Key::PwdEncode, QStringLiteral("Password"), ParamType::Password,
             QString(), QString());
    addParam(Key::School, Key::SchoolParam, QStringLiteral("Building Number"),
             ParamType::SchoolList, QString(), QString());
    AddRequiredSet(Key::Connection, {Key::Dsn, Key::Pwd});
    AddRequiredSet(Key::Connection, {Key::Dsn, Key::PwdEncode});
    AddRequiredSet(Key::School, {Key::SchoolParam});
    AddRequiredKey(Key::School, Key::Connection);
  }

  int TestGroup(const QString&, QString&) override { return 0; }

  // Writes where IsMissing looks and needs no declaration, so a test can also give a value to an
  // undeclared key.
  void Set(const QString& key, const QString& value) { settings_[key] = value; }
  const QStringList& SwitchKeys() const { return switchKeys_; }
  const QStringList& ValueKeys() const { return valueKeys_; }

  // The three report signals share one list so that their order relative to each other can be
  // compared, for example that a clear follows the missing reports it discards.
  QStringList events;
  QStringList logs;
};

// ScrambleForTest has to be the inverse of DecodeParamValue under the alphabet in force: "s" is
// byte 115, which is 7 * 16 + 3, so it becomes the characters at positions 7 and 3. The undefined
// byte 0x81 is expected back as U+0081, and empty text stays empty.
TEST(DecodeParamValueTest, RoundTripsEveryCodePageText) {
  // The euro sign, dashes and curly quotes have bytes 0x80 to 0x9F; 0x81 is
  // one of the bytes the code page leaves undefined.
  const QString texts[] = {QString(), QStringLiteral("secret"),
                           QStringLiteral("P\u00e4ss w\u00f6rd!"),
                           QStringLiteral("\u20ac\u2013\u201c\u201d\u0160\u0178"),
                           QString(QChar(0x01)) + QChar(0x81) + QChar(0xFF)};
  for (const QString& text : texts) {
    EXPECT_EQ(DecodeParamValue(ScrambleForTest(text)), text) << text.toStdString();
  }
}

// A pair decodes to 16 times the first value plus the second. Two characters outside the alphabet
// give 3 * 16 + 3 = 51, the digit "3"; two of value 15 give 255; positions 4 and 1 give 65, the
// letter "A".
TEST(DecodeParamValueTest, FixedValuesOfCharactersOutsideTheAlphabet) {
  const QString a = ScrambleAlphabet();
  // The cases index the alphabet by position and count on "~" being outside it. They hold for any
  // alphabet that passes these two checks, so a failure here ends the test.
  ASSERT_EQ(a.size(), 16);
  ASSERT_FALSE(a.contains(QLatin1Char('~')));
  struct Case {
    QString scrambled;
    QString plain;
  };
  const Case cases[] = {
      // Not in the alphabet: value 3 each.
      {QStringLiteral("~~"), QStringLiteral("3")},
      // Code 0 and codes above 255 have the value 15.
      {QString(QChar(0)) + QChar(0x263A), QString(QChar(0xFF))},
      {QString(a.at(4)) + a.at(1), QStringLiteral("A")},
      // A trailing character without a partner is dropped.
      {QString(a.at(4)) + a.at(1) + a.at(4), QStringLiteral("A")},
      {QString(a.at(7)), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeParamValue(c.scrambled), c.plain);
  }
}

// The variable is read again on each decode, so a change takes effect at once. With the
// hexadecimal digits as alphabet the scrambled form is plain hex: "41" is 65, "A", and "4a" is 4 *
// 16 + 10 = 74, "J".
TEST(DecodeParamValueTest, AlphabetComesFromTheEnvironmentWhenUsable) {
  const QByteArray saved = qgetenv("BRIDGE_SCRAMBLE_ALPHABET");
  const QString builtIn = ScrambleAlphabet();
  qputenv("BRIDGE_SCRAMBLE_ALPHABET", "0123456789abcdef");
  EXPECT_EQ(DecodeParamValue(QStringLiteral("414a")), QStringLiteral("AJ"));
  // Too short, or with a repeated character: the built-in one stays.
  qputenv("BRIDGE_SCRAMBLE_ALPHABET", "0123456789abcde");
  EXPECT_EQ(ScrambleAlphabet(), builtIn);
  qputenv("BRIDGE_SCRAMBLE_ALPHABET", "0123456789abcdee");
  EXPECT_EQ(ScrambleAlphabet(), builtIn);
  // A null array means the variable was not set, which differs from set but empty, so it is
  // removed rather than set to nothing. The checks above are EXPECTs, which do not leave the test,
  // so the restore is reached even after one fails and later tests see the old environment.
  if (saved.isNull()) {
    qunsetenv("BRIDGE_SCRAMBLE_ALPHABET");
  } else {
    qputenv("BRIDGE_SCRAMBLE_ALPHABET", saved);
  }
}

// Declaring pwdencode also lists pwd as a value key, but creates no Param for it. GetParam
// therefore finds nothing under pwd, while FindParamAnyEncoding appends "encode" and finds the
// declared one.
TEST(AddParamTest, KeyListsAndPasswordTwin) {
  RegistryConfig app;
  app.DeclareConnection();
  // DeclareConnection adds no switch, so this exact list, order included, comes from the setup
  // alone. A new framework switch has to be added here.
  EXPECT_EQ(app.SwitchKeys(), (QStringList{"all", "att", "demo", "help"}));
  EXPECT_TRUE(app.ValueKeys().contains(QStringLiteral("pwdencode")));
  EXPECT_TRUE(app.ValueKeys().contains(QStringLiteral("pwd")));
  EXPECT_EQ(app.GetParam(QStringLiteral("pwd")), nullptr);
  EXPECT_EQ(app.FindParamAnyEncoding(QStringLiteral("pwd"))->key, QStringLiteral("pwdencode"));

  app.logs.clear();
  app.addParam(Key::Connection, QStringLiteral("secret"), QStringLiteral("Secret"),
               ParamType::Password, QString(), QString());
  ASSERT_EQ(app.logs.size(), 1);
  // The logged method shows that the call went through QelConfig::addParam; AppBase::addParam
  // passes its own name.
  EXPECT_EQ(app.logs.at(0), QStringLiteral("4|QelConfig::addParam|Parameter: secret is a "
                                           "Password style parameter, but does not use "
                                           "'encode' this means it will not be encoded."));
}

// Checks both sides of the limit: 15 characters pass without a log line, and 16 are cut to 15 with
// one. The log line carries the full name because it is emitted before the cut.
TEST(AddParamTest, FlagNameIsCutToFifteenCharacters) {
  struct Case {
    const char* name;
    const char* kept;
    int logLines;
  };
  const Case cases[] = {
      {"Fifteen chars!!", "Fifteen chars!!", 0},
      {"Sixteen chars!!!", "Sixteen chars!!", 1},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps the second declaration of "flagged" from being a
    // redeclaration.
    RegistryConfig app;
    app.logs.clear();
    Param* p = app.addParam(Key::Global, QStringLiteral("flagged"), QString::fromLatin1(c.name),
                            ParamType::Flag, QString(), QString());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->paramname, QString::fromLatin1(c.kept));
    EXPECT_EQ(app.logs.size(), c.logLines);
    if (c.logLines == 1) {
      EXPECT_TRUE(app.logs.at(0).startsWith(
          QStringLiteral("3|QelConfig::addParam|Parameter: flagged has a paramname that is "
                         "too long: Sixteen chars!!!")));
    }
  }
}

// Declaring a key again in its group updates the existing Param in place, so pointers handed out
// earlier stay valid and show the new name, type and help. The default stays "d1".
TEST(AddParamTest, RedeclarationKeepsDefaultAndUnknownGroupYieldsNone) {
  RegistryConfig app;
  Param* first = app.addParam(Key::Global, QStringLiteral("twice"), QStringLiteral("One"),
                              ParamType::Edit, QStringLiteral("h1"), QStringLiteral("d1"));
  Param* second = app.addParam(Key::Global, QStringLiteral("twice"), QStringLiteral("Two"),
                               ParamType::Number, QStringLiteral("h2"), QStringLiteral("d2"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->paramname, QStringLiteral("Two"));
  EXPECT_EQ(second->type, QStringLiteral("number"));
  EXPECT_EQ(second->help, QStringLiteral("h2"));
  EXPECT_EQ(second->defaultValue, QStringLiteral("d1"));
  // The group's list must not gain a second entry for the same Param.
  EXPECT_EQ(app.GetGroup(Key::Global)->count(second), 1);

  app.logs.clear();
  EXPECT_EQ(app.addParam(QStringLiteral("nowhere"), QStringLiteral("k"), QStringLiteral("K"),
                         ParamType::Edit, QString(), QString()),
            nullptr);
  EXPECT_EQ(app.logs,
            QStringList{QStringLiteral("3|QelConfig::setParam|Tried to set a parameter for a "
                                       "non-existant group, please contact Zentrova Support.")});
}

// Year is read before the test declares anything, so it comes from the setup. Both expected lists
// start with an empty key, which is part of the result and has to be kept in the comparison.
TEST(AddParamTest, YearNeedsSchoolAndDistrictWhenDeclared) {
  RegistryConfig app;
  EXPECT_EQ(app.GetParam(Key::Year)->PrerequisiteKeys(),
            (QStringList{QString(), QStringLiteral("school")}));
  app.addParam(Key::School, Key::District, QStringLiteral("District"), ParamType::DistrictList,
               QString(), QString());
  Param* school = app.addParam(Key::School, Key::SchoolParam, QStringLiteral("School"),
                               ParamType::SchoolList, QString(), QString());
  EXPECT_EQ(school->PrerequisiteKeys(), (QStringList{QString(), QStringLiteral("district")}));
}

// Compares the result and the full report sequence. A key without sets passes silently, one
// passing alternative is enough, and the warning comes once, after all alternatives have failed.
TEST(CheckRequirementsTest, AnswersAndReports) {
  struct Case {
    const char* name;
    QMap<QString, QString> given;
    QString key;
    int result;
    QStringList events;
  };
  const QString dsnMissing = QStringLiteral("missing|dsn|ODBC DSN missing or blank.");
  // The report names pwdencode even when the set asked for pwd, because IsMissing falls back to
  // the declared twin. This is why both connection sets yield the same two lines when nothing is
  // given.
  const QString pwdMissing = QStringLiteral("missing|pwdencode|Password missing or blank.");
  const QString connectionWarning =
      QStringLiteral("warning|connection|Required parameter missing.");
  const Case cases[] = {
      {"no set at all", {}, QStringLiteral("version"), 0, {}},
      {"nothing given",
       {},
       QStringLiteral("school"),
       1,
       // Both alternatives report; the prerequisite stops the check of the
       // school's own set.
       {dsnMissing, pwdMissing, dsnMissing, pwdMissing, connectionWarning}},
      {"first alternative", {{"dsn", "d"}, {"pwd", "p"}}, QStringLiteral("connection"), 0, {}},
      {"second alternative",
       {{"dsn", "d"}, {"pwdencode", "x"}},
       QStringLiteral("connection"),
       0,
       // The first set's reports are discarded once the second passes.
       {pwdMissing, QStringLiteral("clear")}},
      {"school after connection",
       {{"dsn", "d"}, {"pwd", "p"}},
       QStringLiteral("school"),
       1,
       {QStringLiteral("missing|school|Building Number missing or blank."),
        QStringLiteral("warning|school|Required parameter missing.")}},
      {"params without either key",
       {},
       QStringLiteral("params"),
       1,
       {QStringLiteral("missing|group|Group missing or blank."),
        QStringLiteral("missing|paramkey|Param Key missing or blank."),
        QStringLiteral("warning|params|Required parameter missing.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryConfig app;
    app.DeclareConnection();
    for (auto it = c.given.cbegin(); it != c.given.cend(); ++it) app.Set(it.key(), it.value());
    app.events.clear();
    EXPECT_EQ(app.CheckRequirements(c.key), c.result);
    EXPECT_EQ(app.events, c.events);
  }
}

// The first set lacks pwd and leaves a missing report with the writer; the second set passes and
// emits clearMessages. The later warning would bring a report still held to light, so the exact
// output of that one line proves that it was dropped.
TEST(CheckRequirementsTest, ReportsOfAFailedAlternativeNeverReachTheWriter) {
  QBuffer out;
  QBuffer err;
  out.open(QIODevice::WriteOnly);
  err.open(QIODevice::WriteOnly);
  QelMessageWriter writer(&out, &err);
  RegistryConfig app;
  app.DeclareConnection();
  QObject::connect(&app, &AppBase::writeMissing, &writer, &QelMessageWriter::outMissing);
  QObject::connect(&app, &AppBase::writeWarning, &writer, &QelMessageWriter::outWarning);
  QObject::connect(&app, &AppBase::clearMessages, &writer, &QelMessageWriter::clearMessages);
  app.Set(Key::Dsn, QStringLiteral("d"));
  app.Set(Key::PwdEncode, QStringLiteral("x"));
  ASSERT_EQ(app.CheckRequirements(Key::Connection), 0);
  emit app.writeWarning(QStringLiteral("later"), QStringLiteral("w"));
  EXPECT_EQ(err.data(), QByteArray());
  EXPECT_EQ(out.data(), QByteArray("warning\tlater\tw\n"));
}

// Goes through the outcomes of IsMissing: an empty key counts as present, a value counts even
// without a declaration, and a missing key is reported under its own Param, its twin's or, with
// neither, its bare name.
TEST(IsMissingTest, NamesTheDeclaredParameter) {
  struct Case {
    const char* key;
    int result;
    QStringList events;
  };
  const Case cases[] = {
      {"", 0, {}},
      {"given", 0, {}},
      {"dsn", 1, {QStringLiteral("missing|dsn|ODBC DSN missing or blank.")}},
      // Only the scrambled key is declared; the report names it.
      {"pwd", 1, {QStringLiteral("missing|pwdencode|Password missing or blank.")}},
      {"unknown", 1, {QStringLiteral("missing|unknown|Missing or blank.")}},
  };
  for (const Case& c : cases) {
    RegistryConfig app;
    app.DeclareConnection();
    app.Set(QStringLiteral("given"), QStringLiteral("v"));
    app.events.clear();
    EXPECT_EQ(app.IsMissing(QString::fromLatin1(c.key)), c.result) << c.key;
    EXPECT_EQ(app.events, c.events) << c.key;
  }

  RegistryConfig app;
  app.DeclareConnection();
  app.events.clear();
  EXPECT_EQ(app.CheckMissing({QStringLiteral("dsn"), QStringLiteral("x")}), 1);
  EXPECT_EQ(app.events.size(), 2);  // no stop at the first missing key
}

}  // namespace
