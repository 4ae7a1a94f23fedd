#include "platform/adodialect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AdoRewriteAccessDates, RewritesLiteralsOutsideQuotedStrings) {
  struct Case {
    const char* sql;
    const char* expected;
  };
  const Case kCases[] = {
      {"SELECT * FROM t WHERE d = #02-Oct-2013#", "SELECT * FROM t WHERE d = {d '2013-10-02'}"},
      {"d BETWEEN #01-Jan-2013# AND #31-DEC-2013#",
       "d BETWEEN {d '2013-01-01'} AND {d '2013-12-31'}"},
      {"d=#2-oct-2013#", "d={d '2013-10-02'}"},
      {"#29-Feb-2012#", "{d '2012-02-29'}"},
      {"n = '#02-Oct-2013#'", "n = '#02-Oct-2013#'"},
      {"n = \"#02-Oct-2013#\"", "n = \"#02-Oct-2013#\""},
      // A doubled quote stays inside the string; the literal after it is outside.
      {"n = 'it''s #02-Oct-2013#' AND d > #01-Jan-2000#",
       "n = 'it''s #02-Oct-2013#' AND d > {d '2000-01-01'}"},
      {"n = 'a''' AND d = #05-Jan-2013#", "n = 'a''' AND d = {d '2013-01-05'}"},
      {"n = 'open #02-Oct-2013#", "n = 'open #02-Oct-2013#"},
      // Not a date: left for the driver to judge.
      {"d = ##", "d = ##"},
      {"#29-Feb-2013#", "#29-Feb-2013#"},
      {"#32-Jan-2013#", "#32-Jan-2013#"},
      {"#00-Jan-2013#", "#00-Jan-2013#"},
      {"#02-Okt-2013#", "#02-Okt-2013#"},
      {"#02-Oct-13#", "#02-Oct-13#"},
      {"#02-Oct-20133#", "#02-Oct-20133#"},
      {"#123-Oct-2013#", "#123-Oct-2013#"},
      {"d = #02-Oct-2013", "d = #02-Oct-2013"},
      {"#02-Oct-2013##03-Oct-2013#", "{d '2013-10-02'}{d '2013-10-03'}"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(AdoRewriteAccessDates(c.sql), c.expected) << c.sql;
  }
}

// Only MySQL-family servers and PostgreSQL may read a backslash in a quoted
// text as an escape; the names are those their drivers and others' give as
// SQL_DBMS_NAME.
TEST(AdoSessionSetupStatement, OnlyServersThatMayReadEscapesSetTheirSession) {
  struct Case {
    const char* dbms;
    const char* setup;  // a word of the statement, or nullptr for none
  };
  const Case kCases[] = {
      {"MariaDB", "NO_BACKSLASH_ESCAPES"},
      {"MySQL", "NO_BACKSLASH_ESCAPES"},
      {"mysql", "NO_BACKSLASH_ESCAPES"},
      {"MARIADB 10", "NO_BACKSLASH_ESCAPES"},
      {"PostgreSQL", "standard_conforming_strings"},
      {"postgresql", "standard_conforming_strings"},
      {"SQLite", nullptr},
      {"ACCESS", nullptr},
      {"Microsoft SQL Server", nullptr},
      {"MySq", nullptr},
      {"", nullptr},
  };
  for (const Case& c : kCases) {
    const char* statement = AdoSessionSetupStatement(c.dbms);
    if (c.setup == nullptr) {
      EXPECT_EQ(statement, nullptr) << c.dbms;
    } else {
      ASSERT_NE(statement, nullptr) << c.dbms;
      EXPECT_NE(std::string(statement).find(c.setup), std::string::npos) << c.dbms;
    }
  }
}

}  // namespace
