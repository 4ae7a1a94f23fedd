/*
 * Keeps rows of variants as fixed-size cells, with texts, binary data and decimals in separate
 * data blocks, and moves full batches of rows to a temporary file. A row enters between BeginRow
 * and EndRow; EndRow compares the memory in use with the limit and lets Spill write everything
 * held in memory as one segment. Readers go through At, which finds the cell in memory or has
 * FileRowCells load the row's segment, and then through DataOf when the value lies outside its
 * cell. The loaded segment and the widening buffer are shared state that const readers change, so
 * two threads must not read one store at the same time.
 */
#include "platform/adorowstore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/adoerror.h"

namespace {

const char kSource[] = "AdoRowStore";

// Atomic because stores on different threads may read it in Reset while another thread sets it.
std::atomic<size_t> gDefaultSpillBytes{AdoRowStore::kDefaultSpillBytes};

constexpr size_t kFirstDataBlock = 4096;
constexpr size_t kLargestDataBlock = 1 << 20;

// Rounds up to the next multiple of four: 5 becomes 8, and 8 stays 8. Within its block each length
// therefore starts on a four-byte boundary, and the UTF-16 units behind it on an even offset.
size_t Aligned(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

// The error comes in as a value, taken from errno before the string building here can change it.
[[noreturn]] void FileFailure(const char* what, int error) {
  throw AdoError(kAdoErrProvider,
                 std::string("The rows of a large result could not be ") + what +
                     " their temporary file (" + std::strerror(error) + ").",
                 kSource);
}

// A file of the process alone, without a name in any folder: the system
// frees it when it is closed, also when the process is killed.
int OpenAnonymousFile() {
  // Only an absolute path counts; an unset, empty or relative TMPDIR falls back to /tmp.
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
  // O_TMPFILE takes the folder itself as the path and needs a writable access mode. Any failure
  // here, whatever its cause, leads to the named file below, and only a failure there is reported.
  int fd = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    return fd;
  }
  // A file system without unnamed files: a fresh name, gone at once.
  std::string name = path + "/.~rows-XXXXXX";
  // mkostemp writes the chosen letters over the six X's, so it needs the string's own buffer.
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    FileFailure("written to", errno);
  }
  // The open descriptor keeps the data reachable after the name is gone.
  unlink(name.c_str());
  return fd;
}

// All size bytes at offset through pread or pwrite, going on where a short
// call stopped; what names the direction in the failure.
template <typename Byte, typename Call>
void Transfer(Call call, int fd, Byte* bytes, size_t size, int64_t offset, const char* what,
              int endError) {
  // Each round moves pointer, size and offset together: if 60 of 100 bytes at offset 4096 are
  // done, the next call asks for 40 at 4156. A size of 0 makes no call, so an empty buffer may
  // come with a null pointer.
  while (size > 0) {
    const ssize_t done = call(fd, bytes, size, offset);
    // A signal came before any byte was moved, so the same call is repeated.
    if (done < 0 && errno == EINTR) {
      continue;
    }
    // A result of 0 does not set errno, so the caller supplies the error to show: ENOSPC for a
    // write without progress, EIO for a file that ends too early.
    if (done <= 0) {
      FileFailure(what, done < 0 ? errno : endError);
    }
    bytes += done;
    size -= static_cast<size_t>(done);
    offset += done;
  }
}

void WriteAll(int fd, const void* bytes, size_t size, int64_t offset) {
  Transfer(pwrite, fd, static_cast<const char*>(bytes), size, offset, "written to", ENOSPC);
}

void ReadAll(int fd, void* bytes, size_t size, int64_t offset) {
  Transfer(pread, fd, static_cast<char*>(bytes), size, offset, "read back from", EIO);
}

}  // namespace

AdoRowStore::~AdoRowStore() { DropFile(); }

// A store takes this limit over in Reset, not when it is constructed, so a store already filled
// keeps its old one until its next Reset.
void AdoRowStore::SetDefaultSpillBytes(size_t bytes) { gDefaultSpillBytes = bytes; }

// Leaves the state of a store that never spilled, so it may run repeatedly and without a file.
// Both loaded markers must go, or a later row with the same number would be answered from the old
// segment.
void AdoRowStore::DropFile() noexcept {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  fileSize_ = 0;
  segments_.clear();
  loaded_ = SIZE_MAX;
  loadedRow_ = SIZE_MAX;
  // Assigning a new vector gives the memory back; clear() would keep the capacity of a whole
  // segment.
  loadedCells_ = std::vector<Cell>();
  loadedData_ = std::vector<unsigned char>();
}

// Must come before the first row, since columns_ is what At uses to find a row's cells.
void AdoRowStore::Reset(size_t columns) {
  DropFile();
  cellBlocks_.clear();
  cells_ = 0;
  dataBlocks_.clear();
  spareBlocks_.clear();
  dataBytes_ = 0;
  columns_ = columns;
  rows_ = 0;
  firstMemoryRow_ = 0;
  // This overwrites the store's own limit, so SetSpillBytes has an effect only when called after
  // Reset.
  spillBytes_ = gDefaultSpillBytes;
}

// Keeps the column count, the limit and the first block of each kind, so a store refilled with one
// small row after another need not allocate blocks each time.
void AdoRowStore::Clear() {
  DropFile();
  if (cellBlocks_.size() > 1) cellBlocks_.resize(1);
  cells_ = 0;
  if (dataBlocks_.size() > 1) dataBlocks_.resize(1);
  if (!dataBlocks_.empty()) dataBlocks_[0].used = 0;
  spareBlocks_.clear();
  dataBytes_ = 0;
  rows_ = 0;
  firstMemoryRow_ = 0;
}

// Cells lie row after row without gaps: cell 5000 is entry 904 of block 1. A block reused after
// Clear or Spill still holds old cells, so the caller must set every field.
AdoRowStore::Cell& AdoRowStore::NewCell() {
  if (cells_ == cellBlocks_.size() * kCellsPerBlock) {
    cellBlocks_.push_back(std::make_unique<Cell[]>(kCellsPerBlock));
  }
  Cell& cell = cellBlocks_[cells_ / kCellsPerBlock][cells_ % kCellsPerBlock];
  ++cells_;
  return cell;
}

// Places a value in the last data block or opens a new one; what was left free in the old block
// stays unused. With 13 bytes used and 5 to store, the length goes to offset 16, the bytes to 20,
// and used becomes 25. The result packs block number and offset: block 2, offset 16 gives (2 <<
// 32) | 16.
uint64_t AdoRowStore::Reserve(size_t size, uint32_t length, unsigned char** bytes) {
  const size_t needed = sizeof(uint32_t) + size;
  if (dataBlocks_.empty() || Aligned(dataBlocks_.back().used) + needed > dataBlocks_.back().size) {
    // Blocks grow with the store, so a one-row store stays small.
    size_t blockSize = dataBlocks_.empty()
                           ? kFirstDataBlock
                           : std::min(dataBlocks_.back().size * 2, kLargestDataBlock);
    // A value larger than the planned block gets one of exactly its size; the next block is then
    // again at most kLargestDataBlock.
    blockSize = std::max(blockSize, needed);
    DataBlock block;
    // Spares all have kLargestDataBlock bytes, so looking at the last one is enough. One is taken
    // even where a small first block would do.
    if (!spareBlocks_.empty() && spareBlocks_.back().size >= blockSize) {
      block = std::move(spareBlocks_.back());
      spareBlocks_.pop_back();
      block.used = 0;
    } else {
      block.bytes = std::make_unique<unsigned char[]>(blockSize);
      block.size = blockSize;
    }
    dataBlocks_.push_back(std::move(block));
  }
  DataBlock& block = dataBlocks_.back();
  const size_t at = Aligned(block.used);
  // Counts the padding too: in the example above 12 bytes are added, 3 of padding, 4 of length and
  // 5 of data.
  dataBytes_ += at + needed - block.used;
  block.used = at + needed;
  std::memcpy(block.bytes.get() + at, &length, sizeof length);
  *bytes = block.bytes.get() + at + sizeof(uint32_t);
  return (static_cast<uint64_t>(dataBlocks_.size() - 1) << 32) | at;
}

uint64_t AdoRowStore::CopyIn(const void* bytes, size_t size, uint32_t length) {
  unsigned char* at = nullptr;
  const uint64_t offset = Reserve(size, length, &at);
  if (size > 0) std::memcpy(at, bytes, size);
  return offset;
}

// Copied out rather than read through a cast pointer, so the address need not be aligned.
uint32_t AdoRowStore::LengthOf(const unsigned char* data) {
  uint32_t length = 0;
  std::memcpy(&length, data, sizeof length);
  return length;
}

// The row must have as many values as Reset was given, or At would find the cells of later rows in
// the wrong place.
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

// Remembers the ends of the cells and of the last data block. That is enough to undo a row,
// because adding values only appends and never touches earlier blocks.
void AdoRowStore::BeginRow() {
  rowCells_ = cells_;
  rowBlocks_ = dataBlocks_.size();
  rowUsed_ = dataBlocks_.empty() ? 0 : dataBlocks_.back().used;
  rowDataBytes_ = dataBytes_;
}

void AdoRowStore::CancelRow() {
  // The rows before it stay whole.
  cells_ = rowCells_;
  // Rounds up to whole blocks: 4096 cells keep one block, 4097 keep two.
  cellBlocks_.resize((cells_ + kCellsPerBlock - 1) / kCellsPerBlock);
  dataBlocks_.resize(rowBlocks_);
  // The row may have begun in this block before opening others, so its fill level goes back as
  // well.
  if (!dataBlocks_.empty()) dataBlocks_.back().used = rowUsed_;
  dataBytes_ = rowDataBytes_;
}

// The row is counted first because Spill takes rows_ as the first row of the next batch. With
// three columns and no outside data a row takes 48 bytes, so at a limit of 8 MiB row number 174763
// is the one that triggers the spill.
void AdoRowStore::EndRow() {
  ++rows_;
  if (spillBytes_ > 0 && cells_ * sizeof(Cell) + dataBytes_ > spillBytes_) {
    try {
      Spill();
    } catch (...) {
      // The row stays out, as one that failed in its middle.
      --rows_;
      CancelRow();
      throw;
    }
  }
}

// Writes the rows in memory to the file as one segment and frees their room.
void AdoRowStore::Spill() {
  if (fd_ < 0) {
    fd_ = OpenAnonymousFile();
  }
  Segment segment;
  segment.firstRow = firstMemoryRow_;
  segment.fileOffset = fileSize_;
  segment.cellCount = cells_;
  // fileSize_ moves on only after all writes succeed. After a failed write the rows are still in
  // memory, and the next attempt writes over the same place in the file.
  int64_t at = fileSize_;
  // The last block is written only as far as it is filled: 5000 cells go out as 4096 and then 904.
  for (size_t first = 0; first < cells_; first += kCellsPerBlock) {
    const size_t count = std::min(kCellsPerBlock, cells_ - first);
    WriteAll(fd_, cellBlocks_[first / kCellsPerBlock].get(), count * sizeof(Cell), at);
    at += static_cast<int64_t>(count * sizeof(Cell));
  }
  size_t start = 0;
  for (const DataBlock& block : dataBlocks_) {
    // Cells keep their block number and offset in the file, so the start of each block is noted:
    // blocks with 4096 and 8000 used bytes start at 0 and 4096, and a third at 12096.
    segment.blockStarts.push_back(start);
    WriteAll(fd_, block.bytes.get(), block.used, at);
    at += static_cast<int64_t>(block.used);
    start += block.used;
  }
  segment.dataBytes = start;
  segments_.push_back(std::move(segment));
  fileSize_ = at;
  firstMemoryRow_ = rows_;
  // The blocks serve the next rows, which a large result spills again and
  // again: memory holds the limit's worth either way, and blocks made anew
  // would be cleared and faulted in anew. A long value's block and the small
  // first ones go.
  cells_ = 0;
  for (DataBlock& block : dataBlocks_) {
    // Only blocks of this one size are kept, which is what lets Reserve check just the last spare.
    if (block.size != kLargestDataBlock) continue;
    block.used = 0;
    spareBlocks_.push_back(std::move(block));
  }
  dataBlocks_.clear();
  dataBytes_ = 0;
}

// Expects a row below firstMemoryRow_. The returned pointer holds until another segment is loaded
// or the file is dropped.
const AdoRowStore::Cell* AdoRowStore::FileRowCells(size_t row) const {
  if (loaded_ != SIZE_MAX && row == loadedRow_) {
    return loadedRowCells_;
  }
  // Rows are read in order, mostly from the segment read last.
  size_t index = loaded_;
  if (index == SIZE_MAX || row < segments_[index].firstRow ||
      (index + 1 < segments_.size() && row >= segments_[index + 1].firstRow)) {
    // The segment that holds the row: the last that starts at or before it.
    const auto after =
        std::upper_bound(segments_.begin(), segments_.end(), row,
                         [](size_t r, const Segment& segment) { return r < segment.firstRow; });
    // With segments starting at rows 0, 100 and 250, row 100 makes upper_bound stop at 250, and
    // one step back gives segment 1. The first segment starts at row 0, so there is always one to
    // step back to.
    index = static_cast<size_t>(after - segments_.begin()) - 1;
  }
  const Segment& segment = segments_[index];
  if (loaded_ != index) {
    // Cleared before the buffers change: if a read fails halfway, the next call loads the segment
    // again instead of using mixed contents.
    loaded_ = SIZE_MAX;
    loadedCells_.resize(segment.cellCount);
    loadedData_.resize(segment.dataBytes);
    ReadAll(fd_, loadedCells_.data(), segment.cellCount * sizeof(Cell), segment.fileOffset);
    ReadAll(fd_, loadedData_.data(), segment.dataBytes,
            segment.fileOffset + static_cast<int64_t>(segment.cellCount * sizeof(Cell)));
    loaded_ = index;
  }
  loadedRow_ = row;
  loadedRowCells_ = loadedCells_.data() + (row - segment.firstRow) * columns_;
  return loadedRowCells_;
}

// For a row in the file this relies on loaded_ being that row's segment, so At must have been
// called for the row just before. An offset of 16 in block 1, with that block starting at 4096, is
// found at byte 4112 of the loaded data.
const unsigned char* AdoRowStore::DataOf(size_t row, const Cell& cell) const {
  const size_t block = static_cast<size_t>(cell.offset >> 32);
  const size_t offset = static_cast<size_t>(cell.offset & 0xFFFFFFFFu);
  if (row >= firstMemoryRow_) {
    return dataBlocks_[block].bytes.get() + offset;
  }
  return loadedData_.data() + segments_[loaded_].blockStarts[block] + offset;
}

// The cell is counted before its text is copied. If the copy throws, the row holds an unfinished
// cell, and the caller has to call CancelRow.
void AdoRowStore::AddText(std::u16string_view text) {
  Cell& cell = NewCell();
  cell.status = adFieldOK;
  cell.type = VT_BSTR;
  cell.ascii = 0;
  // The length counts units, not bytes.
  cell.offset =
      CopyIn(text.data(), text.size() * sizeof(char16_t), static_cast<uint32_t>(text.size()));
}

// One byte stands for one UTF-16 unit, so the stored length is right for Width in either form. The
// caller must pass ASCII only, since Text widens byte by byte.
void AdoRowStore::AddAsciiText(std::string_view ascii) {
  Cell& cell = NewCell();
  cell.status = adFieldOK;
  cell.type = VT_BSTR;
  cell.ascii = 1;
  cell.offset = CopyIn(ascii.data(), ascii.size(), static_cast<uint32_t>(ascii.size()));
}

// Fills a local cell and appends it last, so a failed copy leaves no half-set cell. Signed,
// unsigned and floating types are each widened to the 8-byte member that Value later narrows again
// without loss.
void AdoRowStore::AddCell(const AdoCell& source) {
  const AdoVariant& value = source.value;
  Cell cell;
  cell.status = source.status;
  cell.type = value.Type();
  cell.ascii = 0;
  cell.unsignedValue = 0;
  switch (cell.type) {
    case VT_I1:
      cell.signedValue = value.I1();
      break;
    case VT_I2:
      cell.signedValue = value.I2();
      break;
    case VT_I4:
    case VT_INT:
      cell.signedValue = value.I4();
      break;
    case VT_I8:
      cell.signedValue = value.I8();
      break;
    case VT_CY:
      cell.signedValue = value.Cy();
      break;
    case VT_ERROR:
      cell.signedValue = value.ErrorCode();
      break;
    case VT_BOOL:
      cell.signedValue = value.BoolVal();
      break;
    case VT_UI1:
      cell.unsignedValue = value.UI1();
      break;
    case VT_UI2:
      cell.unsignedValue = value.UI2();
      break;
    case VT_UI4:
    case VT_UINT:
      cell.unsignedValue = value.UI4();
      break;
    case VT_UI8:
      cell.unsignedValue = value.UI8();
      break;
    case VT_R4:
      cell.realValue = value.R4();
      break;
    case VT_R8:
      cell.realValue = value.R8();
      break;
    case VT_DATE:
      cell.realValue = value.Date();
      break;
    case VT_DECIMAL: {
      const AdoDecimal decimal = value.Decimal();
      // A decimal does not fit the 8-byte payload, so its object bytes go to the data block and
      // Value copies them back.
      cell.offset = CopyIn(&decimal, sizeof decimal, sizeof decimal);
      break;
    }
    case VT_BSTR: {
      const std::u16string& text = value.Bstr();
      cell.offset =
          CopyIn(text.data(), text.size() * sizeof(char16_t), static_cast<uint32_t>(text.size()));
      break;
    }
    case VT_ARRAY | VT_UI1: {
      const std::vector<uint8_t>& bytes = value.Bytes();
      cell.offset = CopyIn(bytes.data(), bytes.size(), static_cast<uint32_t>(bytes.size()));
      break;
    }
    // Empty and null need no payload; their type and status say everything.
    default:
      break;
  }
  NewCell() = cell;
}

// The row stays the loaded one between the calls made here, so the second lookup inside Text or
// Bytes is cheap and does not read the file again.
AdoVariant AdoRowStore::Value(size_t row, size_t column) const {
  const Cell& cell = At(row, column);
  switch (cell.type) {
    case VT_NULL:
      return AdoVariant::Null();
    case VT_I1:
      return AdoVariant::FromI1(static_cast<int8_t>(cell.signedValue));
    case VT_I2:
      return AdoVariant::FromI2(static_cast<int16_t>(cell.signedValue));
    case VT_I4:
      return AdoVariant::FromI4(static_cast<int32_t>(cell.signedValue));
    case VT_INT:
      return AdoVariant::FromInt(static_cast<int32_t>(cell.signedValue));
    case VT_I8:
      return AdoVariant::FromI8(cell.signedValue);
    case VT_CY:
      return AdoVariant::FromCy(cell.signedValue);
    case VT_ERROR:
      return AdoVariant::FromError(static_cast<int32_t>(cell.signedValue));
    case VT_BOOL:
      return AdoVariant::FromBool(cell.signedValue != 0);
    case VT_UI1:
      return AdoVariant::FromUI1(static_cast<uint8_t>(cell.unsignedValue));
    case VT_UI2:
      return AdoVariant::FromUI2(static_cast<uint16_t>(cell.unsignedValue));
    case VT_UI4:
      return AdoVariant::FromUI4(static_cast<uint32_t>(cell.unsignedValue));
    case VT_UINT:
      return AdoVariant::FromUInt(static_cast<uint32_t>(cell.unsignedValue));
    case VT_UI8:
      return AdoVariant::FromUI8(cell.unsignedValue);
    case VT_R4:
      // The float was stored as a double, which holds every float exactly, so the cast gives back
      // the same value.
      return AdoVariant::FromR4(static_cast<float>(cell.realValue));
    case VT_R8:
      return AdoVariant::FromR8(cell.realValue);
    case VT_DATE:
      return AdoVariant::FromDate(cell.realValue);
    case VT_DECIMAL: {
      AdoDecimal decimal;
      std::memcpy(&decimal, DataOf(row, cell) + sizeof(uint32_t), sizeof decimal);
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
      // The stored length is already in the right measure: units for a text, so a four-letter
      // UTF-16 word gives 4 and not 8, and bytes for binary data.
      return LengthOf(DataOf(row, cell));
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_DECIMAL:
      // Fixed, unlike the texts and bytes above, so the data block is not consulted.
      return 16;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    // The 32-bit integers, VT_ERROR and VT_R4 end here.
    default:
      return 4;
  }
}

std::u16string_view AdoRowStore::Text(size_t row, size_t column) const {
  const Cell& cell = At(row, column);
  const unsigned char* data = DataOf(row, cell);
  if (cell.ascii != 0) {
    const unsigned char* bytes = data + sizeof(uint32_t);
    // Each unsigned byte becomes one char16_t. The buffer is shared by all such reads, so a caller
    // that needs two of these texts at once must copy the first.
    widened_.assign(bytes, bytes + LengthOf(data));
    return widened_;
  }
  return std::u16string_view(reinterpret_cast<const char16_t*>(data + sizeof(uint32_t)),
                             LengthOf(data));
}

bool AdoRowStore::Ascii(size_t row, size_t column, std::string_view* bytes) const {
  const Cell& cell = At(row, column);
  if (cell.type != VT_BSTR || cell.ascii == 0) {
    return false;
  }
  *bytes = AsciiBytes(row, cell);
  return true;
}

std::string_view AdoRowStore::AsciiBytes(size_t row, const Cell& cell) const {
  const unsigned char* data = DataOf(row, cell);
  return std::string_view(reinterpret_cast<const char*>(data + sizeof(uint32_t)), LengthOf(data));
}

// Copies no text: an ASCII text is handed out as a pointer into the store. For a UTF-16 text,
// binary data, a decimal or an error code only status and type are filled in, and the payload has
// to be fetched through the other readers.
void AdoRowStore::View(size_t row, size_t column, AdoValueView* view) const {
  const Cell& cell = At(row, column);
  view->status = cell.status;
  view->type = cell.type;
  // Reset each time because the caller may pass the same view for many values.
  view->ascii = false;
  switch (cell.type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_CY:
    case VT_BOOL:
      view->signedValue = cell.signedValue;
      break;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8:
      view->unsignedValue = cell.unsignedValue;
      break;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      view->realValue = cell.realValue;
      break;
    case VT_BSTR:
      if (cell.ascii != 0) {
        view->ascii = true;
        view->text = AsciiBytes(row, cell);
      }
      break;
    default:
      break;
  }
}

// Only for cells whose value lies in a data block; for a number, the payload would be misread as a
// block and offset.
AdoRowStore::ByteSpan AdoRowStore::Bytes(size_t row, size_t column) const {
  const unsigned char* data = DataOf(row, At(row, column));
  return ByteSpan{data + sizeof(uint32_t), LengthOf(data)};
}
