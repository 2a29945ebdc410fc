#pragma once
// libwnaspi32.so: our stand-in of the ASPI layer (wnaspi32.dll on the original platform), through
// which a program sends SCSI request blocks to host adapters and the targets behind them. It is
// installed at the root of the install tree and loaded by name ("wnaspi32.dll").
//
// The bus is made of the devices the still-image service (libsti) lists: by default they sit on
// adapter 0 in list order from target 0 (the adapter's own id skipped), LUN 0. A host may shape the
// adapters and place the devices elsewhere. A command reaches its device as escape 1 in the flat
// form (wire/StiEscape.h), so both ends speak one codec; a CHECK CONDITION is followed by an
// automatic REQUEST SENSE whose bytes land in the request block. A device that another holder has
// locked answers BUSY.
//
// SendASPI32Command ends a command before it returns, unless the host stalls commands: a stalled
// command stays pending (status 0) until the host lets it finish or the caller aborts it. Once an
// abort returns, the service never touches that block or its data again.
//
// Request blocks keep the field order of the original; fields that hold an address are pointer
// wide on our 64-bit build. Every block starts with command code, status, adapter and flags.

#include <cstddef>
#include <cstdint>

#define ASPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform {
class Event;
}

// Command codes.
enum : uint8_t {
  ASPI_CMD_ADAPTER_INQUIRY = 0,
  ASPI_CMD_EXECUTE = 2,
  ASPI_CMD_ABORT = 3,
  ASPI_CMD_RESCAN_BUS = 7,
  ASPI_CMD_SET_TIMEOUTS = 8,
};

// Request status (the block's status byte, and what SendASPI32Command returns).
enum : uint8_t {
  ASPI_STATUS_PENDING = 0x00,
  ASPI_STATUS_COMPLETE = 0x01,
  ASPI_STATUS_ABORTED = 0x02,
  ASPI_STATUS_ABORT_FAILED = 0x03,  // the block to abort was not pending
  ASPI_STATUS_ERROR = 0x04,         // see the adapter and target status
  ASPI_STATUS_INVALID_COMMAND = 0x80,
  ASPI_STATUS_INVALID_ADAPTER = 0x81,
  ASPI_STATUS_NO_DEVICE = 0x82,
  ASPI_STATUS_INVALID_BLOCK = 0xE0,  // a field of the block is out of range
  ASPI_STATUS_NO_ADAPTERS = 0xE8,    // GetASPI32SupportInfo: no adapter at all
};

// Execute flags.
enum : uint8_t {
  ASPI_FLAG_DATA_IN = 0x08,
  ASPI_FLAG_DATA_OUT = 0x10,
  ASPI_FLAG_EVENT_NOTIFY = 0x40,  // set the block's completion event when the command ends
};

// Adapter status of an execute block.
enum : uint8_t {
  ASPI_ADAPTER_OK = 0x00,
  ASPI_ADAPTER_SELECTION_TIMEOUT = 0x11,  // the target did not answer
  ASPI_ADAPTER_DATA_OVERRUN = 0x12,       // more data than the bus carries
};

// Target status of an execute block (SCSI status byte).
enum : uint8_t {
  ASPI_TARGET_GOOD = 0x00,
  ASPI_TARGET_CHECK_CONDITION = 0x02,
  ASPI_TARGET_BUSY = 0x08,
};

inline constexpr size_t ASPI_CDB_MAX = 16;
inline constexpr size_t ASPI_SENSE_MAX = 32;
inline constexpr size_t ASPI_IDENTIFIER_SIZE = 16;

struct AspiHeader {
  uint8_t command;
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
};

// Adapter inquiry. The byte layout of the original, which holds no address.
struct AspiAdapterInquiry {
  uint8_t command;  // ASPI_CMD_ADAPTER_INQUIRY
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
  uint8_t adapterCount;                     // 8
  uint8_t scsiId;                           // 9: the adapter's own id; 0xFF: no adapter in this slot
  char managerId[ASPI_IDENTIFIER_SIZE];     // 10
  char identifier[ASPI_IDENTIFIER_SIZE];    // 26: names the adapter's kind
  uint8_t alignmentMask[2];                 // 42: little-endian; buffers aligned to mask + 1
  uint8_t adapterFlags;                     // 44
  uint8_t maxTargets;                       // 45
  uint8_t reserved2[4];                     // 46
  uint8_t transferUnits[4];                 // 50: little-endian; the transfer limit is (units - 1) x 4 KB
  uint8_t reserved3[10];
};
static_assert(offsetof(AspiAdapterInquiry, identifier) == 26 && offsetof(AspiAdapterInquiry, alignmentMask) == 42 &&
              offsetof(AspiAdapterInquiry, transferUnits) == 50 && sizeof(AspiAdapterInquiry) == 64);

// One SCSI command. The service writes data in, the sense bytes and the three status fields; the
// status byte last.
struct AspiExecute {
  uint8_t command;  // ASPI_CMD_EXECUTE
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;    // ASPI_FLAG_DATA_IN or _OUT, and ASPI_FLAG_EVENT_NOTIFY
  uint32_t reserved;
  uint8_t target;   // 8
  uint8_t lun;      // 9
  uint16_t reserved2;
  uint32_t dataLength;  // 12
  uint8_t* data;
  uint8_t senseLength;  // sense bytes wanted after a CHECK CONDITION, at most ASPI_SENSE_MAX
  uint8_t cdbLength;
  uint8_t adapterStatus;
  uint8_t targetStatus;
  platform::Event* event;  // with ASPI_FLAG_EVENT_NOTIFY
  uint8_t reserved3[20];
  uint8_t cdb[ASPI_CDB_MAX];
  uint8_t sense[ASPI_SENSE_MAX];
};
static_assert(offsetof(AspiExecute, target) == 8 && offsetof(AspiExecute, dataLength) == 12);

// Aborts a pending execute block.
struct AspiAbort {
  uint8_t command;  // ASPI_CMD_ABORT
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
  AspiExecute* request;
};

// Rescans an adapter's bus: devices that came or went since are seen from now on.
struct AspiRescan {
  uint8_t command;  // ASPI_CMD_RESCAN_BUS
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
};

// Sets the command time-out of one target.
struct AspiSetTimeouts {
  uint8_t command;  // ASPI_CMD_SET_TIMEOUTS
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
  uint8_t target;    // 8
  uint8_t lun;       // 9
  uint8_t reserved2[2];
  uint32_t seconds;  // 12
  uint8_t reserved3[80];
};

// A transfer buffer of the service's.
struct AspiBuffer {
  uint8_t* buffer;    // out
  uint32_t length;    // bytes wanted
  uint32_t zeroFill;  // 1: filled with zeros
  uint32_t reserved;
};

// request: any block above. Returns the block's status after the call (pending for a stalled
// command). A null or unknown block answers ASPI_STATUS_INVALID_BLOCK or _INVALID_COMMAND.
ASPI_EXPORT uint32_t SendASPI32Command(void* request);
// ASPI_STATUS_COMPLETE << 8 | the adapter count, or ASPI_STATUS_NO_ADAPTERS << 8.
ASPI_EXPORT uint32_t GetASPI32SupportInfo(void);
// 1 with buffer set, 0 when the length is 0, above the service's limit, or memory is short.
ASPI_EXPORT int32_t GetASPI32Buffer(AspiBuffer* buffer);
// 1 when the buffer was one of the service's (the descriptor's pointer is cleared), else 0.
ASPI_EXPORT int32_t FreeASPI32Buffer(AspiBuffer* buffer);
// The file version, as the version resource of the original gives it: major, minor, build and
// private number in 16-bit words from the top.
ASPI_EXPORT uint64_t AspiFileVersion(void);

using SendASPI32CommandFn = uint32_t(void*);
using GetASPI32SupportInfoFn = uint32_t();
using GetASPI32BufferFn = int32_t(AspiBuffer*);
using FreeASPI32BufferFn = int32_t(AspiBuffer*);
using AspiFileVersionFn = uint64_t();

// ---- Host hooks (not part of ASPI) ----------------------------------------------------------------
// Test control of the bus. Each is safe from any thread.

struct AspiHostAdapter {
  uint8_t scsiId;                          // 0xFF: the slot holds no adapter
  char identifier[ASPI_IDENTIFIER_SIZE];   // need not end in a zero
  uint16_t alignmentMask;
  uint32_t transferUnits;
};

// Back to the start: one adapter (id 7, "M470 SIM ASPI", mask 3, 17 units: 64 KB), the service's
// devices placed automatically, nothing stalled, version 4.60, buffers up to 512 KB.
ASPI_EXPORT void AspiHostReset(void);
// The adapters (count 0: the service reports none). At most 255; the slots past `count` of a
// longer table are ignored.
ASPI_EXPORT void AspiHostSetAdapters(uint32_t count, const AspiHostAdapter* adapters);
// Places a device of the still-image service (by internal name) at an address; the first placement
// ends the automatic one. Seen after the next rescan or support-info call. 0 for a bad address.
ASPI_EXPORT int32_t AspiHostPlaceDevice(uint8_t adapter, uint8_t target, uint8_t lun, const char* internalName);
ASPI_EXPORT void AspiHostSetFileVersion(uint64_t version);
ASPI_EXPORT void AspiHostSetBufferLimit(uint32_t bytes);
// While on, execute blocks stay pending.
ASPI_EXPORT void AspiHostStallCommands(int32_t on);
// Runs the pending blocks now, in order; returns how many.
ASPI_EXPORT uint32_t AspiHostCompleteStalled(void);
ASPI_EXPORT uint32_t AspiHostPendingCount(void);
// The seconds last set for a target (0: none).
ASPI_EXPORT uint32_t AspiHostTargetTimeout(uint8_t adapter, uint8_t target, uint8_t lun);
ASPI_EXPORT uint32_t AspiHostRescanCount(uint8_t adapter);
