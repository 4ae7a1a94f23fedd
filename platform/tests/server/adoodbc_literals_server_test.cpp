// Quoted texts through the ODBC connection on SQLite, PostgreSQL and the
// private MariaDB server: each reads a text with quotes and backslashes as
// written. A MariaDB session gets NO_BACKSLASH_ESCAPES added to its SQL mode
// and a PostgreSQL session standard_conforming_strings on, whatever the
// server or the role gives, at every connect, a reconnect after a server
// restart too; an open whose set-up is cut off fails with the driver's
// reason. SQLite sessions run no statement more than the driver's own.
#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/adoerror.h"
#include "platform/adoodbc.h"
#include "platform/codepage.h"
#include "platform/tests/mariadbtestserver.h"
#include "platform/tests/odbctestsupport.h"
#include "platform/tests/pgtestserver.h"

namespace {

const char kDatabase[] = "adoodbc_literals";

// Texts a backslash escape would misread: "10\x31" and "\x3101" would be
// read as "101" by PostgreSQL, "10\" would leave its literal open.
const char* const kTexts[] = {"10'",   "10\\", "10\\'", "1\\01",   "101",
                              "30\\7", "307",  "\\'\\", "10\\x31", "\\x3101"};

std::string TextsTable() {
  std::string sql = "CREATE TABLE texts (k INTEGER, v VARCHAR(20));\nINSERT INTO texts VALUES ";
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    sql +=
        (i == 0 ? "(" : ", (") + std::to_string(i) + ", " + TestDbServer::Literal(kTexts[i]) + ")";
  }
  return sql + ";\n";
}

// The modes of an SQL mode text, in any order.
std::set<std::string> Modes(const std::string& text) {
  std::set<std::string> modes;
  std::istringstream parts(text);
  for (std::string mode; std::getline(parts, mode, ',');) {
    if (!mode.empty()) modes.insert(mode);
  }
  return modes;
}

std::string Text(AdoField field) {
  const AdoVariant value = field.Value();
  return Utf16ToWin1252(value.Bstr().data(), value.Bstr().size());
}

std::string Shown(const AdoVariant& value) {
  switch (value.Type()) {
    case VT_BSTR:
      return value.BstrText();
    case VT_I4:
      return std::to_string(value.I4());
    case VT_I8:
      return std::to_string(value.I8());
    case VT_UI4:
      return std::to_string(value.UI4());
    case VT_UI8:
      return std::to_string(value.UI8());
    default:
      return "vt " + std::to_string(value.Type());
  }
}

// The first row of a query, its fields separated by a tab.
std::string FirstRow(AdoOdbcConnection& connection, const std::string& sql) {
  std::unique_ptr<AdoRecordset> rs = connection.CreateRecordset();
  rs->Open(sql, adOpenStatic, adLockReadOnly, adCmdText);
  std::string row;
  for (int32_t i = 0; !rs->Eof() && i < rs->FieldCount(); ++i) {
    row += (i == 0 ? "" : "\t") + Shown(rs->Field(i).Value());
  }
  return row;
}

// Connects to dsn through the ODBC API alone and runs sql; the calls that
// failed. firstValue, when given, gets the first value of the first row.
std::vector<std::string> RawSession(const std::string& dsn, const std::string& user,
                                    const std::string& password, const std::string& sql,
                                    std::string* firstValue = nullptr) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::vector<std::string> failures;
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)user.c_str(),
                                SQL_NTS, (SQLCHAR*)password.c_str(), SQL_NTS))) {
    failures.push_back("SQLConnect");
  } else {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
      failures.push_back("SQLExecDirect");
    } else if (firstValue != nullptr) {
      SQLCHAR value[256] = {0};
      SQLLEN length = 0;
      if (SQL_SUCCEEDED(SQLFetch(stmt)) &&
          SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length))) {
        *firstValue = reinterpret_cast<const char*>(value);
      } else {
        failures.push_back("SQLFetch");
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return failures;
}

// A loopback relay to the server that passes everything on until the client
// sends cut: it then drops both sides of that link, as a link lost in the
// middle of a statement. Every connection it accepts is relayed in turn.
class CuttingRelay {
 public:
  CuttingRelay(int serverPort, std::string cut) : cut_(std::move(cut)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen for the relay");
    }
    port_ = ntohs(address.sin_port);
    server_ = address;
    server_.sin_port = htons(static_cast<uint16_t>(serverPort));
    thread_ = std::thread([this] { Serve(); });
  }
  ~CuttingRelay() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  int Port() const { return port_; }
  int Cuts() const { return cuts_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting = {listener_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (server >= 0 &&
          connect(server, reinterpret_cast<const sockaddr*>(&server_), sizeof server_) == 0) {
        Relay(client, server);
      }
      if (server >= 0) close(server);
      close(client);
    }
  }

  void Relay(int client, int server) {
    std::string sent;  // the client's latest bytes, for a cut split over two reads
    char buffer[16384];
    while (!stop_) {
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(ends, 2, 50) <= 0) continue;
      for (int side = 0; side < 2; ++side) {
        if ((ends[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t got = read(ends[side].fd, buffer, sizeof buffer);
        if (got <= 0) return;
        if (side == 0) {
          sent = sent.substr(sent.size() > cut_.size() ? sent.size() - cut_.size() : 0) +
                 std::string(buffer, static_cast<size_t>(got));
          if (sent.find(cut_) != std::string::npos) {
            ++cuts_;
            return;
          }
        }
        if (write(ends[1 - side].fd, buffer, static_cast<size_t>(got)) != got) return;
      }
    }
  }

  std::string cut_;
  int listener_ = -1;
  int port_ = 0;
  sockaddr_in server_{};
  std::atomic<bool> stop_{false};
  std::atomic<int> cuts_{0};
  std::thread thread_;
};

class AdoOdbcLiteralsServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    odbc_ = new OdbcTestSource();
    MariaDbTestServer& mariadb = MariaDbTestServer::Shared();
    mariadb.CreateDatabase(kDatabase);
    mariadb.Sql(kDatabase, TextsTable());
    odbc_->AddDataSourceEntry("maria", mariadb.OdbcEntry(kDatabase));
    PgTestServer& postgres = PgTestServer::Shared();
    postgres.Sql("postgres", std::string("CREATE DATABASE ") + kDatabase + " OWNER " +
                                 PgTestServer::kUser + ";");
    postgres.Sql(kDatabase, std::string("SET ROLE ") + PgTestServer::kUser + ";\n" + TextsTable());
    odbc_->AddDataSourceEntry("pg", postgres.OdbcEntry(kDatabase));
    odbc_->AddDataSource("sqlite", odbc_->CreateDatabase("texts.db", TextsTable()));
  }
  static void TearDownTestSuite() {
    delete odbc_;
    odbc_ = nullptr;
  }

  struct Login {
    const char* dsn;
    const char* user;
    const char* password;
  };
  static constexpr Login kMariaDb = {"maria", MariaDbTestServer::kUser,
                                     MariaDbTestServer::kPassword};
  static constexpr Login kPostgres = {"pg", PgTestServer::kUser, PgTestServer::kPassword};
  // A role whose sessions start with a backslash as an escape.
  static constexpr Login kPgEscapes = {"pg", PgTestServer::kEscapesUser, PgTestServer::kPassword};

  static std::unique_ptr<AdoOdbcConnection> Connect(const Login& login) {
    auto connection = std::make_unique<AdoOdbcConnection>();
    connection->Open(login.dsn, login.user, login.password);
    return connection;
  }

  // The session's SQL mode and the server's, tab-separated.
  static std::string SqlModes(AdoOdbcConnection& connection) {
    return FirstRow(connection, "SELECT @@SESSION.sql_mode, @@GLOBAL.sql_mode");
  }

  static void ExpectStandardTexts(AdoOdbcConnection& connection) {
    const std::string modes = SqlModes(connection);
    const std::string global = modes.substr(modes.find('\t') + 1);
    std::set<std::string> expected = Modes(global);
    expected.insert("NO_BACKSLASH_ESCAPES");
    EXPECT_EQ(Modes(modes.substr(0, modes.find('\t'))), expected) << modes;
    EXPECT_EQ(FirstRow(connection, "SELECT k FROM texts WHERE v = '1\\01'"), "3");
  }

  static void ExpectPgStandardTexts(AdoOdbcConnection& connection) {
    EXPECT_EQ(FirstRow(connection, "SHOW standard_conforming_strings"), "on");
    EXPECT_EQ(FirstRow(connection, "SELECT k FROM texts WHERE v = '10\\x31'"), "8");
  }

  // A server, a login to it and what shows a session reads standard texts.
  struct Server {
    const char* name;
    TestDbServer& server;
    std::string entry;  // its odbc.ini section
    Login login;
    const char* sessionId;  // a query of the session's own number
    const char* setupText;  // a piece of the set-up statement
    void (*expectStandard)(AdoOdbcConnection&);
  };
  static std::vector<Server> Servers() {
    return {
        {"MariaDB", MariaDbTestServer::Shared(), MariaDbTestServer::Shared().OdbcEntry(kDatabase),
         kMariaDb, "SELECT CONNECTION_ID()", "NO_BACKSLASH_ESCAPES", ExpectStandardTexts},
        {"PostgreSQL", PgTestServer::Shared(), PgTestServer::Shared().OdbcEntry(kDatabase),
         kPgEscapes, "SELECT pg_backend_pid()", "standard_conforming_strings",
         ExpectPgStandardTexts}};
  }

  static OdbcTestSource* odbc_;
};

OdbcTestSource* AdoOdbcLiteralsServerTest::odbc_ = nullptr;

// A date after the text is rewritten into an escape the driver must find
// outside the text.
TEST_F(AdoOdbcLiteralsServerTest, EachDatabaseReadsTheTextsAsWritten) {
  const Login kLogins[] = {{"sqlite", "", ""}, kPostgres, kPgEscapes, kMariaDb};
  for (const Login& login : kLogins) {
    SCOPED_TRACE(std::string(login.dsn) + " " + login.user);
    std::unique_ptr<AdoOdbcConnection> connection = Connect(login);
    for (size_t i = 0; i < std::size(kTexts); ++i) {
      SCOPED_TRACE(kTexts[i]);
      std::unique_ptr<AdoRecordset> rs = connection->CreateRecordset();
      rs->Open(std::string("SELECT k, v FROM texts WHERE v = ") + TestDbServer::Literal(kTexts[i]) +
                   " AND #1-Jan-2013# < #2-Jan-2013#",
               adOpenStatic, adLockReadOnly, adCmdText);
      ASSERT_EQ(rs->RecordCount(), 1);
      EXPECT_EQ(rs->Field(0).Value().I4(), static_cast<int32_t>(i));
      EXPECT_EQ(Text(rs->Field(1)), kTexts[i]);
    }
  }
}

// The role's own setting holds for a session without the set-up, so the
// role shows the fault; every setting of the role and the database gives
// a session that reads standard texts.
TEST_F(AdoOdbcLiteralsServerTest, APostgresSessionReadsStandardTextsWhateverItsRoleGives) {
  std::string raw;
  EXPECT_EQ(RawSession(kPgEscapes.dsn, kPgEscapes.user, kPgEscapes.password,
                       "SELECT k FROM texts WHERE v = '10\\x31'", &raw),
            std::vector<std::string>{});
  EXPECT_EQ(raw, "4") << "the role reads a backslash as standard";
  PgTestServer& server = PgTestServer::Shared();
  const std::string database = std::string("ALTER DATABASE ") + kDatabase;
  const std::string role =
      std::string("ALTER ROLE ") + PgTestServer::kUser + " IN DATABASE " + kDatabase;
  const char* const kSettings[] = {"on", "off"};
  for (const char* setting : kSettings) {
    SCOPED_TRACE(setting);
    server.Sql("postgres", database + " SET standard_conforming_strings = " + setting + ";\n" +
                               role + " SET standard_conforming_strings = " + setting + ";");
    for (const Login& login : {kPostgres, kPgEscapes}) {
      SCOPED_TRACE(login.user);
      std::unique_ptr<AdoOdbcConnection> connection = Connect(login);
      ExpectPgStandardTexts(*connection);
    }
  }
  server.Sql("postgres", database + " RESET standard_conforming_strings;\n" + role +
                             " RESET standard_conforming_strings;");
}

// The mode the server gives a session is kept, whatever it holds.
TEST_F(AdoOdbcLiteralsServerTest, TheSessionModeGainsNoBackslashEscapesOnEveryServerMode) {
  MariaDbTestServer& server = MariaDbTestServer::Shared();
  const std::string initial = server.Query("", "SELECT @@GLOBAL.sql_mode");
  const char* const kServerModes[] = {"", "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES",
                                      "STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES,ONLY_FULL_GROUP_BY"};
  for (const char* mode : kServerModes) {
    SCOPED_TRACE(mode);
    server.Sql("", std::string("SET GLOBAL sql_mode = '") + mode + "';");
    std::unique_ptr<AdoOdbcConnection> connection = Connect(kMariaDb);
    ExpectStandardTexts(*connection);
  }
  server.Sql("", "SET GLOBAL sql_mode = " + TestDbServer::Literal(initial) + ";");
  std::unique_ptr<AdoOdbcConnection> connection = Connect(kMariaDb);
  ExpectStandardTexts(*connection);
}

// A restart ends the session; the reconnect, a new open as the data-access
// layer makes it, sets the session up again.
TEST_F(AdoOdbcLiteralsServerTest, AReconnectAfterARestartSetsTheSessionUpAgain) {
  for (const Server& server : Servers()) {
    SCOPED_TRACE(server.name);
    const Login& login = server.login;
    AdoOdbcConnection connection;
    connection.Open(login.dsn, login.user, login.password);
    server.expectStandard(connection);
    const std::string before = FirstRow(connection, server.sessionId);
    server.server.Restart();
    try {
      FirstRow(connection, "SELECT 1");
      ADD_FAILURE() << "the ended session still answered";
    } catch (const AdoError& e) {
      EXPECT_TRUE(IsLostConnection(e.Errors()) || connection.IsConnectionDead()) << e.Description();
    }
    connection.Close();
    connection.Open(login.dsn, login.user, login.password);
    server.expectStandard(connection);
    EXPECT_NE(FirstRow(connection, server.sessionId), before);
  }
}

// A link lost in the middle of the set-up fails the open with the driver's
// reason; no half-set session is handed out.
TEST_F(AdoOdbcLiteralsServerTest, AnOpenWhoseSetUpIsCutOffFails) {
  for (const Server& server : Servers()) {
    SCOPED_TRACE(server.name);
    const Login& login = server.login;
    CuttingRelay relay(server.server.Port(), server.setupText);
    std::string entry = server.entry;
    const std::string port = "\nPort=" + std::to_string(server.server.Port()) + "\n";
    entry.replace(entry.find(port), port.size(), "\nPort=" + std::to_string(relay.Port()) + "\n");
    const std::string dsn = std::string("cut_") + server.name;
    odbc_->AddDataSourceEntry(dsn, entry);

    AdoOdbcConnection connection;
    try {
      connection.Open(dsn, login.user, login.password);
      ADD_FAILURE() << "the open succeeded without its set-up";
    } catch (const AdoError& e) {
      EXPECT_TRUE(IsLostConnection(e.Errors())) << e.Description();
      EXPECT_EQ(connection.Errors().size(), e.Errors().size());
    }
    EXPECT_EQ(relay.Cuts(), 1);
    EXPECT_EQ(connection.State(), adStateClosed);
    EXPECT_FALSE(connection.IsAccessDriver());
    // The connection object opens again once the link holds.
    connection.Open(login.dsn, login.user, login.password);
    server.expectStandard(connection);
  }
}

// The statements up to the first that starts with sql, that one included;
// none when it is not there. What a driver runs to describe the result's
// columns comes after.
std::vector<std::string> UpToStatement(const std::vector<std::string>& statements,
                                       const std::string& sql) {
  for (size_t i = 0; i < statements.size(); ++i) {
    if (statements[i].rfind(sql, 0) == 0) {
      return std::vector<std::string>(statements.begin(), statements.begin() + i + 1);
    }
  }
  return {};
}

// The statements a session runs up to the program's first, as the driver or
// the server records them: those of a connection opened through the ODBC
// API alone, and the set-up statement before the program's first, if any.
TEST_F(AdoOdbcLiteralsServerTest, ASessionRunsNoStatementMoreThanItsSetUp) {
  const std::string sql = "SELECT k FROM texts WHERE v = '10\\'";
  struct Case {
    const char* dsn;
    const char* user;
    const char* password;
    const char* setup;  // nullptr for none
    // The statements recorded since the last call.
    std::function<std::vector<std::string>()> recorded;
  };
  // SQLite's driver traces each statement it runs into a file.
  const std::string trace = odbc_->PathOf("sqlite-trace.log");
  odbc_->AddDataSourceEntry("sqlite_traced", std::string("Driver=") + OdbcTestSource::DriverPath() +
                                                 "\nDatabase=" + odbc_->PathOf("texts.db") +
                                                 "\nNoCreat=1\nTraceFile=" + trace + "\n");
  size_t traced = 0;
  const auto sqliteStatements = [&] {
    const std::string text = ReadFile(trace);
    std::vector<std::string> statements;
    std::istringstream lines(text.substr(traced));
    traced = text.size();
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.rfind("--", 0) != 0) statements.push_back(line);
    }
    return statements;
  };
  // PostgreSQL logs each statement of the login role in this database.
  PgTestServer& postgres = PgTestServer::Shared();
  postgres.Sql("postgres", std::string("ALTER ROLE ") + PgTestServer::kUser + " IN DATABASE " +
                               kDatabase + " SET log_statement = 'all';");
  const std::string log = postgres.Folder() + "/server.log";
  size_t logged = ReadFile(log).size();
  const auto pgStatements = [&] {
    // The server writes the line of a statement before it answers; the
    // session's end is logged after the client has gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string text = ReadFile(log);
    std::vector<std::string> statements;
    std::istringstream lines(text.substr(logged));
    logged = text.size();
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("LOG:  statement: ");
      if (at != std::string::npos) statements.push_back(line.substr(at + 17));
    }
    return statements;
  };
  const Case kCases[] = {
      {"sqlite_traced", "", "", nullptr, sqliteStatements},
      {"pg", PgTestServer::kUser, PgTestServer::kPassword, "SET standard_conforming_strings = on",
       pgStatements},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dsn);
    c.recorded();
    EXPECT_EQ(RawSession(c.dsn, c.user, c.password, sql), std::vector<std::string>{});
    std::vector<std::string> expected = UpToStatement(c.recorded(), sql);
    ASSERT_FALSE(expected.empty()) << "the statement was not recorded";
    if (c.setup != nullptr) expected.insert(expected.end() - 1, c.setup);
    {
      AdoOdbcConnection connection;
      // As the raw statements: psqlODBC sets a query time-out in the session.
      connection.SetCommandTimeout(0);
      connection.Open(c.dsn, c.user, c.password);
      EXPECT_EQ(FirstRow(connection, sql), "1");
      connection.Close();
    }
    EXPECT_EQ(UpToStatement(c.recorded(), sql), expected);
  }
  postgres.Sql("postgres", std::string("ALTER ROLE ") + PgTestServer::kUser + " IN DATABASE " +
                               kDatabase + " RESET log_statement;");
}

}  // namespace
