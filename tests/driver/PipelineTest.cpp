// The page filter pipeline end to end with the real image library: exact bytes of gray, colour and
// 12-bit pages through the page and the band pass, the dumps, the -4500 path and the error path.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "driver/imagelibs/OxaCFilter.h"
#include "driver/pipeline/CreateImageInfo.h"
#include "driver/pipeline/PipelineStages.h"
#include "framework/queue/SDKMsgC.h"
#include "platform/folders/Folders.h"
#include "tests/driver/PipelineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using pipelinetest::Bytes;
using pipelinetest::MakeImage;
using pipelinetest::PipelineFixture;
using pipelinetest::Shading;

constexpr int32_t kWidth = 10;
constexpr int32_t kHeight = 6;

uint8_t Pixel(int32_t x, int32_t y) { return static_cast<uint8_t>((x * 25 + y * 7 + 5) % 256); }

std::vector<uint8_t> GrayPage() {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) bytes.push_back(Pixel(x, y));
  }
  return bytes;
}

// 8-bit shading with black 10 and white 250 everywhere, target 255.
uint8_t Shade8(uint8_t p) {
  const int32_t d = 240, e = std::max(p - 10, 0);
  const uint32_t gain = (255 * 256 + d - 1) / d;
  return e < d ? static_cast<uint8_t>(std::min<uint32_t>(255, gain * e / 256)) : 255;
}

class PipelineTest : public ::testing::Test, public PipelineFixture {
 protected:
  PipelineTest() {
    tip.BitsPerSample = 8;
    tip.UsedBitsPerSample = 8;
    tip.TrueBitsPerSample = 8;
    tip.TrueSamplesPerPixel = 1;
    tip.ImageWidth = kWidth;
    tip.ImageLength = kHeight;
    tip.XPosition = 2;
    tip.AddScaleWidth = 6;
    for (int i = 0; i < 256; ++i) m_Table[i] = static_cast<uint8_t>(255 - i);
    m_Gamma.Master = m_Table;
    tip.GammaDataPointer = &m_Gamma;
  }
  ~PipelineTest() override { tip.GammaDataPointer = nullptr; }

  // Shading, then the clip to columns 2..7, then the inverting gamma.
  std::vector<uint8_t> Expected(int32_t firstLine, int32_t lines) const {
    std::vector<uint8_t> out;
    for (int32_t y = firstLine; y < firstLine + lines; ++y) {
      for (int32_t x = 2; x < 8; ++x) out.push_back(static_cast<uint8_t>(255 - Shade8(Pixel(x, y))));
    }
    return out;
  }

  uint8_t m_Table[256];
  GammaDataRecord m_Gamma;
  Shading m_Shading{std::vector<uint8_t>(kWidth, 10), std::vector<uint8_t>(kWidth, 250)};
};

TEST_F(PipelineTest, GrayPageGivesTheSameExactBytesInPageAndBandMode) {
  driver.BeginFilterProcess(&tip);
  auto page = driver.PreFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, &m_Shading.record);
  page = driver.PageFilterProcess(std::move(page), &tip, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Width(), 6);
  EXPECT_EQ(Bytes(*page, 6), Expected(0, kHeight));

  // Bands of 4 and 2 lines: the second one is the last; the counter starts again after it.
  const std::vector<uint8_t> all = GrayPage();
  std::vector<uint8_t> banded;
  for (int pass = 0; pass < 2; ++pass) {
    banded.clear();
    for (auto [first, lines] : {std::pair{0, 4}, std::pair{4, 2}}) {
      std::vector<uint8_t> part(all.begin() + first * kWidth, all.begin() + (first + lines) * kWidth);
      auto band = driver.PreFilterProcess(MakeImage(kWidth, lines, 8, 1, 0, part), &tip, &m_Shading.record);
      band = driver.BlockFilterProcess(std::move(band), &tip, &m_Shading.record, nullptr);
      ASSERT_NE(band, nullptr);
      const std::vector<uint8_t> bytes = Bytes(*band, 6);
      banded.insert(banded.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(banded, Expected(0, kHeight)) << "page " << pass;
    EXPECT_EQ(driver.FilterStages(tip.nFilterIndex).lineCounter->GetMode(), 0);
  }
  driver.EndFilterProcess();
  EXPECT_EQ(driver.FilterStages(tip.nFilterIndex).lineCounter, nullptr);
}

TEST_F(PipelineTest, PageModeAloneDropsTheUpperOffset) {
  tip.UpperOffset = 2;
  tip.ImageLength = kHeight - 2;  // the page pass makes a page as long as the application was told
  driver.BeginFilterProcess(&tip);
  auto page = driver.PageFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, &m_Shading.record,
                                       nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Bytes(*page, 6), Expected(2, kHeight - 2));
  auto band = driver.BlockFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, nullptr, nullptr);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->Height(), kHeight);
}

TEST_F(PipelineTest, ColourPageBecomesGrayByTheFixedWeights) {
  tip.GammaDataPointer = nullptr;
  tip.XPosition = 0;
  tip.AddScaleWidth = 0;
  tip.SamplesPerPixel = 3;
  tip.ImageLength = 1;  // the page pass makes a page as long as the application was told
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 10, 20, 30};
  driver.BeginFilterProcess(&tip);
  auto page = driver.PageFilterProcess(MakeImage(6, 1, 8, 3, 0, rgb), &tip, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Spp(), 1);
  const int g = (10 * 19661 + 20 * 38666 + 30 * 7209) >> 16;
  EXPECT_EQ(Bytes(*page, 6), (std::vector<uint8_t>{76, 150, 28, 255, 0, static_cast<uint8_t>(g)}));
}

// Two samples in three bytes, the first of each pair to the first half of the line.
std::vector<uint8_t> Pack12(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < samples.size(); i += 2) {
    const uint16_t a = samples[i], b = i + 1 < samples.size() ? samples[i + 1] : 0;
    out.push_back(static_cast<uint8_t>(a & 0xFF));
    out.push_back(static_cast<uint8_t>((a >> 8) | (b & 0xF) << 4));
    out.push_back(static_cast<uint8_t>(b >> 4));
  }
  return out;
}

TEST_F(PipelineTest, TwelveBitPageIsUnpackedShadedAlikeInEveryTableAndMappedToEightBits) {
  tip.BitsPerSample = 12;
  tip.UsedBitsPerSample = 12;
  tip.GammaDataPointer = nullptr;
  tip.XPosition = 0;
  tip.AddScaleWidth = 0;
  constexpr int32_t width = 8;
  // Each element's white differs, so a table in another order than the image would show.
  std::vector<uint16_t> samples, black, white;
  for (int32_t x = 0; x < width; ++x) {
    samples.push_back(static_cast<uint16_t>(400 + 300 * x));
    black.push_back(100);
    white.push_back(static_cast<uint16_t>(2500 + 200 * x));
  }
  Shading shading(Pack12(black), Pack12(white));
  const std::vector<uint8_t> packed = Pack12(samples);
  driver.BeginFilterProcess(&tip);
  auto page = driver.PreFilterProcess(MakeImage(width, 1, 12, 1, 0, packed, 12), &tip, &shading.record);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Bps(), 16);
  tip.ImageLength = 1;  // the page pass makes a page as long as the application was told
  page = driver.PageFilterProcess(std::move(page), &tip, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Bps(), 8);
  // Position j holds sample 2j (first half) or 2(j - 4) + 1 (second half); the linear 4096-entry
  // gamma table maps v to v x 255 / 4095 rounded as the table does.
  std::vector<uint8_t> expected;
  for (int32_t j = 0; j < width; ++j) {
    const int32_t i = j < 4 ? 2 * j : 2 * (j - 4) + 1;
    const uint32_t d = white[i] - 100, e = samples[i] - 100;
    const uint32_t gain = (4095u * 4096 + d - 1) / d;
    const uint32_t v = e < d ? std::min<uint32_t>(4095, (e * gain + 2048) / 4096) : 4095;
    expected.push_back(static_cast<uint8_t>((4096 + 2 * int64_t{v} * 255 - 1) / (2 * 4096 - 2)));
  }
  EXPECT_EQ(Bytes(*page, width), expected);
}

TEST_F(PipelineTest, NamedDumpsAppearInThePrivateTemporaryFolderAndCountOn) {
  Set("ClipDebug", 1);
  Set("GammaDebug", 7);
  driver.BeginFilterProcess(&tip);
  for (int n = 0; n < 2; ++n) {
    ASSERT_NE(driver.PageFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, nullptr, nullptr),
              nullptr);
  }
  const std::filesystem::path temp = platform::folders::TempDir();
  EXPECT_TRUE(std::filesystem::exists(temp / "ClipDebug001.bmp"));
  EXPECT_TRUE(std::filesystem::exists(temp / "ClipDebug002.bmp"));
  EXPECT_TRUE(std::filesystem::exists(temp / "GammaDebug007.bmp"));
  EXPECT_TRUE(std::filesystem::exists(temp / "GammaData.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp / "RowDebug001.bmp"));
  EXPECT_EQ(Key().ReadDwordDefault("ClipDebug", 0), 3u);
  EXPECT_EQ(Key().ReadDwordDefault("GammaDebug", 0), 9u);
}

TEST_F(PipelineTest, DumpsNeverFollowALinkPlantedUnderTheirName) {
  Set("ClipDebug", 1);
  const std::filesystem::path temp = platform::folders::TempDir();
  const std::filesystem::path victim = m_Root.Root() / "victim";
  { std::ofstream(victim) << "keep"; }
  std::filesystem::create_symlink(victim, temp / "ClipDebug001.bmp");
  driver.BeginFilterProcess(&tip);
  ASSERT_NE(driver.PageFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(std::filesystem::file_size(victim), 4u);
  EXPECT_EQ(Key().ReadDwordDefault("ClipDebug", 0), 2u);
}

TEST_F(PipelineTest, HistogramFileNamesFromTheSettingsStayInTheTemporaryFolder) {
  tip.Brightness = -3;
  platform::registry::SetString(Key().Handle(), "Hist File", "../escaped.txt");
  platform::registry::SetString(Key().Handle(), "Hist Row File", "HistRow.txt");
  driver.BeginFilterProcess(&tip);
  ASSERT_NE(driver.PageFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, nullptr, nullptr),
            nullptr);
  const std::filesystem::path temp = platform::folders::TempDir();
  EXPECT_TRUE(std::filesystem::exists(temp / "HistRow.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp.parent_path() / "escaped.txt"));
  EXPECT_GT(tip.Brightness, 0);
}

// Counts the images alive, so a failing pass shows what it leaves behind.
struct CountedImage : CImageInfo {
  static inline int alive = 0;
  CountedImage() : CImageInfo(kWidth, kHeight, 8, 1, 0) { ++alive; }
  ~CountedImage() override { --alive; }
};

TEST_F(PipelineTest, AFailingStageLeavesNoImageBehind) {
  tip.BitsPerSample = 10;  // a depth the shading cannot correct: the code leaves the stage
  EXPECT_EQ(m470test::ThrownCode([&] {
              driver.PreFilterProcess(std::make_unique<CountedImage>(), &tip, &m_Shading.record);
            }),
            -4433);
  EXPECT_EQ(CountedImage::alive, 0);
  EXPECT_EQ(m470test::ThrownCode([&] {
              driver.PageFilterProcess(std::make_unique<CountedImage>(), &tip, &m_Shading.record, nullptr);
            }),
            -4433);
  EXPECT_EQ(CountedImage::alive, 0);
}

TEST_F(PipelineTest, AStageWithoutItsLibraryEndsThePassInNoMemory) {
  // Edge emphasis asked, and the library lacks nothing but the stage's exports are found only
  // when it is installed: without it every later stage gets null and the pass ends in -4500.
  tip.ScannerState &= ~SS_EDGE_OFF;
  std::filesystem::remove(platform::folders::SharedFiles() / "libroruz.so");
  std::filesystem::remove(platform::folders::SharedFiles() / "libRORUZ.so");
  EXPECT_EQ(m470test::ThrownCode([&] {
              driver.PageFilterProcess(std::make_unique<CountedImage>(), &tip, nullptr, nullptr);
            }),
            -4500);
  EXPECT_EQ(CountedImage::alive, 0);
  EXPECT_EQ(driver.PreFilterProcess(nullptr, &tip, nullptr), nullptr);
  EXPECT_EQ(driver.BlockFilterProcess(nullptr, &tip, nullptr, nullptr), nullptr);
  EXPECT_EQ(driver.PageFilterProcess(nullptr, &tip, nullptr, nullptr), nullptr);
}

// A model whose hooks replace the image.
class HookedDriver final : public OxaDriverC {
 public:
  ImagePtr FltPostRotateHook(ImagePtr image, CTIP*, CMultiScanList*) override {
    auto replaced = std::make_unique<CImageInfo>(3, 1, 8, 1, 0);
    replaced->GetPtr()[0] = 42;
    image.reset();
    return replaced;
  }
  ImagePtr FltPrePackingHook(ImagePtr image, CTIP*, CMultiScanList*) override {
    if (image) image->GetPtr()[1] = 43;
    return image;
  }
};

TEST_F(PipelineTest, HookResultsAreChainedOnTheFilterThreadOnly) {
  HookedDriver hooked;
  hooked.SetFilterThread(std::this_thread::get_id());
  auto page = hooked.PageFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Width(), 3);
  EXPECT_EQ(page->GetPtr()[0], 42);
  EXPECT_EQ(page->GetPtr()[1], 43);
  hooked.SetFilterThread(std::thread::id{});
  tip.nFilterIndex = 1;
  page = hooked.PageFilterProcess(MakeImage(kWidth, kHeight, 8, 1, 0, GrayPage()), &tip, nullptr, nullptr);
  EXPECT_EQ(page->Width(), 6);
}

}  // namespace

namespace {

TEST(CreateImageInfoTest, SizesAreDerivedOrRefusedAndLinesOfAnotherPitchAreCopiedOneByOne) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    int32_t sync, height, order, code;
  };
  for (const Case c : {Case{0, 0, 1, -4433}, Case{0, 2, 0, -4433}, Case{4, 0, 0, -4433}, Case{0, 20, 1, -4433}}) {
    EXPECT_EQ(m470test::ThrownCode([&] { CreateImageInfo(data.data(), 12, 4, c.sync, c.height, 8, 1, c.order); }),
              c.code);
  }
  // Order 1 derives the missing height: 12 bytes of 4-byte lines.
  auto derived = CreateImageInfo(data.data(), 12, 4, 4, 0, 8, 1, 1);
  EXPECT_EQ(derived->Height(), 3);
  // Lines of 6 bytes into an image of 4-byte pitch: each line cut to the image's pitch.
  auto adjusted = CreateImageInfo(data.data(), 12, 3, 4, 2, 8, 1, 0);
  EXPECT_EQ(Bytes(*adjusted, 4), (std::vector<uint8_t>{1, 2, 3, 4, 7, 8, 9, 10}));
}

TEST(CreateImageInfoTest, APageDataMessageBecomesAnImageOfTheTipsForm) {
  m470test::TestSysroot root;
  OxaDriverC driver;
  CTIP tip;
  tip.Clear();
  tip.TrueSamplesPerPixel = 1;
  tip.TransferWidthSync = 5;
  tip.ImageWidth = 5;
  tip.BitsPerSample = 8;
  tip.PlanarConfiguration = 1;
  tip.PhotometricInterpretation = 1;
  tip.XResolution = {300, 1};
  tip.YResolution = {200, 1};
  tip.ImageWidthPercentage = {3, 2};
  auto message = SDKMsgDataVarC::Create(15);
  for (uint32_t i = 0; i < 15; ++i) message->GetData()[i] = static_cast<uint8_t>(i);
  auto image = driver.CreateImageInfoFromMsg(message.get(), &tip);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Height(), 3);
  EXPECT_EQ(image->Sync(), 8);
  EXPECT_EQ(image->XRes(), 200);
  EXPECT_EQ(image->YRes(), 200);
  EXPECT_EQ(Bytes(*image, 5), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_FALSE(image->IsWhiteIsZero());
}

}  // namespace
