// Writing an adjustment-data file into the main flash at 0x10080000, block by block, each read back
// and compared.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile/FileUpdate.h"
#include "platform/time/Clock.h"
#include "svctool/common/ToolLog.h"
#include "svctool/firmware/AddressData.h"
#include "svctool/scanner/Scanner.h"

namespace {

constexpr uint32_t kAdjustDataAddress = CSolRFlash::kAdjustDataAddress;
constexpr size_t kAdjustDataMax = CSolRFlash::kAdjustDataMax;
constexpr int64_t kBootModeSettleMs = 2000;
constexpr int64_t kReadBackDelayMs = 500;

// The whole of a read() loop: the bytes that came (at most `max`), or the errno.
int ReadUpTo(int fd, std::vector<uint8_t>& out, size_t max) {
  out.resize(max);
  size_t have = 0;
  while (have < max) {
    const ssize_t n = read(fd, out.data() + have, max - have);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return 0;
}

void EnterBootLoader(CScanner& scanner) {
  WriteToolLog("CScanner::WriteAdjustDataToScanner Start\r\n");
  if (!scanner.IsBootMode()) {
    WriteToolLog("change boot mode\r\n");
    scanner.ReportStatus("Change Boot Mode...");
    scanner.ChangeBootMode();
    platform::GetClock().SleepMs(kBootModeSettleMs);
    WriteToolLog("change boot mode OK\r\n");
  }
  scanner.ReportStatus("Touch Scanner...");
  scanner.TestUnitReadyIgnoreError();
  WriteToolLog("touch scanner OK\r\n");
}

}  // namespace

void CScanner::WriteAdjustDataToScanner(std::span<const uint8_t> data) {
  if (data.empty()) throw CCmdError("no memory");
  EnterBootLoader(*this);
  WriteAdjustDataImage(data.first(std::min(data.size(), kAdjustDataMax)));
}

void CScanner::WriteAdjustDataToScanner(const std::filesystem::path& path) {
  EnterBootLoader(*this);

  // A plain file only, not through a link: never a FIFO or a device that would block the tool.
  const int fd = platform::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) throw CCmdError(std::string(std::strerror(errno)).substr(0, 255));
  WriteToolLog("AdjDataFile read OK\r\n");
  // Only what the flash area takes is read (one byte more tells a longer file), never the whole
  // of whatever file was chosen.
  std::vector<uint8_t> bytes;
  const int error = ReadUpTo(fd, bytes, kAdjustDataMax + 1);
  close(fd);
  if (error == 0 && bytes.empty()) throw CCmdError("no memory");
  WriteToolLog("make AdjData OK\r\n");
  if (error != 0) throw CCmdError("adjust data file is not be read");
  WriteToolLog("read AdjDataFile OK\r\n");
  if (bytes.size() > kAdjustDataMax) bytes.resize(kAdjustDataMax);
  WriteAdjustDataImage(bytes);
}

void CScanner::WriteAdjustDataImage(std::span<const uint8_t> bytes) {
  const CFlashMap* map = GetMainFlashMap();
  if (!map) throw CCmdError("no flash data");
  const CAddressData image(kAdjustDataAddress, bytes.data(), bytes.size());
  for (uint32_t index = 0; map->GetBlockSize(index) != 0; ++index) {
    const uint32_t start = std::max(map->GetBlockAddress(index), image.GetAddress());
    const uint64_t end = std::min<uint64_t>(uint64_t{map->GetBlockAddress(index)} + map->GetBlockSize(index),
                                            uint64_t{image.GetAddress()} + image.GetLength());
    if (end <= start) continue;
    const size_t n = static_cast<size_t>(end - start);
    const CAddressData piece(start, image.GetData() + (start - image.GetAddress()), n);
    ReportStatus("Write Flash ...");
    EraseFlashBlockOf(piece);
    WriteFlashImage(piece);
    WriteToolLog("write flash OK\r\n");

    ReportStatus("Read Flash ...");
    CAddressData readBack(start, nullptr, n);
    platform::GetClock().SleepMs(kReadBackDelayMs);
    ReadFlashImage(readBack);
    WriteToolLog("read flash OK\r\n");

    ReportStatus("Compare data...");
    if (!IsSameData(readBack, piece)) throw CCmdError("adjust data file doesn't correspond with read data");
  }
  WriteToolLog("CScanner::WriteAdjustDataToScanner End\r\n");
}
