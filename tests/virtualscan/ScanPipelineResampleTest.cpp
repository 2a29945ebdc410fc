// Re-sampling through the library's entry points, as the driver asks for it: a sheet scanned once
// with the re-sampling bit is kept (without the window's gamma, which waits for the re-sampling
// pass), and RESCAN delivers it again at the re-sampling window's resolution and through its
// gamma, as often as asked, until DISCARD drops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/virtualscan/ScanPipelineFixture.h"
#include "virtualscan/image/DeviceGamma.h"

namespace {

using namespace vstest;

constexpr uint8_t kReadMarginsCdb[10] = {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0};
constexpr uint8_t kRescanCdb[10] = {0xC3, 0, 0, 0, 0, 0, 0, 0, 1, 0};
constexpr uint8_t kDiscardCdb[10] = {0xC4, 0, 0, 0, 0, 0, 0, 0, 1, 0};

// The samples of the half-resolution page that are not the mean of their 2 x 2 block of the kept
// page through the table, give or take one level of rounding on either side of the table.
size_t FarFromMappedBlockMeans(const std::vector<uint8_t>& page, const std::vector<uint8_t>& half, uint32_t width,
                               uint32_t samples, const GammaTable& table) {
  const size_t line = size_t{width} * samples, halfLine = size_t{width / 2} * samples;
  size_t far = 0;
  for (size_t y = 0; y < half.size() / halfLine && 2 * y + 1 < page.size() / line; ++y) {
    for (size_t x = 0; x < halfLine; ++x) {
      const size_t at = 2 * y * line + (x / samples) * 2 * samples + x % samples;
      const int sum = page[at] + page[at + samples] + page[at + line] + page[at + line + samples];
      const int low = table[static_cast<size_t>(std::max(0, sum / 4 - 1))] - 1;
      const int high = table[static_cast<size_t>(std::min(255, (sum + 3) / 4 + 1))] + 1;
      const int got = half[y * halfLine + x];
      far += got < low || got > high;
    }
  }
  return far;
}

class ScanPipelineResampleTest : public ScanPipelineTest, public ::testing::WithParamInterface<Job> {
 protected:
  // The page is all kept once its margins can be read.
  void AwaitKeptPage() {
    std::array<uint8_t, 16> margins{};
    ASSERT_EQ(m_Vs.ExecRead(kReadMarginsCdb, margins.data(), margins.size()), 0);
  }
  int32_t Command(const uint8_t* cdb, uint8_t side) { return m_Vs.ExecWrite(cdb, &side, 1); }
};

TEST_P(ScanPipelineResampleTest, RescanGivesTheKeptPageAtTheNewResolutionAsOftenAsAsked) {
  ASSERT_TRUE(m_Library.Bound());
  const Job& job = GetParam();
  const Reference kept = FilterDirectly(job);
  device().LoadSheet({.front = Sheet(0), .back = Sheet(100)});
  SendJobSettings(job);
  ASSERT_EQ(Scan(job), 0);
  ASSERT_EQ(m_Vs.ExecNone(kLoadCdb, 10), 0);
  AwaitKeptPage();
  const uint32_t samples = job.composition == wire::kCompositionColor ? 3 : 1;
  // The re-sampling window's tone: brightness and contrast left at 0, the device's defaults.
  GammaTable gamma{};
  BuildInternalGamma(gamma, {.colour = samples == 3, .destinationGrayOrColour = true});
  const uint32_t width = 2552, halfWidth = 1276, halfLines = 150;
  for (uint8_t side = 0; side < (job.scanSide >= 2 ? 2 : 1); ++side) {
    const std::vector<uint8_t>& page = side == 0 ? kept.front[0] : kept.back[0];
    ASSERT_EQ(page.size(), size_t{width} * 300 * samples);
    std::vector<uint8_t> first;
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(Command(kRescanCdb, side), 0) << "side " << int{side} << ", pass " << pass;
      const std::vector<uint8_t> resampled = ReadPage();
      ASSERT_EQ(resampled.size(), size_t{halfWidth} * halfLines * samples) << "side " << int{side};
      EXPECT_EQ(FarFromMappedBlockMeans(page, resampled, width, samples, gamma), 0u) << "side " << int{side};
      if (pass == 0) first = resampled;
      EXPECT_TRUE(resampled == first) << "the kept page is the same for every RESCAN";
    }
  }
  for (uint8_t side = 0; side < (job.scanSide >= 2 ? 2 : 1); ++side) {
    EXPECT_EQ(Command(kDiscardCdb, side), 0);
    EXPECT_EQ(Command(kRescanCdb, side), kVsSenseForDriver) << "nothing kept after DISCARD";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ScanPipelineResampleTest,
    ::testing::Values(Job{.name = "GraySimplex", .pages = 1, .resampleDpi = 150},
                      Job{.name = "ColorSimplex", .composition = wire::kCompositionColor, .pages = 1,
                          .resampleDpi = 150},
                      Job{.name = "GrayDuplex", .scanSide = 2, .pages = 1, .resampleDpi = 150}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
