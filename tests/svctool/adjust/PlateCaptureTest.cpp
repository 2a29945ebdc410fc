// The light adjustment by white plate on the simulated M-470: the plate fed from the tray and
// ejected, the near and far white levels of every mode, and the curve the device keeps afterwards,
// which follows the plate's known ratio.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/time/Clock.h"
#include "platform/time/WallSeconds.h"
#include "platform/ui/MessageBox.h"
#include "simulator/CaptureScript.h"
#include "simulator/Device.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/common/AppProfile.h"
#include "svctool/data/Message.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/firmware/FirmwareFiles.h"
#include "tests/svctool/scan/ScanTestSupport.h"
#include "wire/Bytes.h"

namespace platecapture {

using namespace brisko::adjust;

// Stands in for the lamp adjustment by reference power: each mode's record is numbered, and what
// is applied is kept.
class CountingLamp final : public PlateLamp {
 public:
  // The first byte of the record is its number, counted from 1, so that Apply can tell which
  // Adjust call it came from.
  LightRecordBytes Adjust(CScanner&) override {
    LightRecordBytes r{};
    r[0] = static_cast<uint8_t>(++adjusted);
    return r;
  }
  // Keeps only the record's number; the order of the list is the order in which lamps were set
  // again.
  void Apply(CScanner&, const LightRecordBytes& record) override { applied.push_back(record[0]); }
  int adjusted = 0;
  std::vector<int> applied;
};

// RunPlateAdjustment takes its prompt choice through a pointer: 0 feeds the plate from the tray, 1
// asks a person to insert it.
constexpr int kFeeder = 0;

class PlateCapture : public scantest::ScanTest {
 protected:
  // Connects, then selects the feeder as the source, which the plate runs through in these tests.
  CScanner& FeederScanner() {
    CScanner& scanner = Connected();
    scanner.sourceType = kSourceFeeder;
    return scanner;
  }
  void LoadPlate() { ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--load", "white-plate")); }
  // Counts the feed attempts the device received: command 0x31 with 5 in the low three bits of its
  // second byte. The size is tested first because that byte is read.
  size_t Feeds() {
    size_t n = 0;
    for (const auto& c : Received()) n += c.cdb.size() > 1 && c.cdb[0] == 0x31 && (c.cdb[1] & 7) == 5;
    return n;
  }
  static std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  platform::VirtualClock m_Clock;
  // Must follow m_Clock, which it refers to, so that it is destroyed first.
  platform::ScopedClock m_UseClock{m_Clock};
};

TEST_F(PlateCapture, TheCurveInTheDeviceFollowsThePlatesRatioOnBothSidesOfEveryEntry) {
  fwtest::ClockPump pump(m_Clock);
  CScanner& scanner = FeederScanner();
  LoadPlate();
  CountingLamp lamp;
  // Taken from the same virtual clock the adjustment runs on, so the file's stamp can be bracketed
  // between start and end.
  const std::time_t started = platform::WallSeconds(m_Clock);
  DokotaiAdjustment(scanner, lamp);
  const std::time_t ended = platform::WallSeconds(m_Clock);
  std::vector<std::string> statuses;
  // Empties the report queue and keeps only the text messages; messages of other types are passed
  // over.
  while (auto message = scanner.GetReportQueue().Get(false)) {
    if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) statuses.push_back(text->GetText());
  }
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.front(), "Dokotai Adjustment ...");
  EXPECT_EQ(statuses.back(), "Dokotai Adjustment Completed");
  EXPECT_FALSE(m_Simulator->GetDevice().PlateInPath()) << "the plate was ejected";
  // One lamp search each for gray, colour and gray with red emphasis, although the curve has 12
  // records over two resolutions and two sides.
  EXPECT_EQ(lamp.adjusted, 3);
  EXPECT_EQ(lamp.applied, (std::vector<int>{1, 2, 3})) << "the far pass takes each mode's near lamps";

  const std::filesystem::path folder = platform::folders::TempDir();
  const std::vector<uint8_t> curve = ReadFile(folder / kPlateFileName);
  const std::vector<uint8_t> raw = ReadFile(folder / kPlateRawFileName);
  // Stops here if the file is missing or holds only a header, since the reads below index straight
  // into it.
  ASSERT_GT(curve.size(), 12u);
  EXPECT_EQ(wire::LoadLE32(&curve[8]), 12u);
  EXPECT_EQ(wire::LoadLE32(&raw[8]), 12u);
  std::vector<uint8_t> flash(curve.size());
  ASSERT_TRUE(m470sim::ReadFlashBytes(m_Simulator->GetDevice().Flash(), 0x10080000, flash.data(), flash.size()));
  EXPECT_EQ(flash, curve);
  EXPECT_EQ(m_Simulator->GetDevice().SensorState().curveStamp, wire::LoadBE32(curve.data()));
  // The file's creation time is the process clock's: another adjustment a second of real time later
  // gets its own stamp.
  EXPECT_GE(wire::LoadLE32(curve.data()), started);
  EXPECT_LE(wire::LoadLE32(curve.data()), ended);

  // Every record of the curve: the plate's ratio x 4096, column by column, within what the
  // smoothing and the integer levels leave (a 12-bit level is within half a step: 0.6 of 4096).
  size_t at = 12;
  // The records come front before back, the six of 300 dpi before the six of 600, with the modes
  // gray, colour, red emphasis within each. Record 8, for example, is the front of the 600 dpi
  // colour entry.
  for (int k = 0; k < 12; ++k) {
    ASSERT_LE(at + 34, curve.size());
    const uint8_t* h = &curve[at];
    const uint16_t side = wire::LoadLE16(h + 2), spp = wire::LoadLE16(h + 4);
    const uint32_t width = wire::LoadLE32(h + 12), length = wire::LoadLE32(h + 20);
    const uint16_t dpi = wire::LoadLE16(h + 24);
    EXPECT_EQ(side, k % 2);
    EXPECT_EQ(dpi, k < 6 ? 300 : 600);
    EXPECT_EQ(spp, (k / 2) % 3 == 1 ? 3 : 1);
    EXPECT_EQ(h[33], (k / 2) % 3 == 2 ? 1 : 0) << "red emphasis";
    // Has to hold before the columns are read: the loops below index by width and planes, and the
    // length then moves on to the next record.
    ASSERT_EQ(length, 2 * width * spp);
    at += 34;
    double worst = 0;
    for (uint32_t p = 0; p < spp; ++p) {
      for (uint32_t x = 0; x < width; ++x) {
        const double expected = 4096.0 * m470sim::WhitePlateRatio(side, x, width);
        const double got = wire::LoadLE16(&curve[at + 2 * (p * width + x)]);
        // Only the largest deviation is kept, so a bad record gives one failure and not one per
        // column.
        worst = std::max(worst, std::abs(got - expected));
      }
    }
    // 3 of 4096 is about 0.07 % of the ratio.
    EXPECT_LT(worst, 3.0) << "record " << k;
    at += length;
  }
  EXPECT_EQ(at, curve.size());
}

// With the scanner's own lamp step, as "&All Adjustment" runs it: every mode's lamps are searched
// on the sensor model before its near capture, and the curve reaches the device.
TEST_F(PlateCapture, TheScannersOwnLampStepLightsEachModeAndTheCurveReachesTheDevice) {
  fwtest::ClockPump pump(m_Clock);
  CScanner& scanner = FeederScanner();
  LoadPlate();
  // Without a lamp argument the adjustment uses the scanner's own search in place of CountingLamp.
  DokotaiAdjustment(scanner);
  std::vector<std::string> statuses;
  while (auto message = scanner.GetReportQueue().Get(false)) {
    if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) statuses.push_back(text->GetText());
  }
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Dokotai Adjustment Completed");
  const std::vector<uint8_t> curve = ReadFile(platform::folders::TempDir() / kPlateFileName);
  ASSERT_GT(curve.size(), 12u);
  EXPECT_EQ(wire::LoadLE32(&curve[8]), 12u);
  std::vector<uint8_t> flash(curve.size());
  ASSERT_TRUE(m470sim::ReadFlashBytes(m_Simulator->GetDevice().Flash(), 0x10080000, flash.data(), flash.size()));
  EXPECT_EQ(flash, curve);
  size_t lampSearches = 0;
  // Counts the adjust-data commands, 0xE1, by which lamp and front-end values reach the device.
  for (const auto& c : Received()) lampSearches += c.cdb.size() > 0 && c.cdb[0] == 0xE1;
  EXPECT_GE(lampSearches, 3u) << "the lamp and front end were set for each mode";
}

TEST_F(PlateCapture, AnEmptyTrayIsNoPaperAfterTheRetriesAndNothingIsWritten) {
  struct Case {
    int retries;
    size_t feeds;
  };
  // The retries come on top of the first attempt, so 0 retries make one feed and 3 make four.
  for (const Case c : {Case{0, 1}, Case{3, 4}}) {
    CScanner& scanner = FeederScanner();
    ASSERT_TRUE(GetToolProfile().WriteProfileInt("General", "DokotaiRetryFeed", c.retries));
    CountingLamp lamp;
    try {
      RunPlateAdjustment(scanner, lamp, &kFeeder);
      ADD_FAILURE() << c.retries;
    } catch (const CCmdError& error) {
      EXPECT_EQ(error.MessageText(), "No paper");
    }
    EXPECT_EQ(Feeds(), c.feeds) << c.retries;
    // The feed comes before any lamp work, so without a plate no lamp is searched.
    EXPECT_EQ(lamp.adjusted, 0);
    EXPECT_FALSE(std::filesystem::exists(platform::folders::TempDir() / kPlateFileName));
  }
}

TEST_F(PlateCapture, AWhiteLevelAbove3799IsASaturationErrorAndNothingIsWritten) {
  CScanner& scanner = FeederScanner();
  LoadPlate();
  // A single front column at 3800, one above the highest level accepted, is enough; its neighbours
  // and the back stay at 3000.
  const auto script = m470sim::ParseCaptureScript("capture\nfront 3000 3800 3000\nback 3000\n");
  ASSERT_TRUE(script);
  m_Simulator->GetDevice().SetCaptureScript(*script);
  CountingLamp lamp;
  try {
    RunPlateAdjustment(scanner, lamp, &kFeeder);
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_NE(error.GetErrorText().find("Saturation"), std::string::npos) << error.GetErrorText();
  }
  // The lamps of the first mode are set before its capture, hence one and not zero.
  EXPECT_EQ(lamp.adjusted, 1) << "the first mode's near capture stops it";
  EXPECT_EQ(scanner.GetReportQueue().GetCount(), 0u) << "the queues were emptied";
  EXPECT_FALSE(std::filesystem::exists(platform::folders::TempDir() / kPlateFileName));
  for (const auto& c : Received()) EXPECT_NE(c.cdb[0], 0x2D) << "no flash written";
}

TEST_F(PlateCapture, WithDokotaiWriteLogEveryCaptureAndEverySumIsSavedAsText) {
  fwtest::ClockPump pump(m_Clock);
  CScanner& scanner = FeederScanner();
  ASSERT_TRUE(GetToolProfile().WriteProfileInt("General", "DokotaiWriteLog", 1));
  LoadPlate();
  CountingLamp lamp;
  RunPlateAdjustment(scanner, lamp, &kFeeder);
  const std::filesystem::path folder = platform::folders::TempDir();
  // The near captures are numbered 0 and 1, the far ones reach at least 9, and the name without a
  // number holds the sum.
  for (const char* name : {"ShadNear_Gray_300dpi_0.log", "ShadNear_Color_300dpi_1.log", "ShadNear_GrayRedEmpha_300dpi.log",
                           "ShadFar_Gray_300dpi_9.log", "ShadFar_Color_300dpi.log", "ShadFar_GrayRedEmpha_300dpi_0.log"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "ShadNear_Gray_300dpi_2.log")) << "two near captures";
  // A sum's text: one level per column, the gray near level of the front's first column first.
  std::ifstream in(folder / "ShadNear_Gray_300dpi.log");
  uint32_t first = 0;
  ASSERT_TRUE(in >> first);
  // The near white is 0.92 of full scale, 3767 of 4095, which stays below the saturation limit of
  // 3799.
  EXPECT_NEAR(double(first), 4095.0 * 0.92, 2.0);
}

TEST_F(PlateCapture, WithPromptsThePersonInsertsAndRemovesThePlateAndBothResolutionsAreCaptured) {
  fwtest::ClockPump pump(m_Clock);
  CScanner& scanner = FeederScanner();
  std::vector<std::string> asked;
  // Plays the person at the device. The text is stored before the plate is moved, so the size is 1
  // during the first prompt, which puts the plate in, and 2 during the second, which takes it out.
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    asked.push_back(call.text);
    EXPECT_EQ(call.caption, "");
    EXPECT_EQ(call.type, platform::ui::MB_OK);
    m_Simulator->GetDevice().SetPlateInPath(asked.size() == 1);
    return platform::ui::IDOK;
  });
  CountingLamp lamp;
  const int prompts = 1;
  EXPECT_EQ(RunPlateAdjustment(scanner, lamp, &prompts), 0);
  // The script refers to local variables of this test, so it is taken away before they go out of
  // scope.
  platform::ui::ResetMessageBoxScript();
  // The two prompts ask to insert the white plate and then to clear the transport path.
  EXPECT_EQ(asked, (std::vector<std::string>{"白板を入れて", "搬送路をクリアにして"}));
  // Here each of the six entries gets its own lamp search, three per resolution, where the tray
  // form makes three in all.
  EXPECT_EQ(lamp.adjusted, 6);
  EXPECT_EQ(lamp.applied, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "each far entry takes its near entry's lamps";

  const std::filesystem::path folder = platform::folders::TempDir();
  for (const char* name : {"300_BW_W_Near.log", "300_Color_B_Near.log", "600_BW_W_Far.log", "600_Color_B_Far.log"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / name)) << name;
  }
  const std::vector<uint8_t> curve = ReadFile(folder / kPlateFileName);
  ASSERT_GT(curve.size(), 12u);
  EXPECT_EQ(wire::LoadLE32(&curve[8]), 12u);
  size_t at = 12;
  for (int k = 0; k < 12; ++k) {
    ASSERT_LE(at + 34, curve.size());
    const uint8_t* h = &curve[at];
    const uint16_t side = wire::LoadLE16(h + 2), spp = wire::LoadLE16(h + 4);
    const uint32_t length = wire::LoadLE32(h + 20);
    EXPECT_EQ(wire::LoadLE16(h + 24), k < 6 ? 300 : 600);
    EXPECT_EQ(h[33], 0) << "the prompt form leaves the emphasis field 0";
    at += 34;
    // Bytes to elements to columns of one plane; the width is worked out from the length here and
    // not read from the header.
    const uint32_t columns = length / 2 / spp;
    double worst = 0;
    for (uint32_t p = 0; p < spp; ++p) {
      for (uint32_t x = 0; x < columns; ++x) {
        const double expected = 4096.0 * m470sim::WhitePlateRatio(side, x, columns);
        worst = std::max(worst, std::abs(wire::LoadLE16(&curve[at + 2 * (p * columns + x)]) - expected));
      }
    }
    EXPECT_LT(worst, 3.0) << "record " << k;
    at += length;
  }
  // The twelve records must fill the file exactly, with nothing after the last one.
  EXPECT_EQ(at, curve.size());
}

}  // namespace platecapture
