/*
 * Guards the settings that must be fixed before a connection opens: each setter here asks the
 * subclass's State first and throws before storing, so a refused call leaves the old value in
 * place.
 */
#include "platform/adoconnection.h"

namespace {

const char kSource[] = "AdoConnection";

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
                   "The connection time-out cannot change while the connection is open.", kSource);
  }
  connectionTimeout_ = seconds;
}
