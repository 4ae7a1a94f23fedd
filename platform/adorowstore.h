// The rows a recordset holds. A value takes 16 bytes; texts, binary data
// and decimals go into blocks shared by all values of the store, so a
// snapshot of many rows costs little more than its data and one allocation
// per block rather than per value. Values come out as the variants that
// went in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/adofield.h"

class AdoRowStore {
 public:
  // Drops every row; rows appended from now on have this many values.
  void Reset(size_t columns);
  // Drops every row, keeping the first blocks for the next rows.
  void Clear();
  // Raises std::bad_alloc when memory runs out; the store then holds the
  // rows before this one.
  void Append(const std::vector<AdoCell>& row);
  // The same value by value, for a reader that fills the store straight
  // from its buffers: BeginRow, AddCell or AddText once per column, EndRow;
  // CancelRow drops a row begun, as a failure in its middle must.
  void BeginRow();
  void AddCell(const AdoCell& cell);
  // A readable VT_BSTR value.
  void AddText(std::u16string_view text);
  void EndRow() { ++rows_; }
  void CancelRow();
  size_t RowCount() const { return rows_; }

  int32_t Status(size_t row, size_t column) const { return At(row, column).status; }
  uint16_t Type(size_t row, size_t column) const { return At(row, column).type; }
  AdoVariant Value(size_t row, size_t column) const;
  // UTF-16 units of a text, bytes of binary data, the width of a fixed
  // value; 0 for empty and null.
  int64_t Width(size_t row, size_t column) const;
  // The text of a VT_BSTR value, the bytes of a VT_ARRAY | VT_UI1 value;
  // valid until the store is cleared.
  std::u16string_view Text(size_t row, size_t column) const;
  struct ByteSpan {
    const uint8_t* data;
    size_t size;
  };
  ByteSpan Bytes(size_t row, size_t column) const;

 private:
  struct Cell {
    union {
      int64_t signedValue;
      uint64_t unsignedValue;
      double realValue;
      const unsigned char* data;  // text, bytes, decimal: after a 32-bit length
    };
    int32_t status;
    uint16_t type;
  };
  static constexpr size_t kCellsPerBlock = 4096;

  const Cell& At(size_t row, size_t column) const {
    const size_t index = row * columns_ + column;
    return cellBlocks_[index / kCellsPerBlock][index % kCellsPerBlock];
  }
  Cell& NewCell();
  // A copy of size bytes after a 32-bit length, in the current data block.
  const unsigned char* CopyIn(const void* bytes, size_t size, uint32_t length);
  static uint32_t LengthOf(const unsigned char* data);

  size_t columns_ = 0;
  size_t rows_ = 0;
  size_t cells_ = 0;
  // Where the row begun stands, for CancelRow.
  size_t rowCells_ = 0;
  size_t rowBlocks_ = 0;
  size_t rowUsed_ = 0;
  std::vector<std::unique_ptr<Cell[]>> cellBlocks_;
  struct DataBlock {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    size_t used = 0;
  };
  std::vector<DataBlock> dataBlocks_;
};
