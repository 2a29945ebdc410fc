#pragma once
// The escape exchange with the scanner's still-image driver (IStiDevice::Escape).
//
// Escape 1 carries one command block with its data and status in the flat form: the data travels
// inside the escape buffers, so no pointer crosses from the caller to the driver.
//
//   request (little-endian)              reply (little-endian)
//   0   direction (StiDirection)         0   status word
//   4   command block, 10 bytes          4   sense data, 64 bytes
//   14  command block length             68  data in
//   16  0
//   20  data length
//   24  data out
//
// Two senders size the buffers differently (StiSizing); the driver accepts both. The other escapes
// carry one 32-bit value.
//
// The pointer form, a 32-byte request holding 32-bit addresses of the caller's data and status
// block, cannot address our 64-bit memory: its layout is written here for a 32-bit peer only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

enum : uint32_t {
  kStiEscapeScsi = 1,                // one command block (flat request and reply)
  kStiEscapeLargeTransferQuery = 2,  // 32-bit answer: 1 = large transfers supported
  kStiEscapeLargeTransferSet = 3,    // 32-bit value: 1 = use large transfers
  kStiEscapeSetTimeout = 0x8000,     // 32-bit command time-out in milliseconds
  kStiEscapeDeviceStatus = 0x8001,   // 32-bit status word of the device
};

enum class StiDirection : uint32_t {
  None = 0,
  In = 1,              // device to host
  Out = 2,             // host to device
  SetSenseLength = 3,  // no command: the two command bytes (little-endian) are the sense length
};

// Status words of the status block.
enum : uint32_t {
  kStiStatusPending = 0,
  kStiStatusGood = 1,
  kStiStatusAborted = 2,
  kStiStatusError = 4,  // the command ended in CHECK CONDITION; REQUEST SENSE tells why
  kStiStatusInvalidCommand = 0x80,
  kStiStatusInvalidAdapter = 0x81,
  kStiStatusNoDevice = 0x82,
};
// 1, and also 3, 0xE0, 0xE4 and 0xE6, count as success.
bool StiStatusPasses(uint32_t status);

// Bits of the escape 0x8001 status word.
enum : uint32_t {
  kStiDeviceReady = 0x1,
  kStiDevicePaper = 0x2,        // sheets in the feeder
  kStiDeviceBusy = 0x4,
  kStiDeviceButtonEvent = 0x8,  // a panel event is waiting
};

inline constexpr size_t kStiRequestHeaderSize = 24;
inline constexpr size_t kStiCdbMax = 10;
inline constexpr size_t kStiSenseSize = 64;
inline constexpr size_t kStiStatusBlockSize = 4 + kStiSenseSize;  // 68
inline constexpr size_t kStiValueSize = 4;
inline constexpr uint8_t kStiGuardByte = 0x62;  // 'b'
// Largest data length a request may announce (the large-transfer limit with room to spare).
inline constexpr uint32_t kStiMaxDataLength = 16u << 20;

// How a sender sizes the flat buffers.
enum class StiSizing {
  // The framework's transport: request 28 bytes for data in, else 24 + data length; reply
  // 68 + data length for data in, else 72.
  Framework,
  // The service tool, the event-service plug-in and the property page: request 24 + data length
  // for data out of more than 4 bytes, else 28; reply 68 + data length for data in of 4 bytes or
  // more, else 72.
  Service,
};
size_t StiRequestSize(StiSizing sizing, StiDirection direction, uint32_t dataLength);
size_t StiReplySize(StiSizing sizing, StiDirection direction, uint32_t dataLength);

// Puts the guard byte at the first and last byte and at 256, 768, 1280, ... below size - 256.
// Fields written afterwards cover the guard bytes in their place.
void StiWriteGuard(std::span<uint8_t> buffer);

struct StiScsiCommand {
  StiDirection direction = StiDirection::None;
  std::array<uint8_t, kStiCdbMax> cdb{};
  uint16_t cdbLength = 0;
  uint32_t dataLength = 0;
};

// The command for a CDB (at most 10 bytes; a longer one is cut) moving `dataLength` bytes.
StiScsiCommand StiCommandFor(std::span<const uint8_t> cdb, StiDirection direction, uint32_t dataLength);

// Writes the header, and for data out the data bytes, into a request buffer. Bytes past what the
// fields cover stay as they are (zeros or guard bytes). False, writing nothing, when the command
// is inconsistent (command length above 10, data out whose size is not the data length) or the
// buffer is too small.
bool StiEncodeRequest(const StiScsiCommand& command, std::span<const uint8_t> dataOut, std::span<uint8_t> request);

enum class StiRequestError {
  None,
  TooShort,      // fewer than 24 bytes
  BadDirection,  // not 0-3
  BadCdbLength,  // 0 or above 10 (exactly 2 to set the sense length)
  DataTooLong,   // data length above the limit
  MissingData,   // data out that the request does not hold
};

struct StiDecodedRequest {
  StiScsiCommand command;
  std::span<const uint8_t> dataOut;  // inside the request buffer
};

// Reads a request as the driver receives it, accepting both sizings. The data length of a request
// without data is ignored (taken as 0).
StiRequestError StiDecodeRequest(std::span<const uint8_t> request, StiDecodedRequest* out,
                                 uint32_t maxDataLength = kStiMaxDataLength);

struct StiStatusBlock {
  uint32_t status = kStiStatusPending;
  std::array<uint8_t, kStiSenseSize> sense{};
};

// Writes the status block into reply bytes 0-67 and the data in from byte 68. False, writing
// nothing, when the reply cannot hold them.
bool StiEncodeReply(const StiStatusBlock& status, std::span<const uint8_t> dataIn, std::span<uint8_t> reply);

// Reads the status block of a reply. The reply counts only when the escape reported exactly the
// reply's size and the reply holds a status block; false otherwise, leaving *status unchanged.
bool StiDecodeReply(std::span<const uint8_t> reply, uint32_t returned, StiStatusBlock* status);

// The data-in bytes of a reply: dataLength bytes from offset 68, or empty when the reply is shorter.
std::span<const uint8_t> StiReplyData(std::span<const uint8_t> reply, uint32_t dataLength);

// The 32-bit value of escapes 2, 3, 0x8000 and 0x8001 (little-endian, as it lies in memory).
std::array<uint8_t, kStiValueSize> StiEncodeValue(uint32_t value);
uint32_t StiDecodeValue(std::span<const uint8_t, kStiValueSize> bytes);

// Pointer form of escape 1: 0 direction, 4 command block, 14 length, 16 data length, 20 data
// address, 24 status block address, 28 zero. Only for a peer with 32-bit addresses.
inline constexpr size_t kStiPointerRequestSize = 32;
bool StiEncodePointerRequest(const StiScsiCommand& command, uint32_t dataAddress, uint32_t statusAddress,
                             std::span<uint8_t> request);

}  // namespace wire
