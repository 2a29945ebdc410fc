// Labels with numbers in them, built from translations that a translator wrote.
#include "host/isis/runtime/Dv1.h"
#include "tests/framework/StdTagTestDriver.h"

namespace stdtest {
namespace {

class StdTagLabel : public StdTagTest {
 protected:
  // Translations live in the host, outside the fixture's driver, so each test must clear its own
  // or the next would read them.
  void TearDown() override { Dv1HostClearTranslations(); }
};

TEST_F(StdTagLabel, TranslationsAreNoFormats) {
  // Only %d is a place for a number. The %s, the %n and the final % are the translator's text and
  // must come out unchanged.
  ASSERT_EQ(Dv1HostAddTranslation("%d-bit Color", "Farbe %d Bit %s %n 100%"), 0);
  ASSERT_EQ(Dv1HostAddTranslation("%d-level Gray", "Grau"), 0);
  Tags().m_Mode.SetLong(0, 0x308);
  EXPECT_STREQ(Tags().m_Mode.GetText(0, 0), "Farbe 24 Bit %s %n 100%");
  Tags().m_Mode.SetLong(0, 0x108);
  EXPECT_STREQ(Tags().m_Mode.GetText(0, 0), "Grau");
}

TEST(StdTagFillNumbers, EachPlaceTakesTheNextNumber) {
  char text[16];
  EXPECT_STREQ(SDKStdFillNumbers(text, sizeof text, "%d -> %d", {24, 8}), "24 -> 8");
  EXPECT_STREQ(SDKStdFillNumbers(text, sizeof text, "%d %d %d", {1}), "1 %d %d");
  // Fifteen characters and the closing null fill the 16 bytes, so the text is cut after "m".
  EXPECT_STREQ(SDKStdFillNumbers(text, sizeof text, "Window %d and more text", {-2}), "Window -2 and m");
  EXPECT_STREQ(SDKStdFillNumbers(text, sizeof text, nullptr, {1}), "");
}

}  // namespace
}  // namespace stdtest
