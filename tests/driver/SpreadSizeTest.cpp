// Folded sheets on the started model driver: the two sides joined front left and back right on the
// background colour, turned, and kept in the front buffer as the sheet's finished page; and a
// folded sheet scanned through the driver's entry, as DivOrod drives it, by a model whose
// construction offers the folded-sheet setting (the M-470's does not: the setting is refused
// there).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/PageParams.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/ScanSpineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using m470test::ThrownCode;
using spinetest::ScanSpine;
namespace fs = std::filesystem;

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
  // A side's buffer holding its page through the page filter, as the folded sheet's steps leave it.
  static void Processed(PageImageBufferC& buffer, std::unique_ptr<CImageInfo> image) {
    buffer.Clear();
    buffer.Buffer().Write("x", 1);
    buffer.SetHoldsData(true);
    buffer.AttachProcessedImage(std::move(image));
  }
  void ClearFront() { Members().m_pPageFrontImageBuffer->Clear(); }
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
    Processed(*Members().m_pPageFrontImageBuffer, Side(1, c.frontWidth, c.frontHeight));
    Processed(*Members().m_pPageBackImageBuffer, Side(2, c.backWidth, c.backHeight));
    State().m_SpreadMerged = false;
    ASSERT_EQ(ThrownCode([&] { Driver().SpreadSizeMerge(); }), 0);
    EXPECT_TRUE(State().m_SpreadMerged);
    EXPECT_FALSE(Members().m_pPageBackImageBuffer->HoldsData()) << "the back is part of the page";
    std::unique_ptr<CImageInfo> page = Members().m_pPageFrontImageBuffer->TakeProcessedImage();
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

TEST_F(SpreadSize, ASheetWithOneSideIsThatSideAndASheetMergedIsNotMergedAgain) {
  Processed(*Members().m_pPageFrontImageBuffer, Side(1, 30, 20));
  ASSERT_EQ(ThrownCode([&] { Driver().SpreadSizeMerge(); }), 0);
  std::unique_ptr<CImageInfo> page = Members().m_pPageFrontImageBuffer->TakeProcessedImage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Width(), 30);
  EXPECT_EQ(At(*page, 5, 5), Value(1, 5, 5));

  // Merged once, the front is the sheet: a side that turns up later is not put beside it.
  Processed(*Members().m_pPageFrontImageBuffer, Side(1, 30, 20));
  Processed(*Members().m_pPageBackImageBuffer, Side(2, 25, 20));
  ASSERT_EQ(ThrownCode([&] { Driver().SpreadSizeMerge(); }), 0);
  page = Members().m_pPageFrontImageBuffer->TakeProcessedImage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Width(), 30);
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
    Processed(*Members().m_pPageFrontImageBuffer, Side(3, kWidth, kHeight));
    ASSERT_EQ(ThrownCode([&] { Driver().SpreadSizeKeepPage(c.angle); }), 0);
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
  // Without a merged image there is no page to keep: a clear error, not an empty page.
  ClearFront();
  EXPECT_EQ(ThrownCode([&] { Driver().SpreadSizeKeepPage(0); }), kErrControlSoftware);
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

// ---- A folded sheet through the driver's entry ----

// A model of the common driver class whose construction offers folded sheets; otherwise the M-470.
class FoldingDriverC final : public BrskDriverC {
 public:
  FoldingDriverC() {
    Members()->m_SpreadSizeFeature = 1;
    Members()->m_SpreadSizeSupported = 1;
  }
};

SDKDriverBaseC* MakeFoldingDriver() { return new FoldingDriverC(); }

// The application's side of the pipe: it takes every message the driver passes on.
int32_t ApplicationModule(void*, uint32_t, intptr_t, intptr_t) { return 0; }

template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

// A picture whose left half is light and right half dark: the halves of the folded sheet tell
// which side went where. A binary PGM.
fs::path WriteHalves(const fs::path& folder) {
  constexpr uint32_t kWidth = 400, kHeight = 280;
  const fs::path file = folder / "halves.pgm";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return {};
  std::fprintf(out, "P5\n%u %u\n255\n", kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) std::fputc(x < kWidth / 2 ? 230 : 25, out);
  }
  std::fclose(out);
  return file;
}

class FoldedSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    drivertest::PrepareDriverSysroot(m_Root);
    m_Simulator = std::make_unique<m470sim::Simulator>();
    StiHostSetAccess(m_Simulator.get());
    ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&m_Caller), &MakeFoldingDriver), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, 7), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SETNEXT, Ptr(&m_Next)), 0);
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  }
  void TearDown() override {
    if (m_Caller.instance) SDKDriverEntry(m_Caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeFoldingDriver);
    StiHostSetAccess(nullptr);
    Dv1HostReset();
  }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(m_Caller.instance, message, arg1, arg2, &MakeFoldingDriver);
  }
  SDKDriverBaseC& Driver() { return *static_cast<SDKInstanceBlock*>(m_Caller.instance)->driver; }
  // A setting as the application makes it; false when the driver refuses it.
  bool Set(const char* name, int32_t value) {
    SDKTagBaseC* const tag = Driver().FindTagByName(name);
    if (!tag) return false;
    tag->SetLong(0, value);
    return tag->GetLong(0) == value;
  }
  bool SetDpi(int32_t dpi) {
    for (const uint16_t tag : {ISIS_TAG_XRESOLUTION, ISIS_TAG_YRESOLUTION}) {
      IsisRational r{dpi, 1};
      if (Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(tag), Ptr(&r)) < 0) return false;
    }
    IsisRational x{0, 1};
    return Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&x)) >= 0 && x.denominator != 0 &&
           x.numerator / x.denominator == dpi;
  }
  int32_t GetLong(uint16_t tag) {
    int32_t value = -1;
    return Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), Ptr(&value)) < 0 ? -1 : value;
  }
  void Load(const std::string& description) {
    const auto sheets = m470sim::scan::ParseTraySheets(description, 1);
    ASSERT_TRUE(sheets.has_value()) << description;
    for (const auto& sheet : *sheets) m_Simulator->GetDevice().LoadSheet(sheet);
  }

  struct Page {
    int32_t started = 0, end = 0;
    int32_t width = 0, length = 0, bits = 0, photometric = 1;
    std::vector<uint8_t> data;
    // The light of a pixel, whichever way the page's photometric value counts it.
    uint8_t At(int32_t x, int32_t y) const {
      const uint8_t v = data[static_cast<size_t>(y) * width + x];
      return photometric == 0 ? static_cast<uint8_t>(255 - v) : v;
    }
    // The mean of a block of the page.
    double Mean(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
      double sum = 0;
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) sum += At(x, y);
      }
      return sum / (double(x1 - x0) * (y1 - y0));
    }
  };
  Page ReadPage() {
    Page page;
    {
      const std::lock_guard lock(m_ForwardedLock);
      m_Forwarded.clear();
    }
    page.started = Send(ZIZ_DRV_SPAGE);
    if (page.started < 0) return page;
    std::vector<uint8_t> chunk(60 * 1024);
    int32_t n = 0;
    while ((n = Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), Ptr(chunk.data()))) > 0) {
      page.data.insert(page.data.end(), chunk.begin(), chunk.begin() + n);
    }
    page.end = n;
    // The page's own tags come with it.
    page.width = ForwardedOr(ISIS_TAG_IMAGE_WIDTH, -1);
    page.length = ForwardedOr(ISIS_TAG_IMAGE_LENGTH, -1);
    page.bits = ForwardedOr(ISIS_TAG_BITS_PER_SAMPLE, -1);
    page.photometric = ForwardedOr(ISIS_TAG_PHOTOMETRIC, GetLong(ISIS_TAG_PHOTOMETRIC));
    return page;
  }

  m470test::TestSysroot m_Root;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
  SDKPipeLink m_Caller{&ApplicationModule, 0, nullptr, 0};
  // The page tags the driver passes on, as the application's next module takes them.
  static int32_t Forwarded(void* self, uint32_t message, intptr_t arg1, intptr_t arg2) {
    auto* const fixture = static_cast<FoldedSheet*>(self);
    if (message == ZIZ_TAG_SET_LONG) {
      const std::lock_guard lock(fixture->m_ForwardedLock);
      fixture->m_Forwarded[static_cast<uint16_t>(arg1 & 0xFFFF)] = static_cast<int32_t>(arg2);
    }
    return 0;
  }
  int32_t ForwardedOr(uint16_t tag, int32_t otherwise) {
    const std::lock_guard lock(m_ForwardedLock);
    const auto it = m_Forwarded.find(tag);
    return it == m_Forwarded.end() ? otherwise : it->second;
  }
  std::mutex m_ForwardedLock;
  std::map<uint16_t, int32_t> m_Forwarded;
  SDKPipeLink m_Next{&Forwarded, 0, this, 0};
};

// The sheet's one page is both halves side by side, the front's on the left, turned as every page
// is by the orientation (OxaScanOrientation 2: a quarter turn anticlockwise, the left half to the
// bottom); its back is no page of its own.
TEST_F(FoldedSheet, TheHalvesComeBackAsOnePageTurnedByTheOrientation) {
  const fs::path picture = WriteHalves(m_Root.Root());
  ASSERT_FALSE(picture.empty());
  Load("@" + picture.string() + ",fold,paper=a5");
  ASSERT_TRUE(Set("ScanSide", 8)) << "the folded-sheet scan is offered";
  ASSERT_TRUE(Set("TagSpreadSize", 1));
  ASSERT_TRUE(Set("BitsPerSample", 8));
  ASSERT_TRUE(SetDpi(150));
  ASSERT_TRUE(Set("OxaScanOrientation", 2));
  const Page page = ReadPage();
  ASSERT_GE(page.started, 0);
  ASSERT_EQ(IsisErrorCode(page.end), ZIZ_ERR_ENDZONE);
  ASSERT_EQ(page.bits, 8);
  // Letter at 150 dpi on each side, the two side by side, turned.
  EXPECT_EQ(page.width, 1650);
  EXPECT_EQ(page.length, 2 * 1275);
  ASSERT_EQ(page.data.size(), static_cast<size_t>(page.width) * page.length);
  // Down the middle of the page: the upper and lower thirds.
  const int32_t x0 = page.width / 3, x1 = 2 * page.width / 3;
  const double top = page.Mean(x0, page.length / 6, x1, page.length / 3);
  const double bottom = page.Mean(x0, 2 * page.length / 3, x1, 5 * page.length / 6);
  EXPECT_GT(bottom, top + 100) << "the front's light half at the bottom";
  const Page none = ReadPage();
  EXPECT_EQ(IsisErrorCode(none.started), ZIZ_ERR_NOPAGE) << "the back is no page of its own";
}

// With automatic size each half is cut to the sheet the device measured: the page is the unfolded
// sheet, its two halves' width side by side.
TEST_F(FoldedSheet, WithAutomaticSizeThePageIsTheUnfoldedSheet) {
  const fs::path picture = WriteHalves(m_Root.Root());
  ASSERT_FALSE(picture.empty());
  Load("@" + picture.string() + ",fold,paper=a5");
  ASSERT_TRUE(Set("ScanSide", 8));
  ASSERT_TRUE(Set("TagSpreadSize", 1));
  ASSERT_TRUE(Set("BitsPerSample", 8));
  ASSERT_TRUE(SetDpi(150));
  ASSERT_TRUE(Set("TagAutoSize", 1));
  const Page page = ReadPage();
  ASSERT_GE(page.started, 0);
  ASSERT_EQ(IsisErrorCode(page.end), ZIZ_ERR_ENDZONE);
  // A5 at 150 dpi: 874 x 1240 a half.
  EXPECT_NEAR(page.width, 2 * 874, 12);
  EXPECT_NEAR(page.length, 1240, 12);
  ASSERT_EQ(page.data.size(), static_cast<size_t>(page.width) * page.length);
  const int32_t y0 = page.length / 3, y1 = 2 * page.length / 3;
  const double left = page.Mean(page.width / 8, y0, 3 * page.width / 8, y1);
  const double right = page.Mean(5 * page.width / 8, y0, 7 * page.width / 8, y1);
  EXPECT_GT(left, right + 100);
}

}  // namespace
