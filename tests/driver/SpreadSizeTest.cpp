// Folded sheets on the started model driver: the two sides joined front left and back right on the
// background colour, turned, and kept in the front buffer as the sheet's finished page.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/PageParams.h"
#include "tests/driver/ScanSpineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using m470test::ThrownCode;
using spinetest::ScanSpine;

// An 8-bit gray side whose pixel (x, y) is Value(seed, x, y); never 0xFF or 0x00, so a fill shows.
uint8_t Value(int32_t seed, int32_t x, int32_t y) { return static_cast<uint8_t>(1 + (seed * 31 + x * 7 + y * 13) % 250); }

std::unique_ptr<CImageInfo> Side(int32_t seed, int32_t width, int32_t height) {
  auto image = std::make_unique<CImageInfo>(width, height, 8, 1, 0);
  image->SetResolution(200, 200);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) image->GetPtr()[int64_t{image->LinePitch()} * y + x] = Value(seed, x, y);
  }
  return image;
}

uint8_t At(const CImageInfo& image, int32_t x, int32_t y) { return image.GetPtr()[int64_t{image.LinePitch()} * y + x]; }

class SpreadSize : public ScanSpine {
 protected:
  // The finished page the front buffer holds, as the application will read it.
  std::vector<uint8_t> Delivered() {
    CLargeBuffer& stream = Members().m_pPageFrontImageBuffer->Buffer();
    std::vector<uint8_t> bytes(stream.GetSize());
    stream.SetPointer(0, nullptr, 0);
    stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.SetPointer(0, nullptr, 0);
    return bytes;
  }
};

TEST_F(SpreadSize, TheSidesAreJoinedFrontLeftBackRightOnTheBackground) {
  // The background is BackgroundColor's: white, the one the M-470 offers.
  ASSERT_EQ(Driver().FindTagByName("BackgroundColor")->GetLong(0), 0);
  constexpr uint8_t kWhite = 0xFF;
  struct Case {
    const char* what;
    int32_t frontWidth, frontHeight, backWidth, backHeight;
  };
  const Case cases[] = {
      {"same sizes", 60, 40, 60, 40},
      {"back shorter", 60, 40, 50, 30},
      {"front shorter", 50, 25, 70, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CImageInfo> page;
    ASSERT_EQ(ThrownCode([&] {
                page = Driver().SpreadSizeMerge(Side(1, c.frontWidth, c.frontHeight), Side(2, c.backWidth, c.backHeight));
              }),
              0);
    ASSERT_NE(page, nullptr);
    const int32_t height = std::max(c.frontHeight, c.backHeight);
    ASSERT_EQ(page->Width(), c.frontWidth + c.backWidth);
    ASSERT_EQ(page->Height(), height);
    int32_t wrong = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < page->Width(); ++x) {
        const bool front = x < c.frontWidth;
        const int32_t sx = front ? x : x - c.frontWidth;
        const bool inside = y < (front ? c.frontHeight : c.backHeight);
        const uint8_t want = inside ? Value(front ? 1 : 2, sx, y) : kWhite;
        if (At(*page, x, y) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SpreadSize, ASheetWithOneSideIsThatSideAndNoSideIsAClearError) {
  std::unique_ptr<CImageInfo> page;
  ASSERT_EQ(ThrownCode([&] { page = Driver().SpreadSizeMerge(Side(1, 30, 20), nullptr); }), 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Width(), 30);
  EXPECT_EQ(At(*page, 5, 5), Value(1, 5, 5));
  ASSERT_EQ(ThrownCode([&] { page = Driver().SpreadSizeMerge(nullptr, Side(2, 25, 20)); }), 0);
  EXPECT_EQ(page->Width(), 25);
  EXPECT_EQ(ThrownCode([&] { Driver().SpreadSizeMerge(nullptr, nullptr); }), kErrControlSoftware);
}

// The joined page is turned by the page's orientation (clockwise) and left in the front buffer
// with its own geometry, as a page the filter thread passes on untouched.
TEST_F(SpreadSize, TheJoinedPageIsTurnedAndKeptAsTheFinishedPage) {
  constexpr int32_t kWidth = 48, kHeight = 30;
  struct Case {
    int32_t angle;
    int32_t width, length;
    // Where source pixel (x, y) lands.
    int32_t (*tx)(int32_t x, int32_t y);
    int32_t (*ty)(int32_t x, int32_t y);
  };
  const Case cases[] = {
      {0, kWidth, kHeight, [](int32_t x, int32_t) { return x; }, [](int32_t, int32_t y) { return y; }},
      {90, kHeight, kWidth, [](int32_t, int32_t y) { return kHeight - 1 - y; }, [](int32_t x, int32_t) { return x; }},
      {180, kWidth, kHeight, [](int32_t x, int32_t) { return kWidth - 1 - x; },
       [](int32_t, int32_t y) { return kHeight - 1 - y; }},
      {270, kHeight, kWidth, [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return kWidth - 1 - x; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    ASSERT_EQ(ThrownCode([&] { Driver().SpreadSizeDeliver(Side(3, kWidth, kHeight), c.angle); }), 0);
    const PageImageStateC& state = Members().m_PageImageState;
    EXPECT_TRUE(state.ImageFilterDone);
    ASSERT_TRUE(state.Page.Present);
    EXPECT_EQ(state.Page.Width, c.width);
    EXPECT_EQ(state.Page.Length, c.length);
    EXPECT_EQ(state.Page.BitsPerSample, 8);
    EXPECT_EQ(state.Page.SamplesPerPixel, 1);
    EXPECT_TRUE(Members().m_pPageFrontImageBuffer->HoldsData());
    EXPECT_TRUE(State().m_Replay[0].Pending);
    EXPECT_EQ(State().m_Replay[0].BytesPerLine, static_cast<uint32_t>(c.width));
    const std::vector<uint8_t> bytes = Delivered();
    ASSERT_EQ(bytes.size(), static_cast<size_t>(c.width) * c.length);
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        if (bytes[static_cast<size_t>(c.ty(x, y)) * c.width + c.tx(x, y)] != Value(3, x, y)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SpreadSize, WithTheTagOffThePageIsLeftAsRead) {
  ASSERT_EQ(Driver().FindTagByName("TagSpreadSize")->GetLong(0), 0);
  Members().m_pPageFrontImageBuffer->Buffer().Write("abcd", 4);
  Members().m_pPageFrontImageBuffer->SetHoldsData(true);
  EXPECT_FALSE(Driver().SpreadSizeMain(3, nullptr, false));
  EXPECT_EQ(Members().m_pPageFrontImageBuffer->Buffer().GetSize(), 4u);
  EXPECT_FALSE(Members().m_PageImageState.ImageFilterDone);
  EXPECT_TRUE(Operations().empty()) << "nothing is asked of the device";
}

}  // namespace
