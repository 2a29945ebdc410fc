#include "svctool/firmware/FirmwareLoad.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/time/Clock.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/MessageQueue.h"
#include "svctool/firmware/AddressDataList.h"
#include "svctool/firmware/FlashMap.h"
#include "svctool/scanner/Scanner.h"

namespace {

constexpr uint32_t kPieceMax = 1024;
constexpr int kReconnectAttempts = 5;
constexpr int64_t kReconnectPauseMs = 1000;

// Bytes of the record that some block of the map holds.
uint64_t BytesInMap(const CFlashMap& map, const CAddressData& record, bool firstBlockOnly) {
  uint64_t inside = 0;
  for (uint32_t index = 0; map.GetBlockSize(index) != 0; ++index) {
    const uint64_t low = std::max<uint64_t>(map.GetBlockAddress(index), record.GetAddress());
    const uint64_t high = std::min<uint64_t>(uint64_t{map.GetBlockAddress(index)} + map.GetBlockSize(index),
                                             uint64_t{record.GetAddress()} + record.GetLength());
    if (high > low) inside += high - low;
    if (firstBlockOnly) break;
  }
  return inside;
}

}  // namespace

void CFirmLoadJob::Prepare(const std::filesystem::path& path, const CFlashMap* main, const CFlashMap* sub) {
  m_Path = path;
  CAddressDataList records;
  m_DataBytes = records.ReadFile(path);
  std::error_code error;
  m_FileBytes = std::filesystem::file_size(path, error);
  if (error) m_FileBytes = 0;
  Build(records, main, sub);
}

void CFirmLoadJob::PrepareText(std::string_view text, std::string_view name, const CFlashMap* main,
                               const CFlashMap* sub) {
  m_Path = std::string(name);
  CAddressDataList records;
  m_DataBytes = records.ReadText(text, name);
  m_FileBytes = text.size();
  Build(records, main, sub);
}

void CFirmLoadJob::Build(CAddressDataList& records, const CFlashMap* main, const CFlashMap* sub) {
  m_Blocks.clear();
  if (!main || !sub) throw CCmdError("The scanner's flash memories are not known: the scanner was not identified.");

  // Every data byte must land in one of the flash memories: a file for another device or a
  // corrupted address is refused before the device is touched.
  for (const auto& record : records) {
    if (record->GetLength() == 0) continue;
    if (BytesInMap(*main, *record, false) + BytesInMap(*sub, *record, true) != record->GetLength()) {
      char text[160];
      std::snprintf(text, sizeof text, "%s (line %u): data at 0x%08X lies outside the scanner's flash memory.",
                    m_Path.string().c_str(), record->GetLineNumber(), record->GetAddress());
      throw CCmdError(std::string(text));
    }
    // Written over, the light curve would be lost, and the light adjustment would later write its
    // curve over the firmware.
    const uint64_t start = record->GetAddress(), end = start + record->GetLength();
    if (start < uint64_t{CSolRFlash::kAdjustDataAddress} + CSolRFlash::kAdjustDataMax &&
        end > CSolRFlash::kAdjustDataAddress) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "%s (line %u): data at 0x%08X lies in the adjustment data (0x%08X-0x%08X), which keeps the "
                    "scanner's light curve: no firmware is written there.",
                    m_Path.string().c_str(), record->GetLineNumber(), record->GetAddress(),
                    CSolRFlash::kAdjustDataAddress, CSolRFlash::kAdjustDataAddress + CSolRFlash::kAdjustDataMax - 1);
      throw CCmdError(std::string(text));
    }
  }

  const auto fill = [&](uint32_t address, uint32_t size) {
    // Most of the 256 main blocks get no data: build (and erase to 0xFF) only those that do.
    const uint64_t end = uint64_t{address} + size;
    bool any = false;
    for (const auto& record : records) {
      record->ConvertData();
      any |= record->GetLength() != 0 && record->GetAddress() < end &&
             uint64_t{record->GetAddress()} + record->GetLength() > address;
    }
    if (!any) return;
    auto block = std::make_unique<CAddressData>(address, nullptr, size);
    uint64_t covered = 0;
    for (auto it = records.begin(); it != records.end();) {
      (*it)->ConvertData();
      const size_t n = GetOverlap(*block, **it);
      if (n > 0) {
        CopyOverlap(*block, **it);
        covered += n;
        // A record wholly inside this block is used up; one that spans two blocks stays.
        if (n == (*it)->GetLength()) {
          it = records.RemoveRecordAt(it);
          continue;
        }
      }
      ++it;
    }
    if (covered > 0) m_Blocks.push_back(std::move(block));
  };
  for (uint32_t index = 0; main->GetBlockSize(index) != 0; ++index) fill(main->GetBlockAddress(index), main->GetBlockSize(index));
  fill(sub->GetBlockAddress(0), sub->GetBlockSize(0));
  if (m_Blocks.empty()) throw CCmdError(m_Path.string() + " holds no data for the scanner's flash memory.");
  // A file cut short at a line end must not reach the flash: it would leave the boot loader.
  try {
    records.RequireEnd(m_Path.string());
  } catch (const CCmdError&) {
    m_Blocks.clear();
    throw;
  }
}

uint64_t CFirmLoadJob::JobBytes() const {
  uint64_t total = 0;
  for (const auto& block : m_Blocks) total += block->GetLength();
  return total;
}

std::string CFirmLoadJob::DescribeTargets() const {
  std::string text;
  for (const auto& block : m_Blocks) {
    char line[48];
    std::snprintf(line, sizeof line, "0x%08X-0x%08X\n", block->GetAddress(),
                  static_cast<uint32_t>(block->GetAddress() + block->GetLength() - 1));
    text += line;
  }
  return text;
}

void CFirmLoadJob::Post(CMessageQueue* ui, int32_t id, int32_t value) {
  if (ui) ui->Post(std::make_unique<CMessageLong>(id, value));
}

void CFirmLoadJob::Post(CMessageQueue* ui, int32_t id, const char* text) {
  if (ui) ui->Post(std::make_unique<CMessageString>(text, id));
}

void CFirmLoadJob::EnterBootLoader(CScanner& scanner) {
  m_BootSent = false;
  if (scanner.IsBootMode()) return;
  scanner.Boot();
  scanner.SetBootMode(true);
  m_BootSent = true;
  platform::GetClock().SleepMs(kResetDelayMs);
  // The device enumerates again as its boot loader: the old handle is gone. Connect without
  // identifying it again, so that the normal-mode flag still says what it ran before; a device
  // that is slow to come back is looked for a few more times, not for ever.
  for (int attempt = 0;; ++attempt) {
    scanner.Close();
    if (scanner.Connect(CScanner::kConnectNoIdentify | CScanner::kConnectBootMode)) break;
    if (attempt + 1 == kReconnectAttempts) {
      throw CCmdError("The scanner did not come back after it restarted into its boot loader.");
    }
    platform::GetClock().SleepMs(kReconnectPauseMs);
  }
}

void CFirmLoadJob::Download(CScanner& scanner, CMessageQueue* ui) {
  struct EndPost {
    CMessageQueue* ui;
    ~EndPost() {
      if (ui) ui->Post(std::make_unique<CMessageEnd>());
    }
  } end{ui};
  const CFlashMap* main = scanner.GetMainFlashMap();
  Post(ui, kFirmLoadTotal, static_cast<int32_t>(std::min<uint64_t>(JobBytes(), INT32_MAX)));

  // Firmware that was running has its first-erase block erased before anything else, so that a
  // download cut short never leaves it looking whole.
  if (scanner.IsNormalMode() && main) {
    for (const auto& block : m_Blocks) {
      if (main->IsInFirstEraseBlock(block->GetAddress())) {
        scanner.EraseFlashBlock(block->GetAddress());
        break;
      }
    }
  }
  for (const auto& block : m_Blocks) {
    Post(ui, kFirmLoadWriteStatus, "Writing data...");
    scanner.EraseFlashBlockOf(*block);
    for (uint32_t done = 0; done < block->GetLength(); done += kPieceMax) {
      const uint32_t piece = std::min<uint32_t>(kPieceMax, static_cast<uint32_t>(block->GetLength()) - done);
      scanner.WriteFlash(block->GetAddress() + done, {block->GetData() + done, piece});
      WriteToolLog("Address : %Xh\n", block->GetAddress() + done);
      Post(ui, kFirmLoadWritten, static_cast<int32_t>(piece));
    }
  }
  Post(ui, kFirmLoadWriteStatus, "Write data completed.");
  Post(ui, kFirmLoadCompareStatus, "Compare data...");
  for (const auto& block : m_Blocks) {
    for (uint32_t done = 0; done < block->GetLength(); done += kPieceMax) {
      const uint32_t piece = std::min<uint32_t>(kPieceMax, static_cast<uint32_t>(block->GetLength()) - done);
      CAddressData readBack(block->GetAddress() + done, nullptr, piece);
      scanner.ReadFlashImage(readBack);
      const CAddressData expected(block->GetAddress() + done, block->GetData() + done, piece);
      if (!IsSameData(readBack, expected)) throw CCmdError("Data Compare Error");
      Post(ui, kFirmLoadCompared, static_cast<int32_t>(piece));
    }
  }
  Post(ui, kFirmLoadCompareStatus, "Compare data completed.");
  platform::GetClock().SleepMs(kEndDelayMs);
}
