/*
 * Checks which kind of connection AdoCreateConnection makes, telling them apart by dynamic_cast.
 */
#include <gtest/gtest.h>

#include "platform/adoconnection.h"
#include "platform/adofake.h"
#include "platform/adoodbc.h"

namespace {

TEST(AdoCreateConnection, UsesTheInstalledFactoryUntilReset) {
  EXPECT_NE(dynamic_cast<AdoOdbcConnection*>(AdoCreateConnection().get()), nullptr);
  AdoFakeSource source;
  AdoSetConnectionFactory([&source] { return source.CreateConnection(); });
  std::unique_ptr<AdoConnection> fake = AdoCreateConnection();
  EXPECT_EQ(dynamic_cast<AdoOdbcConnection*>(fake.get()), nullptr);
  fake->Open("x", "", "");
  EXPECT_EQ(source.Opens().size(), 1u);
  // The installed factory outlives this test while its lambda refers to the local source, so it
  // must be removed here.
  AdoSetConnectionFactory(nullptr);
  EXPECT_NE(dynamic_cast<AdoOdbcConnection*>(AdoCreateConnection().get()), nullptr);
}

}  // namespace
