// The test scan's reference readings against the simulated M-470.

#include "svctool/scan/ReferenceReadings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;

CSumBuf Sums(std::initializer_list<uint32_t> values) {
  CSumBuf buf(values.size());
  size_t i = 0;
  for (uint32_t v : values) buf.SetAt(i++, v);
  return buf;
}

class ReferenceReadings : public ScanTest {};

TEST_F(ReferenceReadings, ASeriesIsFortyPlainCapturesAveraged) {
  // Forty captures are what a series is: the one test here that pays for them.
  CScanner& scanner = Connected();
  // The white and black readings of a gray test scan at 300 dpi.
  scanner.SetResolution(300, 300);
  scanner.samplesPerPixel = 1;
  scanner.setLEDFront() = scanner.setLEDBack() = {2000, 2000, 2000, 0, 0, 0, 0, 0};
  CSumBuf white, single;
  ClearReceived();
  brisko::ReadReferenceSeries(scanner, brisko::kLampReading, white);
  const auto opcodes = Opcodes();
  EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0x1B), brisko::kReferenceReadingsPerSeries);
  EXPECT_EQ(scanner.sideCode, brisko::kLampReading);
  ASSERT_GT(white.GetSize(), 0u);

  // The simulated sensor answers every capture alike: the average of forty is one capture.
  scanner.sideCode = brisko::kLampReading;
  scanner.ScanPlainToSumBuf(single);
  EXPECT_TRUE(std::equal(white.Elements().begin(), white.Elements().end(), single.Elements().begin(),
                         single.Elements().end()));
}

TEST(FarWhiteCorrection, ScalesByTheNearWhiteAndKeepsAColumnWithoutFarWhite) {
  CSumBuf far = Sums({100, 0, 4, 7});
  const CSumBuf nearWhite = Sums({150, 90, 2, 7});
  brisko::CorrectFarWhite(far, nearWhite);
  EXPECT_EQ(far.GetAt(0), 150u);
  EXPECT_EQ(far.GetAt(1), 0u) << "no ratio: the column stays";
  EXPECT_EQ(far.GetAt(2), 2u);
  EXPECT_EQ(far.GetAt(3), 7u);
}

}  // namespace
