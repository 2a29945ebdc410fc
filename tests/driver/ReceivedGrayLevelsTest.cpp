// The levels an ISIS application receives for one-sample pages: the driver opened through DivOrod,
// the virtual scanner and the simulated M-470 behind it, a sheet of five flat patches from white
// paper to black read in gray and in black and white with the tone settings that act on gray. Each
// row's levels are those the pages had when the table was written: any stage that inverts a page
// once too often, or inverts it in a stage whose setting depends on the page's polarity, moves
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/driver/EntryScanSession.h"
#include "tests/support/PatchSheet.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kTagBrightness = 1282;
constexpr uint16_t kTagContrast = 1281;
constexpr uint16_t kTagGamma = 1295;
constexpr uint16_t kTagGammaGrayFront = 1387;
constexpr uint16_t kTagDeskew = 4176;
constexpr int32_t kDpi = 150;
using m470test::kPatches;
using m470test::WritePatches;

enum class Tone { kNone, kBrighter, kDarker, kMoreContrast, kSquareCurve, kWholePage };

struct LevelRow {
  const char* name;
  int32_t bits;
  Tone tone;
  int32_t photometricAsked;
  // The mean received value in the middle of each patch: bytes for gray, the share of set bits
  // times 255 for black and white.
  int levels[kPatches];
};

void PrintTo(const LevelRow& row, std::ostream* out) { *out << row.name; }

// Every row is told photometric 0: white is zero for gray and black and white alike.
const LevelRow kRows[] = {
    {"Gray", 8, Tone::kNone, 0, {0, 8, 77, 152, 246}},
    {"GrayAskedBlackIsZero", 8, Tone::kNone, 1, {0, 8, 77, 152, 246}},
    {"GrayBrighter", 8, Tone::kBrighter, 0, {0, 0, 35, 110, 204}},
    {"GrayDarker", 8, Tone::kDarker, 0, {5, 57, 126, 200, 255}},
    {"GrayMoreContrast", 8, Tone::kMoreContrast, 0, {0, 0, 77, 166, 255}},
    {"GraySquareCurve", 8, Tone::kSquareCurve, 0, {0, 53, 121, 188, 255}},
    {"GrayWholePage", 8, Tone::kWholePage, 0, {0, 8, 77, 152, 246}},
    {"BlackAndWhite", 1, Tone::kNone, 0, {0, 0, 0, 255, 255}},
    {"BlackAndWhiteAskedBlackIsZero", 1, Tone::kNone, 1, {0, 0, 0, 255, 255}},
    {"BlackAndWhiteDarker", 1, Tone::kDarker, 0, {0, 0, 255, 255, 255}},
    {"BlackAndWhiteWholePage", 1, Tone::kWholePage, 0, {0, 0, 0, 255, 255}},
};

class ReceivedGrayLevels : public ::testing::TestWithParam<LevelRow>, public drivertest::EntryScanSession {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }

  bool SetLong(uint16_t tag, int32_t value, uint16_t index = 0) {
    return Send(ZIZ_TAG_SET_LONG, IsisTagArgument(tag, index), value) >= 0;
  }
  bool SetDpi(int32_t dpi) {
    for (const uint16_t tag : {ISIS_TAG_XRESOLUTION, ISIS_TAG_YRESOLUTION}) {
      IsisRational r{dpi, 1};
      if (Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(tag), drivertest::Ptr(&r)) < 0) return false;
    }
    return true;
  }
  void SetTone(Tone tone) {
    switch (tone) {
      case Tone::kNone: break;
      case Tone::kBrighter: ASSERT_TRUE(SetLong(kTagBrightness, 170)); break;
      case Tone::kDarker: ASSERT_TRUE(SetLong(kTagBrightness, 80)); break;
      case Tone::kMoreContrast: ASSERT_TRUE(SetLong(kTagContrast, 6)); break;
      case Tone::kSquareCurve:
        ASSERT_TRUE(SetLong(kTagGamma, 1));
        for (int32_t i = 0; i < 256; ++i) ASSERT_TRUE(SetLong(kTagGammaGrayFront, i * i / 255, static_cast<uint16_t>(i)));
        break;
      // Straightening a straight sheet: the page is gathered whole and filtered as one.
      case Tone::kWholePage: ASSERT_TRUE(SetLong(kTagDeskew, 1)); break;
    }
  }

  struct Page {
    int32_t end = 0;
    int32_t width = 0, length = 0, bits = 0, photometric = -1;
    std::vector<uint8_t> data;
    int Sample(int32_t x, int32_t y) const {
      const size_t line = static_cast<size_t>((width * bits + 7) / 8);
      const uint8_t byte = data[static_cast<size_t>(y) * line + static_cast<size_t>(x * bits / 8)];
      return bits == 8 ? byte : ((byte >> (7 - x % 8)) & 1) * 255;
    }
    // The rounded mean of a square of `side` pixels about a point.
    int Mean(int32_t cx, int32_t cy, int32_t side) const {
      long sum = 0;
      for (int32_t y = cy - side / 2; y < cy + side / 2; ++y) {
        for (int32_t x = cx - side / 2; x < cx + side / 2; ++x) sum += Sample(x, y);
      }
      return static_cast<int>((sum + side * side / 2) / (side * side));
    }
  };
  Page ReadPage() {
    Page page;
    ClearForwarded();
    const int32_t started = Send(ZIZ_DRV_SPAGE);
    EXPECT_GE(started, 0);
    if (started < 0) return page;
    std::vector<uint8_t> chunk(60 * 1024);
    int32_t n = 0;
    while ((n = Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), drivertest::Ptr(chunk.data()))) > 0) {
      page.data.insert(page.data.end(), chunk.begin(), chunk.begin() + n);
    }
    page.end = n;
    auto told = [&](uint16_t tag) {
      const int32_t passed = Forwarded(tag);
      return passed >= 0 ? passed : GetLong(tag);
    };
    page.width = told(ISIS_TAG_IMAGE_WIDTH);
    page.length = told(ISIS_TAG_IMAGE_LENGTH);
    page.bits = told(ISIS_TAG_BITS_PER_SAMPLE);
    page.photometric = told(ISIS_TAG_PHOTOMETRIC);
    return page;
  }
};

TEST_P(ReceivedGrayLevels, EachPatchArrivesAtItsLevelWithWhiteAsZero) {
  const LevelRow& row = GetParam();
  const fs::path picture = WritePatches(m_Root.Root());
  ASSERT_FALSE(picture.empty());
  Load("@" + picture.string() + ",paper=letter");
  ASSERT_TRUE(SetLong(ISIS_TAG_BITS_PER_SAMPLE, row.bits));
  ASSERT_TRUE(SetDpi(kDpi));
  // Gray without compression is offered as white-is-zero only: asking for black-is-zero is refused
  // and changes nothing.
  SetLong(ISIS_TAG_PHOTOMETRIC, row.photometricAsked);
  EXPECT_EQ(GetLong(ISIS_TAG_PHOTOMETRIC), 0);
  SetTone(row.tone);
  if (HasFatalFailure()) return;

  const Page page = ReadPage();
  ASSERT_EQ(IsisErrorCode(page.end), ZIZ_ERR_ENDZONE);
  ASSERT_EQ(page.bits, row.bits);
  EXPECT_EQ(page.photometric, 0);
  ASSERT_GT(page.width, kDpi * 8);
  ASSERT_GT(page.length, kDpi * 10);
  ASSERT_EQ(page.data.size(), static_cast<size_t>((page.width * page.bits + 7) / 8) * page.length);
  // A square of 5 mm in the middle of each patch, half-way down the sheet.
  const int32_t side = kDpi / 5;
  std::vector<int> levels;
  for (int p = 0; p < kPatches; ++p) levels.push_back(page.Mean(page.width * (2 * p + 1) / (2 * kPatches), page.length / 2, side));
  EXPECT_EQ(levels, std::vector<int>(std::begin(row.levels), std::end(row.levels)));
}

INSTANTIATE_TEST_SUITE_P(, ReceivedGrayLevels, ::testing::ValuesIn(kRows), [](const auto& info) {
  return std::string(info.param.name);
});

}  // namespace
