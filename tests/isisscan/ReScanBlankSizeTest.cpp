// A sheet the device keeps for several images, with blank-page skip and automatic size: the blank
// test's whole read of the side (at 100 dpi) tells where the page lies, and the window's area
// follows it at the window's resolution.
#include <gtest/gtest.h>

#include <string>

#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/ScanOptions.h"
#include "host/isisscan/Settings.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"

namespace {

using ReScanBlankSize = scantest::InProcessScanner;

// The page delivered is measured, not the tags after it: the driver reads ahead for the second
// window's image meanwhile, and the first window's area tags are its own again by then.
TEST_F(ReScanBlankSize, TheKeptSheetsAreaComesFromTheBlankTestsImage) {
  Load("text,paper=a5");
  // Two front windows: the device keeps the sheet and reads it again for each image.
  const auto options = scantest::ParseCommandLine(
      {"--page-size", "Letter", "--set", "WindowCountFront=2", "--set", "Window=1", "--mode", "gray", "--resolution",
       "150", "--set", "Window=2", "--mode", "gray", "--resolution", "150", "--set", "Window=1", "--set", "5440=1",
       "--set", "1403=1", "--pages", "1", "-o", (m_Out / "page-%03d.tif").string()});
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(isisscan::ApplySettings(m_Host, options->settings, false));
  const isisscan::BatchSummary summary = isisscan::ScanBatch(m_Host, *options);
  ASSERT_EQ(summary.sides, 1u);
  const scantest::ReadBack page = scantest::ReadImage(m_Out / "page-001.tif");
  // The A5 page the blank test finds at 100 dpi (584 x 829 pixels), brought to 150 dpi.
  EXPECT_EQ(page.width, 876u);
  EXPECT_EQ(page.length, 1243u);
}

}  // namespace
