// A scripted data source for tests of the code above the data-access
// objects: tests give it the results that commands return and the failures
// to raise (a link lost in the middle of a run, a value whose status is not
// OK), let the code run, and read back what was opened and asked. Its
// recordsets navigate exactly as the ODBC ones do.
//
//   AdoFakeSource source;
//   source.AddResult("FROM Students", {{{"ID", adInteger}}, {{AdoVariant::FromI4(7)}}});
//   AdoSetConnectionFactory([&] { return source.CreateConnection(); });
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/adoconnection.h"

// What one command gives.
struct AdoFakeResult {
  AdoFakeResult() = default;
  AdoFakeResult(std::vector<AdoColumn> c, std::vector<std::vector<AdoCell>> r)
      : columns(std::move(c)), rows(std::move(r)) {}

  std::vector<AdoColumn> columns;
  std::vector<std::vector<AdoCell>> rows;
  // What a static cursor reports as RecordCount; unset: the number of rows.
  std::optional<int64_t> recordCount;
  // Non-empty: Open fails with these records.
  AdoErrors openErrors;
  // Reading row failAtRow (from 0) fails with fetchErrors: at Open for a
  // static cursor, at the MoveNext that reaches it for a forward-only one.
  int32_t failAtRow = -1;
  AdoErrors fetchErrors;
  // The failure also drops the link: every later command on the connection
  // fails as a lost link until the connection is closed and opened again.
  bool losesConnection = false;
};

// A record as a provider would give it for a SQLSTATE.
AdoErrorRecord AdoFakeError(const std::string& sqlState, const std::string& message);
// A failure result whose records say the link is lost (08S01) and that drops it.
AdoFakeResult AdoFakeLostConnection();

struct AdoFakeOpen {
  std::string dataSource;
  std::string user;
  std::string password;
  int32_t mode = 0;
  int32_t connectionTimeout = 0;
  int32_t commandTimeout = 0;
};

struct AdoFakeCommand {
  std::string text;
  int32_t cursorLocation = 0;
  int32_t requestedCursorType = 0;  // as Open was asked
  int32_t cursorType = 0;           // what it used: adOpenStatic or adOpenForwardOnly
  int32_t lockType = 0;
};

class AdoFakeSource {
 public:
  AdoFakeSource();
  ~AdoFakeSource();

  // A command whose text contains match (exact substring; empty matches
  // all) gets result. Rules are tried in the order added; the first one with
  // uses left wins; uses -1 means without limit.
  void AddResult(const std::string& match, AdoFakeResult result, int32_t uses = -1);
  // The result of a command that no rule takes; at first a failure with
  // SQLSTATE 42S02 naming the command.
  void SetDefaultResult(AdoFakeResult result);
  // The next count connection Opens fail with these records.
  void FailConnects(int32_t count, AdoErrors errors);
  // What open connections report as IdentifierCase; unknown at first.
  void SetIdentifierCase(AdoIdentifierCase bare, AdoIdentifierCase quoted);
  // Drops the link of every open connection now.
  void LoseConnection();

  const std::vector<AdoFakeOpen>& Opens() const;
  const std::vector<AdoFakeCommand>& Commands() const;
  int32_t CloseCount() const;

  // A new closed connection that plays this script; it may outlive the source.
  std::unique_ptr<AdoConnection> CreateConnection();

  struct Script;

 private:
  std::shared_ptr<Script> script_;
};
