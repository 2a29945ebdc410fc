// A window at a resolution the device does not scan, through the library's entry points: the chain
// brings the device's page to it, plainly or with moire reduction, and the page is the one the
// device's own resolution gives, at half the size.
#include <gtest/gtest.h>

#include <vector>

#include "tests/virtualscan/ScanPipelineFixture.h"

namespace {

using namespace vstest;

struct Halved {
  Job job;
  int tolerance;        // levels from the two-by-two block mean of the full-resolution page
  uint32_t farPercent;  // samples beyond it: fine patterns and edges, which the reductions smooth
                        // their own way
};

void PrintTo(const Halved& c, std::ostream* os) { *os << c.job.name; }

class ScanPipelineResolutionTest : public ScanPipelineTest, public ::testing::WithParamInterface<Halved> {};

TEST_P(ScanPipelineResolutionTest, AHalfResolutionWindowGetsTheDevicesPageAtHalfTheSize) {
  ASSERT_TRUE(m_Library.Bound());
  const Halved& c = GetParam();
  Job full = c.job;
  full.dpi = 300;
  full.moire = 0;
  const Reference want = FilterDirectly(full);
  const uint32_t samples = c.job.composition == wire::kCompositionColor ? 3 : 1;
  ASSERT_EQ(want.front[0].size(), size_t{2552} * 300 * samples);
  device().LoadSheet({.front = Sheet(0), .back = {}});
  SendJobSettings(c.job);
  ASSERT_EQ(Scan(c.job), 0);
  const std::vector<uint8_t> page = ReadSide();
  ASSERT_EQ(page.size(), size_t{1276} * 150 * samples);
  const size_t far = FarFromBlockMeans(want.front[0], page, 2552, samples, c.tolerance);
  EXPECT_LE(far, page.size() * c.farPercent / 100) << "of " << page.size();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ScanPipelineResolutionTest,
    ::testing::Values(Halved{.job = {.name = "GrayPlain", .pages = 1, .dpi = 150}, .tolerance = 8, .farPercent = 2},
                      Halved{.job = {.name = "GrayFastMoire", .pages = 1, .dpi = 150, .moire = 0x80},
                             .tolerance = 8, .farPercent = 5},
                      Halved{.job = {.name = "ColourFastMoire", .composition = wire::kCompositionColor, .pages = 1,
                                     .dpi = 150, .moire = 0x80},
                             .tolerance = 8, .farPercent = 5}),
    [](const auto& info) { return std::string(info.param.job.name); });

}  // namespace
