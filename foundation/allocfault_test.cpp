// Allocation failures injected by replacing malloc and realloc in this test
// program: they forward to the C library until a test arms a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/xbuffer.h"
#include "foundation/xexception.h"
#include "foundation/xstring.h"
#include "foundation/xvector.h"
#include "foundation/xxmlfile.h"
#include "testsupport/testfiles.h"
#include "testsupport/testtempfolder.h"

// A memory checker brings its own malloc; GCC names it with __SANITIZE_*__,
// clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define X_OWN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define X_OWN_MALLOC 1
#endif
#endif

#if defined(__GLIBC__) && !defined(X_OWN_MALLOC)
#define X_FAULT_INJECTION 1
#endif

#ifdef X_FAULT_INJECTION

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace {

// Number of allocations that still succeed before one fails; -1: none fails.
int gAllowed = -1;
// Allocations and reallocations so far while counting; -1: not counting.
long gCounted = -1;

bool FailNow() {
  if (gCounted >= 0) ++gCounted;
  if (gAllowed < 0) return false;
  if (gAllowed-- == 0) {
    gAllowed = -1;
    return true;
  }
  return false;
}

}  // namespace

extern "C" void* malloc(size_t size) noexcept { return FailNow() ? nullptr : __libc_malloc(size); }

extern "C" void* realloc(void* block, size_t size) noexcept {
  return FailNow() ? nullptr : __libc_realloc(block, size);
}

namespace {

// Runs op with the allocation after `allowed` successful ones refused and
// gives the message it raised ("" when it raised nothing).
template <typename Op>
std::string FailingAllocation(int allowed, Op op) {
  gAllowed = allowed;
  std::string message;
  try {
    op();
  } catch (const XException& e) {
    message = e.what();
  }
  gAllowed = -1;
  return message;
}

// The allocations and reallocations op makes.
template <typename Op>
long Allocations(Op op) {
  gCounted = 0;
  op();
  const long counted = gCounted;
  gCounted = -1;
  return counted;
}

// Skips when something else (a memory checker) has replaced malloc first.
class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    void* (*volatile allocate)(size_t) = std::malloc;
    gAllowed = 0;
    void* block = allocate(1);
    gAllowed = -1;
    std::free(block);
    if (block) GTEST_SKIP() << "malloc is not ours to replace here";
  }
};

TEST_F(AllocationFailure, XStringKeepsItsText) {
  // Longer than a string holds in itself, so every growth allocates.
  const char* kKept = "keep me, a text too long to be held in place";
  XString s(kKept);
  const char* kAlloc = "Failed to allocate memory.";
  const char* kRealloc = "Failed to reallocate memory.";
  EXPECT_EQ(FailingAllocation(0, [&] { s.Alloc(100); }), kAlloc);
  EXPECT_STREQ(s.Text(), kKept);
  EXPECT_EQ(FailingAllocation(0, [&] { s = "another text, longer than the one kept before it"; }),
            kAlloc);
  EXPECT_STREQ(s.Text(), kKept);
  EXPECT_EQ(FailingAllocation(0, [&] { s += " longer"; }), kRealloc);
  EXPECT_STREQ(s.Text(), kKept);
  EXPECT_EQ(FailingAllocation(0, [&] { s.SetLength(80); }), kRealloc);
  EXPECT_EQ(s.Length(), 44);
  EXPECT_EQ(FailingAllocation(0, [&] { s.Format(50, "%d", 12); }), kAlloc);
  EXPECT_STREQ(s.Text(), kKept);
  EXPECT_EQ(FailingAllocation(0, [&] { s.Insert(0, ">"); }), kAlloc);
  EXPECT_STREQ(s.Text(), kKept);
  // A refused shrink is no failure: the larger buffer still holds the text.
  EXPECT_EQ(FailingAllocation(0, [&] { s.SetLength(4); }), "");
  EXPECT_STREQ(s.Text(), "keep");
  // A text the buffer holds is assigned without an allocation.
  EXPECT_EQ(FailingAllocation(0, [&] { s = "kee"; }), "");
  EXPECT_STREQ(s.Text(), "kee");
  const XString shorter("ke");
  EXPECT_EQ(FailingAllocation(0, [&] { s = shorter; }), "");
  EXPECT_STREQ(s.Text(), "ke");
  EXPECT_EQ(s.Length(), 2);
  // A short text lives in the string: made, copied and grown without any.
  EXPECT_EQ(FailingAllocation(0,
                              [&] {
                                XString small("short");
                                XString copy(small);
                                copy += " text";
                                small = "a longer text";
                                small = copy;
                                EXPECT_STREQ(small.Text(), "short text");
                              }),
            "");
  // Growing past that room allocates, and a failure keeps the short text.
  XString small("short");
  EXPECT_EQ(FailingAllocation(0, [&] { small += " text that no longer fits in place"; }), kAlloc);
  EXPECT_STREQ(small.Text(), "short");
  EXPECT_EQ(FailingAllocation(0, [&] { small.SetLength(40); }), kAlloc);
  EXPECT_STREQ(small.Text(), "short");
}

// A text built a character at a time (a quoted school year, a run state
// value of megabytes) is copied a few dozen times, not once per character:
// the buffers grow by a share of what they hold.
TEST_F(AllocationFailure, LongTextsGrowInFewSteps) {
  const int32_t kLength = 5 * 1024 * 1024;
  XString built;
  const long appends = Allocations([&] {
    for (int32_t i = 0; i < kLength; ++i) built += XString(static_cast<char>('a' + i % 26));
  });
  ASSERT_EQ(built.Length(), kLength);
  EXPECT_EQ(built.Text()[kLength - 1], 'a' + (kLength - 1) % 26);
  EXPECT_LT(appends, 64);

  // Set to any text its buffer holds, a string allocates no more.
  XString refilled(built);
  EXPECT_EQ(Allocations([&] {
              refilled = "short";
              refilled = built;
            }),
            0);
  EXPECT_EQ(refilled.Length(), kLength);

  TestTempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  WriteFile(tmp.Path("long.xml"),
            "<R>\r\n<E V=\"" + std::string(static_cast<size_t>(kLength), 'v') + "\"/>\r\n</R>\r\n");
  XXmlFile xml;
  ASSERT_TRUE(xml.OpenRoot(XPath(tmp.Path("long.xml").c_str()), "R"));
  XString tag;
  ASSERT_TRUE(xml.ReadTag(tag));
  XString name;
  XString value;
  const long read = Allocations([&] { ASSERT_TRUE(xml.ReadAttribute(name, value)); });
  EXPECT_EQ(value.Length(), kLength);
  EXPECT_LT(read, 64);
}

TEST_F(AllocationFailure, XVectorStaysUsable) {
  int a = 1, b = 2;
  XVector v(1);
  // The storage block, then the array.
  EXPECT_EQ(FailingAllocation(0, [&] { v.Add(&a); }), "Failed to allocate memory.");
  EXPECT_EQ(FailingAllocation(1, [&] { v.Add(&a); }), "Failed to allocate memory.");
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.Capacity(), 0);
  v.Add(&a);
  EXPECT_EQ(FailingAllocation(0, [&] { v.Add(&b); }), "Failed to reallocate memory.");
  EXPECT_EQ(v.Count(), 1);
  EXPECT_EQ(v.Capacity(), 1);
  EXPECT_EQ(v.At(0), &a);
  v.Add(&b);
  EXPECT_EQ(v.Count(), 2);
}

TEST_F(AllocationFailure, XBufferKeepsItsBytes) {
  XBuffer buffer("abc", 3);
  EXPECT_EQ(FailingAllocation(0, [&] { buffer.Alloc(10); }), "Failed to allocate memory.");
  EXPECT_EQ(FailingAllocation(0, [&] { buffer.SetLength(70); }), "Failed to reallocate memory.");
  ASSERT_EQ(buffer.Length(), 3u);
  EXPECT_EQ(buffer.Capacity(), 50u);
  EXPECT_EQ(std::memcmp(buffer.Data(), "abc", 3), 0);
}

}  // namespace

#endif  // X_FAULT_INJECTION
