#include "platform/adoconnection.h"

#include <gtest/gtest.h>

#include "platform/adofake.h"
#include "platform/adoodbc.h"

namespace {

TEST(AdoParseConnectionString, TakesOnlyDataSourceUserAndPassword) {
  struct Case {
    const char* text;
    const char* dataSource;
    const char* user;
    const char* password;
  };
  const Case kCases[] = {
      {"Persist Security Info=False;Data Source=school;User ID=admin;Password=secret", "school",
       "admin", "secret"},
      {"Persist Security Info=False;Data Source=school;User ID=;Password=", "school", "", ""},
      {"data source=school;user id=Admin;PASSWORD=Secret", "school", "Admin", "Secret"},
      {"  Data Source  =  school  ;User ID= a b ", "school", "a b", ""},
      {"Data Source=school;Password=a=b", "school", "", "a=b"},
      // A value cannot smuggle in a key of its own: what follows ';' is a
      // key this layer ignores, and a later real key wins.
      {"Data Source=x;Database=/other/file;User ID=u;Password=p", "x", "u", "p"},
      {"Data Source=school;User ID=u;Password=p;Data Source=other", "other", "u", "p"},
      {"Data Source=school;LoadExt=/tmp/evil.so;Driver=/tmp/evil.so", "school", "", ""},
      {"DSN=school;UID=u;PWD=p", "", "", ""},
      {"", "", "", ""},
      {";;Data Source;=;Data Source=s", "s", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const AdoConnectionParams params = AdoParseConnectionString(c.text);
    EXPECT_EQ(params.dataSource, c.dataSource);
    EXPECT_EQ(params.user, c.user);
    EXPECT_EQ(params.password, c.password);
  }
}

TEST(AdoCreateConnection, UsesTheInstalledFactoryUntilReset) {
  EXPECT_NE(dynamic_cast<AdoOdbcConnection*>(AdoCreateConnection().get()), nullptr);
  AdoFakeSource source;
  AdoSetConnectionFactory([&source] { return source.CreateConnection(); });
  std::unique_ptr<AdoConnection> fake = AdoCreateConnection();
  EXPECT_EQ(dynamic_cast<AdoOdbcConnection*>(fake.get()), nullptr);
  fake->Open("Data Source=x");
  EXPECT_EQ(source.Opens().size(), 1u);
  AdoSetConnectionFactory(nullptr);
  EXPECT_NE(dynamic_cast<AdoOdbcConnection*>(AdoCreateConnection().get()), nullptr);
}

TEST(AdoConnection, ModeAndLoginTimeoutAreFixedWhileOpen) {
  AdoFakeSource source;
  std::unique_ptr<AdoConnection> connection = source.CreateConnection();
  EXPECT_EQ(connection->ConnectionTimeout(), 15);
  EXPECT_EQ(connection->CommandTimeout(), 30);
  connection->SetMode(adModeRead);
  connection->SetConnectionTimeout(5);
  connection->Open("Data Source=x");
  EXPECT_THROW(connection->SetMode(adModeShareExclusive), AdoError);
  EXPECT_THROW(connection->SetConnectionTimeout(1), AdoError);
  connection->SetCommandTimeout(60);
  EXPECT_EQ(connection->CommandTimeout(), 60);
  EXPECT_EQ(source.Opens()[0].mode, adModeRead);
  EXPECT_EQ(source.Opens()[0].connectionTimeout, 5);
}

}  // namespace
