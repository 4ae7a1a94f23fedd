/*
 * Checks the texts built from the dialect table by comparing them, character for character, with
 * literals written out here. The first tests probe chosen edge cases of names, connection strings
 * and dates; a later one goes through the types from -1 to 24 with ordinary values, so a changed
 * row shows up there. The last two check that Access date literals can be read by the connection
 * layer's rewriting and that types without a date literal raise the agreed exception. No database
 * is opened.
 */
#include "dataaccess/dbtype.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/xexception.h"
#include "platform/adodialect.h"

namespace {

// Beside a few real names this covers the ways to have none: types 0, 22 and 23 by their own rows,
// -1 through row 0 and 1000 through the row beyond the last type.
TEST(DBTypeTest, DisplayNames) {
  struct Case {
    DBType type;
    const char* name;
  };
  const Case kCases[] = {
      {kDBTypeDBaseODBC, "dBase IV (ODBC)"},
      {kDBTypeAccess, "Access"},
      {kDBTypeOracleMSDAORA, "Oracle Microsoft OLE (MSDAORA)"},
      {kDBTypeCADatacom, "CA-Datacom"},
      {kDBTypeUnset, ""},
      {kDBTypeUnnamed22, ""},
      {kDBTypeUnnamed23, ""},
      {-1, ""},
      {1000, ""},
  };
  for (const Case& c : kCases) {
    // EXPECT_STREQ treats a null pointer and "" as different, so this also holds the function to
    // returning "" and not null for a nameless type.
    EXPECT_STREQ(DBTypeName(c.type), c.name) << c.type;
  }
}

// The cases concentrate on null against empty logins, because the types treat them differently:
// for the user "" and password "", type 9 writes both keys, type 18 neither.
TEST(DBTypeTest, ConnectionStrings) {
  struct Case {
    DBType type;
    const char* dataSource;
    const char* user;  // null: not given
    const char* password;
    const char* expected;
  };
  // Type 5 has three cases for its own rules: spaces around the database are trimmed, an empty
  // user switches to the trusted connection and drops the password "p", and a bare trailing ';'
  // adds no database.
  const Case kCases[] = {
      {1, "C:/data", "u", "p",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:/data;Extended Properties=dBASE IV;"},
      {2, "C:/data/", "u", "p", "C:/data/"},
      {3, "D", "u", "p",
       "Persist Security Info=False;Data Source=D;Collating Sequence=machine;User ID=u;"
       "Password=p;"},
      {3, "D", nullptr, nullptr,
       "Persist Security Info=False;Data Source=D;Collating Sequence=machine;"},
      {4, "D", "u", "p", "Provider=VFPOLEDB.1;Data Source=D;Collating Sequence=MACHINE"},
      // The server form takes the database out of the data source.
      {5, "srv;  school  ", "u", "p",
       "Provider=MSDASQL;Persist Security Info=False;Data Source=srv;Database=school;User ID=u;"
       "Password=p;"},
      {5, "srv", "", "p",
       "Provider=MSDASQL;Persist Security Info=False;Data Source=srv;Trusted_Connection=yes;"},
      {5, "srv;", "u", "",
       "Provider=MSDASQL;Persist Security Info=False;Data Source=srv;User ID=u;"},
      {6, "D", "u", "p", "Data Source=D;User Id=u;Password=p;"},
      {7, "/x/db.sqlite", "u", "p", "Database=/x/db.sqlite"},
      {8, "D", "u", "p", "DB2OLEDB"},
      // The engine's type: both parts always, empty values included.
      {9, "School", "", "", "Persist Security Info=False;Data Source=School;User ID=;Password="},
      {9, "School", "admin", "secret",
       "Persist Security Info=False;Data Source=School;User ID=admin;Password=secret"},
      {9, "School", nullptr, nullptr, "Persist Security Info=False;Data Source=School"},
      {10, "D", "u", "", "DSN=D;UID=u;PWD="},
      {11, "D", "u", "p", "Data Source=D;User ID=u;Password=p;Persist Security Info=True;"},
      {12, "D", "u", "p",
       "Provider=OraOLEDB.Oracle;Data Source=D;User ID=u;Password=p;Persist Security Info=True;"},
      {13, "D", nullptr, "p",
       "Provider=MSDAORA;Data Source=D;Password=p;Persist Security Info=True;"},
      {14, "D", "u", "p",
       "Provider=Sybase ASE OLE DB Provider;Data source=D;User Id=u;Password=p;"},
      {15, "D", "u", "p", "DSN=D;UID=u;PWD=p;"},
      {16, "D", "u", "p", "DSN=D;UID=u;PWD=p"},
      {18, "D", "", "", "DSN=D;ISOLATIONLEVEL=1;"},
      {18, "D", "u", "p", "DSN=D;UID=u;PWD=p;ISOLATIONLEVEL=1;"},
      {19, "D", nullptr, "p", "DSN=D;PWD=p"},
      {20, "D", "u", "p", "DSN=D;Uid=u;Pwd=p;"},
      {21, "D", "", "", "DSN=D;Uid=;Pwd=;"},
  };
  for (const Case& c : kCases) {
    // Traces the expected string rather than the type, since several cases share a type and the
    // number alone would not tell which one failed.
    SCOPED_TRACE(c.expected);
    EXPECT_TRUE(DBTypeHasConnectionString(c.type));
    // The returned string is a temporary that lives to the end of this statement, long enough for
    // the comparison. Do not move Text() into a variable of its own.
    EXPECT_STREQ(DBTypeConnectionString(c.type, c.dataSource, c.user, c.password).Text(),
                 c.expected);
  }
  // 17 is a known type with a name and a date literal but no connection string; the others have no
  // name either.
  for (DBType type : {0, 17, 22, 23, -3}) {
    EXPECT_FALSE(DBTypeHasConnectionString(type)) << type;
    // A type without a form must give an empty text and not raise, even with a full set of
    // arguments.
    EXPECT_STREQ(DBTypeConnectionString(type, "D", "u", "p").Text(), "") << type;
  }
}

TEST(DBTypeTest, DateLiterals) {
  // The arguments are day, year, month, so this is 5 January 2013. Day and month differ and are
  // both below 10, which exposes a format that swaps them or loses a leading zero.
  const XDate day(XDate::FromYMD(5, 2013, 1));
  // A default-constructed date is the null day.
  const XDate none;
  struct Case {
    DBType type;
    const char* literal;
    const char* nullLiteral;
  };
  // Types 12, 15 and 19 are absent from this list; the test over all types below has them. The
  // null column shows the two families: those that keep their frame, such as "{^}", and those that
  // give "".
  const Case kCases[] = {
      {1, "#05-Jan-2013#", "##"},
      {2, "01/05/2013", ""},
      {3, "{^2013/01/05}", "{^}"},
      {4, "{^2013/01/05}", "{^}"},
      {5, "'2013-01-05'", "''"},
      {6, "'2013-01-05'", "''"},
      {7, "'2013-01-05'", "''"},
      {8, "'2013-01-05'", "''"},
      {9, "#05-Jan-2013#", "##"},
      {10, "'01/05/2013'", ""},
      {11, "TO_DATE( '20130105', 'YYYYMMDD' )", ""},
      {13, "TO_DATE( '20130105', 'YYYYMMDD' )", ""},
      {14, "'2013-01-05'", "''"},
      {16, "'2013-01-05'", "''"},
      {17, "'2013-01-05'", "''"},
      {18, "TO_DATE(\"01/05/2013\",\"%m/%d/%Y\")", ""},
      {20, "'2013-01-05'", "''"},
      {21, "'20130105'", "''"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    // The format argument matters for type 2 alone, which has no format of its own; the other rows
    // ignore it.
    EXPECT_STREQ(DBTypeDateLiteral(day, c.type, false, "mm/dd/yyyy").Text(), c.literal);
    EXPECT_STREQ(DBTypeDateLiteral(none, c.type, false, "mm/dd/yyyy").Text(), c.nullLiteral);
  }
  // The only case here with the bare flag set: MSSQL drops both the quotes and the dashes.
  EXPECT_STREQ(DBTypeDateLiteral(day, kDBTypeMSSQL, true, "").Text(), "20130105");
  // Top Speed counts days from 1800-12-28.
  EXPECT_STREQ(DBTypeDateLiteral(XDate::FromYMD(28, 1800, 12), kDBTypeTopSpeed, false, "").Text(),
               "0");
  // The following day gives 1, so the two checks together fix the starting day and the direction
  // of counting.
  EXPECT_STREQ(DBTypeDateLiteral(XDate::FromYMD(29, 1800, 12), kDBTypeTopSpeed, false, "").Text(),
               "1");
  // The null day has the number -1, and -1 - 73410 is -73411. Top Speed has no empty form for it.
  EXPECT_STREQ(DBTypeDateLiteral(none, kDBTypeTopSpeed, false, "").Text(), "-73411");
}

// Runs one step past each end of the type range, so -1 and 24 check the fallback rows along with
// the real ones. A new type needs a case here, and 24 would then no longer be the number beyond
// the last.
TEST(DBTypeTest, EveryTypesNameConnectionStringAndDateLiteral) {
  struct Case {
    DBType type;
    const char* name;
    const char* connection;   // for "D", "u", "p"; null: the type has none
    const char* literal;      // of 2013-01-05; null: the type has none
    const char* nullLiteral;  // of the null day
  };
  // The null pointers in the last three columns are expectations too: they choose between
  // comparing a text and demanding that there is none. Type 17 shows that the columns are
  // independent, with no connection string but a date literal.
  const Case kCases[] = {
      {-1, "", nullptr, nullptr, nullptr},
      {0, "", nullptr, nullptr, nullptr},
      {1, "dBase IV (ODBC)",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D;Extended Properties=dBASE IV;",
       "#05-Jan-2013#", "##"},
      {2, "dBase IV (XBase)", "D", "01/05/2013", ""},
      {3, "FoxPro (ODBC)",
       "Persist Security Info=False;Data Source=D;Collating Sequence=machine;User ID=u;"
       "Password=p;",
       "{^2013/01/05}", "{^}"},
      {4, "FoxPro (DBF)", "Provider=VFPOLEDB.1;Data Source=D;Collating Sequence=MACHINE",
       "{^2013/01/05}", "{^}"},
      {5, "MSSQL",
       "Provider=MSDASQL;Persist Security Info=False;Data Source=D;User ID=u;Password=p;",
       "'2013-01-05'", "''"},
      {6, "MySQL", "Data Source=D;User Id=u;Password=p;", "'2013-01-05'", "''"},
      {7, "SQLite", "Database=D", "'2013-01-05'", "''"},
      {8, "DB2", "DB2OLEDB", "'2013-01-05'", "''"},
      {9, "Access", "Persist Security Info=False;Data Source=D;User ID=u;Password=p",
       "#05-Jan-2013#", "##"},
      {10, "Postgres", "DSN=D;UID=u;PWD=p", "'01/05/2013'", ""},
      {11, "Oracle (ODBC)", "Data Source=D;User ID=u;Password=p;Persist Security Info=True;",
       "TO_DATE( '20130105', 'YYYYMMDD' )", ""},
      {12, "Oracle (OLE)",
       "Provider=OraOLEDB.Oracle;Data Source=D;User ID=u;Password=p;Persist Security Info=True;",
       "TO_DATE( '20130105', 'YYYYMMDD' )", ""},
      {13, "Oracle Microsoft OLE (MSDAORA)",
       "Provider=MSDAORA;Data Source=D;User ID=u;Password=p;Persist Security Info=True;",
       "TO_DATE( '20130105', 'YYYYMMDD' )", ""},
      {14, "Sybase (OLE)",
       "Provider=Sybase ASE OLE DB Provider;Data source=D;User Id=u;Password=p;", "'2013-01-05'",
       "''"},
      {15, "Sybase ODBC", "DSN=D;UID=u;PWD=p;", "'2013-01-05'", "''"},
      {16, "Progress", "DSN=D;UID=u;PWD=p", "'2013-01-05'", "''"},
      {17, "Mimer", nullptr, "'2013-01-05'", "''"},
      {18, "Informix", "DSN=D;UID=u;PWD=p;ISOLATIONLEVEL=1;",
       "TO_DATE(\"01/05/2013\",\"%m/%d/%Y\")", ""},
      {19, "Top Speed", "DSN=D;UID=u;PWD=p", "77440", "-73411"},
      {20, "Lotus Notes", "DSN=D;Uid=u;Pwd=p;", "'2013-01-05'", "''"},
      {21, "CA-Datacom", "DSN=D;Uid=u;Pwd=p;", "'20130105'", "''"},
      {22, "", nullptr, nullptr, nullptr},
      {23, "", nullptr, nullptr, nullptr},
      {24, "", nullptr, nullptr, nullptr},
  };
  const XDate day(XDate::FromYMD(5, 2013, 1));
  const XDate none;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(DBTypeName(c.type), c.name);
    // The same null decides both checks, so the yes-or-no answer and the string itself cannot
    // drift apart unnoticed.
    EXPECT_EQ(DBTypeHasConnectionString(c.type), c.connection != nullptr);
    EXPECT_STREQ(DBTypeConnectionString(c.type, "D", "u", "p").Text(),
                 c.connection != nullptr ? c.connection : "");
    if (c.literal == nullptr) {
      // A type without a literal must raise for a real day and for the null day alike; the null
      // day gives no quiet "" there.
      EXPECT_THROW(DBTypeDateLiteral(day, c.type, false, "mm/dd/yyyy"), XException);
      EXPECT_THROW(DBTypeDateLiteral(none, c.type, false, "mm/dd/yyyy"), XException);
    } else {
      EXPECT_STREQ(DBTypeDateLiteral(day, c.type, false, "mm/dd/yyyy").Text(), c.literal);
      EXPECT_STREQ(DBTypeDateLiteral(none, c.type, false, "mm/dd/yyyy").Text(), c.nullLiteral);
    }
  }
}

// The engine writes the Access literal whatever the driver; the connection
// layer turns it into the ODBC date escape for a driver that is not an Access
// one. Every month's literal must be one that layer reads.
TEST(DBTypeTest, AccessDateLiteralsBecomeODBCDateEscapes) {
  // These two rows share the frame of '#' and the format DD-MMM-YYYY.
  for (DBType type : {kDBTypeDBaseODBC, kDBTypeAccess}) {
    // The month is written as a name, so each of the twelve is a separate text that the rewriting
    // has to recognise; one sample month would not prove the others.
    for (int month = 1; month <= 12; ++month) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", month " << month);
      // Day 9 stays fixed and must appear as 09. For month 3 the literal is #09-Mar-2024# and the
      // expected result is d = {d '2024-03-09'}.
      const XString literal = DBTypeDateLiteral(XDate::FromYMD(9, 2024, month), type, false, "");
      char escape[32];
      // The text takes 20 characters and the terminating zero, well within the 32 of the buffer.
      // %02d pads the month as the escape requires.
      std::snprintf(escape, sizeof escape, "d = {d '2024-%02d-09'}", month);
      // The leading "d = " shows that the text before the literal comes through unchanged.
      EXPECT_EQ(AdoRewriteAccessDates(std::string("d = ") + literal.Text()), escape);
    }
  }
}

// Uses try and catch because EXPECT_THROW checks only the type of the exception, while here the
// message and the code count as well.
TEST(DBTypeTest, DateLiteralOfATypeWithoutOneRaises) {
  for (DBType type : {0, 22, 23, -1}) {
    try {
      DBTypeDateLiteral(XDate::FromYMD(5, 2013, 1), type, false, "");
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // test, so the remaining types are still tried.
      ADD_FAILURE() << "no failure for type " << type;
    } catch (const XException& e) {
      EXPECT_STREQ(e.what(), "DB Type not defined for XODBC::SQLDate yet, feel free to do so.");
      EXPECT_EQ(e.Code(), 0);
    }
  }
}

}  // namespace
