// Raw captures of the device's white and dark lines into column averages, and the tool's blocks the
// device keeps for them.

#include <gtest/gtest.h>

#include "svctool/adjust/SumBuf.h"
#include "svctool/common/AppProfile.h"
#include "svctool/data/ScanBlocks.h"
#include "svctool/scan/RawCapture.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;
using Bytes = std::vector<uint8_t>;

// Sample k of a packed 12-bit line: two samples in three bytes, the first in the low 12 bits.
uint16_t Sample12(const uint8_t* line, size_t k) {
  // Two samples share a group of three bytes, so k / 2 picks the group and the parity of k picks
  // the half. Bytes 34 12 AB give 0x234 for the even sample and 0xAB1 for the odd one. An even
  // sample never touches the third byte, so a line may end after two bytes of its last group.
  const uint8_t* p = line + (k / 2) * 3;
  return k % 2 == 0 ? static_cast<uint16_t>((p[0] | p[1] << 8) & 0xFFF) : static_cast<uint16_t>((p[1] | p[2] << 8) >> 4);
}

// The column averages of a gray 12-bit stream as the device lays it out: one side mirrored; two
// sides alternating sample by sample, the front mirrored, the back not, front columns first.
std::vector<uint32_t> ExpectedAverages(const Bytes& stream, size_t lineBytes, size_t width, bool duplex) {
  // Only whole lines count; leftover bytes of a part line are dropped. The stream must hold at
  // least one line, because the averages below divide by this count.
  const size_t lines = stream.size() / lineBytes;
  const size_t columns = duplex ? 2 * width : width;
  std::vector<uint64_t> sums(columns, 0);
  for (size_t y = 0; y < lines; ++y) {
    const uint8_t* line = stream.data() + y * lineBytes;
    for (size_t k = 0; k < columns; ++k) {
      size_t column = width - 1 - k;
      // With width 4, samples 0, 2, 4, 6 go to columns 3, 2, 1, 0 and samples 1, 3, 5, 7 to
      // columns 4, 5, 6, 7. The value set above wraps around once k reaches width, which does no
      // harm because two sides replace it here.
      if (duplex) column = k % 2 == 0 ? width - 1 - k / 2 : width + k / 2;
      sums[column] += Sample12(line, k);
    }
  }
  std::vector<uint32_t> averages(columns);
  // Adding half the line count rounds to nearest: a sum of 20 over 8 lines is 2.5 and becomes 3.
  for (size_t i = 0; i < columns; ++i) averages[i] = static_cast<uint32_t>((sums[i] + lines / 2) / lines);
  return averages;
}

// Lets a test make one capture twice, once through the tool and once by plain reads, with both
// scanners set up by the same PrepareCapture(), so that a difference in the results comes from the
// tool's processing.
class RawCapture : public ScanTest {
 protected:
  static void PrepareCapture(CScanner& s, int32_t duplex, int32_t side) {
    s.duplex = duplex;
    s.sideCode = side;
    s.bitsPerSample = 12;
    s.samplesPerPixel = 1;
    s.SetWidth(s.GetMaxWidth());
    s.SetLength(8);
    s.setLEDFront() = s.setLEDBack() = {2000, 2000, 2000, 0, 0, 0, 0, 0};
  }
  // The raw lines the device sends for the capture, read by hand.
  Bytes DeviceSends(CScanner& s) {
    // Inside this fixture the method hides scantest::DeviceSends(). It sends only the scan mode
    // page before the windows, not the filter and additional pages. It does not write the adjust
    // data either; a test that needs certain gains or lamp times on the device writes them first.
    s.DefineScanMode();
    s.SetWindow(0, nullptr);
    s.SetWindow(1, nullptr);
    s.Scan(s.duplex != 0, static_cast<uint32_t>(s.sideCode));
    Bytes all;
    // The end of the page is asked for after a read, so at least one block is always read. The
    // size checks in the tests count on each block holding just the bytes that came.
    do {
      Bytes block(0x100000);
      s.ReadImage(block);
      all.insert(all.end(), block.begin(), block.end());
    } while (!s.IsEndOfPage());
    return all;
  }
};

TEST_F(RawCapture, WhiteAndDarkLinesGiveTheColumnAveragesOfWhatTheDeviceSent) {
  struct Case {
    const char* name;
    int32_t duplex;
    int32_t side;
  };
  const Case cases[] = {{"two sides, lamps on", 1, 254},
                        {"two sides, dark", 1, 255},
                        {"one side, lamps on", 0, 254},
                        {"one side, dark", 0, 255}};
  for (const Case& c : cases) {
    CScanner& scanner = Connected();
    // Both captures of a case run on this one device, so the profile set here applies to the
    // reading by hand as well.
    m_Simulator->GetDevice().SetSensorProfile(m470sim::sensor::SensorProfile{});
    PrepareCapture(scanner, c.duplex, c.side);
    CSumBuf sums;
      ASSERT_EQ(scanner.ScanToSumBuf(sums, true, 0), 0) << c.name;
    // Width and line size are copied now because clearing m_Scanners destroys the object that
    // scanner refers to. The clearing in turn has to come before the second connection, to free
    // the device for it.
    const size_t width = size_t(scanner.width);
    const size_t lineBytes = size_t(scanner.GetBytesPerLine(scanner.width));
    m_Scanners.clear();

    CScanner& again = ConnectAnother();
    PrepareCapture(again, c.duplex, c.side);
    const Bytes sent = DeviceSends(again);
    ASSERT_EQ(sent.size(), 8 * lineBytes) << c.name;
    const std::vector<uint32_t> expected = ExpectedAverages(sent, lineBytes, width, c.duplex != 0);
    ASSERT_EQ(sums.GetSize(), expected.size()) << c.name;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sums.Elements().begin())) << c.name;
    // Eight lines were captured, but the buffer holds their averages and so counts as a single
    // line.
    EXPECT_EQ(sums.GetLineCount(), 1);
    // Equality with the hand reading would also hold if the side code had no effect on the lamps.
    // The two limits, on a 12-bit scale up to 4095, make sure that each lit column is bright and
    // each dark one is dark.
    if (c.side == 254) {
      EXPECT_GT(*std::min_element(expected.begin(), expected.end()), 1000u) << "lit: " << c.name;
    } else {
      EXPECT_LT(*std::max_element(expected.begin(), expected.end()), 500u) << "dark: " << c.name;
    }

    // A part line after them changes nothing.
    Bytes withPart = sent;
    // Half a line of 0xFF would raise the averages if it were summed. The call must still report 8
    // lines and give the same columns.
    withPart.insert(withPart.end(), lineBytes / 2, 0xFF);
    CSumBuf again2;
    brisko::RawLineScratch scratch;
    EXPECT_EQ(brisko::SumRawLines(again2, withPart, again, scratch), 8);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), again2.Elements().begin())) << c.name;
  }
}

TEST_F(RawCapture, TheAdjustmentCaptureTakesItsLinesFromTheProfileWithinTheDevicesLength) {
  struct Case {
    int32_t profileLines;
    int32_t expectedLength;
  };
  // The profile value is held between 1 and 8400 lines: 0 and -5 both become 1, and 1 << 30
  // becomes 8400.
  for (const Case c : {Case{8, 8}, Case{0, 1}, Case{-5, 1}, Case{1 << 30, 8400}}) {
    ASSERT_TRUE(GetToolProfile().WriteProfileInt("Scanner", "AdjustScanLine", c.profileLines));
    CScanner& scanner = Connected();
    CSumBuf sums;
    ClearReceived();
    ASSERT_EQ(scanner.ScanForAdjust(sums), 0) << c.profileLines;
    EXPECT_EQ(scanner.length, c.expectedLength) << c.profileLines;
    // Both sides are captured, so there is one column for each sample of the front and of the
    // back.
    EXPECT_EQ(sums.GetSize(), size_t(2 * scanner.width));
    EXPECT_EQ(m_Simulator->GetDevice().LastScanWindows(), (std::vector<uint8_t>{0xFD, 0xFD}));
  }
}

TEST_F(RawCapture, ACaptureTheLinesCannotBeReadWithIsRefused) {
  CSetting s;
  s.width = 4;
  s.bitsPerSample = 12;
  s.samplesPerPixel = 1;
  s.sourceType = 0;
  CSumBuf sums;
  brisko::RawLineScratch scratch;
  // A line of four 12-bit samples takes 6 bytes, or 12 for two sides, so 64 bytes are plenty and
  // the refusals cannot come from short data. Each step below restores the field broken before it,
  // leaving one bad value at a time.
  const Bytes data(64);
  EXPECT_THROW(brisko::SumRawLines(sums, data, s, scratch), std::invalid_argument) << "no source";
  s.sourceType = kSourceFeeder;
  s.bitsPerSample = 10;
  EXPECT_THROW(brisko::SumRawLines(sums, data, s, scratch), std::invalid_argument) << "10 bits";
  s.bitsPerSample = 12;
  s.width = 0;
  EXPECT_THROW(brisko::SumRawLines(sums, data, s, scratch), std::invalid_argument) << "no width";
}

TEST_F(RawCapture, TheDeviceKeepsTheToolsAdjustDataAndImprintText) {
  CScanner& scanner = Connected();
  scanner.setGain().FrontPara2 = 0x42;
  scanner.setOffset().BackPara3 = 0x17;
  scanner.setLEDFront().Blue = 0x0321;
  scanner.setLEDBack().Red = 0x0123;
  // The null pointer makes the call send the scanner's own settings; the cast picks the overload.
  // Reading back into a separate CSetting shows that the values came from the device and not from
  // the scanner object.
  scanner.WriteAdjustData(static_cast<const CSetting*>(nullptr));
  CSetting back;
  scanner.ReadAdjustData(&back);
  EXPECT_EQ(back.setGain().FrontPara2, 0x42);
  EXPECT_EQ(back.setOffset().BackPara3, 0x17);
  EXPECT_EQ(back.setLEDFront().Blue, 0x0321);
  EXPECT_EQ(back.setLEDBack().Red, 0x0123);
  const auto kept = m_Simulator->GetDevice().ToolAdjustDataBlock();
  EXPECT_EQ(kept[1], 0x42);
  // The block has 20 bytes for each side: three gains, a zero, three offsets, a zero, then the
  // lamp times. The back's third offset is therefore at 20 + 4 + 2 = 26.
  EXPECT_EQ(kept[26], 0x17);

  std::snprintf(scanner.imprintText, sizeof scanner.imprintText, "%s", "No. \\d[");
  scanner.DefineImprinterScanMode();
  EXPECT_EQ(m_Simulator->GetDevice().ImprintText(), "No. \\d[");

  Bytes block(176);
  // Since 7 is odd, the products modulo 256 are different for all 176 bytes, so a shifted or
  // repeated part of the block would show.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  scanner.VendorWrite(0x1F, 0, block.data(), 176);
  const auto read = scanner.ReadLightAdjMode();
  EXPECT_TRUE(std::equal(block.begin(), block.end(), read.begin()));
}

}  // namespace

#include <fstream>

#include "platform/folders/Folders.h"
#include "platform/ui/MessageBox.h"
#include "svctool/common/AppProfile.h"

namespace {

using namespace scantest;

// A file that cannot be opened gives an empty vector, which the caller's size check then reports.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AdjustImage : public RawCapture {
 protected:
  // The script set by a test captures that test's local variables by reference, so it must not
  // stay installed after the test.
  void TearDown() override {
    platform::ui::ResetMessageBoxScript();
    RawCapture::TearDown();
  }
};

TEST_F(AdjustImage, TheShadingImageHoldsTheExpandedLinesTheDeviceSent) {
  const CAppProfile& profile = GetToolProfile();
  ASSERT_TRUE(profile.WriteProfileInt("Scanner", "Scan Length", 6));
  ASSERT_TRUE(profile.WriteProfileInt("Scanner", "GetRawImage", 1));
  CScanner& scanner = Connected();
  scanner.duplex = 1;
  scanner.led[kLedAdjusted].front = scanner.led[kLedAdjusted].back = {1800, 1800, 1800, 0, 0, 0, 0, 0};
  m_Simulator->GetDevice().SetSensorProfile(m470sim::sensor::SensorProfile{});
  const std::filesystem::path tiff = m_Sysroot.Root() / "shading.tif";
  m470sim::scan::Sheet strip;  // a strip of white paper
  strip.front.paperLengthMm = 20;
  m_Simulator->GetDevice().LoadSheet(strip);
  scanner.CaptureAdjustImage(tiff);
  const uint32_t w = uint32_t(scanner.width);
  EXPECT_EQ(scanner.length, 6);
  EXPECT_EQ(scanner.autoSize, 0);
  const std::vector<uint8_t> file = ReadFile(tiff);
  for (const char* name : {"shading.bmp", "nama.bmp", "nama.tif"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::folders::TempDir() / name)) << name;
  }
  m_Scanners.clear();

  // The same capture read by hand: each line expanded mirrored, the file's rows its first w samples.
  CScanner& again = ConnectAnother();
  again.duplex = 1;
  again.sideCode = 0;
  again.bitsPerSample = 12;
  again.SetWidth(again.GetMaxWidth());
  again.SetLength(6);
  again.setLEDFront() = again.setLEDBack() = {1800, 1800, 1800, 0, 0, 0, 0, 0};
  // The capture's gains and offsets: the adjusted ones.
  again.setGain() = again.gain[kGroupAdjusted];
  again.setOffset() = again.offset[kGroupAdjusted];
  // DeviceSends() does not write the adjust data, so the gains, offsets and lamp times go to the
  // device here. Without this the second capture could differ from the tool's.
  again.WriteAdjustData(static_cast<const CSetting*>(nullptr));
  m_Simulator->GetDevice().LoadSheet(strip);
  const Bytes sent = DeviceSends(again);
  const size_t lineBytes = size_t(again.GetBytesPerLine(again.width));
  const size_t lines = sent.size() / lineBytes;
  ASSERT_GT(lines, 0u);
  ASSERT_EQ(file.size(), 256u + size_t{w} * 2 * lines) << "one 16-bit row of the width per line sent";
  for (size_t y = 0; y < lines; y += 5) {
    for (uint32_t x = 0; x < w; x += 97) {
      // A line carries 2w samples, front and back alternating, and is mirrored as a whole. With w
      // = 4, columns 0 to 3 of the file are samples 7, 6, 5, 4. The steps of 5 lines and 97
      // columns keep the number of checks small.
      const uint16_t expected = Sample12(sent.data() + y * lineBytes, 2 * size_t{w} - 1 - x);
      // The rows start after 256 bytes, and each sample is a 16-bit word with the low byte first.
      const uint8_t* at = file.data() + 256 + (y * w + x) * 2;
      ASSERT_EQ(uint16_t(at[0] | at[1] << 8), expected) << "line " << y << " column " << x;
    }
  }
}

TEST_F(AdjustImage, AFlatbedSettingIsRefusedBeforeTheScan) {
  CScanner& scanner = Connected();
  scanner.sourceType = kSourceFlatbed;
  std::string asked;
  // Returning no value leaves the answer to the message box code; the script only records the
  // text.
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    asked = call.text;
    return std::nullopt;
  });
  ClearReceived();
  scanner.CaptureAdjustImage(m_Sysroot.Root() / "shading.tif");
  EXPECT_EQ(asked, "not line order");
  for (const auto& c : Received()) EXPECT_NE(c.cdb.at(0), 0x1B) << "no SCAN";
  EXPECT_FALSE(std::filesystem::exists(m_Sysroot.Root() / "shading.tif"));
}

}  // namespace
