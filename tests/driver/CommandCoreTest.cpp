// The executors: bytes at the device, trace lines, the command lock, statistics, the time-out, and
// commands without a connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <thread>

#include "driver/commands/BasicCommands.h"
#include "driver/commands/ReadSend.h"
#include "driver/commands/SenseTable.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "tests/driver/CommandTestSupport.h"
#include "wire/StiEscape.h"

namespace {

using namespace cmdtest;
using ::testing::ElementsAre;

// Commands go through the three executors (no data, read, write), given either as command objects
// or as raw bytes, and the tests look at what reached the device and what was traced. One
// process-wide lock covers a command from start to end, for all driver objects. Hooks at the
// device and extra threads show that it is held during a command and free after a failure.
// Statistics and the time-out are checked as side effects of the same path. A driver without a
// connection and one on the simulated connection "None" cover the cases where no device is
// reached.
std::string Hex(uint32_t from, uint32_t to) {
  std::string text;
  char byte[8];
  for (uint32_t i = from; i < to; ++i) {
    // Three characters for each byte, blank included; the length checks below count on this when
    // they multiply by 3.
    std::snprintf(byte, sizeof byte, "%02X ", i & 0xFF);
    text += byte;
  }
  return text;
}

TEST_F(CommandTest, EachFormTracesItsCommandAndData) {
  TestUnitReadyCDB tur;
  Driver().ExecNone(&tur);
  EXPECT_THAT(TraceLines("SCSI: N"), ElementsAre("SCSI: N: TestUnitReadyCDB: 00 00 00 00 00 00 "));

  // Bytes 4 and 5 name the table, 0x8200, and bytes 6 to 8 hold the length, 0x000100 = 256,
  // matching the data passed along.
  const uint8_t gamma[10] = {0x2A, 0, 0x03, 0, 0x82, 0x00, 0, 0x01, 0x00, 0};
  std::vector<uint8_t> table(256);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
  Driver().ExecWrite(gamma, table.data(), 256);
  EXPECT_THAT(TraceLines("SCSI: W"), ElementsAre("SCSI: W: 2A 00 03 00 82 00 00 01 00 00 "));
  // More than 128 bytes: the first 118, then the last 10.
  EXPECT_THAT(TraceLines("SCSI: w"), ElementsAre("SCSI: w: " + Hex(0, 118) + "... " + Hex(246, 256)));

  ReadServiceCDB cdb;
  ReadServiceData page;
  // The cast picks the overload that takes a data block rather than raw bytes. With length 0 the
  // block's own 128 bytes count, seen as 0x80 in the command traced below.
  Driver().ExecRead(&cdb, static_cast<SDKCmdC*>(&page), 0);
  EXPECT_THAT(TraceLines("SCSI: R"), ElementsAre("SCSI: R: ReadCDB: 28 00 8C 00 00 00 00 00 80 00 "));
  const auto read = TraceLines("SCSI: r");
  // Stops the test here if the line is absent, since read[0] is used next.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].rfind("SCSI: r: ReadServiceData: ", 0), 0u);
  EXPECT_EQ(read[0].size(), std::string("SCSI: r: ReadServiceData: ").size() + 3 * 128) << "length 0: the block's";

  EXPECT_THAT(Cdbs(), ElementsAre(std::vector<uint8_t>{0, 0, 0, 0, 0, 0},
                                  std::vector<uint8_t>(gamma, gamma + 10),
                                  std::vector<uint8_t>{0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}));
  const std::array<uint8_t, 256> sent = Sim().GetDevice().GammaTable(0x8200);
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), table.begin()));
}

TEST_F(CommandTest, RawCommandsAreTracedWithTheLengthOfTheirGroup) {
  struct Case {
    uint8_t opcode;
    size_t traced;
  };
  // 0x1F and 0x3F are the last opcodes of the groups with 6 and 10 bytes, and 0x40 is the first of
  // the next one. 0xE2 and 0xFF share their top three bits yet differ in length, so those bits
  // alone do not decide.
  for (const Case c : {Case{0xC6, 6}, Case{0xE2, 10}, Case{0xFF, 12}, Case{0x1F, 6}, Case{0x3F, 10}, Case{0x40, 12}}) {
    uint8_t cdb[12] = {c.opcode, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The device knows none of these; the command is traced all the same.
    EXPECT_NE(m470test::ThrownCode([&] { Driver().ExecRead(cdb, data, 4); }), 0);
    // The command's line, not the sense read of its failure.
    const auto lines = TraceLines("SCSI: R: " + Hex(c.opcode, c.opcode + 1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().size(), std::string("SCSI: R: ").size() + 3 * c.traced) << int(c.opcode);
  }
}

TEST_F(CommandTest, AFailingReadIsTracedAndLeavesTheLockFree) {
  ASSERT_TRUE(Sim().InjectSense(0x3, 0x8000));
  uint8_t page[128];
  ReadServiceCDB cdb;
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().ExecRead(&cdb, page, 128); }), kErrPaperJam);
  // The sense read of the failure, then the data as the failed transfer left it.
  const auto read = TraceLines("SCSI: r: ");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].rfind("SCSI: r: SenseData: 70 00 03 ", 0), 0u);
  EXPECT_EQ(read[1].size(), std::string("SCSI: r: ").size() + 3 * 128);
  bool free = false;
  std::thread([&] {
    // The try is made from another thread, because the thread that ran the command could not
    // reliably tell a lock it still held from a free one. It is released at once if obtained.
    free = CommandLock().try_lock();
    if (free) CommandLock().unlock();
  }).join();
  EXPECT_TRUE(free);
}

TEST_F(CommandTest, TheLockIsHeldAcrossACommandAgainstEveryOtherThread) {
  BrskDriverC second;
  Connect(second);
  std::atomic<int> inFlight{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> lockedElsewhere{0};
  // Runs for each call that arrives at the device. Returning nullopt lets the simulated device
  // answer as usual, so the commands still succeed.
  m_Bench.hook = [&](const devtest::EscapeCall& call, std::span<uint8_t>) -> std::optional<m470sim::EscapeResult> {
    if (call.code != wire::kStiEscapeScsi) return std::nullopt;
    // fetch_add gives the count before the increment; anything but 0 means another command was
    // still at the device.
    if (inFlight.fetch_add(1) != 0) ++overlaps;
    // While the command is at the device, no other thread gets the lock.
    std::thread([&] {
      if (CommandLock().try_lock()) {
        CommandLock().unlock();
      } else {
        ++lockedElsewhere;
      }
    }).join();
    inFlight.fetch_sub(1);
    return std::nullopt;
  };
  constexpr int kRounds = 50;
  // The second thread uses a driver object of its own, so a lock kept per driver would let the
  // commands overlap.
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(second.TestUnitReady(), 0);
  });
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(Driver().TestUnitReady(), 0);
  other.join();
  // The hook refers to local counters, so it is removed before they go out of scope.
  m_Bench.hook = nullptr;
  EXPECT_EQ(overlaps.load(), 0);
  // Two threads with 50 commands each make 100 probes, and every one of them must have found the
  // lock taken.
  EXPECT_EQ(lockedElsewhere.load(), 2 * kRounds);
}

TEST_F(CommandTest, NullCommandOrDataIsRefusedWithoutTakingTheLock) {
  TestUnitReadyCDB tur;
  uint8_t buffer[4];
  // A bare nullptr would fit several overloads; the casts choose the form under test.
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().ExecNone(static_cast<const SDKCmdC*>(nullptr)); }), ZIZ_ERR_NOMEM);
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().ExecRead(&tur, static_cast<uint8_t*>(nullptr), 4); }),
            ZIZ_ERR_NOMEM);
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().ExecWrite(static_cast<const uint8_t*>(nullptr), buffer, 4); }),
            ZIZ_ERR_NOMEM);
  EXPECT_TRUE(Cdbs().empty());
}

// Without its still-image side a device is not connected: nothing is sent and nothing reported
// as read; the simulated connection "None" reads zeros.
TEST_F(CommandTest, WithoutAConnectionACommandIsNotConnectedExceptOnTheSimulatedOne) {
  BrskDriverC unconnected;
  ASSERT_EQ(unconnected.StiDevice().GetSti(), nullptr);
  uint8_t data[8];
  // The fill value is neither zero nor likely data. Still there after the refused read, it shows
  // the buffer was not touched; replaced by zeros further down, it shows the simulated read did
  // write.
  std::memset(data, 0xAB, sizeof data);
  ReadColorModeCDB cdb;
  EXPECT_EQ(m470test::ThrownCode([&] { unconnected.ExecRead(&cdb, data, 8); }), ERR_NO_DEVICE);
  EXPECT_EQ(unconnected.TestUnitReady(), ERR_NO_DEVICE);
  EXPECT_THAT(data, ::testing::Each(uint8_t{0xAB}));
  EXPECT_TRUE(Cdbs().empty());

  BrskDriverC simulated;
  simulated.StiDevice().SelectDevice("None");
  simulated.ExecRead(&cdb, data, 8);
  EXPECT_THAT(data, ::testing::Each(uint8_t{0}));
  EXPECT_EQ(simulated.TestUnitReady(), 0);
}

TEST_F(CommandTest, StatisticsCountReadTransfersBySizeInTheOrderFirstSeen) {
  // The statistics belong to the process, so the test clears them at both ends and switches them
  // off again for the tests that follow.
  CommandStatisticsC& statistics = CommandStatistics();
  statistics.SetEnabled(true);
  statistics.Clear();
  ReadServiceCDB service;
  ReadServiceData page;
  ReadGammaCDB gamma;
  gamma.Set(ReadGammaCDB::TransferIdentification, 0x8200);
  uint8_t table[256];
  // Transfers of 128, 256 and 128 bytes give two entries: 128 counted twice, then 256 once. The
  // command without data adds none.
  Driver().ExecRead(&service, static_cast<SDKCmdC*>(&page), 0);
  Driver().ExecRead(&gamma, table, 256);
  Driver().ExecRead(&service, static_cast<SDKCmdC*>(&page), 0);
  TestUnitReadyCDB tur;
  Driver().ExecNone(&tur);

  ASSERT_EQ(statistics.GetEntryCount(), 2u);
  uint32_t length = 0;
  uint32_t count = 0;
  statistics.GetEntry(0, &length, &count);
  EXPECT_EQ(length, 128u);
  EXPECT_EQ(count, 2u);
  statistics.GetEntry(1, &length, &count);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(count, 1u);
  // An index past the last entry answers 0.
  EXPECT_EQ(statistics.GetEntry(2, &length, &count), 0u);

  statistics.Clear();
  EXPECT_EQ(statistics.GetEntryCount(), 0u);
  statistics.SetEnabled(false);
}

// The virtual scanner's threads record under the command lock while the scan thread clears and
// shows the statistics without it.
TEST(CommandStatistics, ClearAndReportRaceNoRecord) {
  // A separate object, so the load here leaves the process-wide counts alone.
  CommandStatisticsC statistics;
  statistics.SetEnabled(true);
  constexpr uint32_t kRecords = 100000;
  std::atomic<int> running{4};
  std::vector<std::thread> recorders;
  for (uint32_t t = 0; t < 4; ++t) {
    recorders.emplace_back([&, t] {
      for (uint32_t i = 0; i < kRecords; ++i) {
        statistics.Start();
        // Each thread uses 1024 sizes from a range of its own, for example 100000 to 101023 for
        // the second. Together there are at most 4096 different sizes.
        statistics.Record(100000 * t + i % 1024);
      }
      --running;
    });
  }
  uint32_t length = 0;
  uint32_t count = 0;
  // Keeps going until the last recorder has finished. Clearing only every eighth round lets
  // entries build up between, so the report and the reads also meet a filled list.
  for (int i = 0; running.load() > 0; ++i) {
    if (i % 8 == 0) statistics.Clear();
    (void)statistics.Report();
    for (size_t e = 0; e < 8; ++e) statistics.GetEntry(e, &length, &count);
  }
  for (std::thread& t : recorders) t.join();
  // Only an upper limit can be checked, as it depends on timing how much was recorded after the
  // last Clear.
  EXPECT_LE(statistics.GetEntryCount(), 4u * 1024u);
}

TEST_F(CommandTest, TheTimeOutGoesToTheDeviceDriverAndTheFramework) {
  // Sets a known earlier value, which the next call must return; the escape it causes is cleared
  // away so that only the second one is counted.
  Driver().SetScsiTimeout(30000);
  m_Bench.escapes.clear();
  EXPECT_EQ(Driver().SetScsiTimeout(45000), 30000);
  ASSERT_EQ(m_Bench.escapes.size(), 1u);
  EXPECT_EQ(m_Bench.escapes[0].code, wire::kStiEscapeSetTimeout);
  EXPECT_THAT(m_Bench.escapes[0].in, ElementsAre(0xC8, 0xAF, 0x00, 0x00));  // 45000, little-endian
  EXPECT_EQ(Driver().StiDevice().GetTimeout(), 45000);

  BrskDriverC simulated;
  simulated.StiDevice().SelectDevice("None");
  m_Bench.escapes.clear();
  simulated.SetScsiTimeout(60000);
  // The connection "None" has no device driver to tell, yet the new time-out is still kept.
  EXPECT_TRUE(m_Bench.escapes.empty());
  EXPECT_EQ(simulated.StiDevice().GetTimeout(), 60000);
}

}  // namespace
