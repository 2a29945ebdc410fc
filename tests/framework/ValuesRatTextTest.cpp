/*
 * Checks the two directions between rationals in inches and text. SDKRatToText writes a value in
 * the unit asked for, into a buffer that belongs to the calling thread. SDKTextToRat reads a whole
 * number, decimal or fraction with an optional unit, and uses the default unit where the text
 * names none it knows. Each direction has its tables and its error tests, and a final round trip
 * joins them.
 */
#include "framework/values/RatText.h"

#include "framework/SDKErrors.h"
#include "tests/framework/ValuesRatParts.h"
#include "tests/support/ThrownCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// ---- SDKRatToText

struct ToTextCase {
  RatParts value;
  // 1 writes inches with a quote mark, 2 centimetres and 3 points; other values throw.
  long unit;
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const ToTextCase& c) {
  return os << c.value << " unit " << c.unit;
}

class RatToText : public testing::TestWithParam<ToTextCase> {};

TEST_P(RatToText, Writes) {
  const auto& c = GetParam();
  EXPECT_STREQ(SDKRatToText(c.value.Rat(), c.unit), c.text);
}

// The whole part is split off first: 35/16 gives 2 and leaves 3/16. Beside a whole part, a
// fraction is written only when its denominator is a power of two; otherwise the value becomes a
// decimal of six significant digits. For -17/2 both the whole part and the remainder are negative,
// so both show a minus.
INSTANTIATE_TEST_SUITE_P(Inches, RatToText, testing::Values(
    ToTextCase{{17, 2}, 1, "8 1/2\""},
    ToTextCase{{1, 3}, 1, "1/3\""},
    ToTextCase{{10, 3}, 1, "3.33333\""},  // 3 is not a power of two
    ToTextCase{{1000001, 3}, 1, "333334\""},
    ToTextCase{{8, 1}, 1, "8\""},
    ToTextCase{{0, 1}, 1, "0\""},
    ToTextCase{{3, 4}, 1, "3/4\""},
    ToTextCase{{35, 16}, 1, "2 3/16\""},
    ToTextCase{RatParts{4, 2}, 1, "2\""},
    ToTextCase{RatParts{2, 6}, 1, "1/3\""},  // the fraction is the reduced difference
    ToTextCase{{-17, 2}, 1, "-8 -1/2\""},
    ToTextCase{RatParts{kMin, -1}, 1, "2147483648\""},
    ToTextCase{RatParts{5, 0}, 1, "5\""}));

// These units are written as decimals of six significant digits, 72/7 as 10.2857, with an exponent
// once the number is too large or too small for that.
INSTANTIATE_TEST_SUITE_P(CentimetresAndPoints, RatToText, testing::Values(
    ToTextCase{{1, 1}, 2, "2.54cm"},
    ToTextCase{{17, 2}, 2, "21.59cm"},
    ToTextCase{{1, 1000000}, 2, "2.54e-06cm"},
    ToTextCase{{1, 1}, 3, "72pt"},
    ToTextCase{{17, 2}, 3, "612pt"},
    ToTextCase{{1, 7}, 3, "10.2857pt"},
    ToTextCase{{1000000, 1}, 2, "2.54e+06cm"},
    ToTextCase{{1000000, 1}, 3, "7.2e+07pt"}));

TEST(RatToTextErrors, AnyOtherUnitIsABadArgument) {
  for (long unit : {0L, 4L, -1L, 1000L}) {
    EXPECT_EQ(m470test::ThrownCode([&] { SDKRatToText(SDKRatC(1), unit); }), ERR_BAD_ARGUMENT) << unit;
  }
}

TEST(RatToTextBuffer, EachThreadHasItsOwnBuffer) {
  const char* mine = SDKRatToText(SDKRatC(17, 2), 1);
  std::string theirs;
  const char* theirBuffer = nullptr;
  std::thread other([&] {
    theirBuffer = SDKRatToText(SDKRatC(1), 3);
    // Copied while the thread still runs, because its buffer ends with it. After the join only the
    // address is compared.
    theirs = theirBuffer;
  });
  other.join();
  EXPECT_NE(theirBuffer, mine);
  EXPECT_EQ(theirs, "72pt");
  // Were the buffer shared, the other thread's "72pt" would now stand here.
  EXPECT_STREQ(mine, "8 1/2\"");
}

// ---- SDKTextToRat

struct ToRatCase {
  const char* text;
  long defaultUnit;
  // Units per inch for the pi suffix and for default unit 0: 150 pi at 200 is 3/4 of an inch.
  SDKRatC resolution;
  RatParts value;
};

std::ostream& operator<<(std::ostream& os, const ToRatCase& c) {
  // Streaming a null char pointer is undefined, and one case has a null text.
  return os << "\"" << (c.text ? c.text : "(null)") << "\" unit " << c.defaultUnit;
}

class TextToRat : public testing::TestWithParam<ToRatCase> {};

TEST_P(TextToRat, Reads) {
  const auto& c = GetParam();
  ExpectParts(SDKTextToRat(c.text, c.defaultUnit, c.resolution), c.value);
}

const SDKRatC k300 = SDKRatC(300);

// A missing or zero denominator counts as 1, so "8 1/" is read as 8 + 1/1 = 9. Reading stops
// quietly at a character that does not belong, as in "8x".
INSTANTIATE_TEST_SUITE_P(Forms, TextToRat, testing::Values(
    ToRatCase{"8 1/2", 1, k300, RatParts{17, 2}},
    ToRatCase{"8.5in", 1, k300, RatParts{17, 2}},
    ToRatCase{" \t8.5\"", 1, k300, RatParts{17, 2}},
    ToRatCase{"8 1/2 in", 1, k300, RatParts{17, 2}},
    ToRatCase{"8  \t 1/2", 1, k300, RatParts{17, 2}},
    ToRatCase{"1/3", 1, k300, RatParts{1, 3}},
    ToRatCase{"3/0", 1, k300, RatParts{3, 1}},
    ToRatCase{"8 1/", 1, k300, RatParts{9, 1}},
    ToRatCase{"8.", 1, k300, RatParts{8, 1}},
    ToRatCase{"8x", 1, k300, RatParts{8, 1}},
    ToRatCase{"", 1, k300, RatParts{0, 1}},
    ToRatCase{nullptr, 1, k300, RatParts{0, 1}},
    ToRatCase{"-5", 1, k300, RatParts{0, 1}},  // a minus sign is not read
    // Eight fraction digits: 12345678/10^8 reduces to 6172839/50000000, capped to 61728/500000.
    ToRatCase{"0.12345678", 1, k300, RatParts{1929, 15625}},
    ToRatCase{"1.5000000", 1, k300, RatParts{3, 2}}));

// A unit in the text wins over the default. 21cm is 2100/254, reduced to 1050/127. With a zero
// resolution, 17/2 divided by 0/1 gives 17/0, and the zero denominator then counts as 1.
INSTANTIATE_TEST_SUITE_P(Units, TextToRat, testing::Values(
    ToRatCase{"21cm", 1, k300, RatParts{1050, 127}},
    ToRatCase{"8 cm", 1, k300, RatParts{400, 127}},
    ToRatCase{"72pt", 1, k300, RatParts{1, 1}},
    ToRatCase{"300pi", 1, k300, RatParts{1, 1}},
    ToRatCase{"150 pi", 1, SDKRatC(200), RatParts{3, 4}},
    ToRatCase{"8.5 pi", 1, SDKRatC(0), RatParts{17, 1}},  // by a zero resolution
    ToRatCase{"2in", 2, k300, RatParts{2, 1}},
    ToRatCase{"2\"", 0, k300, RatParts{2, 1}},
    ToRatCase{"8.5IN", 2, k300, RatParts{425, 127}},  // letters are lower case
    ToRatCase{"8.5i", 2, k300, RatParts{425, 127}}));

// Default unit 0 divides by the resolution: 8.5 at 100 is 17/200.
INSTANTIATE_TEST_SUITE_P(DefaultUnits, TextToRat, testing::Values(
    ToRatCase{"8.5", 0, SDKRatC(100), RatParts{17, 200}},
    ToRatCase{"8.5", 1, k300, RatParts{17, 2}},
    ToRatCase{"8.5", 2, k300, RatParts{425, 127}},
    ToRatCase{"8.5", 3, k300, RatParts{17, 144}},
    ToRatCase{"8.5", 7, k300, RatParts{17, 2}},  // an unknown unit leaves inches
    // A ninth fraction digit is where the unit would be: the default unit applies.
    ToRatCase{"1.000000009in", 2, k300, RatParts{50, 127}},
    ToRatCase{"1.00000000in", 2, k300, RatParts{1, 1}}));

// A whole number above 200000000 gives that limit at once. In the last case the denominator is
// held at 2147483647, and four divisions by 10 bring it under the rational's cap, leaving
// 0/214748.
INSTANTIATE_TEST_SUITE_P(Limits, TextToRat, testing::Values(
    ToRatCase{"999999999", 1, k300, RatParts{200000000, 1}},
    ToRatCase{"200000000", 1, k300, RatParts{200000000, 1}},
    ToRatCase{"200000001cm", 1, k300, RatParts{200000000, 1}},  // no unit handling
    ToRatCase{"99999999999999999999999999", 1, k300, RatParts{200000000, 1}},
    // Digit runs after the whole number are held at the largest long.
    ToRatCase{"8 99999999999999999999/99999999999999999999", 1, k300, RatParts{9, 1}},
    ToRatCase{"1/99999999999999999999", 1, k300, RatParts{0, 214748}}));

TEST(TextToRatErrors, SecondNumberWithoutSlashIsABadArgument) {
  // After a space a second number is taken as a numerator, so a slash has to follow it directly.
  for (const char* text : {"8 1", "8 1 2", "8 1.5", "8 1in"}) {
    EXPECT_EQ(m470test::ThrownCode([&] { SDKTextToRat(text, 1, k300); }), ERR_BAD_ARGUMENT) << text;
  }
}

TEST(RatTextRoundTrip, InchTextsReadBack) {
  for (const SDKRatC& v : {SDKRatC(17, 2), SDKRatC(1, 3), SDKRatC(35, 16), SDKRatC(11)}) {
    // The default unit is centimetres on purpose: the values match only if the quote mark is read
    // as inches. All four are written exactly; 10/3, written as 3.33333, would not come back
    // equal.
    EXPECT_EQ(SDKTextToRat(SDKRatToText(v, 1), 2, k300), v) << SDKRatToText(v, 1);
  }
}

}  // namespace
