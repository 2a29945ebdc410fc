// The scanner's command methods: one command block each, through the chosen transport.

#include <algorithm>
#include <cstring>

#include "svctool/data/LightAdjBlock.h"
#include "svctool/data/ServiceData.h"
#include "svctool/scanner/CommandSet.h"
#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"
#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

using namespace brisko;

namespace {

// Upper bound on panel reads in ClearButtonEvents, so a page that stays non-zero cannot keep the
// loop running.
constexpr size_t kButtonDrainMax = 100;
constexpr uint32_t kServiceDataSize = 128;

// Serves SEND(10) as well as READ(10), since the callers pass either template and both use the
// same fields. The length has three bytes, so it can express at most 16,777,215.
CCDB ReadCdb(const CommandTemplate& command, uint8_t type, uint8_t qualifier, uint32_t length) {
  CCDB_Read cdb = MakeCdb<CCDB_Read>(command);
  cdb.SetByte(2, type);
  cdb.SetByte(5, qualifier);
  cdb.Set3Bytes(6, length);
  return cdb;
}

// Demands an exact match, so a block that is too long is refused like one that is too short.
// Callers run it before they build the command, and nothing reaches the device on a mismatch.
void RequireSize(std::span<const uint8_t> data, size_t size) {
  if (data.size() != size) throw CCmdError("The data block has the wrong size.");
}

}  // namespace

CCDB brisko::AddressCdb(const CommandTemplate& command, uint32_t address, uint32_t length) {
  CCDB cdb = MakeCdb(command);
  cdb.SetDWord(2, address);
  cdb.Set3Bytes(6, length);
  return cdb;
}

void CScanner::TestUnitReady() { Execute(MakeCdb(kTestUnitReady)); }

void CScanner::TestUnitReadyIgnoreError() {
  try {
    TestUnitReady();
  } catch (const CCmdError&) {
  }
}

std::vector<uint8_t> CScanner::Inquiry(uint8_t length) {
  CCDB cdb = MakeCdb(kInquiry);
  cdb.SetByte(4, length);
  std::vector<uint8_t> data(length, 0);
  ExecuteIn(cdb, data);
  return data;
}

std::array<uint8_t, CScanner::kDeviceInfoSize> CScanner::ReadDeviceInfo() {
  std::array<uint8_t, kDeviceInfoSize> page{};
  ExecuteIn(MakeCdb(kInquiryF0), page.data(), static_cast<uint32_t>(page.size()));
  return page;
}

// The mode page starts at byte 4, behind the four-byte parameter header: page code, page length 6,
// then the divisor at bytes 8 and 9. A CCmdError is swallowed, so the caller cannot tell whether
// the unit was accepted.
void CScanner::SetMeasurementUnit(uint16_t divisor) {
  CPageData data(kModeSelect.dataLength);
  data.SetByte(4, kMeasurementUnitsPage);
  data.SetByte(5, 0x06);
  data.SetWord(8, divisor);
  try {
    ExecuteOut(MakeCdb(kModeSelect), data.GetData(), static_cast<uint32_t>(data.GetSize()));
  } catch (const CCmdError&) {
  }
}

void CScanner::ReserveUnit() {
  try {
    Execute(MakeCdb(kReserveUnit));
  } catch (const CCmdError&) {
  }
}

void CScanner::ReleaseUnit() {
  try {
    Execute(MakeCdb(kReleaseUnit));
  } catch (const CCmdError&) {
  }
}

void CScanner::RefuseWithoutResolution() const {
  throw CCmdError("The scanner has reported no resolution; it cannot scan.");
}

// Sends one window identifier for simplex and two for duplex. Needs both base resolutions to be
// non-zero, otherwise it throws before any command goes out.
void CScanner::Scan(bool duplex, uint32_t sideCode) {
  if (GetBaseXResolution() == 0 || GetBaseYResolution() == 0) RefuseWithoutResolution();
  const uint8_t count = duplex ? 2 : 1;
  uint8_t window = static_cast<uint8_t>(sideCode);
  // The cast above keeps the low byte, which would turn 253 into 0xFD and 511 into 0xFF. These
  // codes must all go out as 0xFE, so they are matched on the full value.
  if (sideCode == 253 || sideCode == 510 || sideCode == 511) window = 0xFE;
  if (sideCode == 255) window = 0xFF;
  CPageData ids(count);
  // A zero window numbers the sides: 0 for simplex, 0 and 1 for duplex. A non-zero window is
  // repeated, so duplex with code 255 sends FF FF.
  for (uint8_t i = 0; i < count; ++i) ids.SetByte(i, window == 0 ? i : window);
  CCDB cdb = MakeCdb(kScan);
  cdb.SetByte(4, count);
  ExecuteOut(cdb, ids.GetData(), count);
}

std::array<uint8_t, 8> CScanner::ReceiveDiagnostic() {
  std::array<uint8_t, 8> reply{};
  ExecuteIn(MakeCdb(kReceiveDiagnostic), reply.data(), static_cast<uint32_t>(reply.size()));
  return reply;
}

void CScanner::SetWindow(std::span<const uint8_t> windowData) {
  if (GetBaseXResolution() == 0 || GetBaseYResolution() == 0) RefuseWithoutResolution();
  RequireSize(windowData, kSetWindow.dataLength);
  CCDB_SetWindow cdb = MakeCdb<CCDB_SetWindow>(kSetWindow);
  ExecuteOut(cdb, windowData.data(), static_cast<uint32_t>(windowData.size()));
}

std::vector<uint8_t> CScanner::ReadScanModePage() {
  std::vector<uint8_t> page(kReadScanMode.dataLength, 0);
  ExecuteIn(MakeCdb(kReadScanMode), page);
  return page;
}

void CScanner::DefineScanMode(std::span<const uint8_t> page) {
  RequireSize(page, kDefineScanMode.dataLength);
  ExecuteOut(MakeCdb(kDefineScanMode), page.data(), static_cast<uint32_t>(page.size()));
}

void CScanner::DefineImprinterScanMode(std::span<const uint8_t> page) {
  RequireSize(page, kDefineImprinterScanMode.dataLength);
  CCDB cdb = MakeCdb(kDefineImprinterScanMode);
  // RequireSize has already tied the page to this length, so the count in the command equals the
  // bytes sent.
  cdb.SetByte(4, kDefineImprinterScanMode.dataLength);
  ExecuteOut(cdb, page.data(), static_cast<uint32_t>(page.size()));
}

void CScanner::ObjectPosition(uint8_t type) {
  CCDB cdb = MakeCdb(kObjectPosition);
  // Keeps the low three bits, so type 9 goes out as 1.
  cdb.SetByte(1, type & 7);
  Execute(cdb);
}

// Turns a failed command into 0 and success into 1. Type 4 is the exception: its error reaches the
// caller.
int CScanner::TryObjectPosition(uint8_t type) {
  try {
    ObjectPosition(type);
    return 1;
  } catch (const CCmdError&) {
    if (type == 4) throw;
    return 0;
  }
}

std::vector<uint8_t> CScanner::ReadMemory(uint32_t address, uint32_t length) {
  std::vector<uint8_t> data(length, 0);
  ExecuteIn(AddressCdb(kMemoryRead, address, length), data);
  return data;
}

// Sends the whole span as one command. Unlike WriteFlash it does not split, so the caller has to
// keep the length within what one command can carry.
void CScanner::WriteMemory(uint32_t address, std::span<const uint8_t> data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  ExecuteOut(AddressCdb(kMemoryWrite, address, length), data.data(), length);
}

void CScanner::EraseFlashBlock(uint32_t address) {
  CCDB cdb = MakeCdb(kFlashErase);
  cdb.SetDWord(2, address);
  Execute(cdb);
}

// Splits the data into pieces of at most kFlashPieceMax and advances the address with them. Two
// and a half times that size makes three commands, the last one half full. Empty data sends
// nothing. An error midway leaves the earlier pieces written, and no erase happens here.
void CScanner::WriteFlash(uint32_t address, std::span<const uint8_t> data) {
  for (size_t done = 0; done < data.size();) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kFlashPieceMax, data.size() - done));
    ExecuteOut(AddressCdb(kFlashWrite, address + static_cast<uint32_t>(done), piece), data.data() + done, piece);
    done += piece;
  }
}

std::vector<uint8_t> CScanner::ReadFlash(uint32_t address, uint32_t length) {
  std::vector<uint8_t> data(length, 0);
  for (uint32_t done = 0; done < length;) {
    // The loop condition keeps done below length, so the subtraction cannot wrap and the piece is
    // at least one byte.
    const uint32_t piece = std::min(kFlashPieceMax, length - done);
    ExecuteIn(AddressCdb(kFlashRead, address + done, piece), data.data() + done, piece);
    done += piece;
  }
  return data;
}

std::array<uint8_t, 40> CScanner::ReadAdjustData() {
  std::array<uint8_t, 40> data{};
  ExecuteIn(MakeCdb(kReadAdjustData), data.data(), static_cast<uint32_t>(data.size()));
  return data;
}

void CScanner::WriteAdjustData(std::span<const uint8_t> data) {
  RequireSize(data, kWriteAdjustData.dataLength);
  ExecuteOut(MakeCdb(kWriteAdjustData), data.data(), static_cast<uint32_t>(data.size()));
}

// ---- READ(10) and SEND(10) --------------------------------------------------------------------

void CScanner::ReadImage(std::vector<uint8_t>& data) {
  // Cleared before the command, so a full block or a thrown error leaves the flag false. It
  // becomes true just for a block cut short by the page end.
  m_EndOfPage.store(false);
  const uint32_t length = static_cast<uint32_t>(data.size());
  try {
    ExecuteIn(ReadCdb(kRead10, kReadTypeImage, 0, length), data.data(), length);
  } catch (const CCmdError& error) {
    // ILI is the SCSI incorrect-length indicator, which here means a short block rather than a
    // failure. Other errors go on to the caller.
    if (!error.IsILI()) throw;
    // The page ended inside this block: what came is the block less the residue.
    const uint32_t residue = std::min(error.GetInformation(), length);
    // A request for 65,536 bytes with a residue of 1,536 leaves 64,000. The residue is capped at
    // the request, so this cannot wrap below zero; at the cap the vector ends up empty.
    data.resize(length - residue);
    m_EndOfPage.store(true);
  }
}

std::array<uint8_t, 16> CScanner::ReadSizeInfo() {
  std::array<uint8_t, 16> data{};
  ExecuteIn(ReadCdb(kRead10, kReadTypeSizeInfo, 0, 16), data.data(), 16);
  return data;
}

std::array<uint8_t, 8> CScanner::ReadPanelPage() {
  std::array<uint8_t, 8> page{};
  ExecuteIn(ReadCdb(kRead10, kReadTypePanel, 0, 8), page.data(), 8);
  return page;
}

void CScanner::WritePanelPage(std::span<const uint8_t, 8> page) {
  ExecuteOut(ReadCdb(kSend10, kReadTypePanel, 0, 8), page.data(), 8);
}

std::array<uint8_t, 128> CScanner::ReadServiceDataBank(uint8_t bank) {
  std::array<uint8_t, kServiceDataSize> page{};
  ExecuteIn(ReadCdb(kRead10, kReadTypeServiceData, bank, kServiceDataSize), page.data(), kServiceDataSize);
  return page;
}

void CScanner::WriteServiceDataBank(uint8_t bank, std::span<const uint8_t, 128> page) {
  ExecuteOut(ReadCdb(kSend10, kReadTypeServiceData, bank, kServiceDataSize), page.data(), kServiceDataSize);
}

std::array<uint8_t, 16> CScanner::ReadDFDStatus() {
  std::array<uint8_t, 16> data{};
  ExecuteIn(ReadCdb(kRead10, kReadTypeDFDStatus, 0, 16), data.data(), 16);
  return data;
}

uint16_t CScanner::GetDFDValue() {
  const std::array<uint8_t, 16> status = ReadDFDStatus();
  // Byte-wise text comparison, as the firmware numbers its revisions.
  const bool early = m_Revision.compare("0.13") < 0;
  // Revision "0.09" sorts before "0.13" and takes bytes 3 and 4; "0.13" itself and "0.2" take
  // bytes 7 and 8. An empty revision counts as early.
  return wire::LoadBE16(&status[early ? 3 : 7]);
}

// ---- Service data -----------------------------------------------------------------------------

uint32_t CScanner::GetTotalCount() {
  // No command is sent in boot mode, so 0 can also mean that the count was not read.
  if (m_BootMode) return 0;
  return wire::ServiceDataPage(ReadServiceDataBank(0)).Get(wire::ServiceField::PaperSupply);
}

std::string CScanner::GetSerialNumber() {
  if (m_BootMode) return {};
  return wire::ServiceDataPage(ReadServiceDataBank(0)).SerialNumber();
}

// The bank is written back whole, so it is read first to carry the other fields over. A serial
// longer than kSerialNumberSize is cut to that size.
void CScanner::SetSerialNumber(std::string_view serial) {
  wire::ServiceDataPage page(ReadServiceDataBank(0));
  page.SetSerialNumber(serial.substr(0, kSerialNumberSize));
  WriteServiceDataBank(0, page.Bytes());
}

void CScanner::ClearCounters() {
  CServiceData data(ReadServiceDataBank(0));
  data.ClearCounters();
  WriteServiceDataBank(0, data.Page().Bytes());
}

// ---- Panel ------------------------------------------------------------------------------------

void CScanner::BlinkPowerLED(bool on) {
  // Switching off writes a default-constructed page. The current page is not read first, so
  // nothing from it is carried over in either case.
  WritePanelPage((on ? BlinkPowerLEDPage() : wire::PanelPage()).Bytes());
}

void CScanner::SetPanelJobNumber(bool blink, char digit) {
  WritePanelPage(PanelJobNumberPage(digit, blink).Bytes());
  // Set after the write, so a CCmdError leaves the previous blink state in place.
  m_PanelBlink = blink;
}

std::string CScanner::GetPanelJobNumber() { return std::string(1, PanelJobDigit(wire::PanelPage(ReadPanelPage()))); }

// Reads panel pages until one is all zero, which relies on reading to use up pending events. A
// CCmdError ends the drain quietly, so returning is no proof that the queue is empty.
void CScanner::ClearButtonEvents() {
  try {
    for (size_t i = 0; i < kButtonDrainMax; ++i) {
      const std::array<uint8_t, 8> page = ReadPanelPage();
      if (std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0; })) break;
    }
  } catch (const CCmdError&) {
  }
}

// ---- Vendor diagnostic commands ---------------------------------------------------------------

void CScanner::VendorRead(uint8_t sub, uint32_t parameter, uint8_t* buffer, uint32_t length) {
  // The same length goes into the command block and the transfer, so the buffer must hold at least
  // that many bytes.
  ExecuteIn(MakeVendorCdb(sub, parameter, length), buffer, length);
}

void CScanner::VendorWrite(uint8_t sub, uint32_t parameter, const uint8_t* buffer, uint32_t length) {
  ExecuteOut(MakeVendorCdb(sub, parameter, length), buffer, length);
}

void CScanner::VendorCommand(uint8_t sub, uint32_t parameter) { Execute(MakeVendorCdb(sub, parameter, 0)); }

std::array<uint8_t, CScanner::kLightAdjSize> CScanner::ReadLightAdjMode() {
  std::array<uint8_t, kLightAdjSize> block{};
  VendorRead(0x1E, 0, block.data(), kLightAdjSize);
  return block;
}

// Takes no block from the caller: the data is built afresh from this scanner object, after the log
// call. Sub-code 0x1F writes the same block size that ReadLightAdjMode fetches with 0x1E.
void CScanner::WriteLightAdjMode() {
  LogLightAdjBlock(*this);
  const std::array<uint8_t, kLightAdjSize> block = BuildLightAdjBlock(*this);
  VendorWrite(0x1F, 0, block.data(), kLightAdjSize);
}
