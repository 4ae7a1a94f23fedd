// The result of one command: rows to walk and fields to read. A static
// cursor is a snapshot (every row read at Open, the command then ended;
// beyond 8 MB the rows wait in a temporary file of the row store), so
// RecordCount is known and MoveFirst rewinds; a forward-only cursor reads
// one row at a time and reports RecordCount -1. A client cursor location
// always gives a static cursor. Made by AdoConnection::CreateRecordset; the
// navigation lives here, the implementations supply the rows.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/adoconstants.h"
#include "platform/adofield.h"
#include "platform/adorowstore.h"

class AdoRecordset {
 public:
  AdoRecordset() = default;
  AdoRecordset(const AdoRecordset&) = delete;
  AdoRecordset& operator=(const AdoRecordset&) = delete;
  virtual ~AdoRecordset();

  // Read by Open; from Open on, CursorType and LockType tell what it used.
  int32_t CursorLocation() const { return cursorLocation_; }
  void SetCursorLocation(int32_t location) { cursorLocation_ = location; }
  int32_t CursorType() const { return cursorType_; }
  void SetCursorType(int32_t type) { cursorType_ = type; }
  int32_t LockType() const { return lockType_; }

  // Runs the SQL text on the connection that made this recordset and stands
  // on the first row. Options must be adCmdText (or unspecified/unknown).
  // Raises AdoError for an empty text, an open recordset or a closed
  // connection, and with the provider's records when the command fails; the
  // recordset then stays closed. A command that returns no rows also leaves
  // it closed.
  void Open(const std::string& source, int32_t cursorType = adOpenUnspecified,
            int32_t lockType = adLockUnspecified, int32_t options = adCmdText);
  int32_t State() const { return open_ ? adStateOpen : adStateClosed; }
  // Raises AdoError when already closed.
  void Close();

  // The operations below raise AdoError (kAdoErrObjectClosed) on a closed
  // recordset.
  int64_t RecordCount() const;
  // Both true on an empty result.
  bool Eof() const;
  bool Bof() const;
  // Raises on an empty result, and on a forward-only cursor past its first row.
  void MoveFirst();
  // Raises at the end (Eof); a fetch failure of a forward-only cursor raises
  // and leaves the recordset at its end.
  void MoveNext();

  int32_t FieldCount() const;
  // Raises kAdoErrItemNotFound for an index out of range or an unknown name
  // (names compare ignoring ASCII case).
  AdoField Field(int32_t index);
  AdoField Field(const std::string& name);

 protected:
  // Runs the command; fills the columns and returns true when it returns
  // rows. Raises AdoError on failure.
  virtual bool Execute(const std::string& source, std::vector<AdoColumn>* columns) = 0;
  // Reads the next row (one cell per column); false after the last one.
  virtual bool Fetch(std::vector<AdoCell>* row) = 0;
  // The same straight into the store, one value per column (see
  // AdoRowStore::BeginRow); by default through Fetch. An implementation
  // that fills the store itself saves a copy of every value.
  virtual bool FetchRow(AdoRowStore* rows);
  // Ends the command and frees what it holds; called when a snapshot is
  // read, at the end of a forward-only walk, on failure and on Close. Must
  // be safe to call again. Implementations call it from their destructor.
  virtual void Finish() noexcept = 0;
  // The cursor type Open was asked for (before a client location made it static).
  int32_t RequestedCursorType() const { return requestedCursorType_; }
  // What a static cursor reports as RecordCount for rowCount rows.
  virtual int64_t SnapshotRecordCount(int64_t rowCount) const { return rowCount; }

  // For implementations whose link is gone under an open cursor: ends it and
  // leaves the recordset closed.
  void Abandon() noexcept;

 private:
  friend class AdoField;

  // In the header: every value read passes through these.
  void RequireOpen() const {
    if (!open_) RaiseClosed();
  }
  bool HasCurrentRow() const {
    return open_ && (snapshot_ ? position_ < rows_.RowCount() : !forwardAtEnd_);
  }
  const AdoColumn& Column(int32_t index) const {
    RequireOpen();
    if (index < 0 || static_cast<size_t>(index) >= columns_.size()) RaiseNoField(index);
    return columns_[static_cast<size_t>(index)];
  }
  // The store's row of the current record; raises without one.
  size_t CurrentRow(int32_t index) const {
    Column(index);
    if (!HasCurrentRow()) RaiseNoCurrentRow();
    return snapshot_ ? position_ : 0;
  }
  [[noreturn]] static void RaiseClosed();
  [[noreturn]] static void RaiseNoField(int32_t index);
  [[noreturn]] static void RaiseNoCurrentRow();
  AdoVariant NextChunk(int32_t index, int64_t length);
  void ResetChunks();

  int32_t cursorLocation_ = adUseServer;
  int32_t cursorType_ = adOpenForwardOnly;
  int32_t lockType_ = adLockReadOnly;
  int32_t requestedCursorType_ = adOpenForwardOnly;
  bool open_ = false;
  bool snapshot_ = false;
  std::vector<AdoColumn> columns_;
  // The first column of each name, ASCII lower case; filled at the first
  // look-up by name.
  std::unordered_map<std::string, int32_t> columnsByName_;
  // A snapshot's rows; a forward-only cursor keeps only its current row.
  AdoRowStore rows_;
  size_t position_ = 0;    // snapshot: index of the current row
  int64_t movesMade_ = 0;  // forward-only: MoveNext calls since Open
  bool forwardAtEnd_ = false;
  std::vector<int64_t> chunkOffsets_;
};
