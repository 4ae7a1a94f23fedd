#include "platform/adofield.h"

#include "platform/adoerror.h"
#include "platform/adorecordset.h"

namespace {

const char kSource[] = "AdoField";

bool IsReadable(int32_t status) { return status == adFieldOK || status == adFieldIsNull; }

int64_t WidthOf(const AdoVariant& value) {
  switch (value.Type()) {
    case VT_EMPTY:
    case VT_NULL:
      return 0;
    case VT_BSTR:
      return static_cast<int64_t>(value.Bstr().size());
    case VT_ARRAY | VT_UI1:
      return static_cast<int64_t>(value.Bytes().size());
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_DECIMAL:
      return 16;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 4;
  }
}

}  // namespace

std::string AdoField::Name() const { return recordset_->Column(index_).name; }

int32_t AdoField::Type() const { return recordset_->Column(index_).type; }

int32_t AdoField::Attributes() const { return recordset_->Column(index_).attributes; }

int32_t AdoField::Status() const {
  recordset_->Column(index_);
  if (!recordset_->HasCurrentRow()) {
    return adFieldOK;
  }
  return recordset_->CurrentCell(index_).status;
}

AdoVariant AdoField::Value() const {
  const AdoCell& cell = recordset_->CurrentCell(index_);
  if (!IsReadable(cell.status)) {
    throw AdoError(kAdoErrFieldValue,
                   "The value of field " + Name() + " could not be read (status " +
                       std::to_string(cell.status) + ").",
                   kSource);
  }
  return cell.value;
}

int64_t AdoField::ActualSize() const {
  const AdoCell& cell = recordset_->CurrentCell(index_);
  return IsReadable(cell.status) ? WidthOf(cell.value) : -1;
}

AdoVariant AdoField::GetChunk(int64_t length) {
  if ((Attributes() & adFldLong) == 0) {
    throw AdoError(kAdoErrFeatureNotAvailable,
                   "GetChunk is only for long fields; " + Name() + " is not one.", kSource);
  }
  if (length < 0) {
    throw AdoError(kAdoErrInvalidArgument, "GetChunk needs a length of 0 or more.", kSource);
  }
  const AdoCell& cell = recordset_->CurrentCell(index_);
  if (!IsReadable(cell.status)) {
    throw AdoError(kAdoErrFieldValue,
                   "The value of field " + Name() + " could not be read (status " +
                       std::to_string(cell.status) + ").",
                   kSource);
  }
  return recordset_->NextChunk(index_, length);
}
