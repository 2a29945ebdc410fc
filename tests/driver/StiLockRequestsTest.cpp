// How often a batch read through the driver's entry (DivOrod), the driver loading the virtual
// scanner and the simulated device behind the transport, asks the driver's STI thread to lock or
// unlock the device: the batch holds the device from its start to its end, so its commands find it
// locked and the number of requests does not grow with the sheets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "tests/driver/EntryScanSession.h"

namespace {

constexpr int32_t kDuplex = 4;  // the scan type of both sides

class StiLockRequests : public ::testing::Test, public drivertest::EntryScanSession {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }

  // Every side until the feeder is empty, as the application reads it; the sides read.
  int ScanBatch() {
    int sides = 0;
    while (ReadNextPage() && ++sides <= 20) {
    }
    return sides;
  }
  // The requests one batch of these sheets asks of the thread.
  uint64_t RequestsOfABatch(int sheets) {
    Load("text,back=text,paper=a6,sheets=" + std::to_string(sheets));
    const uint64_t before = Driver().StiLockRequests();
    EXPECT_EQ(ScanBatch(), 2 * sheets);
    return Driver().StiLockRequests() - before;
  }
};

TEST_F(StiLockRequests, DoNotGrowWithTheSheetsOfABatch) {
  ASSERT_TRUE(Driver().HasStiThread());
  ASSERT_GE(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(ISIS_TAG_SCAN_TYPE), kDuplex), 0);
  const uint64_t one = RequestsOfABatch(1);
  const uint64_t three = RequestsOfABatch(3);
  EXPECT_GT(one, 0u) << "the batch takes the device through the thread";
  // Room for the batch's end meeting the empty feeder a little earlier or later, not for a sheet.
  EXPECT_LE(three, one + 2);
  EXPECT_LE(three, 12u);
}

}  // namespace
