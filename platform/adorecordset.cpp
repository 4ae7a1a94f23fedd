#include "platform/adorecordset.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/adoerror.h"

namespace {

const char kSource[] = "AdoRecordset";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare ignoring ASCII case.
std::string AsciiLowered(std::string name) {
  for (char& c : name) c = AsciiLower(c);
  return name;
}

bool IsBlank(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') {
      return false;
    }
  }
  return true;
}

// A row that does not match its columns is a fault of the implementation (or
// of a test's script); caught here before a field reads past the row.
void CheckRowWidth(const std::vector<AdoCell>& row, size_t columns) {
  if (row.size() != columns) {
    throw AdoError(kAdoErrProvider,
                   "A row has " + std::to_string(row.size()) + " values for " +
                       std::to_string(columns) + " columns.",
                   kSource);
  }
}

}  // namespace

AdoRecordset::~AdoRecordset() = default;

void AdoRecordset::Open(const std::string& source, int32_t cursorType, int32_t lockType,
                        int32_t options) {
  if (open_) {
    throw AdoError(kAdoErrObjectOpen, "The recordset is already open.", kSource);
  }
  if (options != adCmdText && options != adCmdUnknown && options != adOptionUnspecified) {
    throw AdoError(
        kAdoErrFeatureNotAvailable,
        "Only SQL text commands can be opened (options " + std::to_string(options) + ").", kSource);
  }
  if (IsBlank(source)) {
    throw AdoError(kAdoErrNoCommand, "The command text is empty.", kSource);
  }
  requestedCursorType_ = cursorType == adOpenUnspecified ? cursorType_ : cursorType;
  snapshot_ = cursorLocation_ == adUseClient || requestedCursorType_ != adOpenForwardOnly;
  cursorType_ = snapshot_ ? adOpenStatic : adOpenForwardOnly;
  if (lockType != adLockUnspecified) {
    lockType_ = lockType;
  }
  columns_.clear();
  columnsByName_.clear();
  rows_.Reset(0);
  position_ = 0;
  movesMade_ = 0;
  forwardAtEnd_ = false;
  try {
    if (!Execute(source, &columns_)) {
      Finish();
      columns_.clear();
      return;
    }
    rows_.Reset(columns_.size());
    if (!snapshot_) {
      rows_.SetSpillBytes(0);  // one row at a time
    }
    if (snapshot_) {
      while (FetchRow(&rows_)) {
      }
      Finish();
    } else if (!FetchRow(&rows_)) {
      forwardAtEnd_ = true;
      Finish();
    }
  } catch (...) {
    Finish();
    columns_.clear();
    rows_.Reset(0);
    throw;
  }
  open_ = true;
  ResetChunks();
}

void AdoRecordset::Close() {
  RequireOpen();
  Abandon();
}

void AdoRecordset::Abandon() noexcept {
  Finish();
  open_ = false;
  columns_.clear();
  columnsByName_.clear();
  rows_.Reset(0);
  chunkOffsets_.clear();
}

int64_t AdoRecordset::RecordCount() const {
  RequireOpen();
  return snapshot_ ? SnapshotRecordCount(static_cast<int64_t>(rows_.RowCount())) : -1;
}

bool AdoRecordset::Eof() const {
  RequireOpen();
  return snapshot_ ? position_ >= rows_.RowCount() : forwardAtEnd_;
}

bool AdoRecordset::Bof() const {
  RequireOpen();
  return snapshot_ ? rows_.RowCount() == 0 : forwardAtEnd_ && movesMade_ == 0;
}

void AdoRecordset::MoveFirst() {
  if (Eof() && Bof()) {
    throw AdoError(kAdoErrNoCurrentRecord, "The recordset has no rows to move to.", kSource);
  }
  if (snapshot_) {
    position_ = 0;
  } else if (movesMade_ != 0) {
    throw AdoError(kAdoErrCantScrollBack, "A forward-only recordset cannot move back.", kSource);
  }
  ResetChunks();
}

void AdoRecordset::MoveNext() {
  if (Eof()) {
    throw AdoError(kAdoErrNoCurrentRecord, "The recordset is already past its last row.", kSource);
  }
  ResetChunks();
  if (snapshot_) {
    ++position_;
    return;
  }
  ++movesMade_;
  try {
    rows_.Clear();
    if (FetchRow(&rows_)) {
      return;
    }
  } catch (...) {
    rows_.Clear();
    forwardAtEnd_ = true;
    Finish();
    throw;
  }
  rows_.Clear();
  forwardAtEnd_ = true;
  Finish();
}

bool AdoRecordset::FetchRow(AdoRowStore* rows) {
  std::vector<AdoCell> row;
  if (!Fetch(&row)) {
    return false;
  }
  CheckRowWidth(row, columns_.size());
  rows->Append(row);
  return true;
}

int32_t AdoRecordset::FieldCount() const {
  RequireOpen();
  return static_cast<int32_t>(columns_.size());
}

AdoField AdoRecordset::Field(int32_t index) {
  Column(index);
  return AdoField(this, index);
}

AdoField AdoRecordset::Field(const std::string& name) {
  RequireOpen();
  // Readers by name ask for the same few names at every row: each is
  // looked up once per command.
  if (columnsByName_.empty()) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      columnsByName_.emplace(AsciiLowered(columns_[i].name), static_cast<int32_t>(i));
    }
  }
  const auto found = columnsByName_.find(AsciiLowered(name));
  if (found != columnsByName_.end()) {
    return AdoField(this, found->second);
  }
  throw AdoError(kAdoErrItemNotFound, "The recordset has no field named " + name + ".", kSource);
}

void AdoRecordset::RaiseClosed() {
  throw AdoError(kAdoErrObjectClosed, "The operation is not allowed: the recordset is closed.",
                 kSource);
}

void AdoRecordset::RaiseNoField(int32_t index) {
  throw AdoError(kAdoErrItemNotFound,
                 "The recordset has no field number " + std::to_string(index) + ".", kSource);
}

void AdoRecordset::RaiseNoCurrentRow() {
  throw AdoError(kAdoErrNoCurrentRecord, "There is no current record.", kSource);
}

AdoVariant AdoRecordset::NextChunk(int32_t index, int64_t length) {
  const size_t row = CurrentRow(index);
  const size_t column = static_cast<size_t>(index);
  int64_t& offset = chunkOffsets_[column];
  const uint16_t type = rows_.Type(row, column);
  if (type == VT_NULL) {
    return AdoVariant::Null();
  }
  if (type == VT_BSTR) {
    const std::u16string_view text = rows_.Text(row, column);
    const int64_t size = static_cast<int64_t>(text.size());
    if (offset >= size && length > 0) {
      return AdoVariant::Null();
    }
    const int64_t taken = std::min(length, size - std::min(offset, size));
    AdoVariant piece = AdoVariant::FromBstr(std::u16string(
        text.substr(static_cast<size_t>(std::min(offset, size)), static_cast<size_t>(taken))));
    offset += taken;
    return piece;
  }
  if (type == (VT_ARRAY | VT_UI1)) {
    const AdoRowStore::ByteSpan bytes = rows_.Bytes(row, column);
    const int64_t size = static_cast<int64_t>(bytes.size);
    if (offset >= size && length > 0) {
      return AdoVariant::Null();
    }
    const int64_t taken = std::min(length, size - std::min(offset, size));
    const uint8_t* begin = bytes.data + std::min(offset, size);
    AdoVariant piece = AdoVariant::FromBytes(std::vector<uint8_t>(begin, begin + taken));
    offset += taken;
    return piece;
  }
  throw AdoError(kAdoErrTypeMismatch, "GetChunk needs a text or binary value.", "AdoField");
}

void AdoRecordset::ResetChunks() { chunkOffsets_.assign(columns_.size(), 0); }
