/*
 * Lays out and parses the buffers of the still-image escapes, working on caller-owned memory. A
 * sender sizes its buffers with StiRequestSize and StiReplySize, may mark them with StiWriteGuard,
 * and then encodes the request; guarding has to come first, since it would overwrite encoded
 * fields. The receiving side uses StiDecodeRequest and StiEncodeReply, and the sender finishes
 * with StiDecodeReply and StiReplyData. Sizes are checked before the first byte is written or
 * read.
 */
#include "wire/StiEscape.h"

#include <algorithm>

#include "wire/Bytes.h"

namespace wire {

namespace {

constexpr size_t kNoDataReplySize = kStiStatusBlockSize + 4;  // 72
constexpr size_t kSmallRequestSize = kStiRequestHeaderSize + 4;  // 28

// Fills bytes 0-15, which the flat and pointer forms share; from byte 16 on they differ, so the
// callers write the rest. Unused command bytes are set to zero, which also clears a guard byte
// lying there. The length is stored as given, so callers check it against kStiCdbMax first.
void WriteHeader(const StiScsiCommand& command, uint8_t* p) {
  StoreLE32(p, static_cast<uint32_t>(command.direction));
  for (size_t i = 0; i < kStiCdbMax; ++i) p[4 + i] = i < command.cdbLength ? command.cdb[i] : 0;
  StoreLE16(p + 14, command.cdbLength);
}

}  // namespace

// Pending (0) does not pass, so a default StiStatusBlock counts as not successful until a reply
// fills it.
bool StiStatusPasses(uint32_t status) {
  return status == kStiStatusGood || status == 3 || status == 0xE0 || status == 0xE4 || status == 0xE6;
}

size_t StiRequestSize(StiSizing sizing, StiDirection direction, uint32_t dataLength) {
  if (sizing == StiSizing::Framework) {
    if (direction == StiDirection::In) return kSmallRequestSize;
    return kStiRequestHeaderSize + (direction == StiDirection::Out ? dataLength : 0);
  }
  // Up to 4 bytes of data out fit the 28-byte minimum: 2 bytes still give 28, 5 give 29.
  if (direction == StiDirection::Out && dataLength > 4) return kStiRequestHeaderSize + dataLength;
  return kSmallRequestSize;
}

size_t StiReplySize(StiSizing sizing, StiDirection direction, uint32_t dataLength) {
  if (direction != StiDirection::In) return kNoDataReplySize;
  // For 2 bytes of data in, this sizing gives 72 where the Framework one gives 70.
  if (sizing == StiSizing::Service && dataLength < 4) return kNoDataReplySize;
  return kStiStatusBlockSize + dataLength;
}

void StiWriteGuard(std::span<uint8_t> buffer) {
  if (buffer.empty()) return;
  buffer.front() = kStiGuardByte;
  buffer.back() = kStiGuardByte;
  // Adding to the offset, not subtracting from the size, avoids unsigned wrap-around in buffers
  // under 256 bytes. A 1024-byte buffer gets 256 but not 768, as 768 + 256 is not below 1024.
  for (size_t offset = 256; offset + 256 < buffer.size(); offset += 512) buffer[offset] = kStiGuardByte;
}

StiScsiCommand StiCommandFor(std::span<const uint8_t> cdb, StiDirection direction, uint32_t dataLength) {
  StiScsiCommand command;
  command.direction = direction;
  const size_t length = std::min(cdb.size(), kStiCdbMax);
  std::copy_n(cdb.begin(), length, command.cdb.begin());
  command.cdbLength = static_cast<uint16_t>(length);
  command.dataLength = dataLength;
  return command;
}

bool StiEncodeRequest(const StiScsiCommand& command, std::span<const uint8_t> dataOut, std::span<uint8_t> request) {
  if (command.cdbLength > kStiCdbMax || command.dataLength > kStiMaxDataLength) return false;
  const bool out = command.direction == StiDirection::Out;
  // Directions other than Out must bring no data, so the size check and the copy below can use
  // dataOut.size() for all of them.
  if (out ? dataOut.size() != command.dataLength : !dataOut.empty()) return false;
  if (request.size() < kStiRequestHeaderSize + dataOut.size()) return false;
  WriteHeader(command, request.data());
  StoreLE32(request.data() + 16, 0);
  StoreLE32(request.data() + 20, command.dataLength);
  std::copy(dataOut.begin(), dataOut.end(), request.begin() + kStiRequestHeaderSize);
  return true;
}

StiRequestError StiDecodeRequest(std::span<const uint8_t> request, StiDecodedRequest* out, uint32_t maxDataLength) {
  if (request.size() < kStiRequestHeaderSize) return StiRequestError::TooShort;
  const uint8_t* p = request.data();
  const uint32_t direction = LoadLE32(p);
  // Checked on the raw number, before the cast to the enum.
  if (direction > static_cast<uint32_t>(StiDirection::SetSenseLength)) return StiRequestError::BadDirection;
  // Built locally so that *out stays unchanged on every error return.
  StiDecodedRequest result;
  result.command.direction = static_cast<StiDirection>(direction);
  result.command.cdbLength = LoadLE16(p + 14);
  const bool setSense = result.command.direction == StiDirection::SetSenseLength;
  // To set the sense length, the command bytes hold a 16-bit value instead of a command, hence
  // exactly 2.
  if (setSense ? result.command.cdbLength != 2
               : result.command.cdbLength == 0 || result.command.cdbLength > kStiCdbMax) {
    return StiRequestError::BadCdbLength;
  }
  std::copy_n(p + 4, result.command.cdbLength, result.command.cdb.begin());
  const uint32_t length = LoadLE32(p + 20);
  switch (result.command.direction) {
    case StiDirection::In:
    case StiDirection::Out:
      if (length > maxDataLength) return StiRequestError::DataTooLong;
      result.command.dataLength = length;
      break;
    default:
      result.command.dataLength = 0;
      break;
  }
  if (result.command.direction == StiDirection::Out) {
    // The subtraction cannot wrap, because the header size was checked at the top.
    if (request.size() - kStiRequestHeaderSize < length) return StiRequestError::MissingData;
    // Cuts off padding: a 28-byte request announcing 2 bytes yields 2, not 4. The span points into
    // the request, so that buffer must outlive the result.
    result.dataOut = request.subspan(kStiRequestHeaderSize, length);
  }
  *out = result;
  return StiRequestError::None;
}

bool StiEncodeReply(const StiStatusBlock& status, std::span<const uint8_t> dataIn, std::span<uint8_t> reply) {
  // The first test keeps the subtraction in the second from wrapping.
  if (reply.size() < kStiStatusBlockSize || reply.size() - kStiStatusBlockSize < dataIn.size()) return false;
  StoreLE32(reply.data(), status.status);
  std::copy(status.sense.begin(), status.sense.end(), reply.begin() + 4);
  std::copy(dataIn.begin(), dataIn.end(), reply.begin() + kStiStatusBlockSize);
  return true;
}

bool StiDecodeReply(std::span<const uint8_t> reply, uint32_t returned, StiStatusBlock* status) {
  if (returned != reply.size() || reply.size() < kStiStatusBlockSize) return false;
  status->status = LoadLE32(reply.data());
  std::copy_n(reply.begin() + 4, kStiSenseSize, status->sense.begin());
  return true;
}

std::span<const uint8_t> StiReplyData(std::span<const uint8_t> reply, uint32_t dataLength) {
  if (reply.size() < kStiStatusBlockSize || reply.size() - kStiStatusBlockSize < dataLength) return {};
  return reply.subspan(kStiStatusBlockSize, dataLength);
}

std::array<uint8_t, kStiValueSize> StiEncodeValue(uint32_t value) {
  std::array<uint8_t, kStiValueSize> bytes{};
  StoreLE32(bytes.data(), value);
  return bytes;
}

uint32_t StiDecodeValue(std::span<const uint8_t, kStiValueSize> bytes) { return LoadLE32(bytes.data()); }

bool StiEncodePointerRequest(const StiScsiCommand& command, uint32_t dataAddress, uint32_t statusAddress,
                             std::span<uint8_t> request) {
  if (command.cdbLength > kStiCdbMax || request.size() < kStiPointerRequestSize) return false;
  WriteHeader(command, request.data());
  // Here offset 16 holds the data length, which the flat form keeps at 20 with zero at 16.
  StoreLE32(request.data() + 16, command.dataLength);
  StoreLE32(request.data() + 20, dataAddress);
  StoreLE32(request.data() + 24, statusAddress);
  StoreLE32(request.data() + 28, 0);
  return true;
}

}  // namespace wire
