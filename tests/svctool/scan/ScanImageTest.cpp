// The direct test scan into an image record against the simulated M-470: the page as the device
// sent it, the imprinter set up for the text, and a page without a whole line refused.

#include <gtest/gtest.h>

#include <cstring>

#include "simulator/scan/TraySheets.h"
#include "svctool/image/Image.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;
using Bytes = std::vector<uint8_t>;

m470sim::scan::Sheet Card() {
  return m470sim::scan::ParseTraySheets("colour,back=text,paper=card", 1).value().front();
}

class DirectTestScan : public ScanTest {};

TEST_F(DirectTestScan, ThePageOfBothSidesComesIntoTheImageAsTheDeviceSentIt) {
  struct Case {
    const char* name;
    bool imprint;
    uint16_t length;  // bytes 72-73 of the imprinter page
    uint8_t on;       // byte 74
  };
  const Case cases[] = {{"printing", true, 16, 0x20}, {"not printing", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScanner& scanner = Connected();
    m_Simulator->GetDevice().LoadSheet(Card());
    CImage image;
    scanner.ScanImage(image, c.imprint, "AB\\d[C");

    // The imprinter was set up for the text: four printed characters of four dots each.
    EXPECT_EQ(m_Simulator->GetDevice().ImprintText(), "AB\\d[C");
    const auto imprinter = m_Simulator->GetDevice().ToolImprinterScanMode();
    ASSERT_TRUE(imprinter);
    EXPECT_EQ(((*imprinter)[72] << 8) | (*imprinter)[73], c.length);
    EXPECT_EQ((*imprinter)[74], c.on);
    EXPECT_EQ((*imprinter)[86], 3);
    EXPECT_EQ(m_Simulator->GetDevice().ScanModePage(0x30).value()[6], 1) << "the imprinter flag";

    m_Simulator->GetDevice().LoadSheet(Card());
    const Bytes sent = DeviceSends(scanner);
    const auto width = uint32_t(scanner.width);
    EXPECT_EQ(width, 5104u * 200 / 600);
    const uint32_t lineBytes = (2 * 12 * width + 15) / 16 * 2;
    ASSERT_EQ(sent.size() % lineBytes, 0u);
    EXPECT_EQ(image.width, 2 * width);
    EXPECT_EQ(image.bytesPerLine, lineBytes);
    EXPECT_EQ(image.bitsPerSample, 12u);
    EXPECT_EQ(image.samplesPerPixel, 1u);
    EXPECT_EQ(image.xResolution, 200u);
    EXPECT_EQ(image.height, sent.size() / lineBytes) << "the page's lines, not the whole length";
    EXPECT_GT(image.height, 300u);
    const auto got = LineBytes(image);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin(), got.end()));
  }
}

TEST_F(DirectTestScan, APageWithoutAWholeLineThrowsZeroAndClearsTheImprinterFlags) {
  CScanner& scanner = Connected();
  m_Simulator->GetDevice().LoadSheet(Card());
  m_Simulator->GetDevice().SetScanScript({.cutPage = 1, .cutAfterBytes = 1000});
  CImage image;
  try {
    scanner.ScanImage(image, true);
    ADD_FAILURE() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(scanner.imprinterFlag, 0);
  EXPECT_EQ(scanner.imprintPageFlag, 0u);
  EXPECT_EQ(image.height, 0u);
}

}  // namespace
