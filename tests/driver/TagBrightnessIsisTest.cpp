// The brightness, contrast and page automation tags as an ISIS application finds them: the driver
// opened and started through DivOrod against the simulated M-470 (feeder only, no flatbed), every
// numbered tag of these classes read with its default and its choices by ISIS messages, after the
// start and again after ZIZ_TAG_SET_DEFAULT. The expectations are the documented values for this
// model, typed here apart from the catalogue rows. Tags without a number, which an application
// reaches only through the driver's dialogs, are read on the same started driver object.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "driver/core/BrskDriverC.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/driver/DriverTestSupport.h"

namespace {

constexpr uint16_t kModule = 7;

SDKDriverBaseC* MakeModelDriver() { return new BrskDriverC(); }
int32_t Application(void*, uint32_t, intptr_t, intptr_t) { return 0; }

std::string RatText(int64_t num, int64_t den) {
  const int64_t g = std::gcd(num, den);
  if (g) num /= g, den /= g;
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

class IsisBrightnessTags : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    drivertest::PrepareDriverSysroot(m_Root);
    ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&m_Caller), &MakeModelDriver), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, kModule), 0);
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  }
  void TearDown() override {
    if (m_Caller.instance) SDKDriverEntry(m_Caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeModelDriver);
    Dv1HostReset();
  }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(m_Caller.instance, message, arg1, arg2, &MakeModelDriver);
  }
  BrskDriverC& Driver() {
    return *static_cast<BrskDriverC*>(static_cast<SDKInstanceBlock*>(m_Caller.instance)->driver);
  }

  // The value, as an application reads it: a long, or a reduced rational.
  std::string Value(uint16_t number, bool rational, uint32_t message) {
    if (rational) {
      IsisRational r{-1, -1};
      const int32_t result = Send(message + 1, IsisTagArgument(number), reinterpret_cast<intptr_t>(&r));
      return result < 0 ? "error " + std::to_string(result) : RatText(r.numerator, r.denominator);
    }
    int32_t v = -12345;
    const int32_t result = Send(message, IsisTagArgument(number), reinterpret_cast<intptr_t>(&v));
    return result < 0 ? "error " + std::to_string(result) : std::to_string(v);
  }
  std::string Choice(uint16_t number, bool rational, uint16_t entry) {
    if (rational) {
      IsisRational r{-1, -1};
      Send(ZIZ_CHOICE_GET_RATIONAL, IsisTagArgument(number, entry), reinterpret_cast<intptr_t>(&r));
      return RatText(r.numerator, r.denominator);
    }
    int32_t v = -12345;
    Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(number, entry), reinterpret_cast<intptr_t>(&v));
    return std::to_string(v);
  }
  // "G:first..last/step/default" or "L:a,b/default".
  std::string Choices(uint16_t number, bool rational) {
    uint32_t flags = 0;
    Send(ZIZ_CHOICE_GET_FLAGS, IsisTagArgument(number), reinterpret_cast<intptr_t>(&flags));
    const std::string def = Value(number, rational, rational ? ZIZ_TAG_GET_LONG_DEF : ZIZ_TAG_GET_LONG_DEF);
    if (flags & ZIZ_CHOICE_RANGE) {
      return "G:" + Choice(number, rational, 0xFFFF) + ".." + Choice(number, rational, 0xFFFE) + "/" +
             Choice(number, rational, 0xFFFD) + "/" + def;
    }
    int16_t count = 0;
    Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(number), reinterpret_cast<intptr_t>(&count));
    std::string text = "L:";
    for (int16_t k = 0; k < count; ++k) text += (k ? "," : "") + Choice(number, rational, static_cast<uint16_t>(k));
    return text + "/" + def;
  }

  m470test::TestSysroot m_Root;
  SDKPipeLink m_Caller{&Application, 0, nullptr, 0};
};

struct NumberedTag {
  const char* name;
  uint16_t number;
  bool rational;
  const char* value;
  const char* choices;
};

// Brightness: automatic 0..1 for black and white lets -3 (automatic) into the range, the manual
// level defaults to capability 4002 (128). Contrast: the M-470 offers manual contrast for black and
// white, so ContrastAuto is the one value 0 and the range starts at 1; its maximum is 7, the
// default (7 + 1) / 2.
// Unavailable tags read their disabled value, offered alone. Automatic size and deskew are offered
// off and on; the options whose page work is not built (blank skip, page type) are offered with
// their one value 0.
const NumberedTag kNumbered[] = {
    {.name = "Brightness", .number = 1282, .rational = false, .value = "128", .choices = "G:-3..255/1/128"},
    {.name = "Contrast", .number = 1281, .rational = false, .value = "4", .choices = "G:1..7/1/4"},
    {.name = "TwainBrightness", .number = 2173, .rational = true, .value = "128", .choices = "G:0..255/1/128"},
    {.name = "AEAdjustment", .number = 5143, .rational = false, .value = "0", .choices = "L:0/0"},
    {.name = "TextEnhanceBrightness", .number = 1850, .rational = false, .value = "128", .choices = "L:128/128"},
    {.name = "TextEnhanceContrast", .number = 1902, .rational = false, .value = "128", .choices = "L:128/128"},
    {.name = "FilterAsc", .number = 5149, .rational = false, .value = "0", .choices = "L:0/0"},
    {.name = "TagBlankSkip", .number = 5440, .rational = false, .value = "0", .choices = "L:0,1/0"},
    {.name = "TagBlankSkipMode", .number = 1916, .rational = false, .value = "1", .choices = "L:1/1"},
    {.name = "BlankSkipSlice", .number = 5441, .rational = true, .value = "1/100",
     .choices = "G:0..1/5/1/1000/1/100"},
    {.name = "BlankSkipSliceCompatible", .number = 1794, .rational = false, .value = "2", .choices = "L:2/2"},
    {.name = "BlankSkipSliceNew", .number = 1917, .rational = false, .value = "0", .choices = "L:0/0"},
    {.name = "TagAutoSize", .number = 1403, .rational = false, .value = "0", .choices = "L:0,1/0"},
    {.name = "BorderMode", .number = 1811, .rational = false, .value = "0", .choices = "L:0/0"},
    {.name = "TagSpreadSize", .number = 1831, .rational = false, .value = "0", .choices = "L:0/0"},
    {.name = "TagPreScan", .number = 1807, .rational = false, .value = "0", .choices = "L:0/0"},
    {.name = "OxaDeskew", .number = 4176, .rational = false, .value = "0", .choices = "L:0,1/0"},
    {.name = "CropDetect", .number = 1821, .rational = false, .value = "0", .choices = "L:0,2/0"},
    {.name = "DetectPageType", .number = 5792, .rational = false, .value = "0", .choices = "L:0/0"},
    {.name = "DetectPageTypeAmount", .number = 1922, .rational = false, .value = "2", .choices = "L:2/2"},
    {.name = "DetectPageTypeThreshold", .number = 1921, .rational = false, .value = "2", .choices = "L:2/2"},
};

struct NamedTag {
  const char* name;
  int32_t value;
  bool available;
  const char* choices;
};

// A tag's choice set in the notation of the table above.
std::string Render(const SDKChoiceBaseC& set) {
  const std::string def = std::to_string(set.GetLongDefault(0));
  if (set.GetFlags() & SDK_CHOICE_RANGE) {
    return "G:" + std::to_string(set.GetLong(SDK_CHOICE_FIRST)) + ".." + std::to_string(set.GetLong(SDK_CHOICE_LAST)) +
           "/" + std::to_string(set.GetLong(SDK_CHOICE_STEP)) + "/" + def;
  }
  std::string text = "L:";
  for (int32_t k = 0; k < set.GetCount(); ++k) text += (k ? "," : "") + std::to_string(set.GetLong(k));
  return text + "/" + def;
}

// The tags without a number at window 0 (which reads window 1): the back side follows the front
// while it has no settings of its own; the user contrast is the manual level without automatic
// contrast (capability 4101 is 0); an unavailable tag offers its disabled value alone. DeskewEx
// offers deskew by image (2) but not by roller; the M-470 measures the image width (method 1).
const NamedTag kNamed[] = {
    {.name = "BrightnessAuto", .value = 0, .available = true, .choices = "G:0..1/1/0"},
    {.name = "BrightnessManual", .value = 128, .available = true, .choices = "G:1..255/1/128"},
    {.name = "ContrastAuto", .value = 0, .available = true, .choices = "L:0/0"},
    {.name = "ContrastManual", .value = 4, .available = true, .choices = "G:1..7/1/4"},
    {.name = "BrightnessFront", .value = 128, .available = true, .choices = "G:-3..255/1/128"},
    {.name = "BrightnessBackEnabled", .value = 0, .available = true, .choices = "L:0,1/0"},
    {.name = "BrightnessManualBack", .value = 128, .available = false, .choices = "L:128/128"},
    {.name = "BrightnessBack", .value = 128, .available = false, .choices = "L:128/128"},
    {.name = "ContrastFront", .value = 4, .available = true, .choices = "G:1..7/1/4"},
    {.name = "ContrastBackEnabled", .value = 0, .available = true, .choices = "L:0,1/0"},
    {.name = "ContrastManualBack", .value = 4, .available = false, .choices = "L:4/4"},
    {.name = "ContrastBack", .value = 4, .available = false, .choices = "L:4/4"},
    {.name = "ContrastManualUser", .value = 4, .available = true, .choices = "G:1..7/1/4"},
    {.name = "ContrastUser", .value = 4, .available = true, .choices = "G:1..7/1/4"},
    {.name = "BlankSkipSliceEx", .value = 10, .available = false, .choices = "L:10/10"},
    {.name = "TagAutoSizeMedthodEx", .value = 0, .available = true, .choices = "L:0,1/0"},
    {.name = "BorderModeMethod", .value = 1, .available = false, .choices = "L:1/1"},
    {.name = "DeskewEx", .value = 0, .available = true, .choices = "L:0,2/0"},
};

TEST_F(IsisBrightnessTags, EveryTagAnswersItsDocumentedValuesAfterTheStartAndAfterSetDefault) {
  for (const char* when : {"after the start", "after SET_DEFAULT"}) {
    SCOPED_TRACE(when);
    for (const NumberedTag& t : kNumbered) {
      SCOPED_TRACE(t.name);
      EXPECT_EQ(Value(t.number, t.rational, ZIZ_TAG_GET_LONG), t.value);
      EXPECT_EQ(Choices(t.number, t.rational), t.choices);
    }
    for (const NamedTag& t : kNamed) {
      SCOPED_TRACE(t.name);
      SDKTagBaseC* const tag = Driver().Tags().Find(t.name);
      ASSERT_NE(tag, nullptr);
      EXPECT_EQ(tag->GetLong(0), t.value);
      EXPECT_EQ(tag->IsAvailable(), t.available);
      EXPECT_EQ(Render(*tag->GetChoices()), t.choices);
    }
    // An application changes them, and SET_DEFAULT puts every tag back.
    ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(1282), 77), 0);
    ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(1281), 6), 0);
    IsisRational slice{3, 200};
    ASSERT_GE(Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(5441), reinterpret_cast<intptr_t>(&slice)), 0);
    EXPECT_EQ(Value(1282, false, ZIZ_TAG_GET_LONG), "77");
    EXPECT_EQ(Value(2173, true, ZIZ_TAG_GET_LONG), "77");
    EXPECT_EQ(Value(1794, false, ZIZ_TAG_GET_LONG), "2");
    EXPECT_EQ(Driver().Tags().Find("BlankSkipSliceNew")->GetLongRaw(0), 15);
    ASSERT_GE(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
  }
}

TEST_F(IsisBrightnessTags, TwainBrightnessZeroOverManualLevelOneStaysZero) {
  IsisRational zero{0, 1};
  ASSERT_GE(Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(2173), reinterpret_cast<intptr_t>(&zero)), 0);
  EXPECT_EQ(Value(1282, false, ZIZ_TAG_GET_LONG), "1");
  EXPECT_EQ(Value(2173, true, ZIZ_TAG_GET_LONG), "0");
  // Set from the other side, the TWAIN view follows.
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(1282), 140), 0);
  EXPECT_EQ(Value(2173, true, ZIZ_TAG_GET_LONG), "140");
}

TEST_F(IsisBrightnessTags, TheRefusedOptionsStayRefused) {
  for (uint16_t number : {275}) {  // ScanOrientation: upright alone
    SCOPED_TRACE(number);
    EXPECT_LT(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(number), 2), 0);
    EXPECT_EQ(Value(number, false, ZIZ_TAG_GET_LONG), "1");
  }
}

// The three together are taken in any order (the scan through the simulated device shows the page
// they make).
TEST_F(IsisBrightnessTags, DeskewAutomaticSizeAndHoleRemovalAreTakenTogetherWhicheverComesLast) {
  const uint16_t trio[] = {4176, 1403, 1891};  // OxaDeskew, TagAutoSize, TagDeleteHole
  for (uint16_t last : trio) {
    SCOPED_TRACE(last);
    for (uint16_t number : trio) {
      if (number != last) {
        ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(number), 1), 0);
      }
    }
    EXPECT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(last), 1), 0);
    for (uint16_t number : trio) EXPECT_EQ(Value(number, false, ZIZ_TAG_GET_LONG), "1");
    for (uint16_t number : trio) ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(number), 0), 0);
  }
}

TEST_F(IsisBrightnessTags, AutomaticSizeAndDeskewAreTakenWhenSet) {
  for (uint16_t number : {1403, 4176}) {
    SCOPED_TRACE(number);
    EXPECT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(number), 1), 0);
    EXPECT_EQ(Value(number, false, ZIZ_TAG_GET_LONG), "1");
  }
}

}  // namespace
