/*
 * Runs one table of cells through a fake recordset, once per cursor type, and checks which of them
 * a field hands out as a text view and that each view equals the field's own value.
 */
#include "platform/adofield.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/adofake.h"

namespace {

// The text view is the data-access layer's short cut for text values: it
// must give exactly what Value would, and nothing for anything else.
TEST(AdoFieldTest, TheTextViewShowsReadableTextsOnly) {
  AdoFakeSource source;
  AdoFakeResult result;
  result.columns = {{"V", adVarWChar, 0}};
  struct Case {
    AdoCell cell;
    bool viewed;
  };
  // Row order matters, as the loop below pairs row n with case n. A null status still lets the
  // text through, a failed conversion does not.
  const Case kCases[] = {
      {AdoCell(AdoVariant::FromBstr(u"caf\u00e9 \U0001F600")), true},
      {AdoCell(AdoVariant::FromBstr(u"")), true},
      {AdoCell(AdoVariant::FromBstr(u"unread"), adFieldCantConvertValue), false},
      {AdoCell(AdoVariant::FromBstr(u"null status"), adFieldIsNull), true},
      {AdoCell(AdoVariant::Null()), false},
      {AdoCell(AdoVariant::FromI4(7)), false},
      {AdoCell(AdoVariant::FromBytes({'a'})), false},
  };
  for (const Case& c : kCases) result.rows.push_back({c.cell});
  source.AddResult("", result);
  for (int32_t cursor : {adOpenStatic, adOpenForwardOnly}) {
    SCOPED_TRACE(cursor);
    std::unique_ptr<AdoConnection> connection = source.CreateConnection();
    connection->Open("school", "", "");
    std::unique_ptr<AdoRecordset> rs = connection->CreateRecordset();
    rs->Open("SELECT V FROM T", cursor, adLockReadOnly, adCmdText);
    AdoField field = rs->Field(0);
    for (const Case& c : kCases) {
      SCOPED_TRACE(&c - kCases);
      // Set anew for each row, so a refused call that wrote to the view would show.
      std::u16string_view view = u"untouched";
      ASSERT_EQ(field.TextView(&view), c.viewed);
      if (c.viewed) {
        EXPECT_EQ(std::u16string(view), field.Value().Bstr());
      } else {
        EXPECT_EQ(view, u"untouched");
      }
      rs->MoveNext();
    }
    // Seven rows and seven MoveNext calls leave the cursor past the last row, where the call must
    // throw, not return false.
    std::u16string_view view;
    EXPECT_THROW(field.TextView(&view), AdoError) << "no current record";
  }
}

}  // namespace
