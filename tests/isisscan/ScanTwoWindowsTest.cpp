// Page-type detection (DetectPageType) with two front windows, one colour and one black and white,
// through DivOrod and the installed driver against the simulated M-470: of the sheet fed once only
// the image of the window that suits the page reaches the application.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

enum class ImageMode { kColour, kBw };

// A6 at 150 dpi, 620 x 874 pixels: the bytes of each kind of image as the driver delivers it (a
// 1-bit line is padded to whole words).
constexpr uint64_t kColourBytes = 620ull * 874 * 3;
constexpr uint64_t kBwBytes = 78ull * 874;

ImageMode ModeOf(uint64_t bytes) { return bytes == kColourBytes ? ImageMode::kColour : ImageMode::kBw; }

// The page-type settings: on, and the amount of colour that makes a colour page at its largest
// (10 mm of colour lines). The simulated sheets' edges and the colour fringes of black text come to
// a few millimetres of colour lines at the default amount; a page of colour patches has far more.
const std::vector<std::string> kDetectPageType = {"--set", "5792=1", "--set", "1922=7"};

struct TwoWindowCase {
  const char* what;
  std::vector<ImageMode> windows;
  const char* sheet;
  std::vector<std::string> settings;
  std::vector<ImageMode> expected;
};

class TwoWindowScan : public scantest::InProcessScanner, public ::testing::WithParamInterface<TwoWindowCase> {
 protected:
  void Apply(const std::vector<ImageMode>& windows, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--page-size", "A6", "--set",
                                     "WindowCountFront=" + std::to_string(windows.size())};
    for (size_t i = 0; i < windows.size(); ++i) {
      const std::vector<std::string> window = {"--set", "Window=" + std::to_string(i + 1), "--mode",
                                               windows[i] == ImageMode::kColour ? "colour" : "bw", "--resolution",
                                               "150"};
      args.insert(args.end(), window.begin(), window.end());
    }
    args.insert(args.end(), {"--set", "Window=1"});
    args.insert(args.end(), extra.begin(), extra.end());
    const auto options = scantest::ParseCommandLine(args);
    ASSERT_TRUE(options.has_value());
    ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  }
  // Every image of the batch as the application reads it through DivOrod, until an empty feeder.
  std::vector<ImageMode> ScanAll() {
    std::vector<ImageMode> images;
    std::vector<uint8_t> chunk(60 * 1024);
    for (int guard = 0; guard < 8; ++guard) {
      const int32_t started = m_Host.Send(ZIZ_DRV_SPAGE);
      if (started < 0) {
        EXPECT_EQ(IsisErrorCode(started), ZIZ_ERR_NOPAGE);
        break;
      }
      uint64_t bytes = 0;
      int32_t n = 0;
      while ((n = m_Host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()),
                              reinterpret_cast<intptr_t>(chunk.data()))) > 0) {
        bytes += static_cast<uint64_t>(n);
      }
      EXPECT_EQ(IsisErrorCode(n), ZIZ_ERR_ENDZONE) << "image " << images.size() + 1;
      if (IsisErrorCode(n) != ZIZ_ERR_ENDZONE) break;
      EXPECT_TRUE(bytes == kColourBytes || bytes == kBwBytes) << "image " << images.size() + 1 << ": " << bytes;
      images.push_back(ModeOf(bytes));
    }
    return images;
  }
};

TEST_P(TwoWindowScan, ASheetFedOnceGivesTheImageOfTheWindowThatSuitsIt) {
  // Page-type detection is refused while the choice between the windows is not reliable.
  if (!std::getenv("M470_RUN_PENDING")) GTEST_SKIP() << "not built yet: page-type detection";
  const TwoWindowCase& c = GetParam();
  Load(c.sheet);
  Apply(c.windows, c.settings);
  EXPECT_EQ(ScanAll(), c.expected);
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

// Each sheet is a batch of its own, colour window first: without page-type detection the second
// window's image of a sheet does not always come out in its own mode yet.
const TwoWindowCase kTwoWindowCases[] = {
    {"ColourPage", {ImageMode::kColour, ImageMode::kBw}, "colour,paper=a6", kDetectPageType, {ImageMode::kColour}},
    {"TextPage", {ImageMode::kColour, ImageMode::kBw}, "text,paper=a6", kDetectPageType, {ImageMode::kBw}},
    {"BlankPage", {ImageMode::kColour, ImageMode::kBw}, "blank,paper=a6", kDetectPageType, {ImageMode::kBw}},
    // The TWAIN name of the setting is the same setting.
    {"TwainName", {ImageMode::kColour, ImageMode::kBw}, "text,paper=a6", {"--set", "1924=1", "--set", "1922=7"},
     {ImageMode::kBw}},
};

INSTANTIATE_TEST_SUITE_P(PageType, TwoWindowScan, ::testing::ValuesIn(kTwoWindowCases),
                         [](const ::testing::TestParamInfo<TwoWindowCase>& info) { return std::string(info.param.what); });

}  // namespace
