// Every catalogued tag, one after the other, as an application and a dialog use it: its value
// read, its choices listed with their texts, its value shown as text, a listed value set and read
// back, and after a reset the defaults the catalogue gives.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>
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

// What the scan thread reads of every tag, each window of a two-sided scan (the back's own value
// where a tag keeps one per window): with the caches off
// (every value computed afresh) and with them on, where a value computed once is read again.
TEST_F(TagEveryTag, TheScanThreadReadsTheSameValuesWithItsCachesAsWithout) {
  StartAsModel();
  struct Read {
    std::string name;
    int32_t window;
    int32_t type;
    int64_t first;
    int64_t second;
  };
  const auto readAll = [&] {
    std::vector<Read> reads;
    for (const int32_t window : {1, -1}) {
      Window()->SetLong(0, window);
      for (int32_t order = 0; order < m_Driver->GetTagCount(); ++order) {
        SDKTagBaseC* const tag = m_Driver->GetTagEntry(order).m_Tag;
        // The back window differs only for the tags kept per window.
        if (window == -1 && !tag->HasWindowDimension()) continue;
        Read read{.name = tag->GetName(), .window = window, .type = tag->GetType(), .first = 0, .second = 0};
        if (read.type == SDK_TYPE_RATIONAL) {
          const SDKRatC value = tag->GetRat(0);
          read.first = value.m_Num;
          read.second = value.m_Den;
        } else if (SDKIsLongType(read.type)) {
          read.first = tag->GetLong(0);
        } else {
          continue;
        }
        reads.push_back(read);
      }
    }
    Window()->SetLong(0, 1);
    return reads;
  };
  m_Driver->SetScanThreadId(std::this_thread::get_id());
  const std::vector<Read> afresh = readAll();
  m_Driver->EnableTagCaches();
  const std::vector<Read> filling = readAll();
  const std::vector<Read> kept = readAll();
  m_Driver->DisableTagCaches();
  m_Driver->SetScanThreadId({});

  ASSERT_EQ(afresh.size(), filling.size());
  ASSERT_EQ(afresh.size(), kept.size());
  EXPECT_GT(afresh.size(), 200u);
  for (size_t k = 0; k < afresh.size(); ++k) {
    SCOPED_TRACE(afresh[k].name + " window " + std::to_string(afresh[k].window));
    EXPECT_EQ(filling[k].first, afresh[k].first);
    EXPECT_EQ(filling[k].second, afresh[k].second);
    EXPECT_EQ(kept[k].first, afresh[k].first);
    EXPECT_EQ(kept[k].second, afresh[k].second);
  }
}

// A value the scan thread keeps goes as soon as any tag is set, whichever thread sets it and
// whatever it reads through: the next read sees the new setting.
TEST_F(TagEveryTag, TheScanThreadSeesASettingAtItsNextRead) {
  StartAsModel();
  SDKTagBaseC* const resolution = Tag("XResolution");
  SDKTagBaseC* const brightness = Tag("Brightness");
  SDKTagBaseC* const mode = Tag("BitsPerSample");
  Window()->SetLong(0, 1);
  m_Driver->SetScanThreadId(std::this_thread::get_id());
  m_Driver->EnableTagCaches();
  const int32_t dpi = static_cast<int32_t>(static_cast<long>(resolution->GetRat(0)));
  const int32_t level = brightness->GetLong(0);
  // Read twice: the second comes from what the first kept.
  EXPECT_EQ(static_cast<long>(resolution->GetRat(0)), dpi);
  EXPECT_EQ(brightness->GetLong(0), level);

  struct Setting {
    SDKTagBaseC* tag;
    int32_t value;
  };
  const Setting kSettings[] = {
      {.tag = resolution, .value = dpi == 200 ? 300 : 200},
      {.tag = brightness, .value = level == 90 ? 160 : 90},
      {.tag = mode, .value = 8},
  };
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.tag->GetName());
    if (setting.tag->GetType() == SDK_TYPE_RATIONAL) {
      setting.tag->SetRat(0, SDKRatC(static_cast<long>(setting.value)));
      EXPECT_EQ(static_cast<long>(setting.tag->GetRat(0)), setting.value);
    } else {
      setting.tag->SetLong(0, setting.value);
      EXPECT_EQ(setting.tag->GetLong(0), setting.value);
    }
  }
  // A setting of another thread (the application's, between two pages) is seen as well.
  std::thread([&] { resolution->SetRat(0, SDKRatC(150L)); }).join();
  EXPECT_EQ(static_cast<long>(resolution->GetRat(0)), 150);
  m_Driver->DisableTagCaches();
  m_Driver->SetScanThreadId({});
}

}  // namespace
