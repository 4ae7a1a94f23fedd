/*
 * Checks against a scripted source that Open takes over the mode and login time-out and locks
 * them, while the command time-out stays settable.
 */
#include "platform/adoconnection.h"

#include <gtest/gtest.h>

#include "platform/adofake.h"

namespace {

TEST(AdoConnection, ModeAndLoginTimeoutAreFixedWhileOpen) {
  AdoFakeSource source;
  std::unique_ptr<AdoConnection> connection = source.CreateConnection();
  EXPECT_EQ(connection->ConnectionTimeout(), 15);
  EXPECT_EQ(connection->CommandTimeout(), 30);
  connection->SetMode(adModeRead);
  connection->SetConnectionTimeout(5);
  connection->Open("x", "", "");
  EXPECT_THROW(connection->SetMode(adModeShareExclusive), AdoError);
  EXPECT_THROW(connection->SetConnectionTimeout(1), AdoError);
  connection->SetCommandTimeout(60);
  EXPECT_EQ(connection->CommandTimeout(), 60);
  // The source recorded the values set before Open, not the refused ones.
  EXPECT_EQ(source.Opens()[0].mode, adModeRead);
  EXPECT_EQ(source.Opens()[0].connectionTimeout, 5);
}

}  // namespace
