// The ODBC connection against the private PostgreSQL server through both of
// its drivers: the login with the role's exact password (on the private
// MariaDB server too), and text values, which the ANSI driver hands over
// only as narrow characters.
#include "platform/adoodbc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/tests/mariadbtestserver.h"
#include "platform/tests/odbctestsupport.h"
#include "platform/tests/pgtestserver.h"

namespace {

// A text value as the program keeps it: Windows-1252.
std::string Text(AdoField field) {
  const AdoVariant value = field.Value();
  return Utf16ToWin1252(value.Bstr().data(), value.Bstr().size());
}

const char kDatabase[] = "adoodbc_server";

// The locale variables of this process replaced by variables for its
// lifetime, the others unset.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const std::vector<std::pair<const char*, const char*>>& variables) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : variables) setenv(name, value, 1);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class AdoOdbcServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    odbc_ = new OdbcTestSource();
    PgTestServer& server = PgTestServer::Shared();
    server.Sql("postgres",
               std::string("CREATE DATABASE ") + kDatabase + " OWNER " + PgTestServer::kUser + ";");
    server.Sql(kDatabase, std::string("SET ROLE ") + PgTestServer::kUser +
                              ";\nCREATE TABLE names (id INTEGER, first_name VARCHAR(20), "
                              "note TEXT, code CHAR(4));\n"
                              "INSERT INTO names VALUES (1, 'Łukasz', 'café € – “x”', 'ab'),"
                              " (2, NULL, '" +
                              std::string(3000, 'n') +
                              "é', NULL),"
                              " (3, 'Ęva', 'Zoë', 'cd');");
    odbc_->AddDataSourceEntry("pg_unicode", server.OdbcEntry(kDatabase, false));
    odbc_->AddDataSourceEntry("pg_ansi", server.OdbcEntry(kDatabase, true));
    MariaDbTestServer& mariadb = MariaDbTestServer::Shared();
    mariadb.CreateDatabase(kDatabase);
    odbc_->AddDataSourceEntry("maria", mariadb.OdbcEntry(kDatabase));
  }
  static void TearDownTestSuite() {
    delete odbc_;
    odbc_ = nullptr;
  }

  static std::unique_ptr<AdoOdbcConnection> Connect(const std::string& dsn) {
    auto connection = std::make_unique<AdoOdbcConnection>();
    connection->Open(dsn, PgTestServer::kUser, PgTestServer::kPassword);
    return connection;
  }

  static OdbcTestSource* odbc_;
};

OdbcTestSource* AdoOdbcServerTest::odbc_ = nullptr;

// Both drivers fold bare names to lower case and keep quoted ones as written.
TEST_F(AdoOdbcServerTest, BothDriversTellHowNamesAreKept) {
  for (const char* dsn : {"pg_unicode", "pg_ansi"}) {
    SCOPED_TRACE(dsn);
    std::unique_ptr<AdoOdbcConnection> connection = Connect(dsn);
    EXPECT_EQ(connection->IdentifierCase(false), adIdentifierCaseLower);
    EXPECT_EQ(connection->IdentifierCase(true), adIdentifierCaseSensitive);
  }
}

// The ANSI driver refuses wide characters: the first text tells, and the
// texts are read narrow from then on, bound as well as one by one. Letters
// outside the code page end as their nearest letter either way. The
// driver takes LC_CTYPE from the environment anew while it connects: a
// caller without a UTF-8 locale gets the same texts.
TEST_F(AdoOdbcServerTest, BothDriversGiveTheSameTexts) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
  };
  const Case kCases[] = {
      {"no LANG", {}},
      {"LANG=C", {{"LANG", "C"}}},
      {"LC_ALL=POSIX", {{"LANG", "C.UTF-8"}, {"LC_ALL", "POSIX"}}},
      {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const LocaleEnvironment locale(c.variables);
    for (const char* dsn : {"pg_unicode", "pg_ansi"}) {
      SCOPED_TRACE(dsn);
      std::unique_ptr<AdoOdbcConnection> connection = Connect(dsn);
      for (const int32_t cursor : {adOpenStatic, adOpenForwardOnly}) {
        SCOPED_TRACE(cursor);
        std::unique_ptr<AdoRecordset> rs = connection->CreateRecordset();
        rs->Open("SELECT id, first_name, note, code FROM names ORDER BY id", cursor, adLockReadOnly,
                 adCmdText);
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(rs->Field(0).Value().I4(), 1);
        EXPECT_EQ(Text(rs->Field(1)), "Lukasz");
        EXPECT_EQ(Text(rs->Field(2)), Utf8ToWin1252("café € – “x”"));
        EXPECT_EQ(Text(rs->Field(3)), "ab  ");
        rs->MoveNext();
        ASSERT_FALSE(rs->Eof());
        EXPECT_TRUE(rs->Field(1).Value().IsNull());
        EXPECT_EQ(Text(rs->Field(2)), std::string(3000, 'n') + "\xE9");
        EXPECT_TRUE(rs->Field(3).Value().IsNull());
        rs->MoveNext();
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(Text(rs->Field(1)), "Eva");
        EXPECT_EQ(Text(rs->Field(2)), "Zo\xEB");
        EXPECT_EQ(Text(rs->Field(3)), "cd  ");
        rs->MoveNext();
        EXPECT_TRUE(rs->Eof());
      }
    }
  }
}

// Values that a narrow read spoils or that fail a run arrive whole through
// either driver: 64-bit integers, and floats and decimals that are no
// number (a decimal NaN or infinity arrives as a double of it).
TEST_F(AdoOdbcServerTest, EdgeValuesArriveWhole) {
  PgTestServer::Shared().Sql(kDatabase,
                             std::string("SET ROLE ") + PgTestServer::kUser +
                                 ";\nCREATE TABLE edges (k INTEGER, big BIGINT, d FLOAT8, r FLOAT4,"
                                 " n NUMERIC);\n"
                                 "INSERT INTO edges VALUES (1, 4294967297, 'NaN', 'NaN', 'NaN'),"
                                 " (2, -9223372036854775808, 'Infinity', 'Infinity', 'Infinity'),"
                                 " (3, 9223372036854775807, '-Infinity', '-Infinity', '-Infinity'),"
                                 " (4, NULL, 2.5, 0.25, -12.5);");
  struct Case {
    const char* column;
    const char* rows[4];
  };
  const Case kCases[] = {
      {"big", {"i8 4294967297", "i8 -9223372036854775808", "i8 9223372036854775807", "null"}},
      {"d", {"r8 nan", "r8 inf", "r8 -inf", "r8 2.5"}},
      {"r", {"r4 nan", "r4 inf", "r4 -inf", "r4 0.25"}},
      {"n", {"r8 nan", "r8 inf", "r8 -inf", "decimal -12.5"}},
  };
  auto shown = [](const AdoVariant& value) {
    char text[64] = "";
    switch (value.Type()) {
      case VT_I8:
        return "i8 " + std::to_string(value.I8());
      case VT_R8:
        std::snprintf(text, sizeof text, "r8 %g", value.R8());
        return std::string(text);
      case VT_R4:
        std::snprintf(text, sizeof text, "r4 %g", value.R4());
        return std::string(text);
      case VT_DECIMAL:
        return "decimal " + value.Decimal().ToText();
      case VT_NULL:
        return std::string("null");
      default:
        return "vt " + std::to_string(value.Type());
    }
  };
  for (const char* dsn : {"pg_unicode", "pg_ansi"}) {
    SCOPED_TRACE(dsn);
    std::unique_ptr<AdoOdbcConnection> connection = Connect(dsn);
    std::unique_ptr<AdoRecordset> rs = connection->CreateRecordset();
    rs->Open("SELECT big, d, r, n FROM edges ORDER BY k", adOpenStatic, adLockReadOnly, adCmdText);
    ASSERT_EQ(rs->RecordCount(), 4);
    for (int row = 0; row < 4; ++row, rs->MoveNext()) {
      SCOPED_TRACE(row + 1);
      for (const Case& c : kCases) {
        EXPECT_EQ(rs->Field(c.column).Status(), adFieldOK) << c.column;
        EXPECT_EQ(shown(rs->Field(c.column).Value()), c.rows[row]) << c.column;
      }
    }
  }
}

// Long values arrive whole through either driver, wide or narrow, in time
// that grows with their length (the parts after the first take all the
// driver says is left).
TEST_F(AdoOdbcServerTest, LongValuesReadInLinearTime) {
  constexpr int kPairs = 4 << 20;  // "x\u00e9" each: 8 M characters
  PgTestServer::Shared().Sql(kDatabase,
                             std::string("SET ROLE ") + PgTestServer::kUser +
                                 ";\nCREATE TABLE long_values AS SELECT repeat('x\u00e9', " +
                                 std::to_string(kPairs) + ") AS t, convert_to(repeat('ab', " +
                                 std::to_string(kPairs) + "), 'UTF8') AS b;");
  std::string expected;
  expected.reserve(2 * kPairs);
  for (int i = 0; i < kPairs; ++i) expected += "x\xE9";
  for (const char* dsn : {"pg_unicode", "pg_ansi"}) {
    SCOPED_TRACE(dsn);
    std::unique_ptr<AdoOdbcConnection> connection = Connect(dsn);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<AdoRecordset> rs = connection->CreateRecordset();
    rs->Open("SELECT t, b FROM long_values", adOpenStatic, adLockReadOnly, adCmdText);
    EXPECT_TRUE(Text(rs->Field(0)) == expected);
    EXPECT_EQ(rs->Field(1).Value().Bytes().size(), static_cast<size_t>(2 * kPairs));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 15.0);
  }
}

// The password reaches the server exactly: with its ';', '=' and blanks it
// logs in; cut at a ';', trimmed or with a blank more it does not, on
// PostgreSQL and on MariaDB alike.
TEST_F(AdoOdbcServerTest, OnlyTheExactPasswordLogsIn) {
  struct Server {
    const char* dsn;
    const char* user;
    const char* password;
    const char* refusal;
  };
  const Server kServers[] = {
      {"pg_unicode", PgTestServer::kUser, PgTestServer::kPassword,
       "password authentication failed"},
      {"maria", MariaDbTestServer::kUser, MariaDbTestServer::kPassword, "Access denied for user"},
  };
  for (const Server& server : kServers) {
    SCOPED_TRACE(server.dsn);
    const std::string exact = server.password;
    struct Case {
      std::string user;
      std::string password;
      bool opens;
    };
    const Case kCases[] = {
        {server.user, exact, true},
        {server.user, exact.substr(0, exact.find(';')), false},
        {server.user, exact + " ", false},
        {server.user, " " + exact, false},
        {std::string(server.user) + ";Data Source=pg_ansi", exact, false},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.user + " / " + c.password);
      AdoOdbcConnection connection;
      try {
        connection.Open(server.dsn, c.user, c.password);
        EXPECT_TRUE(c.opens);
      } catch (const AdoError& e) {
        EXPECT_FALSE(c.opens) << e.Description();
        EXPECT_NE(e.Description().find(server.refusal), std::string::npos) << e.Description();
      }
    }
  }
}

// What a statement that runs out of its time and a session that the server
// ends look like from here: the records say so, or the driver reports the
// link dead, through either driver.
TEST_F(AdoOdbcServerTest, TimeOutsAndEndedSessionsAreTold) {
  for (const char* dsn : {"pg_unicode", "pg_ansi"}) {
    SCOPED_TRACE(dsn);
    std::unique_ptr<AdoOdbcConnection> connection = Connect(dsn);
    connection->SetCommandTimeout(1);
    std::unique_ptr<AdoRecordset> slow = connection->CreateRecordset();
    try {
      slow->Open("SELECT pg_sleep(10)", adOpenStatic, adLockReadOnly, adCmdText);
      ADD_FAILURE() << "no time-out";
    } catch (const AdoError& e) {
      EXPECT_TRUE(IsTimeout(e.Errors())) << e.Description();
      EXPECT_FALSE(IsLostConnection(e.Errors())) << e.Description();
    }

    std::unique_ptr<AdoRecordset> pid = connection->CreateRecordset();
    pid->Open("SELECT pg_backend_pid()", adOpenStatic, adLockReadOnly, adCmdText);
    const int32_t backend = pid->Field(0).Value().I4();
    PgTestServer::Shared().Sql("postgres",
                               "SELECT pg_terminate_backend(" + std::to_string(backend) + ");");
    std::unique_ptr<AdoRecordset> after = connection->CreateRecordset();
    try {
      after->Open("SELECT 1", adOpenStatic, adLockReadOnly, adCmdText);
      ADD_FAILURE() << "the ended session still answered";
    } catch (const AdoError& e) {
      EXPECT_TRUE(IsLostConnection(e.Errors()) || connection->IsConnectionDead())
          << e.Description();
    }
  }
}

}  // namespace
