/*
 * Checks the answer lines of ParamValues and TestCommand, their return codes and their messages. A
 * test configuration turns the signals it listens to into text lines, stored in the order they are
 * emitted, so the tests can compare whole transcripts and not just single rows. A switch makes its
 * school list provider and its group test throw, which drives the exception paths. Recording is
 * direct, so the lines are complete as soon as the tested call returns.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/qelconfig.h"

namespace {

// A configuration whose providers and group test can be made to throw, with
// every answer line recorded in order.
class InfoConfig : public QelConfig {
 public:
  // As the most-derived constructor it calls SetupAppInfo itself. The recorders are connected
  // afterwards, so nothing emitted during setup appears in lines.
  InfoConfig() {
    SetupAppInfo();
    // Fields are joined with a bar, and an empty last field leaves a trailing one, as in
    // "file|kinds|*.dat|".
    auto add = [this](const QStringList& fields) { lines << fields.join(QLatin1Char('|')); };
    // The signal's total defaults to -1, which is why a closing line is recorded as
    // "end_progress|-1".
    connect(this, &AppBase::writeProgress, [add](const QString& t, int n) {
      add({t, QString::number(n)});
    });
    connect(this, &AppBase::writeError, [add](const QString& k, const QString& m) {
      add({QStringLiteral("error"), k, m});
    });
    connect(this, &AppBase::writeWarning, [add](const QString& k, const QString& m) {
      add({QStringLiteral("warning"), k, m});
    });
    // The group is recorded before the success word, the reverse of the signal's argument order.
    connect(this, &AppBase::writeTest, [add](const QString& s, const QString& g, const QString& m) {
      add({QStringLiteral("test"), g, s, m});
    });
    connect(this, &AppBase::writeDate,
            [add](const QString& k, const QString& s, const QString& e, const QString& d) {
              add({QStringLiteral("date"), k, s, e, d});
            });
    connect(this, &AppBase::writeFile, [add](const QString& k, const QString& e, const QString& d) {
      add({QStringLiteral("file"), k, e, d});
    });
    // List rows get no fixed leading word; they start with the list type the code sent, so a test
    // can see which type was used.
    connect(this, &AppBase::writeList,
            [add](const QString& t, const QString& k, const QString& dk, const QString& dn,
                  const QString& d) {
              add({t, k, dk, dn, d});
            });
  }

  // Emits no test line of its own, so a test line in the transcript can only come from
  // TestCommand.
  int TestGroup(const QString&, QString& message) override {
    if (throwing) throw std::runtime_error("group test failed");
    message = QStringLiteral("tested");
    return 0;
  }
  int LoadSchoolList(const QString&) override {
    if (throwing) throw 42;  // not even a standard exception
    return 0;
  }

  // settings_ is protected in the base; this opens it to the tests in place of command-line input.
  void Set(const QString& key, const QString& value) { settings_[key] = value; }

  bool throwing = false;
  QStringList lines;
};

// The provider throws an int, so this passes only if the handler catches every type. The closing
// progress line must still follow the error.
TEST(ParamValuesTest, AnExceptionOfAProviderBecomesAnErrorLine) {
  InfoConfig app;
  app.addParam(Key::Global, QStringLiteral("schools"), QStringLiteral("S"), ParamType::SchoolList,
               QString(), QString());
  app.throwing = true;
  QString message;
  EXPECT_EQ(app.ParamValues(app.GetParam(QStringLiteral("schools")), message), 1);
  const QString text = QStringLiteral(
      "Application threw an uncaught exception, please contact Zentrova "
      "Software Support to fix this issue.");
  EXPECT_EQ(message, text);
  EXPECT_EQ(app.lines, (QStringList{QStringLiteral("start_progress|0"),
                                    QStringLiteral("error|App Problem|") + text,
                                    QStringLiteral("end_progress|-1")}));
}

TEST(ParamValuesTest, DateValuesByCount) {
  struct Case {
    QStringList values;
    int result;
    QStringList rows;
  };
  const QString error = QStringLiteral(
      "error|Date Settings Incorrect|Incorrect application settings for this "
      "date parameter: when");
  // Covers both sides of the accepted counts: 1 and 4 are errors, while 0, 2 and 3 succeed. Only
  // three values fill the last field of the row.
  const Case cases[] = {
      {{}, 0, {}},
      {{"a"}, 1, {error}},
      {{"a", "b"}, 0, {QStringLiteral("date|when|a|b|")}},
      {{"a", "b", "c"}, 0, {QStringLiteral("date|when|a|b|c")}},
      {{"a", "b", "c", "d"}, 1, {error}},
  };
  for (const Case& c : cases) {
    // A new object for each case starts with empty lines and an unused "when" key.
    InfoConfig app;
    Param* p = app.addParam(Key::Global, QStringLiteral("when"), QStringLiteral("When"),
                            ParamType::Date, QString(), QString());
    p->values = c.values;
    QString message;
    EXPECT_EQ(app.ParamValues(p, message), c.result) << c.values.size();
    QStringList expected{QStringLiteral("start_progress|0")};
    expected << c.rows << QStringLiteral("end_progress|-1");
    EXPECT_EQ(app.lines, expected) << c.values.size();
  }
}

// The returned 6 is the validate setting itself, and no progress lines surround the sample rows.
TEST(ParamValuesTest, ValidateModeAnswersSampleRowsWithoutProgress) {
  InfoConfig app;
  app.Set(Key::Validate, QStringLiteral("6"));
  Param* p = app.addParam(Key::Global, QStringLiteral("kinds"), QStringLiteral("K"),
                          ParamType::File, QString(), QString());
  QString message;
  EXPECT_EQ(app.ParamValues(p, message), 6);
  EXPECT_EQ(app.lines,
            (QStringList{QStringLiteral("file|kinds|*.dat|"), QStringLiteral("file|kinds|*.exe|"),
                         QStringLiteral("file|kinds|*.*|")}));

  app.lines.clear();
  // The type is read on each call, so the same parameter can be switched to another kind. The
  // school rows are expected under "year_list".
  p->type = ParamType::SchoolList;
  EXPECT_EQ(app.ParamValues(p, message), 6);
  ASSERT_EQ(app.lines.size(), 3);
  EXPECT_EQ(app.lines.at(2), QStringLiteral("year_list|kinds|3|High School (3)|"));

  // A type without sample rows is the no-handler answer, validate or not.
  app.lines.clear();
  // The edit type returns 1 instead of the validate number, and the closing progress line appears
  // without an opening one.
  p->type = ParamType::Edit;
  EXPECT_EQ(app.ParamValues(p, message), 1);
  EXPECT_EQ(app.lines, (QStringList{QStringLiteral("error|No Parameter Return Type Set|No "
                                                   "parameter return set for type: edit"),
                                    QStringLiteral("end_progress|-1")}));
}

// The text of the thrown exception does not reach the answer; both the message and the error key
// are built from the application type.
TEST(TestCommandTest, AnExceptionOfTheGroupTestBecomesAnErrorLine) {
  InfoConfig app;
  app.Set(Key::Group, QStringLiteral("global"));
  app.throwing = true;
  QString message;
  EXPECT_EQ(app.TestCommand(QStringLiteral("global"), message), 1);
  const QString text = QStringLiteral(
      "Data Extractor threw an uncaught exception, please contact Zentrova "
      "Software Support to fix this issue.");
  EXPECT_EQ(message, text);
  EXPECT_EQ(app.lines, (QStringList{QStringLiteral("start_progress|0"),
                                    QStringLiteral("error|Data Extractor Problem|") + text,
                                    QStringLiteral("end_progress|-1")}));
}

// The group test would return 0 and set "tested", so the result 1 and the other message show that
// it never ran. The warning comes from the requirements check and therefore precedes the failed
// test line.
TEST(TestCommandTest, AFailedRequirementIsAFailedTestLine) {
  InfoConfig app;
  QString message;
  // "params" needs a group or a paramkey; neither is given.
  EXPECT_EQ(app.TestCommand(QStringLiteral("params"), message), 1);
  EXPECT_EQ(message, QStringLiteral("Parameter not valid."));
  EXPECT_EQ(app.lines, (QStringList{QStringLiteral("start_progress|0"),
                                    QStringLiteral("warning|params|Required parameter missing."),
                                    QStringLiteral("test|params|fail|Parameter not valid."),
                                    QStringLiteral("end_progress|-1")}));
}

}  // namespace
