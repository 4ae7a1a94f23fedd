// The production connection: the ODBC C API of the driver manager. It opens
// the data source with SQLConnect and the three values as given, so nothing
// in them can act as a key of a connection string. Narrow ODBC text
// (statements, names, messages) travels as UTF-8; values are typed by the
// column's ODBC type, integers read at 64 bits whatever the declared size,
// texts as UTF-16 (as narrow UTF-8 where the driver refuses wide ones).
// Where the driver allows SQLGetData on any column, a row's values arrive in
// one SQLFetch into bound buffers, texts narrow (plain ASCII is taken from
// there, any other text read again wide); binary values and texts longer
// than their buffer are read with SQLGetData, as every value is otherwise,
// the parts after the first taking all the driver says is left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/adoconnection.h"

class AdoOdbcConnection : public AdoConnection {
 public:
  AdoOdbcConnection();
  ~AdoOdbcConnection() override;

  // Mode adModeRead asks the driver for a read-only connection; the
  // connection time-out is the login time-out, the command time-out each
  // statement's query time-out. Settings a driver does not support are
  // passed over. A new session first runs the statement that
  // AdoSessionSetupStatement (adodialect.h) gives for its DBMS, under the
  // command time-out; when it fails, the open raises with its records and
  // the connection stays closed.
  int32_t State() const override;
  void Open(const std::string& dataSource, const std::string& user, const std::string& password,
            int32_t options = 0) override;
  void Close() override;
  const AdoErrors& Errors() const override;
  bool IsConnectionDead() const override;
  AdoIdentifierCase IdentifierCase(bool quoted) const override;
  std::unique_ptr<AdoRecordset> CreateRecordset() override;

  // Whether the open connection's DBMS name contains "ACCESS" (ignoring
  // case). When it does not, recordsets rewrite the program's Access date
  // literals into ODBC date escapes just before running a statement.
  bool IsAccessDriver() const;

  struct Link;

 private:
  std::shared_ptr<Link> link_;
};
