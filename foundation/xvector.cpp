/*
 * Keeps untyped pointers in a C-heap array reached through a small storage block that is created
 * on first growth. Additions go through Add or InsertAt, which grow the array before touching a
 * slot, so an exception leaves the contents as they were. With a comparator, lookups and sorted
 * additions rest on BinarySearch, which needs the array already in order; calling Add or InsertAt
 * directly can break that order.
 */
#include "foundation/xvector.h"

#include <cstdlib>
#include <cstring>

#include "foundation/xexception.h"
#include "foundation/xkeyrecord.h"
#include "foundation/xobject.h"
#include "foundation/xstring.h"
#include "foundation/xstringtriple.h"

XVector::XVector(int32_t growStep, Comparator comparator)
    : growStep_(growStep < 1 ? 1 : growStep), comparator_(comparator) {}

XVector::~XVector() { Release(); }

void** XVector::Elements() const { return storage_ ? storage_->array : nullptr; }

void* XVector::At(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return storage_->array[index];
}

void XVector::Release() {
  if (storage_) {
    std::free(storage_->array);
    std::free(storage_);
    // Clearing the pointer lets the destructor run Release again after DeleteAll has already done
    // so.
    storage_ = nullptr;
  }
  count_ = 0;
  capacity_ = 0;
}

void XVector::Resize(int32_t capacity) {
  if (!storage_) {
    storage_ = static_cast<Storage*>(std::malloc(sizeof(Storage)));
    if (!storage_) throw XException("Failed to allocate memory.", 0);
    storage_->array = nullptr;
    storage_->bytes = 0;
  }
  size_t bytes = static_cast<size_t>(capacity) * sizeof(void*);
  // Size zero is handled apart because what realloc does with it varies between C libraries.
  if (bytes == 0) {
    std::free(storage_->array);
    storage_->array = nullptr;
  } else if (!storage_->array) {
    void** array = static_cast<void**>(std::malloc(bytes));
    if (!array) throw XException("Failed to allocate memory.", 0);
    storage_->array = array;
  } else {
    // The result goes into a local first: on failure realloc leaves the old block alive, and
    // overwriting the only pointer to it would leak it.
    void** array = static_cast<void**>(std::realloc(storage_->array, bytes));
    if (!array) {
      // A refused shrink keeps the larger array, which still holds every slot.
      if (capacity < capacity_) return;
      throw XException("Failed to reallocate memory.", 0);
    }
    storage_->array = array;
  }
  storage_->bytes = bytes;
  capacity_ = capacity;
}

void XVector::Grow() {
  // Tested by subtraction, since the sum itself could overflow int32_t.
  if (capacity_ > INT32_MAX - growStep_) throw XException("Failed to reallocate memory.", 0);
  Resize(capacity_ + growStep_);
}

void* XVector::Add(void* element) {
  if (count_ == capacity_) Grow();
  storage_->array[count_++] = element;
  return element;
}

void* XVector::InsertAt(void* element, int32_t index) {
  if (index >= count_) return Add(element);
  if (index < 0) index = 0;
  if (count_ == capacity_) Grow();
  // Read only after Grow, which may move the array.
  void** array = storage_->array;
  std::memmove(array + index + 1, array + index,
               static_cast<size_t>(count_ - index) * sizeof(void*));
  array[index] = element;
  ++count_;
  return element;
}

void* XVector::BinarySearch(const void* probe, int32_t* index) const {
  if (index) *index = 0;
  if (count_ == 0 || !comparator_) return nullptr;
  void** array = storage_->array;
  int32_t lo = 0;
  int32_t hi = count_ - 1;
  int32_t mid = 0;
  while (lo <= hi) {
    mid = lo + (hi - lo) / 2;
    int c = comparator_(probe, array[mid]);
    if (c == 0) {
      if (index) *index = mid;
      return array[mid];
    }
    if (c > 0) {
      lo = mid + 1;
    } else {
      if (mid == 0) break;
      hi = mid - 1;
    }
  }
  // On a miss this is the last slot probed, not the insertion point. In 10, 20, 30 both 25 and 35
  // end at index 2, though 35 belongs at 3.
  if (index) *index = mid;
  return nullptr;
}

void* XVector::AddSorted(void* element) {
  if (!comparator_) return Add(element);
  // An empty vector may have no storage block yet, so it must leave before the array is read
  // below.
  if (count_ == 0) return InsertAt(element, 0);
  int32_t i = 0;
  // The search only gives a starting point. A hit may land anywhere in a run of equals, so the
  // walk goes to the run's end; a miss may be off to either side, so one walk goes up and another
  // down.
  bool found = BinarySearch(element, &i) != nullptr;
  void** array = storage_->array;
  if (found) {
    while (i < count_ && comparator_(element, array[i]) == 0) ++i;
    return InsertAt(element, i);
  }
  while (i < count_ && comparator_(element, array[i]) >= 0) ++i;
  if (i == count_) return Add(element);
  while (i > 0 && comparator_(element, array[i - 1]) < 0) --i;
  return InsertAt(element, i);
}

void* XVector::AddUnique(void* element) {
  int32_t index = 0;
  if (comparator_) {
    if (void* stored = BinarySearch(element, &index)) return stored;
    return AddSorted(element);
  }
  if (Find(element, &index)) return element;
  return Add(element);
}

bool XVector::Find(const void* element, int32_t* index) const {
  if (comparator_) return BinarySearch(element, index) != nullptr;
  int32_t i = 0;
  while (i < count_ && storage_->array[i] != element) ++i;
  if (index) *index = i;
  return i < count_;
}

void XVector::RemoveAt(int32_t index) {
  if (index < 0 || index >= count_) return;
  void** array = storage_->array;
  std::memmove(array + index, array + index + 1,
               static_cast<size_t>(count_ - index - 1) * sizeof(void*));
  --count_;
  // With a step of 4, going from 5 to 4 elements cuts the capacity from 8 to 4, and removing the
  // last one frees the array. A pointer taken from Elements() may be stale afterwards.
  if (count_ == capacity_ - growStep_) Resize(capacity_ - growStep_);
}

void XVector::DeleteAll() {
  for (int32_t i = 0; i < count_; ++i) {
    delete static_cast<XObject*>(storage_->array[i]);
  }
  Release();
}

void XVector::DeleteTriples(XVector* vector) {
  if (!vector) return;
  for (int32_t i = 0; i < vector->count_; ++i) {
    delete static_cast<XStringTriple*>(vector->storage_->array[i]);
  }
  vector->Release();
}

namespace {

int CompareSigned(const char* a, const char* b) {
  const signed char* x = reinterpret_cast<const signed char*>(a);
  const signed char* y = reinterpret_cast<const signed char*>(b);
  while (*x && *x == *y) ++x, ++y;
  // Bytes above 127 count as negative, so 0xE9 is -23 and sorts before "A", and even before the
  // end of a shorter string. Sorting and searching must share this rule.
  return *x - *y;
}

}  // namespace

int CompareXStringTriples(const void* a, const void* b) {
  return CompareSigned(static_cast<const XStringTriple*>(a)->first.Text(),
                       static_cast<const XStringTriple*>(b)->first.Text());
}

int CompareRecordKey(const void* a, const void* b) {
  // Keys are read anew at each comparison, so changing the key of a stored record can put the
  // vector out of order.
  return CompareSigned(static_cast<const XKeyRecord*>(a)->Key().Text(),
                       static_cast<const XKeyRecord*>(b)->Key().Text());
}
