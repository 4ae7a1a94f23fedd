#include "libraries/sqlitewrapper/cpp/transaction.h"

#include <utility>

#include "foundation/xexception.h"
#include "libraries/sqlitewrapper/cpp/database.h"

namespace sqlite {

Transaction::Transaction(Database& db, RollBackFailed rollBackFailed)
    : db_(db), rollBackFailed_(std::move(rollBackFailed)) {
  db_.Execute("begin transaction");
  open_ = true;
}

Transaction::~Transaction() {
  if (!open_ || !db_.IsOpen()) return;
  try {
    db_.Execute("rollback transaction");
  } catch (...) {
    // A destructor must not throw; SQLite has then ended it itself.
  }
}

void Transaction::Commit() {
  if (!open_) return;
  try {
    db_.Execute("commit transaction");
  } catch (const XException&) {
    RollBack();
    throw;
  }
  open_ = false;
}

void Transaction::RollBack() {
  if (!open_) return;
  // Ended whatever the statement gives: a second rollback could only fail.
  open_ = false;
  try {
    db_.Execute("rollback transaction");
  } catch (const XException& e) {
    if (rollBackFailed_) rollBackFailed_(e);
  }
}

}  // namespace sqlite
