// One column of an open recordset, and what a recordset implementation
// supplies for it: the column's description and one cell per row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/adoconstants.h"
#include "platform/adovariant.h"

class AdoRecordset;

// A column as the command describes it.
struct AdoColumn {
  std::string name;        // Windows-1252
  int32_t type = adEmpty;  // an AdoDataType code
  int32_t attributes = 0;  // AdoFieldAttribute bits
};

// One value of a row, with the status the provider gave it. A status other
// than adFieldOK or adFieldIsNull means the value could not be read. Made
// from a bare value on purpose, so scripted rows read as lists of values.
struct AdoCell {
  AdoCell() = default;
  AdoCell(AdoVariant v, int32_t s = adFieldOK) : value(std::move(v)), status(s) {}

  AdoVariant value;
  int32_t status = adFieldOK;
};

// A value of the current row as the recordset keeps it, for a reader that
// converts it itself without making a variant. Only the member of its type
// is set; the text is valid until the recordset moves or closes.
struct AdoValueView {
  int32_t status = adFieldOK;
  uint16_t type = VT_EMPTY;
  int64_t signedValue = 0;     // VT_I1, VT_I2, VT_I4, VT_INT, VT_I8, VT_CY, VT_BOOL
  uint64_t unsignedValue = 0;  // VT_UI1, VT_UI2, VT_UI4, VT_UINT, VT_UI8
  double realValue = 0;        // VT_R4, VT_R8, VT_DATE
  bool ascii = false;          // a VT_BSTR of plain ASCII, its bytes in text
  std::string_view text;
};

// A field of a recordset's current row, by position. A small handle that
// reads through to its recordset, so a field fetched before MoveNext shows
// the new row; it must not outlive the recordset. Every operation raises
// AdoError when the recordset is closed; Value, ActualSize and GetChunk also
// when there is no current record.
class AdoField {
 public:
  AdoField(AdoRecordset* recordset, int32_t index) : recordset_(recordset), index_(index) {}

  std::string Name() const;
  int32_t Type() const;
  int32_t Attributes() const;
  // The status of the current row's value; adFieldOK without a current row.
  int32_t Status() const;
  // Raises AdoError (kAdoErrFieldValue) when the status says the value could
  // not be read.
  AdoVariant Value() const;
  // The length of the current value: UTF-16 units of text, bytes of binary
  // data, the width of a fixed value; 0 for a null.
  int64_t ActualSize() const;
  // The current value's text without a copy, when it is a readable VT_BSTR
  // that is not plain ASCII (else false; Peek gives the plain ASCII ones as
  // their bytes, Value tells what the rest is); valid until the recordset
  // moves or closes.
  bool TextView(std::u16string_view* text) const;
  // The current value as it is kept, whatever its status; a reader takes
  // what it can convert and asks Value (which raises for a status that
  // says the value could not be read) for the rest.
  void Peek(AdoValueView* view) const;
  // The next length units (or bytes) of a long value, continuing where the
  // previous call on the same row stopped: VT_BSTR for text, an array of
  // bytes for binary data, VT_NULL for a null. Only for adFldLong columns.
  AdoVariant GetChunk(int64_t length);

 private:
  AdoRecordset* recordset_;
  int32_t index_;
};
