// The container of the program's own code: a growable array of untyped
// element pointers, unsorted or kept in the order of a comparator. It grows
// and shrinks by a fixed step. The vector owns its elements only when the
// owner asks it to delete them (DeleteAll, DeleteTriples); its destructor
// frees the array and leaves the elements alone.
#pragma once

#include <cstddef>
#include <cstdint>

class XVector {
 public:
  // Negative, zero or positive as the first element sorts before, with or
  // after the second. The new or probed element is always the first.
  using Comparator = int (*)(const void*, const void*);

  // A grow step below 1 is taken as 1. Without a comparator the vector is
  // unsorted.
  explicit XVector(int32_t growStep, Comparator comparator = nullptr);
  XVector(const XVector&) = delete;
  XVector& operator=(const XVector&) = delete;
  virtual ~XVector();

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t GrowStep() const { return growStep_; }
  // The element array, index 0 to Count() - 1; null before the first element.
  void** Elements() const;
  // The element at index, or null when index is out of range.
  void* At(int32_t index) const;

  // Adds grow-step slots. Raises XException "Failed to allocate memory." or
  // "Failed to reallocate memory." and then leaves the vector unchanged; so
  // do all the adding operations below.
  void Grow();
  // Appends; gives the element.
  void* Add(void* element);
  // Stores the element at index, moving the later ones up; an index at or
  // past the end appends (a negative one inserts at 0). Gives the element.
  void* InsertAt(void* element, int32_t index);
  // With a comparator inserts after every element that compares less than
  // or equal (so equal elements keep their insertion order); else Add.
  void* AddSorted(void* element);
  // Gives the stored element equal to this one and stores nothing, or adds
  // it sorted and gives it; a caller that gets another element back deletes
  // its own. Without a comparator the same pointer counts as equal.
  void* AddUnique(void* element);
  // The element that compares equal to the probe, or null; index (optional)
  // receives the last index probed, 0 for an empty vector or one without a
  // comparator.
  void* BinarySearch(const void* probe, int32_t* index = nullptr) const;
  // With a comparator as BinarySearch; without, looks for the same pointer
  // and index receives its position or the count when absent.
  bool Find(const void* element, int32_t* index) const;
  // Takes out the element (not deleted) and moves the later ones down; the
  // capacity shrinks by a step once a step of slots is free. An index out of
  // range does nothing.
  void RemoveAt(int32_t index);

  // Deletes the elements through their virtual destructor and empties the
  // vector. The elements must be objects of classes derived from XObject by
  // single inheritance (XString, XKeyRecord and their kin), so that each
  // stored pointer is the object's XObject pointer; null slots are skipped.
  void DeleteAll();
  // For a vector of XStringTriple elements: deletes every non-null element
  // and empties the vector. A null vector does nothing.
  static void DeleteTriples(XVector* vector);

 private:
  // Frees the array and the storage block; count and capacity become 0.
  void Release();
  // Resizes the array to the given number of slots (nothing for 0).
  void Resize(int32_t capacity);

  // The array and its size in bytes, both on the C heap.
  struct Storage {
    void** array;
    size_t bytes;
  };

  Storage* storage_ = nullptr;
  int32_t growStep_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  Comparator comparator_;
};

// The first strings of two XStringTriple elements, strcmp order of signed bytes.
int CompareXStringTriples(const void* a, const void* b);
// The keys of two XKeyRecord elements, strcmp order of signed bytes.
int CompareRecordKey(const void* a, const void* b);
