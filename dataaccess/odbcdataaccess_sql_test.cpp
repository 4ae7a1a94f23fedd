// The query description and the SELECT texts built from it. The connection
// is the scripted one and never opened: describing and building touch no
// database while the existence check is off.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/tests/querytestsupport.h"
#include "foundation/xexception.h"
#include "platform/adofake.h"

namespace dataaccesstest {
namespace {

// Describes queries in memory and compares the texts built from them, blanks included, with the
// full expected SELECT. A description grows in a fixed direction: fields are added to tables, and
// conditions and orders refer to fields. FilterAttendance appends its date bounds to the same
// condition list and remembers how many it added, so the next window can take them off again. Most
// tests share the fixture's object q, and the table-driven build tests replace it for each case.
// The day window test opens a scripted connection of its own, because there the type of a column
// has to be asked.
XDate Day(int32_t year, int32_t month, int32_t day) {
  return XDate(XDate::FromYMD(day, year, month));
}

class QueryTest : public ::testing::Test {
 protected:
  QueryTest()
      : factory_([this] { return source_.CreateConnection(); }),
        q(std::make_unique<DescribedQuery>()) {}

  // The text is copied into a std::string, so results of two builds can be kept and compared
  // without depending on the built object.
  std::string Build() { return q->BuildQuery().Text(); }
  std::string BuildAnsi() { return q->BuildAnsiJoinQuery().Text(); }

  // Members are created in this order and destroyed in reverse. The factory's function uses
  // source_, which therefore has to exist before factory_ and outlive both it and q.
  AdoFakeSource source_;
  ScopedConnectionFactory factory_;
  std::unique_ptr<DescribedQuery> q;
};

// ---- BuildQuery: the texts of whole descriptions ----

struct BuildCase {
  const char* name;
  // Fills an object that was made for this case alone, so a case may change settings without
  // resetting them.
  std::function<void(DescribedQuery&)> describe;
  // Compared character by character, so doubled and trailing blanks are part of the expectation.
  const char* sql;
};

// A blank follows the tables and the next clause brings one of its own. That is why two blanks
// stand before WHERE, or before ORDER BY when there are no conditions, and one is left at the end
// of a text without further clauses.
const BuildCase kBuildCases[] = {
    {"calendar of the engine", [](DescribedQuery& q) { DescribeCalendar(q, "123", "2013"); },
     "SELECT cal.School_Year, cal.Date, cal.Calendar_Number, cal.Day_Codes, cal.ACTIVE, "
     "cal.School_Location FROM Calendar cal  WHERE cal.ACTIVE = 'Y' AND (cal.School_Location = "
     "'123' OR cal.School_Location = 'ALL' OR cal.School_Location IS NULL) AND (cal.School_Year = "
     "'2013' OR cal.School_Year = 'ALL' OR cal.School_Year IS NULL)"},
    {"school year of the engine", [](DescribedQuery& q) { DescribeSchoolYear(q, "123"); },
     "SELECT DISTINCT cal.School_Year, cal.Date, cal.Start_End_Flag, cal.School_Location FROM "
     "Calendar cal  WHERE cal.School_Location = '123' AND cal.Start_End_Flag IS NOT  NULL ORDER "
     "BY cal.Date"},
    {"no conditions, alias taken from the table",
     [](DescribedQuery& q) { q.Field(q.Table("Students", ""), "ID"); },
     "SELECT Students.ID FROM Students "},
    {"no fields", [](DescribedQuery& q) { q.Table("Students", "s"); }, "SELECT  FROM Students s "},
    {"join written as a condition",
     [](DescribedQuery& q) {
       ODBCTable* d = q.Table("Demographics", "d");
       ODBCTable* c = q.Table("Contacts", "c");
       ODBCField* dId = q.Field(d, "ID_Number");
       ODBCField* cId = q.Field(c, "ID_Number");
       // BuildQuery lists the tables with commas and writes the join into WHERE.
       // BuildAnsiJoinQuery makes an INNER JOIN with an ON part of the same description.
       q.Join(dId, cId);
     },
     "SELECT d.ID_Number, c.ID_Number FROM Demographics d, Contacts c  WHERE d.ID_Number = "
     "c.ID_Number"},
    {"levels 0 1 1 0",
     [](DescribedQuery& q) {
       ODBCField* a = q.Field(q.Table("T", "t"), "a");
       // Levels steer the parentheses. The rise from 0 to 1 opens one before the second condition,
       // and the fall back to 0 closes it after the fourth, not before it. The condition that
       // returns to the lower level is thus the last one inside: 1 AND (2 OR 3 OR 4).
       q.Where(a, "AND", "=", "1", 0);
       q.Where(a, "AND", "=", "2", 1);
       q.Where(a, "OR", "=", "3", 1);
       q.Where(a, "OR", "=", "4", 0);
     },
     "SELECT t.a FROM T t  WHERE t.a = 1 AND (t.a = 2 OR t.a = 3 OR t.a = 4)"},
    {"a step of two opens one parenthesis",
     [](DescribedQuery& q) {
       ODBCField* a = q.Field(q.Table("T", "t"), "a");
       q.Where(a, "AND", "=", "1", 0);
       // Only the direction of the change matters, not its size: going from 0 to 2 opens one
       // parenthesis and going back to 0 closes one, so the pairs still balance.
       q.Where(a, "AND", "=", "2", 2);
       q.Where(a, "AND", "=", "3", 0);
     },
     "SELECT t.a FROM T t  WHERE t.a = 1 AND (t.a = 2 AND t.a = 3)"},
    {"a level still open is closed at the end",
     [](DescribedQuery& q) {
       ODBCField* a = q.Field(q.Table("T", "t"), "a");
       // The first condition already stands at level 1, so the parenthesis opens right after
       // WHERE. No later condition falls back, and the end of the list has to close it.
       q.Where(a, "AND", "=", "1", 1);
       q.Where(a, "OR", "=", "2", 1);
     },
     "SELECT t.a FROM T t  WHERE (t.a = 1 OR t.a = 2)"},
    {"lock hints of the server type",
     [](DescribedQuery& q) {
       // The hint follows the alias of each table, before the comma. It is SQL Server syntax, so
       // it depends on the server type and is absent from the other expected texts.
       q.dbType_ = kDBTypeMSSQL;
       q.Field(q.Table("A", "a"), "x");
       q.Field(q.Table("B", "b"), "y");
     },
     "SELECT a.x, b.y FROM A a WITH (NOLOCK) , B b WITH (NOLOCK)  "},
    {"an order by its output alias",
     [](DescribedQuery& q) {
       ODBCField* date = q.Field(q.Table("Calendar", "cal"), "Date");
       // The alias changes both places: the select list gets "as Day", and the order names Day
       // instead of cal.Date.
       date->outputAlias = "Day";
       q.AddOrder(date);
     },
     "SELECT cal.Date as Day FROM Calendar cal  ORDER BY Day"},
    {"quoted names",
     [](DescribedQuery& q) {
       // Quotes go around the field and table names only. The alias stays bare wherever it is
       // used, as in cal."Date".
       q.quoteFieldNames_ = true;
       q.quoteTableNames_ = true;
       ODBCField* date = q.Field(q.Table("Calendar", "cal"), "Date");
       q.Where(date, "AND", "IS NOT", "NULL", 0);
       q.AddOrder(date);
     },
     "SELECT cal.\"Date\" FROM \"Calendar\" cal  WHERE cal.\"Date\" IS NOT NULL ORDER BY "
     "cal.\"Date\""},
    {"field prefix, suffix and the remaining settings",
     [](DescribedQuery& q) {
       ODBCTable* t = q.Table("T", "t");
       ODBCField* a = q.Field(t, "a");
       // A prefix without a suffix is closed by the build itself, giving UPPER( t.a).
       a->prefix = "UPPER(";
       ODBCField* b = q.Field(t, "b");
       b->prefix = "CAST(";
       // A suffix replaces that closing parenthesis and must bring its own; CAST( t.b AS TEXT)
       // would otherwise not be balanced.
       b->suffix = "AS TEXT)";
       // This text takes the place of the word SELECT, so it has to contain it.
       q.selectPrefix_ = "SELECT TOP 10";
       q.rowLimit_ = 5;
       // The extra text stands where the conditions would, after the joins and before GROUP BY,
       // and no WHERE is written for it.
       q.extraWhere_ = "/* hint */";
       // The join text is copied as it is. Table U is not part of the description and appears
       // nowhere else in the result.
       q.AddJoinText("INNER JOIN U u ON u.a = t.a");
       q.AddGroupBy(t, "a");
     },
     "SELECT TOP 10 UPPER( t.a), CAST( t.b AS TEXT) FROM T t INNER JOIN U u ON u.a = t.a  /* "
     "hint */ GROUP BY t.a LIMIT 5"},
    {"texts written as given, printf directives included",
     [](DescribedQuery& q) {
       // If a built text were used as a printf format, %s would read an argument that was never
       // passed and %n would write through one. The directives must come out exactly as they went
       // in.
       ODBCField* name = q.Field(q.Table("Teachers", "t%s"), "Last%n");
       q.Where(name, "AND", "LIKE", "'O''Hara%s%d'", 0);
     },
     "SELECT t%s.Last%n FROM Teachers t%s  WHERE t%s.Last%n LIKE 'O''Hara%s%d'"},
    {"the file form of the XBase type",
     [](DescribedQuery& q) {
       q.dbType_ = kDBTypeDBaseXBase;
       // The result is a file path instead of a SELECT: data source, table name and .dbf. The
       // slash has to be part of the data source, and the alias and the field do not appear.
       q.dataSource_ = "/srv/data/";
       q.Field(q.Table("Students", "s"), "ID");
     },
     "/srv/data/Students.dbf"},
};

TEST_F(QueryTest, BuildQueryTexts) {
  for (const BuildCase& c : kBuildCases) {
    SCOPED_TRACE(c.name);
    // Tables, fields and settings would otherwise add up from case to case.
    q = std::make_unique<DescribedQuery>();
    c.describe(*q);
    EXPECT_EQ(Build(), c.sql);
    // Building changes nothing: the failure message builds the same text.
    EXPECT_EQ(Build(), c.sql);
  }
}

TEST_F(QueryTest, AnAggregateFieldCountsForOneBuild) {
  ODBCTable* t = q->Table("T", "t");
  q->Field(t, "a");
  ODBCField* b = q->Field(t, "b");
  q->Field(t, "c");
  // The build wraps this field in MAX and groups by the other selected fields, here a and c. It
  // then forgets the setting, so the second build gives the plain text. A caller who wants the
  // grouped form again has to set the field again.
  q->aggregateField_ = b;
  EXPECT_EQ(Build(), "SELECT t.a, MAX(t.b), t.c FROM T t  GROUP BY t.a, t.c");
  EXPECT_EQ(Build(), "SELECT t.a, t.b, t.c FROM T t ");
}

TEST_F(QueryTest, TheXBaseFormTakesOneTableOnly) {
  q->dbType_ = kDBTypeDBaseXBase;
  q->Table("Students", "s");
  q->Table("Contacts", "c");
  // The XBase form names a single file and has no place for a second table. The exception is
  // caught by hand because its message is checked; ADD_FAILURE reports the case in which nothing
  // was raised.
  try {
    q->BuildQuery();
    ADD_FAILURE() << "no failure raised";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(), "Cannot use more than 1 table in XBase query");
  }
  EXPECT_TRUE(q->Logged(8, "Cannot use more than 1 table in XBase query"));
}

TEST_F(QueryTest, EveryAccessBuildLogsTheJoinWarningAndItsStages) {
  ODBCTable* cal = q->Table("Calendar", "cal");
  ODBCField* date = q->Field(cal, "Date");
  q->Where(date, "AND", ">=", "#01-Sep-2013#", 0);
  q->AddOrder(date);
  q->logs.clear();
  const std::string sql = Build();

  const std::string from = "SELECT cal.Date FROM Calendar cal";
  // The stages come in a fixed order, and each carries the text built so far. The join stages are
  // logged even with no joins, so their text equals the one after the tables.
  const std::vector<LogLine> expected = {
      {4, "ODBCDataAccess::BuildQuery", "Joins may not work for this DB Type: Access"},
      {9, "", "BuildQuery: Fields Finished:\nSELECT cal.Date"},
      {9, "", "BuildQuery: Tables Finished:\n" + from},
      {9, "", "BuildQuery: Join Count: 0:\n" + from},
      {9, "", "BuildQuery: Joins Finished:\n" + from},
      {9, "", "BuildQuery: Conditions:\n" + from + "  WHERE cal.Date >= #01-Sep-2013#"},
      {9, "", "BuildQuery: Conditions Finished:\n" + from + "  WHERE cal.Date >= #01-Sep-2013#"},
      {9, "", "BuildQuery: Orders Finished:\n" + sql},
      {9, "", "BuildQuery Finished:" + sql},
  };
  // The loop below indexes the log by the length of the expected list, so a shorter log must end
  // the test here.
  ASSERT_EQ(q->logs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(q->logs[i].level, expected[i].level) << i;
    EXPECT_EQ(q->logs[i].method, expected[i].method) << i;
    EXPECT_EQ(q->logs[i].message, expected[i].message) << i;
  }

  q->logs.clear();
  BuildAnsi();
  ASSERT_FALSE(q->logs.empty());
  EXPECT_EQ(q->logs[0].method, "ODBCDataAccess::BuildAnsiJoinQuery");
  // With one table and no joins, both builders arrive at the same final text.
  EXPECT_EQ(q->logs.back().message, "BuildAnsiJoinQuery Finished:" + sql);
}

TEST(SqlTextLiteralTest, DoublesEveryQuoteInside) {
  struct Case {
    const char* text;
    const char* literal;
  };
  // Every quote inside is doubled and one is added at each end, so a text of two quotes becomes
  // six. The server reads a doubled quote as one character, which keeps the third quote-laden
  // text, x' OR '1'='1, a single literal.
  const Case kCases[] = {
      {"123", "'123'"},
      {"", "''"},
      {"O'Hara", "'O''Hara'"},
      {"''", "''''''"},
      {"x' OR '1'='1", "'x'' OR ''1''=''1'"},
      {"100%s", "'100%s'"},
  };
  for (const Case& c : kCases) {
    EXPECT_STREQ(SqlTextLiteral(XString(c.text)).Text(), c.literal) << c.text;
  }
}

TEST_F(QueryTest, TheStageLogsCarryTheTextUnchanged) {
  ODBCField* name = q->Field(q->Table("Teachers", "t"), "Last");
  // The directives pass through the logger as well as the builder, and the final log entry must
  // still hold them unchanged.
  q->Where(name, "AND", "LIKE", "'%s%n%d'", 0);
  q->logs.clear();
  const std::string sql = Build();
  EXPECT_EQ(sql, "SELECT t.Last FROM Teachers t  WHERE t.Last LIKE '%s%n%d'");
  EXPECT_TRUE(q->Logged(9, "BuildQuery Finished:" + sql));
}

// ---- BuildAnsiJoinQuery ----

const BuildCase kAnsiCases[] = {
    {"one table: its joins appear nowhere",
     [](DescribedQuery& q) {
       ODBCTable* cal = q.Table("Calendar", "cal");
       ODBCField* date = q.Field(cal, "Date");
       ODBCField* active = q.Field(cal, "ACTIVE");
       // A single table leaves no INNER JOIN to attach this pair to, and it does not fall back
       // into WHERE. The value condition on ACTIVE still gets there.
       q.Join(date, active);
       q.Where(active, "AND", "=", "'Y'", 0);
     },
     "SELECT cal.Date, cal.ACTIVE FROM Calendar cal  WHERE cal.ACTIVE = 'Y'"},
    {"two tables",
     [](DescribedQuery& q) {
       ODBCTable* d = q.Table("Demographics", "d");
       ODBCTable* c = q.Table("Contacts", "c");
       ODBCField* dId = q.Field(d, "ID_Number");
       ODBCField* cId = q.Field(c, "ID_Number");
       // The first table stands after FROM and the joined one after INNER JOIN. The missing blank
       // after the equals sign and the blanks at the end belong to the expected text.
       q.Join(dId, cId);
     },
     "SELECT d.ID_Number, c.ID_Number FROM Demographics d INNER JOIN Contacts c ON d.ID_Number "
     "=c.ID_Number  "},
    {"joins and value conditions",
     [](DescribedQuery& q) {
       ODBCTable* d = q.Table("Demographics", "d");
       ODBCTable* c = q.Table("Contacts", "c");
       ODBCTable* m = q.Table("Medical", "m");
       ODBCTable* unused = q.Table("Unused", "u");
       ODBCField* dId = q.Field(d, "ID");
       ODBCField* dYear = q.Field(d, "Year");
       ODBCField* cId = q.Field(c, "ID");
       ODBCField* cYear = q.Field(c, "Year");
       ODBCField* cDoc = q.Field(c, "Doc");
       ODBCField* mDoc = q.Field(m, "Doc");
       q.Field(unused, "x");
       // Conditions against a value go to WHERE even when joins stand between them in the list.
       // This one comes first there and loses its AND; the later one keeps its OR.
       q.Where(dId, "AND", "<>", "''", 0);
       q.Join(dId, cId);
       // A second pair between the same two tables extends the existing ON with AND instead of
       // joining Contacts again. The pair after it leads from Contacts to Medical and starts a new
       // INNER JOIN.
       q.Join(dYear, cYear);
       q.Join(cDoc, mDoc);
       q.Where(cDoc, "OR", "IS NOT", "NULL", 0);
     },
     "SELECT d.ID, d.Year, c.ID, c.Year, c.Doc, m.Doc, u.x FROM Demographics d INNER JOIN "
     "Contacts c ON d.ID =c.ID  AND d.Year =c.Year  INNER JOIN Medical m ON c.Doc =m.Doc   "
     "WHERE d.ID <> '' OR c.Doc IS NOT NULL"},
};

TEST_F(QueryTest, BuildAnsiJoinQueryTexts) {
  for (const BuildCase& c : kAnsiCases) {
    SCOPED_TRACE(c.name);
    q = std::make_unique<DescribedQuery>();
    c.describe(*q);
    EXPECT_EQ(BuildAnsi(), c.sql);
  }
}

// ---- Tables, fields, conditions, orders ----

TEST_F(QueryTest, TablesTakeTheirAliasAndFromText) {
  struct Case {
    const char* source;
    const char* name;
    const char* alias;
    const char* from;
    const char* expectedAlias;
  };
  // A source text, when given, goes into FROM in place of the name. An empty alias becomes the
  // FROM text and not the name, so the subquery case is known by its whole text.
  const Case kCases[] = {
      {"", "Calendar", "cal", "Calendar", "cal"},
      {"", "Calendar", "", "Calendar", "Calendar"},
      {"(SELECT * FROM Calendar)", "Calendar", "", "(SELECT * FROM Calendar)",
       "(SELECT * FROM Calendar)"},
      {"dbo.Calendar", "Calendar", "c", "dbo.Calendar", "c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.from);
    ODBCTable* table = q->AddODBCTable(XString(c.source), XString(c.name), XString(c.alias), true);
    ASSERT_NE(table, nullptr);
    // GetName returns the text used in FROM, while the name member keeps the name that was passed
    // in. With dbo.Calendar the two differ.
    EXPECT_STREQ(table->GetName().Text(), c.from);
    EXPECT_STREQ(table->name.Text(), c.name);
    EXPECT_STREQ(table->alias.Text(), c.expectedAlias);
  }
  // Tables of the same name are not merged: four calls make four entries.
  EXPECT_EQ(q->Tables().Count(), 4);
}

TEST_F(QueryTest, OrdinalsFollowTheSelectListAndRestartAfterClearQuery) {
  ODBCTable* t = q->Table("T", "t");
  // Adding the same column again makes another field with the next ordinal, so four calls for "a"
  // give 0 to 3.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(q->Field(t, "a")->ordinal, i);
  q->distinct_ = true;
  q->ClearQuery();
  EXPECT_EQ(q->NextOrdinal(), 0);
  EXPECT_EQ(q->Tables().Count(), 0);
  // The distinct setting belongs to the engine and outlives the description.
  EXPECT_TRUE(q->distinct_);
  // The earlier table belonged to the cleared description, so a new one is needed before fields
  // can be added. Numbering starts at 0 again because the select list is empty.
  t = q->Table("T", "t");
  EXPECT_EQ(q->Field(t, "b")->ordinal, 0);
  EXPECT_EQ(Build(), "SELECT DISTINCT t.b FROM T t ");
}

TEST_F(QueryTest, AFieldWithoutTableIsRefusedOrRaised) {
  q->logs.clear();
  // The last argument decides how the failure shows: an optional field gives null and a level 8
  // entry, a required one raises after the same message at level 2.
  EXPECT_EQ(q->AddField(XString("ID"), nullptr, false), nullptr);
  EXPECT_TRUE(q->Logged(8, "Table was NULL when searching for: ID"));
  EXPECT_THROW(q->AddField(XString("ID"), nullptr, true), XException);
  EXPECT_TRUE(q->Logged(2, "Table was NULL when searching for: ID"));
  // The virtual entry takes a table of another kind as none.
  EXPECT_EQ(static_cast<DataAccessBase*>(q.get())->AddField(nullptr, XString("ID"), false),
            nullptr);
  // None of the refused calls used up an ordinal, so the next real field would still be the first
  // of the select list.
  EXPECT_EQ(q->NextOrdinal(), 0);
}

TEST_F(QueryTest, ConditionsNeedTheirFields) {
  ODBCField* a = q->Field(q->Table("T", "t"), "a");
  struct Case {
    std::function<void()> add;
    const char* message;
  };
  // Both forms of AddCondition are covered, the one comparing with a value and the one comparing
  // with a second field, since each has to check its fields.
  const Case kCases[] = {
      {[&] { q->AddCondition(nullptr, XString("AND"), XString("="), XString("1"), 0); },
       "Primary field NULL in XODBC::AddCondition."},
      {[&] { q->AddCondition(nullptr, XString("AND"), XString("="), a); },
       "Primary field NULL in XODBC::AddCondition."},
      {[&] {
         // The cast gives the null the type of a field pointer, so the call reaches the form that
         // takes a second field.
         q->AddCondition(a, XString("AND"), XString("="), static_cast<DataAccessField*>(nullptr));
       },
       "Second field with ais NULL in XODBC::AddCondition."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    q->logs.clear();
    try {
      c.add();
      ADD_FAILURE() << "no failure raised";
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Exactly one entry is expected, which is why the log is cleared for each case.
    ASSERT_EQ(q->logs.size(), 1u);
    EXPECT_EQ(q->logs[0].level, 2);
    EXPECT_EQ(q->logs[0].method, "ODBCDataAccess::AddCondition");
    // The fields are checked before anything is stored, so a failed call leaves no half-filled
    // condition for a later build.
    EXPECT_EQ(q->Conditions().Count(), 0);
  }
}

TEST_F(QueryTest, AnOrderWithoutFieldIsOnlyLogged) {
  q->Field(q->Table("T", "t"), "a");
  q->logs.clear();
  // Unlike a condition without a field, this does not raise. The order is left out, and the query
  // still selects the same rows, only in no promised sequence.
  q->AddOrder(nullptr);
  ASSERT_FALSE(q->logs.empty());
  EXPECT_EQ(q->logs[0].level, 4);
  EXPECT_EQ(q->logs[0].message, "Field NULL in ODBC::AddOrder.");
  EXPECT_EQ(Build(), "SELECT t.a FROM T t ");
}

TEST_F(QueryTest, RemovingFromAnEmptyConditionListDoesNothing) {
  // FilterAttendance may ask for more removals than the list has entries, so an empty list has to
  // be accepted.
  q->RemoveLastCondition();
  EXPECT_EQ(q->Conditions().Count(), 0);
  ODBCField* a = q->Field(q->Table("T", "t"), "a");
  q->Where(a, "AND", "=", "1", 0);
  q->Where(a, "AND", "=", "2", 0);
  q->RemoveLastCondition();
  // Removal takes the newest condition. The stored one keeps its AND; only the build drops it for
  // the first place.
  EXPECT_EQ(q->ConditionTexts(), std::vector<std::string>{"AND|a|=|1"});
}

// ---- The attendance window ----

class AttendanceFilterTest : public QueryTest {
 protected:
  AttendanceFilterTest() {
    ODBCTable* abc = q->Table("Attendance_By_Class", "abc");
    school = q->Field(abc, "School_Number");
    entered = q->Field(abc, "Date_Entered");
    changed = q->Field(abc, "Date_Changed");
    // This condition comes before any window. Windows are appended after it and removed from the
    // end, so it has to survive every change of window.
    q->Where(school, "AND", "=", "'123'", 0);
  }

  // Must follow the order in which the constructor adds its fields, since that order is the select
  // list. The two blanks before WHERE are split over the two literals.
  static constexpr const char* kBase =
      "SELECT abc.School_Number, abc.Date_Entered, abc.Date_Changed FROM Attendance_By_Class abc "
      " WHERE abc.School_Number = '123'";

  // These pointers refer to fields of q's current description. After ClearQuery a test has to add
  // its fields anew, as one below does.
  ODBCField* school;
  ODBCField* entered;
  ODBCField* changed;
};

TEST_F(AttendanceFilterTest, WindowsOnTheFieldsThatAreSet) {
  struct Case {
    const char* name;
    bool withEntered;
    bool withChanged;
    XDate first;
    XDate last;
    int32_t count;
    const char* tail;
  };
  // With two date fields each bound takes two conditions joined by OR in parentheses, so two days
  // give four and one day gives two. The last day is included by comparing with the day after it:
  // 7 September becomes < #08-Sep-2013#, and 30 September becomes < #01-Oct-2013#. Both -1 and 0
  // stand for no day and add no bound.
  const Case kCases[] = {
      {"both fields, both days", true, true, Day(2013, 9, 1), Day(2013, 9, 7), 4,
       " AND ( abc.Date_Changed >= #01-Sep-2013# OR abc.Date_Entered >= #01-Sep-2013#) AND ( "
       "abc.Date_Changed < #08-Sep-2013# OR abc.Date_Entered < #08-Sep-2013#)"},
      {"both fields, first day only", true, true, Day(2013, 9, 1), XDate(-1), 2,
       " AND ( abc.Date_Changed >= #01-Sep-2013# OR abc.Date_Entered >= #01-Sep-2013#)"},
      {"entered date only", true, false, Day(2013, 9, 1), Day(2013, 9, 7), 2,
       " AND abc.Date_Entered >= #01-Sep-2013# AND abc.Date_Entered < #08-Sep-2013#"},
      {"change date only", false, true, Day(2013, 9, 1), Day(2013, 9, 7), 2,
       " AND abc.Date_Changed >= #01-Sep-2013# AND abc.Date_Changed < #08-Sep-2013#"},
      {"the last day of a month", false, true, Day(2013, 9, 24), Day(2013, 9, 30), 2,
       " AND abc.Date_Changed >= #24-Sep-2013# AND abc.Date_Changed < #01-Oct-2013#"},
      {"no days", true, true, XDate(-1), XDate(0), 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    q->SetDateFields(c.withEntered ? entered : nullptr, c.withChanged ? changed : nullptr);
    q->FilterAttendance(c.first, c.last);
    // The count tells the next call how many conditions to take off the end, so it has to match
    // what was really added, zero included.
    EXPECT_EQ(q->FilterCount(), c.count);
    EXPECT_EQ(Build(), std::string(kBase) + c.tail);
    // Each case replaces the previous case's window.
  }
}

TEST_F(AttendanceFilterTest, TheNextWindowReplacesThePreviousOne) {
  q->SetDateFields(entered, changed);
  q->FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7));
  q->FilterAttendance(Day(2013, 9, 8), Day(2013, 9, 14));
  // One base condition and the four of the second window. Had the first window stayed, there would
  // be nine.
  EXPECT_EQ(q->Conditions().Count(), 5);
  EXPECT_EQ(Build(), std::string(kBase) +
                         " AND ( abc.Date_Changed >= #08-Sep-2013# OR abc.Date_Entered >= "
                         "#08-Sep-2013#) AND ( abc.Date_Changed < #15-Sep-2013# OR "
                         "abc.Date_Entered < #15-Sep-2013#)");
}

TEST_F(AttendanceFilterTest, AnEmptiedListIsNotWalkedPastItsStart) {
  q->SetDateFields(entered, changed);
  q->FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7));
  // The test means something only if a count of four is left over when the list is emptied.
  ASSERT_EQ(q->FilterCount(), 4);
  // The count outlives ClearQuery; the next window must not remove from an
  // empty list but start again from nothing.
  q->ClearQuery();
  ODBCTable* abc = q->Table("Attendance_By_Class", "abc");
  entered = q->Field(abc, "Date_Entered");
  q->SetDateFields(entered, nullptr);
  q->FilterAttendance(Day(2013, 9, 8), XDate(-1));
  // The count starts again at one for the single lower bound and is not added to the old four. The
  // base condition went with ClearQuery, so the bound is the only entry.
  EXPECT_EQ(q->FilterCount(), 1);
  EXPECT_EQ(q->ConditionTexts(), std::vector<std::string>{"AND|Date_Entered|>=|#08-Sep-2013#"});
}

TEST_F(AttendanceFilterTest, WithoutDateFieldsItRaisesAndKeepsTheConditions) {
  q->logs.clear();
  q->SetDateFields(nullptr, nullptr);
  // Valid days are not enough without a column to compare them with. The failure must be loud,
  // because a window silently left out would let through rows of every date.
  try {
    q->FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7));
    ADD_FAILURE() << "no failure raised";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(), "FilterAttendance: There is no change date set! So cannot filter.");
  }
  EXPECT_TRUE(q->Logged(5, "FilterAttendance: There is no change date set! So cannot filter."));
  // The condition set before the failed call is still in place.
  EXPECT_EQ(q->Conditions().Count(), 1);
}

// A window of days asks its column's type once, of a select of no rows; a
// text column is bounded by the days' texts. A type that cannot be asked
// fails the window before the previous one's conditions are gone: taken for
// a date, a text column would be bounded wrongly.
TEST(AttendanceDayWindowTest, AWindowOfDaysAsksItsColumnsTypeOnce) {
  // The condition 1=0 is never true, so the select returns no rows but still describes its column.
  // The scripted source answers by the command's text, so this string has to match what is sent.
  const char kProbe[] = "SELECT abc.Date_Entered FROM Attendance_By_Class abc WHERE 1=0";
  struct Case {
    const char* name;
    AdoFakeResult probe;
    std::vector<std::string> conditions;  // none: the window fails
  };
  AdoFakeResult refused;
  refused.openErrors = {AdoFakeError("42000", "permission denied")};
  // The type reported for the column decides the form of the bounds: adDBDate gives date literals
  // between # signs, adVarWChar gives quoted days as texts. The expected lists show the second
  // window, which has replaced the first.
  const Case kCases[] = {
      {"a date column",
       {{{"Date_Entered", adDBDate}}, {}},
       {"AND|School_Number|=|'123'", "AND|Date_Entered|>=|#08-Sep-2013#",
        "AND|Date_Entered|<|#15-Sep-2013#"}},
      {"a text column",
       {{{"Date_Entered", adVarWChar}}, {}},
       {"AND|School_Number|=|'123'", "AND|Date_Entered|>=|'2013-09-08'",
        "AND|Date_Entered|<|'2013-09-15'"}},
      {"a refused probe", refused, {}},
      {"a lost link", AdoFakeLostConnection(), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The factory's function holds a reference to source, and the query uses connections from it,
    // so the source is declared first and destroyed last.
    AdoFakeSource source;
    ScopedConnectionFactory factory([&source] { return source.CreateConnection(); });
    DescribedQuery query;
    query.OpenConnection("School", "", "");
    ODBCTable* abc = query.Table("Attendance_By_Class", "abc");
    ODBCField* school = query.Field(abc, "School_Number");
    query.Where(school, "AND", "=", "'123'", 0);
    query.SetDayField(query.Field(abc, "Date_Entered"));
    source.AddResult(kProbe, c.probe);
    if (c.conditions.empty()) {
      EXPECT_THROW(query.FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7)), XException);
      // The type is asked before the condition list is touched, so the condition on the school
      // survives the failed window.
      EXPECT_EQ(query.ConditionTexts(), std::vector<std::string>{"AND|School_Number|=|'123'"});
      EXPECT_GT(query.CountLogged(2, "Could not read the type of Date_Entered: "), 0);
      continue;
    }
    query.FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7));
    // The second window must reuse the type learned by the first.
    query.FilterAttendance(Day(2013, 9, 8), Day(2013, 9, 14));
    EXPECT_EQ(query.ConditionTexts(), c.conditions);
    int32_t probes = 0;
    // The comparison adds one for each command equal to the probe. Two windows with a sum of one
    // show that the answer was remembered.
    for (const AdoFakeCommand& command : source.Commands()) probes += command.text == kProbe;
    EXPECT_EQ(probes, 1);
  }
}

TEST_F(AttendanceFilterTest, ResetFilterFieldsForgetsFieldsAndCountButKeepsConditions) {
  q->SetDateFields(entered, changed);
  q->FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7));
  // With the count at zero, the four bounds already in the list no longer belong to a window. A
  // later call cannot remove them; they stay part of the description until it is cleared.
  q->ResetFilterFields();
  EXPECT_EQ(q->FilterCount(), 0);
  EXPECT_EQ(q->enteredDateField_, nullptr);
  EXPECT_EQ(q->Conditions().Count(), 5);
  // The date fields are forgotten too, so a new window raises until SetDateFields is called again.
  EXPECT_THROW(q->FilterAttendance(Day(2013, 9, 1), Day(2013, 9, 7)), XException);
}

}  // namespace
}  // namespace dataaccesstest
