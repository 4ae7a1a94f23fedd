// The rows a recordset holds. A value takes 16 bytes; texts, binary data
// and decimals go into one byte run shared by the values of many rows, so a
// snapshot costs little more than its data. Rows beyond a size limit in
// memory go, a run of rows at a time, to a temporary file of the store's own
// that no folder shows (it goes with the store, or with the process when it
// is killed), so a result of any size takes about the limit's memory. Values
// come out as the variants that went in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/adofield.h"

class AdoRowStore {
 public:
  // What a snapshot keeps in memory before its rows go to a file. The
  // drivers hold a whole result of their own beside it while it fills, so
  // this is what a snapshot adds to their peak.
  static constexpr size_t kDefaultSpillBytes = size_t{8} << 20;

  AdoRowStore() = default;
  ~AdoRowStore();
  AdoRowStore(const AdoRowStore&) = delete;
  AdoRowStore& operator=(const AdoRowStore&) = delete;

  // Bytes of rows held in memory before they go to the file; 0 keeps every
  // row in memory (a forward-only cursor's single row).
  void SetSpillBytes(size_t bytes) { spillBytes_ = bytes; }
  // For tests: the limit that stores made from now on start with.
  static void SetDefaultSpillBytes(size_t bytes);
  // Drops every row (and the file); rows appended from now on have this
  // many values.
  void Reset(size_t columns);
  // Drops every row, keeping the memory for the next rows.
  void Clear();
  // Raises std::bad_alloc when memory runs out; the store then holds the
  // rows before this one. Raises AdoError when the file refuses rows.
  void Append(const std::vector<AdoCell>& row);
  // The same value by value, for a reader that fills the store straight
  // from its buffers: BeginRow, AddCell or AddText once per column, EndRow;
  // CancelRow drops a row begun, as a failure in its middle must.
  void BeginRow();
  void AddCell(const AdoCell& cell);
  // A readable VT_BSTR value.
  void AddText(std::u16string_view text);
  // The same of ASCII bytes, each its own UTF-16 unit; kept as the bytes,
  // half the room, and read back as them by Ascii.
  void AddAsciiText(std::string_view ascii);
  void EndRow();
  void CancelRow();
  size_t RowCount() const { return rows_; }
  // Whether rows went to the file.
  bool Spilled() const { return !segments_.empty(); }

  // The readers below raise AdoError when the rows of the file cannot be
  // read back.
  int32_t Status(size_t row, size_t column) const { return At(row, column).status; }
  uint16_t Type(size_t row, size_t column) const { return At(row, column).type; }
  AdoVariant Value(size_t row, size_t column) const;
  // UTF-16 units of a text, bytes of binary data, the width of a fixed
  // value; 0 for empty and null.
  int64_t Width(size_t row, size_t column) const;
  // The text of a VT_BSTR value, the bytes of a VT_ARRAY | VT_UI1 value;
  // valid until a row of another part of the file is read, rows go to the
  // file, or the store is cleared.
  // A text added as ASCII is widened into a buffer of the store, valid
  // until the next such text is read.
  std::u16string_view Text(size_t row, size_t column) const;
  // The value with its status, as AdoField::Peek gives it.
  void View(size_t row, size_t column, AdoValueView* view) const;
  // The bytes of a text added as ASCII; false for any other value.
  bool Ascii(size_t row, size_t column, std::string_view* bytes) const;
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
      // text, bytes, decimal: where a 32-bit length and the bytes are, as
      // the data block's number (high half) and the offset in it
      uint64_t offset;
    };
    int32_t status;
    uint16_t type;
    uint16_t ascii;  // a VT_BSTR kept as its ASCII bytes
  };
  // Rows written to the file: their cells, then the used bytes of their
  // data blocks one after the other.
  struct Segment {
    size_t firstRow;
    int64_t fileOffset;
    size_t cellCount;
    size_t dataBytes;
    std::vector<size_t> blockStarts;  // of each data block in the bytes
  };
  struct DataBlock {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    size_t used = 0;
  };

  static constexpr size_t kCellsPerBlock = 4096;

  // In the header: every value read passes here.
  const Cell& At(size_t row, size_t column) const {
    if (row >= firstMemoryRow_) {
      const size_t index = (row - firstMemoryRow_) * columns_ + column;
      return cellBlocks_[index / kCellsPerBlock][index % kCellsPerBlock];
    }
    return FileRowCells(row)[column];
  }
  // The bytes of a cell added as ASCII.
  std::string_view AsciiBytes(size_t row, const Cell& cell) const;
  // The cells of a row of the file, read back when its segment is not.
  const Cell* FileRowCells(size_t row) const;
  // The length and bytes of a cell of the row whose cell At gave last.
  const unsigned char* DataOf(size_t row, const Cell& cell) const;
  Cell& NewCell();
  // A copy of size bytes after a 32-bit length, in the current data block.
  uint64_t CopyIn(const void* bytes, size_t size, uint32_t length);
  // Room for size bytes after a 32-bit length; the bytes are the caller's
  // to write at the pointer.
  uint64_t Reserve(size_t size, uint32_t length, unsigned char** bytes);
  static uint32_t LengthOf(const unsigned char* data);
  void Spill();
  void DropFile() noexcept;

  size_t columns_ = 0;
  size_t rows_ = 0;
  size_t spillBytes_ = 0;
  // The rows in memory: the row firstMemoryRow_ on.
  size_t firstMemoryRow_ = 0;
  // Blocks of cells, so that a large result is never copied to grow.
  std::vector<std::unique_ptr<Cell[]>> cellBlocks_;
  size_t cells_ = 0;
  // Blocks never move, so a text stays where it is while rows are added.
  std::vector<DataBlock> dataBlocks_;
  // Full-size blocks of rows gone to the file, for the next rows.
  std::vector<DataBlock> spareBlocks_;
  size_t dataBytes_ = 0;  // used in all blocks
  // Where the row begun stands, for CancelRow.
  size_t rowCells_ = 0;
  size_t rowBlocks_ = 0;
  size_t rowUsed_ = 0;
  size_t rowDataBytes_ = 0;

  int fd_ = -1;
  int64_t fileSize_ = 0;
  std::vector<Segment> segments_;
  // The segment read back last.
  mutable size_t loaded_ = SIZE_MAX;
  mutable std::vector<Cell> loadedCells_;
  mutable std::vector<unsigned char> loadedData_;
  mutable std::u16string widened_;
  // The row of the loaded segment read last: its values are read one by one.
  mutable size_t loadedRow_ = SIZE_MAX;
  mutable const Cell* loadedRowCells_ = nullptr;
};
