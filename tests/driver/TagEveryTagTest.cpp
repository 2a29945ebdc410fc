// Every catalogued tag, one after the other, as an application and a dialog use it: its value
// read, its choices listed with their texts, its value shown as text, a listed value set and read
// back, and after a reset the defaults the catalogue gives.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/driver/TagAccessSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using tagtest::StartedTags;

// Tags whose write does not read back, as their rows say: FrontBack's read recomputes the flag its
// write set, TwainJpegQuality reads JpegCompressionFactor, the kit's Rescan starts a rescan and its
// ColorMap reads the palette; the button, colour, document and counter tags read the device; the
// orientation views write DataOrientation and ScanOrientation, which offer upright alone until the
// device's orientations are known (OxaScanOrientation reads DataOrientation, which then reads
// ScanOrientation); BrightnessFront and BrightnessBack write the manual level, which
// gamma (set on before them in this walk) withdraws.
const std::set<std::string> kWriteDoesNotReadBack = {
    "FrontBack",        "TwainJpegQuality", "Rescan",          "ColorMap",         "ScannerButton",
    "StartButtonColor", "DocumentDetected", "ScannerTotalCounter", "PageOrientation", "TotalOrientation",
    "OxaScanOrientation", "BrightnessFront",  "BrightnessBack"};

class TagEveryTag : public StartedTags {
 protected:
  // A listed (or range) long choice other than the current value, if the set offers one.
  static bool OtherChoice(const SDKChoiceBaseC& set, int32_t current, int32_t* value) {
    if (!(set.GetFlags() & (SDK_CHOICE_LIST | SDK_CHOICE_RANGE))) return false;
    for (int32_t k = set.GetCount() - 1; k >= 0; --k) {
      if (set.GetLong(k) != current) {
        *value = set.GetLong(k);
        return true;
      }
    }
    return false;
  }
};

TEST_F(TagEveryTag, EachTagReadsListsShowsSetsAndResets) {
  int32_t setCount = 0;
  for (int32_t order = 0; order < m_Driver->GetTagCount(); ++order) {
    SDKTagBaseC* const tag = m_Driver->GetTagEntry(order).m_Tag;
    SCOPED_TRACE(tag->GetName());
    const int32_t type = tag->GetType();
    EXPECT_EQ(m470test::ThrownCode([&] {
                if (type == SDK_TYPE_ASCII) {
                  EXPECT_NE(tag->GetAscii(), nullptr);
                } else if (type == SDK_TYPE_RATIONAL) {
                  tag->GetRat(0);
                } else {
                  tag->GetLong(0);
                }
                EXPECT_NE(tag->GetText(0, 0), nullptr);
                const SDKChoicePtrC set = tag->GetChoices();
                ASSERT_TRUE(set);
                // A text list may be empty (no dither files installed).
                ASSERT_GE(set->GetCount(), type == SDK_TYPE_ASCII ? 0 : 1);
                for (int32_t k = 0; k < std::min(set->GetCount(), 8); ++k) {
                  if (type == SDK_TYPE_ASCII) {
                    EXPECT_NE(set->GetAscii(k), nullptr);
                  }
                  EXPECT_NE(tag->GetChoiceText(k, 0), nullptr);
                }
              }),
              0);

    if (type != SDK_TYPE_LONG || !tag->IsAvailable() || kWriteDoesNotReadBack.count(tag->GetName())) continue;
    const SDKChoicePtrC set = tag->GetChoices();
    int32_t value = 0;
    if (!OtherChoice(*set, tag->GetLong(0), &value)) continue;
    EXPECT_EQ(m470test::ThrownCode([&] { tag->SetLong(0, value); }), 0);
    EXPECT_EQ(tag->GetLong(0), value);
    ++setCount;
    Window()->SetLong(0, 0);
  }
  // Withdrawn in this state: the text-enhancement levels, page-type detection of black-and-white
  // windows, the pre-scan switch without a scan panel, the new blank-skip scale while skip is off,
  // the features the M-470 lacks (manual feeding, folded sheets, back-first reading).
  EXPECT_GT(setCount, 60);

  // The start chooses the model's capability set, as it finds the device; then the reset gives the
  // defaults the catalogue gives, whatever was set before.
  m_Driver->SetCapsSet(SDK_CAPS_SET_M470);
  m_Driver->DeriveFeatures();
  m_Driver->BuildPageSizeList();
  {
    SDKTagBusyScopeC busy(m_Driver.get());
    m_Driver->ResetAllTags();
  }
  struct PartDefault {
    const char* name;
    int32_t window;
    int32_t index;
    int32_t value;
  };
  const PartDefault kPartDefaults[] = {
      {.name = "ScanType", .window = 0, .index = 0, .value = 0},
      {.name = "DocumentPlace", .window = 0, .index = 0, .value = 0},
      {.name = "ScanningSide", .window = 0, .index = 0, .value = 0},
      {.name = "TwainDocumentPlace", .window = 0, .index = 0, .value = 2},
      {.name = "TwainScanTypeAuto", .window = 0, .index = 0, .value = 0},
      {.name = "ScanAhead", .window = 0, .index = 0, .value = 0},
      {.name = "TagBlankSkip", .window = 0, .index = 0, .value = 0},
      {.name = "BrightnessAuto", .window = 1, .index = 0, .value = 0},
      {.name = "BrightnessAuto", .window = -2, .index = 0, .value = 0},
      {.name = "Brightness", .window = 1, .index = 0, .value = 128},
      {.name = "Brightness", .window = -1, .index = 0, .value = 128},
      {.name = "Gamma", .window = 0, .index = 0, .value = 0},
      {.name = "GammaGrayLength", .window = 0, .index = 0, .value = 256},
      {.name = "GammaGrayFront", .window = 0, .index = 200, .value = 200},
      {.name = "GammaBlueBack", .window = 0, .index = 37, .value = 37},
      {.name = "PrescanMode", .window = 0, .index = 0, .value = 1},
      {.name = "TagAutoSize", .window = 1, .index = 0, .value = 0},
      {.name = "DropOut", .window = 1, .index = 0, .value = 0},
  };
  for (const PartDefault& d : kPartDefaults) {
    SCOPED_TRACE(std::string(d.name) + " window " + std::to_string(d.window));
    Window()->SetLong(0, d.window);
    EXPECT_EQ(Tag(d.name)->GetLong(d.index), d.value);
  }
  Window()->SetLong(0, 0);
}

}  // namespace
