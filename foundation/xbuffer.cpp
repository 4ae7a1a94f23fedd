/*
 * Keeps bytes in a heap block whose capacity is a multiple of the growth step. Construction from
 * bytes and resizing go through SetLength, which keeps the leading bytes, while copying goes
 * through Alloc, which starts a fresh block. Both update the members after the allocation has
 * succeeded, and a null block goes with zero length and capacity.
 */
#include "foundation/xbuffer.h"

#include <cstdlib>
#include <cstring>

#include "foundation/xexception.h"

namespace {

// length rounded up to a multiple of the step; raises when that does not fit.
uint32_t RoundUp(uint32_t length, int32_t step, const char* failure) {
  // The sum needs 64 bits because it can pass the 32-bit range: 70 with step 50 gives 119 / 50 = 2
  // steps, so 100, while 4294967295 would need 4294967300 and raises.
  uint64_t steps = (static_cast<uint64_t>(length) + static_cast<uint64_t>(step) - 1) /
                   static_cast<uint64_t>(step);
  uint64_t capacity = steps * static_cast<uint64_t>(step);
  if (capacity > UINT32_MAX) throw XException(failure, 0);
  return static_cast<uint32_t>(capacity);
}

}  // namespace

XBuffer::XBuffer(const void* bytes, uint32_t length) {
  SetLength(length);
  if (length == 0) return;
  if (bytes) {
    std::memcpy(data_, bytes, length);
  } else {
    std::memset(data_, 0, length);
  }
}

XBuffer::XBuffer(const XBuffer& other) { *this = other; }

XBuffer::~XBuffer() {
  std::free(data_);
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

XBuffer& XBuffer::operator=(const XBuffer& other) {
  if (&other == this) return *this;
  if (!other.data_) {
    Alloc(0);
    return *this;
  }
  Alloc(other.length_);
  std::memcpy(data_, other.data_, other.length_);
  return *this;
}

void XBuffer::Alloc(uint32_t length) {
  unsigned char* data = nullptr;
  uint32_t capacity = 0;
  if (length > 0) {
    capacity = RoundUp(length, growStep_, "Failed to allocate memory.");
    data = static_cast<unsigned char*>(std::malloc(capacity));
    if (!data) throw XException("Failed to allocate memory.", 0);
  }
  std::free(data_);
  data_ = data;
  length_ = length;
  capacity_ = capacity;
}

void XBuffer::SetLength(uint32_t length) {
  const uint32_t step = static_cast<uint32_t>(growStep_);
  uint32_t capacity = capacity_;
  // Testing capacity_ >= step first keeps the unsigned subtraction from wrapping. From capacity
  // 100, length 51 keeps the block and length 50 shrinks it to 50.
  if (length > capacity_ || (capacity_ >= step && length <= capacity_ - step)) {
    capacity = RoundUp(length, growStep_, "Failed to reallocate memory.");
  }
  if (capacity != capacity_) {
    if (capacity == 0) {
      std::free(data_);
      data_ = nullptr;
    } else {
      void* resized = std::realloc(data_, capacity);
      if (!resized) throw XException("Failed to reallocate memory.", 0);
      data_ = static_cast<unsigned char*>(resized);
    }
    capacity_ = capacity;
  }
  length_ = length;
}
