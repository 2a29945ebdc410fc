// The filter framework and the sub-pipe's module: stages that pass items between queues on
// threads of their own, and the module that turns pipe messages into items of its own run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/scan/CFilter.h"
#include "framework/scan/SDKMiniModule.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/MessageBox.h"

namespace {

// Runs filter stages and the mini module over real queues and compares the items that come out.
// Each stage takes items from its input queue on a thread of its own and puts results into its
// output queue; the manager links source, first stage, second stage and final output. The stage
// tests put their items, join, and only then look at counters and output. The module tests call
// SDKMiniFilterProc directly, which turns a message into items for the queue bound to that
// instance by the start message. Types() empties the queue it reads, so a second look sees only
// newer items.
std::vector<int32_t> Types(SDKQueueC& queue) {
  std::vector<int32_t> types;
  while (!queue.IsEmpty()) types.push_back(queue.Get(1, {}, 0)->GetType());
  return types;
}

class CountingFilter final : public CFilter {
 public:
  // The join has to happen in this destructor: the thread calls OnData and writes data, and both
  // are gone by the time the base class destructor runs.
  ~CountingFilter() override { Join(); }
  int32_t OnData(std::unique_ptr<SDKMsgC> item) override {
    ++data;
    return PassOn(std::move(item));
  }
  // A plain int written by the stage's thread, so read it only after a join.
  int data = 0;
};

TEST(FilterStages, TheManagerChainsItsStagesAndEachEndsAtTheScansEnd) {
  SDKMaxByteQueueC source;
  // Without a byte limit the puts below do not depend on how fast the stages read.
  source.SetLimit(SDKMaxByteQueueC::kNoLimit);
  CFilterManager manager;
  manager.SetSource(&source);
  auto first = std::make_unique<CountingFilter>();
  auto second = std::make_unique<CountingFilter>();
  // AddFilter takes the ownership, so these pointers are kept for reading the counters while the
  // manager still exists.
  CountingFilter* a = first.get();
  CountingFilter* b = second.get();
  manager.AddFilter(std::move(first));
  manager.AddFilter(std::move(second));
  EXPECT_EQ(manager.Count(), 2);
  manager.Start();
  source.Put(std::make_unique<SDKMsgWindowStartC>(1));
  source.Put(SDKMsgDataVarC::Create(10));
  source.Put(std::make_unique<SDKMsgErrorC>(ZIZ_ERR_BATCHSEP));  // a separator goes on
  source.Put(std::make_unique<SDKMsgWindowDoneC>());
  source.Put(std::make_unique<SDKMsgScanDoneC>());
  manager.Join();
  EXPECT_EQ(a->data, 1);
  EXPECT_EQ(b->data, 1);
  EXPECT_EQ(Types(*manager.GetOutput()), (std::vector<int32_t>{SDK_MSG_WINDOW_START, SDK_MSG_DATA, SDK_MSG_ERROR,
                                                                 SDK_MSG_WINDOW_DONE, SDK_MSG_SCAN_DONE}));
}

TEST(FilterStages, ASecondStartKeepsTheRunningThread) {
  platform::ui::ResetMessageBoxScript();
  SDKMaxByteQueueC in, out;
  in.SetLimit(SDKMaxByteQueueC::kNoLimit);
  out.SetLimit(SDKMaxByteQueueC::kNoLimit);
  CountingFilter filter;
  filter.SetInput(&in);
  filter.SetOutput(&out);
  EXPECT_TRUE(filter.Start());
  EXPECT_FALSE(filter.Start());  // no second thread on the same queues
  in.Put(SDKMsgDataVarC::Create(4));
  in.Put(SDKMsgDataVarC::Create(4));
  in.Put(std::make_unique<SDKMsgScanDoneC>());
  filter.Join();
  // Both data items are counted by the one thread, and the end of the scan appears once in the
  // output.
  EXPECT_EQ(filter.data, 2);
  EXPECT_EQ(Types(out), (std::vector<int32_t>{SDK_MSG_DATA, SDK_MSG_DATA, SDK_MSG_SCAN_DONE}));
  platform::ui::ResetMessageBoxScript();
}

TEST(FilterStages, AStageThatThrowsStillEndsItsOutput) {
  class Failing final : public CFilter {
   public:
    // Joined here for the same reason as in CountingFilter: the thread calls this class's OnData.
    ~Failing() override { Join(); }
    int32_t OnData(std::unique_ptr<SDKMsgC>) override { throw static_cast<int>(ERR_BAD_ARGUMENT); }
  };
  SDKMaxByteQueueC in, out;
  in.SetLimit(SDKMaxByteQueueC::kNoLimit);
  out.SetLimit(SDKMaxByteQueueC::kNoLimit);
  Failing filter;
  filter.SetInput(&in);
  filter.SetOutput(&out);
  filter.Start();
  in.Put(std::make_unique<SDKMsgWindowStartC>(1));
  in.Put(SDKMsgDataVarC::Create(4));
  // No scan end was put into the input, so this join returns only because the exception ends the
  // stage.
  filter.Join();
  // The window start had already gone through; the data item is lost, and an error item takes its
  // place as the last one, so a reader of the output is not left waiting.
  ASSERT_EQ(Types(out), (std::vector<int32_t>{SDK_MSG_WINDOW_START, SDK_MSG_ERROR}));
}

// The addresses of the two ints serve as instance handles, and their values do not matter.
class MiniModule : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    m_Out[0].SetLimit(SDKMaxByteQueueC::kNoLimit);
    m_Out[1].SetLimit(SDKMaxByteQueueC::kNoLimit);
  }
  void TearDown() override {
    // The module keeps its state by instance address, so each one is forgotten before another test
    // can use the same address again.
    SDKMiniForget(&m_Instance[0]);
    SDKMiniForget(&m_Instance[1]);
    Dv1HostReset();
  }
  int m_Instance[2] = {};
  SDKMaxByteQueueC m_Out[2];
};

TEST_F(MiniModule, EachRunsModuleWritesIntoItsOwnQueue) {
  SDKMiniContext first{.output = &m_Out[0]};
  SDKMiniContext second{.output = &m_Out[1]};
  // Both instances are started before either makes an item, so the mixed calls below show that the
  // instance, and not the latest start, chooses the queue.
  SDKMiniFilterProc(&m_Instance[0], ZIZ_DRV_SDRIVER, 0, reinterpret_cast<intptr_t>(&first));
  SDKMiniFilterProc(&m_Instance[1], ZIZ_DRV_SDRIVER, 0, reinterpret_cast<intptr_t>(&second));
  SDKMiniFilterProc(&m_Instance[0], ZIZ_DRV_NZONE, 0, 0);
  SDKMiniFilterProc(&m_Instance[1], ZIZ_TAG_SET_LONG, 1730, 9);
  SDKMiniFilterProc(&m_Instance[0], kSDKMessageNextPage, 0, 0);
  EXPECT_EQ(Types(m_Out[0]), (std::vector<int32_t>{SDK_MSG_WINDOW_START, SDK_MSG_NEXTPAGE}));
  EXPECT_EQ(Types(m_Out[1]), (std::vector<int32_t>{SDK_MSG_TAG_LONG}));
  // A module without a context makes no items.
  int stranger = 0;
  SDKMiniFilterProc(&stranger, ZIZ_DRV_NZONE, 0, 0);
  // The two Types() calls above have emptied both queues, so an item made for the stranger would
  // be seen here.
  EXPECT_TRUE(m_Out[0].IsEmpty() && m_Out[1].IsEmpty());
}

TEST_F(MiniModule, DataOfAnyLengthIsCutIntoItemsOfAtMost4096Bytes) {
  SDKMiniContext context{.output = &m_Out[0]};
  SDKMiniFilterProc(&m_Instance[0], ZIZ_DRV_SDRIVER, 0, reinterpret_cast<intptr_t>(&context));
  // 10000 is 2 * 4096 + 1808, and 70000 is 17 * 4096 + 368. 65536 divides evenly into 16 pieces,
  // with no empty item after them, and the last two lengths do not fit into 16 bits.
  const struct {
    uint32_t length;
    std::vector<uint32_t> sizes;
  } cases[] = {
      {10000, {4096, 4096, 1808}},
      {65536, std::vector<uint32_t>(16, 4096)},
      {70000, [] {
         std::vector<uint32_t> sizes(17, 4096);
         sizes.push_back(368);
         return sizes;
       }()},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.length);
    // i * 13 alone repeats every 256 bytes, so all full pieces of 4096 would look alike. The i /
    // 251 term shifts the pattern from piece to piece, so swapped or repeated pieces fail the
    // comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
    SDKMiniFilterProc(&m_Instance[0], ZIZ_DRV_DATA, c.length, reinterpret_cast<intptr_t>(bytes.data()));
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> joined;
    while (!m_Out[0].IsEmpty()) {
      // The item owns its bytes and goes away at the end of the round, so they are copied into
      // joined first.
      std::unique_ptr<SDKMsgC> item = m_Out[0].Get(1, {}, 0);
      const SDKMsgDataBaseC* data = SDKMsgAsData(item.get());
      ASSERT_NE(data, nullptr);
      sizes.push_back(data->GetSize());
      joined.insert(joined.end(), data->GetData(), data->GetData() + data->GetSize());
    }
    EXPECT_EQ(sizes, c.sizes) << c.length;
    EXPECT_TRUE(joined == bytes) << c.length;
  }
  // A negative length is refused and makes no item.
  uint8_t byte = 0;
  EXPECT_LT(SDKMiniFilterProc(&m_Instance[0], ZIZ_DRV_DATA, -1, reinterpret_cast<intptr_t>(&byte)), 0);
  EXPECT_TRUE(m_Out[0].IsEmpty());
  // The driver's instance handle, answered without passing down.
  void* handle = nullptr;
  EXPECT_EQ(SDKMiniFilterProc(&m_Instance[0], ZIZ_DRV_MODULE_INSTANCE, 0, reinterpret_cast<intptr_t>(&handle)), 0);
  EXPECT_EQ(handle, &m_Instance[0]);
}

}  // namespace
