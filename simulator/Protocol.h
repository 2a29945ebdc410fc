#pragma once
// Messages between the simulator program and its clients (the still-image stand-in, and the
// program itself in its control role). Every message is a frame:
//
//   u32 length of the rest (little-endian), u8 type, payload
//
// A reply has the request's type with the high bit set. Payload fields are little-endian integers,
// texts (u16 length, at most 255 bytes, no zero byte) and byte strings (u32 length, then the
// bytes). A frame or payload that does not parse ends the connection; it never reaches the device.
//
// Types 1-3 reach the device as a still-image client does; types from kFirstVerb on are the
// control verbs of simulator/Verbs.h, whose replies all begin with an ok byte (1: done).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/Control.h"
#include "simulator/Socket.h"
#include "wire/StiEscape.h"

namespace m470sim::proto {

enum class Type : uint8_t {
  Devices = 1,  // -> u8 count, count x (text internal name, text friendly name)
  Open = 2,     // text internal name -> i32 result
  Escape = 3,   // u32 code, u32 out size, bytes in -> i32 result, bytes out (the bytes returned)
  // (nothing) -> i32 result; with kStiOk the frame carries the connection's reply room
  // (ReplyRoom.h), a file of kReplyRoomBytes. A connection gets one room.
  ReplyRoom = 4,
  // As Escape, the bytes out written to the reply room -> i32 result, u32 length of the bytes
  // there; without a room that holds the out size the connection ends.
  EscapeInRoom = 5,
};
inline constexpr uint8_t kFirstVerb = 16;
inline constexpr uint8_t kReply = 0x80;
inline constexpr size_t kMaxText = 255;
// Room for the largest escape and its header.
inline constexpr uint32_t kMaxFrame = wire::kStiMaxDataLength + 64 * 1024;
// The reply room holds the largest escape a client sends.
inline constexpr size_t kReplyRoomBytes = wire::kStiMaxDataLength + 1024;

struct Message {
  uint8_t type = 0;
  std::vector<uint8_t> payload;
};

class Writer {
 public:
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // Texts longer than kMaxText are cut.
  Writer& Text(std::string_view text);
  Writer& Bytes(std::span<const uint8_t> bytes);
  const std::vector<uint8_t>& Payload() const { return m_Payload; }

 private:
  std::vector<uint8_t> m_Payload;
};

// Reads a payload. A read past the end, a bad text or an oversized byte string marks the reader
// failed; values read after that are 0 or empty.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> payload) : m_Payload(payload) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  std::string Text();
  std::span<const uint8_t> Bytes(uint32_t maxLength = kMaxFrame);
  bool Ok() const { return m_Ok; }
  // Everything was read, nothing is left over.
  bool Done() const { return m_Ok && m_Pos == m_Payload.size(); }

 private:
  const uint8_t* Take(size_t n);

  std::span<const uint8_t> m_Payload;
  size_t m_Pos = 0;
  bool m_Ok = true;
};

void WriteStatus(Writer& w, const DeviceStatus& status);
DeviceStatus ReadStatus(Reader& r);
void WriteReceived(Writer& w, const ReceivedCommand& command);
ReceivedCommand ReadReceived(Reader& r);

// A reply built where it is sent from: room for the frame's header, then the payload. Its memory
// only grows, so that a connection's replies reuse it.
class Frame {
 public:
  static constexpr size_t kHeader = 5;
  // The first `size` payload bytes; what they held before is not cleared.
  std::span<uint8_t> Payload(size_t size);
  // Payload bytes it holds without growing.
  size_t Room() const { return m_Bytes.size() < kHeader ? 0 : m_Bytes.size() - kHeader; }
  // The frame with the first `size` payload bytes.
  bool Send(int fd, uint8_t type, size_t size, net::Deadline deadline = net::kNoDeadline, bool* timedOut = nullptr);

 private:
  std::vector<uint8_t> m_Bytes;
};

// Whole frames by the deadline; timedOut (may be null) tells a passed deadline from other failures.
bool Send(int fd, uint8_t type, std::span<const uint8_t> payload, net::Deadline deadline = net::kNoDeadline,
          bool* timedOut = nullptr);
// Nothing on the peer's end, an error, the deadline, or a frame of length 0 or above kMaxFrame.
std::optional<Message> Receive(int fd, net::Deadline deadline = net::kNoDeadline, bool* timedOut = nullptr);
// The same into a message whose memory is reused.
bool Receive(int fd, Message& message, net::Deadline deadline = net::kNoDeadline, bool* timedOut = nullptr);

}  // namespace m470sim::proto
