#include "platform/adorowstore.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/adoerror.h"
#include "platform/tests/filesizelimit.h"

namespace {

// A folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/rowstore-XXXXXX";
    path_ = mkdtemp(name) != nullptr ? name : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

// TMPDIR, where the store makes its file, for the object's life.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& path) {
    const char* old = getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Type and payload of a variant as text, so that two variants compare.
std::string Shown(const AdoVariant& v) {
  std::string type = std::to_string(v.Type()) + ":";
  switch (v.Type()) {
    case VT_EMPTY:
    case VT_NULL:
      return type;
    case VT_I1:
      return type + std::to_string(v.I1());
    case VT_I2:
      return type + std::to_string(v.I2());
    case VT_I4:
    case VT_INT:
      return type + std::to_string(v.I4());
    case VT_I8:
      return type + std::to_string(v.I8());
    case VT_CY:
      return type + std::to_string(v.Cy());
    case VT_ERROR:
      return type + std::to_string(v.ErrorCode());
    case VT_BOOL:
      return type + std::to_string(v.BoolVal());
    case VT_UI1:
      return type + std::to_string(v.UI1());
    case VT_UI2:
      return type + std::to_string(v.UI2());
    case VT_UI4:
    case VT_UINT:
      return type + std::to_string(v.UI4());
    case VT_UI8:
      return type + std::to_string(v.UI8());
    case VT_R4:
      return type + std::to_string(v.R4());
    case VT_R8:
      return type + std::to_string(v.R8());
    case VT_DATE:
      return type + std::to_string(v.Date());
    case VT_DECIMAL:
      return type + v.Decimal().ToText();
    case VT_BSTR:
      return type + v.BstrText() + "#" + std::to_string(v.Bstr().size());
    case VT_ARRAY | VT_UI1: {
      for (uint8_t b : v.Bytes()) type += std::to_string(b) + ",";
      return type;
    }
    default:
      return type + "?";
  }
}

// The variant a view stands for, for the types a view carries whole; an
// empty variant for the others.
AdoVariant FromView(const AdoValueView& view) {
  switch (view.type) {
    case VT_NULL:
      return AdoVariant::Null();
    case VT_I1:
      return AdoVariant::FromI1(static_cast<int8_t>(view.signedValue));
    case VT_I2:
      return AdoVariant::FromI2(static_cast<int16_t>(view.signedValue));
    case VT_I4:
      return AdoVariant::FromI4(static_cast<int32_t>(view.signedValue));
    case VT_INT:
      return AdoVariant::FromInt(static_cast<int32_t>(view.signedValue));
    case VT_I8:
      return AdoVariant::FromI8(view.signedValue);
    case VT_CY:
      return AdoVariant::FromCy(view.signedValue);
    case VT_BOOL:
      return AdoVariant::FromBool(view.signedValue != 0);
    case VT_UI1:
      return AdoVariant::FromUI1(static_cast<uint8_t>(view.unsignedValue));
    case VT_UI2:
      return AdoVariant::FromUI2(static_cast<uint16_t>(view.unsignedValue));
    case VT_UI4:
      return AdoVariant::FromUI4(static_cast<uint32_t>(view.unsignedValue));
    case VT_UINT:
      return AdoVariant::FromUInt(static_cast<uint32_t>(view.unsignedValue));
    case VT_UI8:
      return AdoVariant::FromUI8(view.unsignedValue);
    case VT_R4:
      return AdoVariant::FromR4(static_cast<float>(view.realValue));
    case VT_R8:
      return AdoVariant::FromR8(view.realValue);
    case VT_DATE:
      return AdoVariant::FromDate(view.realValue);
    default:
      return AdoVariant();
  }
}

AdoDecimal Decimal(const char* text) {
  AdoDecimal value;
  EXPECT_TRUE(AdoDecimal::FromText(text, &value));
  return value;
}

TEST(AdoRowStoreTest, EveryValueComesOutAsItWentIn) {
  struct Case {
    AdoCell cell;
    int64_t width;
  };
  const Case kCases[] = {
      {AdoCell(AdoVariant()), 0},
      {AdoCell(AdoVariant::Null(), adFieldIsNull), 0},
      {AdoCell(AdoVariant::FromI1(-128)), 1},
      {AdoCell(AdoVariant::FromUI1(255)), 1},
      {AdoCell(AdoVariant::FromI2(-32768)), 2},
      {AdoCell(AdoVariant::FromUI2(65535)), 2},
      {AdoCell(AdoVariant::FromI4(INT32_MIN)), 4},
      {AdoCell(AdoVariant::FromInt(-7)), 4},
      {AdoCell(AdoVariant::FromUI4(UINT32_MAX)), 4},
      {AdoCell(AdoVariant::FromUInt(7)), 4},
      {AdoCell(AdoVariant::FromI8(INT64_MIN)), 8},
      {AdoCell(AdoVariant::FromUI8(UINT64_MAX)), 8},
      {AdoCell(AdoVariant::FromR4(0.1f)), 4},
      {AdoCell(AdoVariant::FromR8(-1e300)), 8},
      {AdoCell(AdoVariant::FromCy(-123456789)), 8},
      {AdoCell(AdoVariant::FromDate(AdoOleDate(2013, 10, 2, 13, 5))), 8},
      {AdoCell(AdoVariant::FromBool(true)), 2},
      {AdoCell(AdoVariant::FromBool(false)), 2},
      {AdoCell(AdoVariant::FromError(-2147352572)), 4},
      {AdoCell(AdoVariant::FromDecimal(Decimal("-79228162514264337593543950.335"))), 16},
      {AdoCell(AdoVariant::FromBstr(u"")), 0},
      {AdoCell(AdoVariant::FromBstr(u"caf\u00e9 \U0001F600")), 7},
      {AdoCell(AdoVariant::FromBytes({})), 0},
      {AdoCell(AdoVariant::FromBytes({0, 1, 255})), 3},
      // A status that says the value could not be read keeps its value too.
      {AdoCell(AdoVariant(), adFieldCantConvertValue), 0},
      {AdoCell(AdoVariant::FromI4(5), 0x40000), 4},
  };
  std::vector<AdoCell> row;
  for (const Case& c : kCases) row.push_back(c.cell);
  // In memory, and from the file with every row spilled as it ends.
  for (const size_t spillBytes : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(spillBytes);
    AdoRowStore store;
    store.Reset(row.size());
    store.SetSpillBytes(spillBytes);
    store.Append(row);
    store.Append(row);
    ASSERT_EQ(store.RowCount(), 2u);
    EXPECT_EQ(store.Spilled(), spillBytes != 0);
    for (size_t r = 0; r < 2; ++r) {
      for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(Shown(row[i].value));
        EXPECT_EQ(Shown(store.Value(r, i)), Shown(row[i].value));
        EXPECT_EQ(store.Type(r, i), row[i].value.Type());
        EXPECT_EQ(store.Status(r, i), row[i].status);
        EXPECT_EQ(store.Width(r, i), kCases[i].width);
        // The view the data-access layer converts from shows the same.
        AdoValueView view;
        store.View(r, i, &view);
        EXPECT_EQ(view.type, row[i].value.Type());
        EXPECT_EQ(view.status, row[i].status);
        EXPECT_FALSE(view.ascii);
        if (FromView(view).Type() == view.type) {
          EXPECT_EQ(Shown(FromView(view)), Shown(row[i].value));
        }
      }
    }
    EXPECT_EQ(store.Text(1, 21), u"caf\u00e9 \U0001F600");
    const AdoRowStore::ByteSpan bytes = store.Bytes(1, 23);
    EXPECT_EQ(std::vector<uint8_t>(bytes.data, bytes.data + bytes.size),
              (std::vector<uint8_t>{0, 1, 255}));
  }
}

// Texts a reader hands over as ASCII keep their bytes and read back as the
// same text any other way, from memory and from the file.
TEST(AdoRowStoreTest, AsciiTextsKeepTheirBytes) {
  for (const size_t spillBytes : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(spillBytes);
    AdoRowStore store;
    store.Reset(3);
    store.SetSpillBytes(spillBytes);
    for (const char* text : {"Smith", "", "a long line of plain text"}) {
      store.BeginRow();
      store.AddAsciiText(text);
      store.AddText(u"caf\u00e9");
      store.AddCell(AdoCell(AdoVariant::FromText(text)));
      store.EndRow();
    }
    for (size_t r = 0; r < 3; ++r) {
      std::string_view bytes;
      ASSERT_TRUE(store.Ascii(r, 0, &bytes));
      const std::string expected = store.Value(r, 2).BstrText();
      EXPECT_EQ(std::string(bytes), expected);
      EXPECT_EQ(Shown(store.Value(r, 0)), Shown(store.Value(r, 2)));
      EXPECT_EQ(std::u16string(store.Text(r, 0)), std::u16string(store.Text(r, 2)));
      EXPECT_EQ(store.Width(r, 0), static_cast<int64_t>(expected.size()));
      EXPECT_FALSE(store.Ascii(r, 1, &bytes));
      EXPECT_FALSE(store.Ascii(r, 2, &bytes));
      AdoValueView view;
      store.View(r, 0, &view);
      EXPECT_TRUE(view.ascii);
      EXPECT_EQ(view.type, VT_BSTR);
      EXPECT_EQ(std::string(view.text), expected);
      for (const size_t column : {size_t{1}, size_t{2}}) {
        store.View(r, column, &view);
        EXPECT_FALSE(view.ascii) << column;
        EXPECT_EQ(view.type, VT_BSTR);
      }
    }
  }
}

// A result larger than the limit goes to a file a part at a time: the
// memory stays near the limit, every row reads back in any order, and the
// file has no name in any folder, so neither a close nor a kill leaves
// anything behind.
TEST(AdoRowStoreTest, RowsBeyondTheLimitGoToAnUnnamedFile) {
  TempFolder folder;
  ScopedTmpDir tmpdir(folder.Path());
  const size_t kLimit = 64 << 10;
  const int kRows = 30000;
  const std::u16string large(200000, u'L');  // larger than the limit alone
  auto textOf = [](int i) {
    return std::u16string(static_cast<size_t>(i % 40), static_cast<char16_t>(u'a' + i % 26));
  };
  AdoRowStore store;
  store.Reset(3);
  store.SetSpillBytes(kLimit);
  for (int i = 0; i < kRows; ++i) {
    store.BeginRow();
    store.AddCell(AdoCell(AdoVariant::FromI8(i)));
    store.AddText(i == 12345 ? std::u16string_view(large) : std::u16string_view(textOf(i)));
    store.AddCell(i % 3 == 0 ? AdoCell(AdoVariant::FromDecimal(Decimal("-12.50")))
                             : AdoCell(AdoVariant::Null(), adFieldIsNull));
    if (i == kRows - 1) {
      store.CancelRow();  // the last row fails in its middle
    } else {
      store.EndRow();
    }
  }
  ASSERT_EQ(store.RowCount(), static_cast<size_t>(kRows - 1));
  EXPECT_TRUE(store.Spilled());
  EXPECT_TRUE(folder.Entries().empty());
  // Backwards, then forwards after a rewind, as a keyed export reads.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < kRows - 1; ++n) {
      const int i = pass == 0 ? kRows - 2 - n : n;
      const size_t r = static_cast<size_t>(i);
      ASSERT_EQ(store.Value(r, 0).I8(), i);
      ASSERT_EQ(store.Text(r, 1), i == 12345 ? large : textOf(i)) << i;
      ASSERT_EQ(store.Width(r, 1), static_cast<int64_t>(i == 12345 ? large.size() : i % 40));
      ASSERT_EQ(Shown(store.Value(r, 2)), i % 3 == 0 ? "14:-12.50" : "1:") << i;
    }
  }
  store.Reset(1);
  EXPECT_FALSE(store.Spilled());
  store.Append({AdoCell(AdoVariant::FromText("again"))});
  EXPECT_EQ(store.Value(0, 0).BstrText(), "again");
  EXPECT_TRUE(folder.Entries().empty());
}

// A file that refuses the rows fails the row that would have gone to it;
// the rows before it stay readable.
TEST(AdoRowStoreTest, AFileThatRefusesRowsFailsLoudly) {
  TempFolder folder;
  ScopedTmpDir tmpdir(folder.Path());
  AdoRowStore store;
  store.Reset(1);
  store.SetSpillBytes(1 << 10);
  store.Append({AdoCell(AdoVariant::FromBstr(std::u16string(100, u'a')))});
  {
    FileSizeLimit limit(4 << 10);
    ASSERT_TRUE(limit.Ok());
    try {
      for (int i = 0; i < 1000; ++i) {
        store.Append({AdoCell(AdoVariant::FromBstr(std::u16string(100, u'b')))});
      }
      FAIL() << "every row went to a file that could not take them";
    } catch (const AdoError& e) {
      EXPECT_NE(e.Description().find("temporary file"), std::string::npos) << e.Description();
    }
  }
  ASSERT_GT(store.RowCount(), 1u);
  EXPECT_EQ(store.Text(0, 0), std::u16string(100, u'a'));
  EXPECT_EQ(store.Text(store.RowCount() - 1, 0), std::u16string(100, u'b'));
}

// Many rows fill many blocks of values and of text; what was read stays
// where it is while rows are added, and a text larger than any block gets
// one of its own.
TEST(AdoRowStoreTest, ManyRowsAndLargeTextsKeepTheirValues) {
  AdoRowStore store;
  store.Reset(3);
  const std::u16string large(3 << 20, u'x');
  std::u16string_view first;
  const int kRows = 20000;
  for (int i = 0; i < kRows; ++i) {
    std::u16string text(static_cast<size_t>(i % 50), static_cast<char16_t>(u'a' + i % 26));
    store.Append({AdoCell(AdoVariant::FromI4(i)), AdoCell(AdoVariant::FromBstr(text)),
                  AdoCell(i == 7 ? AdoVariant::FromBstr(large) : AdoVariant::Null())});
    if (i == 1) first = store.Text(1, 1);
  }
  ASSERT_EQ(store.RowCount(), static_cast<size_t>(kRows));
  EXPECT_EQ(first, u"b");
  for (int i = 0; i < kRows; ++i) {
    ASSERT_EQ(store.Value(static_cast<size_t>(i), 0).I4(), i);
    ASSERT_EQ(store.Text(static_cast<size_t>(i), 1),
              std::u16string(static_cast<size_t>(i % 50), static_cast<char16_t>(u'a' + i % 26)));
  }
  EXPECT_EQ(store.Width(7, 2), static_cast<int64_t>(large.size()));
  EXPECT_EQ(store.Value(7, 2).Bstr(), large);
  EXPECT_TRUE(store.Value(8, 2).IsNull());
}

// A forward-only cursor keeps one row: cleared and refilled for each move.
TEST(AdoRowStoreTest, ClearAndResetStartOver) {
  AdoRowStore store;
  store.Reset(2);
  for (int i = 0; i < 3; ++i) {
    store.Clear();
    store.Append({AdoCell(AdoVariant::FromBstr(std::u16string(5000, u'0' + i))),
                  AdoCell(AdoVariant::FromI8(i))});
    ASSERT_EQ(store.RowCount(), 1u);
    EXPECT_EQ(store.Text(0, 0), std::u16string(5000, u'0' + i));
    EXPECT_EQ(store.Value(0, 1).I8(), i);
  }
  store.Clear();
  EXPECT_EQ(store.RowCount(), 0u);
  store.Reset(1);
  store.Append({AdoCell(AdoVariant::FromText("only"))});
  EXPECT_EQ(store.Value(0, 0).BstrText(), "only");
}

// A reader that fails in the middle of a row cancels it: the rows before it
// and the values added afterwards are as if the row had never begun, also
// when the row had opened a new block.
TEST(AdoRowStoreTest, ACancelledRowLeavesNoTrace) {
  AdoRowStore store;
  store.Reset(2);
  store.BeginRow();
  store.AddText(u"first");
  store.AddCell(AdoCell(AdoVariant::FromI4(1)));
  store.EndRow();
  for (size_t size : {size_t{3}, size_t{1} << 21}) {
    store.BeginRow();
    store.AddText(std::u16string(size, u'z'));
    store.CancelRow();
    ASSERT_EQ(store.RowCount(), 1u);
  }
  store.BeginRow();
  store.AddCell(AdoCell(AdoVariant::FromText("second")));
  store.AddCell(AdoCell(AdoVariant::Null(), adFieldIsNull));
  store.EndRow();
  ASSERT_EQ(store.RowCount(), 2u);
  EXPECT_EQ(store.Text(0, 0), u"first");
  EXPECT_EQ(store.Value(0, 1).I4(), 1);
  EXPECT_EQ(store.Text(1, 0), u"second");
  EXPECT_EQ(store.Status(1, 1), adFieldIsNull);
}

}  // namespace
