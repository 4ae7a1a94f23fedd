/*
 * Runs the scripted source through the public connection and recordset calls, covering rule order,
 * lost links, unreadable values, failures in mid-fetch and scripted connect failures. The fixture
 * opens one connection before each of its tests, so that Open is already in the log when a test
 * begins. Results are scripted first, then a recordset is opened, and the tests compare what it
 * delivers with what the source and connection recorded.
 */
#include "platform/adofake.h"

#include <gtest/gtest.h>

namespace {

// Builds a result with a single column N and one row per value, so Numbers({1, 2}) gives two rows.
AdoFakeResult Numbers(std::initializer_list<int32_t> values) {
  AdoFakeResult result;
  result.columns = {{"N", adInteger, adFldFixed}};
  for (int32_t value : values) {
    // The bare variant converts to a cell with status adFieldOK.
    result.rows.push_back({AdoVariant::FromI4(value)});
  }
  return result;
}

std::unique_ptr<AdoRecordset> OpenOn(AdoConnection& connection, const std::string& sql,
                                     int32_t cursorType = adOpenStatic) {
  std::unique_ptr<AdoRecordset> rs = connection.CreateRecordset();
  rs->Open(sql, cursorType, adLockReadOnly, adCmdText);
  return rs;
}

class AdoFakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = source_.CreateConnection();
    connection_->Open("school", "", "");
  }

  AdoFakeSource source_;
  std::unique_ptr<AdoConnection> connection_;
};

TEST_F(AdoFakeTest, TheHeaderExampleWorks) {
  source_.AddResult("FROM Students", {{{"ID", adInteger}}, {{AdoVariant::FromI4(7)}}});
  AdoSetConnectionFactory([this] { return source_.CreateConnection(); });
  std::unique_ptr<AdoConnection> connection = AdoCreateConnection();
  // The factory captures this fixture, so it is removed as soon as it has been used and cannot be
  // called after the fixture is gone.
  AdoSetConnectionFactory(nullptr);
  connection->Open("school", "", "");
  std::unique_ptr<AdoRecordset> rs = OpenOn(*connection, "SELECT ID FROM Students");
  EXPECT_EQ(rs->Field("ID").Value().I4(), 7);

  // Recordsets made by a connection that is gone find it closed.
  std::unique_ptr<AdoRecordset> orphan = connection->CreateRecordset();
  // Destroying the connection clears the open flag on the link that the orphan still holds, and
  // its Open throws on that.
  connection.reset();
  EXPECT_THROW(orphan->Open("SELECT ID FROM Students"), AdoError);
}

TEST_F(AdoFakeTest, RulesAnswerInOrderAndCommandsAreRecorded) {
  // This rule serves one command; the second query has the same text but falls to the next rule
  // and reads 3.
  source_.AddResult("FROM Students", Numbers({1, 2}), 1);
  source_.AddResult("FROM Students", Numbers({3}));
  std::unique_ptr<AdoRecordset> first = OpenOn(*connection_, "SELECT N FROM Students");
  EXPECT_EQ(first->RecordCount(), 2);
  std::unique_ptr<AdoRecordset> second =
      OpenOn(*connection_, "SELECT N FROM Students", adOpenForwardOnly);
  // The column is named "N", so this also shows that lookup by name ignores case.
  EXPECT_EQ(second->Field("n").Value().I4(), 3);
  EXPECT_EQ(second->RecordCount(), -1);

  // Nothing scripted: the command fails as an unknown table would.
  try {
    OpenOn(*connection_, "SELECT Name FROM MSysObjects");
    FAIL() << "an unscripted command opened";
  } catch (const AdoError& e) {
    ASSERT_EQ(connection_->Errors().size(), 1u);
    EXPECT_EQ(connection_->Errors()[0].sqlState, "42S02");
  }

  // The third entry is the unscripted command, which is logged although it failed.
  ASSERT_EQ(source_.Commands().size(), 3u);
  EXPECT_EQ(source_.Commands()[0].text, "SELECT N FROM Students");
  EXPECT_EQ(source_.Commands()[1].cursorType, adOpenForwardOnly);
  EXPECT_EQ(source_.Commands()[1].requestedCursorType, adOpenForwardOnly);
  EXPECT_EQ(source_.Commands()[1].lockType, adLockReadOnly);
}

TEST_F(AdoFakeTest, ALostLinkFailsEveryCommandUntilReopened) {
  // The single use is spent on the failure, so the same query after the reopen falls to the
  // default result with its one row.
  source_.AddResult("FROM Grades", AdoFakeLostConnection(), 1);
  source_.SetDefaultResult(Numbers({9}));
  EXPECT_EQ(OpenOn(*connection_, "SELECT 1")->RecordCount(), 1);
  try {
    OpenOn(*connection_, "SELECT * FROM Grades");
    FAIL() << "the lost link went unnoticed";
  } catch (const AdoError& e) {
    EXPECT_TRUE(IsLostConnection(e.Errors()));
    EXPECT_TRUE(IsLostConnection(connection_->Errors()));
  }
  // This text worked before the loss; now the lost flag refuses it before the script is consulted.
  EXPECT_THROW(OpenOn(*connection_, "SELECT 1"), AdoError);
  // Losing the link does not change the state, so callers cannot detect the loss from State().
  EXPECT_EQ(connection_->State(), adStateOpen);

  connection_->Close();  // the lost link does not stop the close
  EXPECT_EQ(connection_->State(), adStateClosed);
  connection_->Open("school", "", "");
  EXPECT_TRUE(connection_->Errors().empty());
  EXPECT_EQ(OpenOn(*connection_, "SELECT * FROM Grades")->RecordCount(), 1);
  // One Open comes from SetUp and the other from the reopen above.
  EXPECT_EQ(source_.Opens().size(), 2u);
  EXPECT_EQ(source_.CloseCount(), 1);

  // Here the link drops between commands, without a scripted result causing it.
  source_.LoseConnection();
  EXPECT_THROW(OpenOn(*connection_, "SELECT 1"), AdoError);
  EXPECT_TRUE(IsLostConnection(connection_->Errors()));
}

TEST_F(AdoFakeTest, AValueWithABadStatusRaisesWhenRead) {
  AdoFakeResult result;
  result.columns = {{"Born", adDBDate, adFldFixed}, {"Name", adVarWChar, 0}};
  // The first cell pairs an empty variant with a bad status, while the second is a bare value and
  // gets adFieldOK.
  result.rows = {{AdoCell(AdoVariant(), adFieldDataOverflow), AdoVariant::FromText("Ann")}};
  source_.AddResult("", result);
  std::unique_ptr<AdoRecordset> rs = OpenOn(*connection_, "SELECT Born, Name FROM Students");
  AdoField born = rs->Field(0);
  // Reading the status does not raise, so a caller can test it before asking for the value.
  EXPECT_EQ(born.Status(), adFieldDataOverflow);
  try {
    born.Value();
    FAIL() << "an unreadable value was read";
  } catch (const AdoError& e) {
    EXPECT_EQ(e.Number(), kAdoErrFieldValue);
  }
  // One unreadable value leaves the other fields of the row readable.
  EXPECT_EQ(rs->Field(1).Value().BstrText(), "Ann");
  EXPECT_EQ(rs->Field(1).Status(), adFieldOK);
}

TEST_F(AdoFakeTest, FetchFailuresSurfaceWhereTheCursorReadsTheRow) {
  AdoFakeResult result = Numbers({1, 2, 3});
  // Row 0 is delivered and row 1 fails. With no fetchErrors the failure carries lost-link records,
  // yet losesConnection stays false, so the same connection can serve the second recordset below.
  result.failAtRow = 1;
  source_.AddResult("", result);

  // A snapshot reads every row at Open, so the failure comes from Open.
  std::unique_ptr<AdoRecordset> snapshot = connection_->CreateRecordset();
  EXPECT_THROW(snapshot->Open("SELECT N FROM T", adOpenStatic), AdoError);
  EXPECT_EQ(snapshot->State(), adStateClosed);
  EXPECT_THROW(snapshot->Eof(), AdoError);

  // A forward-only cursor fails at the move and is then at its end.
  std::unique_ptr<AdoRecordset> forward =
      OpenOn(*connection_, "SELECT N FROM T", adOpenForwardOnly);
  EXPECT_EQ(forward->Field(0).Value().I4(), 1);
  // Open has already read row 0, so this move is the one that reaches the failing row.
  EXPECT_THROW(forward->MoveNext(), AdoError);
  EXPECT_TRUE(forward->Eof());
  EXPECT_FALSE(forward->Bof());
}

TEST_F(AdoFakeTest, AProviderCountOfMinusOneStillRewinds) {
  AdoFakeResult result = Numbers({1, 2, 3});
  // Set explicitly to -1, which differs from leaving it unset, where the count would be 3.
  result.recordCount = -1;
  source_.AddResult("", result);
  std::unique_ptr<AdoRecordset> rs = OpenOn(*connection_, "SELECT N FROM T");
  EXPECT_EQ(rs->RecordCount(), -1);
  int rows = 0;
  // The loop relies on Eof rather than the count, which is unknown here.
  for (; !rs->Eof(); rs->MoveNext()) {
    ++rows;
  }
  EXPECT_EQ(rows, 3);
  rs->MoveFirst();
  EXPECT_EQ(rs->Field(0).Value().I4(), 1);
}

TEST(AdoFakeSource, ScriptedConnectFailures) {
  AdoFakeSource source;
  // The count of 1 covers the first Open below; the second finds it used up and succeeds.
  source.FailConnects(1, {AdoFakeError("08001", "Unable to connect")});
  std::unique_ptr<AdoConnection> connection = source.CreateConnection();
  EXPECT_THROW(connection->Open("school", "", ""), AdoError);
  EXPECT_EQ(connection->State(), adStateClosed);
  // The records stay readable on the connection although it never opened.
  EXPECT_EQ(connection->Errors()[0].sqlState, "08001");
  connection->Open("school", "", "");
  EXPECT_EQ(connection->State(), adStateOpen);
  EXPECT_THROW(connection->Open("school", "", ""), AdoError);  // already open
}

}  // namespace
