// The common driver's queue hand-off: a producer that stops when its consumer is gone, tag items
// forwarded by thread, and the flush at the end of a connection.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "driver/core/OxaDriverC.h"
#include "driver/core/OxaMsgPointerC.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/ThrownCode.h"

namespace {

using m470test::ThrownCode;

// The using-declaration makes FilterThreadEnded callable from the tests, so a test can report the
// end of a filter thread from whichever thread it likes, or without having one.
class HandoffDriver final : public OxaDriverC {
 public:
  using OxaDriverC::FilterThreadEnded;
};

// The host state is reset on both sides of a test, so nothing carries over in either direction.
// Members are built in order: m_Root exists before m_Driver and is destroyed after it.
class QueueHandoff : public ::testing::Test {
 protected:
  void SetUp() override { Dv1HostReset(); }
  void TearDown() override { Dv1HostReset(); }

  // The items of a queue, as (type, error code) pairs.
  static std::vector<std::pair<int32_t, int32_t>> Drain(SDKQueueC& queue) {
    // IsEmpty is asked before each Get, so an empty queue gives an empty vector. Each item is
    // destroyed at the end of its pass and only its numbers survive; an item that is no error gets
    // 0 as its code.
    std::vector<std::pair<int32_t, int32_t>> out;
    while (!queue.IsEmpty()) {
      std::unique_ptr<SDKMsgC> item = queue.Get(1, {}, 0);
      const SDKMsgErrorC* error = SDKMsgAsError(item.get());
      out.emplace_back(item->GetType(), error ? error->GetCode() : 0);
    }
    return out;
  }

  m470test::TestSysroot m_Root;
  HandoffDriver m_Driver;
};

// PutBuffer takes the caller's unique_ptr by reference, and the pointer shows who owns the item
// afterwards: still set after the refusal, null once a queue has accepted it. The same item is
// therefore reused for the extra queue.
TEST_F(QueueHandoff, APutToTheScanQueueAfterItsConsumerWentIsRefusedAndTheItemStays) {
  struct Case {
    const char* what;
    void (*arrange)(HandoffDriver&);
  };
  const Case cases[] = {
      {"filter thread ended unexpectedly", [](HandoffDriver& d) { d.FilterThreadEnded(true); }},
      {"driver terminated", [](HandoffDriver& d) { d.SetDriverTerminated(true); }},
  };
  for (const Case& c : cases) {
    // A new driver for each row, since the state set by one arrangement would otherwise cause the
    // refusal expected from the next.
    HandoffDriver driver;
    c.arrange(driver);
    std::unique_ptr<SDKMsgC> item = std::make_unique<SDKMsgWindowDoneC>();
    EXPECT_EQ(ThrownCode([&] { driver.PutBuffer(&driver.ScanQueue(), item); }), ZIZ_ERR_CANCEL) << c.what;
    EXPECT_NE(item, nullptr) << c.what;  // still the caller's
    EXPECT_TRUE(driver.ScanQueue().IsEmpty()) << c.what;
    // Other queues still take items.
    driver.PutBuffer(&driver.ExtraQueue(), item);
    EXPECT_EQ(item, nullptr) << c.what;
    EXPECT_FALSE(driver.ExtraQueue().IsEmpty()) << c.what;
  }
}

// The return value of ForwardTagMessage carries the ownership: a non-null result is the untaken
// item, null means it went into a queue. The same call is made from an unregistered thread, the
// scan thread and the filter thread.
TEST_F(QueueHandoff, TagItemsAreForwardedByTheThreadTheyComeFrom) {
  // Neither the scan thread nor the filter thread: the caller keeps the item (and deletes it).
  std::unique_ptr<SDKMsgC> back = m_Driver.ForwardTagMessage(std::make_unique<SDKMsgTagLongC>(1730, 9));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(SDKMsgAsTagLong(back.get())->GetValue(), 9);
  EXPECT_TRUE(m_Driver.ScanQueue().IsEmpty());
  EXPECT_TRUE(m_Driver.ExtInfoQueue().IsEmpty());

  // The thread registers its own id, and the join comes before the queue is read. Clearing the id
  // matters because a finished thread's id may be reused: the next thread could otherwise pass for
  // the scan thread.
  std::thread([&] {
    m_Driver.SetScanThreadId(std::this_thread::get_id());
    EXPECT_EQ(m_Driver.ForwardTagMessage(std::make_unique<SDKMsgTagLongC>(1731, 5)), nullptr);
    m_Driver.SetScanThreadId({});
  }).join();
  std::unique_ptr<SDKMsgC> wrapped = m_Driver.ScanQueue().Get(1, {}, 0);
  ASSERT_NE(wrapped, nullptr);
  // On the scan queue the tag item travels inside an OxaMsgPointerC, so the tag is read through
  // Item(). The extra-info queue below holds the tag item itself, as its type shows.
  const auto* pointer = dynamic_cast<const OxaMsgPointerC*>(wrapped.get());
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(SDKMsgAsTagLong(pointer->Item())->GetTag(), 1731);

  std::thread([&] {
    m_Driver.SetFilterThread(std::this_thread::get_id());
    EXPECT_EQ(m_Driver.ForwardTagMessage(std::make_unique<SDKMsgTagLongC>(1732, 6)), nullptr);
    m_Driver.FilterThreadEnded(false);
  }).join();
  EXPECT_EQ(Drain(m_Driver.ExtInfoQueue()), (std::vector<std::pair<int32_t, int32_t>>{{SDK_MSG_TAG_LONG, 0}}));
}

// Of the items queued before and during the wait, the window start does not survive, while the
// error keeps its place and its code -4426. One SDK_MSG_SCAN_DONE follows it.
TEST_F(QueueHandoff, EndDriverScanWaitProcFlushesAndWaitsForTheFilterThread) {
  // Nothing to flush, no filter thread: nothing is put.
  m_Driver.EndDriverScanWaitProc();
  EXPECT_TRUE(m_Driver.ExtraQueue().IsEmpty());

  m_Driver.ExtraQueue().Put(std::make_unique<SDKMsgWindowStartC>(1));
  m_Driver.ExtraQueue().Put(std::make_unique<SDKMsgErrorC>(-4426));
  // An id is registered before the thread starts, so the wait finds a filter thread even if it
  // runs first. Here it is the test thread's own id; FilterThreadEnded, called by the other
  // thread, reports the end.
  m_Driver.SetFilterThread(std::this_thread::get_id());
  std::thread filter([&] {
    // The filter thread puts one more item before it ends.
    m_Driver.ExtraQueue().Put(std::make_unique<SDKMsgWindowDoneC>());
    m_Driver.FilterThreadEnded(false);
  });
  m_Driver.EndDriverScanWaitProc();
  filter.join();
  EXPECT_EQ(Drain(m_Driver.ExtraQueue()),
            (std::vector<std::pair<int32_t, int32_t>>{{SDK_MSG_ERROR, -4426}, {SDK_MSG_SCAN_DONE, 0}}));
}

TEST_F(QueueHandoff, TheItemDescriptionsOfTheTrace) {
  // Of the 24 bytes 00 to 17 hex, the text shows the first ten and the last ten; the dots stand
  // for the four between them, 0A to 0D.
  std::unique_ptr<SDKMsgDataVarC> data = SDKMsgDataVarC::Create(24);
  for (uint32_t i = 0; i < 24; ++i) data->GetData()[i] = static_cast<uint8_t>(i);
  data->SetSize(24);
  EXPECT_EQ(m_Driver.DescribeQueueItem(data.get()),
            "SDKMsgDataC(Size = 24) : 00 01 02 03 04 05 06 07 08 09 ... 0E 0F 10 11 12 13 14 15 16 17 ");
  SDKMsgWindowStartC start(1);
  EXPECT_EQ(m_Driver.DescribeQueueItem(&start), "SDKMsgWindowStartC(bStarted = TRUE)");
  EXPECT_EQ(m_Driver.DescribeQueueItem(nullptr), "(null)");
  // The wrapper owns its item and is described with the item's name in brackets.
  OxaMsgPointerC pointer(std::make_unique<SDKMsgNextPageC>());
  EXPECT_EQ(m_Driver.DescribeQueueItem(&pointer), "OxaMsgPointerC(SDKMsgNextPageC)");
  EXPECT_STREQ(m_Driver.QueueTraceName(&m_Driver.ScanQueue()), "pM->m_qScan.");
  EXPECT_STREQ(m_Driver.QueueTraceName(nullptr), "(null)");
}

}  // namespace
