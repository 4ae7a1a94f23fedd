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
  // (else false, and Value tells what it is); valid until the recordset
  // moves or closes.
  bool TextView(std::u16string_view* text) const;
  // The same for a text the provider handed over as plain ASCII, as its
  // bytes (which are its Windows-1252 bytes too); TextView gives the others.
  bool AsciiView(std::string_view* text) const;
  // The next length units (or bytes) of a long value, continuing where the
  // previous call on the same row stopped: VT_BSTR for text, an array of
  // bytes for binary data, VT_NULL for a null. Only for adFldLong columns.
  AdoVariant GetChunk(int64_t length);

 private:
  AdoRecordset* recordset_;
  int32_t index_;
};
