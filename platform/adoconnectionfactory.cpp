// The connection factory of adoconnection.h, kept apart from the interface
// (adoconnection.cpp) since it alone needs the ODBC connection.
#include <utility>

#include "platform/adoconnection.h"
#include "platform/adoodbc.h"

namespace {

AdoConnectionFactory& InstalledFactory() {
  static AdoConnectionFactory factory;
  return factory;
}

}  // namespace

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
