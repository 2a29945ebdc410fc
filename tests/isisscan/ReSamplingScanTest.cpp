// One feed, several images: isis-scan through DivOrod and the installed driver against the
// simulated M-470. A sheet that must give more images than it has sides is kept by the device
// after its SCAN and read again (RESCAN) for each window, then dropped (DISCARD).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "simulator/scan/Feeder.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

namespace fs = std::filesystem;
using isisscan::ScanOptions;

ScanOptions TwoWindowOptions(std::vector<std::string> args) {
  const auto options = scantest::ParseCommandLine(std::move(args));
  EXPECT_TRUE(options.has_value());
  return options.value_or(ScanOptions{});
}

// Window 1 colour, window 2 black-and-white, both at 150 dpi on A6.
std::vector<std::string> TwoWindows(const fs::path& out) {
  return {"--page-size", "A6",        "--set",      "WindowCountFront=2", "--set",
          "Window=1",    "--mode",    "colour",     "--resolution",       "150",
          "--set",       "Window=2",  "--mode",     "bw",                 "--resolution",
          "150",         "--set",     "Window=1",   "-o",                 (out / "page-%03d.tif").string()};
}

class ReSamplingScan : public scantest::InProcessScanner {};

// A side as the application gets it through DivOrod.
struct ReadSide {
  uint64_t bytes = 0;
};

TEST_F(ReSamplingScan, TwoFrontWindowsGiveAColourAndABlackAndWhiteImageOfEachSheetFedOnce) {
  Load("colour,sheets=2,paper=a6");
  const ScanOptions options = TwoWindowOptions(TwoWindows(m_Out));
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options.settings, false));
  std::vector<ReadSide> sides;
  std::vector<uint8_t> chunk(60 * 1024);
  for (int guard = 0; guard < 8; ++guard) {
    const int32_t started = m_Host.Send(ZIZ_DRV_SPAGE);
    if (started < 0) {
      EXPECT_EQ(IsisErrorCode(started), ZIZ_ERR_NOPAGE);
      break;
    }
    ReadSide side;
    int32_t n = 0;
    while ((n = m_Host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), reinterpret_cast<intptr_t>(chunk.data()))) > 0) {
      side.bytes += static_cast<uint64_t>(n);
    }
    ASSERT_EQ(IsisErrorCode(n), ZIZ_ERR_ENDZONE) << "side " << sides.size() + 1;
    sides.push_back(side);
  }
  EXPECT_EQ(Device().SheetsInTray(), 0u) << "both sheets fed";
  ASSERT_EQ(sides.size(), 4u) << "two images of each of the two sheets";
  for (const ReadSide& side : sides) EXPECT_GT(side.bytes, 0u);
}

// The second sheet jams in the middle: the first sheet's two images came whole, and nothing of the
// jammed sheet is delivered, nor the first sheet again.
TEST_F(ReSamplingScan, ASheetThatJamsGivesNoImageAndNoEarlierImageTwice) {
  Load("colour,sheets=3,paper=a6");
  Device().SetScanScript({.jamPage = 2, .jamAfterBytes = 20000});
  const ScanOptions options = TwoWindowOptions(TwoWindows(m_Out));
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options.settings, false));
  const auto [whole, failure] = ReadPagesUntilFailure();
  EXPECT_NE(failure, 0);
  EXPECT_NE(failure, ZIZ_ERR_NOPAGE) << "the jam is reported, not an empty feeder";
  EXPECT_EQ(whole, 2) << "the first sheet's two images, once each";
}

}  // namespace
