// Decimal separators of the UI language in number texts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/core/DecimalPoint.h"

namespace {

constexpr uint16_t kGerman = 1031;
constexpr uint16_t kEnglishUs = 1033;
// The low 10 bits of a language id are the primary language: 2060 is 0x080C and 1036 is 0x040C, so
// both have 0x0C.
constexpr uint16_t kFrenchBelgium = 2060;  // not in the table: French's own separator
constexpr uint16_t kAfrikaans = 1078;       // not in the table at all

struct SeparatorCase {
  uint16_t language;
  char separator;
};

// An exact entry goes before the primary language: 2055 shares its primary language with German
// 1031 but keeps the point. An id found neither way, 0 included, gets the point.
TEST(DecimalPointTest, SeparatorByLanguageThenPrimaryLanguage) {
  constexpr SeparatorCase kCases[] = {
      {.language = kGerman, .separator = ','},     {.language = kEnglishUs, .separator = '.'},
      {.language = 1036, .separator = ','},        {.language = 1041, .separator = '.'},
      {.language = 3082, .separator = ','},        {.language = 2055, .separator = '.'},
      {.language = kFrenchBelgium, .separator = ','}, {.language = kAfrikaans, .separator = '.'},
      {.language = 0, .separator = '.'},
  };
  for (const SeparatorCase& c : kCases) EXPECT_EQ(DecimalSeparator(c.language), c.separator) << c.language;
}

// Only the first separator is exchanged in either direction, so the second point in "1.5.2" stays.
// A text without a point still counts as success; only a null buffer is refused.
TEST(DecimalPointTest, FirstPointBecomesTheSeparatorAndBack) {
  char text[] = "1.5.2";
  ASSERT_TRUE(DecimalPointToLocale(text, sizeof text, kGerman));
  EXPECT_STREQ(text, "1,5.2");
  ASSERT_TRUE(LocaleToDecimalPoint(text, sizeof text, kGerman));
  EXPECT_STREQ(text, "1.5.2");

  char english[] = "1.5";
  ASSERT_TRUE(DecimalPointToLocale(english, sizeof english, kEnglishUs));
  EXPECT_STREQ(english, "1.5");
  char none[] = "15";
  EXPECT_TRUE(DecimalPointToLocale(none, sizeof none, kGerman));
  EXPECT_STREQ(none, "15");
  EXPECT_FALSE(DecimalPointToLocale(nullptr, 10, kGerman));
  EXPECT_FALSE(LocaleToDecimalPoint(nullptr, 10, kGerman));
}

TEST(DecimalPointTest, NothingBeyondTheBufferIsTouched) {
  // With a size of 2 the point at index 2 lies outside and must stay; with the full size of 4 it
  // is changed.
  char text[] = {'1', '2', '.', '5'};  // no zero: the text is the buffer
  EXPECT_TRUE(DecimalPointToLocale(text, 2, kGerman));
  EXPECT_EQ(text[2], '.');
  EXPECT_TRUE(DecimalPointToLocale(text, sizeof text, kGerman));
  EXPECT_EQ(std::string(text, sizeof text), "12,5");
  // Here the size covers the point, but the zero at index 1 ends the text before it.
  char afterZero[] = "1\0.5";
  EXPECT_TRUE(DecimalPointToLocale(afterZero, sizeof afterZero, kGerman));
  EXPECT_EQ(afterZero[2], '.');
}

}  // namespace
