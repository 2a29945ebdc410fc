/*
 * Takes scanner command blocks from a driver, picks a handler for each from constant tables and
 * passes the command to the device through callbacks the driver supplied. A block enters by
 * ExecWrite, ExecRead or ExecNone, runs through OnCommand and Dispatch under the command lock, and
 * reaches DeviceWrite, DeviceRead or DeviceNone unless a handler answers it first.
 * SetDriverInformation has to come before that, since the wrappers refuse while the callback they
 * need is missing. Beside the commands, two kept threads run the scan and edit jobs of a batch,
 * and each thread remembers for itself whether its last device failure came with sense data.
 */
#include "virtualscan/frame/OxaVS.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/registry/Registry.h"
#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/cdb/ScanModePages.h"
#include "virtualscan/cdb/ScanPages.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ImageRaster.h"
#include "wire/ServiceCodes.h"

namespace {

// Command-block lengths by group, for the commands the frame sends itself.
constexpr uint8_t kCdb6 = 6;
// Also the length assumed by CdbLengthOf for a null block or a code without a row.
constexpr uint8_t kCdb10 = 10;

constexpr uint8_t kDataTypeGamma = 0x03;

// READ by data type and, for the result pages, transfer identification.
constexpr int32_t kAnyQualifier = -1;
// A route matches on the data type and, unless its qualifier is kAnyQualifier, on the qualifier
// too. The qualifier is signed so that -1 can stand for any value.
struct ReadRoute {
  uint8_t dataType;
  int32_t qualifier;
  COxaVS::Handler handler;
};
// OnRead takes the first match, so the catch-all row for 0x80 must stay below the rows for 0, 1
// and 100. Type 0x80 with qualifier 1 reaches OnReadMarginResult, with qualifier 5 it falls to
// Refuse, and a type with no row, such as 0x90, goes to the device unchanged.
constexpr ReadRoute kReadRoutes[] = {
    {.dataType = 0x00, .qualifier = kAnyQualifier, .handler = &COxaVS::OnReadImage},
    {.dataType = 0x80, .qualifier = 0, .handler = &COxaVS::OnReadAutoSizeResult},
    {.dataType = 0x80, .qualifier = 1, .handler = &COxaVS::OnReadMarginResult},
    {.dataType = 0x80, .qualifier = 100, .handler = &COxaVS::OnReadDeskewResult},
    {.dataType = 0x80, .qualifier = kAnyQualifier, .handler = &COxaVS::Refuse},
    {.dataType = 0x84, .qualifier = kAnyQualifier, .handler = &COxaVS::OnReadPanel},
    {.dataType = 0x86, .qualifier = kAnyQualifier, .handler = &COxaVS::OnReadDataType86},
    {.dataType = 0x8C, .qualifier = kAnyQualifier, .handler = &COxaVS::OnReadServiceData},
    {.dataType = 0xA0, .qualifier = kAnyQualifier, .handler = &COxaVS::OnReadColorMode},
};

struct PageRoute {
  uint32_t pageCode;
  COxaVS::Handler handler;
};
// Pages without a row are not refused: OnDefineScanMode sends them on to the device.
constexpr PageRoute kScanModeRoutes[] = {
    {.pageCode = COxaDefineScanModeData::kPageAddOn, .handler = &COxaVS::OnDefineAddOn},
    {.pageCode = COxaDefineScanModeData::kPageScanMode, .handler = &COxaVS::OnDefineReadControl},
    {.pageCode = COxaDefineScanModeData::kPageDropOut, .handler = &COxaVS::OnDefineFilterControl},
    {.pageCode = COxaDefineScanModeData::kPage3A, .handler = &COxaVS::OnDefinePage3A},
};

struct PositionRoute {
  uint32_t positionType;
  COxaVS::Handler handler;
};
// A position type above 2 has no row and is passed on by OnObjectPosition.
constexpr PositionRoute kPositionRoutes[] = {
    {.positionType = 0, .handler = &COxaVS::OnUnloadObject},
    {.positionType = 1, .handler = &COxaVS::OnLoadObject},
    {.positionType = 2, .handler = &COxaVS::OnAbsolutePosition},
};

// A code must have a row here to be accepted at all; Dispatch answers the others with kVsInvalid
// and the device never sees them. The length has to be listed because it does not follow from the
// code: 0xC4 has ten bytes while its neighbour 0xC5 has six. FindOpcode searches from the top, so
// of two rows with one code the second would never be used.
constexpr COxaVS::Opcode kOpcodes[] = {
    {.code = 0x00, .name = "TestUnitReady", .cdbLength = kCdb6, .handler = &COxaVS::OnTestUnitReady},
    {.code = 0x03, .name = "RequestSense", .cdbLength = kCdb6, .handler = &COxaVS::OnRequestSense},
    {.code = 0x12, .name = "Inquiry", .cdbLength = kCdb6, .handler = &COxaVS::OnInquiry},
    {.code = 0x15, .name = "ModeSelect", .cdbLength = kCdb6, .handler = &COxaVS::OnModeSelect},
    {.code = 0x16, .name = "ReserveUnit", .cdbLength = kCdb6, .handler = &COxaVS::OnReserveUnit},
    {.code = 0x17, .name = "ReleaseUnit", .cdbLength = kCdb6, .handler = &COxaVS::OnReleaseUnit},
    {.code = 0x1A, .name = "ModeSense", .cdbLength = kCdb6, .handler = &COxaVS::OnModeSense},
    {.code = 0x1B, .name = "Scan", .cdbLength = kCdb6, .handler = &COxaVS::OnScan},
    {.code = 0x1C, .name = "ReceiveDiagnostic", .cdbLength = kCdb6, .handler = &COxaVS::OnReceiveDiagnostic},
    {.code = 0x1D, .name = "SendDiagnostic", .cdbLength = kCdb6, .handler = &COxaVS::OnSendDiagnostic},
    {.code = 0x24, .name = "SetWindow", .cdbLength = kCdb10, .handler = &COxaVS::OnSetWindow},
    {.code = 0x25, .name = "GetWindow", .cdbLength = kCdb10, .handler = &COxaVS::OnGetWindow},
    {.code = 0x28, .name = "Read", .cdbLength = kCdb10, .handler = &COxaVS::OnRead},
    {.code = 0x2A, .name = "Send", .cdbLength = kCdb10, .handler = &COxaVS::OnSend},
    {.code = 0x31, .name = "ObjectPosition", .cdbLength = kCdb10, .handler = &COxaVS::OnObjectPosition},
    {.code = 0xC3, .name = "Rescan", .cdbLength = kCdb10, .handler = &COxaVS::OnRescan},
    {.code = 0xC4, .name = "Discard", .cdbLength = kCdb10, .handler = &COxaVS::OnDiscard},
    {.code = 0xC5, .name = "GetScannerStatus", .cdbLength = kCdb6, .handler = &COxaVS::OnGetScannerStatus},
    {.code = 0xD5, .name = "GetScanMode", .cdbLength = kCdb6, .handler = &COxaVS::OnGetScanMode},
    {.code = 0xD6, .name = "DefineScanMode", .cdbLength = kCdb6, .handler = &COxaVS::OnDefineScanMode},
    {.code = 0xD8, .name = "StopBatch", .cdbLength = kCdb6, .handler = &COxaVS::OnStopBatch},
    {.code = 0xD9, .name = "SleepControl", .cdbLength = kCdb6, .handler = &COxaVS::OnSleepControl},
    {.code = 0xE0, .name = "GetAdjustData", .cdbLength = kCdb10, .handler = &COxaVS::OnGetAdjustData},
    {.code = 0xE1, .name = "SetAdjustData", .cdbLength = kCdb10, .handler = &COxaVS::OnSetAdjustData},
    {.code = 0xFF, .name = "Service", .cdbLength = kCdb10, .handler = &COxaVS::OnService},
};

// Kept per thread because the command, scan and edit threads can each talk to the device, and one
// thread's failure must not change what another learns about its own.
thread_local bool t_LastFailureHadSense = false;

// The callback's result; a failure notes whether the driver handed the device's sense over with it.
template <class Call>
int32_t Judged(Call&& call) {
  // Compares a count of reports taken before and after the call, not the sense page itself, which
  // may still hold an older command's data. A successful call clears the flag even if sense
  // arrived during it.
  const uint64_t before = COxaVSBase::SenseReportsOnThisThread();
  const int32_t result = call();
  t_LastFailureHadSense = result != 0 && COxaVSBase::SenseReportsOnThisThread() != before;
  return result;
}

uint8_t CdbLengthOf(const uint8_t* cdb) {
  const COxaVS::Opcode* row = cdb ? COxaVS::FindOpcode(cdb[0]) : nullptr;
  return row ? row->cdbLength : kCdb10;
}

}  // namespace

// The pointer refers to the constant table, so it stays valid for the life of the program and
// nobody frees it.
const COxaVS::Opcode* COxaVS::FindOpcode(uint8_t code) {
  for (const Opcode& row : kOpcodes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

COxaVS::COxaVS() = default;

// The jobs capture this object and use its queues, so they must end before the members go. A
// derived class whose jobs touch its own members has to call JoinThreads in its own destructor,
// because those members are already destroyed when this one runs.
COxaVS::~COxaVS() { JoinThreads(); }

bool COxaVS::Initialize() {
  m_GeneralKey.Open(GetVScanKeyName() + "\\General");
  try {
    m_qScanImage = std::make_unique<COxaMsgQueue>(COxaQueue::kScanImageCapacity);
    m_qEditedImage = std::make_unique<COxaMsgQueue>(COxaQueue::kEditedImageCapacity);
  } catch (...) {
    // A queue that cannot be made becomes a plain false, which stops SetDriverInformation before
    // it keeps the record or contacts the device.
    return false;
  }
  return true;
}

// The order matters: the record supplies the callbacks that SetScannerReady sends its commands
// through, and CreateDriverProcess comes last, when the device has been addressed. The lock is
// held throughout, so no command from another thread meets a half-prepared object.
bool COxaVS::SetDriverInformation(const VSDriverInformation& information) {
  std::lock_guard lock(m_CommandLock);
  if (!Initialize()) return false;
  if (!SetDriverRecord(information)) return false;
  if (!SetScannerReady()) return false;
  return CreateDriverProcess();
}

int32_t COxaVS::ExecWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  if (!cdb || !data) return NotifyError(kVsNullPointer);
  // A length of 0 makes OnCommand look the length up by code. The null buffer marks the data as
  // not writable: a handler that tries to read from the device into it gets kVsNullPointer from
  // DeviceRead.
  return OnCommand({.cdb = cdb, .cdbLength = 0, .data = data, .buffer = nullptr, .length = length});
}

int32_t COxaVS::ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) {
  if (!cdb || !buffer) return NotifyError(kVsNullPointer);
  // The same memory is given twice: data lets OnCommand trace it, and buffer lets the handlers
  // write to it.
  return OnCommand({.cdb = cdb, .cdbLength = 0, .data = buffer, .buffer = buffer, .length = length});
}

int32_t COxaVS::ExecNone(const uint8_t* cdb, uint32_t cdbLength) {
  // A null block is not checked here; OnCommand answers it with kVsInvalid.
  return OnCommand({.cdb = cdb, .cdbLength = cdbLength, .data = nullptr, .buffer = nullptr, .length = 0});
}

// Both results are dropped on purpose of the return value: a device that fails either command does
// not stop SetDriverInformation.
bool COxaVS::SetScannerReady() {
  SendTestUnitReady();
  SendObjectPosition();
  return true;
}

int32_t COxaVS::OnCommand(const VsCommand& command) {
  // Held until the handler has returned, device callback included, so commands from several
  // threads run one after another.
  std::lock_guard lock(m_CommandLock);
  if (!command.cdb) {
    Log().WriteLine("COxaVS::OnCommand lpCDB == NULL");
    return kVsInvalid;
  }
  const uint32_t cdbLength = command.cdbLength ? command.cdbLength : CdbLengthOf(command.cdb);
  Log().WriteCdb("OnCommand(driver in)", command.cdb, cdbLength, command.data, command.length);
  int32_t result;
  try {
    // A command reads its settings from one version of the store: one look at the file, not one a value.
    const platform::registry::OneVersionReads oneVersion;
    result = Dispatch(command);
  } catch (int code) {
    // A thrown 0 would read as success and a positive code could pass for a device's answer, so
    // only negative codes are kept.
    result = code < 0 ? code : kVsUnexpected;
  } catch (...) {
    Log().WriteCdb("unKnown throw error", command.cdb, cdbLength, command.data, command.length);
    return kVsUnexpected;
  }
  // Dispatch has already logged an unsupported code, so its closing trace is skipped. A kVsInvalid
  // from the handler of a listed code is still traced.
  if (result == kVsInvalid && !FindOpcode(command.cdb[0])) return result;
  Log().WriteCdb("OnCommand(driver out)", command.cdb, cdbLength, command.data, command.length);
  if (result != 0) {
    Log().Write("OnCommand(driver out): return value = %d", result);
    TraceSenses("OnCommand(driver out)");
  }
  return result;
}

int32_t COxaVS::Dispatch(const VsCommand& command) {
  const Opcode* row = FindOpcode(command.cdb[0]);
  if (!row) {
    Log().WriteLine("OnCommand:not support command");
    return kVsInvalid;
  }
  // The table names the handlers of this class, but a call through a pointer to a virtual member
  // picks the override, so derived classes replace a handler without touching the tables.
  return (this->*row->handler)(command);
}

void COxaVS::TraceSenses(const char* title) {
  // Spares copying both sense pages and building the titles when no log is being written.
  if (!Log().IsEnabled()) return;
  const COxaRequestSenseData scanner = GetSensePage(SCANNER);
  const COxaRequestSenseData driver = GetSensePage(DRIVER);
  Log().WriteHex((std::string(title) + ": SenseData(scanner)").c_str(), scanner.Data(), scanner.GetSize());
  Log().WriteHex((std::string(title) + ": SenseData(driver)").c_str(), driver.Data(), driver.GetSize());
}

int32_t COxaVS::PassNone(const VsCommand& c) {
  // The driver's own length wins. For code 0x00, a given length of 12 is passed as 12, and a
  // length of 0 becomes 6 from the table.
  return DeviceNone(c.cdb, c.cdbLength ? c.cdbLength : CdbLengthOf(c.cdb));
}

int32_t COxaVS::OnRead(const VsCommand& c) {
  COxaReadCDB read;
  if (!read.Copy(c.cdb, read.GetSize())) {
    Log().WriteLine("COxaVS::OnRead readCdb.Copy(lpCDB,readCdb.GetCDBLen() failed");
    return kVsInvalid;
  }
  const uint32_t dataType = read.GetDataContent(TransferCdbField::TransferDataType);
  const auto qualifier = static_cast<int32_t>(read.GetDataContent(TransferCdbField::DataTypeQualifier));
  for (const ReadRoute& route : kReadRoutes) {
    if (route.dataType == dataType && (route.qualifier == kAnyQualifier || route.qualifier == qualifier)) {
      return (this->*route.handler)(c);
    }
  }
  return PassIn(c);
}

int32_t COxaVS::OnSend(const VsCommand& c) {
  COxaSendCDB send;
  send.SetSize(kCdb10);
  if (!send.Copy(c.cdb, kCdb10)) {
    Log().WriteLine("COxaVS::OnSend SendCdb.Copy(lpCDB,SendCdb.GetCDBLen() failed");
    return kVsInvalid;
  }
  if (send.GetDataContent(TransferCdbField::TransferDataType) == kDataTypeGamma) return OnSendGammaData(c);
  return PassOut(c);
}

int32_t COxaVS::OnDefineScanMode(const VsCommand& c) {
  COxaDefineScanModeData page;
  if (!page.Copy(c.data, c.length)) {
    Log().WriteLine("COxaVS::OnDefineScanMode tmpDefineScanMode.Copy(lpData,dwDataLen) failed");
    return kVsInvalid;
  }
  // The page code comes from the driver's data, not from the command block, so the same operation
  // code can lead to different handlers.
  const uint32_t code = page.GetDataContent(ScanModeField::PageCode);
  for (const PageRoute& route : kScanModeRoutes) {
    if (route.pageCode == code) return (this->*route.handler)(c);
  }
  return PassOut(c);
}

int32_t COxaVS::OnObjectPosition(const VsCommand& c) {
  COxaObjectPositionCDB position;
  if (!position.Copy(c.cdb, kCdb10)) return kVsInvalid;
  const uint32_t type = position.GetDataContent(ObjectPositionField::PositionFunction);
  for (const PositionRoute& route : kPositionRoutes) {
    if (route.positionType == type) return (this->*route.handler)(c);
  }
  return PassNone(c);
}

int32_t COxaVS::OnService(const VsCommand& c) {
  // The sub-code decides which of the three callbacks is used. One with no known direction is
  // refused, as there is no way to tell whether it carries data.
  const auto direction = wire::FindServiceDirection(c.cdb[wire::kServiceSubCodeByte]);
  if (!direction) return kVsRefused;
  switch (*direction) {
    case wire::ServiceDirection::In: return PassIn(c);
    case wire::ServiceDirection::Out: return PassOut(c);
    case wire::ServiceDirection::None: return PassNone(c);
  }
  return kVsRefused;
}

int32_t COxaVS::DeviceWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  // The callback is checked before the pointers, so a missing callback gives kVsRefused even when
  // the pointers are null as well.
  if (!m_DriverInformation.write) return NotifyError(kVsRefused);
  if (!cdb || !data) return NotifyError(kVsNullPointer);
  const uint32_t cdbLength = CdbLengthOf(cdb);
  Log().WriteCdb("Exec(in)", cdb, cdbLength, data, length);
  const int32_t result =
      Judged([&] { return m_DriverInformation.write(cdb, data, length, m_DriverInformation.context); });
  Log().WriteCdb("Exec(out)", cdb, cdbLength, data, length);
  if (result != 0) {
    Log().Write("Exec(out): return value = %d", result);
    TraceSenses("Exec(out)");
  }
  return result;
}

int32_t COxaVS::DeviceRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) {
  if (!m_DriverInformation.read) return NotifyError(kVsRefused);
  if (!cdb || !buffer) return NotifyError(kVsNullPointer);
  // The marks overwrite what the buffer held, even if the command then fails. Length 0 is skipped
  // because length - 1 would wrap. Up to 512 bytes only the first and last byte are marked, which
  // also keeps length - kGuardFirst from wrapping. For 2048 bytes the marks are at 0, 256, 768,
  // 1280 and 2047.
  if (length != 0) {
    buffer[0] = kGuardByte;
    buffer[length - 1] = kGuardByte;
    if (length > kGuardSpacing) {
      for (uint32_t at = kGuardFirst; at < length - kGuardFirst; at += kGuardSpacing) buffer[at] = kGuardByte;
    }
  }
  const uint32_t cdbLength = CdbLengthOf(cdb);
  Log().WriteCdb("Exec(in)", cdb, cdbLength, buffer, length);
  const int32_t result =
      Judged([&] { return m_DriverInformation.read(cdb, buffer, length, m_DriverInformation.context); });
  Log().WriteCdb("Exec(out)", cdb, cdbLength, buffer, length);
  if (result != 0) {
    Log().Write("Exec(out): return value = %d", result);
    TraceSenses("Exec(out)");
  }
  return result;
}

// Unlike the read and write callbacks, this one is told the block length, so the caller's value
// must be the true one.
int32_t COxaVS::DeviceNone(const uint8_t* cdb, uint32_t cdbLength) {
  if (!m_DriverInformation.noData) return NotifyError(kVsRefused);
  if (!cdb) return NotifyError(kVsNullPointer);
  Log().WriteCdb("Exec(in)", cdb, cdbLength, nullptr, 0);
  const int32_t result =
      Judged([&] { return m_DriverInformation.noData(cdb, cdbLength, m_DriverInformation.context); });
  Log().WriteCdb("Exec(out)", cdb, cdbLength, nullptr, 0);
  if (result != 0) {
    Log().Write("Exec(out): return value = %d", result);
    TraceSenses("Exec(out)");
  }
  return result;
}

int32_t COxaVS::DeviceWrite(const COxaCdbData& cdb, const COxaCdbData& data) {
  return DeviceWrite(cdb.Data(), data.Data(), data.GetSize());
}

int32_t COxaVS::DeviceRead(const COxaCdbData& cdb, COxaCdbData& data) {
  return DeviceRead(cdb.Data(), data.GetBuffer(), data.GetSize());
}

int32_t COxaVS::DeviceNone(const COxaCdbData& cdb) { return DeviceNone(cdb.Data(), cdb.GetSize()); }

bool COxaVS::LastFailureHadSense() { return t_LastFailureHadSense; }

int32_t COxaVS::ExecReadImage(COxaImageRaster& raster) {
  const uint32_t size = raster.GetSize();
  if (size == 0) {
    Log().WriteLine("COxaVS::ExecReadImage image.GetSize()==0");
    return kVsInvalid;
  }
  uint8_t* bytes = raster.GetBuffer();
  if (!bytes) return NotifyError(kVsNullPointer);
  COxaReadCDB read(COxaReadCDB::Image, 0);
  // At least 1, because a maximum of 0 would give empty pieces and the loop would never end.
  const uint32_t most = std::max<uint32_t>(GetMaxTransferBytes(), 1);
  for (uint32_t done = 0; done < size;) {
    // With 150000 bytes and a maximum of 65536 the pieces are 65536, 65536 and 18928.
    const uint32_t piece = std::min(size - done, most);
    if (!read.SetTransferLength(piece)) return kVsInvalid;
    const int32_t result = DeviceRead(read.Data(), bytes + done, piece);
    if (result != 0) {
      // The residue the device reported is of this piece; the caller wants the whole raster's.
      // What the device did not deliver reads as zeros: the raster may come uncleared.
      COxaRequestSenseData sense = GetSensePage(SCANNER);
      // Stays 0 unless this failure brought sense with the incorrect-length bit, so the whole
      // failed piece is then cleared while earlier pieces are kept.
      uint32_t delivered = 0;
      if (LastFailureHadSense() && sense.GetSize() >= COxaRequestSenseData::kSize && sense.IsILISet()) {
        // Take 100000 bytes in pieces of 40000 where the second piece reports 10000 missing:
        // delivered is 30000, and the residue is 10000 plus the 20000 never requested, so 30000.
        // The inner minimum keeps a residue larger than the piece from wrapping the subtraction.
        // The sum is made in 64 bits and capped when stored in the 32-bit field.
        delivered = piece - std::min(sense.GetDataContent(SenseField::Information), piece);
        const uint64_t residue =
            uint64_t{sense.GetDataContent(SenseField::Information)} + (size - done - piece);
        sense.SetDataContent(SenseField::Information,
                             static_cast<uint32_t>(std::min<uint64_t>(residue, UINT32_MAX)));
        // The page was changed in a copy, so it must be put back for the caller to see the new
        // residue.
        SetSensePage(SCANNER, sense);
      }
      // Also wipes the guard marks DeviceRead left in the undelivered part, which would otherwise
      // show up as image bytes.
      std::memset(bytes + done + delivered, 0, size - done - delivered);
      return result;
    }
    done += piece;
  }
  return 0;
}

int32_t COxaVS::SendTestUnitReady() {
  const COxaCdbData cdb{0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  return DeviceNone(cdb);
}

int32_t COxaVS::SendObjectPosition() {
  const COxaObjectPositionCDB cdb;
  return DeviceNone(cdb);
}

int32_t COxaVS::SendReserveUnit() {
  const COxaCdbData cdb{0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return DeviceNone(cdb);
}

int32_t COxaVS::SendReleaseUnit() {
  const COxaCdbData cdb{0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return DeviceNone(cdb);
}

bool COxaVS::RaiseThreadPriority() {
  // On Linux the nice value of PRIO_PROCESS 0 is the calling thread's own.
  errno = 0;
  // A return of -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
  const int now = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return false;
  // A lower nice value means a higher priority: 0 becomes -2. Linux normally lets only privileged
  // processes go lower, so a refusal is to be expected.
  return setpriority(PRIO_PROCESS, 0, now - 2) == 0;
}

// The threads stay from one sheet to the next: each sheet's reading and editing run as jobs.
bool COxaVS::StartThread() {
  // Both jobs of the earlier batch must end first, since the new ones work on the same object and
  // its queues.
  JoinThreads();
  const bool scanning = m_ScanThread.Run([this] {
    // A kept thread keeps its raised priority: it is raised once, as a new thread's was.
    thread_local bool raised = false;
    COxaLog::SetThreadName("KIPRO");
    if (!raised && !RaiseThreadPriority()) Log().WriteLine("COxaVS::StartThread SetThreadPriority failed");
    // Set after a refusal too, so a kept thread tries, and logs the failure, only once.
    raised = true;
    // The thread outlives the batch, so a flag left by the last one would be taken for this one's.
    t_LastFailureHadSense = false;
    try {
      ScanImageThread();
    } catch (...) {
      // The exception ends here, so the thread name below is cleared on this path too.
      Log().WriteLine("unKnown throw error");
    }
    COxaLog::ClearThreadName();
  });
  if (!scanning) return false;
  // The edit job keeps its normal priority; only the scan job asks for more.
  return m_EditThread.Run([this] {
    COxaLog::SetThreadName("MORVANTI");
    t_LastFailureHadSense = false;
    try {
      EditImageThread();
    } catch (...) {
      Log().WriteLine("unKnown throw error");
    }
    COxaLog::ClearThreadName();
  });
}

// Waits for the jobs, not for the threads to exit: they remain for the next StartThread.
void COxaVS::JoinThreads() {
  m_ScanThread.Wait();
  m_EditThread.Wait();
}

uint32_t COxaVS::ThreadsStarted() const { return m_ScanThread.Started() + m_EditThread.Started(); }
