// The scanner's flash commands: the maps of both flash memories, the boot loader, whole flash
// images in pieces the device takes, and the flash checksum.

#include <algorithm>
#include <cstdio>
#include <memory>

#include "svctool/common/ToolLog.h"
#include "svctool/data/MessageQueue.h"
#include "svctool/firmware/AddressData.h"
#include "svctool/scanner/CommandSet.h"
#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"

using namespace brisko;

namespace {

constexpr uint8_t kSubBoot = 0x65;
constexpr uint8_t kSubChangeBootMode = 0x66;
constexpr uint8_t kSubChecksumRange = 0xB2;
constexpr uint8_t kSubChecksum = 0xB3;
constexpr uint32_t kChecksumBlockSize = 12;

CCDB FlashCdb(const CommandTemplate& command, uint32_t address, uint32_t length) {
  CCDB cdb = MakeCdb(command);
  cdb.SetDWord(2, address);
  cdb.Set3Bytes(6, length);
  return cdb;
}

// "addres" is the text the technicians know from the device's tool.
std::string PieceText(const char* head, const char* verb, uint32_t address, size_t done, size_t total) {
  char text[128];
  std::snprintf(text, sizeof text, "%saddres 0x%x , %s %zu/%zu[byte]", head, address, verb, done, total);
  return text;
}

}  // namespace

void CScanner::CreateFlashMaps() {
  m_MainFlash.Reset(std::make_unique<CSolRFlash>());
  m_SubFlash.Reset(std::make_unique<CBriskoSubFlash>());
}

void CScanner::Boot() { VendorCommand(kSubBoot); }

void CScanner::ChangeBootMode() { VendorCommand(kSubChangeBootMode); }

void CScanner::EraseFlashBlockOf(const CAddressData& block) { EraseFlashBlock(block.GetAddress()); }

void CScanner::WriteFlashImage(const CAddressData& image) {
  const size_t total = image.GetLength();
  for (size_t done = 0; done < total;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kFlashPieceMax, total - done));
    const uint32_t address = image.GetAddress() + static_cast<uint32_t>(done);
    ExecuteOut(FlashCdb(kFlashWrite, address, piece), image.GetData() + done, piece);
    // The bytes done with this piece: a report of the bytes before it says 0 for every single piece.
    ReportStatus(PieceText("Write Flash :", "write", address, done + piece, total));
    done += piece;
  }
}

void CScanner::ReadFlashImage(CAddressData& image) {
  const size_t total = image.GetLength();
  for (size_t done = 0; done < total;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kFlashPieceMax, total - done));
    const uint32_t address = image.GetAddress() + static_cast<uint32_t>(done);
    ExecuteIn(FlashCdb(kFlashRead, address, piece), image.GetData() + done, piece);
    // The bytes done with this piece: a report of the bytes before it says 0 for every single piece.
    ReportStatus(PieceText("Read Flash :", "read", address, done + piece, total));
    done += piece;
  }
}

void CScanner::WriteRecord(CAddressData& record) {
  record.ConvertData();
  EraseFlashBlockOf(record);
  WriteFlashImage(record);
}

uint32_t CScanner::GetFlashChecksum(uint32_t address, uint32_t length) {
  if (length == 0 || length - 1 > UINT32_MAX - address) throw CCmdError("The checksum range is empty or runs past the address space.");
  std::array<uint8_t, kChecksumBlockSize> range{};
  wire::StoreBE32(&range[0], address);
  wire::StoreBE32(&range[4], address + (length - 1));
  VendorWrite(kSubChecksumRange, 0, range.data(), kChecksumBlockSize);
  std::array<uint8_t, kChecksumBlockSize> answer{};
  VendorRead(kSubChecksum, 0, answer.data(), kChecksumBlockSize);
  return wire::LoadBE32(&answer[8]);
}

