// Messages that carry image pieces and result pages through the queues: who deletes a piece, and
// what the trace log shows of each message as it changes hands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/process/Queue.h"
#include "virtualscan/raster/ImageRaster.h"

namespace {

using platform::INFINITE;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A piece that counts its destruction.
class CountedPiece : public COxaImageRaster {
 public:
  explicit CountedPiece(int* deleted) : m_Deleted(deleted) {
    VSImageInfo info = EmptyImageInfo();
    info.Width = 4960;
    info.Height = 100;
    info.Bps = 8;
    info.Spp = 1;
    info.XRes = info.YRes = 600;
    EXPECT_TRUE(CreateImageEx(info));
  }
  ~CountedPiece() override { ++*m_Deleted; }

 private:
  int* m_Deleted;
};

OxaMsgPtr ImageMsg(int* deleted) {
  return std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, std::make_unique<CountedPiece>(deleted));
}

TEST(ImageMessage, APieceIsDeletedOnceWhereverItsMessageEnds) {
  int deleted = 0;
  {
    COxaMsgQueue queue(COxaQueue::kScanImageCapacity);
    OxaMsgPtr msg = ImageMsg(&deleted);
    ASSERT_TRUE(queue.Push(msg, 0));
  }
  EXPECT_EQ(deleted, 1);  // with the queue that still held it

  COxaMsgNullQueue sink;
  OxaMsgPtr swallowed = ImageMsg(&deleted);
  ASSERT_TRUE(sink.Push(swallowed, INFINITE));
  EXPECT_EQ(deleted, 2);

  // Taken out of its message, the piece lives on with the taker.
  COxaImgMsg msg(OXA_MSG_IMAGE, std::make_unique<CountedPiece>(&deleted));
  std::unique_ptr<COxaImageRaster> piece = msg.Release();
  EXPECT_EQ(msg.Get(), nullptr);
  EXPECT_EQ(deleted, 2);
  piece.reset();
  EXPECT_EQ(deleted, 3);

  COxaImgMsg start(OXA_MSG_IMAGE_START);
  EXPECT_EQ(start.Get(), nullptr);
  start.Reset(std::make_unique<CountedPiece>(&deleted));
  start.Reset(nullptr);
  EXPECT_EQ(deleted, 4);
}

class MessageTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    COxaLog::Release();
    ASSERT_TRUE(COxaLog::GetInstance()->Open("OxaVSBrisko.log"));
  }
  void TearDown() override { COxaLog::Release(); }

  // The texts of the log's lines, without their prefixes and with every message address as "@";
  // the lines the rasters write of themselves are left out.
  std::vector<std::string> Texts() const {
    std::ifstream in(platform::folders::TempDir() / "OxaVSBrisko.log", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> texts;
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find("\r\n", at);
      if (end == std::string::npos) break;
      std::string text = all.substr(at + 46, end - at - 46);
      if (const size_t open = text.find("(pMsg=0x"); open != std::string::npos) {
        text.replace(open, text.find(')', open) - open + 1, "@");
      }
      if (!text.starts_with("COxaImageRaster::")) texts.push_back(text);
      at = end + 2;
    }
    return texts;
  }

  m470test::TestSysroot m_Sysroot;
};

TEST_F(MessageTrace, EveryTransferIsTracedWithWhatTheMessageCarries) {
  int deleted = 0;
  COxaMsgQueue queue(COxaQueue::kEditedImageCapacity);
  OxaMsgPtr image = ImageMsg(&deleted);
  ASSERT_TRUE(queue.Push(image, 0));

  auto size = std::make_unique<COxaReadData>();
  size->SetSize(COxaReadData::kSizePageSize);
  size->SetDataContent(ReadDataField::ULX, 0x10);
  size->SetDataContent(ReadDataField::ULY, 0x20);
  size->SetDataContent(ReadDataField::Width, 0x1340);
  size->SetDataContent(ReadDataField::Length, 0x1B68);
  OxaMsgPtr result = std::make_unique<COxaTagPtrMsg<COxaReadData>>(OXA_AUTO_SIZE_RESULT, std::move(size));
  ASSERT_TRUE(queue.Push(result, 0));

  // A result page too short for its fields shows them as 0 and is not read past.
  auto cut = std::make_unique<COxaReadData>();
  cut->SetSize(2);
  OxaMsgPtr shortResult = std::make_unique<COxaTagPtrMsg<COxaReadData>>(OXA_MARGIN_RESULT, std::move(cut));
  ASSERT_TRUE(queue.Push(shortResult, 0));

  auto error = MakeUnknownErrorMsg();
  OxaMsgPtr errorMsg = std::move(error);
  ASSERT_TRUE(queue.Push(errorMsg, 0));
  OxaMsgPtr abort = std::make_unique<COxaMsg>(OXA_MSG_ABORT);
  ASSERT_TRUE(queue.Push(abort, 0));

  OxaMsgPtr msg;
  ASSERT_TRUE(queue.Pop(msg, 0));  // the abort, first
  msg.reset();

  // A refused push is not traced.
  COxaMsgQueue full(1);
  OxaMsgPtr first = std::make_unique<COxaMsg>(OXA_MSG_BATCH_START);
  ASSERT_TRUE(full.Push(first, 0));
  OxaMsgPtr refused = std::make_unique<COxaMsg>(OXA_MSG_BATCH_DONE);
  EXPECT_FALSE(full.Push(refused, 0));

  EXPECT_THAT(Texts(), ElementsAre("Push,@OXA_MSG_IMAGE w=4960,h=100,dpi=600",
                                   "Push,@OXA_MSG_TAG_POINTER tagID :OXA_AUTO_SIZE_RESULT ulx=0x10, uly=0x20, "
                                   "w=0x1340, len=0x1b68",
                                   "Push,@OXA_MSG_TAG_POINTER tagID :OXA_MARGIN_RESULT left=0x0, top=0x0, right=0x0, "
                                   "bottom=0x0",
                                   "Push,@OXA_MSG_ERROR",
                                   "Error Sense Data   F0 00 07 00 00 00 00 06 00 00 00 00 01 00 ",
                                   "PushTop,@OXA_MSG_ABORT", "Pop,@OXA_MSG_ABORT", "Push,@OXA_MSG_BATCH_START"));
}

TEST_F(MessageTrace, PageCreditReturnIsTraced) {
  auto pages = platform::Semaphore::Create(0, 1);
  { COxaSemaphoreMsg credit(pages); }
  EXPECT_THAT(Texts(), ElementsAre("ScanPage close handle end(semaphore)"));
}

}  // namespace
