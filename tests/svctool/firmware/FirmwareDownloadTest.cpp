// Firmware downloads into the simulated M-470 through the tool's scanner object: the boot loader,
// the block written first, the read-back, and downloads cut short.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "svctool/data/MessageQueue.h"
#include "svctool/firmware/FirmwareLoad.h"
#include "tests/svctool/firmware/FirmwareFiles.h"
#include "tests/svctool/scanner/SimulatedScanner.h"
#include "wire/Bytes.h"

namespace {

using ::testing::HasSubstr;
using m470sim::ReceivedCommand;

// Drives the scanner object in-process against a simulated device and checks the commands the
// device received, its flash and the revision it reports. A test starts the device, connects a
// scanner, prepares a job with the maps that identification made, clears the command log and runs
// the job. Preparing before connecting would fail, since the maps are still null then. Waits run
// on a virtual clock, which the tests that run downloads keep moving with a ClockPump.
class FirmwareDownload : public scannertest::SimulatedScanner {
 protected:
  // Checked against the scanner's maps, as the dialog does.
  static CFirmLoadJob Prepared(CScanner& scanner, const std::string& text) {
    CFirmLoadJob job;
    job.PrepareText(text, "M470.mot", scanner.GetMainFlashMap(), scanner.GetSubFlashMap());
    return job;
  }
  // The order matters: running firmware refuses flash commands, so the device has to be in its
  // boot loader before the first block goes out. A device that is already there gets no Boot
  // command.
  static void Run(CFirmLoadJob& job, CScanner& scanner) {
    job.EnterBootLoader(scanner);
    job.Download(scanner, nullptr);
  }
  // What the device reports when it powers up again.
  std::string RevisionAfterPowerCycle() {
    m_Simulator->GetDevice().SetPlugged(false);
    m_Simulator->GetDevice().SetPlugged(true);
    return m_Simulator->GetDevice().Revision();
  }
  // Reads the simulated flash directly instead of through the scanner, so the check does not
  // depend on the tool's own read path and adds nothing to the command log.
  std::vector<uint8_t> FlashBytes(uint32_t address, size_t n) {
    std::vector<uint8_t> bytes(n);
    EXPECT_TRUE(m470sim::ReadFlashBytes(m_Simulator->GetDevice().Flash(), address, bytes.data(), n));
    return bytes;
  }
  // A vendor command has 0xFF as its first byte and its sub-code in the third; the length test
  // comes first so that a shorter command is not read past its end.
  static bool IsVendor(const ReceivedCommand& c, uint8_t sub) { return c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == sub; }
  // Lists the erase addresses in the order received. The address is big-endian in bytes 2 to 5, so
  // 2C 00 10 40 00 00 gives 0x10400000.
  static std::vector<uint32_t> Erased(const std::vector<ReceivedCommand>& received) {
    std::vector<uint32_t> addresses;
    for (const auto& c : received) {
      if (c.cdb[0] == 0x2C) addresses.push_back(wire::LoadBE32(&c.cdb[2]));
    }
    return addresses;
  }

  // Declared ahead of m_UseClock, which refers to it: members are destroyed in reverse order, so
  // the clock is put out of use before it goes away.
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_UseClock{m_Clock};
};

TEST_F(FirmwareDownload, IdentificationMakesTheFlashMaps) {
  StartDevice();
  CScanner scanner;
  // Both maps are null until a device is identified, and a job cannot be prepared without them.
  EXPECT_EQ(scanner.GetMainFlashMap(), nullptr);
  EXPECT_EQ(scanner.GetSubFlashMap(), nullptr);
  Connect(scanner);
  ASSERT_NE(scanner.GetMainFlashMap(), nullptr);
  ASSERT_NE(scanner.GetSubFlashMap(), nullptr);
  EXPECT_EQ(scanner.GetMainFlashMap()->GetBlockAddress(0), 0x10000000u);
  EXPECT_EQ(scanner.GetSubFlashMap()->GetBlockAddress(0), 0x8000u);
}

TEST_F(FirmwareDownload, RunningFirmwareIsRestartedIntoTheBootLoaderAndItsFirstEraseBlockGoesFirst) {
  struct Case {
    const char* name;
    std::string extra;
    uint32_t firstErase;
  };
  // The image itself begins in block 0x10010000. The extra records decide which block is erased
  // ahead of the download: 0x10060000 if it holds data, otherwise 0x10070000 here.
  const Case cases[] = {
      {"data in block 6", fwtest::Records(0x10060010, {1, 2, 3}) + fwtest::Records(0x10070000, {4}), 0x10060000},
      {"no data in block 6, data at exactly 0x10070000", fwtest::Records(0x10070000, {4, 5}), 0x10070000},
  };
  fwtest::ClockPump pump(m_Clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device each time: it runs its factory firmware.
    m_Simulator.reset();
    fwtest::ForgetFlash();
    StartDevice();
    ASSERT_EQ(m_Simulator->GetDevice().Revision(), "1.00");
    CScanner scanner;
    Connect(scanner);
    ASSERT_TRUE(scanner.IsNormalMode());
    CFirmLoadJob job = Prepared(scanner, fwtest::FirmwareText("2.10", 300, c.extra));
    // Drops the commands of the identification, so that the first one logged below belongs to the
    // download.
    ClearReceived();
    Run(job, scanner);
    EXPECT_TRUE(job.BootSent());
    EXPECT_TRUE(scanner.IsBootMode());
    EXPECT_TRUE(scanner.IsNormalMode()) << "the reconnect keeps what identification found";

    const auto received = Received();
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(IsVendor(received.front(), 0x65)) << "Boot comes first";
    // The early erase comes on top of the normal ones, so its block appears twice. The first case
    // expects 0x10060000, 0x10010000, 0x10060000, 0x10070000.
    std::vector<uint32_t> expected = {c.firstErase};
    for (const auto& block : job.Blocks()) expected.push_back(block->GetAddress());
    EXPECT_EQ(Erased(received), expected);
    // Every piece written and read back: at most 1024 bytes each, every command answered GOOD.
    uint64_t written = 0;
    uint64_t read = 0;
    for (const auto& r : received) {
      EXPECT_EQ(r.status, wire::kStiStatusGood) << std::hex << int{r.cdb[0]};
      if (r.cdb[0] == 0x2D) written += wire::LoadBE24(&r.cdb[6]);
      if (r.cdb[0] == 0x2E) read += wire::LoadBE24(&r.cdb[6]);
      if (r.cdb[0] == 0x2D || r.cdb[0] == 0x2E) {
        EXPECT_LE(wire::LoadBE24(&r.cdb[6]), 1024u);
      }
    }
    // Both totals equal the job's size, so the early erase brings no extra write and no byte is
    // sent or read twice.
    EXPECT_EQ(written, job.JobBytes());
    EXPECT_EQ(read, job.JobBytes());
    EXPECT_EQ(FlashBytes(0x10070000, 2)[0], 4);
    // The first case has a single byte at 0x10070000, so the next one stays 0xFF; the second case
    // has 5 there.
    EXPECT_EQ(FlashBytes(0x10070001, 1)[0], c.firstErase == 0x10060000 ? 0xFF : 5) << "gaps are erased";
    EXPECT_EQ(RevisionAfterPowerCycle(), "2.10");
    EXPECT_FALSE(m_Simulator->GetDevice().InBootLoader());
  }
}

TEST_F(FirmwareDownload, ADeviceInItsBootLoaderGetsNoBootAndNoFirstErase) {
  fwtest::ClockPump pump(m_Clock);
  StartDevice(WithRevision("B100"));
  ASSERT_TRUE(m_Simulator->GetDevice().InBootLoader());
  CScanner scanner;
  Connect(scanner);
  ASSERT_TRUE(scanner.IsBootMode());
  CFirmLoadJob job = Prepared(scanner, fwtest::FirmwareText("2.20", 100, fwtest::Records(0x10060000, {7})));
  ClearReceived();
  Run(job, scanner);
  EXPECT_FALSE(job.BootSent());
  const auto received = Received();
  EXPECT_TRUE(std::none_of(received.begin(), received.end(), [](const ReceivedCommand& c) { return IsVendor(c, 0x65); }));
  // Block 0x10060000 holds data and is still erased only once, in its normal turn, because the
  // early erase belongs to the restart from running firmware.
  EXPECT_EQ(Erased(received), (std::vector<uint32_t>{0x10010000, 0x10060000}));
  EXPECT_EQ(RevisionAfterPowerCycle(), "2.20");
}

TEST_F(FirmwareDownload, ADownloadCutShortLeavesTheBootLoaderWhichTakesTheSameDownloadAgain) {
  fwtest::ClockPump pump(m_Clock);
  StartDevice();
  // An image that runs into the second block: the cable comes out while that block is written.
  const std::string text = fwtest::FirmwareText("3.01", 0x10000 + 5000);
  {
    CScanner scanner;
    Connect(scanner);
    CFirmLoadJob job = Prepared(scanner, text);
    // A block of 65,536 bytes goes out in 64 pieces of 1024. Piece 67 is thus the third of the
    // second block, at 0x10020800, and the first block is already complete when the cable comes
    // out.
    m_Simulator->GetDevice().SetFlashFault({m470sim::FlashFault::Kind::Unplug, 64 + 3});
    EXPECT_THROW(Run(job, scanner), CCmdError);
    EXPECT_FALSE(m_Simulator->GetDevice().Plugged());
  }
  // Plugged back, the image is found torn: the boot loader runs and says so.
  m_Simulator->GetDevice().SetPlugged(true);
  EXPECT_TRUE(m_Simulator->GetDevice().InBootLoader());
  EXPECT_EQ(m_Simulator->GetDevice().Revision()[0], 'B');
  {
    CScanner scanner;
    // A new scanner object identifies the device afresh and finds the boot loader, so this run
    // needs no Boot command.
    Connect(scanner);
    EXPECT_TRUE(scanner.IsBootMode());
    CFirmLoadJob job = Prepared(scanner, text);
    Run(job, scanner);
  }
  EXPECT_EQ(RevisionAfterPowerCycle(), "3.01");
  // The flash is kept beside the state file: a simulator started again finds the same firmware.
  m_Simulator.reset();
  StartDevice();
  EXPECT_EQ(m_Simulator->GetDevice().Revision(), "3.01");
  CScanner scanner;
  Connect(scanner);
  EXPECT_EQ(scanner.GetFirmwareRevision(), "3.01");
  EXPECT_TRUE(scanner.IsNormalMode());
}

TEST_F(FirmwareDownload, AFailedWriteOrADifferenceOnReadingBackStopsTheDownload) {
  fwtest::ClockPump pump(m_Clock);
  struct Case {
    m470sim::FlashFault::Kind fault;
    const char* text;
    std::vector<uint32_t> erased;
    long reads;
  };
  // The expected counts show the order of work: every block is erased and written before the first
  // read. A failed write therefore ends with one erase and no read, while a lost piece is noticed
  // only at the second read.
  const Case cases[] = {
      // The second piece fails: nothing after it.
      {m470sim::FlashFault::Kind::Error, "The scanner could not write its memory (write error).", {0x10010000}, 0},
      // The second piece is lost: every block is written, the read-back stops at that piece.
      {m470sim::FlashFault::Kind::Drop, "Data Compare Error", {0x10010000, 0x10200000}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StartDevice(WithRevision("B100"));
    CScanner scanner;
    Connect(scanner);
    // 3000 bytes reach beyond the second piece, so the lost piece carries image data. A piece of
    // nothing but 0xFF would read back the same after the erase.
    CFirmLoadJob job = Prepared(scanner, fwtest::FirmwareText("2.00", 3000, fwtest::Records(0x10200000, {1})));
    m_Simulator->GetDevice().SetFlashFault({c.fault, 2});
    ClearReceived();
    try {
      Run(job, scanner);
      ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
      EXPECT_THAT(error.GetErrorText(), HasSubstr(c.text));
    }
    EXPECT_EQ(Erased(Received()), c.erased);
    const auto codes = Opcodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x2E), c.reads);
  }
}

TEST_F(FirmwareDownload, FlashImagesGoInPiecesWithTheirProgressTextsAndTheChecksumIsTheDevicesSum) {
  StartDevice(WithRevision("B100"));
  CScanner scanner;
  Connect(scanner);
  CMessageQueue& reports = scanner.GetReportQueue();
  // Removes the reports left from connecting, so that the list compared below holds only the
  // progress of this write and read.
  scanner.ClearQueues();
  std::vector<uint8_t> bytes(2500);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
  CAddressData record(0x10400000, bytes.data(), bytes.size());
  ClearReceived();
  scanner.WriteRecord(record);
  const auto received = Received();
  // One erase and three writes: 2500 bytes are 1024 + 1024 + 452.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].cdb, (std::vector<uint8_t>{0x2C, 0, 0x10, 0x40, 0, 0, 0, 0, 0, 0}));
  const uint32_t lengths[] = {1024, 1024, 452};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(wire::LoadBE32(&received[i + 1].cdb[2]), 0x10400000u + 1024 * i);
    EXPECT_EQ(wire::LoadBE24(&received[i + 1].cdb[6]), lengths[i]);
  }
  // Without source bytes this only gives the address and the length to read; ReadFlashImage fills
  // it.
  CAddressData back(0x10400000, nullptr, bytes.size());
  scanner.ReadFlashImage(back);
  EXPECT_TRUE(IsSameData(back, record));
  std::vector<std::string> texts;
  while (auto message = reports.Get(false)) texts.push_back(static_cast<CMessageString&>(*message).GetText());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Write Flash :addres 0x10400000 , write 1024/2500[byte]",
                       "Write Flash :addres 0x10400400 , write 2048/2500[byte]",
                       "Write Flash :addres 0x10400800 , write 2500/2500[byte]",
                       "Read Flash :addres 0x10400000 , read 1024/2500[byte]",
                       "Read Flash :addres 0x10400400 , read 2048/2500[byte]",
                       "Read Flash :addres 0x10400800 , read 2500/2500[byte]",
                   }));

  // The checksum is the plain sum of the bytes in 32 bits; 2500 bytes add up to at most 637,500,
  // so it cannot wrap.
  uint32_t sum = 0;
  for (const uint8_t b : bytes) sum += b;
  EXPECT_EQ(scanner.GetFlashChecksum(0x10400000, 2500), sum);
  // Erased bytes count as 0xFF each.
  EXPECT_EQ(scanner.GetFlashChecksum(0x10400000, 2502), sum + 2 * 0xFF);
  ClearReceived();
  // A length of zero is refused before anything is sent, as the empty command log confirms.
  EXPECT_THROW(scanner.GetFlashChecksum(0x10400000, 0), CCmdError);
  EXPECT_TRUE(Received().empty());
}

TEST_F(FirmwareDownload, TheBootLoaderTakesOnlyItsOwnCommandsAndTheFirmwareNoFlashCommands) {
  StartDevice();
  CScanner scanner;
  Connect(scanner);
  std::vector<uint8_t> piece(16, 0);
  // Running firmware: the flash is not written.
  try {
    scanner.WriteFlash(0x10400000, piece);
    ADD_FAILURE();
  } catch (const CCmdError& error) {
    // Sense key 5 is an illegal request and code 0x2C a command sequence error: the device knows
    // the command but does not take it in its present mode.
    EXPECT_TRUE(error.IsSense(5, 0x2C, 0));
  }
  // The call switches to the other mode: here from the firmware to the boot loader, and at the end
  // of the test back again.
  scanner.ChangeBootMode();
  EXPECT_TRUE(m_Simulator->GetDevice().InBootLoader());
  EXPECT_EQ(m_Simulator->GetDevice().Revision()[0], 'B');
  // The same write that was refused above now passes. It lies outside the firmware image, which
  // therefore stays whole for the switch back.
  scanner.WriteFlash(0x10400000, piece);
  for (const auto& command : {std::function<void()>([&] { scanner.ReadServiceDataBank(0); }),
                              std::function<void()>([&] { scanner.ReadDeviceInfo(); }),
                              std::function<void()>([&] { scanner.ReadLightAdjMode(); })}) {
    try {
      command();
      ADD_FAILURE();
    } catch (const CCmdError& error) {
      EXPECT_TRUE(error.IsSense(5, 0x2C, 0)) << error.GetErrorText();
    }
  }
  // Flash writes only clear bits: writing over written bytes without an erase ANDs them.
  const std::vector<uint8_t> first = {0xF0, 0x0F};
  const std::vector<uint8_t> second = {0x3C, 0x3C};
  scanner.EraseFlashBlock(0x10410000);
  scanner.WriteFlash(0x10410000, first);
  scanner.WriteFlash(0x10410000, second);
  // 0xF0 & 0x3C is 0x30 and 0x0F & 0x3C is 0x0C; the third byte was erased but not written, so it
  // reads 0xFF.
  EXPECT_EQ(scanner.ReadFlash(0x10410000, 3), (std::vector<uint8_t>{0x30, 0x0C, 0xFF}));
  // Back to the firmware: its image is whole, so it runs.
  scanner.ChangeBootMode();
  EXPECT_FALSE(m_Simulator->GetDevice().InBootLoader());
  EXPECT_EQ(m_Simulator->GetDevice().Revision(), "1.00");
}

TEST_F(FirmwareDownload, AdjustmentDataIsWrittenAt0x10080000AtMostItsFirst512KiB) {
  fwtest::ClockPump pump(m_Clock);
  StartDevice();
  const std::filesystem::path folder = m_Sysroot.Root() / "adjust";
  std::filesystem::create_directories(folder);
  // One byte more than the 0x80000 that fit, to show where the write stops.
  std::vector<uint8_t> data(0x80001);
  // i * 7 alone repeats every 256 bytes. The second term changes every 4096 bytes, so data that
  // lands a few blocks off does not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  const auto write = [&](const std::filesystem::path& path, size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(data.data(), 1, n, f), n);
    std::fclose(f);
  };
  write(folder / "long.dat", data.size());
  write(folder / "empty.dat", 0);
  {
    CScanner scanner;
    Connect(scanner);
    scanner.WriteAdjustDataToScanner(folder / "long.dat");
    EXPECT_TRUE(m_Simulator->GetDevice().InBootLoader()) << "the boot mode was changed for it";
    const std::vector<uint8_t> flash = FlashBytes(0x10080000, 0x80000);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), data.begin()));
    // The file's byte at this place is 0x80, so 0xFF can only mean that it was left out.
    EXPECT_EQ(FlashBytes(0x10100000, 1)[0], 0xFF) << "the byte past 0x80000 is not written";
    // The stamp is the first four bytes read big-endian: 0, 7, 14 and 21 give 0x00070E15.
    EXPECT_EQ(m_Simulator->GetDevice().SensorState().curveStamp, wire::LoadBE32(data.data()))
        << "the light curve the driver reads is what was written";
  }
  struct Case {
    const char* file;
    const char* text;
  };
  // An empty file and a missing one fail with different texts, and in both cases no flash write
  // may have been sent.
  for (const Case c : {Case{"empty.dat", "no memory"}, Case{"missing.dat", "No such file"}}) {
    CScanner scanner;
    Connect(scanner);
    ClearReceived();
    try {
      scanner.WriteAdjustDataToScanner(folder / c.file);
      ADD_FAILURE() << c.file;
    } catch (const CCmdError& error) {
      EXPECT_THAT(error.GetErrorText(), HasSubstr(c.text));
    }
    const auto codes = Opcodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x2D), 0) << c.file;
  }
}

}  // namespace
