/*
 * Pins down the behaviour of a growable array of untyped pointers and of a byte buffer, with short
 * checks of a string triple. The array does not know its element type, so the tests cast what they
 * read back; a comparator given at construction decides the order and what counts as equal.
 * Ownership stays with the test: heap elements are freed through DeleteAll or DeleteTriples, while
 * stack elements are never passed to either.
 */
#include "foundation/xvector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/xbuffer.h"
#include "foundation/xexception.h"
#include "foundation/xkeyrecord.h"
#include "foundation/xstring.h"
#include "foundation/xstringtriple.h"

namespace {

// A string element that counts its deletions and carries a tag, so that the
// order of equal elements can be seen.
class Tagged : public XString {
 public:
  // The counter belongs to the caller and must outlive the element; null means that deletions are
  // not counted.
  Tagged(const char* text, int order, int* deletions = nullptr)
      : XString(text), tag(order), deletions_(deletions) {}
  ~Tagged() override {
    if (deletions_) ++*deletions_;
  }
  int tag;

 private:
  int* deletions_;
};

// The cast from an untyped pointer is unchecked: the vector must hold Tagged elements and no null
// slot.
std::vector<int> Tags(const XVector& v) {
  std::vector<int> tags;
  for (int32_t i = 0; i < v.Count(); ++i) tags.push_back(static_cast<Tagged*>(v.At(i))->tag);
  return tags;
}

std::vector<const char*> Texts(const XVector& v) {
  std::vector<const char*> texts;
  for (int32_t i = 0; i < v.Count(); ++i) texts.push_back(static_cast<XString*>(v.At(i))->Text());
  return texts;
}

class SortedVector : public ::testing::Test {
 protected:
  // Frees what the test added, also after a failed ASSERT. An element that AddUnique turned down
  // is not in the vector and must be deleted by the test itself.
  ~SortedVector() override { v.DeleteAll(); }
  Tagged* Make(const char* text, int tag) { return new Tagged(text, tag); }
  XVector v{5, CompareXStrings};
};

TEST_F(SortedVector, BinarySearchOnEmpty) {
  XString probe("x");
  // Starts at a value the search would not give, so the 0 checked below must have been written by
  // BinarySearch.
  int32_t index = 7;
  EXPECT_EQ(v.BinarySearch(&probe, &index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(v.Find(&probe, &index));
}

// The tags tell the three "m" elements apart. The third arrives when the order is b, m1, m2, z and
// must go behind m2 but before z, which gives 0, 1, 2, 3, 9.
TEST_F(SortedVector, EqualElementsKeepInsertionOrder) {
  v.AddSorted(Make("m", 1));
  v.AddSorted(Make("b", 0));
  v.AddSorted(Make("m", 2));
  v.AddSorted(Make("z", 9));
  v.AddSorted(Make("m", 3));
  EXPECT_EQ(Tags(v), (std::vector<int>{0, 1, 2, 3, 9}));
}

TEST_F(SortedVector, InsertsAtBothEndsAndBetween) {
  for (const char* text : {"d", "f", "b"}) v.AddSorted(Make(text, 0));
  v.AddSorted(Make("a", 0));  // smaller than all
  v.AddSorted(Make("g", 0));  // larger than all
  v.AddSorted(Make("c", 0));
  v.AddSorted(Make("e", 0));
  // Copied into std::string because comparing vectors of const char* would compare addresses.
  std::vector<std::string> texts;
  for (const char* t : Texts(v)) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(std::strcmp(static_cast<XString*>(v.At(0))->Text(), "a"), 0);
}

TEST_F(SortedVector, OrderMatchesSignedByteComparison) {
  // Bytes of 128 and more sort first, upper case before lower case.
  const char* inputs[] = {"b", "\xE9t\xE9", "B", "a", "A", "\xC0"};
  for (const char* text : inputs) v.AddSorted(Make(text, 0));
  for (int32_t i = 1; i < v.Count(); ++i) {
    EXPECT_LE(CompareXStrings(v.At(i - 1), v.At(i)), 0) << i;
  }
  // As signed bytes 0xC0 is -64 and 0xE9 is -23, so both sort before A, B, a, b. With unsigned
  // bytes the text starting with 0xE9 would come last; the loop above cannot show that, since it
  // uses the vector's own comparator.
  EXPECT_STREQ(static_cast<XString*>(v.At(v.Count() - 1))->Text(), "b");
}

TEST_F(SortedVector, SearchFindsEveryElement) {
  // Text order differs from the numbers: the vector holds k1, k11, k13, k3, k5, k7, k9.
  const char* keys[] = {"k1", "k3", "k5", "k7", "k9", "k11", "k13"};
  for (const char* key : keys) v.AddSorted(Make(key, 0));
  for (const char* key : keys) {
    XString probe(key);
    int32_t index = -1;
    void* found = v.BinarySearch(&probe, &index);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found, v.At(index));
    // The probe is a separate object, so Find has to match by the comparator here, not by address.
    EXPECT_TRUE(v.Find(&probe, &index));
  }
  XString absent("k4");
  EXPECT_EQ(v.BinarySearch(&absent), nullptr);
  XString beforeAll("a");
  int32_t index = -1;
  EXPECT_EQ(v.BinarySearch(&beforeAll, &index), nullptr);
  EXPECT_EQ(index, 0);
}

TEST_F(SortedVector, AddUniqueGivesTheStoredElement) {
  Tagged* first = Make("key", 1);
  EXPECT_EQ(v.AddUnique(first), first);
  Tagged* second = Make("key", 2);
  // A result other than the argument tells the caller that an equal element was there already and
  // that the new one was not stored.
  EXPECT_EQ(v.AddUnique(second), first);
  EXPECT_EQ(v.Count(), 1);
  delete second;  // the caller's duty
  Tagged* other = Make("other", 3);
  EXPECT_EQ(v.AddUnique(other), other);
  EXPECT_EQ(v.Count(), 2);
}

TEST(XVectorUnsorted, AddInsertFindRemove) {
  int a = 1, b = 2, c = 3, d = 4;
  XVector v(3);
  EXPECT_EQ(v.Elements(), nullptr);
  v.Add(&a);
  v.Add(&c);
  v.InsertAt(&b, 1);
  v.InsertAt(&d, 99);  // past the end appends
  v.AddSorted(&a);     // no comparator: appends
  ASSERT_EQ(v.Count(), 5);
  void* expected[] = {&a, &b, &c, &d, &a};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(v.Elements()[i], expected[i]) << i;

  int32_t index = -1;
  EXPECT_TRUE(v.Find(&c, &index));
  EXPECT_EQ(index, 2);
  int absent = 0;
  EXPECT_FALSE(v.Find(&absent, &index));
  // A miss without a comparator gives the count, 5, as index.
  EXPECT_EQ(index, 5);

  v.RemoveAt(1);
  v.RemoveAt(-1);  // out of range: nothing
  // The first removal left a, c, d, a, so 4 is one past the last index and changes nothing.
  v.RemoveAt(4);
  ASSERT_EQ(v.Count(), 4);
  EXPECT_EQ(v.At(1), &c);
  EXPECT_EQ(v.At(4), nullptr);
  EXPECT_EQ(v.AddUnique(&c), &c);
  EXPECT_EQ(v.Count(), 4);
}

TEST(XVectorCapacity, GrowsAndShrinksByTheStep) {
  int element = 0;
  XVector v(5);
  EXPECT_EQ(v.Capacity(), 0);
  // Six elements with a step of 5 need two steps, 10 slots.
  for (int i = 0; i < 6; ++i) v.Add(&element);
  EXPECT_EQ(v.Capacity(), 10);
  v.RemoveAt(0);
  EXPECT_EQ(v.Count(), 5);
  EXPECT_EQ(v.Capacity(), 5);
  for (int i = 0; i < 4; ++i) v.RemoveAt(0);
  EXPECT_EQ(v.Capacity(), 5);
  v.RemoveAt(0);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.Capacity(), 0);
  EXPECT_EQ(v.Elements(), nullptr);
  v.Add(&element);  // usable again after shrinking to nothing
  EXPECT_EQ(v.Capacity(), 5);
  v.Grow();
  EXPECT_EQ(v.Capacity(), 10);
}

TEST(XVectorDelete, DeleteAllSkipsNullSlots) {
  int deletions = 0;
  XVector v(3);
  v.Add(new Tagged("a", 0, &deletions));
  v.Add(new Tagged("b", 0, &deletions));
  v.Add(nullptr);
  v.Add(new Tagged("d", 0, &deletions));
  v.DeleteAll();
  EXPECT_EQ(deletions, 3);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.Capacity(), 0);
  EXPECT_EQ(v.Elements(), nullptr);
  v.DeleteAll();  // no storage: only reset
  EXPECT_EQ(v.Count(), 0);
}

TEST(XVectorDelete, DeleteTriplesSkipsNullSlots) {
  XVector v(5, CompareXStringTriples);
  v.Add(new XStringTriple("a", "b", "c"));
  v.Add(nullptr);
  v.Add(new XStringTriple("d", "e", "f"));
  XVector::DeleteTriples(&v);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.Capacity(), 0);
  XVector::DeleteTriples(nullptr);
}

class Record : public XKeyRecord {
 public:
  Record(const char* key, int recordValue) : XKeyRecord(key), value(recordValue) {}
  int value;
};

TEST(XVectorComparators, TriplesAndRecordKeys) {
  XVector triples(5, CompareXStringTriples);
  triples.AddSorted(new XStringTriple("Stamp", "b", "2"));
  triples.AddSorted(new XStringTriple("Build", "a", "1"));
  // The other two parts are empty yet the search succeeds, so the triples compare by their first
  // part.
  XStringTriple probe("Stamp", "", "");
  auto* found = static_cast<XStringTriple*>(triples.BinarySearch(&probe));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->third.Text(), "2");
  XVector::DeleteTriples(&triples);

  XVector records(3, CompareRecordKey);
  records.AddSorted(new Record("2024", 2));
  records.AddSorted(new Record("2023", 1));
  // Value 0 differs from the stored 2, so the check below proves that the stored record came back,
  // not the probe.
  Record key("2024", 0);
  auto* record = static_cast<Record*>(records.BinarySearch(&key));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->value, 2);
  EXPECT_EQ(static_cast<Record*>(records.At(0))->value, 1);
  records.DeleteAll();
}

TEST(XStringTripleTest, Construction) {
  XStringTriple item(XString("7"), XString("North"));
  EXPECT_STREQ(item.first.Text(), "7");
  EXPECT_STREQ(item.second.Text(), "North");
  EXPECT_STREQ(item.third.Text(), "North (7)");
  XStringTriple entry("Element", "Attribute", "Value");
  EXPECT_STREQ(entry.first.Text(), "Element");
  EXPECT_STREQ(entry.second.Text(), "Attribute");
  EXPECT_STREQ(entry.third.Text(), "Value");
}

struct BufferCase {
  uint32_t length;
  uint32_t capacity;
};

// The capacity is the length rounded up to a multiple of 50: 51 gives 100, 50 stays 50, 0 frees
// the storage. The lengths rise and fall, so shrinking is checked as well as growth.
TEST(XBufferTest, CapacityFollowsTheLength) {
  // Applied in order to one buffer.
  const BufferCase kCases[] = {{51, 100}, {50, 50}, {60, 100}, {100, 100},
                               {51, 100}, {1, 50},  {0, 0},    {49, 50}};
  XBuffer buffer;
  for (const BufferCase& c : kCases) {
    buffer.SetLength(c.length);
    EXPECT_EQ(buffer.Length(), c.length);
    EXPECT_EQ(buffer.Capacity(), c.capacity) << "length " << c.length;
    EXPECT_EQ(buffer.Data() == nullptr, c.capacity == 0);
  }
}

TEST(XBufferTest, ContentsSurviveResizing) {
  unsigned char bytes[120];
  // 7 and 256 have no common factor, so the 120 bytes all differ and a shifted copy would show.
  for (int i = 0; i < 120; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  XBuffer buffer(bytes, 120);
  EXPECT_EQ(buffer.Capacity(), 150u);
  buffer.SetLength(30);
  buffer.SetLength(80);
  EXPECT_EQ(std::memcmp(buffer.Data(), bytes, 30), 0);
}

TEST(XBufferTest, AssignAndCopy) {
  const char text[] = "binary\0value";
  // sizeof counts the NUL in the middle and the closing one, 13 bytes, so a copy that stopped at a
  // NUL would fail.
  XBuffer source(text, sizeof text);
  XBuffer target;
  target = source;
  ASSERT_EQ(target.Length(), sizeof text);
  EXPECT_NE(target.Data(), source.Data());
  EXPECT_EQ(std::memcmp(target.Data(), text, sizeof text), 0);
  const XBuffer& itself = target;
  target = itself;
  EXPECT_EQ(target.Length(), sizeof text);
  XBuffer copy(source);
  EXPECT_EQ(std::memcmp(copy.Data(), text, sizeof text), 0);
  target = XBuffer();
  EXPECT_EQ(target.Length(), 0u);
  EXPECT_EQ(target.Capacity(), 0u);
  EXPECT_EQ(target.Data(), nullptr);
  XBuffer zeros(nullptr, 3);
  EXPECT_EQ(zeros.Data()[2], 0);
}

TEST(XBufferTest, AllocDiscards) {
  XBuffer buffer("abc", 3);
  buffer.Alloc(0);
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);
  buffer.Alloc(101);
  EXPECT_EQ(buffer.Length(), 101u);
  EXPECT_EQ(buffer.Capacity(), 150u);
}

TEST(XBufferTest, OversizeLengthRaisesAndKeepsTheBuffer) {
  XBuffer buffer("abc", 3);
  try {
    // The next multiple of 50 is 4294967300, which does not fit 32 bits and would wrap to 4.
    buffer.SetLength(UINT32_MAX);
    FAIL() << "no exception";
  } catch (const XException& e) {
    EXPECT_STREQ(e.what(), "Failed to reallocate memory.");
  }
  EXPECT_EQ(buffer.Length(), 3u);
  EXPECT_EQ(std::memcmp(buffer.Data(), "abc", 3), 0);
}

}  // namespace
