/*
 * Answers questions about one column by passing them to the recordset, which holds the columns,
 * rows and position. The handle stores a pointer and an index, so its results follow the recordset
 * as it moves. Operations that deliver a converted value check the provider's status first and
 * raise when it marks the value unreadable.
 */
#include "platform/adofield.h"

#include "platform/adoerror.h"
#include "platform/adorecordset.h"

namespace {

const char kSource[] = "AdoField";

// A null counts as readable: it is a valid answer, not a failed conversion.
bool IsReadable(int32_t status) { return status == adFieldOK || status == adFieldIsNull; }

}  // namespace

std::string AdoField::Name() const { return recordset_->Column(index_).name; }

int32_t AdoField::Type() const { return recordset_->Column(index_).type; }

int32_t AdoField::Attributes() const { return recordset_->Column(index_).attributes; }

int32_t AdoField::Status() const {
  // The result is dropped; the call is there to raise on a closed recordset, which the early
  // return below would otherwise hide.
  recordset_->Column(index_);
  if (!recordset_->HasCurrentRow()) {
    return adFieldOK;
  }
  return recordset_->rows_.Status(recordset_->CurrentRow(index_), static_cast<size_t>(index_));
}

AdoVariant AdoField::Value() const {
  const size_t row = recordset_->CurrentRow(index_);
  const size_t column = static_cast<size_t>(index_);
  const int32_t status = recordset_->rows_.Status(row, column);
  if (!IsReadable(status)) {
    throw AdoError(kAdoErrFieldValue,
                   "The value of field " + Name() + " could not be read (status " +
                       std::to_string(status) + ").",
                   kSource);
  }
  return recordset_->rows_.Value(row, column);
}

int64_t AdoField::ActualSize() const {
  const size_t row = recordset_->CurrentRow(index_);
  const size_t column = static_cast<size_t>(index_);
  // An unreadable value reports -1, which keeps it apart from a null or empty one with length 0.
  return IsReadable(recordset_->rows_.Status(row, column)) ? recordset_->rows_.Width(row, column)
                                                           : -1;
}

bool AdoField::TextView(std::u16string_view* text) const {
  const size_t row = recordset_->CurrentRow(index_);
  const size_t column = static_cast<size_t>(index_);
  std::string_view ascii;
  // The type is tested before the text is touched, and on false the caller's view is left
  // unchanged.
  if (!IsReadable(recordset_->rows_.Status(row, column)) ||
      recordset_->rows_.Type(row, column) != VT_BSTR ||
      recordset_->rows_.Ascii(row, column, &ascii)) {
    return false;
  }
  *text = recordset_->rows_.Text(row, column);
  return true;
}

void AdoField::Peek(AdoValueView* view) const {
  // The status is not tested here, so the reader must check it in the view.
  recordset_->rows_.View(recordset_->CurrentRow(index_), static_cast<size_t>(index_), view);
}

AdoVariant AdoField::GetChunk(int64_t length) {
  // The checks run before NextChunk, so a refused call does not move the reading position.
  if ((Attributes() & adFldLong) == 0) {
    throw AdoError(kAdoErrFeatureNotAvailable,
                   "GetChunk is only for long fields; " + Name() + " is not one.", kSource);
  }
  if (length < 0) {
    throw AdoError(kAdoErrInvalidArgument, "GetChunk needs a length of 0 or more.", kSource);
  }
  const int32_t status =
      recordset_->rows_.Status(recordset_->CurrentRow(index_), static_cast<size_t>(index_));
  if (!IsReadable(status)) {
    throw AdoError(kAdoErrFieldValue,
                   "The value of field " + Name() + " could not be read (status " +
                       std::to_string(status) + ").",
                   kSource);
  }
  // The position belongs to the recordset, not to this handle, so two handles on the same column
  // continue one another's reading.
  return recordset_->NextChunk(index_, length);
}
