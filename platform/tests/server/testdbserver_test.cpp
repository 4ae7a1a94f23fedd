// The private database servers of the tests: what each runs as and listens
// on, a restart that keeps the data, that neither outlives its program,
// and the SQLite script conversions that must keep the data as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/tests/mariadbtestserver.h"
#include "platform/tests/pgtestserver.h"

namespace {

// The process's state letter and real user id, from /proc; "" when gone.
std::string ProcessState(pid_t pid, uid_t* uid = nullptr) {
  // For a process that is gone the open fails, the loop below never runs and the empty state is
  // the answer; no error is raised.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string state;
  while (std::getline(status, line)) {
    // From "State:\tS (sleeping)" the search starts behind the six characters of the label, skips
    // the tab and takes the one letter "S".
    if (line.rfind("State:", 0) == 0) state = line.substr(line.find_first_not_of(" \t", 6), 1);
    // The line holds several ids in a row with the real one first; stoul skips the leading blanks
    // and stops at the tab after that first number.
    if (line.rfind("Uid:", 0) == 0 && uid != nullptr) *uid = std::stoul(line.substr(4));
  }
  return state;
}

// A zombie counts as gone: it runs no more, and only its entry waits for whichever process
// inherited it to collect it. The folder must be gone as well, since the watchdog removes it only
// after it has dealt with the server.
bool Gone(pid_t pid, const std::string& folder) {
  const std::string state = ProcessState(pid);
  return (state.empty() || state == "Z") && !std::filesystem::exists(folder);
}

// An ASSERT in here leaves only this helper, so the calling test goes on after a failure. Under
// root the server must have switched to the named account; otherwise it simply keeps the user of
// the test program.
void ExpectUnprivileged(pid_t pid, const char* user) {
  uid_t uid = 0;
  ASSERT_EQ(ProcessState(pid, &uid).empty(), false);
  EXPECT_NE(uid, 0u) << "the server must not run as root";
  EXPECT_EQ(uid, geteuid() == 0 ? getpwnam(user)->pw_uid : geteuid());
}

TEST(PgTestServer, ConvertsTheSqliteFormsAndLeavesTextsAlone) {
  struct Case {
    const char* sqlite;
    const char* postgres;
  };
  // Besides the replacements, these pin what must stay: char without a parenthesis is a type,
  // REAL_X and realm are other words, and a quote that is never closed protects everything up to
  // the end of the script.
  const Case kCases[] = {
      {"CREATE TABLE t (a DATETIME, b REAL, c INTEGER, d date);",
       "CREATE TABLE t (a TIMESTAMP, b DOUBLE PRECISION, c INTEGER, d date);"},
      {"UPDATE t SET n = 'x' || char(13) || CHAR(10) || 'y';",
       "UPDATE t SET n = 'x' || chr(13) || chr(10) || 'y';"},
      {"INSERT INTO t VALUES ('REAL char(13) DATETIME', 'it''s REAL', '');",
       "INSERT INTO t VALUES ('REAL char(13) DATETIME', 'it''s REAL', '');"},
      {"-- REAL and char(9) in a comment\nx REAL",
       "-- REAL and char(9) in a comment\nx DOUBLE PRECISION"},
      {"CREATE TABLE realm (datetimes TEXT, \"REAL\" TEXT, c char, unreal REAL_X);",
       "CREATE TABLE realm (datetimes TEXT, \"REAL\" TEXT, c char, unreal REAL_X);"},
      {"SELECT 'unterminated REAL", "SELECT 'unterminated REAL"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sqlite);
    EXPECT_EQ(PgTestServer::FromSqlite(c.sqlite), c.postgres);
  }
}

TEST(PgTestServer, RunsUnprivilegedOnTheLoopbackWithPasswordLogins) {
  PgTestServer& server = PgTestServer::Shared();
  ASSERT_NE(server.Pid(), 0);
  ExpectUnprivileged(server.Pid(), "postgres");
  EXPECT_EQ(server.Query("postgres", "SHOW listen_addresses"), PgTestServer::kHost);
  EXPECT_EQ(server.Query("postgres", "SHOW port"), std::to_string(server.Port()));
  // Over TCP only the password gets in, and it is stored hashed.
  EXPECT_EQ(server.Query("postgres",
                         "SELECT type, auth_method FROM pg_hba_file_rules ORDER BY line_number"),
            "local|trust\nhost|scram-sha-256");
  // The first 14 characters are exactly the scheme's name with its '$', so neither the salt nor
  // the hash enters the comparison.
  EXPECT_EQ(server.Query("postgres", std::string("SELECT left(rolpassword, 14) FROM pg_authid "
                                                 "WHERE rolname = '") +
                                         PgTestServer::kUser + "'"),
            "SCRAM-SHA-256$");
  const std::string entry = server.OdbcEntry("school", true);
  // The line break belongs to the searched text: without it port 5432 would also be found in
  // "Port=54321".
  EXPECT_NE(entry.find("Port=" + std::to_string(server.Port()) + "\n"), std::string::npos);
  EXPECT_NE(entry.find(std::string("Driver=") + PgTestServer::AnsiDriver() + "\n"),
            std::string::npos);
  EXPECT_NE(entry.find("Database=school\n"), std::string::npos);
}

TEST(MariaDbTestServer, ConvertsTheSqliteFormsAndLeavesTextsAlone) {
  struct Case {
    const char* sqlite;
    const char* mariadb;
  };
  // DATETIME and char(13) stay here, unlike for PostgreSQL. BEGIN changes only when TRANSACTION
  // follows, even across a line break, and the blanks between them are kept; a BEGIN before ';'
  // stays.
  const Case kCases[] = {
      {"BEGIN TRANSACTION;\nCOMMIT;", "START TRANSACTION;\nCOMMIT;"},
      {"begin\n  transaction;", "START\n  transaction;"},
      {"CREATE TABLE t (a DATETIME, b REAL, c INTEGER, d DATE, e TEXT);",
       "CREATE TABLE t (a DATETIME, b DOUBLE, c INTEGER, d DATE, e TEXT);"},
      {"INSERT INTO t VALUES ('BEGIN TRANSACTION', 'it''s REAL', 'x' || char(13));",
       "INSERT INTO t VALUES ('BEGIN TRANSACTION', 'it''s REAL', 'x' || char(13));"},
      {"-- BEGIN TRANSACTION and REAL in a comment\nx REAL",
       "-- BEGIN TRANSACTION and REAL in a comment\nx DOUBLE"},
      {"BEGIN; SELECT begin_date, \"REAL\", realm FROM t;",
       "BEGIN; SELECT begin_date, \"REAL\", realm FROM t;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sqlite);
    EXPECT_EQ(MariaDbTestServer::FromSqlite(c.sqlite), c.mariadb);
  }
}

// The administration client reads a script's texts as SQLite does: a
// backslash is itself, a doubled quote one quote, || joins.
TEST(MariaDbTestServer, LoadsScriptsWithTheirTextsAsSqliteReadsThem) {
  MariaDbTestServer& server = MariaDbTestServer::Shared();
  server.CreateDatabase("script");
  server.Sql("script", MariaDbTestServer::FromSqlite(
                           "BEGIN TRANSACTION;\nCREATE TABLE texts (k INTEGER, v TEXT, r REAL);\n"
                           "INSERT INTO texts VALUES (1, 'it''s', 0.1), (2, '10\\', NULL),"
                           " (3, 'a' || char(13) || char(10) || 'b', NULL), (4, '30\\7', NULL),"
                           " (5, 'caf\u00e9', NULL);\nCOMMIT;"));
  // HEX compares the stored bytes, whatever the client does to control characters on output: 0D0A
  // are the two char() calls, 5C the backslash and C3A9 the é in UTF-8.
  EXPECT_EQ(server.Query("script", "SELECT k, HEX(v) FROM texts ORDER BY k"),
            "1\t69742773\n2\t31305C\n3\t610D0A62\n4\t33305C37\n5\t636166C3A9");
  // 0.1e0 is a double literal, while a bare 0.1 would be a decimal. The comparison holds only if r
  // keeps full double precision; a single-precision 0.1 differs from it.
  EXPECT_EQ(server.Query("script", "SELECT r = 0.1e0 FROM texts WHERE k = 1"), "1");
  server.Sql("", "DROP DATABASE script;");
}

TEST(MariaDbTestServer, RunsUnprivilegedOnTheLoopbackWithPasswordLogins) {
  MariaDbTestServer& server = MariaDbTestServer::Shared();
  ASSERT_NE(server.Pid(), 0);
  ExpectUnprivileged(server.Pid(), "mysql");
  EXPECT_EQ(server.Query("", "SELECT @@bind_address, @@port, @@skip_name_resolve"),
            std::string(MariaDbTestServer::kHost) + "\t" + std::to_string(server.Port()) + "\t1");
  // Its temporary tables too stay in its folder.
  EXPECT_EQ(server.Query("", "SELECT @@tmpdir"), server.Folder() + "/tmp");
  // Over TCP only the login user gets in, with its password, which is
  // stored hashed; the administrators only through the socket.
  EXPECT_EQ(server.Query("",
                         "SELECT user, host, plugin, LEFT(authentication_string, 1)"
                         " FROM mysql.user WHERE host <> 'localhost'"),
            std::string(MariaDbTestServer::kUser) + "\t" + MariaDbTestServer::kHost +
                "\tmysql_native_password\t*");
  const std::string entry = server.OdbcEntry("school");
  EXPECT_NE(entry.find("Port=" + std::to_string(server.Port()) + "\n"), std::string::npos);
  EXPECT_NE(entry.find(std::string("Driver=") + MariaDbTestServer::Driver() + "\n"),
            std::string::npos);
  EXPECT_NE(entry.find("Database=school\n"), std::string::npos);
}

// What the two servers share.
template <typename Server>
class TestDbServerTest : public ::testing::Test {
 protected:
  // A database of the shared server to keep a table in.
  static std::string Database(PgTestServer&) { return "postgres"; }
  static std::string Database(MariaDbTestServer& server) {
    // The static makes the database once, however many tests ask for it; the comma gives true
    // after the call. If the call throws, the static stays unset and the next test tries again.
    static const bool made = (server.CreateDatabase("fixture"), true);
    (void)made;
    return "fixture";
  }
};

using Servers = ::testing::Types<PgTestServer, MariaDbTestServer>;
TYPED_TEST_SUITE(TestDbServerTest, Servers);

TYPED_TEST(TestDbServerTest, ARestartKeepsThePortAndTheData) {
  TypeParam& server = TypeParam::Shared();
  const std::string database = this->Database(server);
  // The shared server outlives a failed run of this test, so a leftover table is dropped first.
  server.Sql(database,
             "DROP TABLE IF EXISTS kept; CREATE TABLE kept (v TEXT);"
             "INSERT INTO kept VALUES ('Łukasz; =x');");
  // Read before the restart, because Stop sets the process id to 0.
  const pid_t before = server.Pid();
  const int port = server.Port();
  server.Restart();
  EXPECT_NE(server.Pid(), before);
  EXPECT_EQ(server.Port(), port);
  EXPECT_EQ(server.Query(database, "SELECT v FROM kept"), "Łukasz; =x");
  server.Stop();
  EXPECT_EQ(server.Pid(), 0);
  EXPECT_EQ(ProcessState(before), "");
  // Start launches only while the process id is 0, so it needs the Stop above.
  server.Start();
  EXPECT_EQ(server.Query(database, "SELECT count(*) FROM kept"), "1");
  server.Sql(database, "DROP TABLE kept;");
}

// A program that ends, in order or killed, takes its server and folder with
// it; a killed one leaves the work to the parent-death signal and the
// watchdog.
TYPED_TEST(TestDbServerTest, NeverOutlivesItsProgram) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ends");
    // Through this pipe the child tells its server's process id and folder, which the parent
    // cannot know otherwise.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      std::string line = "failed\n";
      try {
        // An instance of its own, not Shared(), which after the fork could hand back the parent's
        // server. Its destructor at the end of the try block is the orderly end that the first
        // round tests.
        TypeParam own;
        line = std::to_string(own.Pid()) + " " + own.Folder() + "\n";
        if (write(report[1], line.data(), line.size()) < 0) _exit(1);
        if (killed) {
          // Keeps own alive until SIGKILL arrives, so that its destructor never runs.
          for (;;) pause();
        }
      } catch (const std::exception& failure) {
        line = std::string("failed ") + failure.what() + "\n";
        if (write(report[1], line.data(), line.size()) < 0) _exit(1);
      }
      // Unlike exit, this skips the atexit handlers; the copied one would delete the shared server
      // and so stop the parent's.
      _exit(0);
    }
    // With the parent's own write end open, read would never report the end of the pipe if the
    // child died without a word.
    close(report[1]);
    std::string line;
    char buffer[512];
    ssize_t got = 0;
    // Reads up to the line break, not to the end of the pipe: a child waiting to be killed keeps
    // its end open.
    while (line.find('\n') == std::string::npos &&
           (got = read(report[0], buffer, sizeof buffer)) > 0) {
      line.append(buffer, static_cast<size_t>(got));
    }
    close(report[0]);
    if (killed) kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Checked only after the child is killed and collected, so a failure here leaves no child
    // behind.
    ASSERT_EQ(line.rfind("failed", 0), std::string::npos) << line;
    const size_t blank = line.find(' ');
    const pid_t server = static_cast<pid_t>(std::stol(line.substr(0, blank)));
    // For "1234 /tmp/x\n" the blank is at 4 and the size is 12, so 12 - 4 - 2 = 6 characters,
    // "/tmp/x", remain without the blank and the line break.
    const std::string folder = line.substr(blank + 1, line.size() - blank - 2);
    ASSERT_GT(server, 0);
    ASSERT_FALSE(folder.empty());
    // The watchdog alone may wait about 10 seconds (100 times 0.1) before it kills the server and
    // removes the folder, so the limit must lie well above that. After an orderly end the loop
    // usually has nothing to wait for.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Gone(server, folder) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(Gone(server, folder)) << "server " << server << " in " << folder;
  }
}

}  // namespace
