// The pipeline's two stages on queues of their own: the driver-side stage answering READ from the
// edited pages (a page's end, the batch's end, errors, result pages) and the edit stage waiting for
// the device's measurements no further than its page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "virtualscan/VsError.h"
#include "virtualscan/filter/OxaFilter.h"
#include "virtualscan/pipeline/DriverProcess.h"
#include "virtualscan/pipeline/EditImageProcess.h"
#include "wire/ScanSettingsPages.h"

namespace {

using ::testing::ElementsAre;

COxaDefineScanModeData Page(const std::array<uint8_t, wire::kScanModePageSize>& bytes) {
  COxaDefineScanModeData page;
  page.Copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return page;
}

std::unique_ptr<COxaImageRaster> Piece(uint32_t width, uint32_t height, uint8_t fill) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = height;
  info.Sync = width;
  info.Bps = 8;
  info.Spp = 1;
  info.XRes = info.YRes = 300;
  auto raster = std::make_unique<COxaImageRaster>();
  EXPECT_TRUE(raster->CreateImageEx(info));
  std::fill_n(raster->GetBuffer(), raster->GetSize(), fill);
  return raster;
}

std::unique_ptr<COxaReadData> ResultPage(uint32_t size) {
  auto page = std::make_unique<COxaReadData>();
  page->SetSize(size);
  return page;
}

void Push(COxaQueue& queue, OxaMsgPtr msg) { ASSERT_TRUE(queue.Push(msg, 0)); }

class DriverStageTest : public ::testing::Test {
 protected:
  DriverStageTest() : m_Edited(COxaQueue::kEditedImageCapacity), m_Stage(m_Setting, m_Scanner, m_Edited, nullptr) {
    m_Setting.ReadControl(DRIVER) = Page(wire::EncodeScanMode({.batch = true}));
    m_Setting.AddOn(DRIVER) = Page(wire::MakeScanModePage(wire::kScanModePageAddOn));
    const uint8_t units[12] = {0, 0, 0, 0, 0x03, 6, 0, 0, 1200 >> 8, 1200 & 0xFF, 0, 0};
    m_Setting.m_ModeSelect.Copy(units, sizeof units);
    m_Stage.Reset();
  }
  void QueuePage(uint32_t bytes) {
    Push(m_Edited, std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START));
    Push(m_Edited, std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, Piece(bytes / 10, 10, 0x5A)));
    Push(m_Edited, std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE));
  }
  uint32_t Residue() { return m_Scanner.GetSensePage(DRIVER).GetDataContent(SenseField::Information); }

  m470test::TestSysroot m_Sysroot;
  COxaSetting m_Setting;
  COxaVSBase m_Scanner;
  COxaMsgQueue m_Edited;
  COxaBriskoDriverProcess m_Stage;
};

TEST_F(DriverStageTest, APageOfTenThousandBytesInReadsOf4096EndsWithItsResidue) {
  QueuePage(10000);
  Push(m_Edited, std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE));
  std::vector<uint8_t> data(4096);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 4096), 0);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 4096), 0);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 4096), kVsSenseForDriver);
  EXPECT_TRUE(m_Scanner.GetSensePage(DRIVER).IsILISet());
  EXPECT_EQ(Residue(), 2288u) << "1,808 bytes delivered of 4,096";
  EXPECT_EQ(data[1807], 0x5A);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 4096), kVsSenseForDriver) << "after the batch's last page";
  EXPECT_TRUE(m_Scanner.GetSensePage(DRIVER).IsSense(5, 0x2C00));
}

TEST_F(DriverStageTest, AReadOfExactlyThePageIsFollowedByAnEmptyOne) {
  QueuePage(8190);
  std::vector<uint8_t> data(8190);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 8190), 0);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 4096), kVsSenseForDriver);
  EXPECT_EQ(Residue(), 4096u) << "nothing delivered: the whole length is the residue";
}

TEST_F(DriverStageTest, AnErrorOfThePipelineReachesTheNextRead) {
  Push(m_Edited, std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START));
  auto error = std::make_unique<COxaErrorMsg>();
  error->GetSense().SetDataContent(SenseField::SenseKey, 3);
  error->GetSense().SetDataContent(SenseField::ASC, 0x80);
  Push(m_Edited, std::move(error));
  std::vector<uint8_t> data(4096);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 4096), kVsSenseForDriver);
  EXPECT_TRUE(m_Scanner.GetSensePage(DRIVER).IsSense(3, 0x8000)) << "the device's jam";
}

TEST_F(DriverStageTest, ResultReadsWithoutTheirFeatureAnswerZerosWithoutWaiting) {
  std::array<uint8_t, 16> page;
  page.fill(0xEE);
  EXPECT_EQ(m_Stage.ReadAutoSize(page.data(), page.size()), 0);
  EXPECT_THAT(page, ::testing::Each(0));
  page.fill(0xEE);
  EXPECT_EQ(m_Stage.ReadPaperSize(page.data(), page.size()), 0);
  EXPECT_THAT(page, ::testing::Each(0));
  EXPECT_EQ(m_Edited.GetCount(), 0u);
  const uint8_t front = 0;
  EXPECT_EQ(m_Stage.Discard(&front, 1), kVsInvalid) << "no raw page kept to drop";
}

TEST_F(DriverStageTest, AbandoningDrainsToTheBatchsOwnEndAlsoAfterAnError) {
  QueuePage(4000);
  Push(m_Edited, MakeUnknownErrorMsg());
  QueuePage(4000);
  Push(m_Edited, std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE));
  std::vector<uint8_t> data(8192);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 8192), kVsSenseForDriver);
  EXPECT_EQ(m_Stage.ReadImage(data.data(), 8192), kVsSenseForDriver);  // the error ends the pages
  m_Stage.Abort();
  EXPECT_EQ(m_Edited.GetCount(), 0u) << "nothing of this batch is left for the next";
}

// Byte i of a side in the hand-off tests: a sequence that does not repeat every 256 bytes, so a
// byte out of place, lost or given twice shows.
uint8_t SideByte(uint32_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 24); }

// Lines [first, first + height) of a side of `width` 8-bit pixels.
std::unique_ptr<COxaImageRaster> SidePiece(uint32_t width, uint32_t height, uint32_t first) {
  auto raster = Piece(width, height, 0);
  uint8_t* bytes = raster->GetBuffer();
  for (uint32_t i = 0; i < width * height; ++i) bytes[i] = SideByte(first * width + i);
  return raster;
}

// How the edit stage hands a side over: each inner list is one piece, and a piece of several
// heights is a side it assembled in a list of its own before handing it on whole.
struct HandOffCase {
  const char* name;
  uint32_t width;
  std::vector<std::vector<uint32_t>> pieces;  // lines
};

class DriverStageHandOffTest : public DriverStageTest, public ::testing::WithParamInterface<HandOffCase> {
 protected:
  // The side's pieces queued as the edit stage queues them, the batch's end behind; its bytes.
  uint32_t QueueSide(const HandOffCase& c) {
    Push(m_Edited, std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START));
    uint32_t line = 0;
    for (const std::vector<uint32_t>& heights : c.pieces) {
      std::unique_ptr<COxaImageRaster> piece;
      if (heights.size() == 1) {
        piece = SidePiece(c.width, heights[0], line);
        line += heights[0];
      } else {
        piece = std::make_unique<COxaImageRaster>();
        EXPECT_TRUE(piece->SetType(rst::LISTBUFFER));
        for (uint32_t height : heights) {
          std::unique_ptr<COxaImageRaster> part = SidePiece(c.width, height, line);
          EXPECT_TRUE(piece->PutContent(part));
          line += height;
        }
      }
      Push(m_Edited, std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, std::move(piece)));
    }
    Push(m_Edited, std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE));
    Push(m_Edited, std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE));
    return line * c.width;
  }
};

// Request sizes that end reads on every boundary between pieces and parts (a read as long as the
// bytes before it), one byte either side of them, and the whole side and more.
std::vector<uint32_t> RequestSizes(const HandOffCase& c) {
  std::vector<uint32_t> sizes = {1, 7, c.width};
  uint32_t at = 0;
  for (const std::vector<uint32_t>& heights : c.pieces) {
    for (uint32_t height : heights) {
      at += height * c.width;
      sizes.insert(sizes.end(), {at - 1, at, at + 1});
    }
  }
  return sizes;
}

// Each READ of N bytes gets exactly the side's next N bytes; the last one, short of them, gets
// what is left and reports the rest as its residue, and the side never gives a byte twice.
TEST_P(DriverStageHandOffTest, ReadsOfAnySizeGiveTheSideInOrderAndEndWithItsResidue) {
  const HandOffCase& c = GetParam();
  for (uint32_t request : RequestSizes(c)) {
    SCOPED_TRACE(request);
    m_Stage.Reset();
    const uint32_t total = QueueSide(c);
    std::vector<uint8_t> side;
    std::vector<uint8_t> data(request);
    for (;;) {
      std::fill(data.begin(), data.end(), 0);
      const int32_t answer = m_Stage.ReadImage(data.data(), request);
      if (answer == 0) {
        side.insert(side.end(), data.begin(), data.end());
        ASSERT_LE(side.size(), total) << "more bytes than the side has";
        continue;
      }
      ASSERT_EQ(answer, kVsSenseForDriver);
      ASSERT_TRUE(m_Scanner.GetSensePage(DRIVER).IsILISet());
      const uint32_t residue = Residue();
      ASSERT_LE(residue, request);
      side.insert(side.end(), data.begin(), data.begin() + (request - residue));
      break;
    }
    ASSERT_EQ(side.size(), total);
    for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(side[i], SideByte(i)) << "byte " << i;
    // The batch's end, queued behind the side, is all that is left.
    EXPECT_EQ(m_Stage.ReadImage(data.data(), request), kVsSenseForDriver);
    EXPECT_TRUE(m_Scanner.GetSensePage(DRIVER).IsSense(5, 0x2C00));
    EXPECT_EQ(m_Edited.GetCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, DriverStageHandOffTest,
    ::testing::Values(HandOffCase{"OnePiece", 40, {{25}}},
                      HandOffCase{"PiecesWithAShortLastOne", 40, {{25}, {25}, {3}}},
                      HandOffCase{"OneAssembledSide", 40, {{10, 25, 1, 14}}},
                      HandOffCase{"PiecesAndAssembledSides", 24, {{9}, {10, 5}, {1}, {7, 7, 2}}}),
    [](const ::testing::TestParamInfo<HandOffCase>& info) { return std::string(info.param.name); });

// A filter that passes pieces unchanged and reports a fixed size, to watch the edit stage's order.
class FixedSizeFilter : public COxaFilter {
 public:
  explicit FixedSizeFilter(COxaSetting* setting) : COxaFilter(setting) {}
  bool SpecialFilter(COxaImageRaster&, COxaImageRaster&, VSImageStatus) override { return true; }
  bool SpecialFilter(COxaImageRaster&, VSImageStatus, VSSide) override { return true; }
  bool NormalFilter(COxaImageRaster&, VSImageStatus, VSSide) override { return true; }
  void SetPaperSizeResult(uint32_t, uint32_t, int32_t, uint32_t) override {}
  void SetMarginResult(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
  bool GetAutoSizeResult(int32_t& x, int32_t& y, int32_t& width, int32_t& length, uint32_t) override {
    x = 11, y = 22, width = 3000, length = 4000;
    return true;
  }
};

class EditStageTest : public ::testing::Test {
 protected:
  EditStageTest() : m_Scan(COxaQueue::kScanImageCapacity), m_Edited(COxaQueue::kEditedImageCapacity) {}
  void Queue(OxaMsgPtr msg) { Push(m_Scan, std::move(msg)); }
  void QueueResult(uint32_t tag) {
    Queue(std::make_unique<COxaTagPtrMsg<COxaReadData>>(tag, ResultPage(16)));
  }
  // What the stage passed on: ids, and tag ids for tag messages.
  std::vector<uint32_t> Output() {
    std::vector<uint32_t> ids;
    while (m_Edited.GetCount() != 0) {
      OxaMsgPtr msg;
      if (!m_Edited.Pop(msg, 0)) break;
      const uint32_t id = msg->GetID();
      ids.push_back(id == OXA_MSG_TAG_POINTER ? 100 + static_cast<COxaTagMsg*>(msg.get())->GetTagID() : id);
      if (id == OXA_MSG_TAG_POINTER && static_cast<COxaTagMsg*>(msg.get())->GetTagID() == OXA_AUTO_SIZE_RESULT) {
        m_AutoSize = *static_cast<COxaTagPtrMsg<COxaReadData>*>(msg.get())->Get();
      }
    }
    return ids;
  }
  void Run() {
    COxaEditImageProcess stage(m_Scan, m_Edited);
    stage.ExecuteProcess();
  }

  m470test::TestSysroot m_Sysroot;
  COxaSetting m_Setting;
  COxaMsgQueue m_Scan, m_Edited;
  COxaReadData m_AutoSize;
};

constexpr uint32_t kAutoSize = 100 + OXA_AUTO_SIZE_RESULT;
constexpr uint32_t kMargin = 100 + OXA_MARGIN_RESULT;
constexpr uint32_t kPaper = 100 + OXA_PAPER_SIZE_RESULT;

TEST_F(EditStageTest, TheSizeWaitsForThePagesMeasurementsAndIsRewritten) {
  Queue(std::make_unique<COxaTagPtrMsg<COxaFilter>>(OXA_FILTER_OBJECT, std::make_unique<FixedSizeFilter>(&m_Setting)));
  Queue(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START));
  Queue(std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE));
  QueueResult(OXA_AUTO_SIZE_RESULT);
  QueueResult(OXA_MARGIN_RESULT);
  QueueResult(OXA_PAPER_SIZE_RESULT);
  Queue(std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE));
  Run();
  EXPECT_THAT(Output(), ElementsAre(OXA_MSG_IMAGE_START, OXA_MSG_IMAGE_DONE, kMargin, kPaper, kAutoSize,
                                    OXA_MSG_BATCH_DONE));
  EXPECT_EQ(m_AutoSize.GetDataContent(ReadDataField::Width), 3000u) << "the filter's size";
}

TEST_F(EditStageTest, AMissingPaperSizeHoldsTheSizeNoLongerThanItsPage) {
  Queue(std::make_unique<COxaTagPtrMsg<COxaFilter>>(OXA_FILTER_OBJECT, std::make_unique<FixedSizeFilter>(&m_Setting)));
  Queue(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START));
  Queue(std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE));
  QueueResult(OXA_AUTO_SIZE_RESULT);
  QueueResult(OXA_MARGIN_RESULT);
  // The device never told the paper size: the next page follows.
  Queue(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE_START));
  Queue(std::make_unique<COxaMsg>(OXA_MSG_IMAGE_DONE));
  Queue(std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE));
  Run();
  EXPECT_THAT(Output(), ElementsAre(OXA_MSG_IMAGE_START, OXA_MSG_IMAGE_DONE, kMargin, kAutoSize, OXA_MSG_IMAGE_START,
                                    OXA_MSG_IMAGE_DONE, OXA_MSG_BATCH_DONE))
      << "the size goes on with the device's values, before the next page and never after the batch's end";
  EXPECT_EQ(m_AutoSize.GetDataContent(ReadDataField::Width), 0u);
}

}  // namespace
