// The scan set-up commands as the virtual scanner receives them from the started model driver:
// MODE SELECT, SET WINDOW, DEFINE SCAN MODE and GET SCAN MODE, OBJECT POSITION, SCAN and STOP
// BATCH, with the waits of a scanner getting ready in virtual time, the panel snapshot of the scan
// start and the shading program.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/commands/ScanMode.h"
#include "driver/commands/ScanStart.h"
#include "driver/commands/SenseTable.h"
#include "driver/commands/SetWindow.h"
#include "host/isis/IsisAbi.h"
#include "platform/profile/Profile.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageBox.h"
#include "tests/driver/CommandTestSupport.h"
#include "tests/driver/SleepLogClock.h"
#include "wire/ScanSettingsPages.h"
#include "wire/VendorInquiryPage.h"
#include "tests/support/TestFixtures.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;
using cmdtest::CommandTest;

// One command as the virtual scanner received it.
struct Sent {
  // Holds exactly the bytes of the command, so an ElementsAre on it checks the command's length as
  // well as its content.
  Bytes cdb;
  Bytes data;
};

using drivertest::SleepLogClock;

// The model driver started as DivOrod starts it, its virtual scanner the scripted one.
class SetupCommands : public cmdtest::CommandTest {
 protected:
  // The order matters. The scripted library must lie in the module's folder before the driver
  // starts and loads it, and the list of received commands is cleared last so that the commands of
  // the start do not count in a test.
  void SetUp() override {
    const fs::path folder = platform::folders::InstallRoot() / SDKGetModuleName();
    fs::copy_file(m470test::FixturePath("FIXTURE_SCRIPTED_VS"), folder / "libOxaVS.so",
                  fs::copy_options::overwrite_existing);
    Driver().NewDriver();
    drivertest::StartLikeDivOrod(Driver());
    ASSERT_TRUE(Members().UseVirtualScanner.load());
    SetTraceLogMode(kTraceLogReopen);  // the open read "WriteLog" off
    // RTLD_NOLOAD yields a handle only if the library is already loaded. A null handle therefore
    // means the driver did not load this file, and a valid one reaches the same instance the
    // driver talks to, with the same script state.
    m_Handle = dlopen((folder / "libOxaVS.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(m_Handle, nullptr);
    Script<void()>("ScriptClearReceived")();
    platform::ui::ResetMessageBoxScript();
  }
  // The driver ends before the handle is given up, since dlopen with RTLD_NOLOAD still took a
  // reference that dlclose has to return. The handle is null when SetUp stopped early.
  void TearDown() override {
    Driver().EndDriver();
    platform::ui::ResetMessageBoxScript();
    if (m_Handle) dlclose(m_Handle);
  }

  // F is a plain function type such as void(). It must match the exported function exactly,
  // because dlsym knows no types, and the name must be one the library exports.
  template <class F>
  F* Script(const char* name) {
    return reinterpret_cast<F*>(dlsym(m_Handle, name));
  }

  // Each vector is first made large enough for the copy, 16 bytes for a command and 256 for its
  // data, then cut to the length the library returns: a six-byte command shrinks from 16 to 6.
  std::vector<Sent> Received() {
    std::vector<Sent> sent;
    const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
    for (int32_t i = 0; i < count; ++i) {
      Sent s;
      s.cdb.resize(16);
      s.cdb.resize(Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb")(i, s.cdb.data(), 16));
      s.data.resize(256);
      s.data.resize(Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedData")(i, s.data.data(), 256));
      sent.push_back(std::move(s));
    }
    return sent;
  }
  void Clear() { Script<void()>("ScriptClearReceived")(); }
  // Sets what the scripted scanner answers to reading commands. The data stays in force over
  // several reads and over Clear, until another call replaces it.
  void ReadData(const Bytes& data) {
    Script<void(const uint8_t*, uint32_t)>("ScriptReadData")(data.data(), static_cast<uint32_t>(data.size()));
  }

  // The value is read back because a tag may refuse or adjust it, and a test would then run with
  // another setting than it names. A failed ASSERT leaves this helper but not the calling test.
  // Values that are meant to be adjusted have to be set on the tag directly.
  void Set(const char* name, int32_t value) {
    SDKTagBaseC* const tag = Driver().FindTagByName(name);
    ASSERT_NE(tag, nullptr) << name;
    tag->SetLong(0, value);
    ASSERT_EQ(tag->GetLong(0), value) << name << " refused the value";
  }

  void* m_Handle = nullptr;
};

// ---- MODE SELECT and the simple window ----

TEST_F(SetupCommands, ModeSelectSetsTheUnitTo1200thInch) {
  EXPECT_EQ(Driver().ModeSelect(), 0);
  const auto sent = Received();
  ASSERT_EQ(sent.size(), 1u);
  // The parameter list is 12 bytes long: four of header, two of page head and the six that follow
  // them.
  EXPECT_THAT(sent[0].cdb, ElementsAre(0x15, 0x10, 0x00, 0x00, 12, 0x00));
  EXPECT_THAT(sent[0].data, ElementsAre(0, 0, 0, 0,  // mode parameter header
                                        0x03, 6,     // page 3, six bytes follow
                                        0x00, 0x00,  // inch
                                        0x04, 0xB0,  // divisor 1200
                                        0x00, 0x00));
  EXPECT_EQ(TraceLines("ModeSelect").size(), 1u);
}

// 100 dpi grey over 10221 x 14028 units: the whole sheet, before an absolute positioning.
TEST_F(SetupCommands, TheSimpleWindowFollowsTheUnitsPage) {
  // Two commands go out, the unit first, because the numbers of the window mean nothing to the
  // device until the unit is set.
  EXPECT_EQ(Driver().PrepareSimpleWindow(), 0);
  const auto sent = Received();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].cdb.at(0), 0x15);
  // 52 is the eight-byte header plus the 44-byte window descriptor.
  EXPECT_THAT(sent[1].cdb, ElementsAre(0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0));
  const Bytes expected = {
      0, 0, 0, 0, 0, 0, 0, 44,          // header, descriptor length 44
      0,                                // window 0
      0,                                // no automatic mode
      0, 100, 0, 100,                   // 100 x 100 dpi
      0, 0, 0, 0, 0, 0, 0, 0,           // upper left 0 / 0
      0, 0, 0x27, 0xED,                 // width 10221
      0, 0, 0x36, 0xCC,                 // length 14028
      0, 0, 0,                          // brightness, threshold, contrast
      2, 8,                             // grey, 8 bits
      0, 0, 0, 0, 0, 0, 0,              // halftone, padding/RGB, bit ordering, compression
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // reserved, and no rotation, speed or exposure bits
  };
  EXPECT_THAT(sent[1].data, ElementsAreArray(expected));
  EXPECT_EQ(TraceLines("SetWindow").size(), 1u);
}

// ---- SET WINDOW ----

struct LevelCase {
  // A level as the user sets it, counted from 1.
  int32_t step;
  // The same level on the device's scale, from 1 to 255.
  int32_t device;
};

// The expected values match 1 + (step - 1) * 254 / (steps - 1), rounded down. Step 2 of 7 gives 1
// + 42.3, so 43, and step 6 gives 1 + 211.7, so 212. The middle step lands on 128 both with seven
// and with nine steps.
TEST(ContrastSteps, SevenStepsSpanTheDevicesScale) {
  const LevelCase cases[] = {{1, 1}, {2, 43}, {3, 85}, {4, 128}, {5, 170}, {6, 212}, {7, 255}};
  for (const LevelCase& c : cases) EXPECT_EQ(ContrastStepToDevice(c.step), c.device) << c.step;
  const LevelCase asc[] = {{1, 1}, {5, 128}, {9, 255}};
  for (const LevelCase& c : asc) EXPECT_EQ(AscStepToDevice(c.step, 9), c.device) << c.step;
}

// The pixels are first rounded up to whole bytes, then one is added and the result is rounded down
// to even. An even count stays as it is and an odd one grows by one: 2550 bits need 319 bytes and
// become 320, 2551 grey pixels become 2552.
TEST(WindowLines, BytesPerLineAreEven) {
  struct Case {
    int32_t pixels, bits, composition, bytes;
  };
  const Case cases[] = {
      {2550, 1, kCompositionLineArt, 320},  // 319 + 1
      {2551, 1, kCompositionLineArt, 320},  // 319 + 1 = 320
      {2549, 1, kCompositionLineArt, 320},  // 319 + 1
      {2550, 8, kCompositionGrey, 2550},    // 2551 down to even
      {2551, 8, kCompositionGrey, 2552},
      {2550, 8, kCompositionColour, 7650},  // 7651 down to even
  };
  for (const Case& c : cases) EXPECT_EQ(WindowLineBytes(c.pixels, c.bits, c.composition), c.bytes) << c.pixels;
}

// The fields of a SET WINDOW parameter list as the device reads them.
struct WindowFields {
  // Positions and sizes are signed, because the top of a window may lie above the sheet.
  int32_t id, xres, yres, left, top, width, length;
  int32_t brightness, threshold, contrast, composition, bits, compression, argument, byte50;
};
// The offsets count from the start of the parameter list, so a field of the descriptor sits eight
// bytes further on than in the descriptor itself. The reads use at(), which throws on a list that
// is too short instead of reading past it.
WindowFields Decode(const Bytes& d) {
  const auto be16 = [&](size_t at) { return static_cast<int32_t>(d.at(at) << 8 | d.at(at + 1)); };
  const auto be32 = [&](size_t at) {
    // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would not
    // fit a signed int when moved up by 24 bits. The outer cast then gives the sign back:
    // 0xFFFFFE28 becomes -472.
    return static_cast<int32_t>(static_cast<uint32_t>(d.at(at)) << 24 | d.at(at + 1) << 16 | d.at(at + 2) << 8 |
                                d.at(at + 3));
  };
  return {.id = d.at(8), .xres = be16(10), .yres = be16(12), .left = be32(14), .top = be32(18),
          .width = be32(22), .length = be32(26), .brightness = d.at(30), .threshold = d.at(31),
          .contrast = d.at(32), .composition = d.at(33), .bits = d.at(34), .compression = d.at(40),
          .argument = d.at(41), .byte50 = d.at(50)};
}

// Starts from a one-bit front scan without automatic size, deskew or pre-scan and with neutral
// levels, so that a test changes just the settings it is about. Window sends one SET WINDOW and
// Decode takes its parameter list apart.
class SetWindowTest : public SetupCommands {
 protected:
  void SetUp() override {
    SetupCommands::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be asked for
    // here before the driver is used further.
    if (HasFatalFailure()) return;
    Set("ScanType", 3);
    Set("ReverseScanType", 0);
    Set("TagAutoSize", 0);
    Set("TagPreScan", 0);
    Set("BitsPerSample", 1);
    Set("SamplesPerPixel", 1);
    Set("OxaDeskew", 0);
    Set("FilterTextEnhanced", 0);
    Set("Brightness", 128);
    Set("Contrast", 4);
    Set("Gamma", 0);
    // Image-quality priority is a feature of other models, offered while the more-settings dialog
    // is open: the window bit it drives is tested with it on.
    Members().m_EnhancePanel.m_ImageQualitySupported = 1;
    // The support flag and the dialog mode come before the tag is set, because Set insists that
    // the value is accepted.
    Members().m_DialogMode = 2;
    Set("TagImageQuality", 1);
    // The device's limits as the virtual scanner reports them: 600 dpi, 5104 x 8400 pixels.
    wire::VendorInquiryPage page;
    // These limits are in pixels at 600 dpi, while windows are in 1/1200 inch, so they double on
    // the way: 5104 becomes 10208 and 8400 becomes 16800, the sizes the automatic size test
    // expects.
    page.basicX = page.basicY = 600;
    page.windowWidth = 5104;
    page.windowLength = 8400;
    const auto bytes = wire::EncodeVendorInquiryPage(page, 40);
    ReadData(Bytes(bytes.begin(), bytes.end()));
    // The driver has read an inquiry page during its start, so it is made to read again while the
    // script holds the new page. Afterwards the answer is emptied and the list cleared, so that
    // neither shows up in a test.
    Driver().GetVendorInquiry(true);
    ReadData({});
    Clear();
  }
  // SET WINDOW of a side; its parameter list after checking the block.
  Bytes Window(const SetWindowParam& param) {
    // Cleared first, so that the check for exactly one command speaks of this call alone.
    Clear();
    EXPECT_EQ(Driver().SetWindow(param), 0);
    const auto sent = Received();
    EXPECT_EQ(sent.size(), 1u);
    // With nothing sent, 52 zero bytes keep Decode from throwing, and the test goes on to report
    // its other expectations.
    if (sent.empty()) return Bytes(52);
    EXPECT_THAT(sent[0].cdb, ElementsAre(0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0));
    EXPECT_EQ(sent[0].data.size(), 52u);
    return sent[0].data;
  }
  Bytes Window(uint8_t side) { return Window(SetWindowParam{.Side = side}); }
};

// Auto size before the device has found the sheet: the whole device from 10 mm above the sheet,
// the top negative as it goes to the device.
TEST_F(SetWindowTest, AutoSizeWithoutADetectedSizeTakesTheWholeDevice) {
  Set("TagAutoSize", 1);
  const Bytes d = Window(0);
  const WindowFields f = Decode(d);
  EXPECT_EQ(f.left, 0);
  // 10 mm is 472.4 units of 1/1200 inch, cut to 472; the minus sign puts the window's top above
  // the sheet.
  EXPECT_EQ(f.top, -472);
  // -472 as a big-endian 32-bit two's complement number.
  EXPECT_THAT(Bytes(d.begin() + 18, d.begin() + 22), ElementsAre(0xFF, 0xFF, 0xFE, 0x28));
  EXPECT_EQ(f.width, 10208);
  EXPECT_EQ(f.length, 16800);
  EXPECT_EQ(f.id, 0);
  EXPECT_EQ(f.composition, kCompositionLineArt);
  EXPECT_EQ(f.bits, 1);
  EXPECT_EQ(f.brightness, 128);
  EXPECT_EQ(f.threshold, 128);
  EXPECT_EQ(f.contrast, 128);
  // The length in the header counts the descriptor alone, 52 - 8 = 44.
  EXPECT_EQ(d[6] << 8 | d[7], 44);
  EXPECT_EQ((d[37] >> 4) & 7, 2) << "RGB format";
  EXPECT_EQ(TraceLines("SetWindowData  XAxisUpperLeft=0, YAxisUpperLeft=-472, WindowWidth=10208").size(), 1u);
  // The wire decoder reads the same bytes independently of Decode. Its upper edge is cast to a
  // signed number before it is compared with -472.
  const auto window = wire::DecodeWindow(d);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(static_cast<int32_t>(window->uly), -472);
  EXPECT_EQ(window->width, 10208u);
}

TEST_F(SetWindowTest, ContrastStepsAndHighSpeed) {
  const LevelCase cases[] = {{1, 1}, {4, 128}, {7, 255}};
  for (const LevelCase& c : cases) {
    Set("Contrast", c.step);
    EXPECT_EQ(Decode(Window(0)).contrast, c.device) << c.step;
  }
  // The window bit is the inverse of the tag: quality priority was switched on in SetUp and leaves
  // high speed off, so 0 is what sets bit 0x80.
  Set("TagImageQuality", 0);
  // The mask looks at one bit, as byte 50 carries other switches too, such as the one for gamma
  // below.
  EXPECT_EQ(Decode(Window(0)).byte50 & 0x80, 0x80);
  Set("Gamma", 1);
  EXPECT_EQ(Decode(Window(0)).byte50 & 0x08, 0x08) << "GRC";
}

// Automatic brightness is found later from the page itself; the device scans at its default level
// meanwhile, not at the low byte of -3 (253), which lifts every level of the page.
TEST_F(SetWindowTest, AutomaticBrightnessScansAtTheDefaultLevel) {
  Set("Brightness", -3);
  const WindowFields f = Decode(Window(0));
  EXPECT_EQ(f.brightness, 128);
  // The device gets the same level as brightness and as threshold, so both have to avoid the raw
  // setting.
  EXPECT_EQ(f.threshold, 128);
  EXPECT_EQ(f.contrast, 128);
}

TEST_F(SetWindowTest, TheBackWindowTakesTheBackLevels) {
  // Both sides are scanned, and the back has its own levels switched on. The values differ from
  // the front's, so a window that took the wrong side's levels would show.
  Set("ScanType", 4);
  Set("BrightnessBackEnabled", 1);
  Set("BrightnessBack", 200);
  Set("ContrastBackEnabled", 1);
  Set("ContrastBack", 7);
  const WindowFields front = Decode(Window(0));
  // Contrast step 7 arrives as 255 for the back, while the front keeps step 4, which is 128.
  const WindowFields back = Decode(Window(1));
  EXPECT_EQ(front.id, 0);
  EXPECT_EQ(front.brightness, 128);
  EXPECT_EQ(front.contrast, 128);
  EXPECT_EQ(back.id, 1);
  EXPECT_EQ(back.brightness, 200);
  EXPECT_EQ(back.threshold, 200);
  EXPECT_EQ(back.contrast, 255);
  // SetWindow moves the Window tag to the side it describes while it collects the settings. Left
  // on the back, the tag would make later reads of per-window settings return the wrong side.
  EXPECT_EQ(Driver().GetWindowTag()->GetLong(0), 0) << "Window put back";
}

// A skewed page is straightened from grey levels, so the one-bit setting stays with the user while
// the device is asked for eight bits. The window also grows, because a tilted sheet reaches beyond
// its upright outline.
TEST_F(SetWindowTest, BitonalPagesWithDeskewAreScannedGrey) {
  const WindowFields plain = Decode(Window(0));
  EXPECT_EQ(plain.composition, kCompositionLineArt);
  Set("OxaDeskew", 1);
  const WindowFields deskew = Decode(Window(0));
  EXPECT_EQ(deskew.composition, kCompositionGrey);
  EXPECT_EQ(deskew.bits, 8);
  EXPECT_LT(deskew.top, plain.top) << "a margin of 10 mm above";
  EXPECT_GT(deskew.length, plain.length);
}

TEST_F(SetWindowTest, ColourPagesCanComeAsJpeg) {
  Set("SamplesPerPixel", 3);
  Set("BitsPerSample", 8);
  Set("JpegCompressionFactor", 80);
  Members().m_NowImageParameter.Compression = 6;
  WindowFields f = Decode(Window(0));
  EXPECT_EQ(f.composition, kCompositionColour);
  EXPECT_EQ(f.bits, 8);
  // The compression byte is hexadecimal 0x80, the argument next to it the decimal factor 80 from
  // the tag.
  EXPECT_EQ(f.compression, 0x80);
  EXPECT_EQ(f.argument, 80);
  // The panel is shown before the pre-scan is switched on, as in the other test that uses it.
  ShowScanPanel();
  Set("TagPreScan", 1);
  f = Decode(Window(0));
  // A pre-scan asks for uncompressed data although the factor and the compression setting are
  // unchanged, and the argument goes back to 0 with it.
  EXPECT_EQ(f.compression, 0);
  EXPECT_EQ(f.argument, 0);
  // The driver also keeps what it last asked for: the composition and the line size, which has to
  // be even as in WindowLineBytes.
  EXPECT_EQ(Members().m_ScanSetup.m_LastWindow.Composition, kCompositionColour);
  EXPECT_EQ(Members().m_ScanSetup.m_WindowSize[0].BytesPerLine % 2, 0);
}

TEST_F(SetWindowTest, TheReSamplingPassStaysInsideTheFirstWindow) {
  const WindowFields first = Decode(Window(0));
  // Set after the first window was sent, because that window is the frame the second one has to
  // fit into.
  Members().m_ReSamplingPass = 1;
  // The parameters given here win over the tags: the tags still say one bit, yet the window is
  // grey with eight bits at 150 dpi.
  const WindowFields again = Decode(Window(SetWindowParam{.Side = 0, .ImageKind = 1, .BitsPerPixel = 8,
                                                          .XResolution = 150, .YResolution = 150}));
  Members().m_ReSamplingPass = 0;
  // The re-sampling window of the front has its own number, 2, so it does not replace window 0.
  EXPECT_EQ(again.id, 2);
  EXPECT_EQ(again.xres, 150);
  EXPECT_EQ(again.composition, kCompositionGrey);
  EXPECT_EQ(again.bits, 8);
  EXPECT_GE(again.left, first.left);
  // Edges can be compared directly although the resolutions differ, as positions and sizes are in
  // 1/1200 inch and not in pixels.
  EXPECT_LE(again.left + again.width, first.left + first.width);
  EXPECT_GE(again.top, first.top);
  EXPECT_LE(again.top + again.length, first.top + first.length);
}

TEST_F(SetWindowTest, AFailedWindowPutsTheWindowTagBack) {
  // Makes the next command fail with this code. The test asks just for some error, not for this
  // number, since the driver may map it.
  Script<void(int32_t, const uint8_t*)>("ScriptNextResult")(-4996, nullptr);
  EXPECT_NE(m470test::ThrownCode([&] { Driver().SetWindow(SetWindowParam{.Side = 1}); }), 0);
  // The tag has to return to 0 on the way out of the exception too, not only after a successful
  // call.
  EXPECT_EQ(Driver().GetWindowTag()->GetLong(0), 0);
}

// ---- DEFINE SCAN MODE ----

class ScanModePages : public SetupCommands {
 protected:
  // Every setting that flows into one of the pages gets a known value, so that the byte lists in
  // the tests can be written out in full. The closing Clear drops whatever the settings themselves
  // sent.
  void SetUp() override {
    SetupCommands::SetUp();
    if (HasFatalFailure()) return;
    Set("ScanType", 3);
    Set("ReverseScanType", 0);
    Set("TagAutoSize", 0);
    Set("ManualFeedEx", 0);
    Set("TagPreScan", 0);
    Set("ScanAheadMaxPages", 10);
    Set("WindowCountFront", 1);
    Set("WindowCountBack", 1);
    Set("BitsPerSample", 1);
    Set("SamplesPerPixel", 1);
    Set("OxaDeskew", 0);
    Set("DetectPageType", 0);
    Set("EdgeEmphasisIntensity", 3);
    Set("DropOutFront", 0);
    Set("DropOutBack", 0);
    Set("ColorEmphasisFront", 0);
    Set("ColorEmphasisBack", 0);
    Set("AutoDeskew", 0);
    Set("DetectDoubleFeedLength", 1);
    Set("FeederJamless", 1);
    Clear();
  }
  // The page of each DEFINE SCAN MODE, after checking its block.
  std::vector<Bytes> Pages() {
    std::vector<Bytes> pages;
    for (const Sent& s : Received()) {
      // The custom colours' lattice READ and SEND follow the pages.
      if (s.cdb.at(0) != 0xD6) continue;
      // 20 bytes are a four-byte header, two bytes of page head and the 14 that follow.
      EXPECT_THAT(s.cdb, ElementsAre(0xD6, 0x10, 0x00, 0x00, 20, 0x00));
      pages.push_back(s.data);
    }
    return pages;
  }
};

TEST_F(ScanModePages, AFeederScanSendsItsThreePages) {
  // The first argument asks for a batch; the zeros leave the remaining choices to the tags.
  EXPECT_EQ(Driver().DefineScanMode(1, 0, 0, 0, 0, 0), 0);
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_THAT(pages[0], ElementsAre(0, 0, 0, 0,    // header
                                    0x32, 14,      // scan mode page
                                    0, 0,          // front side only, no two-sided mode
                                    0, 0,          //
                                    0x40,          // batch; no platen, automatic size or manual feed
                                    0, 0, 10,      // ten sheets in a batch
                                    0,             // no separation
                                    0, 0, 0, 0, 0));
  EXPECT_THAT(pages[1], ElementsAre(0, 0, 0, 0,    // header
                                    0x36, 14,      // drop-out page
                                    0, 3,          // edge emphasis intensity 3
                                    0, 0, 0,       // no automatic exposure
                                    0, 0, 0, 0,    // no drop-out or emphasis colours
                                    0, 0,          // no filter
                                    0, 0, 0));
  EXPECT_THAT(pages[2], ElementsAre(0, 0, 0, 0,    // header
                                    0x30, 14,      // add-on page
                                    0,             // no imprinter
                                    0x01,          // double feed by length
                                    0,             // no colour detection
                                    0x10,          // the feeder goes on after a jam
                                    0, 0, 0, 0,    // colour detection levels
                                    0,             // background removal level
                                    0, 0, 0, 0, 0));
  // The device reads the same fields.
  const auto mode = wire::DecodeScanMode(pages[0]);
  ASSERT_TRUE(mode.has_value());
  EXPECT_TRUE(mode->batch);
  EXPECT_EQ(mode->maximumDocuments, 10);
  // The bit is remembered because a later re-sampling pass sends it again in place of its own
  // argument.
  EXPECT_TRUE(Members().m_ScanSetup.m_LastBatchBit);
  EXPECT_EQ(Members().m_ScanSetup.m_BatchCount, 10);
  EXPECT_EQ(TraceLines("DefineScanMode").size(), 1u);
}

TEST_F(ScanModePages, SidesBatchAndCountFollowTheFeedSettings) {
  struct Case {
    const char* what;
    int32_t scanType, reverse, preScan, maxPages, batch;
    // The expected bytes 6, 10 and 13 of the scan mode page: the sides, the flags with batch as
    // 0x40, and the sheets of a batch.
    uint8_t scanSide, flags, count;
  };
  // The limit counts pages and the device counts sheets, so a duplex scan halves it and rounds up:
  // 10 pages are 5 sheets and 11 pages are 6. No limit stays 0. Without a batch the count is still
  // sent, and a pre-scan takes one sheet and no batch whatever the argument says.
  const Case cases[] = {
      {"simplex front", 3, 0, 0, 10, 1, 0, 0x40, 10},
      {"duplex", 4, 0, 0, 10, 1, 2, 0x40, 5},
      {"duplex, odd limit", 4, 0, 0, 11, 1, 2, 0x40, 6},
      {"duplex, no limit", 4, 0, 0, 0, 1, 2, 0x40, 0},
      {"duplex, no batch", 4, 0, 0, 10, 0, 2, 0x00, 5},
      {"pre-scan", 3, 0, 1, 10, 1, 0, 0x00, 1},
  };
  ShowScanPanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("ScanType", c.scanType);
    Set("ReverseScanType", c.reverse);
    Set("TagPreScan", c.preScan);
    Set("ScanAheadMaxPages", c.maxPages);
    Clear();
    Driver().DefineScanMode(c.batch, 0, 0, 0, 0, 0);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0][6], c.scanSide);
    EXPECT_EQ(pages[0][10], c.flags);
    // The count is a big-endian number, so its higher byte has to stay 0 for these small values.
    EXPECT_EQ(pages[0][12], 0);
    EXPECT_EQ(pages[0][13], c.count);
  }
}

// DropOut (1410) is kept per window; each side of the page sends the colour of its own window,
// which DropOutFront and DropOutBack read and set.
TEST_F(ScanModePages, EachSideDropsOutTheColourOfItsWindow) {
  Set("ScanType", 4);  // both sides
  SDKTagBaseC* const dropOut = Driver().FindTagByName("DropOut");
  ASSERT_NE(dropOut, nullptr);
  struct Case {
    int32_t front, back;
  };
  // As an application sets it, in every window.
  constexpr int32_t kEveryWindow = 3;
  // Sets the colour through the tag itself, the way an application would, and not through the two
  // tags for the sides.
  Driver().SetLongForWindows(dropOut, 0, 1, kEveryWindow);
  Driver().DefineScanMode(0, 0, 0, 0, 0, 0);
  auto pages = Pages();
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(pages[1][11], 1);
  EXPECT_EQ(pages[1][12], 1);
  // The two colours differ in each pair, so a mix-up of the sides cannot pass. Zero occurs on
  // either side, which shows that the colour of one side does not spill over to the other.
  for (const Case c : {Case{.front = 1, .back = 0}, Case{.front = 2, .back = 3}, Case{.front = 0, .back = 1}}) {
    SCOPED_TRACE(std::to_string(c.front) + "/" + std::to_string(c.back));
    Set("DropOutFront", c.front);
    Set("DropOutBack", c.back);
    // Window 1 is the front and window -1 the back in this tag.
    EXPECT_EQ(dropOut->At(1).GetLong(0), c.front);
    EXPECT_EQ(dropOut->At(-1).GetLong(0), c.back);
    Clear();
    Driver().DefineScanMode(0, 0, 0, 0, 0, 0);
    pages = Pages();
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[1][11], c.front);
    EXPECT_EQ(pages[1][12], c.back);
  }
}

TEST_F(ScanModePages, TheReSamplingPassRenewsTwoPagesWithTheLastBatchBit) {
  Driver().DefineScanMode(1, 0, 0, 0, 0, 0);
  Clear();
  // From here on the call belongs to a sheet that is already being scanned, so the driver renews
  // the pages instead of defining them afresh.
  Members().m_ReSamplingPass = 1;
  Driver().DefineScanMode(0, 0, 0, 0, 0, 0);
  Members().m_ReSamplingPass = 0;
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 2u) << "no add-on page";
  // The high bit on the page code marks the renewal: 0x32 is sent as 0xB2 and 0x36 as 0xB6.
  EXPECT_EQ(pages[0][4], 0x80 | 0x32);
  EXPECT_EQ(pages[1][4], 0x80 | 0x36);
  EXPECT_EQ(pages[0][10] & 0x40, 0x40) << "the batch bit of the first pass, not the argument";
}

// On a device that offers the custom colour.
TEST_F(ScanModePages, ACustomDropOutColourAsksForItsLattice) {
  // The flag comes first, because Set insists that colour 4 is accepted.
  Members().m_ExtraDropOutSupported = 1;
  Set("DropOutFront", 4);
  Clear();
  Driver().DefineScanMode(0, 0, 0, 0, 0, 0);
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1][11], 4);
  const auto& lattices = Members().m_ScanSetup.m_LatticeRequests;
  // One request is expected, for the front window and its drop-out colour; the back has no custom
  // colour and asks for nothing.
  ASSERT_EQ(lattices.size(), 1u);
  EXPECT_EQ(lattices[0].Window, 1);
  EXPECT_TRUE(lattices[0].DropOut);
  EXPECT_FALSE(lattices[0].Emphasis);
  // The lattice is read and the front's drop-out list sent.
  const std::vector<Sent> sent = Received();
  // Three pages, then the READ of the lattice and the SEND of the list made from it.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_THAT(Bytes(sent[3].cdb.begin(), sent[3].cdb.begin() + 5), ElementsAre(0x28, 0, 3, 0, 28));
  // Byte 4 is 0x80 | 29 = 0x9D: the number of the front's list with the high bit set.
  EXPECT_THAT(Bytes(sent[4].cdb.begin(), sent[4].cdb.begin() + 5), ElementsAre(0x2A, 0, 3, 0, 0x80 | 29));

  // A colour page drops nothing: the colours stay 0.
  Clear();
  // Three samples of eight bits describe a colour page. The drop-out tag still holds 4, so the
  // zeros below come from the kind of page, and the request list of the call before is emptied as
  // well.
  Driver().DefineScanMode(0, 3, 8, 0, 0, 0);
  pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_THAT(Bytes(pages[1].begin() + 11, pages[1].begin() + 15), ElementsAre(0, 0, 0, 0));
  EXPECT_TRUE(Members().m_ScanSetup.m_LatticeRequests.empty());

  // An override colour c sends c - 1 for the sides.
  Clear();
  // The fourth argument is the override: 3 is sent as 2 and takes the place of the colour 4 that
  // the tag still holds.
  Driver().DefineScanMode(0, 0, 0, 3, 0, 0);
  pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1][11], 2);
}

TEST_F(ScanModePages, DeskewOfBitonalPagesChoosesTheFilterByTheModeValue) {
  // The error-diffusion variant (0x110010) is not offered, as no page stage renders it: asked for,
  // the mode stays the plain one and the device is not told to diffuse.
  Set("OxaDeskew", 1);
  for (const int32_t modeEx : {0x110000, 0x110010}) {
    SCOPED_TRACE(modeEx);
    // Set on the tag directly, because the helper would fail when 0x110010 comes back as 0x110000.
    Driver().FindTagByName("ModeEx")->SetLong(0, modeEx);
    EXPECT_EQ(Driver().FindTagByName("ModeEx")->GetLong(0), 0x110000);
    // The log keeps the lines of the earlier round, so the test counts how many were there and
    // expects one more.
    const size_t before = TraceLines("Filter mode is BlackAndWhite").size();
    Clear();
    Driver().DefineScanMode(0, 0, 0, 0, 0, 0);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1][15], 1);
    EXPECT_EQ(pages[1][16], 1);
    // Bit 0x40 of the add-on page's byte 7 asks the device for the skew; it goes together with the
    // two filter bytes above.
    EXPECT_EQ(pages[2][7] & 0x40, 0x40) << "the device finds the skew";
    EXPECT_EQ(TraceLines("Filter mode is BlackAndWhite").size(), before + 1);
    EXPECT_TRUE(TraceLines("Filter mode is ErrorDiffusion").empty());
  }
}

TEST_F(ScanModePages, ASeparationGoesWithThisPageOnly) {
  // The request holds for one DEFINE SCAN MODE: sending it as 0x80 in byte 14 resets it to 0, so
  // the second call below sends no separation.
  Members().m_ScannerSeparation.SetThisPage();
  Driver().DefineScanMode(0, 0, 0, 0, 0, 0);
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0][14], 0x80);
  EXPECT_EQ(Members().m_ScannerSeparation.Get(), 0);
  Clear();
  Driver().DefineScanMode(0, 0, 0, 0, 0, 0);
  pages = Pages();
  EXPECT_EQ(pages.at(0)[14], 0);
}

TEST_F(ScanModePages, AFailedScanModePageSendsNoOtherPage) {
  Script<void(int32_t, const uint8_t*)>("ScriptNextResult")(-4996, nullptr);
  EXPECT_NE(m470test::ThrownCode([&] { Driver().DefineScanMode(1, 0, 0, 0, 0, 0); }), 0);
  // The failed command is itself recorded, so one entry means that the exception left
  // DefineScanMode before the second page.
  EXPECT_EQ(Received().size(), 1u);
}

TEST_F(SetupCommands, ManualFeedIsWrittenIntoThePageTheScannerHolds) {
  // The page holds a side setting of 2 and a count of 5, which differ from the fixture's settings.
  // They come back unchanged only if the driver edits the page it read and does not build a new
  // one.
  const Bytes held = {0, 0, 0, 0, 0x32, 14, 2, 0, 0, 0, 0x40, 0, 0, 5, 0, 0, 0, 0, 0, 0};
  ReadData(held);
  // Set to false beforehand, so that the true at the end of this part must have come from the
  // batch bit in the page that was read.
  Members().m_ScanSetup.m_LastBatchBit = false;
  // Works by reading the page with 0xD5, changing one bit and sending the whole page back with
  // 0xD6. The return value is the resulting state of the manual feed.
  EXPECT_EQ(Driver().SetManualFeedMode(1, false), 1);
  auto sent = Received();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_THAT(sent[0].cdb, ElementsAre(0xD5, 0x00, 0x32, 0x00, 20, 0x00));
  EXPECT_TRUE(sent[0].data.empty());
  EXPECT_THAT(sent[1].cdb, ElementsAre(0xD6, 0x10, 0x00, 0x00, 20, 0x00));
  Bytes expected = held;
  // 0x40 for the batch plus 0x80 for manual feed gives 0xC0.
  expected[10] = 0xC0;  // manual feed added, batch kept
  EXPECT_THAT(sent[1].data, ElementsAreArray(expected));
  EXPECT_TRUE(Members().m_ScanSetup.m_LastBatchBit);

  ReadData(expected);
  Clear();
  // The second argument turns the call into a query that sends no page back.
  EXPECT_EQ(Driver().SetManualFeedMode(1, true), 1) << "the scanner's bit";
  sent = Received();
  ASSERT_EQ(sent.size(), 1u) << "a query sends GET SCAN MODE only";
  EXPECT_EQ(sent[0].cdb.at(0), 0xD5);

  Clear();
  // The scripted answer is still the page with 0xC0, so switching off takes away 0x80 and leaves
  // 0x40.
  EXPECT_EQ(Driver().SetManualFeedMode(0, false), 0);
  sent = Received();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].data.at(10), 0x40);
}

TEST_F(CommandTest, TheCommonClassSendsTheBatchBitAndNoManualFeed) {
  cmdtest::CommonDriver common;
  Connect(common);
  // Connecting may send commands of its own, so the record starts after it.
  Sim().ClearReceived();
  EXPECT_EQ(common.DefineScanMode(1, 0, 0, 0, 0, 0), 0);
  // Returns 0 and sends nothing, which is why the simulator has received one command after two
  // calls.
  EXPECT_EQ(common.SetManualFeedMode(1, false), 0);
  const auto received = Sim().Received();
  ASSERT_EQ(received->size(), 1u);
  const auto mode = wire::DecodeScanMode(received->at(0).dataOut);
  ASSERT_TRUE(mode.has_value());
  EXPECT_TRUE(mode->batch);
}

// ---- OBJECT POSITION, SCAN and STOP BATCH ----

TEST_F(SetupCommands, ObjectPositionCarriesItsFunction) {
  for (const int32_t function : {0, 1, 2}) {
    Clear();
    EXPECT_EQ(Driver().ObjectPosition(function), 0);
    const auto sent = Received();
    ASSERT_EQ(sent.size(), 1u);
    // The function goes into byte 1. Here 0 ejects, while 1 and 2 feed and may ask the user first,
    // as the next test shows.
    EXPECT_THAT(sent[0].cdb, ElementsAre(0x31, function, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  EXPECT_EQ(TraceLines("SCSI ObjectPosition Start").size(), 3u);
  EXPECT_EQ(TraceLines("SCSI ObjectPosition End").size(), 3u);
}

TEST_F(SetupCommands, FeedingAsksForConfirmationWhenTheSettingSaysSo) {
  platform::WritePrivateProfileStringA(SDKGetModuleName().c_str(), "ObjectPosition", "1", "setscan.ini");
  std::vector<platform::ui::MessageBoxCall> boxes;
  int answer = platform::ui::IDNO;
  // The script holds the answer by reference, so assigning to it below changes the reply to the
  // next box.
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    boxes.push_back(call);
    return answer;
  });
  // Answering no is reported as an empty feeder, through an exception and not through a return
  // value.
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().ObjectPosition(1); }), ZIZ_ERR_NOPAGE);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Paper is detected. Really?");
  EXPECT_EQ(boxes[0].caption, "ObjectPosition");
  // The lowest four bits of the type choose the buttons; the mask leaves out icon and other flags.
  EXPECT_EQ(boxes[0].type & 0xF, platform::ui::MB_YESNO);

  answer = platform::ui::IDYES;
  EXPECT_EQ(Driver().ObjectPosition(2), 0);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(Driver().ObjectPosition(0), 0);
  EXPECT_EQ(boxes.size(), 2u) << "ejecting never asks";

  // The second window of a side is no new sheet.
  Set("WindowCountFront", 2);
  SDKTagBaseC* const window = Driver().GetWindowTag();
  ASSERT_NE(window, nullptr);
  window->SetLong(0, 2);
  EXPECT_EQ(Driver().ObjectPosition(1), 0);
  window->SetLong(0, 0);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(TraceLines("SCSI_ObjectPosition 2ndWindow Skip").size(), 1u);
}

TEST_F(SetupCommands, AFailedObjectPositionIsTracedAndThrown) {
  Script<void(int32_t, const uint8_t*)>("ScriptNextResult")(-4996, nullptr);
  const int32_t code = m470test::ThrownCode([&] { Driver().ObjectPosition(1); });
  EXPECT_NE(code, 0);
  // The trace line carries the very code that is thrown, and the line for the end is missing
  // because it belongs to the successful path.
  EXPECT_THAT(TraceLines("ObjectPosition throw"), ElementsAre("ObjectPosition throw " + std::to_string(code)));
  EXPECT_TRUE(TraceLines("SCSI ObjectPosition End").empty());
}

TEST_F(SetupCommands, ScanListsTheWindowsOfTheSheet) {
  struct Case {
    bool duplex, front;
    Bytes cdb, data;
    const char* trace;
  };
  // The data has one byte for each window and byte 4 of the command gives their number: a duplex
  // scan lists 0 and 1, a single side lists just its own.
  const Case cases[] = {
      {true, true, {0x1B, 0, 0, 0, 2, 0}, {0x00, 0x01}, "ReSampling Front Counter Clear"},
      {false, true, {0x1B, 0, 0, 0, 1, 0}, {0x00}, "ReSampling Front Counter Clear"},
      {false, false, {0x1B, 0, 0, 0, 1, 0}, {0x01}, "ReSampling Back Counter Clear"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duplex << c.front);
    Clear();
    // Both counters start at 3, so the test sees which one the scan clears. That is the counter of
    // the side named by the second argument; in the duplex case the back's counter keeps its 3.
    Members().m_ReSamplingCounters[0] = Members().m_ReSamplingCounters[1] = 3;
    EXPECT_EQ(Driver().Scan(c.duplex, c.front), 0);
    const auto sent = Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].cdb, ElementsAreArray(c.cdb));
    EXPECT_THAT(sent[0].data, ElementsAreArray(c.data));
    EXPECT_EQ(Members().m_ReSamplingCounters[c.front ? 0 : 1], 0);
    EXPECT_EQ(Members().m_ReSamplingCounters[c.front ? 1 : 0], 3);
  }
  // The trace covers all three cases, and the last one alone clears the back's counter.
  EXPECT_EQ(TraceLines("ReSampling Back Counter Clear").size(), 1u);
}

TEST_F(SetupCommands, StopBatchHasNoData) {
  EXPECT_EQ(Driver().StopBatch(), 0);
  const auto sent = Received();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0].cdb, ElementsAre(0xD8, 0, 0, 0, 0, 0));
  EXPECT_TRUE(sent[0].data.empty());
}

// ---- A scanner getting ready ----

// TEST UNIT READY commands among those the device received (each failure adds its REQUEST SENSE).
class ReadyWait : public CommandTest {
 protected:
  // Opcode 0x00 is TEST UNIT READY; the 0x03 that follows each failure is left out of the count.
  int TestUnitReadys() {
    const auto ops = Opcodes();
    return static_cast<int>(std::count(ops.begin(), ops.end(), 0x00));
  }
};

TEST_F(ReadyWait, AScannerThatStaysNotReadyIsAskedFourTimesOverOneAndAHalfSeconds) {
  // Declared before the scope that installs it, so that it is destroyed after the scope has put
  // the former clock back.
  SleepLogClock clock;
  platform::ScopedClock scoped(clock);
  ASSERT_TRUE(Sim().SetReady(false));
  EXPECT_EQ(Driver().TestUnitReadyRetry(), kErrNotReady);
  EXPECT_EQ(TestUnitReadys(), 4);
  // The wait doubles after each failed attempt, the fourth included: 100 + 200 + 400 + 800 = 1500
  // ms, all in the test's clock and without real waiting.
  EXPECT_THAT(clock.sleeps, ElementsAre(100, 200, 400, 800));
}

TEST_F(ReadyWait, AScannerThatBecomesReadyEndsTheWaiting) {
  SleepLogClock clock;
  platform::ScopedClock scoped(clock);
  // The injected condition applies to one command. The first attempt fails, one wait of 100 ms
  // follows and the second attempt succeeds.
  ASSERT_TRUE(Sim().InjectSense(0x2, 0x0401));
  EXPECT_EQ(Driver().TestUnitReadyRetry(), 0);
  EXPECT_EQ(TestUnitReadys(), 2);
  EXPECT_THAT(clock.sleeps, ElementsAre(100));

  // Another condition ends it at once, as its code.
  Sim().ClearReceived();
  // A hardware condition is not a matter of waiting, so a single attempt is made and the error is
  // returned.
  ASSERT_TRUE(Sim().InjectSense(0x4, 0x4400));
  EXPECT_NE(Driver().TestUnitReadyRetry(), 0);
  EXPECT_EQ(TestUnitReadys(), 1);
}

TEST_F(ReadyWait, TheCommonClassDoesNotWaitForTheScanner) {
  cmdtest::CommonDriver common;
  Connect(common);
  Sim().ClearReceived();
  ASSERT_TRUE(Sim().SetReady(false));
  // The scanner is not ready, yet the result is 0 because this class sends no command at all.
  EXPECT_EQ(common.TestUnitReadyRetry(), 0);
  EXPECT_TRUE(Opcodes().empty());
}

// ---- Scan start ----

TEST_F(SetupCommands, WithoutThePanelSwitchTheSnapshotIsEmpty) {
  // A left-over key from an earlier scan. With the switch off it must be wiped and not kept, or
  // the new scan would act on a key nobody pressed.
  Members().m_ScanSetup.m_PanelSnapshot.MFKey = 1;
  Members().m_ScanSetup.m_PanelReadSwitch = false;
  Driver().ScanReadPanel();
  EXPECT_EQ(Members().m_ScanSetup.m_PanelSnapshot.MFKey, 0);
  EXPECT_EQ(TraceLines("ScanReadPanel Start").size(), 1u);
  EXPECT_EQ(TraceLines("ScanReadPanel End").size(), 1u);
}

// ---- Shading ----

TEST_F(SetupCommands, TheShadingFileIsTheConnectedScannersInTheDriversFolder) {
  char path[1024];
  // On success the function returns the buffer it was given, and a null buffer gives null back.
  ASSERT_EQ(Driver().GetShadingFilePath(path, sizeof path), path);
  EXPECT_EQ(fs::path(path).filename(), "ShadingSTI.dat");
  EXPECT_EQ(fs::path(path).parent_path().filename(), SDKGetModuleName());
  EXPECT_EQ(Driver().GetShadingFilePath(nullptr, 10), nullptr);
  char small[8];
  Driver().GetShadingFilePath(small, sizeof small);
  // Eight bytes hold seven characters and the terminator, so a short buffer still ends in a valid
  // string.
  EXPECT_EQ(std::string(small).size(), 7u) << "cut to the buffer";
}

class ShadingTool : public SetupCommands {
 protected:
  fs::path Tool() { return platform::folders::InstallRoot() / SDKGetModuleName() / kShadingToolName; }
  fs::path Output() { return platform::folders::TempDir() / "shading-arguments.txt"; }
  // A program that writes its arguments, one a line.
  void PlaceTool() {
    // The quoted $@ keeps each argument whole, so an argument that contained a space would still
    // be one line of the output.
    std::ofstream out(Tool());
    out << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << Output().string() << "'\n";
    // Closed before the program is started: the text must be on disk, and Linux refuses to execute
    // a file that is still open for writing.
    out.close();
    fs::permissions(Tool(), fs::perms::owner_all);
  }
};

TEST_F(ShadingTool, TheCommandNamesTheProgramOfTheInstallTree) {
  char program[1024];
  char arguments[128];
  ASSERT_EQ(Driver().GetShadingToolCommand(program, sizeof program, arguments, sizeof arguments), program);
  EXPECT_EQ(fs::path(program), Tool());
  EXPECT_STREQ(arguments, "-card 0 -target 0 -lang 1033 -ignore_multiple");
  char cut[10];
  // Ten bytes leave room for nine characters, so the text ends after the dash of the second
  // option.
  Driver().GetShadingToolCommand(program, sizeof program, cut, sizeof cut);
  EXPECT_STREQ(cut, "-card 0 -");
  EXPECT_EQ(Driver().GetShadingToolCommand(nullptr, 0, arguments, sizeof arguments), nullptr);

  cmdtest::CommonDriver common;
  // The buffer still holds the path of the calls above, so the empty string shows that the common
  // class clears it before it returns null.
  EXPECT_EQ(common.GetShadingToolCommand(program, sizeof program, arguments, sizeof arguments), nullptr);
  EXPECT_STREQ(program, "");
}

TEST_F(ShadingTool, TheProgramStartsWithWholeNumberArguments) {
  PlaceTool();
  platform::process::Process started;
  ASSERT_TRUE(Driver().StartShadingTool(started));
  // The wait is bounded at 20 seconds, so a program that hangs fails the test instead of blocking
  // it.
  ASSERT_TRUE(started.Wait(20'000));
  EXPECT_EQ(started.ExitCode(), 0);
  // One line for each argument shows that the command text was split at its spaces into seven
  // arguments and not passed as one.
  EXPECT_EQ(cmdtest::ReadText(Output()), "-card\n0\n-target\n0\n-lang\n1033\n-ignore_multiple\n");
}

TEST_F(ShadingTool, OnlyAProgramInsideTheInstallTreeIsStarted) {
  platform::process::Process started;
  EXPECT_FALSE(Driver().StartShadingTool(started)) << "missing";
  // A link that leads out of the install tree.
  const fs::path outside = platform::folders::TempDir() / "shading";
  {
    std::ofstream out(outside);
    // The program would create the output file, so its absence at the end shows that it did not
    // run.
    out << "#!/bin/sh\ntouch '" << Output().string() << "'\n";
  }
  // Made executable, so that a refusal below comes from where the link leads and not from missing
  // permissions.
  fs::permissions(outside, fs::perms::owner_all);
  fs::create_symlink(outside, Tool());
  // The link itself lies at the expected place inside the tree, so the driver has to judge the
  // resolved target and not the path's text.
  EXPECT_FALSE(Driver().StartShadingTool(started));
  EXPECT_FALSE(started.Valid());
  EXPECT_FALSE(fs::exists(Output()));
}

}  // namespace
