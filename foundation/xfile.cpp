/*
 * Gives a system file a logical position, an optional read window and a write buffer, and raises
 * most failures as XException with the system's error kept in lastError_. position_ is where the
 * caller stands; the system's own position can run ahead of it while the window is in use and lags
 * behind it while written bytes wait in the buffer. Calls that use the system position therefore
 * flush first. A writer that must learn of late errors ends with Finish, since Close swallows
 * them.
 */
#include "foundation/xfile.h"

#include <cstdlib>
#include <cstring>

#include "foundation/xexception.h"
#include "platform/codepage.h"
#include "platform/pfile.h"

XFile::XFile() = default;

XFile::~XFile() { Close(); }

bool XFile::IsOpen() const { return handle_ >= 0; }

void XFile::Open(const XPath& path, int32_t mode, bool withWindow) {
  OpenAt(path, nullptr, mode, withWindow);
}

void XFile::OpenReadUtf8(const char* utf8Path, bool withWindow) {
  XPath shown;
  try {
    shown.Set(Utf8ToWin1252(utf8Path ? std::string(utf8Path) : std::string()).c_str());
  } catch (const XException&) {
    // Too long to show: the open reports the failure without it.
  }
  // A null path is passed on as "", because null would make OpenAt open the shown name instead.
  // The shown name serves only for messages here; the system gets the UTF-8 bytes.
  OpenAt(shown, utf8Path ? utf8Path : "", kRead, withWindow);
}

void XFile::OpenAt(const XPath& path, const char* utf8Path, int32_t mode, bool withWindow) {
  // A second open would otherwise lose the first handle.
  Close();
  // A system name is checked by the system: its shown form may be empty.
  if (utf8Path == nullptr && path.IsFolder()) {
    ThrowError(0, "Can't open non-file: %s", path.Text());
  }
  mode_ = mode;
  path_ = path;
  size_ = 0;
  position_ = 0;
  lastError_ = 0;
  if (withWindow) {
    window_ = static_cast<char*>(std::malloc(kWindowSize));
    if (!window_) {
      mode_ = 0;
      ThrowError(0, "Failed to allocate memory.");
    }
    // UINT32_MAX at both ends is an empty window that no position falls into, so the first read
    // has to fill it.
    windowStart_ = UINT32_MAX;
    windowEnd_ = UINT32_MAX;
  }
  if (mode & kWrite) {
    buffer_ = static_cast<char*>(std::malloc(kWriteBufferSize));
    if (!buffer_) {
      Close();
      ThrowError(0, "Failed to allocate memory.");
    }
    buffered_ = 0;
    wroteThrough_ = false;
  }
  // A read creates nothing: a missing folder only means a missing file.
  if (mode & kWrite) {
    try {
      path_.Parent().Create();
    } catch (...) {
      Close();
      throw;
    }
  }
  int32_t access = 0;
  if (mode & kRead) access |= kPFileRead;
  if (mode & kWrite) access |= kPFileWrite;
  // Only a mode of exactly kWrite asks for create-always; with kRead or kAppend beside it the file
  // is opened or created. kFresh, tested next, overrides either choice.
  PFileCreation creation = mode == kWrite    ? kPFileCreateAlways
                           : (mode & kWrite) ? kPFileOpenOrCreate
                                             : kPFileOpenExisting;
  if ((mode & kFresh) && (mode & kWrite)) creation = kPFileCreateFresh;
  int32_t error = 0;
  handle_ = utf8Path != nullptr ? PFileOpenUtf8(utf8Path, access, creation, &error)
                                : PFileOpen(path_.Text(), access, creation, &error);
  if (handle_ < 0) {
    Close();
    lastError_ = error;
    ThrowError(0, "Could not open file ( %d ): %s", error, path.Text());
  }
  if (mode & (kRead | kAppend)) size_ = GetSize();
  if ((mode & kAppend) && (mode & kWrite)) SeekEnd();
}

void XFile::Close() {
  if (handle_ >= 0 && buffered_ > 0) {
    try {
      Flush();
    } catch (const XException&) {
      // Closing never fails; the error stays in LastError.
    }
  }
  buffered_ = 0;
  std::free(buffer_);
  buffer_ = nullptr;
  if (handle_ >= 0) PFileClose(handle_);
  handle_ = -1;
  std::free(window_);
  window_ = nullptr;
  windowStart_ = UINT32_MAX;
  windowEnd_ = UINT32_MAX;
  mode_ = 0;
}

void XFile::Finish() {
  if (handle_ < 0) return;
  try {
    Flush();
    int32_t error = 0;
    if (!PFileSync(handle_, &error)) RaiseWriteError(error);
  } catch (...) {
    Close();
    throw;
  }
  // The handle is taken out of the object so that Close frees the buffers without closing it.
  // PFileClose is then called here, where its result can be checked.
  const int handle = handle_;
  handle_ = -1;
  Close();
  int32_t error = 0;
  if (!PFileClose(handle, &error)) {
    lastError_ = error;
    ThrowError(error, "Error closing file: %s", path_.Text());
  }
}

void XFile::ReadRaw(void* buffer, uint32_t& count) {
  if (count == 0) return;
  // Buffered writes go out first, or the system would read from a position that does not yet count
  // them.
  Flush();
  int32_t error = 0;
  if (!PFileRead(handle_, buffer, &count, &error)) {
    lastError_ = error;
    ThrowError(error, "Error reading from file: %s", path_.Text());
  }
}

// count goes in as the bytes wanted and comes back as the bytes delivered. With 10 bytes left in
// the window and 30 wanted, 10 are copied and the other 20 come from a refill; if the file holds
// just 5 more, count ends as 15.
void XFile::Read(void* buffer, uint32_t& count) {
  char* out = static_cast<char*>(buffer);
  uint32_t wanted = count;
  uint32_t delivered = 0;
  if (window_ && position_ >= windowStart_ && position_ < windowEnd_) {
    uint32_t n = windowEnd_ - position_;
    if (n > wanted) n = wanted;
    std::memcpy(out, window_ + (position_ - windowStart_), n);
    position_ += n;
    delivered = n;
  }
  uint32_t rest = wanted - delivered;
  if (rest > 0) {
    uint32_t got = rest;
    if (window_) {
      // After a refill the system stands at the window's end, which is position_ once the window
      // is used up, so a seek is needed only when the two differ.
      if (Tell() != position_) Seek(position_, kFromBeginning);
    }
    if (window_ && rest <= kWindowSize) {
      uint32_t end = position_ + kWindowSize;
      if (end > size_) end = size_;
      uint32_t fill = end > position_ ? end - position_ : 0;
      // The window is marked empty before the read, so if ReadRaw throws, no later read takes
      // half-filled bytes for file content.
      windowStart_ = position_;
      windowEnd_ = position_;
      ReadRaw(window_, fill);
      // The window covers what was read, in case the file shrank meanwhile.
      windowEnd_ = windowStart_ + fill;
      got = rest < fill ? rest : fill;
      std::memcpy(out + delivered, window_, got);
    } else {
      ReadRaw(out + delivered, got);
    }
    position_ += got;
    delivered += got;
  }
  count = delivered;
}

void XFile::StepBack() {
  // Within the window only position_ moves, and the next Read copies the byte again. The end is
  // included because position_ equals windowEnd_ after the last byte is read.
  if (window_ && position_ > windowStart_ && position_ <= windowEnd_) {
    --position_;
    return;
  }
  if (position_ == 0) return;
  uint32_t at = Seek(-1, kFromCurrent);
  if (at != UINT32_MAX) position_ = at;
}

char XFile::PeekChar() {
  char c = 0;
  uint32_t count = 1;
  Read(&c, count);
  // At the end nothing was read, so there is nothing to step back over.
  if (count == 1) StepBack();
  return c;
}

void XFile::Write(const void* bytes, uint32_t count) {
  if (count == 0) return;
  if (!buffer_ || !wroteThrough_) {
    // The first write after the open goes straight to the system, so a file
    // that takes no byte at all (a full disk) fails at its first field, as
    // the writers report it, not only when the buffer is flushed.
    WriteThrough(bytes, count);
    wroteThrough_ = true;
  } else {
    // buffered_ never exceeds kWriteBufferSize, so the subtraction cannot wrap. Data of a full
    // buffer's size or more bypasses the buffer, which is empty by then: anything waiting was
    // flushed on this line, which keeps the bytes in order.
    if (count > kWriteBufferSize - buffered_) Flush();
    if (count >= kWriteBufferSize) {
      WriteThrough(bytes, count);
    } else {
      std::memcpy(buffer_ + buffered_, bytes, count);
      buffered_ += count;
    }
  }
  position_ += count;
  if (position_ > size_) size_ = position_;
}

void XFile::Flush() {
  if (buffered_ == 0) return;
  const uint32_t count = buffered_;
  // A failed flush cannot be retried sensibly: part may have been written.
  buffered_ = 0;
  WriteThrough(buffer_, count);
}

void XFile::WriteThrough(const void* bytes, uint32_t count) {
  int32_t error = 0;
  if (!PFileWrite(handle_, bytes, count, &error)) RaiseWriteError(error);
}

void XFile::RaiseWriteError(int32_t error) {
  lastError_ = error;
  ThrowError(error, "Error writing to file: %s", path_.Text());
}

void XFile::WriteString(const char* text) {
  if (text) Write(text, static_cast<uint32_t>(std::strlen(text)));
}

void XFile::WriteString(const XString& text) {
  Write(text.Text(), static_cast<uint32_t>(text.Length()));
}

// Gives the system's position, not position_; after a window refill it can lie further on.
uint32_t XFile::Tell() {
  Flush();
  int32_t error = 0;
  int64_t at = PFileSeek(handle_, 0, kPSeekCurrent, &error);
  if (at < 0) {
    lastError_ = error;
    ThrowError(0, "Error getting file position: %s", path_.Text());
  }
  return static_cast<uint32_t>(at);
}

// Leaves position_ as it is, so the caller must store the result. Failure gives UINT32_MAX, where
// Tell would throw.
uint32_t XFile::Seek(int64_t distance, SeekFrom from) {
  Flush();
  int32_t error = 0;
  int64_t at =
      PFileSeek(handle_, distance, from == kFromBeginning ? kPSeekBegin : kPSeekCurrent, &error);
  if (at < 0) {
    lastError_ = error;
    return UINT32_MAX;
  }
  return static_cast<uint32_t>(at);
}

void XFile::SeekEnd() {
  Flush();
  int32_t error = 0;
  if (PFileSeek(handle_, 0, kPSeekEnd, &error) < 0) lastError_ = error;
}

uint32_t XFile::GetSize() {
  Flush();
  int32_t error = 0;
  int64_t size = PFileSize(handle_, &error);
  if (size < 0) {
    lastError_ = error;
    return 0;
  }
  return static_cast<uint32_t>(size);
}
