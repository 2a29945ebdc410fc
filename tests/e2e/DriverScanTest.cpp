// The installed driver scans through DivOrod: an application starts pages and reads their data
// while the driver's scan spine runs the batch against a virtual scanner that answers as a stack
// of scripted sheets. What the device received is read back from the virtual scanner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/ScriptedVsSession.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAreArray;

// Operation codes the tests look for.
enum : uint8_t {
  kTestUnitReady = 0x00,
  kInquiry = 0x12,
  kReserveUnit = 0x16,
  kScan = 0x1B,
  kSetWindow = 0x24,
  kRead = 0x28,
  kObjectPosition = 0x31,
  kDefineScanMode = 0xD6,
  kStopBatch = 0xD8,
};

// Standard tags by number.
enum : uint16_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagPhotometric = 262,
  kTagSamplesPerPixel = 277,
  kTagScanAhead = 1293,
  kTagScanType = 1300,
  kTagAutoSize = 1403,
  kTagPreScan = 1807,
  kTagFeederJamless = 1881,
};

constexpr int32_t kSimplex = 3;
constexpr int32_t kDuplex = 4;
constexpr int32_t kBackThenFront = 5;
constexpr int32_t kMaxTransfer = 10000;

struct Page {
  int32_t start = 0;
  Bytes bytes;
  int32_t end = 0;
};

class DriverScan : public e2e::ScriptedVsSession {
 protected:
  void BeforeStart() override {
    platform::folders::EnsureDir(platform::folders::WindowsDir());
    ASSERT_TRUE(platform::profile::WriteString(platform::folders::WindowsDir() / "setscan.ini", "M470",
                                               "MaxTransferBytes", std::to_string(kMaxTransfer + 1)));
  }

  // A stack of sheets whose sides hold `lines` whole lines each.
  int32_t Stack(int32_t sheets, int32_t lines, bool scanAhead = false) {
    const int32_t lineBytes =
        (GetLong(kTagImageWidth) * GetLong(kTagBitsPerSample) * GetLong(kTagSamplesPerPixel) + 7) / 8;
    EXPECT_GT(lineBytes, 0);
    if (lines == 0) lines = GetLong(257);
    if (lines < 0) {
      // As many lines as one 1 MB message of READs takes (an even count, bytes even): the side
      // ends exactly where a message of READs ends, so its last READ delivers nothing.
      lines = 0x100000 / lineBytes;
      if (lines > 2) lines = (lines - 1) / 2 * 2;
      while (lines * lineBytes % 2) --lines;
    }
    const int32_t sideBytes = lines * lineBytes;
    Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(sheets, sideBytes, scanAhead ? 1 : 0);
    Script<void()>("ScriptClearReceived")();
    return sideBytes;
  }

  Bytes Expected(int32_t sheet, int32_t side, int32_t bytes) {
    auto byte = Script<uint8_t(int32_t, int32_t, int32_t)>("ScriptSheetByte");
    Bytes out(static_cast<size_t>(bytes));
    for (int32_t i = 0; i < bytes; ++i) out[static_cast<size_t>(i)] = byte(sheet, side, i);
    return out;
  }

  // A side as the application receives it: the page is as long as its parameters say, so a side
  // the device ended early is filled with lines of the page's fill byte (0x00 for a page whose
  // photometric value is 1, else 0xFF) and a longer one is cut.
  Bytes Delivered(int32_t sheet, int32_t side, int32_t sideBytes) {
    const size_t lineBytes =
        static_cast<size_t>((GetLong(kTagImageWidth) * GetLong(kTagBitsPerSample) * GetLong(kTagSamplesPerPixel) + 7) / 8);
    const size_t pageBytes = lineBytes * static_cast<size_t>(GetLong(kTagImageLength));
    Bytes out = Expected(sheet, side, sideBytes);
    out.resize(std::min(out.size(), pageBytes));
    out.resize(pageBytes, Fill());
    return out;
  }
  // Lines the device did not deliver are white paper for the photometric the application reads.
  uint8_t Fill() { return GetLong(kTagPhotometric) == 0 ? 0x00 : 0xFF; }

  Page ReadPage() {
    Page page;
    page.start = Send(ZIZ_DRV_SPAGE);
    if (page.start < 0) return page;
    Bytes buffer(32768);
    for (;;) {
      const int32_t n = Send(ZIZ_DRV_DATA, static_cast<intptr_t>(buffer.size()), e2e::Ptr(buffer.data()));
      if (n <= 0) {
        page.end = n;
        return page;
      }
      page.bytes.insert(page.bytes.end(), buffer.begin(), buffer.begin() + n);
    }
  }

  std::vector<Bytes> Received() {
    std::vector<Bytes> sent;
    const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
    auto cdbOf = Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb");
    for (int32_t i = 0; i < count; ++i) {
      Bytes cdb(16);
      cdb.resize(cdbOf(i, cdb.data(), 16));
      sent.push_back(std::move(cdb));
    }
    return sent;
  }
  // The operation codes among `wanted`, in the order received; a run of DEFINE SCAN MODE (one
  // per page of the scan mode) counts once.
  std::vector<uint8_t> Operations(std::initializer_list<uint8_t> wanted) {
    std::vector<uint8_t> ops;
    for (const Bytes& cdb : Received()) {
      if (cdb.empty() || std::find(wanted.begin(), wanted.end(), cdb[0]) == wanted.end()) continue;
      if (cdb[0] == kDefineScanMode && !ops.empty() && ops.back() == kDefineScanMode) continue;
      // Only the feed: the unloads belong to the batch's start and end.
      if (cdb[0] == kObjectPosition && (cdb.size() < 2 || (cdb[1] & 7) != 1)) continue;
      ops.push_back(cdb[0]);
    }
    return ops;
  }
  // The transfer length of every image READ.
  std::vector<uint32_t> ImageReads() {
    std::vector<uint32_t> sizes;
    for (const Bytes& cdb : Received()) {
      if (cdb.size() >= 10 && cdb[0] == kRead && cdb[2] == 0x00) {
        sizes.push_back(static_cast<uint32_t>(cdb[6] << 16 | cdb[7] << 8 | cdb[8]));
      }
    }
    return sizes;
  }

};

TEST_F(DriverScan, EverySheetGetsItsFeedConditionsAndScanInOrder) {
  struct Case {
    const char* what;
    int32_t scanType;
    std::vector<uint8_t> perSheet;
  };
  const std::vector<Case> cases = {
      {"simplex", kSimplex, {kObjectPosition, kSetWindow, kDefineScanMode, kInquiry, kReserveUnit, kScan}},
      {"duplex", kDuplex, {kObjectPosition, kSetWindow, kSetWindow, kDefineScanMode, kInquiry, kReserveUnit, kScan}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetLong(kTagScanType, c.scanType), 0);
    Stack(2, 10);
    const int32_t sides = c.scanType == kSimplex ? 1 : 2;
    for (int32_t p = 0; p < 2 * sides; ++p) ASSERT_EQ(ReadPage().start, 0) << "page " << p;
    EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
    std::vector<uint8_t> expected;
    for (int sheet = 0; sheet < 2; ++sheet) expected.insert(expected.end(), c.perSheet.begin(), c.perSheet.end());
    // The third sheet ends at the feed that finds the feeder empty.
    expected.push_back(kObjectPosition);
    EXPECT_THAT(Operations({kSetWindow, kDefineScanMode, kObjectPosition, kInquiry, kReserveUnit, kScan}),
                ElementsAreArray(expected));
  }
  // This model offers no back-then-front order: refused, the scan type stays.
  EXPECT_EQ(SetLong(kTagScanType, kBackThenFront), Err(ERR_BAD_ARGUMENT));
  EXPECT_EQ(GetLong(kTagScanType), kDuplex);
}

TEST_F(DriverScan, EachSideArrivesWholeAndEndsWithEndOfZone) {
  struct Case {
    const char* what;
    int32_t scanType;
    int32_t lines;
  };
  const Case cases[] = {
      {"simplex, whole page", kSimplex, 0},
      {"simplex", kSimplex, 37},
      {"duplex", kDuplex, 37},
      {"simplex, one line", kSimplex, 1},
      {"simplex, a side of exactly one message", kSimplex, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetLong(kTagScanType, c.scanType), 0);
    const int32_t sideBytes = Stack(3, c.lines);
    SCOPED_TRACE(sideBytes);
    const int32_t sides = c.scanType == kDuplex ? 2 : 1;
    for (int32_t sheet = 0; sheet < 3; ++sheet) {
      for (int32_t side = 0; side < sides; ++side) {
        const Page page = ReadPage();
        ASSERT_EQ(page.start, 0) << "sheet " << sheet << " side " << side << ": " << m_Host.ErrorText(page.start);
        EXPECT_EQ(page.end, Err(ZIZ_ERR_ENDZONE));
        EXPECT_EQ(page.bytes, Delivered(sheet, side, sideBytes)) << "sheet " << sheet << " side " << side;
      }
    }
    EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
    // Every READ stays within the maximum transfer and is even.
    for (uint32_t size : ImageReads()) {
      EXPECT_LE(size, uint32_t(kMaxTransfer));
      EXPECT_EQ(size % 2, 0u) << size;
    }
  }
}

// A resolution the application sets between two sheets of a batch read page by page reaches the
// next sheet's page: its parameters and its bytes.
TEST_F(DriverScan, AResolutionSetBetweenSheetsReachesTheNextPage) {
  constexpr uint16_t kTagXResolution = 282;
  constexpr uint16_t kTagYResolution = 283;
  ASSERT_EQ(SetLong(kTagScanType, kSimplex), 0);
  const auto setResolution = [&](int32_t dpi) {
    EXPECT_EQ(SetLong(kTagXResolution, dpi), 0);
    EXPECT_EQ(SetLong(kTagYResolution, dpi), 0);
  };
  // The bytes of a page, as its parameters give them.
  const auto pageBytes = [&] {
    const size_t line = static_cast<size_t>(
        (GetLong(kTagImageWidth) * GetLong(kTagBitsPerSample) * GetLong(kTagSamplesPerPixel) + 7) / 8);
    return line * static_cast<size_t>(GetLong(kTagImageLength));
  };
  const auto readSheet = [&](const char* what) {
    SCOPED_TRACE(what);
    const Page page = ReadPage();
    EXPECT_EQ(page.start, 0) << m_Host.ErrorText(page.start);
    EXPECT_EQ(page.end, Err(ZIZ_ERR_ENDZONE));
    return page.bytes.size();
  };
  setResolution(200);
  const size_t first = pageBytes();
  Stack(2, 10);
  EXPECT_EQ(readSheet("first sheet"), first);
  setResolution(300);
  const size_t second = pageBytes();
  EXPECT_GT(second, first);
  EXPECT_EQ(readSheet("second sheet"), second);
  EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
}

// The operation codes received from the `from`th command on, with the OBJECT POSITION function
// (0 put out, 1 feed) in the second byte of each pair.
std::vector<std::pair<uint8_t, uint8_t>> OpsFrom(const std::vector<Bytes>& received, size_t from) {
  std::vector<std::pair<uint8_t, uint8_t>> ops;
  for (size_t i = from; i < received.size(); ++i) {
    const Bytes& cdb = received[i];
    if (cdb.empty()) continue;
    ops.emplace_back(cdb[0], cdb[0] == kObjectPosition && cdb.size() > 1 ? cdb[1] & 7 : 0);
  }
  return ops;
}

TEST_F(DriverScan, StopEndsTheBatchAfterTheSheetsScannedWithStopBatch) {
  ASSERT_EQ(SetLong(kTagScanAhead, 1), 0);
  constexpr int32_t kSheets = 40;
  const int32_t sideBytes = Stack(kSheets, 10, true);
  const Page first = ReadPage();
  ASSERT_EQ(first.start, 0) << m_Host.ErrorText(first.start);
  EXPECT_EQ(first.bytes, Delivered(0, 0, sideBytes));
  // The application turns scan-ahead off in the middle of the batch: a stop.
  ASSERT_EQ(SetLong(kTagScanAhead, 0), 0);
  int32_t sheet = 1;
  for (; sheet < kSheets; ++sheet) {
    const Page page = ReadPage();
    if (page.start != 0) {
      EXPECT_EQ(page.start, Err(ZIZ_ERR_NOPAGE)) << m_Host.ErrorText(page.start);
      break;
    }
    EXPECT_EQ(page.end, Err(ZIZ_ERR_ENDZONE));
    EXPECT_EQ(page.bytes, Delivered(sheet, 0, sideBytes)) << "sheet " << sheet;
  }
  EXPECT_LT(sheet, kSheets) << "the sheets in the feeder after the stop stay there";
  const std::vector<Bytes> received = Received();
  EXPECT_GE(std::count_if(received.begin(), received.end(), [](const Bytes& c) { return c[0] == kStopBatch; }), 1);
}

TEST_F(DriverScan, ScanAheadClearCancelsTheBatchAndTheNextPageStartsANewOne) {
  ASSERT_EQ(SetLong(kTagScanAhead, 1), 0);
  constexpr int32_t kSheets = 40;
  const int32_t sideBytes = Stack(kSheets, 10, true);
  const Page first = ReadPage();
  ASSERT_EQ(first.start, 0) << m_Host.ErrorText(first.start);
  EXPECT_EQ(first.bytes, Delivered(0, 0, sideBytes));
  const size_t before = Received().size();
  EXPECT_GE(Send(ZIZ_DRV_SCANAHEADCLEAR), 0);
  // The cancelled batch leaves the device idle with its sheet put out.
  const auto cancelled = OpsFrom(Received(), before);
  EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), std::pair<uint8_t, uint8_t>{kObjectPosition, 0}),
            cancelled.end());
  // What the application reads next is a whole sheet of a new batch, never the rest of one.
  const size_t restart = Received().size();
  const Page next = ReadPage();
  ASSERT_EQ(next.start, 0) << m_Host.ErrorText(next.start);
  EXPECT_EQ(next.end, Err(ZIZ_ERR_ENDZONE));
  int32_t found = -1;
  for (int32_t sheet = 1; sheet < kSheets && found < 0; ++sheet) {
    if (next.bytes == Delivered(sheet, 0, sideBytes)) found = sheet;
  }
  EXPECT_GE(found, 1) << "a whole later sheet";
  const auto restarted = OpsFrom(Received(), restart);
  EXPECT_GE(std::count_if(restarted.begin(), restarted.end(), [](const auto& op) { return op.first == kScan; }), 1)
      << "the new batch starts the device again";
  EXPECT_GE(Send(ZIZ_DRV_SCANAHEADCLEAR), 0);
}

// The document of one by two inches cut out of a side of 37 lines read across the device's width
// (1701 pixels at the default 200 dpi): its 200 pixels of each line read, then the page's fill to
// its 400 lines.
Bytes Document(const Bytes& read, uint8_t fill) {
  constexpr size_t kReadLines = 37;
  constexpr size_t kLineBytes = 200 / 8;
  constexpr size_t kLines = 400;
  const size_t readLineBytes = read.size() / kReadLines;
  Bytes out;
  for (size_t y = 0; y < kReadLines; ++y) {
    out.insert(out.end(), read.begin() + y * readLineBytes, read.begin() + y * readLineBytes + kLineBytes);
  }
  out.resize(kLineBytes * kLines, fill);
  return out;
}

TEST_F(DriverScan, APageOfAutomaticSizeIsReadWholeMeasuredThenDelivered) {
  ASSERT_EQ(SetLong(kTagAutoSize, 1), 0);
  ASSERT_EQ(GetLong(kTagAutoSize), 1);
  // A document of one by two inches, which the device reports in the unit the driver told it.
  Script<void(int32_t, int32_t, int32_t, int32_t)>("ScriptSizeArea")(0, 0, 1000, 2000);
  struct Case {
    const char* what;
    int32_t scanType;
  };
  for (const Case c : {Case{"simplex", kSimplex}, Case{"duplex", kDuplex}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetLong(kTagScanType, c.scanType), 0);
    const int32_t sideBytes = Stack(2, 37);
    const int32_t sides = c.scanType == kDuplex ? 2 : 1;
    for (int32_t sheet = 0; sheet < 2; ++sheet) {
      for (int32_t side = 0; side < sides; ++side) {
        const Page page = ReadPage();
        ASSERT_EQ(page.start, 0) << "sheet " << sheet << " side " << side << ": " << m_Host.ErrorText(page.start);
        EXPECT_EQ(page.end, Err(ZIZ_ERR_ENDZONE));
        EXPECT_EQ(page.bytes, Document(Expected(sheet, side, sideBytes), Fill())) << "sheet " << sheet << " side " << side;
      }
    }
    EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
    // Each side is measured once its sheet was read to its end: the document, the reference area
    // and the margins, then the device's deskew result of the page read.
    std::vector<int> sizeReads;
    bool imageReadBefore = false;
    for (const Bytes& cdb : Received()) {
      if (cdb.size() < 10 || cdb[0] != kRead) continue;
      if (cdb[2] == 0x00) imageReadBefore = true;
      if (cdb[2] != 0x80) continue;
      EXPECT_TRUE(imageReadBefore) << "measured before any of its data was read";
      sizeReads.push_back(cdb[4] << 8 | cdb[5]);
    }
    std::vector<int> expected;
    for (int32_t k = 0; k < 2 * sides; ++k) expected.insert(expected.end(), {0, 101, 1, 100});
    EXPECT_EQ(sizeReads, expected);
  }
}

TEST_F(DriverScan, PageOptionsThisDriverCannotCarryOutLeaveEverySheetAsRead) {
  struct Case {
    const char* what;
    uint16_t tag;
    int32_t value;
    int32_t answer;      // of the set
    int32_t reads;       // what the tag reads once set
    int32_t afterwards;  // what the tag reads after the batch
  };
  const Case cases[] = {
      // The pre-scan switch is offered beside a scan panel only: refused.
      {"pre-scan without a scan panel: not offered", kTagPreScan, 1, Err(ERR_BAD_ARGUMENT), 0, 0},
      {"jam-less feeding", kTagFeederJamless, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetLong(c.tag, c.value), c.answer);
    ASSERT_EQ(GetLong(c.tag), c.reads);
    const int32_t sideBytes = Stack(2, 37);
    for (int32_t sheet = 0; sheet < 2; ++sheet) {
      const Page page = ReadPage();
      ASSERT_EQ(page.start, 0) << "sheet " << sheet << ": " << m_Host.ErrorText(page.start);
      EXPECT_EQ(page.end, Err(ZIZ_ERR_ENDZONE));
      EXPECT_EQ(page.bytes, Delivered(sheet, 0, sideBytes)) << "sheet " << sheet;
    }
    EXPECT_EQ(ReadPage().start, Err(ZIZ_ERR_NOPAGE));
    EXPECT_EQ(GetLong(c.tag), c.afterwards);
    ASSERT_EQ(SetLong(c.tag, 0), 0);
  }
}

// With the trace log on, the cancel is seen from the driver's side (a log opened for every line,
// so that each test's fresh folders get theirs). The stack is far longer than
// the pages the engine reads ahead, so the batch is still running when the application clears it.
class DriverScanLogged : public DriverScan {
 protected:
  void BeforeLoad() override {
    platform::folders::EnsureDir(platform::folders::WindowsDir());
    ASSERT_TRUE(platform::profile::WriteString(platform::folders::WindowsDir() / "setscan.ini", "M470", "WriteLog",
                                               "1"));
  }
  static std::string TraceLog() {
    std::ifstream in(platform::folders::TempDir() / "Brsk_Driver.LOG", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// Wherever the scan thread meets the cancel (at the loop's top, where the engine serves it, or
// inside the page start, which throws the cancel code itself), the batch ends with -4526, the
// driver's cancel runs at most once, and the batch is still finished.
TEST_F(DriverScanLogged, ACancelledBatchEndsWithTheCancelCodeAndStillFinishes) {
  ASSERT_EQ(SetLong(kTagScanAhead, 1), 0);
  Stack(40, 10, true);
  ASSERT_EQ(ReadPage().start, 0);
  const size_t before = TraceLog().size();
  EXPECT_GE(Send(ZIZ_DRV_SCANAHEADCLEAR), 0);
  const std::string all = TraceLog();
  ASSERT_GT(all.size(), before);
  const std::string log = all.substr(before);
  ASSERT_NE(log.find("]  Set ScanCancel Start"), std::string::npos) << log;
  EXPECT_LE(Count(log, "]  ScanCancel Start"), 1u) << log;
  const size_t cancelled = log.find(" : throw -4526");
  ASSERT_NE(cancelled, std::string::npos) << log;
  const size_t finished = log.find("]  ScanBatchFinish End");
  ASSERT_NE(finished, std::string::npos) << log;
  EXPECT_GT(finished, cancelled) << log;
  EXPECT_LT(Script<int32_t()>("ScriptSheetsFed")(), 40);
  // A second clear after the batch ended is harmless.
  EXPECT_GE(Send(ZIZ_DRV_SCANAHEADCLEAR), 0);
}

}  // namespace
