// Device memory through the scanner object and the simulated M-470: the command blocks as the
// device receives them, its work RAM read and written, the flash window read-only, and ranges
// saved to files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "svctool/memory/MemoryFile.h"
#include "tests/svctool/memory/MemoryFixture.h"

namespace memorytest {

using DeviceMemory = MemoryDialogTest;

// Reads and writes the simulated device's memory through the scanner and checks both the command
// blocks and the bytes they moved. A block starts with 0x3C for a write or 0x3B for a read, holds
// the address in bytes 2 to 5 and the length in bytes 6 to 8, high byte first. The work RAM covers
// 0x1000 to 0x1FFF and starts with each byte equal to the low byte of its address, so expected
// contents follow from the address. SaveMemory builds on the same reads to put a range into a
// file.
TEST_F(DeviceMemory, BytesAndWordsTravelBigEndianInOneCommandOfTheirLength) {
  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data;
    std::function<uint32_t()> read;
    uint32_t value;
  };
  const Case cases[] = {
      {"byte", [&] { m_Scanner.WriteMemoryByte(0x1001, 0x5A); },
       {0x3C, 0, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x01, 0}, {0x5A},
       [&] { return m_Scanner.ReadMemoryByte(0x1001); }, 0x5A},
      {"word", [&] { m_Scanner.WriteMemoryWord(0x1010, 0x00FF); },
       {0x3C, 0, 0x00, 0x00, 0x10, 0x10, 0x00, 0x00, 0x02, 0}, {0x00, 0xFF},
       [&] { return m_Scanner.ReadMemoryWord(0x1010); }, 0x00FF},
      {"dword", [&] { m_Scanner.WriteMemoryDWord(0x1FFC, 0x12345678); },
       {0x3C, 0, 0x00, 0x00, 0x1F, 0xFC, 0x00, 0x00, 0x04, 0}, {0x12, 0x34, 0x56, 0x78},
       [&] { return m_Scanner.ReadMemoryDWord(0x1FFC); }, 0x12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Simulator->GetDevice().ClearReceived();
    c.write();
    EXPECT_EQ(c.read(), c.value);
    const auto commands = MemoryCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].cdb, c.cdb);
    EXPECT_EQ(commands[0].dataOut, c.data);
    std::vector<uint8_t> read = c.cdb;
    // The read must match the write in all but its first byte.
    read[0] = 0x3B;
    EXPECT_EQ(commands[1].cdb, read);
  }
  // The dword at 0x1FFC takes the last four bytes of the RAM, with the most significant at the
  // lowest address.
  EXPECT_EQ(Ram(0x1FFC), 0x12);
  EXPECT_EQ(Ram(0x1FFF), 0x78);
}

TEST_F(DeviceMemory, TheDeviceRefusesAddressesOutsideItsMemoryAndWritesToTheFlash) {
  EXPECT_EQ(m_Scanner.ReadMemoryByte(0x1234), 0x34) << "the work RAM starts as its addresses' low bytes";
  struct Case {
    const char* what;
    std::function<void()> command;
  };
  // The dword at 0x1FFE would need bytes up to 0x2001 and the word at 0x1FFF one at 0x2000, so a
  // range is refused even when it starts inside the RAM.
  const Case refused[] = {
      {"read below the RAM", [&] { m_Scanner.ReadMemoryByte(0x0FFF); }},
      {"read across the RAM's end", [&] { m_Scanner.ReadMemoryDWord(0x1FFE); }},
      {"write across the RAM's end", [&] { m_Scanner.WriteMemoryWord(0x1FFF, 1); }},
      {"write into the flash", [&] { m_Scanner.WriteMemoryByte(0x10080000, 0); }},
      {"read past the flash", [&] { m_Scanner.ReadMemoryByte(0x11000000); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    try {
      c.command();
      // Reached only if the command did not throw.
      ADD_FAILURE() << "not refused";
    } catch (const CCmdError& error) {
      // Sense key 5 is the SCSI illegal request.
      EXPECT_EQ(error.GetSenseKey(), 5);
    }
  }
  // The refused word 0x0001 would have put 0x00 here, its high byte; 0xFF is the starting value.
  EXPECT_EQ(Ram(0x1FFF), 0xFF) << "a refused write changes nothing";
  // The flash is read through the same command: the firmware's header, and the light-curve block.
  const std::vector<uint8_t> header = m_Scanner.ReadMemory(0x10010000, 4);
  EXPECT_EQ(std::string(header.begin(), header.end()), "M47F");
  EXPECT_NO_THROW(m_Scanner.ReadMemory(0x10080000, 16));
}

TEST_F(DeviceMemory, ARangeIsSavedInPiecesOf256AndARoundedLastPiece) {
  const std::filesystem::path file = m_Sysroot.Root() / "range.dat";
  // 300 bytes are a piece of 256 and a rest of 44. The second command asks for 64 at 0x1100, and
  // the 20 bytes too many must not reach the file.
  const brisko::MemorySaveResult result = brisko::SaveMemory(m_Scanner, file, 0x1000, 300);
  ASSERT_TRUE(result.saved) << result.error;
  const auto commands = MemoryCommands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].cdb, (std::vector<uint8_t>{0x3B, 0, 0, 0, 0x10, 0x00, 0, 0x01, 0x00, 0}));
  EXPECT_EQ(commands[1].cdb, (std::vector<uint8_t>{0x3B, 0, 0, 0, 0x11, 0x00, 0, 0x00, 0x40, 0})) << "44 raised to 64";
  const std::vector<uint8_t> bytes = FileBytes(file);
  ASSERT_EQ(bytes.size(), 300u);
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], Ram(0x1000 + static_cast<uint32_t>(i))) << i;
}

TEST_F(DeviceMemory, AReadErrorLeavesNoPartialFileAndALinkIsReplacedNotFollowed) {
  const std::filesystem::path file = m_Sysroot.Root() / "range.dat";
  {
    // The unnamed stream closes at the end of the statement, so the text is in the file before
    // SaveMemory runs.
    std::ofstream(file) << "earlier";
  }
  // The third piece crosses the RAM's end.
  const brisko::MemorySaveResult failed = brisko::SaveMemory(m_Scanner, file, 0x1E00, 0x300);
  EXPECT_FALSE(failed.saved);
  EXPECT_NE(failed.error.find("00002000"), std::string::npos) << failed.error;
  EXPECT_EQ(MemoryCommands().size(), 3u);
  // The earlier file keeps its contents when the save fails.
  EXPECT_EQ(FileBytes(file), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_Sysroot.Root())) entries += entry.path().extension() == ".tmp";
  EXPECT_EQ(entries, 0u) << "no temporary file is left";

  const std::filesystem::path victim = m_Sysroot.Root() / "victim";
  {
    std::ofstream(victim) << "keep";
  }
  const std::filesystem::path link = m_Sysroot.Root() / "link.dat";
  std::filesystem::create_symlink(victim, link);
  // A write through the link would have changed victim. The save puts a regular file in the link's
  // place instead.
  ASSERT_TRUE(brisko::SaveMemory(m_Scanner, link, 0x1000, 4).saved);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileBytes(link), (std::vector<uint8_t>{0x00, 0x01, 0x02, 0x03}));
  EXPECT_EQ(FileBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

}  // namespace memorytest
