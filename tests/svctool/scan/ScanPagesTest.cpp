// The scan threads and page steps against the simulated M-470.

#include <gtest/gtest.h>

#include "simulator/scan/Feeder.h"
#include "svctool/data/ScanBlocks.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;
using Bytes = std::vector<uint8_t>;

class ScanPages : public ScanTest {
 protected:
  // The data the device received with its last command of this operation code.
  Bytes LastDataOut(uint8_t opcode) {
    // Later commands overwrite earlier ones, and the result stays empty if none matched. Several
    // mode pages share one operation code, so a caller clears the received commands before the one
    // it wants to look at.
    Bytes out;
    for (const auto& c : Received()) {
      if (!c.cdb.empty() && c.cdb[0] == opcode) out = c.dataOut;
    }
    return out;
  }
};

TEST_F(ScanPages, OnlyAnEndRequestEndsTheJobWithoutACommand) {
  CScanner& scanner = Connected();
  ClearReceived();
  // The end request is the only message in the queue, so StartPage() has no page to set up: it
  // returns 0, sends nothing to the device and puts nothing in the data queue.
  scanner.GetRequestQueue().Post(std::make_unique<CMessageEnd>());
  CMessageQueue data;
  EXPECT_EQ(scanner.StartPage(data), 0);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(data.GetCount(), 0u);
}

TEST_F(ScanPages, ADeviceErrorReachesTheCollectorAndIsThrown) {
  CScanner& scanner = Connected();
  scanner.StartThreads();
  // The sense is armed before the start request is posted, so it is waiting when the job sends its
  // commands. The error then has to travel through the data queue to CollectImage(), which throws
  // it to the caller with key and code unchanged.
  ASSERT_TRUE(m_Simulator->InjectSense(4, 0x4400));
  scanner.GetRequestQueue().Post(std::make_unique<CMessageStart>());
  CSetting copy(static_cast<const CSetting*>(&scanner));
  try {
    scanner.CollectImage(copy);
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.GetSenseKey(), 4);
    EXPECT_EQ(error.GetASCASCQ(), 0x4400);
  }
  // The job ended by an exception, so the queues are cleared here before the test checks that no
  // scan is still running.
  scanner.ClearQueues();
  EXPECT_EQ(scanner.IsScanRunning(), 0);
}

TEST_F(ScanPages, TheSetUpBlocksGoOutAsTheDeviceReceivesThem) {
  CScanner& scanner = Connected();
  // Most fields get values that differ from their neighbours, such as dropout 1 for the front and
  // 2 for the back, so that two swapped bytes would show in the comparison.
  scanner.xResolution = scanner.yResolution = 300;
  scanner.originX = 10;
  scanner.originY = 20;
  scanner.width = 2550;
  scanner.length = 3300;
  scanner.bitsPerSample = 8;
  scanner.samplesPerPixel = 3;
  scanner.sourceType = kSourceFeeder;
  scanner.windowVendorFlag = 1;
  scanner.duplex = 1;
  scanner.autoSize = 1;
  scanner.batchFlag = 1;
  scanner.filterMode = 6;
  scanner.dropoutFront = 1;
  scanner.dropoutBack = 2;
  scanner.emphasisFront = 1;
  scanner.thirdColourBack = 1;
  scanner.imprinterFlag = 1;
  std::snprintf(scanner.imprintText, sizeof scanner.imprintText, "AB\\dC");
  scanner.imprintLength = 12;
  scanner.imprintingOn = 1;
  scanner.imprintPageFlag = 1;
  scanner.setGain() = {0, 0, 0, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23};
  scanner.setOffset() = {0, 0, 0, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43};
  scanner.setLEDFront() = {0x0102, 0x0304, 0x0506, 9, 9, 9, 9, 0};
  scanner.setLEDBack() = {0x0708, 0x090A, 0x0B0C, 9, 9, 9, 9, 0};

  // The block is an 8-byte header and a descriptor of 44 bytes, the length given in byte 7.
  // Numbers of several bytes have the high byte first.
  Bytes window(52, 0);
  window[7] = 44;
  window[8] = 1;
  window[10] = 0x01, window[11] = 0x2C;  // 300
  window[12] = 0x01, window[13] = 0x2C;
  window[17] = 40;                        // 10 x 1200 / 300
  window[21] = 80;
  // Positions and sizes go out in units of 1/1200 inch whatever the resolution: 2550 pixels at 300
  // dpi are 2550 x 4 = 10200, or 0x27D8.
  window[24] = 0x27, window[25] = 0xD8;  // 10200
  window[28] = 0x33, window[29] = 0x90;  // 13200
  window[33] = 5;
  window[34] = 8;
  window[37] = 0x10;
  window[50] = 8;
  // Each mode block starts with four zero bytes, then the page code and the count of bytes that
  // follow: 4 + 2 + 0x0E = 20. Byte 10 is 0x20 for autoSize plus 0x40 for batchFlag.
  Bytes scanMode(20, 0);
  scanMode[4] = 0x32, scanMode[5] = 0x0E, scanMode[6] = 2, scanMode[7] = 1, scanMode[10] = 0x60;
  Bytes filter(20, 0);
  filter[4] = 0x36, filter[5] = 0x0E, filter[7] = 6;
  filter[11] = 1, filter[12] = 2, filter[13] = 1, filter[14] = 0, filter[17] = 1, filter[18] = 64;
  Bytes additional(20, 0);
  additional[4] = 0x30, additional[5] = 0x0E, additional[6] = 1;
  // The same layout with a longer page: 4 + 2 + 0x54 = 90 bytes. The text starts at byte 6, and
  // its backslash is sent as an ordinary character, which makes five characters. The imprint
  // length ends in byte 73.
  Bytes imprinter(90, 0);
  imprinter[4] = 0x34, imprinter[5] = 0x54;
  for (size_t i = 0; i < 5; ++i) imprinter[6 + i] = static_cast<uint8_t>("AB\\dC"[i]);
  imprinter[73] = 12, imprinter[74] = 0x20, imprinter[86] = 3;
  // One row of 20 bytes for each side: gains, a zero, offsets, a zero, then three lamp times with
  // the high byte first. The fourth to seventh lamp times, set to 9 above, are not sent; their
  // places stay zero.
  const Bytes adjust = {0x11, 0x12, 0x13, 0, 0x31, 0x32, 0x33, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0,
                        0x21, 0x22, 0x23, 0, 0x41, 0x42, 0x43, 0, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0};

  struct Case {
    const char* name;
    std::function<void()> send;
    uint8_t opcode;
    Bytes expected;
  };
  const Case cases[] = {
      {"window 1", [&] { scanner.SetWindow(1, nullptr); }, 0x24, window},
      {"scan mode", [&] { scanner.DefineScanMode(); }, 0xD6, scanMode},
      {"filter", [&] { scanner.DefineFilterScanMode(); }, 0xD6, filter},
      {"additional", [&] { scanner.DefineAddScanMode(); }, 0xD6, additional},
      {"additional without the imprinter", [&] { scanner.DefineAddScanMode(true); }, 0xD6,
       Bytes{0, 0, 0, 0, 0x30, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"imprinter", [&] { scanner.DefineImprinterScanMode(); }, 0xD6, imprinter},
      {"adjust data", [&] { scanner.WriteAdjustData(static_cast<const CSetting*>(nullptr)); }, 0xE1, adjust},
  };
  for (const Case& c : cases) {
    // Most cases use operation code 0xD6, so without clearing, a case that sent nothing would be
    // compared with the page of the case before it.
    ClearReceived();
    try {
      c.send();
    } catch (const CCmdError&) {
      // What the device does with it is the simulator's test; here only the bytes count.
    }
    EXPECT_EQ(LastDataOut(c.opcode), c.expected) << c.name;
  }

  // Without the colour samples the window says gray.
  scanner.samplesPerPixel = 1;
  ClearReceived();
  try {
    scanner.SetWindow(0, nullptr);
  } catch (const CCmdError&) {
  }
  // Byte 33 was 5 for three samples per pixel and is 2 for one.
  EXPECT_EQ(LastDataOut(0x24).at(33), 2);
}

// The first read after power-up answers the reset; the page is read again.
TEST_F(ScanPages, ClearingTheBatchBitRewritesTheDevicesPage) {
  CScanner& scanner = Connected();
  scanner.batchFlag = 1;
  scanner.autoSize = 1;
  // This puts a page with both bits, 0x60, on the device. The list of commands is then cleared, so
  // the page found below can only be the one ClearScanModeBit() wrote back.
  scanner.DefineScanMode();
  ClearReceived();
  scanner.ClearScanModeBit();
  const Bytes written = LastDataOut(0xD6);
  ASSERT_EQ(written.size(), 20u);
  EXPECT_EQ(written[4], 0x32);
  EXPECT_EQ(written[10], 0x20) << "AUTO_SIZE kept, BATCH cleared";
}

}  // namespace

namespace {

using namespace scantest;

class CollectPage : public ScanTest {
 protected:
  // A strip of paper: a page of a few hundred lines.
  static m470sim::scan::Sheet ShortSheet() {
    m470sim::scan::Sheet sheet;
    // At 300 dpi, 30 mm are about 354 lines, just enough for the tests' check of more than 300
    // lines while the scan stays short.
    sheet.front.paperLengthMm = 30;
    return sheet;
  }
};

// A page of the device's whole window through the scan threads: the gray capture itself, or the
// same requests a dialog posts for colour.
std::unique_ptr<CImage> ScanPage(CScanner& scanner, uint16_t samples) {
  if (samples == 1) {
    auto image = std::make_unique<CImage>();
    scanner.ScanGrayImage(*image);
    return image;
  }
  scanner.StartThreads();
  CMessageQueue& requests = scanner.GetRequestQueue();
  // Option 8 is the bits per sample and option 9 the samples per pixel; -1 in options 4 and 5 asks
  // for the whole window. The options are posted before the start request because the queue is
  // worked through in order, and they have to be in place when the page starts.
  const std::pair<int32_t, int32_t> options[] = {{11, 0}, {4, -1}, {5, -1}, {6, 0}, {7, 0}, {8, 8}, {9, samples}};
  for (const auto& [id, value] : options) requests.Post(std::make_unique<CMessageLong>(id, value));
  requests.Post(std::make_unique<CMessageStart>());
  requests.Post(std::make_unique<CMessageEnd>());
  // The collector works on its own copy of the settings, apart from the scanner object that the
  // scan threads use.
  CSetting copy(static_cast<const CSetting*>(&scanner));
  auto image = scanner.CollectImage(copy);
  scanner.ClearQueues();
  return image;
}

TEST_F(CollectPage, ThePageComesBackAsTheDeviceSentIt) {
  struct Case {
    const char* name;
    int32_t duplex;
    uint16_t samples;
  };
  const Case cases[] = {{"gray, one side", 0, 1}, {"gray, two sides", 1, 1}, {"colour, two sides", 1, 3}};
  for (const Case& c : cases) {
    // Each case starts with a new device, so no sheet or setting is left over from the case
    // before.
    CScanner& scanner = Connected();
    scanner.duplex = c.duplex;
    scanner.SetResolution(300, 300);
    m_Simulator->GetDevice().LoadSheet(ShortSheet());
    const std::unique_ptr<CImage> image = ScanPage(scanner, c.samples);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(scanner.IsScanRunning(), 0);
    m_Scanners.clear();  // the device is free for the next tool

    // The same sheet again, read by hand.
    CScanner& again = ConnectAnother();
    again.duplex = c.duplex;
    again.sideCode = 0;
    again.SetResolution(300, 300);
    again.bitsPerSample = 8;
    again.samplesPerPixel = c.samples;
    again.SetWidth(again.GetMaxWidth());
    m_Simulator->GetDevice().LoadSheet(ShortSheet());
    const Bytes sent = DeviceSends(again);

    const uint32_t sides = c.duplex ? 2 : 1;
    // For two colour sides of w pixels, one plane's line is 2w bytes and the three planes together
    // make 6w, so bytesPerLine and the line pitch differ. In gray the two are the same.
    const uint32_t lineBytes = sides * c.samples * uint32_t(again.width);
    EXPECT_EQ(image->width, sides * uint32_t(again.width)) << c.name;
    EXPECT_EQ(image->bytesPerLine, sides * uint32_t(again.width)) << "a plane's: " << c.name;
    EXPECT_EQ(image->GetLinePitch(), lineBytes) << c.name;
    EXPECT_EQ(image->planeOrder, 1u);
    EXPECT_EQ(image->bitsPerSample, 8u);
    EXPECT_EQ(image->samplesPerPixel, c.samples);
    EXPECT_GT(image->height, 300u) << c.name;
    ASSERT_EQ(sent.size() % lineBytes, 0u) << c.name;
    EXPECT_EQ(image->height, sent.size() / lineBytes) << c.name;
    // This is a view into the image's memory, not a copy, so the image has to stay alive while it
    // is used.
    const auto got = LineBytes(*image);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin(), got.end())) << c.name;
  }
}

TEST_F(CollectPage, TheNextPageRequestScansTheNextSheet) {
  CScanner& scanner = Connected();
  scanner.duplex = 0;
  scanner.SetResolution(300, 300);
  m_Simulator->GetDevice().LoadSheet(ShortSheet());
  m_Simulator->GetDevice().LoadSheet(ShortSheet());
  scanner.StartThreads();
  CMessageQueue& requests = scanner.GetRequestQueue();
  for (const auto& [id, value] : {std::pair{11, 0}, {4, -1}, {5, -1}, {8, 8}, {9, 1}}) {
    requests.Post(std::make_unique<CMessageLong>(id, value));
  }
  // No end request follows yet, so the job stays open after the first page and the same threads
  // can take the next one.
  requests.Post(std::make_unique<CMessageStart>());
  CSetting copy(static_cast<const CSetting*>(&scanner));
  const auto first = scanner.CollectImage(copy);
  ASSERT_TRUE(first);
  // The next page request moves the job on and the second start scans it, with the options posted
  // for the first page still in force. The end request behind them is what makes the third
  // CollectImage() return null.
  requests.Post(std::make_unique<CMessageNextPage>());
  requests.Post(std::make_unique<CMessageStart>());
  requests.Post(std::make_unique<CMessageEnd>());
  const auto second = scanner.CollectImage(copy);
  ASSERT_TRUE(second);
  EXPECT_EQ(scanner.CollectImage(copy), nullptr) << "the job ended";
  scanner.ClearQueues();
  EXPECT_EQ(first->height, second->height);
  EXPECT_GT(first->height, 300u);
  EXPECT_EQ(m_Simulator->GetDevice().SheetsInTray(), 0u) << "both sheets went through";
  size_t scans = 0;
  // The comparison adds 1 for each SCAN command, which shows that the two pages came from one scan
  // each and not from a single scan split in two.
  for (const auto& c : Received()) scans += c.cdb.at(0) == 0x1B;
  EXPECT_EQ(scans, 2u);
}

TEST_F(CollectPage, AnAdjustmentSideCodeWritesTheAdjustDataAndScansWindowFD) {
  CScanner& scanner = Connected();
  scanner.option12 = 0x0102;
  scanner.setLEDFront() = scanner.setLEDBack() = {1500, 1500, 1500, 0, 0, 0, 0, 0};
  scanner.StartThreads();
  CMessageQueue& requests = scanner.GetRequestQueue();
  // The side code 509 is 0x1FD, and its low byte is the window 0xFD checked at the end. Option 5
  // asks for 8 lines and option 8 for 12 bits, which the image must show.
  for (const auto& [id, value] : {std::pair{11, 509}, {4, -1}, {5, 8}, {8, 12}, {9, 1}}) {
    requests.Post(std::make_unique<CMessageLong>(id, value));
  }
  requests.Post(std::make_unique<CMessageStart>());
  requests.Post(std::make_unique<CMessageEnd>());
  CSetting copy(static_cast<const CSetting*>(&scanner));
  ClearReceived();
  const auto image = scanner.CollectImage(copy);
  scanner.ClearQueues();
  ASSERT_TRUE(image);
  EXPECT_EQ(copy.option12, 0x0102) << "the page's option 12 reached the collector";
  EXPECT_EQ(image->bitsPerSample, 12u);
  EXPECT_EQ(image->height, 8u);
  std::vector<uint8_t> codes;
  for (const auto& c : Received()) codes.push_back(c.cdb.at(0));
  const auto adjust = std::find(codes.begin(), codes.end(), 0xE1);
  const auto scan = std::find(codes.begin(), codes.end(), 0x1B);
  // Both commands must be found before their order is compared: a missing scan would leave the end
  // iterator, and the check that the adjust data came first would pass without a scan.
  ASSERT_NE(adjust, codes.end());
  ASSERT_NE(scan, codes.end());
  EXPECT_LT(adjust, scan) << "the adjust data before the scan";
  EXPECT_EQ(m_Simulator->GetDevice().LastScanWindows(), (std::vector<uint8_t>{0xFD, 0xFD}));
}

}  // namespace
