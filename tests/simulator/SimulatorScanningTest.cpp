// The simulated M-470 scanning: sheets from the tray come out of READ as the device's raw stream
// (mirrored lines, line-ordered colour, packed 12-bit samples, two sides alternating), pages end in a
// short transfer, and the batch ends by its count, by STOP BATCH or at the first READ without a sheet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/time/Clock.h"

#include "simulator/Client.h"
#include "simulator/Server.h"
#include "simulator/Simulator.h"
#include "simulator/StateStore.h"
#include "simulator/scan/RawLines.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace simtest;
using m470sim::pages::PageGenerator;
using m470sim::pages::PageSpec;
using m470sim::pages::PixelFormat;
using wire::kStiStatusError;
using wire::kStiStatusGood;

constexpr uint32_t kFullWidth = 10208;  // 5104 at 600 dpi in 1/1200 inch
constexpr uint32_t kPx300 = 2552;
const std::vector<uint8_t> kDefineScanModeCdb = {0xD6, 0x10, 0, 0, 0x14, 0};
const std::vector<uint8_t> kSetWindowCdb = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};

template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

struct Batch {
  uint8_t composition = wire::kCompositionGray;
  uint8_t bits = 8;
  uint8_t scanSide = 0;
  bool autoSize = false;
  bool batch = true;
  uint16_t maximumDocuments = 0;
  uint32_t length = 2400;  // 1/1200 inch: 600 lines at 300 dpi
  wire::DropOutColors colors{};
  uint16_t resolution = 300;
  int32_t top = 0;  // 1/1200 inch from the reading line, where a sheet's leading edge arrives
};

// A small sheet that renders fast: 25 x 20 mm at the top left, so a 300-dpi window of 600 lines
// holds the whole sheet on its backing.
PageSpec SmallSheet(uint64_t seed) {
  PageSpec spec;
  spec.paperWidthMm = 25;
  spec.paperLengthMm = 20;
  spec.offsetXmm = 3;
  spec.offsetYmm = 1;
  spec.seed = seed;
  return spec;
}

class SimulatorScanningTest : public ::testing::Test {
 protected:
  SimulatorScanningTest() : m_Port(m_Sim.Open(m470sim::kInternalName)) {
    In(port(), {0xD5, 0, 0x32, 0, 0x14, 0}, 20);  // past the power-up report
  }

  m470sim::Port& port() { return *m_Port; }
  m470sim::Device& device() { return m_Sim.GetDevice(); }

  void Start(const Batch& b, std::vector<uint8_t> windows = {0}) {
    wire::ScanModeFields mode{.scanSide = b.scanSide, .bothScanMode = 1, .autoSize = b.autoSize, .batch = b.batch,
                              .maximumDocuments = b.maximumDocuments};
    ASSERT_EQ(Out(port(), kDefineScanModeCdb, Bytes(wire::EncodeScanMode(mode))).status, kStiStatusGood);
    ASSERT_EQ(Out(port(), kDefineScanModeCdb, Bytes(wire::EncodeDropOut(b.colors))).status, kStiStatusGood);
    for (uint8_t id = 0; id < 2; ++id) {
      const wire::WindowDescriptor w{.identifier = id, .xResolution = b.resolution, .yResolution = b.resolution, .uly = static_cast<uint32_t>(b.top),
                                     .width = kFullWidth, .length = b.length, .composition = b.composition, .bitsPerPixel = b.bits,
                                     .rgbFormat = 1};
      ASSERT_EQ(Out(port(), kSetWindowCdb, Bytes(wire::EncodeWindow(w))).status, kStiStatusGood);
    }
    ASSERT_EQ(Out(port(), {0x1B, 0, 0, 0, static_cast<uint8_t>(windows.size()), 0}, windows).status,
              kStiStatusGood);
  }

  // The generator's own lines of the sheet at the window's format; colour as the sensor lights its
  // channels, one after the other.
  static std::vector<uint8_t> Expected(PageSpec spec, PixelFormat format) {
    spec.xres = spec.yres = 300;
    spec.imageWidth = kPx300;
    spec.format = format;
    if (format == PixelFormat::Rgb16LineOrder || format == PixelFormat::Rgb8LineOrder) {
      spec.channelShiftLines = m470sim::sensor::kColourLagLines;
    }
    return PageGenerator(spec).RenderPage();
  }

  // Reads the page in READs of `piece` bytes up to its short end; the residue of that last READ.
  std::vector<uint8_t> ReadPage(uint32_t piece, uint32_t* residue) {
    std::vector<uint8_t> page;
    for (;;) {
      const Reply r = In(port(), ReadCdb(0x00, 0, piece), piece);
      if (r.status == kStiStatusGood) {
        page.insert(page.end(), r.data.begin(), r.data.end());
        continue;
      }
      const wire::SenseData sense = Sense(port());
      EXPECT_TRUE(sense.ili);
      *residue = sense.information;
      page.insert(page.end(), r.data.begin(), r.data.begin() + (piece - sense.information));
      return page;
    }
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

// A window is read from its own top: above the sheet's leading edge (a negative top, as automatic
// size asks) the backing comes first; a top inside the sheet starts the page within it.
TEST_F(SimulatorScanningTest, AWindowIsReadFromItsTop) {
  for (const int32_t top : {0, -472, 236}) {
    SCOPED_TRACE(top);
    PageSpec sheet = SmallSheet(20);
    sheet.offsetYmm = 0;
    device().LoadSheet({.front = sheet, .back = {}});
    Start({.batch = false, .top = top});
    uint32_t residue = 0;
    const std::vector<uint8_t> raw = ReadPage(50000, &residue);
    PageSpec seen = sheet;
    seen.offsetYmm = -top * 25.4 / 1200;
    seen.imageLength = 600;
    const std::vector<uint8_t> want = Expected(seen, PixelFormat::Gray8);
    const auto lines = static_cast<uint32_t>(std::min(raw.size(), want.size()) / kPx300);
    ASSERT_GT(lines, 100u);
    for (uint32_t y = 0; y < lines; y += 5) {
      for (uint32_t x = 0; x < kPx300; x += 3) ASSERT_EQ(raw[y * kPx300 + x], want[y * kPx300 + kPx300 - 1 - x]) << y;
    }
  }
}

TEST_F(SimulatorScanningTest, GrayPageComesMirroredAndEndsWithItsResidue) {
  const PageSpec sheet = SmallSheet(3);
  device().LoadSheet({.front = sheet, .back = {}});
  Start({});
  uint32_t residue = 0;
  const std::vector<uint8_t> raw = ReadPage(50000, &residue);
  const std::vector<uint8_t> want = Expected(sheet, PixelFormat::Gray8);
  const uint32_t lines = static_cast<uint32_t>(want.size() / kPx300);
  ASSERT_EQ(raw.size(), size_t{lines} * kPx300) << "Sync of 2552 gray samples is 2552 bytes";
  EXPECT_EQ(residue, 50000 - raw.size() % 50000);
  for (uint32_t y = 0; y < lines; y += 7) {
    for (uint32_t x = 0; x < kPx300; ++x) ASSERT_EQ(raw[y * kPx300 + x], want[y * kPx300 + kPx300 - 1 - x]) << y;
  }
  const Reply next = In(port(), ReadCdb(0x00, 0, 4096), 4096);
  ASSERT_EQ(next.status, kStiStatusError);
  const wire::SenseData sense = Sense(port());
  EXPECT_EQ(sense.senseKey, wire::kSenseMediumError);
  EXPECT_EQ(sense.Code(), 0x3A00) << "no sheet left ends the batch";
}

TEST_F(SimulatorScanningTest, ReadExactlyAtTheEndDeliversNothingWithTheWholeLengthAsResidue) {
  device().LoadSheet({.front = SmallSheet(4), .back = {}});
  Start({});
  const uint32_t total = static_cast<uint32_t>(Expected(SmallSheet(4), PixelFormat::Gray8).size());
  EXPECT_EQ(In(port(), ReadCdb(0x00, 0, total), total).status, kStiStatusGood);
  const Reply end = In(port(), ReadCdb(0x00, 0, 100), 100);
  ASSERT_EQ(end.status, kStiStatusError);
  const wire::SenseData sense = Sense(port());
  EXPECT_TRUE(sense.ili);
  EXPECT_EQ(sense.information, 100u);
}

TEST_F(SimulatorScanningTest, ColourTwelveBitLinesArePackedPlanes) {
  const PageSpec sheet = SmallSheet(5);
  device().LoadSheet({.front = sheet, .back = {}});
  Start({.composition = wire::kCompositionColor, .bits = 12});
  uint32_t residue = 0;
  const std::vector<uint8_t> raw = ReadPage(0x10000, &residue);
  const uint32_t sync = m470sim::scan::PlaneLineBytes(kPx300, 12, false);
  ASSERT_EQ(sync, 3828u);
  const std::vector<uint8_t> want = Expected(sheet, PixelFormat::Rgb16LineOrder);
  const size_t lines = std::min(want.size() / (size_t{6} * kPx300), raw.size() / (size_t{3} * sync));
  ASSERT_GT(lines, 100u);
  for (size_t line = 0; line < lines; ++line) {
    for (uint32_t plane = 0; plane < 3; ++plane) {
      const uint8_t* at = raw.data() + (line * 3 + plane) * sync;
      for (uint32_t i = 0; i < kPx300; ++i) {
        const uint8_t* g = at + (i / 2) * 3;
        const uint32_t sample = i % 2 == 0 ? g[0] | (g[1] & 0x0F) << 8 : (g[1] >> 4) | g[2] << 4;
        uint16_t level;
        std::memcpy(&level, want.data() + 2 * ((line * 3 + plane) * kPx300 + (kPx300 - 1 - i)), 2);
        ASSERT_EQ(sample, level) << "line " << line << " plane " << plane << " sample " << i;
      }
    }
  }
}

TEST_F(SimulatorScanningTest, TwoSidesAlternateSampleBySampleBehindTheReadingOffset) {
  const PageSpec front = SmallSheet(6), back = SmallSheet(7);
  device().LoadSheet({.front = front, .back = back});
  Start({.scanSide = 2}, {0, 1});
  uint32_t residue = 0;
  const std::vector<uint8_t> raw = ReadPage(0x10000, &residue);
  const std::vector<uint8_t> f = Expected(front, PixelFormat::Gray8), b = Expected(back, PixelFormat::Gray8);
  const uint32_t sync = 2 * kPx300;
  const uint32_t offset = 1200 * 300 / 25400;  // the factory's 1.2 mm between the reading lines
  const uint32_t line = 50;
  for (uint32_t i = 0; i < kPx300; ++i) {
    ASSERT_EQ(raw[size_t{line} * sync + 2 * i], f[size_t{line} * kPx300 + kPx300 - 1 - i]);
    ASSERT_EQ(raw[size_t{line} * sync + 2 * i + 1], b[size_t{line - offset} * kPx300 + i]);
  }
  EXPECT_EQ(raw.size() / sync, f.size() / kPx300 + offset);
}

TEST_F(SimulatorScanningTest, ResultPagesAnswerPerSideAndThePaperLengthIsUnknownAtFirst) {
  device().LoadSheet({.front = SmallSheet(8), .back = SmallSheet(9)});
  device().SetScanScript({.paperSizeUnknownReads = 2});
  Start({.scanSide = 2}, {0, 1});
  uint32_t residue = 0;
  ReadPage(0x10000, &residue);
  auto length = [&] { return wire::LoadBE32(In(port(), ReadCdb(0x80, 4, 16), 16).data.data() + 12); };
  EXPECT_EQ(length(), 0xFFFFFFFFu);
  EXPECT_EQ(length(), 0xFFFFFFFFu);
  const uint32_t frontLength = length();
  PageSpec spec = SmallSheet(8);
  spec.imageWidth = kPx300;
  EXPECT_EQ(frontLength, PageGenerator(spec).Truth().paperLength * 1200 / 300) << "in 1/1200 inch";
  In(port(), ReadCdb(0x84, 0, 8), 8);
  EXPECT_EQ(length(), 0xFFFFFFFFu) << "the back side's reads start again";
}

struct BatchEndCase {
  const char* name;
  Batch batch;
  uint32_t pagesRead;
};

class SimulatorBatchEndTest : public SimulatorScanningTest, public ::testing::WithParamInterface<BatchEndCase> {};

TEST_P(SimulatorBatchEndTest, TheReadAfterTheLastPageFindsNoSheet) {
  for (uint64_t i = 0; i < 4; ++i) device().LoadSheet({.front = SmallSheet(10), .back = {}});
  Start(GetParam().batch);
  for (uint32_t page = 0; page < GetParam().pagesRead; ++page) {
    uint32_t residue = 0;
    EXPECT_FALSE(ReadPage(0x10000, &residue).empty()) << page;
  }
  ASSERT_EQ(In(port(), ReadCdb(0x00, 0, 4096), 4096).status, kStiStatusError);
  EXPECT_EQ(Sense(port()).Code(), 0x3A00);
}

INSTANTIATE_TEST_SUITE_P(Counts, SimulatorBatchEndTest,
                         ::testing::Values(BatchEndCase{"OneSheetPerScan", {.batch = false}, 1},
                                           BatchEndCase{"DocumentCount", {.maximumDocuments = 2}, 2},
                                           BatchEndCase{"EmptyTray", {}, 4}),
                         [](const auto& info) { return info.param.name; });

// The service tool's speed batch (its 200 dpi, as a batch): each sheet takes the set pace of the
// device's clock to feed, and the READ after the last sheet says no paper with ILLEGAL REQUEST.
TEST_F(SimulatorScanningTest, TheToolsSpeedBatchFeedsAtItsPaceAndEndsWithIllegalRequest) {
  platform::VirtualClock clock;
  platform::ScopedClock use(clock);
  device().SetFeedPace(500);
  for (int i = 0; i < 2; ++i) device().LoadSheet({.front = SmallSheet(12), .back = {}});
  Start({.resolution = 200});
  const uint64_t start = clock.NowMs();
  std::vector<uint64_t> pagesAt;
  Reply last;
  std::thread reader([&] {
    for (int page = 0; page < 2; ++page) {
      uint32_t residue = 0;
      EXPECT_FALSE(ReadPage(0x10000, &residue).empty()) << page;
      pagesAt.push_back(clock.NowMs() - start);
    }
    last = In(port(), ReadCdb(0x00, 0, 4096), 4096);
  });
  for (int sheet = 0; sheet < 2; ++sheet) {
    ASSERT_TRUE(clock.AwaitWaiters(1)) << sheet;
    clock.Advance(500);
  }
  reader.join();
  EXPECT_EQ(pagesAt, (std::vector<uint64_t>{500, 1000}));
  ASSERT_EQ(last.status, kStiStatusError);
  const wire::SenseData sense = Sense(port());
  EXPECT_EQ(sense.senseKey, wire::kSenseIllegalRequest);
  EXPECT_EQ(sense.Code(), 0x3A00);
}

TEST_F(SimulatorScanningTest, StopBatchFinishesTheSheetUnderTheHead) {
  for (int i = 0; i < 3; ++i) device().LoadSheet({.front = SmallSheet(11), .back = {}});
  Start({});
  EXPECT_EQ(In(port(), ReadCdb(0x00, 0, 4096), 4096).status, kStiStatusGood);
  EXPECT_EQ(None(port(), {0xD8, 0, 0, 0, 0, 0}).status, kStiStatusGood);
  uint32_t residue = 0;
  EXPECT_FALSE(ReadPage(0x10000, &residue).empty());
  ASSERT_EQ(In(port(), ReadCdb(0x00, 0, 4096), 4096).status, kStiStatusError);
  EXPECT_EQ(Sense(port()).Code(), 0x3A00);
  EXPECT_EQ(device().SheetsInTray(), 2u);
  EXPECT_EQ(m_Sim.Status()->sheets, 2u) << "the status counts the sheets not fed";
}

// Each sheet the device picks counts into its total page count: the service data it answers and
// the state it keeps across a restart.
TEST_F(SimulatorScanningTest, EverySheetPickedRaisesTheTotalCountItKeeps) {
  device().SetServiceField(wire::ServiceField::PaperSupply, 41000);
  device().SetServiceField(wire::ServiceField::TotalCountCopy, 41000);
  for (int i = 0; i < 3; ++i) device().LoadSheet({.front = SmallSheet(13), .back = {}});
  Start({.maximumDocuments = 2});
  for (int page = 0; page < 2; ++page) {
    uint32_t residue = 0;
    EXPECT_FALSE(ReadPage(0x10000, &residue).empty()) << page;
  }
  ASSERT_EQ(In(port(), ReadCdb(0x00, 0, 4096), 4096).status, kStiStatusError) << "the count ends the batch";
  const auto total = [&] {
    const Reply r = In(port(), ReadCdb(0x8C, wire::ServiceDataPage::kBankCounters, 128), 128);
    EXPECT_EQ(r.status, kStiStatusGood);
    wire::ServiceDataPage page;
    std::copy_n(r.data.begin(), std::min(r.data.size(), page.Bytes().size()), page.Bytes().begin());
    EXPECT_EQ(page.Get(wire::ServiceField::TotalCountCopy), page.Get(wire::ServiceField::PaperSupply));
    return page.Get(wire::ServiceField::PaperSupply);
  };
  EXPECT_EQ(total(), 41002u);
  const m470sim::PersistentState kept = m470sim::StateStore(m470sim::StateStore::DefaultPath()).Load();
  EXPECT_EQ(kept.banks[wire::ServiceDataPage::kBankCounters].Get(wire::ServiceField::PaperSupply), 41002u);

  EXPECT_EQ(device().SheetsInTray(), 1u);
}

// The device keeps what it rendered of a page: a sheet read again, after a jam half-way down it or
// through a window shorter than the page, comes out as the generator draws it.
TEST_F(SimulatorScanningTest, ASheetReadAgainComesOutAsTheFirstTime) {
  struct Case {
    const char* what;
    uint8_t composition;
    PixelFormat format;
    uint32_t planes;
  };
  const Case cases[] = {{"gray", wire::kCompositionGray, PixelFormat::Gray8, 1},
                        {"colour", wire::kCompositionColor, PixelFormat::Rgb8LineOrder, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageSpec sheet = SmallSheet(9);
    // The raw stream of the whole page: each plane line mirrored.
    const std::vector<uint8_t> want = Expected(sheet, c.format);
    std::vector<uint8_t> stream(want.size());
    for (size_t row = 0; row < want.size() / kPx300; ++row) {
      for (uint32_t i = 0; i < kPx300; ++i) stream[row * kPx300 + i] = want[row * kPx300 + kPx300 - 1 - i];
    }
    const size_t lineBytes = size_t{c.planes} * kPx300;

    device().SetScanScript({.jamPage = 1, .jamAfterBytes = 40 * lineBytes});
    device().LoadSheet({.front = sheet, .back = {}});
    Start({.composition = c.composition});
    Reply r = In(port(), ReadCdb(0x00, 0, 0x8000), 0x8000);
    while (r.status == kStiStatusGood) r = In(port(), ReadCdb(0x00, 0, 0x8000), 0x8000);
    ASSERT_EQ(Sense(port()).Code(), 0x8000) << "paper jam";

    device().SetScanScript({});
    for (int i = 0; i < 2; ++i) device().LoadSheet({.front = sheet, .back = {}});
    uint32_t residue = 0;
    Start({.composition = c.composition, .maximumDocuments = 1, .length = 1200});  // 300 lines
    const std::vector<uint8_t> shorter = ReadPage(50000, &residue);
    ASSERT_EQ(shorter.size(), 300 * lineBytes);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), stream.begin()));
    Start({.composition = c.composition});
    EXPECT_EQ(ReadPage(7777, &residue), stream);
  }
}

// The same device served by the simulator program's socket to a client in another role, as a
// scan through the still-image stand-in reads it.
class ServedScanningTest : public SimulatorScanningTest {
 protected:
  ServedScanningTest() {
    EXPECT_EQ(m_Server.Listen(), 0);
    m_Thread = std::thread([this] { m_Server.Run(); });
    m_Port = m_Client.Open(m470sim::kInternalName);
    EXPECT_TRUE(m_Port);
  }
  ~ServedScanningTest() override {
    m_Port.reset();
    m_Server.RequestStop();
    m_Thread.join();
  }

  m470sim::Server m_Server{m_Sim};
  m470sim::Client m_Client;
  std::thread m_Thread;
};

// Small READs come back through the socket, large ones through the memory the server shares with
// the client: either way, and in pieces of any size, the page is its stream, sheet after sheet.
TEST_F(ServedScanningTest, APageComesOutTheSameInPiecesOfAnySize) {
  struct Case {
    const char* what;
    uint8_t composition;
    PixelFormat format;
    uint32_t piece;
  };
  const Case cases[] = {{"gray, small pieces", wire::kCompositionGray, PixelFormat::Gray8, 7777},
                        {"gray, large pieces", wire::kCompositionGray, PixelFormat::Gray8, 300000},
                        {"colour, small pieces", wire::kCompositionColor, PixelFormat::Rgb8LineOrder, 50000},
                        {"colour, large pieces", wire::kCompositionColor, PixelFormat::Rgb8LineOrder, 1000003},
                        {"colour, one piece past the end", wire::kCompositionColor, PixelFormat::Rgb8LineOrder,
                         6u << 20}};
  uint64_t seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageSpec sheet = SmallSheet(++seed);
    const std::vector<uint8_t> want = Expected(sheet, c.format);
    std::vector<uint8_t> stream(want.size());
    for (size_t row = 0; row < want.size() / kPx300; ++row) {
      for (uint32_t i = 0; i < kPx300; ++i) stream[row * kPx300 + i] = want[row * kPx300 + kPx300 - 1 - i];
    }
    device().LoadSheet({.front = sheet, .back = {}});
    Start({.composition = c.composition, .maximumDocuments = 1});
    uint32_t residue = 0;
    EXPECT_EQ(ReadPage(c.piece, &residue), stream);
    EXPECT_EQ(residue, c.piece - stream.size() % c.piece);
  }
}

TEST_F(SimulatorScanningTest, ScriptedFaultsAnswerTheirSenses) {
  for (int i = 0; i < 4; ++i) device().LoadSheet({.front = SmallSheet(12), .back = {}});
  device().SetScanScript({.jamPage = 2, .jamAfterBytes = 10000});
  Start({});
  uint32_t residue = 0;
  ReadPage(0x10000, &residue);
  EXPECT_EQ(In(port(), ReadCdb(0x00, 0, 8192), 8192).status, kStiStatusGood);
  ASSERT_EQ(In(port(), ReadCdb(0x00, 0, 8192), 8192).status, kStiStatusError);
  EXPECT_EQ(Sense(port()).Code(), 0x8000) << "paper jam";

  device().SetScanScript({.doubleFeedPage = 1, .neverReadyAfterPage = 0});
  Start({});
  ASSERT_EQ(In(port(), ReadCdb(0x00, 0, 8192), 8192).status, kStiStatusError);
  EXPECT_EQ(Sense(port()).Code(), 0x8101) << "double feed";

  device().LoadSheet({.front = SmallSheet(12), .back = {}});
  device().SetScanScript({.neverReadyAfterPage = 1});
  Start({});
  EXPECT_EQ(In(port(), ReadCdb(0x9C, 0, 1), 1).data.at(0), 1) << "ready before the first page";
  ReadPage(0x10000, &residue);
  EXPECT_EQ(In(port(), ReadCdb(0x9C, 0, 1), 1).data.at(0), 0);
}

// The drop-out page chooses the lamps of each side's reading: a drop-out colour lights that
// colour's lamp alone, so gray reads the sheet's level of that colour; an emphasis colour lights
// the two others, so gray reads the mean of theirs; none lights all three (the luma). A colour
// reading under fewer lamps gives that gray in all three planes.
TEST_F(SimulatorScanningTest, DropOutAndEmphasisColoursChooseTheLampsOfEachSide) {
  constexpr m470sim::pages::Rgb kPaper{200, 120, 40};
  auto sheet = [&](uint64_t seed) {
    PageSpec spec = SmallSheet(seed);
    spec.document.kind = m470sim::pages::DocumentKind::Blank;
    spec.document.paper = kPaper;
    spec.document.specks = 0;
    return spec;
  };
  // The mean level of a side about the sheet's middle (15 mm across, 11 mm down), of one plane.
  auto middle = [](const std::vector<uint8_t>& raw, uint32_t sync, uint32_t planes, uint32_t plane, uint32_t bits,
                   bool duplex, bool back) {
    const uint32_t x = 15 * 300 * 10 / 254, y = 11 * 300 * 10 / 254;
    double sum = 0;
    uint32_t n = 0;
    for (uint32_t line = y - 10; line < y + 10; ++line) {
      const uint8_t* at = raw.data() + (size_t{line} * planes + plane) * sync;
      for (uint32_t i = x - 10; i < x + 10; ++i, ++n) {
        // The front is read mirrored, the back not; two sides alternate sample by sample.
        const uint32_t sample = duplex ? 2 * (back ? i : kPx300 - 1 - i) + (back ? 1 : 0) : kPx300 - 1 - i;
        if (bits == 8) {
          sum += at[sample];
        } else {
          const uint8_t* g = at + (sample / 2) * 3;
          sum += sample % 2 == 0 ? g[0] | (g[1] & 0x0F) << 8 : (g[1] >> 4) | g[2] << 4;
        }
      }
    }
    return sum / n;
  };
  struct Case {
    const char* what;
    wire::DropOutColors colors;
    double front, back;  // 8-bit gray levels
  };
  const Case cases[] = {
      {"none", {}, 135, 135},
      {"front drops red", {.frontDropOut = 1}, 200, 135},
      {"front drops green, back blue", {.frontDropOut = 2, .backDropOut = 3}, 120, 40},
      {"front emphasises red, back green", {.frontEmphasis = 1, .backEmphasis = 2}, 80, 120},
      {"back emphasises blue", {.backEmphasis = 3}, 135, 160},
      {"a drop-out colour wins over an emphasis", {.frontDropOut = 1, .frontEmphasis = 1}, 200, 135},
  };
  uint64_t seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device().LoadSheet({.front = sheet(seed), .back = sheet(seed + 1)});
    seed += 2;
    Start({.scanSide = 2, .colors = c.colors}, {0, 1});
    uint32_t residue = 0;
    const std::vector<uint8_t> raw = ReadPage(0x10000, &residue);
    EXPECT_NEAR(middle(raw, 2 * kPx300, 1, 0, 8, true, false), c.front, 3);
    EXPECT_NEAR(middle(raw, 2 * kPx300, 1, 0, 8, true, true), c.back, 3);
  }

  // 12-bit colour with green dropped: every plane reads the green level.
  device().LoadSheet({.front = sheet(seed), .back = {}});
  Start({.composition = wire::kCompositionColor, .bits = 12, .colors = {.frontDropOut = 2}});
  uint32_t residue = 0;
  const std::vector<uint8_t> raw = ReadPage(0x10000, &residue);
  const uint32_t sync = m470sim::scan::PlaneLineBytes(kPx300, 12, false);
  for (uint32_t plane = 0; plane < 3; ++plane) {
    EXPECT_NEAR(middle(raw, sync, 3, plane, 12, false, false), 120 * 4095 / 255.0, 3 * 16) << "plane " << plane;
  }
}

}  // namespace
