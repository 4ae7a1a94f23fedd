// The bytes of a binary field value: a heap block whose capacity moves in
// steps of 50 bytes. Allocation failure raises XException and leaves the
// buffer as it was.
#pragma once

#include <cstdint>

class XBuffer {
 public:
  XBuffer() = default;
  // A copy of length bytes (zeros when bytes is null).
  XBuffer(const void* bytes, uint32_t length);
  XBuffer(const XBuffer& other);
  ~XBuffer();

  // An empty source empties this buffer; assigning a buffer to itself
  // changes nothing.
  XBuffer& operator=(const XBuffer& other);

  // Discards the contents and makes room for length bytes for the caller to
  // fill; 0 leaves the buffer empty.
  void Alloc(uint32_t length);
  // Resizes to length bytes keeping the leading ones; the capacity is
  // recomputed when the length outgrows it or falls a whole step below it.
  void SetLength(uint32_t length);

  const unsigned char* Data() const { return data_; }
  unsigned char* Data() { return data_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  unsigned char* data_ = nullptr;  // null when empty
  uint32_t length_ = 0;
  int32_t growStep_ = 50;
  uint32_t capacity_ = 0;
};
