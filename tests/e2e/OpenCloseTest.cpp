// Opening and closing instances through DivOrod: the instance block, the caller's link record,
// what a failed open and a close leave behind, and handles that are not open instances.
#include <gtest/gtest.h>

#include "framework/entry/SDKInstanceBlock.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/support/TestSysroot.h"

namespace {

// Calls the driver's entry function directly and follows an instance from open to close. SetUp
// loads the driver from a staged tree and keeps the DivOrod pointer, which is of use only until
// TearDown unloads it. An open gets a link record with a null instance and fills in the block,
// which the caller then passes as first argument of later messages. Counts of instances and live
// allocations, compared with those before the open, show what a close or a failed open leaves
// behind.
class OpenClose : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    m_Root.InstallStage();
    ASSERT_EQ(m_Host.Load(), 0) << m_Host.LastError();
    m_DivOrod = m_Host.DivOrod();
  }
  void TearDown() override {
    m_Host.Unload();
    Dv1HostReset();
  }

  m470test::TestSysroot m_Root;
  isis::IsisHost m_Host;
  IsisMessageFunc m_DivOrod = nullptr;
};

TEST_F(OpenClose, TheBlockAndTheCallersRecord) {
  const int32_t liveBefore = Dv1HostLiveAllocations();
  // 0x1111 and 0x3333 are marks: finding them in the block's own link shows that the record was
  // copied, with only the instance replaced by the block's address.
  SDKPipeLink caller{&Dv1ModuleMessage, 0x1111, nullptr, 0x3333};
  ASSERT_EQ(m_DivOrod(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&caller)), 0);
  ASSERT_NE(caller.instance, nullptr);
  auto* block = static_cast<SDKInstanceBlock*>(caller.instance);

  EXPECT_EQ(block->link.messageFunc, &Dv1ModuleMessage);
  EXPECT_EQ(block->link.reserved1, 0x1111);
  EXPECT_EQ(block->link.instance, block);
  EXPECT_EQ(block->link.reserved3, 0x3333);
  // Checked against the literal and against sizeof, so a field that changes the struct's size
  // fails here even if the driver fills in the new size.
  EXPECT_EQ(block->size, 568);
  EXPECT_EQ(block->size, sizeof(SDKInstanceBlock));
  EXPECT_EQ(block->state, 0);
  EXPECT_NE(block->driver, nullptr);
  EXPECT_EQ(block->memoryHandle, block);
  for (uint8_t byte : block->runtimeArea1) EXPECT_EQ(byte, 0);
  for (uint8_t byte : block->runtimeArea2) EXPECT_EQ(byte, 0);
  EXPECT_EQ(Dv1HostInstanceCount(), 1);
  EXPECT_EQ(Dv1HostLiveAllocations(), liveBefore + 1);

  // The close ends the block's life; nothing may read through block after it.
  EXPECT_EQ(m_DivOrod(block, ZIZ_DRV_EDRIVER, 0, 0), 0);
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), liveBefore);
}

TEST_F(OpenClose, StartedInstancesCloseAsCleanly) {
  const int32_t liveBefore = Dv1HostLiveAllocations();
  // Three rounds on one loaded driver, so anything a started instance leaves behind adds up in the
  // counts below.
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(m_Host.Open(), 0);
    ASSERT_GE(m_Host.Send(ZIZ_DRV_SDRIVER), 0);
    EXPECT_EQ(m_Host.Close(), 0);
  }
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), liveBefore);
}

TEST_F(OpenClose, NoMemoryForTheBlock) {
  const int32_t liveBefore = Dv1HostLiveAllocations();
  // Set after the baseline and directly before the open, so that the open is what meets the
  // failure. It is used up there, as the later open succeeds.
  Dv1HostFailAllocations(1);
  SDKPipeLink caller{&Dv1ModuleMessage, 0, nullptr, 0};
  EXPECT_EQ(m_DivOrod(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&caller)), ZIZ_ERR_NOMEM);
  EXPECT_EQ(caller.instance, nullptr);
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
  EXPECT_EQ(Dv1HostLiveAllocations(), liveBefore);
  // The next open works.
  EXPECT_GE(m_Host.Open(), 0);
  EXPECT_EQ(m_Host.Close(), 0);
}

TEST_F(OpenClose, HandlesThatAreNoOpenInstance) {
  // A null instance is answered with 0, even for a close; only an open without a link record is an
  // error.
  EXPECT_EQ(m_DivOrod(nullptr, ZIZ_DRV_NDRIVER, 0, 0), ERR_BAD_ARGUMENT);  // no link record
  EXPECT_EQ(m_DivOrod(nullptr, ZIZ_TAG_GET_LONG, 0, 0), 0);                // no instance
  EXPECT_EQ(m_DivOrod(nullptr, ZIZ_DRV_EDRIVER, 0, 0), 0);
  // 200 values of 4 bytes make 800, more than the block's 568, so a check of any field in the
  // supposed block stays inside the array.
  int32_t notABlock[200] = {};
  EXPECT_EQ(m_DivOrod(notABlock, ZIZ_DRV_SDRIVER, 0, 0), ERR_BAD_ARGUMENT);

  SDKPipeLink caller{&Dv1ModuleMessage, 0, nullptr, 0};
  ASSERT_EQ(m_DivOrod(nullptr, ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&caller)), 0);
  // Kept as a bare address, never read through here. Closing it a second time is an error, while
  // closing a null instance is not.
  void* closed = caller.instance;
  ASSERT_EQ(m_DivOrod(closed, ZIZ_DRV_EDRIVER, 0, 0), 0);
  EXPECT_EQ(m_DivOrod(closed, ZIZ_DRV_SDRIVER, 0, 0), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m_DivOrod(closed, ZIZ_DRV_EDRIVER, 0, 0), ERR_BAD_ARGUMENT);
}

TEST_F(OpenClose, TheMessageIdIsTheLowHalf) {
  SDKPipeLink caller{&Dv1ModuleMessage, 0, nullptr, 0};
  // Other bits in the upper half must change nothing, for the open here and the close below.
  ASSERT_EQ(m_DivOrod(nullptr, 0xABCD0000u | ZIZ_DRV_NDRIVER, 0, reinterpret_cast<intptr_t>(&caller)), 0);
  ASSERT_NE(caller.instance, nullptr);
  EXPECT_EQ(m_DivOrod(caller.instance, 0x12340000u | ZIZ_DRV_EDRIVER, 0, 0), 0);
  EXPECT_EQ(Dv1HostInstanceCount(), 0);
}

}  // namespace
