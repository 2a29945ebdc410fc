// The pipeline's two stages on queues of their own: the driver-side stage answering READ from the
// edited pages (a page's end, the batch's end, errors, result pages) and the edit stage waiting for
// the device's measurements no further than its page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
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
