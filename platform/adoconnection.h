// A connection to the source database and the recordsets it makes. The
// interface lets tests put a scripted source (adofake.h) where the ODBC one
// (adoodbc.h) runs in production; AdoCreateConnection picks between them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/adoconstants.h"
#include "platform/adoerror.h"
#include "platform/adorecordset.h"

class AdoConnection {
 public:
  AdoConnection() = default;
  AdoConnection(const AdoConnection&) = delete;
  AdoConnection& operator=(const AdoConnection&) = delete;
  virtual ~AdoConnection();

  // Mode and ConnectionTimeout apply to the next Open; setting them on an
  // open connection raises AdoError. CommandTimeout applies to recordsets
  // opened afterwards. Time-outs are seconds, 0 meaning no limit.
  int32_t Mode() const { return mode_; }
  void SetMode(int32_t mode);
  int32_t ConnectionTimeout() const { return connectionTimeout_; }
  void SetConnectionTimeout(int32_t seconds);
  int32_t CommandTimeout() const { return commandTimeout_; }
  void SetCommandTimeout(int32_t seconds) { commandTimeout_ = seconds; }

  virtual int32_t State() const = 0;
  // Connects to the named data source with the user and password exactly
  // as given (Windows-1252): nothing in them is read as a key, trimmed or
  // joined. Raises AdoError when already open, and with the provider's
  // records (also left in Errors) when the connection fails.
  virtual void Open(const std::string& dataSource, const std::string& user,
                    const std::string& password, int32_t options = 0) = 0;
  // Ends the connection and the forward-only recordsets still reading from
  // it; snapshots stay readable. A link that is already lost still ends
  // closed without raising. Raises AdoError only when already closed.
  virtual void Close() = 0;
  // The provider's records of the last failure; emptied by a successful Open.
  virtual const AdoErrors& Errors() const = 0;
  // Whether the provider says the open link is gone; asked after a failure
  // whose records do not tell. Closed connections are not dead.
  virtual bool IsConnectionDead() const { return false; }
  // How the open source treats names written bare or quoted; unknown when
  // closed or when the provider does not say.
  virtual AdoIdentifierCase IdentifierCase(bool /*quoted*/) const {
    return adIdentifierCaseUnknown;
  }
  // A new, closed recordset whose Open runs on this connection.
  virtual std::unique_ptr<AdoRecordset> CreateRecordset() = 0;

 private:
  int32_t mode_ = adModeUnknown;
  int32_t connectionTimeout_ = 15;
  int32_t commandTimeout_ = 30;
};

// The factory functions are defined in adoconnectionfactory.cpp, the one
// part of this interface that knows the ODBC connection.
using AdoConnectionFactory = std::function<std::unique_ptr<AdoConnection>()>;

// A new closed connection: from the installed factory, else over ODBC.
std::unique_ptr<AdoConnection> AdoCreateConnection();
// Installs the factory that AdoCreateConnection uses (tests install a
// scripted source); an empty factory restores the ODBC one.
void AdoSetConnectionFactory(AdoConnectionFactory factory);
