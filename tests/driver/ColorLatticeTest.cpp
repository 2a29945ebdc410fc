// The model's colour lattice against the simulated device: the READ once per driver object, the
// cells a custom colour selects for drop-out and emphasis, and the SEND bytes of the lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "driver/commands/ColorLattice.h"
#include "driver/core/ColorMatch.h"
#include "platform/library/Library.h"
#include "tests/driver/CommandTestSupport.h"
#include "wire/Bytes.h"

namespace {

using cmdtest::CommandTest;
using m470test::ThrownCode;
using ::testing::ElementsAre;

// Drives the colour lattice code of BrskDriverC against a simulated device and inspects the
// commands that arrive there. DownloadColorLattice reads the lattice if it is not yet loaded,
// picks the cells that match a colour, and sends their codes followed by a trailer. Codes()
// unpacks such a list, while Expected() works out the selection again with plain loops over the
// driver's own lattice points. Loaded points stay in the driver object, so a READ precedes only
// the first successful download of a test. Colours are packed with red in the lowest byte.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

class ColorLatticeTest : public CommandTest {
 protected:
  ColorLatticeTest() {
    Driver().SetColorLibrary(&m_Library);
    SDKTagBusyScopeC busy(&Driver());
    for (int32_t k = 0; k < Driver().GetTagCount(); ++k) Driver().GetTagEntry(k).m_Tag->InitValues();
    Driver().ResetAllTags();
  }

  // The cell codes of the last list sent, without the trailer.
  static std::vector<uint16_t> Codes(const std::vector<uint8_t>& data) {
    std::vector<uint16_t> codes;
    // Stops before the 8-byte trailer. In the shortest list, 10 bytes, offset 0 passes (8 < 10)
    // and offset 2 does not, which leaves one code.
    for (size_t at = 0; at + 8 < data.size(); at += 2) codes.push_back(wire::LoadBE16(&data[at]));
    return codes;
  }
  // The cells a plain reading of the rules selects: the corners' average not grey and within half
  // the range of the hue; for emphasis not light and unsaturated.
  std::vector<uint16_t> Expected(BrskDriverC& driver, int32_t hue, int32_t range, bool emphasis) {
    std::vector<uint16_t> codes;
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 8; ++k) {
          uint32_t sum[3] = {};
          for (int di : {0, 1}) {
            for (int dj : {0, 1}) {
              for (int dk : {0, 1}) {
                // Eight cells along an axis need nine points, so the corner index runs up to 8.
                const uint32_t p = driver.ColorLatticePoint(LatticeIndex(i + di, j + dj, k + dk));
                for (int b = 0; b < 3; ++b) sum[b] += (p >> (8 * b)) & 0xFF;
              }
            }
          }
          const uint32_t average = Rgb(sum[0] / 8, sum[1] / 8, sum[2] / 8);
          if (IsGreyColor(average)) continue;
          int32_t h, s, v;
          m_Library.RGBtoHSV(average, h, s, v);
          // The range is the full width of the band: 40 allows 20 degrees on either side of the
          // hue.
          if (HueDifference(h, hue) > range / 2) continue;
          if (emphasis && s < 85 && v > 170) continue;
          // The tests compare whole vectors, so this loop order, with k fastest, is also the order
          // in which the driver must send the codes.
          codes.push_back(LatticeCellCode(i, j, k));
        }
      }
    }
    return codes;
  }

  DialogColorLibrary m_Library;
};

TEST_F(ColorLatticeTest, TheLatticeIsReadOnceAndHoldsTheDevicesPoints) {
  Driver().DownloadColorLattice(1, true, false, Rgb(255, 0, 0), 40);
  Driver().DownloadColorLattice(-1, true, false, Rgb(0, 0, 255), 40);
  const auto cdbs = Cdbs();
  ASSERT_EQ(cdbs.size(), 3u) << "one READ, two SENDs";
  // Bytes 6 to 8 are the transfer length: 0x000B64 = 2916 bytes, four for each of the 9 x 9 x 9 =
  // 729 points.
  EXPECT_THAT(cdbs[0], ElementsAre(0x28, 0, 3, 0, 28, 0, 0x00, 0x0B, 0x64, 0));
  EXPECT_EQ(cdbs[1][0], 0x2A);
  EXPECT_EQ(cdbs[2][0], 0x2A);
  ASSERT_TRUE(Driver().IsColorLatticeLoaded());
  EXPECT_EQ(Driver().ColorLatticePoint(LatticeIndex(1, 2, 3)), m470sim::Device::LatticePoint(1, 2, 3));
  EXPECT_EQ(Driver().ColorLatticePoint(kLatticePoints - 1), 0x00FFFFFFu);
}

TEST_F(ColorLatticeTest, AFailedReadIsTriedAgainAtTheNextDownload) {
  // Makes the READ fail, so the download throws and the lattice must not count as loaded. The
  // second download then reads again, which gives the two READs counted below.
  Sim().GetDevice().InjectSense(wire::MakeSense(0x4, 0x4400));
  EXPECT_NE(ThrownCode([&] { Driver().DownloadColorLattice(1, true, false, Rgb(255, 0, 0), 40); }), 0);
  EXPECT_FALSE(Driver().IsColorLatticeLoaded());
  Driver().DownloadColorLattice(1, true, false, Rgb(255, 0, 0), 40);
  EXPECT_TRUE(Driver().IsColorLatticeLoaded());
  const auto ops = Opcodes();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), uint8_t{0x28}), 2);
}

TEST_F(ColorLatticeTest, TheSendCarriesTheSideTheKindAndTheCodesWithTheTrailer) {
  struct Case {
    int32_t window;
    bool dropOut;
    uint8_t byte4;
  };
  // The low bits tell the list kind, 29 for drop-out and 60 for emphasis. 0x40 is added for window
  // -1, and 0x80 is set in all four.
  const Case cases[] = {
      {.window = 1, .dropOut = true, .byte4 = 0x80 | 29},
      {.window = -1, .dropOut = true, .byte4 = 0x80 | 0x40 | 29},
      {.window = 1, .dropOut = false, .byte4 = 0x80 | 60},
      {.window = -1, .dropOut = false, .byte4 = 0x80 | 0x40 | 60},
  };
  const uint32_t colour = Rgb(0, 200, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    Sim().ClearReceived();
    Driver().DownloadColorLattice(c.window, c.dropOut, !c.dropOut, colour, 30);
    const auto received = Sim().Received();
    ASSERT_FALSE(received->empty());
    // The command of interest is the last one: in the first case the READ of the lattice comes
    // before the SEND.
    const m470sim::ReceivedCommand& send = received->back();
    // Pure green, whatever its brightness, has hue 120.
    const std::vector<uint16_t> expected = Expected(Driver(), 120, 30, !c.dropOut);
    ASSERT_FALSE(expected.empty());
    // Two bytes for each code plus the trailer. The command carries this length in three bytes,
    // highest first.
    const uint32_t length = 2 * static_cast<uint32_t>(expected.size()) + 8;
    EXPECT_THAT(send.cdb, ElementsAre(0x2A, 0, 3, 0, c.byte4, 0, length >> 16 & 0xFF, length >> 8 & 0xFF,
                                      length & 0xFF, 0));
    ASSERT_EQ(send.dataLength, length);
    EXPECT_EQ(Codes(send.dataOut), expected);
    const std::vector<uint8_t> trailer(send.dataOut.begin() + (length - 8), send.dataOut.begin() + length);
    // Green 200 is 0x0000C800 in the packed colour, hence 0, 0, 200, 0; the range 30 fills the
    // last four bytes.
    EXPECT_THAT(trailer, ElementsAre(0, 0, 200, 0, 0, 0, 0, 30)) << "colour and range, big-endian";
  }
}

TEST_F(ColorLatticeTest, HueZeroWithRange40TakesTheCellsOnBothSidesOfRed) {
  Driver().DownloadColorLattice(1, true, false, Rgb(255, 0, 0), 40);
  const auto received = Sim().Received();
  const std::vector<uint16_t> codes = Codes(received->back().dataOut);
  // With 20 degrees to each side of 0 the band crosses the end of the circle, taking hues from 340
  // up as well as those to 20. A plain subtraction of hues would lose the upper part.
  EXPECT_EQ(codes, Expected(Driver(), 0, 40, false));
  bool belowZero = false, aboveZero = false;
  for (const uint16_t code : codes) {
    // Undoes the cell code, which has one hex digit per axis: 0x0123 is the cell (1, 2, 3).
    const int i = code >> 8, j = code >> 4 & 0xF, k = code & 0xF;
    EXPECT_FALSE(i == j && j == k) << "a grey cell";
    // More blue than green is a hue below 360, more green a hue above 0.
    if (k > j) belowZero = true;
    if (j > k) aboveZero = true;
  }
  EXPECT_TRUE(belowZero);
  EXPECT_TRUE(aboveZero);
}

TEST_F(ColorLatticeTest, EmphasisLeavesOutLightUnsaturatedColoursThatDropOutTakes) {
  // Saturation 50 is below 85 and value 200 above 170, so only emphasis rejects this colour. At
  // saturation 200 the same hue and value pass.
  const uint32_t pale = m_Library.HSVtoRGB(0, 50, 200);
  EXPECT_FALSE(Driver().TestLatticeColor(pale, 0, 40, true));
  EXPECT_TRUE(Driver().TestLatticeColor(pale, 0, 40, false));
  const uint32_t strong = m_Library.HSVtoRGB(0, 200, 200);
  EXPECT_TRUE(Driver().TestLatticeColor(strong, 0, 40, true));
  EXPECT_FALSE(Driver().TestLatticeColor(m_Library.HSVtoRGB(30, 200, 200), 0, 40, false)) << "beyond 20 degrees";
}

TEST_F(ColorLatticeTest, NeitherListSendsTheEmptyMarkerWithAZeroTrailer) {
  Driver().DownloadColorLattice(-1, false, false, Rgb(255, 0, 0), 40);
  const auto received = Sim().Received();
  const m470sim::ReceivedCommand& send = received->back();
  EXPECT_THAT(send.cdb, ElementsAre(0x2A, 0, 3, 0, 0x80 | 0x40 | 60, 0, 0, 0, 10, 0));
  // The marker 0x0FFF cannot be mistaken for a cell, whose digits go no higher than 7. With the
  // eight zero bytes it makes the length of 10.
  EXPECT_THAT(send.dataOut, ElementsAre(0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(Sim().GetDevice().LatticeList(true, 60), send.dataOut);
}

TEST_F(ColorLatticeTest, ACellTestOutsideTheLatticeIsFalse) {
  Driver().ReadColorLattice();
  // A range of 360 accepts any hue, so the index alone decides here. 8 is a valid point but not a
  // cell, since its far corner would be point 9.
  EXPECT_FALSE(Driver().TestLatticeCell(8, 0, 0, 0, 360, false));
  EXPECT_FALSE(Driver().TestLatticeCell(0, -1, 0, 0, 360, false));
  EXPECT_FALSE(Driver().TestLatticeCell(7, 7, 7, 0, 360, false)) << "the white corner is grey";
}

TEST_F(ColorLatticeTest, TheSimulatedConnectionStandsInWithTheSyntheticLattice) {
  BrskDriverC simulated;
  simulated.SetColorLibrary(&m_Library);
  simulated.StiDevice().SelectDevice("None");
  simulated.ReadColorLattice();
  for (int i = 0; i < 9; i += 4) {
    EXPECT_EQ(simulated.ColorLatticePoint(LatticeIndex(i, 8 - i, 3)), SimulatedLatticePoint(i, 8 - i, 3));
  }
  // The synthetic points are 31 apart, so the last is 8 x 31 = 248 and not the full white that the
  // device's lattice ends with.
  EXPECT_EQ(simulated.ColorLatticePoint(LatticeIndex(8, 8, 8)), Rgb(248, 248, 248));
  // Every cell average is (31i + 15, 31j + 15, 31k + 15): a diagonal cell is grey and never chosen.
  for (int n = 0; n < 8; ++n) EXPECT_FALSE(simulated.TestLatticeCell(n, n, n, 0, 360, false));
  EXPECT_TRUE(simulated.TestLatticeCell(7, 0, 0, 0, 2, false)) << "average (232, 15, 15) is red";
}

TEST_F(ColorLatticeTest, WithoutTheDialogLibraryTheDownloadIs4538BeforeAnyCommand) {
  std::filesystem::remove(platform::folders::SharedFiles() / platform::library::SharedObjectName("derizi.dll"));
  DialogColorLibrary missing;
  Driver().SetColorLibrary(&missing);
  EXPECT_EQ(ThrownCode([&] { Driver().DownloadColorLattice(1, true, false, Rgb(255, 0, 0), 40); }), -4538);
  // Not even the READ went out, so the library is needed before the device is touched.
  EXPECT_TRUE(Cdbs().empty());
}

TEST_F(ColorLatticeTest, ACountOutsideTheLatticeIsRefusedWithoutAByteSent) {
  const uint16_t code = 0x0123;
  EXPECT_NE(ThrownCode([&] { Driver().SendLatticeList(true, true, &code, 0, 0, 0); }), 0);
  // There are 8 x 8 x 8 = 512 cells, so 513 is the first count too large. The next call has a
  // valid count, which leaves the null pointer as the only reason to refuse.
  EXPECT_NE(ThrownCode([&] { Driver().SendLatticeList(true, true, &code, 513, 0, 0); }), 0);
  EXPECT_NE(ThrownCode([&] { Driver().SendLatticeList(true, true, nullptr, 1, 0, 0); }), 0);
  EXPECT_TRUE(Cdbs().empty());
}

}  // namespace
