// One transaction on a connection for the life of a scope: the constructor
// begins it, Commit ends it, and the destructor rolls back one still open,
// so a failure that leaves the scope never leaves a transaction behind for
// the connection's next statement to commit. The connection must outlive
// the object.
#pragma once

#include <functional>

class XException;

namespace sqlite {

class Database;

class Transaction {
 public:
  // Told the failure of a rollback that Commit or RollBack ran.
  using RollBackFailed = std::function<void(const XException&)>;

  // Runs "begin transaction"; raises its failure, and nothing is open then.
  explicit Transaction(Database& db, RollBackFailed rollBackFailed = nullptr);
  // Rolls back a transaction still open, without a word: the owner may be
  // going too. A closed connection has rolled back already.
  ~Transaction();

  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Runs "commit transaction". A failed commit may leave the transaction
  // open, so it is rolled back (RollBack) before the commit's failure
  // raises. Does nothing once ended.
  void Commit();
  // Runs "rollback transaction" and hands a failure to rollBackFailed
  // (SQLite ends some transactions itself when a statement fails). Never
  // raises; does nothing once ended.
  void RollBack();
  // Neither committed nor rolled back yet.
  bool IsOpen() const { return open_; }

 private:
  Database& db_;
  RollBackFailed rollBackFailed_;
  bool open_ = false;
};

}  // namespace sqlite
