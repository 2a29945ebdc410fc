// The scripted sensor (--capture-script) and the front end the service tool reaches: canned
// captures answer the calibration scans in the stream's layout, and the tool's 40-byte adjust data
// sets the front end's registers, which FF 10 reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "simulator/CaptureScript.h"
#include "simulator/Simulator.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"

namespace {

// The script mixes comments, blank lines and both kinds of line end, so the two captures found
// show that these are skipped. The numbers passed to CannedLevels are the side (0 front, 1 back),
// the plane and the count of levels to fill.
TEST(CaptureScript, ParsesCapturesAndRefusesWhatIsNotAScript) {
  std::string problem;
  const auto script = m470sim::ParseCaptureScript(
      "# two captures\ncapture\nfront 10 20\r\nback green 4095  # the back's green plane\n\ncapture\nfront 7\n", &problem);
  ASSERT_TRUE(script) << problem;
  ASSERT_EQ(script->captures.size(), 2u);
  uint16_t line[4] = {};
  // The front line names no colour, yet its levels answer for plane 2.
  m470sim::CannedLevels(script->captures[0], 0, 2, 4, line);
  EXPECT_EQ((std::vector<uint16_t>(line, line + 4)), (std::vector<uint16_t>{10, 20, 20, 20})) << "the last level repeats";
  m470sim::CannedLevels(script->captures[0], 1, 1, 4, line);
  EXPECT_EQ(line[3], 4095);
  m470sim::CannedLevels(script->captures[0], 1, 0, 4, line);
  EXPECT_EQ(line[0], 0) << "a plane not given reads 0";

  struct Case {
    const char* text;
    const char* problem;
  };
  const Case bad[] = {
      {"", "line 0: the script has no capture"},
      {"front 10\n", "line 1: levels before the first \"capture\""},
      {"capture\nfront 4096\n", "line 2: \"4096\" is not a level of 0..4095"},
      {"capture\nfront -1\n", "line 2: \"-1\" is not a level of 0..4095"},
      {"capture\nside 10\n", "line 2: \"capture\", \"front\" or \"back\" expected"},
      {"capture\nback red\n", "line 2: no levels"},
      {"capture now\n", "line 1: \"capture\" stands alone"},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(m470sim::ParseCaptureScript(c.text, &problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

// Calls the device's Execute directly in a session of its own, without a port or the escape
// buffers. The session is declared after the simulator because opening it needs the device, and
// the destructor closes it while the simulator still exists.
class CaptureScriptDevice : public ::testing::Test {
 protected:
  static constexpr wire::StiDirection In = wire::StiDirection::In, Out = wire::StiDirection::Out;
  CaptureScriptDevice() : m_Session(device().OpenSession()) {}
  ~CaptureScriptDevice() override { device().CloseSession(m_Session); }
  m470sim::Device& device() { return m_Sim.GetDevice(); }
  m470sim::ScsiOutcome Run(std::vector<uint8_t> cdb, wire::StiDirection direction, std::vector<uint8_t> out,
                           uint32_t in = 0) {
    return device().Execute(m_Session, cdb, direction, out, in);
  }
  std::optional<std::vector<uint8_t>> Script(const std::string& text) {
    const auto file = m_Sysroot.Root() / "script.txt";
    // Binary mode keeps the line ends as given. The stream is a temporary that closes at the end
    // of this statement, so the file is complete before the option reads it.
    std::ofstream(file, std::ios::binary) << text;
    return simtest::RunOption(m_Sim, "--capture-script", file.string());
  }
  // A two-sided gray 12-bit window of the whole width (2552 pixels) and `lines` lines at 300 dpi.
  void TwoSidedWindow(uint32_t lines) {
    // Width and length are given in units of which 4 make a pixel at 300 dpi: 10208 / 4 = 2552
    // pixels, and lines * 4 gives the wanted lines.
    const auto window = wire::EncodeWindow({.identifier = 0, .xResolution = 300, .yResolution = 300, .width = 10208,
                                            .length = lines * 4, .composition = wire::kCompositionGray, .bitsPerPixel = 12});
    ASSERT_EQ(Run({0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, Out, {window.begin(), window.end()}).status, wire::kStiStatusGood);
    const auto mode = wire::EncodeScanMode({.scanSide = 2});
    ASSERT_EQ(Run({0xD6, 0x10, 0, 0, uint8_t(mode.size()), 0}, Out, {mode.begin(), mode.end()}).status,
              wire::kStiStatusGood);
  }
  // The samples of a scan's first line, in stream order.
  std::vector<uint16_t> FirstLine(uint8_t windowCode, uint32_t samples = kSamples) {
    EXPECT_EQ(Run({0x1B, 0, 0, 0, 1, 0}, Out, {windowCode}).status, wire::kStiStatusGood);
    // A two-sided line is 5104 samples of 12 bits, 7656 bytes, so 65535 bytes ask for more than
    // the one or two lines of these windows. The status is therefore left unchecked, and the loop
    // goes by the bytes that came.
    const auto r = Run({0x28, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, In, {}, 0xFFFF);
    std::vector<uint16_t> line;
    // Two samples share three bytes. The condition asks for the third byte of the pair, so an
    // answer cut short gives a shorter line instead of a read past its end.
    for (uint32_t k = 0; k < samples && (k / 2) * 3 + 2 < r.dataIn.size(); ++k) {
      const uint8_t* p = r.dataIn.data() + (k / 2) * 3;
      // The first sample has its low bits in byte 0, the second its high bits in byte 2. Bytes
      // 0x34, 0x12, 0xAB give 0x234 and 0xAB1.
      line.push_back(k % 2 == 0 ? uint16_t((p[0] | p[1] << 8) & 0xFFF) : uint16_t((p[1] | p[2] << 8) >> 4));
    }
    return line;
  }

  // A line shorter than eight samples comes back whole, as end() - 8 would lie before its start.
  static std::vector<uint16_t> Last8(const std::vector<uint16_t>& line) {
    return line.size() < 8 ? line : std::vector<uint16_t>(line.end() - 8, line.end());
  }
  static constexpr uint32_t kSamples = 2 * 2552;

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  m470sim::Session m_Session;
};

TEST_F(CaptureScriptDevice, EveryCalibrationScanTakesTheNextCaptureAndTheLastOneRepeats) {
  TwoSidedWindow(2);
  ASSERT_TRUE(Script("capture\nfront 1 2 3 4\nback 100\ncapture\nfront 7\nback 8 9\n"));
  // Two sides alternate sample by sample; the front is read right to left, so its first columns
  // come last.
  const std::vector<uint16_t> dark = FirstLine(0xFF);
  ASSERT_EQ(dark.size(), kSamples);
  EXPECT_EQ(Last8(dark), (std::vector<uint16_t>{4, 100, 3, 100, 2, 100, 1, 100}));
  // The front's last column opens the stream and takes the repeated last level, 4.
  EXPECT_EQ(dark[0], 4);
  // The first of these scans takes the second capture; the next finds the script used up and gets
  // the same capture again. The back runs left to right, so its 8 comes once at the start and 9
  // follows to the end.
  for (const uint8_t code : {0xFE, 0xFD}) {
    const std::vector<uint16_t> line = FirstLine(code);
    ASSERT_EQ(line.size(), kSamples);
    EXPECT_EQ((std::vector<uint16_t>(line.begin(), line.begin() + 4)), (std::vector<uint16_t>{7, 8, 7, 9}));
    EXPECT_EQ(Last8(line), (std::vector<uint16_t>{7, 9, 7, 9, 7, 9, 7, 9}));
  }
  // The count goes by scans answered, not by captures in the script: three from a script of two.
  EXPECT_EQ(device().CannedCapturesTaken(), 3u);

  EXPECT_FALSE(Script("capture\nfront 5000\n")) << "a bad script is refused";
  EXPECT_FALSE(simtest::RunOption(m_Sim, "--capture-script", (m_Sysroot.Root() / "missing.txt").string()));
}

TEST_F(CaptureScriptDevice, AFileOfUpTo1MiBIsReadWholeAndALongerOneIsRefused) {
  TwoSidedWindow(1);
  // The levels come last, after comment lines: only a whole read finds them.
  const std::string tail = "capture\nfront 7\nback 9\n";
  // One comment line is 1000 bytes: "# ", 997 letters and the line end.
  const std::string comment = "# " + std::string(997, 'x') + "\n";
  std::string text;
  while (text.size() + comment.size() + tail.size() <= (1u << 20)) text += comment;
  // Fills the gap to exactly 1 MiB; the 2 taken off stands for the "#" and the line end. With 1048
  // comment lines and a tail of 23 bytes, 1048576 - 1048000 - 23 - 2 leaves 551 letters.
  text += "#" + std::string((1u << 20) - text.size() - tail.size() - 2, 'y') + "\n";
  text += tail;
  ASSERT_EQ(text.size(), 1u << 20);
  ASSERT_TRUE(Script(text));
  const std::vector<uint16_t> line = FirstLine(0xFF);
  ASSERT_EQ(line.size(), kSamples);
  EXPECT_EQ(Last8(line), (std::vector<uint16_t>{7, 9, 7, 9, 7, 9, 7, 9}));

  // The text opens with a comment line, so one more "#" leaves the script valid and its size is
  // the sole reason to refuse it.
  EXPECT_FALSE(Script("#" + text)) << "one byte past 1 MiB";
}

// Para1 is taken as it is for the gain and added to 108 for the offset, so the back's 40 gives
// 148. The light levels are cut to two thirds and rounded down: 1000 gives 666, and 3001 gives
// 2000.
TEST_F(CaptureScriptDevice, TheToolsAdjustDataSetsTheFrontEndWhichItsRegistersShow) {
  std::array<uint8_t, 40> block{};
  block[0] = 30;   // front gain Para1
  block[24] = 40;  // back offset Para1
  wire::StoreBE16(&block[8], 1000);   // front red
  wire::StoreBE16(&block[32], 3001);  // back blue
  ASSERT_EQ(Run({0xE1, 0, 0, 0, 0, 0, 0, 0, 40, 0}, Out, {block.begin(), block.end()}).status, wire::kStiStatusGood);
  const wire::AdjustFields fields = device().SensorState().adjust;
  EXPECT_EQ(fields.front.gain, 30);
  EXPECT_EQ(fields.front.offset, 108) << "Para1 0: the front end's lowest setting";
  EXPECT_EQ(fields.back.offset, 148);
  EXPECT_EQ(fields.front.leds[0], 666) << "two thirds of the level";
  EXPECT_EQ(fields.front.leds[3], 666) << "the opposite row alike";
  EXPECT_EQ(fields.back.leds[2], 2000);

  const auto registers = Run({0xFF, 0, 0x10, 0, 0, 0, 0, 0, 0x20, 0}, In, {}, 32);
  ASSERT_EQ(registers.status, wire::kStiStatusGood);
  const auto expected = wire::EncodeAdjust(fields);
  EXPECT_EQ(registers.dataIn, std::vector<uint8_t>(expected.begin(), expected.end()));
  // Half the length is an error, not a shortened answer.
  EXPECT_EQ(Run({0xFF, 0, 0x10, 0, 0, 0, 0, 0, 0x10, 0}, In, {}, 16).status, wire::kStiStatusError) << "16 bytes";

  for (const uint32_t address : {0x05FFFFC2u, 0x0E000056u}) {
    std::vector<uint8_t> cdb = {0x3B, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    // The address sits big-endian in bytes 2 to 5 and the length in byte 8, which the second try
    // raises from 2 to 4.
    wire::StoreBE32(&cdb[2], address);
    EXPECT_EQ(Run(cdb, In, {}, 2).dataIn.size(), 2u) << std::hex << address;
    cdb[8] = 4;
    EXPECT_EQ(Run(cdb, In, {}, 4).status, wire::kStiStatusError) << "a word only";
  }
}

}  // namespace

// The fixture's unnamed namespace is visible in this same source file, so the test can stand
// outside it.
TEST_F(CaptureScriptDevice, ALongScriptIsTakenWhole) {
  TwoSidedWindow(1);
  // 40 captures, far more than a protocol text holds: the last one must still be reached.
  std::string script;
  for (int i = 1; i <= 40; ++i) script += "capture\nfront " + std::to_string(i) + "\nback 0   # capture " + std::to_string(i) + "\n";
  ASSERT_GT(script.size(), 1000u);
  ASSERT_TRUE(Script(script));
  // One scan more than there are captures: scan 41 repeats capture 40, hence the min. With a
  // single front level the first sample equals it, whichever column it comes from.
  for (int i = 1; i <= 41; ++i) {
    const std::vector<uint16_t> line = FirstLine(0xFE);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line[0], std::min(i, 40)) << "capture " << i;
  }
}
