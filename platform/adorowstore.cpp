#include "platform/adorowstore.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kFirstDataBlock = 4096;
constexpr size_t kLargestDataBlock = 1 << 20;

size_t Aligned(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

}  // namespace

void AdoRowStore::Reset(size_t columns) {
  cellBlocks_.clear();
  dataBlocks_.clear();
  columns_ = columns;
  rows_ = 0;
  cells_ = 0;
}

void AdoRowStore::Clear() {
  if (cellBlocks_.size() > 1) cellBlocks_.resize(1);
  if (dataBlocks_.size() > 1) dataBlocks_.resize(1);
  if (!dataBlocks_.empty()) dataBlocks_[0].used = 0;
  rows_ = 0;
  cells_ = 0;
}

AdoRowStore::Cell& AdoRowStore::NewCell() {
  if (cells_ == cellBlocks_.size() * kCellsPerBlock) {
    cellBlocks_.push_back(std::make_unique<Cell[]>(kCellsPerBlock));
  }
  Cell& cell = cellBlocks_[cells_ / kCellsPerBlock][cells_ % kCellsPerBlock];
  ++cells_;
  return cell;
}

const unsigned char* AdoRowStore::CopyIn(const void* bytes, size_t size, uint32_t length) {
  const size_t needed = sizeof(uint32_t) + size;
  if (dataBlocks_.empty() ||
      Aligned(dataBlocks_.back().used) + needed > dataBlocks_.back().size) {
    // Blocks grow with the store, so a one-row store stays small.
    size_t blockSize = dataBlocks_.empty()
                           ? kFirstDataBlock
                           : std::min(dataBlocks_.back().size * 2, kLargestDataBlock);
    blockSize = std::max(blockSize, needed);
    DataBlock block;
    block.bytes = std::make_unique<unsigned char[]>(blockSize);
    block.size = blockSize;
    dataBlocks_.push_back(std::move(block));
  }
  DataBlock& block = dataBlocks_.back();
  unsigned char* at = block.bytes.get() + Aligned(block.used);
  block.used = Aligned(block.used) + needed;
  std::memcpy(at, &length, sizeof length);
  if (size > 0) std::memcpy(at + sizeof(uint32_t), bytes, size);
  return at;
}

uint32_t AdoRowStore::LengthOf(const unsigned char* data) {
  uint32_t length = 0;
  std::memcpy(&length, data, sizeof length);
  return length;
}

void AdoRowStore::Append(const std::vector<AdoCell>& row) {
  BeginRow();
  try {
    for (const AdoCell& cell : row) AddCell(cell);
  } catch (...) {
    CancelRow();
    throw;
  }
  EndRow();
}

void AdoRowStore::BeginRow() {
  rowCells_ = cells_;
  rowBlocks_ = dataBlocks_.size();
  rowUsed_ = dataBlocks_.empty() ? 0 : dataBlocks_.back().used;
}

void AdoRowStore::CancelRow() {
  // The rows before it stay whole.
  cells_ = rowCells_;
  cellBlocks_.resize((cells_ + kCellsPerBlock - 1) / kCellsPerBlock);
  dataBlocks_.resize(rowBlocks_);
  if (!dataBlocks_.empty()) dataBlocks_.back().used = rowUsed_;
}

void AdoRowStore::AddText(std::u16string_view text) {
  Cell& cell = NewCell();
  cell.status = adFieldOK;
  cell.type = VT_BSTR;
  // The length counts units, not bytes.
  cell.data = CopyIn(text.data(), text.size() * sizeof(char16_t),
                     static_cast<uint32_t>(text.size()));
}

void AdoRowStore::AddCell(const AdoCell& source) {
  const AdoVariant& value = source.value;
  Cell& cell = NewCell();
  cell.status = source.status;
  cell.type = value.Type();
  cell.unsignedValue = 0;
  switch (cell.type) {
    case VT_I1: cell.signedValue = value.I1(); break;
    case VT_I2: cell.signedValue = value.I2(); break;
    case VT_I4:
    case VT_INT: cell.signedValue = value.I4(); break;
    case VT_I8: cell.signedValue = value.I8(); break;
    case VT_CY: cell.signedValue = value.Cy(); break;
    case VT_ERROR: cell.signedValue = value.ErrorCode(); break;
    case VT_BOOL: cell.signedValue = value.BoolVal(); break;
    case VT_UI1: cell.unsignedValue = value.UI1(); break;
    case VT_UI2: cell.unsignedValue = value.UI2(); break;
    case VT_UI4:
    case VT_UINT: cell.unsignedValue = value.UI4(); break;
    case VT_UI8: cell.unsignedValue = value.UI8(); break;
    case VT_R4: cell.realValue = value.R4(); break;
    case VT_R8: cell.realValue = value.R8(); break;
    case VT_DATE: cell.realValue = value.Date(); break;
    case VT_DECIMAL: {
      const AdoDecimal decimal = value.Decimal();
      cell.data = CopyIn(&decimal, sizeof decimal, sizeof decimal);
      break;
    }
    case VT_BSTR: {
      const std::u16string& text = value.Bstr();
      cell.data = CopyIn(text.data(), text.size() * sizeof(char16_t),
                         static_cast<uint32_t>(text.size()));
      break;
    }
    case VT_ARRAY | VT_UI1: {
      const std::vector<uint8_t>& bytes = value.Bytes();
      cell.data = CopyIn(bytes.data(), bytes.size(), static_cast<uint32_t>(bytes.size()));
      break;
    }
    default:
      break;
  }
}

AdoVariant AdoRowStore::Value(size_t row, size_t column) const {
  const Cell& cell = At(row, column);
  switch (cell.type) {
    case VT_NULL: return AdoVariant::Null();
    case VT_I1: return AdoVariant::FromI1(static_cast<int8_t>(cell.signedValue));
    case VT_I2: return AdoVariant::FromI2(static_cast<int16_t>(cell.signedValue));
    case VT_I4: return AdoVariant::FromI4(static_cast<int32_t>(cell.signedValue));
    case VT_INT: return AdoVariant::FromInt(static_cast<int32_t>(cell.signedValue));
    case VT_I8: return AdoVariant::FromI8(cell.signedValue);
    case VT_CY: return AdoVariant::FromCy(cell.signedValue);
    case VT_ERROR: return AdoVariant::FromError(static_cast<int32_t>(cell.signedValue));
    case VT_BOOL: return AdoVariant::FromBool(cell.signedValue != 0);
    case VT_UI1: return AdoVariant::FromUI1(static_cast<uint8_t>(cell.unsignedValue));
    case VT_UI2: return AdoVariant::FromUI2(static_cast<uint16_t>(cell.unsignedValue));
    case VT_UI4: return AdoVariant::FromUI4(static_cast<uint32_t>(cell.unsignedValue));
    case VT_UINT: return AdoVariant::FromUInt(static_cast<uint32_t>(cell.unsignedValue));
    case VT_UI8: return AdoVariant::FromUI8(cell.unsignedValue);
    case VT_R4: return AdoVariant::FromR4(static_cast<float>(cell.realValue));
    case VT_R8: return AdoVariant::FromR8(cell.realValue);
    case VT_DATE: return AdoVariant::FromDate(cell.realValue);
    case VT_DECIMAL: {
      AdoDecimal decimal;
      std::memcpy(&decimal, cell.data + sizeof(uint32_t), sizeof decimal);
      return AdoVariant::FromDecimal(decimal);
    }
    case VT_BSTR: {
      const std::u16string_view text = Text(row, column);
      return AdoVariant::FromBstr(std::u16string(text));
    }
    case VT_ARRAY | VT_UI1: {
      const ByteSpan bytes = Bytes(row, column);
      return AdoVariant::FromBytes(std::vector<uint8_t>(bytes.data, bytes.data + bytes.size));
    }
    default:
      return AdoVariant();
  }
}

int64_t AdoRowStore::Width(size_t row, size_t column) const {
  const Cell& cell = At(row, column);
  switch (cell.type) {
    case VT_EMPTY:
    case VT_NULL:
      return 0;
    case VT_BSTR:
    case VT_ARRAY | VT_UI1:
      return LengthOf(cell.data);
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

std::u16string_view AdoRowStore::Text(size_t row, size_t column) const {
  const Cell& cell = At(row, column);
  return std::u16string_view(reinterpret_cast<const char16_t*>(cell.data + sizeof(uint32_t)),
                             LengthOf(cell.data));
}

AdoRowStore::ByteSpan AdoRowStore::Bytes(size_t row, size_t column) const {
  const Cell& cell = At(row, column);
  return ByteSpan{cell.data + sizeof(uint32_t), LengthOf(cell.data)};
}
