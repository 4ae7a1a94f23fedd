// A byte-level file opened by path: read (with a 1024-byte read window),
// write-and-truncate, or write-and-append. Missing folders are created on
// an open for writing; only a regular file under the name itself opens (no
// link, pipe or device); every failure raises XException carrying the
// system error. Files
// opened for writing collect their bytes in a 64 KB write buffer, so a data
// file costs one system call per 64 KB rather than one per field.
#pragma once

#include <cstdint>

#include "foundation/xpath.h"

class XFile {
 public:
  // kFresh with kWrite: whatever has the name (a stale file, a planted
  // link) is removed first and the file is created exclusively, so nothing
  // is ever written through a link.
  enum Mode : int32_t { kRead = 1, kWrite = 2, kAppend = 4, kFresh = 8 };
  enum SeekFrom { kFromBeginning, kFromCurrent };
  static constexpr uint32_t kWindowSize = 1024;
  static constexpr uint32_t kWriteBufferSize = 64 * 1024;

  XFile();
  ~XFile();
  XFile(const XFile&) = delete;
  XFile& operator=(const XFile&) = delete;

  // Modes in use: kRead (an existing file only; nothing is created), kWrite
  // (create or truncate), kWrite | kAppend (open or create, write at the
  // end). Raises for a folder path and when the system refuses.
  void Open(const XPath& path, int32_t mode, bool withWindow = false);
  // Open(kRead) by the system's own name of the file (UTF-8), which need not
  // be Windows-1252 text, such as a path under a folder's real path; Path()
  // is then the name as Windows-1252 can show it, for messages only.
  void OpenReadUtf8(const char* utf8Path, bool withWindow = false);
  // Writes what the write buffer holds, then closes. Never fails: a writer
  // that must know its bytes reached the disk calls Finish instead.
  void Close();
  // The close of a commit: writes the write buffer, waits until the bytes
  // are on the disk and closes. Raises "Error writing to file: %s" or
  // "Error closing file: %s"; the file is closed either way.
  void Finish();
  bool IsOpen() const;

  // Straight from the system; count gets what was read. Leaves Position.
  void ReadRaw(void* buffer, uint32_t& count);
  // Through the window from Position, which advances; count gets what was
  // delivered (fewer at the end of the file).
  void Read(void* buffer, uint32_t& count);
  void StepBack();
  // The next byte without moving on; 0 at the end of the file.
  char PeekChar();
  // Takes all bytes: the first write after the open goes to the system, later
  // ones into the write buffer (or straight on when they do not fit).
  // Position advances, Size follows it. Raises "Error writing to file: %s"
  // when the system refuses, now or at the flush the bytes cause.
  void Write(const void* bytes, uint32_t count);
  // Hands the write buffer to the system. Raises as Write does; the buffered
  // bytes are dropped either way.
  void Flush();
  void WriteString(const char* text);
  void WriteString(const XString& text);
  // Tell, Seek, SeekEnd, GetSize and the reads flush the write buffer first
  // (raising as Flush does), so they see every byte written.
  // The system's file offset; raises when it cannot be had.
  uint32_t Tell();
  // The new offset (UINT32_MAX on failure, which is not raised). Position
  // stays, so a windowed Read goes back to it.
  uint32_t Seek(int64_t distance, SeekFrom from);
  void SeekEnd();
  // The size the system reports; 0 when it cannot be had.
  uint32_t GetSize();

  const XPath& Path() const { return path_; }
  uint32_t Size() const { return size_; }
  uint32_t Position() const { return position_; }
  int32_t OpenMode() const { return mode_; }
  int32_t LastError() const { return lastError_; }

 private:
  // Open, through utf8Path (the system's name) when it is not null.
  void OpenAt(const XPath& path, const char* utf8Path, int32_t mode, bool withWindow);
  // Straight to the system; raises "Error writing to file: %s".
  void WriteThrough(const void* bytes, uint32_t count);
  [[noreturn]] void RaiseWriteError(int32_t error);

  int handle_ = -1;
  XPath path_;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  int32_t mode_ = 0;
  char* window_ = nullptr;
  uint32_t windowStart_ = UINT32_MAX;
  uint32_t windowEnd_ = UINT32_MAX;
  char* buffer_ = nullptr;  // write buffer, only for files opened for writing
  uint32_t buffered_ = 0;
  bool wroteThrough_ = false;
  int32_t lastError_ = 0;
};
