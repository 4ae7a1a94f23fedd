#include "platform/adoconnection.h"

#include <utility>

#include "platform/adoodbc.h"

namespace {

const char kSource[] = "AdoConnection";

AdoConnectionFactory& InstalledFactory() {
  static AdoConnectionFactory factory;
  return factory;
}

}  // namespace

AdoConnection::~AdoConnection() = default;

void AdoConnection::SetMode(int32_t mode) {
  if (State() == adStateOpen) {
    throw AdoError(kAdoErrObjectOpen, "The mode cannot change while the connection is open.",
                   kSource);
  }
  mode_ = mode;
}

void AdoConnection::SetConnectionTimeout(int32_t seconds) {
  if (State() == adStateOpen) {
    throw AdoError(kAdoErrObjectOpen,
                   "The connection time-out cannot change while the connection is open.",
                   kSource);
  }
  connectionTimeout_ = seconds;
}

std::unique_ptr<AdoConnection> AdoCreateConnection() {
  const AdoConnectionFactory& factory = InstalledFactory();
  if (factory) {
    return factory();
  }
  return std::make_unique<AdoOdbcConnection>();
}

void AdoSetConnectionFactory(AdoConnectionFactory factory) {
  InstalledFactory() = std::move(factory);
}
