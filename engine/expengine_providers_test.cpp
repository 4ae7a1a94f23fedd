// The engine's connection test and list providers, in process: against the
// demo school over the SQLite ODBC driver, and against a scripted source for
// a teacher query that fails while its rows are read.
#include <gtest/gtest.h>

#include <QMap>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "engine/tests/demosource.h"
#include "engine/tests/recordingengine.h"
#include "foundation/xstringpair.h"
#include "foundation/xstringtriple.h"
#include "foundation/xvector.h"
#include "platform/adofake.h"

namespace {

using enginetest::LogLine;
using enginetest::Pairs;
using enginetest::RecordingEngine;
using enginetest::Triples;
using StringPairs = std::vector<std::pair<std::string, std::string>>;

// Lists as the application object makes them.
struct SchoolList {
  // LoadSchoolList finds and places its schools through this comparer, by BinarySearch and
  // AddSorted, so the list has to be created with the one for triples. It compares numbers as
  // text, which is why the sorted case below expects 1, 10, 9.
  SchoolList() : items(10, CompareXStringTriples) {}
  // The engine allocates each triple and leaves it in the list, so whoever holds the list frees
  // them. Doing it in the destructor covers a test that an ASSERT ends early.
  ~SchoolList() { XVector::DeleteTriples(&items); }
  XVector items;
};

// The teacher query's answer: a row of texts per teacher, in the order of
// its columns.
AdoFakeResult TeacherRows(const std::vector<std::vector<const char*>>& texts) {
  std::vector<std::vector<AdoCell>> rows;
  for (const std::vector<const char*>& row : texts) {
    // The empty row is appended first, so that rows.back() below is the row being filled.
    rows.emplace_back();
    for (const char* text : row) rows.back().push_back(AdoVariant::FromText(text));
  }
  // The columns stand in the order in which LoadBridgeList adds its fields, with the two that only
  // filter, School_Year and School_Location, at the end. A row therefore needs seven texts in just
  // this order.
  return AdoFakeResult({{"Teacher_Code", adVarWChar},
                        {"Teacher_Name", adVarWChar},
                        {"Last_Name", adVarWChar},
                        {"First_Name", adVarWChar},
                        {"Middle_Name_Initial", adVarWChar},
                        {"School_Year", adVarWChar},
                        {"School_Location", adVarWChar}},
                       rows);
}

// The list takes the plain string comparer because LoadBridgeList adds each pair through an
// XString pointer. The code alone then decides what is a duplicate: a second row for T1 is dropped
// even though it carries another name.
struct TeacherList {
  TeacherList() : items(10, CompareXStrings) {}
  // The pairs left after a successful load belong to the list's holder. After a failed load the
  // engine has already emptied the list, and this finds nothing to free.
  ~TeacherList() { DeletePairs(&items); }
  XVector items;
};

// Holds exactly the four settings LoadBridgeList insists on. The year is left out on purpose:
// without it the engine looks up the current school year itself, so a test that must keep the
// calendar out of play inserts "year" afterwards.
QMap<QString, QString> TeacherSettings(const char* school = DemoSource::kSchool,
                                       const char* dsn = DemoSource::kDsn) {
  QMap<QString, QString> settings;
  settings.insert(QStringLiteral("user"), QString::fromLatin1(DemoSource::kUser));
  settings.insert(QStringLiteral("pwd"), QString::fromLatin1(DemoSource::kPassword));
  settings.insert(QStringLiteral("dsn"), QString::fromLatin1(dsn));
  settings.insert(QStringLiteral("school"), QString::fromLatin1(school));
  return settings;
}

// The teachers of school 101 in 2012-2013, by code.
const StringPairs kDemoTeachers = {
    {"DUBOISR", "Dubois, Ren\xe9"},   {"Do Not Delete", "Do Not Delete"},
    {"HARPERL", "Harper, Lucille M"}, {"MORALESP", "Morales, Pilar A"},
    {"OSEIK", "Kwame Osei"},          {"VANCEM", "Vance, Miriam"},
    {"_TBA", "To Be Assigned"},
};

// Each test calls UseDemo itself, since most cases need the demo school changed in their own way.
// The scripted tests at the end do not use this fixture and so run without the driver too.
class ProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so no test here has to ask for the
    // driver again.
    if (!DemoSource::Available()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  }

  void UseDemo(const std::string& variantSql = std::string()) {
    // The old configuration goes first: it restores the environment it found.
    demo_.reset();
    // Assigning alone would build the new source while the old one still stood, and only then
    // destroy the old one, whose restored environment would replace the new settings. The reset
    // above prevents that.
    demo_ = std::make_unique<DemoSource>(variantSql);
  }

  // Null until UseDemo is called, so AddVariant and the like may only follow it.
  std::unique_ptr<DemoSource> demo_;
};

// Runs the connection test against a good source, one without the probed table, one that is absent
// and one that is damaged. The last two fail at different steps: the absent source already when it
// is opened, the damaged one only when the table is probed.
TEST_F(ProvidersTest, ValidateConnection) {
  UseDemo();
  demo_->AddVariant("NoStudents", "DROP TABLE Demographics;");
  demo_->AddMissingSource("Gone");
  demo_->AddCorruptSource("Broken");
  struct Case {
    const char* dsn;
    bool valid;
    const char* lastLog;
  };
  const Case kCases[] = {
      {DemoSource::kDsn, true, "Validate Connection Successful."},
      {"NoStudents", false, "Validate Connection Failed: Demographic Table Doesn't Exist"},
      {"Gone", false, "Validate Connection Failed: "},
      // A damaged file is no missing table: the driver's reason shows why.
      {"Broken", false,
       "Validate Connection Failed: Demographic Table Doesn't Exist ([SQLite]file is not a "
       "database"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dsn);
    // A new engine per source, so that the first log line, the last one and the progress count
    // below belong to this case alone.
    RecordingEngine engine;
    EXPECT_EQ(engine.ValidateConnection(c.dsn, DemoSource::kUser, DemoSource::kPassword), c.valid);
    // An ASSERT, because front() and back() on an empty log would be undefined behaviour.
    ASSERT_FALSE(engine.logs.empty());
    EXPECT_EQ(engine.logs.front().message, "Validating Connection.");
    const LogLine& last = engine.logs.back();
    // Level 7 holds for both outcomes; success and failure differ in the message, not in the
    // level.
    EXPECT_EQ(last.level, 7);
    EXPECT_EQ(last.method, "");
    // Only the beginning is compared, since the driver's own text may follow it. For "Gone" just
    // the 28 characters up to the space after the colon must match; for "NoStudents" a reason in
    // parentheses may come after the expected text.
    EXPECT_EQ(last.message.compare(0, std::string(c.lastLog).size(), c.lastLog), 0) << last.message;
    // The test's own connection is closed again.
    EXPECT_FALSE(engine.IsConnected());
    // The engine reports the test's progress only when it passed.
    EXPECT_EQ(engine.progress.size(), c.valid ? 1u : 0u);
  }
}

// With a connection already open, ValidateConnection skips OpenConnection and only probes the
// table. That is why the empty user name and password do no harm here, and why it must not
// disconnect at the end.
TEST_F(ProvidersTest, ValidateConnectionKeepsAConnectionThatWasOpen) {
  UseDemo();
  RecordingEngine engine;
  engine.Connect(DemoSource::kDsn);
  EXPECT_TRUE(engine.ValidateConnection(DemoSource::kDsn, "", ""));
  EXPECT_TRUE(engine.IsConnected());
}

// Only the empty text is refused. A single space passes, because the engine tests for emptiness
// and does not trim. No data source is set up, as the check never touches one.
TEST_F(ProvidersTest, ValidateSchoolNumber) {
  RecordingEngine engine;
  EXPECT_TRUE(engine.ValidateSchoolNumber(" "));
  EXPECT_TRUE(engine.ValidateSchoolNumber("101"));
  EXPECT_TRUE(engine.errors.empty());
  EXPECT_FALSE(engine.ValidateSchoolNumber(""));
  // The reported text is the message, a colon and the offending number; the number is empty here,
  // so nothing follows the colon.
  EXPECT_EQ(engine.errors, (StringPairs{{"Error", "School Number cannot be blank: "}}));
}

// Each case changes the school table by SQL and then loads the list from it. The cases without a
// table or a column show that such a failure is caught inside LoadSchoolList and comes back as
// false with a log line, not as an exception.
TEST_F(ProvidersTest, LoadSchoolList) {
  struct Case {
    const char* name;
    const char* sql;
    bool loaded;
    // Number, name, and the display text made of both: 101 and Northfield High School give
    // "Northfield High School (101)".
    std::vector<std::vector<std::string>> schools;
    const char* log;
  };
  const Case kCases[] = {
      {"demo schools",
       "",
       true,
       {{"101", "Northfield High School", "Northfield High School (101)"},
        {"102", "Riverside Middle School", "Riverside Middle School (102)"}},
       "Found Schools..."},
      // Byte order: 1 before 10 before 9; the first row of a number names it.
      {"sorted by number, first name wins",
       "DELETE FROM Z_SchoolLocation;"
       "INSERT INTO Z_SchoolLocation VALUES ('9', 'Nine'), ('10', 'Ten'), ('1', 'One'),"
       " ('10', 'Ten again');",
       true,
       {{"1", "One", "One (1)"}, {"10", "Ten", "Ten (10)"}, {"9", "Nine", "Nine (9)"}},
       "Found Schools..."},
      {"no school", "DELETE FROM Z_SchoolLocation;", false, {}, "School List Returned 0 Schools."},
      {"no school table",
       "DROP TABLE Z_SchoolLocation;",
       false,
       {},
       "School List Failed. Table does not exist : Z_SchoolLocation"},
      {"no school names",
       "ALTER TABLE Z_SchoolLocation DROP COLUMN School_Name;",
       false,
       {},
       "School List Failed. Required Field does not exist : School_Name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDemo(c.sql);
    RecordingEngine engine;
    SchoolList list;
    EXPECT_EQ(engine.LoadSchoolList(list.items, DemoSource::kDsn, DemoSource::kUser,
                                    DemoSource::kPassword),
              c.loaded);
    // Compared for the failing cases as well, where the expected list is empty.
    EXPECT_EQ(Triples(list.items), c.schools);
    // Searched by its beginning, because the driver's reason can follow the text, as it does for a
    // missing table.
    const LogLine* line = engine.FindLogStarting(c.log);
    ASSERT_NE(line, nullptr) << c.log;
    // A found list is announced at level 5, while an empty table and a failure are both logged at
    // level 7.
    EXPECT_EQ(line->level, c.loaded ? 5 : 7);
    // This line is logged before the connection is opened, so it is the first progress in the
    // failing cases too.
    EXPECT_EQ(engine.progress.front(), "Loading School List");
  }
}

TEST_F(ProvidersTest, LoadSchoolListFromASourceThatIsNotThere) {
  UseDemo();
  demo_->AddMissingSource("Gone");
  RecordingEngine engine;
  SchoolList list;
  EXPECT_FALSE(engine.LoadSchoolList(list.items, "Gone", "", ""));
  // "Consult the logs", says the warning: the log must then say why.
  const LogLine* failed = engine.FindLogStarting("School List Failed. ");
  // The text searched for ends in a space after the full stop. The line logged for an exception of
  // unknown type lacks that space, so a match proves that the failure came as an XException with
  // its reason.
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->level, 7);
  // The tag in brackets comes from the driver, so finding it shows that the driver's own words
  // reached the log.
  EXPECT_NE(failed->message.find("[SQLite]"), std::string::npos) << failed->message;
}

// Follows the teacher query through its filters and the making of names. A teacher is kept when
// the year matches, is ALL or is NULL, and when the location matches, is NULL or is empty. If one
// of these two columns does not exist, its condition is dropped and the list grows: without
// locations NURSEA joins, without years FENWICKA does.
TEST_F(ProvidersTest, TeachersOfTheSchoolAndItsCurrentYear) {
  struct Case {
    const char* name;
    const char* sql;
    const char* school;
    const char* year;  // the setting "year"; null: none
    // In the case of joined names, T1 has only a first name and an initial, giving "Ada B" with no
    // comma; T2 lacks the first name and becomes "Cole, D"; T3 has no name but keeps its place
    // because it has a code. The row without a code is skipped. The second T1 row comes later,
    // since SQLite sorts the NULL last name before "Zed", and is dropped as a duplicate.
    StringPairs teachers;
    const char* quotedYear;
  };
  const Case kCases[] = {
      {"demo school, year from the calendar", "", "101", nullptr, kDemoTeachers, "'2012-2013'"},
      {"a year given", "", "101", "2011-2012", {{"FENWICKA", "Fenwick, Alma"}}, "'2011-2012'"},
      {"a school number holding a quote",
       "INSERT INTO Teachers (School_Year, School_Location, Teacher_Code, Last_Name)"
       " VALUES ('2012-2013', 'O''Neil', 'ONEILT', 'Tara'), ('2012-2013', 'O', 'NOT', 'X');"
       "DELETE FROM Teachers WHERE School_Location IS NULL OR School_Location = '';",
       "O'Neil",
       "2012-2013",
       {{"ONEILT", "Tara"}},
       "'2012-2013'"},
      // Without a location column the school cannot narrow the list.
      {"no School_Location column",
       "ALTER TABLE Teachers DROP COLUMN School_Location;",
       "101",
       "2012-2013",
       {{"BECKT", "Beck, Theo R"},
        {"DUBOISR", "Dubois, Ren\xe9"},
        {"Do Not Delete", "Do Not Delete"},
        {"HARPERL", "Harper, Lucille M"},
        {"MORALESP", "Morales, Pilar A"},
        {"NURSEA", "Albright, Joan"},
        {"OSEIK", "Kwame Osei"},
        {"VANCEM", "Vance, Miriam"},
        {"_TBA", "To Be Assigned"}},
       "'2012-2013'"},
      {"no School_Year column",
       "ALTER TABLE Teachers DROP COLUMN School_Year;",
       "101",
       "2012-2013",
       {{"DUBOISR", "Dubois, Ren\xe9"},
        {"Do Not Delete", "Do Not Delete"},
        {"FENWICKA", "Fenwick, Alma"},
        {"HARPERL", "Harper, Lucille M"},
        {"MORALESP", "Morales, Pilar A"},
        {"OSEIK", "Kwame Osei"},
        {"VANCEM", "Vance, Miriam"},
        {"_TBA", "To Be Assigned"}},
       "'2012-2013'"},
      {"names joined from the parts present, code required",
       "DELETE FROM Teachers;"
       "INSERT INTO Teachers (School_Year, School_Location, Teacher_Code, Teacher_Name,"
       " Last_Name, First_Name, Middle_Name_Initial) VALUES"
       " ('2012-2013', '101', 'T1', NULL, NULL, 'Ada', 'B'),"
       " ('2012-2013', '101', 'T2', '', 'Cole', NULL, 'D'),"
       " ('2012-2013', '101', 'T3', NULL, NULL, NULL, NULL),"
       " ('2012-2013', '101', '', 'No Code', NULL, NULL, NULL),"
       " ('2012-2013', '101', 'T1', 'Second Row', 'Zed', NULL, NULL);",
       "101",
       "2012-2013",
       {{"T1", "Ada B"}, {"T2", "Cole, D"}, {"T3", ""}},
       "'2012-2013'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDemo(c.sql);
    RecordingEngine engine;
    TeacherList list;
    QMap<QString, QString> settings = TeacherSettings(c.school);
    // Without the setting the engine must arrive at 2012-2013 by itself through the demo school's
    // calendar.
    if (c.year != nullptr) settings.insert(QStringLiteral("year"), QString::fromUtf8(c.year));
    EXPECT_TRUE(engine.LoadBridgeList(list.items, "teacher", settings));
    EXPECT_EQ(Pairs(list.items), c.teachers);
    // The year is held with its quotes, ready to go into the SQL. It is set before the query is
    // built, so it is there even when the table has no School_Year column to compare it with.
    EXPECT_EQ(std::string(engine.QuotedSchoolYear().Text()), c.quotedYear);
    EXPECT_TRUE(engine.Logged(5, "Found Teachers..."));
    EXPECT_FALSE(engine.IsConnected());
  }
}

TEST_F(ProvidersTest, TheSchoolNumberIsHeldAsATextLiteral) {
  UseDemo();
  RecordingEngine engine;
  TeacherList list;
  // The result is left unchecked: the school number is stored before the query runs, so it does
  // not matter here whether this school has teachers.
  engine.LoadBridgeList(list.items, "teacher", TeacherSettings("O'Neil"));
  // The quote inside the number is doubled and the whole is put in quotes, so O'Neil stays one
  // literal in the location condition.
  EXPECT_STREQ(engine.QuotedSchoolNumber().Text(), "'O''Neil'");
}

// These refusals come before any connection is opened, so no demo source is set up. An unsuitable
// paramKey is turned away first and goes to the log; a blank setting is reported through
// writeMissing instead, and the first one ends the check.
TEST_F(ProvidersTest, TeacherListRefusals) {
  struct Case {
    const char* name;
    const char* paramKey;
    std::vector<const char*> blank;  // settings left empty
    StringPairs missing;
    const char* log;
  };
  const Case kCases[] = {
      {"another list",
       "teachers",
       {},
       {},
       "This bridge is not set up for this type of paramkey:  teachers"},
      {"no user", "teacher", {"user"}, {{"user", "user missing or blank."}}, nullptr},
      {"no password", "teacher", {"pwd"}, {{"pwd", "pwd missing or blank."}}, nullptr},
      {"no data source", "teacher", {"dsn"}, {{"dsn", "dsn missing or blank."}}, nullptr},
      {"no school", "teacher", {"school"}, {{"school", "school missing or blank."}}, nullptr},
      // Only the first missing one, in the order user, pwd, dsn, school.
      {"neither school nor data source nor password",
       "teacher",
       {"school", "dsn", "pwd"},
       {{"pwd", "pwd missing or blank."}},
       nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingEngine engine;
    TeacherList list;
    QMap<QString, QString> settings = TeacherSettings();
    // Inserting under a key that exists replaces its value, so the setting is present but empty,
    // which the engine treats like one that is missing.
    for (const char* key : c.blank) settings.insert(QString::fromLatin1(key), QString());
    EXPECT_FALSE(engine.LoadBridgeList(list.items, c.paramKey, settings));
    EXPECT_EQ(engine.missing, c.missing);
    if (c.log != nullptr) {
      EXPECT_TRUE(engine.Logged(7, c.log));
    }
    // "Loading Teacher List" would be the first progress, so none at all shows that the engine
    // stopped before it began to load.
    EXPECT_TRUE(engine.progress.empty());
    EXPECT_EQ(list.items.Count(), 0);
  }
}

// Each case passes the settings check and fails later: no rows, a missing table or required
// column, or a source that cannot be opened. An empty result counts as a failure too, but with its
// own log line.
TEST_F(ProvidersTest, TeacherListFailures) {
  struct Case {
    const char* name;
    const char* sql;
    const char* dsn;
    const char* log;
  };
  const Case kCases[] = {
      {"no teacher", "DELETE FROM Teachers;", DemoSource::kDsn, "Bridge List Returned 0 Teachers."},
      {"none of the school", "DELETE FROM Teachers WHERE School_Year = '2012-2013';",
       DemoSource::kDsn, "Bridge List Returned 0 Teachers."},
      // Failures of the query answer failure, not an empty list.
      {"no teacher table", "DROP TABLE Teachers;", DemoSource::kDsn,
       "Bridge List Failed: Table does not exist : Teachers"},
      {"no middle initial column", "ALTER TABLE Teachers DROP COLUMN Middle_Name_Initial;",
       DemoSource::kDsn,
       "Bridge List Failed: Required Field does not exist : Middle_Name_Initial in table "
       "Teachers"},
      {"no data source", "", "Gone", "Bridge List Failed: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseDemo(c.sql);
    // Added after UseDemo, which replaces the source object and with it anything registered on the
    // old one.
    demo_->AddMissingSource("Gone");
    RecordingEngine engine;
    TeacherList list;
    QMap<QString, QString> settings = TeacherSettings(DemoSource::kSchool, c.dsn);
    // With the year given the engine does not consult the calendar, so the failure comes from
    // loading the teachers and not from looking up the year.
    settings.insert(QStringLiteral("year"), QString::fromLatin1(DemoSource::kSchoolYear));
    EXPECT_FALSE(engine.LoadBridgeList(list.items, "teacher", settings));
    EXPECT_EQ(list.items.Count(), 0);
    ASSERT_NE(engine.FindLogStarting(c.log), nullptr) << c.log;
    EXPECT_EQ(engine.FindLogStarting(c.log)->level, 7);
  }
}

// The rows of a static cursor are read when the query opens; a failure
// there, after some rows came, must not leave those rows as the list. A
// link lost at the query gives no rows, which must not read as a source
// without schools or teachers.
TEST(ProvidersScriptedTest, AListWhoseQueryFailsAnswersFailure) {
  AdoFakeResult halfRead = TeacherRows(
      {{"T1", "One", "", "", "", "2012", "101"}, {"T2", "Two", "", "", "", "2012", "101"}});
  // The query itself is accepted and the error strikes while its rows are fetched. A list holding
  // T1 afterwards would be the half list that must not survive.
  halfRead.failAtRow = 1;
  halfRead.fetchErrors = {AdoFakeError("HY000", "disk I/O error")};
  struct Case {
    const char* name;
    AdoFakeResult teachers;
    const char* log;
  };
  // The first case checks only the beginning of the line; the second names the text LoadBridgeList
  // itself throws when OpenBuiltQuery answers false.
  const Case kCases[] = {
      {"failing while read", halfRead, "Bridge List Failed: "},
      {"lost link", AdoFakeLostConnection(),
       "Bridge List Failed: The connection was lost while reading the teachers."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared before the factory, whose lambda refers to it, so that it is destroyed after the
    // factory is gone.
    AdoFakeSource source;
    dataaccesstest::ScopedConnectionFactory factory(
        [&source] { return source.CreateConnection(); });
    // Results are matched by a piece of the SQL: here the table name followed by "staff", the
    // alias LoadBridgeList gives the table. Changing the alias there would leave this answer
    // unused.
    source.AddResult("FROM Teachers staff", c.teachers);
    source.AddResult("FROM Z_SchoolLocation school", AdoFakeLostConnection());
    // Every existence probe finds its table or column.
    source.AddResult("Where 1=0", AdoFakeResult({{"n", adInteger}}, {}));

    RecordingEngine engine;
    TeacherList list;
    QMap<QString, QString> settings = TeacherSettings();
    // No answer is scripted for the calendar, so the year has to come from the settings.
    settings.insert(QStringLiteral("year"), QStringLiteral("2012"));
    EXPECT_FALSE(engine.LoadBridgeList(list.items, "teacher", settings));
    EXPECT_EQ(list.items.Count(), 0);
    EXPECT_NE(engine.FindLogStarting(c.log), nullptr);
    // The empty-list message would tell the user that the school has no teachers, which a failed
    // read cannot know.
    EXPECT_EQ(engine.FindLogStarting("Bridge List Returned 0 Teachers."), nullptr);

    // A plain vector is enough: the lost link stops LoadSchoolList before it adds a school, so
    // there is nothing to free.
    XVector schools(10, CompareXStringTriples);
    EXPECT_FALSE(engine.LoadSchoolList(schools, "Fake", "clerk", "secret"));
    EXPECT_NE(engine.FindLogStarting("School List Failed."), nullptr);
    EXPECT_EQ(engine.FindLogStarting("School List Returned 0 Schools."), nullptr);
  }
}

// Without a year the teacher query keeps only the teachers of every year, a
// list that passes for the school's staff; a calendar read that loses the
// link must fail the list instead.
TEST(ProvidersScriptedTest, ATeacherListWhoseSchoolYearIsLostAnswersFailure) {
  AdoFakeSource source;
  dataaccesstest::ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
  source.AddResult("FROM Calendar cal", AdoFakeLostConnection());
  // The row is what the query would still return without a year, a teacher marked ALL. Scripting
  // it means that an engine that went on regardless would fill the list and fail this test.
  source.AddResult("FROM Teachers staff",
                   TeacherRows({{"T1", "Every Year", "", "", "", "ALL", "101"}}));
  // The existence probes get a column and no rows, as a condition that is never true would give on
  // a real table.
  source.AddResult("Where 1=0", AdoFakeResult({{"n", adInteger}}, {}));

  RecordingEngine engine;
  TeacherList list;
  // The settings carry no year, which sends the engine to the calendar and so to the lost link.
  EXPECT_FALSE(engine.LoadBridgeList(list.items, "teacher", TeacherSettings()));
  // The engine returns before it runs the teacher query, so the scripted row never gets near the
  // list.
  EXPECT_EQ(list.items.Count(), 0);
  const LogLine* failed =
      engine.FindLogStarting("Bridge List Failed: The current school year could not be found: ");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->level, 7);
}

}  // namespace
