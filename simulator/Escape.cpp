// The device's still-image driver: the escapes that carry command blocks and its few settings.

#include <algorithm>
#include <mutex>

#include "simulator/Device.h"
#include "wire/Bytes.h"

namespace m470sim {

EscapeResult Device::Escape(Session& session, uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) {
  using namespace wire;
  {
    std::lock_guard g(m_Lock);
    if (!PresentLocked() || session.plugGeneration != m_PlugGeneration) return {kStiErrNotConnected, 0};
  }
  switch (code) {
    case kStiEscapeScsi:
      return ScsiEscape(session, in, out);
    case kStiEscapeLargeTransferQuery:
    case kStiEscapeDeviceStatus: {
      if (out.size() < kStiValueSize) return {kStiErrInvalidArg, 0};
      uint32_t value = 1;  // large transfers are supported
      if (code == kStiEscapeDeviceStatus) {
        std::lock_guard g(m_Lock);
        value = StatusWord();
      }
      StoreLE32(out.data(), value);
      return {kStiOk, static_cast<uint32_t>(kStiValueSize)};
    }
    case kStiEscapeLargeTransferSet:
    case kStiEscapeSetTimeout: {
      if (in.size() < kStiValueSize) return {kStiErrInvalidArg, 0};
      const uint32_t value = LoadLE32(in.data());
      if (code == kStiEscapeLargeTransferSet) {
        session.largeTransfers = value == 1;
      } else {
        session.timeoutMs = value;
      }
      return {kStiOk, 0};
    }
    default:
      return {kStiErrNotImplemented, 0};
  }
}

EscapeResult Device::ScsiEscape(Session& session, std::span<const uint8_t> in, std::span<uint8_t> out) {
  using namespace wire;
  StiDecodedRequest request;
  if (StiDecodeRequest(in, &request) != StiRequestError::None) return {kStiErrInvalidArg, 0};
  const StiScsiCommand& command = request.command;
  const size_t needed = kStiStatusBlockSize + (command.direction == StiDirection::In ? command.dataLength : 0);
  if (out.size() < needed) return {kStiErrInvalidArg, 0};

  StiStatusBlock status;
  std::span<const uint8_t> dataIn;
  ScsiOutcome outcome;
  if (command.direction == StiDirection::SetSenseLength) {
    session.senseLength = LoadLE16(command.cdb.data());
    status.status = kStiStatusGood;
  } else {
    // Image data goes straight into the reply behind its status block.
    const uint32_t capacity = command.direction == StiDirection::In ? command.dataLength : 0;
    outcome = Execute(session, std::span(command.cdb).first(command.cdbLength), command.direction, request.dataOut,
                      capacity, out.subspan(kStiStatusBlockSize, capacity));
    status.status = outcome.status;
    {
      // Pulled out during the command: the host hears of the device only that it is gone.
      std::lock_guard g(m_Lock);
      if (!m_Plugged) return {kStiErrNotConnected, 0};
    }
    // The driver hands the sense data back with the status as well (REQUEST SENSE still gets it).
    if (outcome.sense) {
      const auto sense = EncodeSense(*outcome.sense);
      std::copy(sense.begin(), sense.end(), status.sense.begin());
    }
    dataIn = outcome.dataIn;
  }
  StiEncodeReply(status, dataIn, out);
  if (outcome.placed != 0) dataIn = out.subspan(kStiStatusBlockSize, outcome.placed);
  // Data the device did not deliver, and the room after it, read as zeros, not as whatever the
  // buffer held: the whole buffer is returned.
  std::fill(out.begin() + kStiStatusBlockSize + dataIn.size(), out.end(), uint8_t{0});
  {
    // A session may be shared by the threads of one process.
    std::lock_guard g(m_Lock);
    session.dataInRoom = std::move(outcome.dataIn);
  }
  return {kStiOk, static_cast<uint32_t>(out.size())};
}

}  // namespace m470sim
