#include "foundation/xstringpair.h"

#include <gtest/gtest.h>

#include "foundation/xvector.h"

namespace {

// Counts its deletions, so the test sees that DeletePairs frees each pair
// as a whole record.
class CountedPair : public XStringPair {
 public:
  CountedPair(const char* key, const char* pairValue, int* deletions)
      : XStringPair(key, pairValue), deletions_(deletions) {}
  ~CountedPair() override { ++*deletions_; }

 private:
  int* deletions_;
};

TEST(XStringPair, CopiesKeyAndValue) {
  XString key("MOTHER");
  XString value("Family");
  XStringPair pair(key, value);
  key = "x";
  value = "y";
  EXPECT_STREQ(pair.Key().Text(), "MOTHER");
  EXPECT_STREQ(pair.value.Text(), "Family");
}

TEST(XStringPair, SortedVectorOrdersAndFindsByKey) {
  XVector table(5, CompareXStrings);
  const char* const kKeys[] = {"MOM", "AUNT", "FATHER", "DOCTOR"};
  for (const char* key : kKeys) table.AddSorted(new XStringPair(key, XString(key) + "-value"));

  const char* const kSorted[] = {"AUNT", "DOCTOR", "FATHER", "MOM"};
  ASSERT_EQ(table.Count(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(static_cast<XStringPair*>(table.At(i))->Key().Text(), kSorted[i]);
  }

  // A plain string is a probe: the comparator sees only the key.
  XString probe("FATHER");
  auto* found = static_cast<XStringPair*>(table.BinarySearch(&probe));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->value.Text(), "FATHER-value");
  XString missing("UNCLE");
  EXPECT_EQ(table.BinarySearch(&missing), nullptr);

  // An equal key is refused; the caller keeps and deletes its own pair.
  auto* duplicate = new XStringPair("MOM", "other");
  EXPECT_NE(table.AddUnique(duplicate), duplicate);
  delete duplicate;
  EXPECT_EQ(table.Count(), 4);

  DeletePairs(&table);
}

TEST(XStringPair, DeletePairsFreesEveryPairAndEmptiesTheVector) {
  int deletions = 0;
  XVector table(5, CompareXStrings);
  table.AddSorted(new CountedPair("B", "2", &deletions));
  table.AddSorted(new CountedPair("A", "1", &deletions));
  table.AddSorted(new CountedPair("C", "3", &deletions));

  DeletePairs(&table);
  EXPECT_EQ(deletions, 3);
  EXPECT_EQ(table.Count(), 0);

  // The vector stays usable, and emptying it again or a null vector is safe.
  table.AddSorted(new CountedPair("D", "4", &deletions));
  EXPECT_EQ(table.Count(), 1);
  DeletePairs(&table);
  DeletePairs(&table);
  DeletePairs(nullptr);
  EXPECT_EQ(deletions, 4);
}

}  // namespace
