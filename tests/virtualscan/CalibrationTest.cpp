// The M-470's calibration against the simulated M-470 with a physical sensor (dark levels, column
// sensitivities and LED response of its own): the registers reach their targets in one run, the
// shading lines are captured, a sheet scanned afterwards comes out flat, a result is reused within
// "ReAdjustmentTimeSpan" on the monotonic clock and measured again after it, and the light curve's
// cache file is written once per stamp and re-read when it is not a sound file of that stamp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/time/Clock.h"
#include "simulator/Simulator.h"
#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/FilterKeySupport.h"
#include "tests/virtualscan/SimDriverHarness.h"
#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/calibration/LightCurve.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"

namespace {

constexpr uint32_t kFullWidth = 10208;
constexpr uint32_t kStamp = 0x5EED0001;
const uint8_t kSetWindowCdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
const uint8_t kDefineScanModeCdb[6] = {0xD6, 0x10, 0, 0, 0x14, 0};
const uint8_t kModeSelectCdb[6] = {0x15, 0x10, 0, 0, 12, 0};
constexpr uint8_t kOpSetAdjust = 0xE1;
constexpr uint8_t kOpScan = 0x1B;
constexpr uint8_t kOpDefineScanMode = 0xD6;
constexpr size_t kPageCodeByte = 4;
constexpr size_t kFrontDropOutByte = 11;

struct Job {
  uint8_t composition = wire::kCompositionGray;
  uint8_t scanSide = 0;
  uint16_t xres = 300;
  uint8_t frontDropOut = 0;
};

// The brisko model with the calibration's state in reach.
class CalibratedBrisko : public COxaVSBrisko {
 public:
  using COxaVSBrisko::m_AdjustCache;
};

uint16_t LineMin(COxaImageRaster& line) {
  const auto* v = reinterpret_cast<const uint16_t*>(line.GetBuffer());
  return *std::min_element(v, v + line.Info().Width);
}
uint16_t LineMax(COxaImageRaster& line) {
  const auto* v = reinterpret_cast<const uint16_t*>(line.GetBuffer());
  return *std::max_element(v, v + line.Info().Width);
}

class CalibrationTest : public ::testing::Test {
 protected:
  CalibrationTest() : m_Driver(m_Sim.GetDevice()) {
    m_Driver.SetSenseSink([this](const uint8_t* s, uint32_t n) { return m_Vs.SetSenseData(s, n); });
    EXPECT_TRUE(m_Vs.SetDriverInformation(m_Driver.Information()));
    device().SetSensorProfile(m470sim::sensor::SensorProfile{});
    device().SetLightCurveStamp(kStamp);
  }
  m470sim::Device& device() { return m_Sim.GetDevice(); }

  void SetGeneral(const char* name, uint32_t value) {
    COxaRegistry general;
    ASSERT_TRUE(general.Open(GetVScanKeyName() + "\\General"));
    ASSERT_TRUE(general.SetDWord(name, value));
  }
  void Send(const Job& job) {
    std::array<uint8_t, 12> units{};
    units[4] = 0x03;
    units[5] = 6;
    wire::StoreBE16(&units[8], 1200);
    ASSERT_EQ(m_Vs.ExecWrite(kModeSelectCdb, units.data(), units.size()), 0);
    const auto mode = wire::EncodeScanMode({.scanSide = job.scanSide, .batch = true});
    ASSERT_EQ(m_Vs.ExecWrite(kDefineScanModeCdb, mode.data(), mode.size()), 0);
    for (const uint8_t code : {wire::kScanModePageDropOut, wire::kScanModePageAddOn}) {
      auto page = wire::MakeScanModePage(code);
      if (code == wire::kScanModePageDropOut) page[kFrontDropOutByte] = job.frontDropOut;
      ASSERT_EQ(m_Vs.ExecWrite(kDefineScanModeCdb, page.data(), page.size()), 0);
    }
    for (uint8_t id = 0; id < (job.scanSide >= 2 ? 2 : 1); ++id) {
      const auto window = wire::EncodeWindow({.identifier = id, .xResolution = job.xres, .yResolution = 300,
                                              .width = kFullWidth, .length = 2400, .composition = job.composition,
                                              .bitsPerPixel = 8});
      ASSERT_EQ(m_Vs.ExecWrite(kSetWindowCdb, window.data(), window.size()), 0);
    }
  }
  // What PrepareBatch runs before it makes the driver-side stage.
  int32_t Calibrate() {
    if (const int32_t r = m_Vs.PrepareScanSettings(); r != 0) return r;
    if (const int32_t r = m_Vs.LoadLightCurveData(); r != 0) return r;
    return m_Vs.AdjustImageSensor();
  }
  std::vector<int> SheetColumns(uint8_t paper, bool normalChain);
  size_t Count(uint8_t opcode) {
    size_t n = 0;
    for (const uint8_t op : vstest::Opcodes(device())) n += op == opcode ? 1 : 0;
    return n;
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  vstest::SimDriver m_Driver;
  CalibratedBrisko m_Vs;
};

class CalibrationJobTest : public CalibrationTest, public ::testing::WithParamInterface<Job> {};

TEST_P(CalibrationJobTest, RegistersReachTheirTargetsAndTheShadingLinesAreCaptured) {
  const Job& job = GetParam();
  Send(job);
  ASSERT_EQ(Calibrate(), 0);
  const auto page = device().AdjustPage();
  ASSERT_TRUE(page);
  const auto fields = wire::DecodeAdjust(*page);
  ASSERT_TRUE(fields);
  const uint32_t sides = job.scanSide >= 2 ? 2 : 1;
  for (uint32_t side = 0; side < sides; ++side) {
    SCOPED_TRACE(side);
    const wire::AdjustSide& reg = side == 0 ? fields->front : fields->back;
    EXPECT_GT(reg.gain, 0) << "the white reference was below the gain target at gain 0";
    const uint16_t limit = job.xres == 300 ? 3000 : 6000;
    for (const uint16_t led : reg.leds) {
      EXPECT_GT(led, 0);
      EXPECT_LE(led, limit);
    }
    COxaImageRaster& black = m_Vs.m_ShadingBlack[side];
    COxaImageRaster& white = m_Vs.m_ShadingWhite[side];
    ASSERT_NE(black.GetSize(), 0u);
    ASSERT_NE(white.GetSize(), 0u);
    EXPECT_EQ(black.Info().Height, 1u);
    EXPECT_EQ(black.Info().Width, kFullWidth * job.xres / 1200);
    EXPECT_NEAR(LineMin(black), 96, 4) << "the darkest column on the offset target";
    EXPECT_NEAR(LineMax(white), 2730, 60) << "the brightest column on the gain target";
  }
  EXPECT_EQ(m_Vs.m_ShadingBlack[1].GetSize() != 0, sides == 2) << "a one-sided scan captures no back line";
  const auto window = device().Window(0);
  ASSERT_TRUE(window);
  EXPECT_EQ(wire::DecodeWindow(*window)->bitsPerPixel, 8) << "the device's windows are 8-bit again";
  EXPECT_EQ(wire::DecodeWindow(*window)->composition, job.composition) << "and of the driver's colour mode";
}

INSTANTIATE_TEST_SUITE_P(Jobs, CalibrationJobTest,
                         ::testing::Values(Job{}, Job{.composition = wire::kCompositionColor},
                                           Job{.scanSide = 2}, Job{.xres = 600}));

// A uniform gray sheet through the filter of the batch, as the edit stage runs it: the device
// filter's own chain (shading), and after it the normal chain when asked. The median of each column
// over rows clear of the sheet's edges.
std::vector<int> CalibrationTest::SheetColumns(uint8_t paper, bool normalChain) {
  m470sim::pages::PageSpec sheet;
  sheet.document.kind = m470sim::pages::DocumentKind::Blank;
  sheet.document.paper = {paper, paper, paper};
  sheet.document.specks = 0;
  sheet.noise = 0;
  sheet.paperLengthMm = 60;
  sheet.offsetYmm = 1;
  device().ClearTray();
  device().LoadSheet({.front = sheet, .back = std::nullopt});
  if (Calibrate() != 0) return {};
  const uint8_t ids[1] = {0};
  const uint8_t scan[6] = {0x1B, 0, 0, 0, 1, 0};
  if (m_Vs.DeviceWrite(scan, ids, 1) != 0) return {};
  std::unique_ptr<COxaFilter> filter = m_Vs.CreateFilterObject();
  if (!filter) return {};
  std::vector<uint8_t> page;
  uint32_t sync = 0;
  for (VSImageStatus status = FIRST_IMAGE; page.size() < 80 * uint64_t{sync} || sync == 0; status = MIDLE_IMAGE) {
    std::unique_ptr<COxaImageRaster> raw = m_Vs.CreateImageRasterObject();
    // The sheet is longer than what is read of it: every piece is a whole one.
    if (m_Vs.ExecReadImage(*raw) != 0 || !filter->ArrayCollect(*raw) || !filter->SpecialFilter(*raw, status, FRONT) ||
        (normalChain && !filter->NormalFilter(*raw, status, FRONT)) || raw->Info().Bps != 8) {
      return {};
    }
    sync = raw->Info().Sync;
    page.insert(page.end(), raw->GetBuffer(), raw->GetBuffer() + raw->GetSize());
  }
  std::vector<int> columns;
  // Inside the sheet: clear of its edges and of the backing on every side.
  for (uint32_t x = 60; x < 2400; ++x) {
    std::vector<int> column;
    for (uint32_t y = 50; y < 80; ++y) column.push_back(page[uint64_t{y} * sync + x]);
    std::nth_element(column.begin(), column.begin() + column.size() / 2, column.end());
    columns.push_back(column[column.size() / 2]);
  }
  return columns;
}

// The "\General" switches: no calibration at all, the registers from the registry, or no offset
// and gain adjustment.
TEST_F(CalibrationTest, TheSwitchesCancelReplaceOrNarrowTheCalibration) {
  struct Case {
    const char* name;
    const char* setting;
    bool commands;  // the device hears of it
    bool shading;   // shading lines captured
    uint8_t gain = 0, offset = 0;
    uint16_t led = 0;  // the front red LED of the last page sent (0: not checked)
  };
  const Case cases[] = {
      {.name = "cancelled", .setting = "CancelAdjustImageSensor", .commands = false, .shading = false},
      {.name = "manual", .setting = "ManualAdjustAnaproSwitchOn", .commands = true, .shading = true, .gain = 0,
       .offset = 0, .led = 1000},
      {.name = "no offset and gain", .setting = "EnableAnaproAdjustment", .commands = true, .shading = true,
       .gain = 0, .offset = 128},
  };
  Send({});
  ASSERT_EQ(m_Vs.PrepareScanSettings(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool enable = std::string_view(c.setting) == "EnableAnaproAdjustment";
    SetGeneral(c.setting, enable ? 0 : 1);
    device().ClearReceived();
    ASSERT_EQ(m_Vs.AdjustImageSensor(), 0);
    SetGeneral(c.setting, enable ? 1 : 0);
    EXPECT_EQ(!vstest::Opcodes(device()).empty(), c.commands);
    EXPECT_EQ(m_Vs.m_ShadingBlack[0].GetSize() != 0 && m_Vs.m_ShadingWhite[0].GetSize() != 0, c.shading);
    if (!c.commands) continue;
    const auto page = wire::DecodeAdjust(*device().AdjustPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->front.gain, c.gain);
    EXPECT_EQ(page->front.offset, c.offset);
    if (c.led != 0) {
      EXPECT_EQ(page->front.leds[0], c.led);
    }
  }
}

// The lamp is adjusted in colour without drop-out: the device's drop-out page loses the driver's
// colour for the measurements and has it again afterwards.
TEST_F(CalibrationTest, ADropOutColourIsLiftedForTheLampAdjustmentAndPutBack) {
  Send({.frontDropOut = 2});
  ASSERT_EQ(m_Vs.PrepareScanSettings(), 0);
  device().ClearReceived();
  ASSERT_EQ(m_Vs.AdjustImageSensor(), 0);
  std::vector<int> dropOuts;
  for (const m470sim::ReceivedCommand& c : device().Received()) {
    if (c.cdb.at(0) == kOpDefineScanMode && c.dataOut.size() > kFrontDropOutByte &&
        (c.dataOut[kPageCodeByte] & 0x3F) == wire::kScanModePageDropOut) {
      dropOuts.push_back(c.dataOut[kFrontDropOutByte]);
    }
  }
  EXPECT_EQ(dropOuts, (std::vector<int>{0, 2}));
  const auto page = device().ScanModePage(wire::kScanModePageDropOut);
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)[kFrontDropOutByte], 2);
}

// Every column of a calibrated sheet lies within 3 levels of paper level x shading target / 16.
TEST_F(CalibrationTest, AWhiteSheetScannedAfterCalibrationIsFlat) {
  Send({});
  const std::vector<int> columns = SheetColumns(200, false);
  ASSERT_FALSE(columns.empty());
  const int target = 200 * 4312 / 255 / 16;
  for (size_t x = 0; x < columns.size(); ++x) ASSERT_NEAR(columns[x], target, 3) << "column " << x;
}

// The normal chain keeps the sheet flat and maps its level through the device gamma of a gray
// window (default brightness and contrast: 290 x v^(1/1.2) + 8), which reaches 255 at 82 % of the
// white reference: a light sheet comes out as 255, a darker one on the curve. With the gamma
// cancelled the chain hands the flat level on.
TEST_F(CalibrationTest, TheNormalChainMapsTheFlatLevelThroughTheGrayGamma) {
  Send({});
  for (const uint8_t paper : {60, 120, 200}) {
    SCOPED_TRACE(static_cast<int>(paper));
    const double flat = paper * 4312.0 / 255 / 16;
    const double curve = std::min(255.0, 290 * std::pow(flat / 255, 1 / 1.2) + 8);
    const std::vector<int> columns = SheetColumns(paper, true);
    ASSERT_FALSE(columns.empty());
    for (size_t x = 0; x < columns.size(); ++x) ASSERT_NEAR(columns[x], curve, 4) << "column " << x;
  }
  vstest::SetFilterValue("CancelGamma", 1);
  const std::vector<int> columns = SheetColumns(120, true);
  ASSERT_FALSE(columns.empty());
  for (size_t x = 0; x < columns.size(); ++x) ASSERT_NEAR(columns[x], 120 * 4312 / 255 / 16, 3) << "column " << x;
}

// What wears on the sensor after a calibration is measured away by the next one: an aged lamp gets
// more power, a drifted dark level and amplifier other offset and gain registers, and the sheet
// comes out as flat as before.
TEST_F(CalibrationTest, AnAgedLampAndADriftedFrontEndAreCalibratedAway) {
  struct Case {
    const char* name;
    m470sim::sensor::SensorFaults faults;
    uint8_t composition;
    double ledsOverNew;  // the lamp powers against a new sensor's
  };
  const Case cases[] = {
      {"new", {}, wire::kCompositionGray, 1.0},
      {"aged lamp", {.lampPercent = 60}, wire::kCompositionGray, 1 / 0.6},
      {"drifted dark level and amplifier", {.darkShift = 40, .gainPercent = 115}, wire::kCompositionGray, 1 / 1.15},
      {"worn-out lamp, the gain makes up", {.lampPercent = 10}, wire::kCompositionGray, 0},
      {"worn-out lamp in colour, capped", {.lampPercent = 10}, wire::kCompositionColor, 0},
  };
  uint16_t newLed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device().SetSensorFaults(c.faults);
    // A batch on the device would let the last result stand.
    device().SetBatchRunning(false);
    Send({.composition = c.composition});
    ASSERT_EQ(Calibrate(), 0);
    const auto fields = wire::DecodeAdjust(*device().AdjustPage());
    ASSERT_TRUE(fields);
    if (newLed == 0) newLed = fields->front.leds[0];
    if (c.ledsOverNew != 0) {
      EXPECT_NEAR(static_cast<double>(fields->front.leds[0]) / newLed, c.ledsOverNew, 0.08);
    }
    EXPECT_LE(*std::max_element(fields->front.leds.begin(), fields->front.leds.end()), 3000);
    EXPECT_NEAR(LineMin(m_Vs.m_ShadingBlack[0]), 96, 8) << "the darkest column on the offset target";
    if (c.composition != wire::kCompositionGray) continue;
    const std::vector<int> columns = SheetColumns(200, false);
    ASSERT_FALSE(columns.empty());
    for (size_t x = 0; x < columns.size(); ++x) ASSERT_NEAR(columns[x], 200 * 4312 / 255 / 16, 3) << "column " << x;
  }
}

TEST_F(CalibrationTest, AResultIsReusedWithinItsSpanOnTheMonotonicClockAndMeasuredAgainAfterIt) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  Send({});
  ASSERT_EQ(Calibrate(), 0);
  const auto first = device().AdjustPage();
  ASSERT_TRUE(m_Vs.m_AdjustCache);

  struct Step {
    const char* name;
    uint64_t advanceMs;
    bool reused;
  };
  const Step steps[] = {
      {"just after", 1000, true},
      {"one second before the span ends", 298'000, true},
      {"at the span", 1000, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    clock.Advance(s.advanceMs);
    device().SetBatchRunning(true);
    device().ClearReceived();
    ASSERT_EQ(m_Vs.AdjustImageSensor(), 0);
    if (s.reused) {
      EXPECT_THAT(vstest::Opcodes(device()), ::testing::ElementsAre(0xC5, kOpSetAdjust))
          << "the status, then only SET ADJUST DATA";
      EXPECT_EQ(device().AdjustPage(), first);
    } else {
      EXPECT_GT(Count(kOpScan), 4u) << "the full calibration";
    }
  }
}

TEST_F(CalibrationTest, AnotherResolutionOrNoBatchOnTheDeviceCalibratesAgain) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  Send({});
  ASSERT_EQ(Calibrate(), 0);
  device().SetBatchRunning(false);
  device().ClearReceived();
  ASSERT_EQ(m_Vs.AdjustImageSensor(), 0);
  EXPECT_GT(Count(kOpScan), 4u) << "no batch in progress";
  Send({.xres = 600});
  ASSERT_EQ(m_Vs.PrepareScanSettings(), 0);
  device().SetBatchRunning(true);
  device().ClearReceived();
  ASSERT_EQ(m_Vs.AdjustImageSensor(), 0);
  EXPECT_GT(Count(kOpScan), 4u) << "another resolution";
}

// ---- light curve ----

std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(CalibrationTest, TheLightCurveIsCopiedOncePerStampIntoAPrivateFile) {
  Send({});
  ASSERT_EQ(m_Vs.PrepareScanSettings(), 0);
  ASSERT_EQ(m_Vs.LoadLightCurveData(), 0);
  const std::filesystem::path file = m_Vs.GetLightCurveFileName();
  EXPECT_EQ(file.filename(), "OxaSlrDkt5EED0001.dat");
  EXPECT_EQ(file.parent_path().parent_path(), platform::folders::AppData() / "Tarvo Electronics");
  EXPECT_EQ(device().LightCurveReads(), 1u + 64u) << "the stamp and 64 pieces of 8192 bytes";
  const std::vector<uint8_t> bytes = FileBytes(file);
  ASSERT_EQ(bytes.size(), kLightCurveBlockSize);
  EXPECT_EQ(wire::LoadBE32(bytes.data()), kStamp);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);

  ASSERT_EQ(m_Vs.LoadLightCurveData(), 0);
  EXPECT_EQ(device().LightCurveReads(), 1u + 64u + 1u) << "the same stamp: only the stamp is read";

  device().SetLightCurveStamp(kStamp + 1);
  ASSERT_EQ(m_Vs.LoadLightCurveData(), 0);
  EXPECT_EQ(device().LightCurveReads(), 1u + 64u + 1u + 1u + 64u) << "a new stamp: the block again";
  EXPECT_EQ(wire::LoadBE32(FileBytes(file).data()), kStamp + 1);

  device().SetLightCurveStamp(0xFFFFFFFF);
  ASSERT_EQ(m_Vs.LoadLightCurveData(), 0);
  EXPECT_EQ(m_Vs.m_LightCurveStamp, kStamp + 1) << "a device without a curve changes nothing";
}

// A cache file that is not a sound file of the stamp is read from the device again and replaced.
TEST_F(CalibrationTest, AnUnsoundCacheFileIsReadAgainFromTheDevice) {
  Send({});
  ASSERT_EQ(m_Vs.PrepareScanSettings(), 0);
  ASSERT_EQ(m_Vs.LoadLightCurveData(), 0);
  const std::filesystem::path file = m_Vs.GetLightCurveFileName();
  const std::vector<uint8_t> good = FileBytes(file);
  const std::filesystem::path elsewhere = file.parent_path() / "elsewhere.dat";
  struct Case {
    const char* name;
    void (*spoil)(const std::filesystem::path& file, const std::filesystem::path& elsewhere,
                  const std::vector<uint8_t>& good);
  };
  const Case cases[] = {
      {"truncated to 11 bytes",
       [](const std::filesystem::path& f, const std::filesystem::path&, const std::vector<uint8_t>& g) {
         std::ofstream(f, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(g.data()), 11);
       }},
      {"cut short within its entries, under the right stamp",
       [](const std::filesystem::path& f, const std::filesystem::path&, const std::vector<uint8_t>& g) {
         std::ofstream(f, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(g.data()), 1000);
       }},
      {"an entry header of 33 bytes, under the right stamp",
       [](const std::filesystem::path& f, const std::filesystem::path&, const std::vector<uint8_t>& g) {
         std::vector<uint8_t> spoilt = g;
         spoilt[12] = 33;
         std::ofstream(f, std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(spoilt.data()), static_cast<std::streamsize>(spoilt.size()));
       }},
      {"a FIFO",
       [](const std::filesystem::path& f, const std::filesystem::path&, const std::vector<uint8_t>&) {
         std::filesystem::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       }},
      {"a link to a file of the stamp",
       [](const std::filesystem::path& f, const std::filesystem::path& e, const std::vector<uint8_t>& g) {
         std::ofstream(e, std::ios::binary).write(reinterpret_cast<const char*>(g.data()),
                                                  static_cast<std::streamsize>(g.size()));
         std::filesystem::remove(f);
         std::filesystem::create_symlink(e, f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil(file, elsewhere, good);
    const uint32_t before = device().LightCurveReads();
    ASSERT_EQ(m_Vs.LoadLightCurveData(), 0);
    EXPECT_EQ(device().LightCurveReads() - before, 1u + 64u);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_TRUE(FileBytes(file) == good);
  }
  // The link's target was never written through.
  EXPECT_EQ(FileBytes(elsewhere).size(), good.size());
  CLightCurveAdjustData curve;
  EXPECT_TRUE(curve.LoadData(file));
  EXPECT_EQ(curve.Curves().size(), 8u);
}

TEST_F(CalibrationTest, WithoutItsApplicationDataFolderTheCacheFileKeepsItsNameInTheProgramFolder) {
  // A file where the maker's folder should be: no folder can be made there.
  std::filesystem::create_directories(platform::folders::AppData());
  std::ofstream(platform::folders::AppData() / "Tarvo Electronics") << "x";
  Send({});
  ASSERT_EQ(m_Vs.PrepareScanSettings(), 0);
  ASSERT_EQ(m_Vs.LoadLightCurveData(), 0);
  const std::filesystem::path file = m_Vs.GetLightCurveFileName();
  EXPECT_EQ(file.filename(), "OxaSlrDkt5EED0001.dat") << "the fallback is a file, not the folder";
  EXPECT_EQ(file.parent_path().parent_path(), platform::folders::ProgramFiles() / "Tarvo Electronics");
}

// "ShadingFromFile": a side without shading lines takes them from the text files, at most one
// sensor line whatever count a file claims, and nothing from a file that is not numbers.
TEST_F(CalibrationTest, ShadingFilesGiveAtMostOneSensorLineAndNothingWhenMalformed) {
  SetGeneral("CancelAdjustImageSensor", 1);
  SetGeneral("ShadingFromFile", 1);
  Send({});
  ASSERT_EQ(Calibrate(), 0);
  const uint32_t line = kFullWidth * 300 / 1200;
  struct Case {
    const char* name;
    std::string black, white;
    uint32_t wantBlack, wantWhite;  // samples taken
  };
  std::string many = "1000000000\r\n";
  for (int i = 0; i < 3000; ++i) many += "100\r\n";
  const Case cases[] = {
      {"a count beyond the line", many, "4\r\n3000\r\n3001\r\n3002\r\n3003\r\n", line, 4},
      {"not a number", "4\r\n1\r\nx\r\n", "2\r\n70000\r\n1\r\n", 0, 0},
      {"empty", "", "-1\r\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(platform::folders::TempDir() / "ShadingBlackData.log", std::ios::binary | std::ios::trunc) << c.black;
    std::ofstream(platform::folders::TempDir() / "ShadingWhiteData.log", std::ios::binary | std::ios::trunc) << c.white;
    for (auto& r : m_Vs.m_ShadingBlack) r.SetSize(0);
    for (auto& r : m_Vs.m_ShadingWhite) r.SetSize(0);
    ASSERT_TRUE(m_Vs.CreateFilterObject());
    EXPECT_EQ(m_Vs.m_ShadingBlack[0].GetSize() / 2, c.wantBlack);
    EXPECT_EQ(m_Vs.m_ShadingWhite[0].GetSize() / 2, c.wantWhite);
  }
}


// ---- trace files and dumps ----

std::vector<std::string> FileLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(all.substr(at, end - at));
  }
  return lines;
}

// The temporary folder's files whose names start with the prefix.
std::vector<std::filesystem::path> TempFiles(const std::string& prefix) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(platform::folders::TempDir())) {
    if (e.path().filename().string().starts_with(prefix)) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool AllNumbers(const std::vector<std::string>& lines, size_t fields) {
  for (const std::string& line : lines) {
    size_t count = 0;
    for (size_t at = 0;; ++count) {
      const size_t tab = line.find('\t', at);
      const std::string field = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
      if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return false;
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (count + 1 != fields) return false;
  }
  return true;
}

// "ShadingDebug": each side's shading lines as the batch filter is made, before (1) and after (2)
// the light curve's correction; the curve of the device's memory moves the white line to the share
// of its span above black that the curve keeps.
TEST_F(CalibrationTest, TheShadingLinesAreDumpedAroundTheLightCurveCorrection) {
  SetGeneral("ShadingDebug", 1);
  device().SetLightCurveValue(512);
  Send({});
  ASSERT_EQ(Calibrate(), 0);
  ASSERT_TRUE(m_Vs.CreateFilterObject());
  auto values = [](const char* name) {
    std::vector<int> v;
    for (const std::string& line : FileLines(platform::folders::TempDir() / name)) v.push_back(std::stoi(line));
    return v;
  };
  const std::vector<int> black = values("ShadingB_F1.log"), white = values("ShadingW_F1.log");
  const uint32_t width = kFullWidth * 300 / 1200;
  ASSERT_EQ(black.size(), 1 + width) << "the count, then a sample a line";
  ASSERT_EQ(white.size(), 1 + width);
  EXPECT_EQ(values("ShadingB_F2.log"), black) << "the black line stays";
  const std::vector<int> corrected = values("ShadingW_F2.log");
  ASSERT_EQ(corrected.size(), white.size());
  for (size_t i = 1; i < white.size(); ++i) {
    ASSERT_EQ(corrected[i], black[i] + ((white[i] - black[i]) * 512 + 512) / 1024) << "sample " << i;
  }
  EXPECT_TRUE(TempFiles("ShadingB_B").empty()) << "one side scanned";
}

// "TraceAnaproData": one file of the dark line per offset adjustment and one of the light line per
// gain adjustment, a sample a line; both sides' columns side by side in duplex.
TEST_F(CalibrationTest, TheAnaproTraceFilesHoldTheAdjustmentLines) {
  SetGeneral("TraceAnaproData", 1);
  const uint32_t width = kFullWidth * 300 / 1200;
  Send({});
  const size_t offsetsBefore = TempFiles("TraceAnaproOffsetData").size();
  const size_t gainsBefore = TempFiles("TraceAnaproGainData").size();
  ASSERT_EQ(Calibrate(), 0);
  const auto offsets = TempFiles("TraceAnaproOffsetData");
  const auto gains = TempFiles("TraceAnaproGainData");
  ASSERT_EQ(offsets.size(), offsetsBefore + 2) << "the offsets are adjusted twice";
  ASSERT_EQ(gains.size(), gainsBefore + 1);
  for (const auto& file : {offsets.back(), gains.back()}) {
    SCOPED_TRACE(file.filename().string());
    const auto lines = FileLines(file);
    EXPECT_EQ(lines.size(), width);
    EXPECT_TRUE(AllNumbers(lines, 1));
  }
  std::vector<int> dark;
  for (const std::string& line : FileLines(offsets[offsetsBefore])) dark.push_back(std::stoi(line));
  EXPECT_NEAR(*std::min_element(dark.begin(), dark.end()), 150, 21)
      << "the first dark line: the sensor's own dark level at offset 128 and gain 0";

  Send({.scanSide = 2});
  ASSERT_EQ(Calibrate(), 0);
  std::vector<std::filesystem::path> duplex;
  for (const auto& f : TempFiles("TraceAnaproOffsetData")) {
    if (f.filename().string().find('.') != f.filename().string().rfind('.')) duplex.push_back(f);
  }
  ASSERT_FALSE(duplex.empty()) << "TraceAnaproOffsetDataHHMMSS.mmm.log";
  EXPECT_EQ(duplex.back().filename().string().size(), std::string("TraceAnaproOffsetData000000.000.log").size());
  const auto pairs = FileLines(duplex.back());
  EXPECT_EQ(pairs.size(), width);
  EXPECT_TRUE(AllNumbers(pairs, 2)) << "front and back sample of each column";
  EXPECT_EQ(TempFiles("TraceAnaproGainData").size(), gains.size()) << "no gain file in duplex";
}

// "DebugLightPower": the reference levels at every power of the sweep, written whole into the
// private folder; a link at the name is replaced, its target left alone; a sweep past what an LED
// field holds stops at the field's limit instead of measuring powers the page refused.
TEST_F(CalibrationTest, TheLampSweepWritesOneLineAPowerItMeasured) {
  const std::filesystem::path file = platform::folders::TempDir() / "DebugLightPower.log";
  const std::filesystem::path outside = m_Sysroot.Root() / "outside.txt";
  std::ofstream(outside) << "keep";
  std::filesystem::create_symlink(outside, file);
  struct Case {
    uint32_t highest, step;
    std::vector<int> powers;
  };
  const Case cases[] = {
      {.highest = 3000, .step = 1000, .powers = {0, 1000, 2000, 3000}},
      {.highest = 2, .step = 0, .powers = {0, 1, 2}},
      {.highest = 200000, .step = 100000, .powers = {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highest);
    SetGeneral("DebugLightPower", c.highest);
    SetGeneral("DebugLightPowerStep", c.step);
    Send({.scanSide = 2});
    ASSERT_EQ(Calibrate(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    const auto lines = FileLines(file);
    ASSERT_TRUE(AllNumbers(lines, 7));
    std::vector<int> powers;
    int lastRed = -1;
    for (const std::string& line : lines) {
      powers.push_back(std::stoi(line));
      const int frontRed = std::stoi(line.substr(line.find('\t') + 1));
      EXPECT_GE(frontRed, lastRed) << "more light, a higher level";
      lastRed = frontRed;
    }
    EXPECT_EQ(powers, c.powers);
  }
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// The trace log shows the bytes of the adjustment lines and of the shading captures.
TEST_F(CalibrationTest, TheTraceLogShowsTheBytesOfTheCapturedLines) {
  COxaLog::Release();
  ASSERT_TRUE(COxaLog::GetInstance()->Open("OxaVSBrisko.log"));
  Send({.scanSide = 2});
  ASSERT_EQ(Calibrate(), 0);
  COxaLog::Release();
  std::string all;
  for (const auto& file : TempFiles("OxaVSBrisko")) {
    std::ifstream in(file, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  for (const char* title : {"Anapro Offset front", "Anapro Offset back", "Anapro Gain front", "Anapro Gain back",
                            "ShadingBlack", "ShadingWhite", "ShadingBlack front", "ShadingBlack back"}) {
    SCOPED_TRACE(title);
    const size_t at = all.find(std::string(title) + "   ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = all.substr(at, all.find("\r\n", at) - at);
    EXPECT_NE(line.find("... "), std::string::npos) << "a long line shows its first and last bytes: " << line;
    EXPECT_GT(line.size(), std::string(title).size() + 3 + 3 * 64) << line;
  }
}

}  // namespace
