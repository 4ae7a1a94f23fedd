// The existence probes against the private PostgreSQL server, whose drivers
// say that bare names are folded to lower case: a table's columns asked
// together answer as each column asked alone.
#include <gtest/gtest.h>

#include <string>

#include "dataaccess/odbcdataaccess.h"
#include "dataaccess/tests/odbcaccesstestsupport.h"
#include "platform/tests/odbctestsupport.h"
#include "platform/tests/pgtestserver.h"

namespace {

using dataaccesstest::RecordingDataAccess;

const char kDatabase[] = "probes_server";

class ProbeServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    odbc_ = new OdbcTestSource();
    PgTestServer& server = PgTestServer::Shared();
    server.Sql("postgres",
               std::string("CREATE DATABASE ") + kDatabase + " OWNER " + PgTestServer::kUser + ";");
    server.Sql(kDatabase, std::string("SET ROLE ") + PgTestServer::kUser +
                              ";\nCREATE TABLE names (id INTEGER, first_name TEXT, "
                              "\"MixedCase\" TEXT);\n"
                              "CREATE TABLE ledger (\"order\" INTEGER, amount INTEGER);");
    odbc_->AddDataSourceEntry("pg_unicode", server.OdbcEntry(kDatabase, false));
    odbc_->AddDataSourceEntry("pg_ansi", server.OdbcEntry(kDatabase, true));
  }
  static void TearDownTestSuite() {
    delete odbc_;
    odbc_ = nullptr;
  }

  static OdbcTestSource* odbc_;
};

OdbcTestSource* ProbeServerTest::odbc_ = nullptr;

// Another case of a name, a quoted mixed-case column that a bare name never
// reaches, a system column, a missing one, and a reserved word that fails
// the select of the columns together.
TEST_F(ProbeServerTest, ColumnsAskedTogetherAnswerAsEachAskedAlone) {
  for (const char* dsn : {"pg_unicode", "pg_ansi"}) {
    SCOPED_TRACE(dsn);
    RecordingDataAccess alone;
    alone.OpenConnection(dsn, PgTestServer::kUser, PgTestServer::kPassword);
    RecordingDataAccess together;
    together.OpenConnection(dsn, PgTestServer::kUser, PgTestServer::kPassword);
    dataaccesstest::ExpectAnswersAsAlone(alone, together,
                                         {{"names", "ID"},
                                          {"names", "First_Name"},
                                          {"names", "first_name"},
                                          {"names", "MixedCase"},
                                          {"names", "mixedcase"},
                                          {"names", "Missing"},
                                          {"names", "ctid"},
                                          {"ledger", "Amount"},
                                          {"ledger", "order"}});
    EXPECT_TRUE(
        together.Logged(9, "Field Exists query:Select id, first_name From names Where 1=0"));
    EXPECT_TRUE(together.Logged(9, "Field Exists listed:names.First_Name exists"));
    EXPECT_EQ(together.CountLogged(8, "could not be asked together"), 1);
    EXPECT_EQ(together.CountLogged(9, "Field Exists listed:ledger."), 0);
  }
}

}  // namespace
