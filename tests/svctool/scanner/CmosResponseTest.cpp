// The LED response of the image sensor as the inspection measures it: after the lamp adjustment,
// one colour of one side lit at its adjusted level and every other LED off, six captures, and each
// of the six channels' column windows judged against the black and white limits. A healthy
// simulated sensor passes; dead columns (--cmos-fault) fail their channel's window.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "svctool/adjust/SumBuf.h"
#include "svctool/scanner/Scanner.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;

// The inspection's defaults: unlit channels 0..960, the lit one 1600..3400.
constexpr uint32_t kBlackMin = 0, kBlackMax = 960, kWhiteMin = 1600, kWhiteMax = 3400;
constexpr int kChannels = 6;  // front red, back red, front green, back green, front blue, back blue
constexpr int kSideCodeLamps = 253;

struct Pass {
  size_t n = 0;                          // columns of a channel
  std::array<uint32_t, kChannels> outOfRange{};  // columns outside the channel's limits
  std::array<uint32_t, kChannels> lowest{}, highest{};
  std::array<size_t, kChannels> firstOut{};  // the first column out of range (n: none)
};

class CmosResponse : public ScanTest {
 protected:
  CScanner& Prepared() {
    CScanner& s = Connected();
    EXPECT_TRUE(simtest::RunOption(*m_Simulator, "--sensor", "physical"));
    s.duplex = 1;
    s.bitsPerSample = 8;
    s.samplesPerPixel = 3;
    s.dropoutFront = s.dropoutBack = s.emphasisFront = s.emphasisBack = 0;
    s.SetResolution(300, 300);
    s.sourceType = kSourceFeeder;
    s.SetWidth(s.GetMaxWidth());
    s.SetLength(s.GetMaxLength());
    s.bytesPerLine = s.GetBytesPerLine(s.width);
    s.windowVendorFlag = 0;
    s.TestUnitReady();
    s.AdjustLampAnapro();
    m_Front = s.setLEDFront();
    m_Back = s.setLEDBack();
    s.sideCode = kSideCodeLamps;
    return s;
  }

  // One pass: side `side` (0 front, 1 back) lit in colour `colour` (0 red, 1 green, 2 blue).
  Pass Measure(CScanner& s, int side, int colour, bool setUp) {
    static constexpr uint16_t tagLEDRECORD::*kColour[3] = {&tagLEDRECORD::Red, &tagLEDRECORD::Green, &tagLEDRECORD::Blue};
    static constexpr uint16_t tagLEDRECORD::*kFurther[3] = {&tagLEDRECORD::OppositeRed, &tagLEDRECORD::OppositeGreen,
                                                            &tagLEDRECORD::OppositeBlue};
    s.setLEDFront() = {};
    s.setLEDBack() = {};
    tagLEDRECORD& lit = side == 0 ? s.setLEDFront() : s.setLEDBack();
    const tagLEDRECORD& saved = side == 0 ? m_Front : m_Back;
    lit.*kColour[colour] = saved.*kColour[colour];
    lit.*kFurther[colour] = saved.*kFurther[colour];
    CSumBuf sums;
    for (int i = 0; i < 6; ++i) s.ScanToSumBuf(sums, setUp, 0);
    const int litChannel = side + 2 * colour;
    Pass pass;
    pass.n = sums.GetSize() / kChannels;
    for (int k = 0; k < kChannels; ++k) {
      const uint32_t low = k == litChannel ? kWhiteMin : kBlackMin;
      const uint32_t high = k == litChannel ? kWhiteMax : kBlackMax;
      pass.lowest[k] = UINT32_MAX;
      pass.firstOut[k] = pass.n;
      for (size_t j = 0; j < pass.n; ++j) {
        const uint32_t v = sums.GetAt(size_t(k) * pass.n + j);
        if (v < low || v > high) {
          if (pass.outOfRange[k]++ == 0) pass.firstOut[k] = j;
        }
        pass.lowest[k] = std::min(pass.lowest[k], v);
        pass.highest[k] = std::max(pass.highest[k], v);
      }
    }
    return pass;
  }

  tagLEDRECORD m_Front{}, m_Back{};
};

TEST_F(CmosResponse, AHealthySensorKeepsEveryChannelWithinItsLimitsInAllSixPasses) {
  CScanner& s = Prepared();
  bool first = true;
  for (int side = 0; side < 2; ++side) {
    for (int colour = 0; colour < 3; ++colour) {
      SCOPED_TRACE("side " + std::to_string(side) + " colour " + std::to_string(colour));
      const Pass pass = Measure(s, side, colour, first);
      first = false;
      EXPECT_EQ(pass.n, size_t(s.GetMaxWidth()));
      for (int k = 0; k < kChannels; ++k) {
        EXPECT_EQ(pass.outOfRange[k], 0u) << "channel " << k << ": " << pass.lowest[k] << ".." << pass.highest[k];
      }
    }
  }
}

TEST_F(CmosResponse, DeadColumnsFailTheirChannelsWindowWhenItsLedIsLit) {
  CScanner& s = Prepared();
  // Back green, channel 3: 20 columns from column 100.
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--cmos-fault", "back-green:100:20"));
  const Pass lit = Measure(s, 1, 1, true);
  for (int k = 0; k < kChannels; ++k) EXPECT_EQ(lit.outOfRange[k], k == 3 ? 20u : 0u) << "channel " << k;
  EXPECT_EQ(lit.firstOut[3], 100u);
  // With another LED lit the dead columns read dark, as they should.
  const Pass other = Measure(s, 0, 1, false);
  for (int k = 0; k < kChannels; ++k) EXPECT_EQ(other.outOfRange[k], 0u) << "channel " << k;
}

TEST_F(CmosResponse, AFaultSetInProcessActsLikeTheOption) {
  CScanner& s = Prepared();
  m_Simulator->GetDevice().SetDeadColumns(m470sim::sensor::DeadColumns{.side = 0, .colour = 0, .first = 0, .count = 7});
  const Pass lit = Measure(s, 0, 0, true);
  for (int k = 0; k < kChannels; ++k) EXPECT_EQ(lit.outOfRange[k], k == 0 ? 7u : 0u) << "channel " << k;
  EXPECT_EQ(lit.firstOut[0], 0u);
  m_Simulator->GetDevice().SetDeadColumns(std::nullopt);
  const Pass healed = Measure(s, 0, 0, false);
  EXPECT_EQ(healed.outOfRange[0], 0u);
}

}  // namespace
