/*
 * Checks decimal parsing and printing, OLE date arithmetic and the type checks of the variant
 * getters. The decimal cases run from a table, each parsed and then printed again, while the other
 * tests build values directly and compare them with known results. The tests share no state and
 * need no order.
 */
#include "platform/adovariant.h"

#include <gtest/gtest.h>

#include "platform/adoerror.h"

namespace {

TEST(AdoDecimal, ParsesAndPrintsExactly) {
  struct Case {
    const char* text;
    bool ok;
    const char* printed;
    uint8_t scale;
    bool negative;
  };
  // For rows with ok false the remaining columns are placeholders and are not compared.
  const Case kCases[] = {
      {"12.50", true, "12.50", 2, false},
      {"-12.50", true, "-12.50", 2, true},
      {"+7", true, "7", 0, false},
      {"0", true, "0", 0, false},
      {".5", true, "0.5", 1, false},
      {"5.", true, "5", 0, false},
      {"-0.00", true, "0.00", 2, true},  // a negative zero prints without the sign
      {"000123.4500", true, "123.4500", 4, false},
      // 29 digits: the largest whole part 96 bits hold.
      {"79228162514264337593543950335", true, "79228162514264337593543950335", 0, false},
      {"79228162514264337593543950336", false, "", 0, false},
      {"123456789012345678901234567890", false, "", 0, false},
      // Fraction digits that do not fit are rounded off, half away from zero.
      {"1.00000000000000000000000000005", true, "1.0000000000000000000000000001", 28, false},
      {"-0.0000000000000000000000000000049", true, "0.0000000000000000000000000000", 28, true},
      {"7922816251426433759354395033.54", true, "7922816251426433759354395033.5", 1, false},
      {"7922816251426433759354395033.56", true, "7922816251426433759354395034", 0, false},
      {"", false, "", 0, false},
      {"-", false, "", 0, false},
      {".", false, "", 0, false},
      {"1.2.3", false, "", 0, false},
      {"1e5", false, "", 0, false},
      {" 1", false, "", 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    AdoDecimal value;
    // ASSERT leaves the test at the first wrong outcome, so later rows do not run; the trace names
    // the failing text.
    ASSERT_EQ(AdoDecimal::FromText(c.text, &value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value.ToText(), c.printed);
      EXPECT_EQ(value.scale, c.scale);
      // The stored sign is compared separately because a negative zero does not show it in print.
      EXPECT_EQ(value.sign, c.negative ? kAdoDecimalNegative : 0);
    }
  }
}

TEST(AdoDecimal, KeepsTheOleLayoutAndConvertsToDouble) {
  AdoDecimal value;
  ASSERT_TRUE(AdoDecimal::FromText("-12.50", &value));
  EXPECT_EQ(value.hi32, 0u);
  EXPECT_EQ(value.lo64, 1250u);
  EXPECT_DOUBLE_EQ(value.ToDouble(), -12.5);

  // Only bit 64 is set, which proves that the mantissa is split between hi32 and lo64 at the right
  // place.
  ASSERT_TRUE(AdoDecimal::FromText("18446744073709551616", &value));  // 2^64
  EXPECT_EQ(value.hi32, 1u);
  EXPECT_EQ(value.lo64, 0u);
  EXPECT_DOUBLE_EQ(value.ToDouble(), 18446744073709551616.0);

  // Filled in by hand, so ToText is checked without relying on FromText.
  AdoDecimal built;
  built.scale = 2;
  built.sign = kAdoDecimalNegative;
  built.lo64 = 1250;
  EXPECT_EQ(built.ToText(), "-12.50");
}

TEST(AdoOleDate, CountsDaysFrom18991230WithTheTimeAsFraction) {
  EXPECT_DOUBLE_EQ(AdoOleDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(AdoOleDate(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(AdoOleDate(2013, 1, 5, 12), 41279.5);
  // These two dates also straddle a 400-year era: February 2000 counts as year 399 of one, and
  // March opens the next.
  EXPECT_DOUBLE_EQ(AdoOleDate(2000, 3, 1) - AdoOleDate(2000, 2, 28), 2.0);  // leap year
  EXPECT_DOUBLE_EQ(AdoOleDate(1900, 3, 1) - AdoOleDate(1900, 2, 28), 1.0);  // not one
  EXPECT_DOUBLE_EQ(AdoOleDate(1899, 12, 30, 18), 0.75);
  // Before the epoch the fraction still counts forward from the day.
  EXPECT_DOUBLE_EQ(AdoOleDate(1899, 12, 29, 6), -1.25);
  // 1 h 2 min 3.5 s is 3723.5 seconds. Subtracting two values near 41,500 loses low-order bits,
  // hence the tolerance.
  EXPECT_NEAR(AdoOleDate(2013, 10, 2, 1, 2, 3, 500) - AdoOleDate(2013, 10, 2), (3723.5) / 86400.0,
              1e-9);
}

TEST(AdoVariant, GettersCheckTheType) {
  EXPECT_TRUE(AdoVariant().IsEmpty());
  EXPECT_TRUE(AdoVariant::Null().IsNull());
  EXPECT_EQ(AdoVariant::FromBool(true).BoolVal(), -1);
  EXPECT_EQ(AdoVariant::FromBool(false).BoolVal(), 0);
  EXPECT_EQ(AdoVariant::FromInt(5).I4(), 5);  // VT_INT reads as I4
  EXPECT_EQ(AdoVariant::FromInt(5).Type(), VT_INT);
  EXPECT_EQ(AdoVariant::FromUI4(4000000000u).UI4(), 4000000000u);
  EXPECT_EQ(AdoVariant::FromBytes({1, 2}).Type(), VT_ARRAY | VT_UI1);
  EXPECT_EQ(AdoVariant::FromText("caf\xE9").Bstr(), u"caf\u00e9");
  // The euro sign has its own Windows-1252 byte, 0x80, while U+0101 has none and is expected to
  // become a plain "a".
  EXPECT_EQ(AdoVariant::FromBstr(u"\u20ac \u0101").BstrText(), "\x80 a");

  try {
    AdoVariant::FromI4(1).R8();
    // Reached only when R8 returns without throwing.
    FAIL() << "no type mismatch";
  } catch (const AdoError& e) {
    EXPECT_EQ(e.Number(), kAdoErrTypeMismatch);
    EXPECT_NE(std::string(e.what()).find("VT_I4"), std::string::npos);
  }
  EXPECT_THROW(AdoVariant().I4(), AdoError);
  EXPECT_THROW(AdoVariant::Null().Bstr(), AdoError);
  // A smaller integer type is refused too, although its value would fit.
  EXPECT_THROW(AdoVariant::FromI2(1).I4(), AdoError);
}

}  // namespace
