/*
 * Encodes and decodes message payloads and moves whole frames over a socket. A Writer appends
 * fields to a buffer that Send frames; at the other end Receive fills a Message, whose payload a
 * Reader walks front to back. Fields carry no tags, so both ends must agree on order and widths. A
 * Reader's failure sticks, so callers can read all fields first and check Ok() or Done() once.
 * Frame avoids Send's copy by keeping header and payload in one buffer.
 */
#include "simulator/Protocol.h"

#include <algorithm>

#include "simulator/Socket.h"
#include "wire/Bytes.h"

namespace m470sim::proto {

namespace {

// What a frame's payload gets before its bytes arrive; it doubles as they do.
constexpr size_t kFirstPiece = 64 * 1024;

}  // namespace

Writer& Writer::U8(uint8_t v) {
  m_Payload.push_back(v);
  return *this;
}

Writer& Writer::U16(uint16_t v) {
  uint8_t b[2];
  wire::StoreLE16(b, v);
  m_Payload.insert(m_Payload.end(), b, b + 2);
  return *this;
}

Writer& Writer::U32(uint32_t v) {
  uint8_t b[4];
  wire::StoreLE32(b, v);
  m_Payload.insert(m_Payload.end(), b, b + 4);
  return *this;
}

Writer& Writer::Text(std::string_view text) {
  // The cut keeps the size within the u16 length: a 300-byte text goes out as length 255 and its
  // first 255 bytes.
  text = text.substr(0, std::min(text.size(), kMaxText));
  U16(static_cast<uint16_t>(text.size()));
  m_Payload.insert(m_Payload.end(), text.begin(), text.end());
  return *this;
}

Writer& Writer::Bytes(std::span<const uint8_t> bytes) {
  U32(static_cast<uint32_t>(bytes.size()));
  m_Payload.insert(m_Payload.end(), bytes.begin(), bytes.end());
  return *this;
}

const uint8_t* Reader::Take(size_t n) {
  // m_Pos never passes the payload's size, so the subtraction cannot wrap. With 10 bytes and m_Pos
  // at 6, Take(4) succeeds and Take(5) fails; after a failure even a shorter read gets null.
  if (!m_Ok || m_Payload.size() - m_Pos < n) {
    m_Ok = false;
    return nullptr;
  }
  const uint8_t* p = m_Payload.data() + m_Pos;
  m_Pos += n;
  return p;
}

uint8_t Reader::U8() {
  const uint8_t* p = Take(1);
  return p ? *p : 0;
}

uint16_t Reader::U16() {
  const uint8_t* p = Take(2);
  return p ? wire::LoadLE16(p) : 0;
}

uint32_t Reader::U32() {
  const uint8_t* p = Take(4);
  return p ? wire::LoadLE32(p) : 0;
}

std::string Reader::Text() {
  const uint16_t length = U16();
  // Clearing m_Ok first makes Take return null, so an overlong text is refused even when its bytes
  // are there.
  if (length > kMaxText) m_Ok = false;
  const uint8_t* p = Take(length);
  if (!p) return {};
  std::string text(reinterpret_cast<const char*>(p), length);
  if (text.find('\0') != std::string::npos) {
    m_Ok = false;
    return {};
  }
  return text;
}

// The span points into the payload given to the Reader and lives no longer than that memory. An
// empty one means zero length or failure; Ok() tells which.
std::span<const uint8_t> Reader::Bytes(uint32_t maxLength) {
  const uint32_t length = U32();
  if (length > maxLength) m_Ok = false;
  const uint8_t* p = Take(length);
  return p ? std::span<const uint8_t>(p, length) : std::span<const uint8_t>{};
}

void WriteStatus(Writer& w, const DeviceStatus& s) {
  // Order and widths, 25 bytes in all, must match ReadStatus; a change on one side alone shifts
  // the values after it.
  w.U8(s.ready).U32(s.sheets).U32(s.sensorSheets).U8(s.jobDigit).U8(s.busy).U32(s.pendingEvents).U8(s.startLED).U8(s.powerLEDBlink);
  w.U8(s.hardwareErrorPending).U16(s.unitsDivisor).U8(s.reserved).U32(s.commands);
}

DeviceStatus ReadStatus(Reader& r) {
  DeviceStatus s;
  s.ready = r.U8() != 0;
  s.sheets = r.U32();
  s.sensorSheets = r.U32();
  s.jobDigit = r.U8();
  s.busy = r.U8();
  s.pendingEvents = r.U32();
  s.startLED = r.U8() != 0;
  s.powerLEDBlink = r.U8() != 0;
  s.hardwareErrorPending = r.U8() != 0;
  s.unitsDivisor = r.U16();
  s.reserved = r.U8() != 0;
  s.commands = r.U32();
  return s;
}

void WriteReceived(Writer& w, const ReceivedCommand& c) {
  w.Bytes(c.cdb).U8(c.direction).U32(c.dataLength).Bytes(c.dataOut).U32(c.status).U8(c.senseKey).U16(c.senseCode);
}

ReceivedCommand ReadReceived(Reader& r) {
  ReceivedCommand c;
  // Both byte strings are bounded and copied, so the result outlives the payload.
  const auto cdb = r.Bytes(wire::kStiCdbMax);
  c.cdb.assign(cdb.begin(), cdb.end());
  c.direction = r.U8();
  c.dataLength = r.U32();
  const auto data = r.Bytes(kReceivedDataMax);
  c.dataOut.assign(data.begin(), data.end());
  c.status = r.U32();
  c.senseKey = r.U8();
  c.senseCode = r.U16();
  return c;
}

bool Send(int fd, uint8_t type, std::span<const uint8_t> payload, net::Deadline deadline, bool* timedOut) {
  if (timedOut) *timedOut = false;
  // The announced length counts the type byte but not itself: 10 payload bytes give length 11 and
  // 15 bytes sent.
  if (payload.size() + 1 > kMaxFrame) return false;
  uint8_t header[5];
  wire::StoreLE32(header, static_cast<uint32_t>(payload.size() + 1));
  header[4] = type;
  // One buffer, one send: the frame is small next to the data it usually carries.
  std::vector<uint8_t> frame(header, header + 5);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return net::WriteAll(fd, frame, deadline, timedOut);
}

std::span<uint8_t> Frame::Payload(size_t size) {
  // Growing may move the buffer, which invalidates spans from earlier calls.
  if (m_Bytes.size() < kHeader + size) m_Bytes.resize(kHeader + size);
  return std::span(m_Bytes).subspan(kHeader, size);
}

bool Frame::Send(int fd, uint8_t type, size_t size, net::Deadline deadline, bool* timedOut) {
  if (timedOut) *timedOut = false;
  if (size + 1 > kMaxFrame) return false;
  // Ensures the header bytes exist even if Payload was never called.
  Payload(size);
  wire::StoreLE32(m_Bytes.data(), static_cast<uint32_t>(size + 1));
  m_Bytes[4] = type;
  return net::WriteAll(fd, std::span(m_Bytes).first(kHeader + size), deadline, timedOut);
}

bool Receive(int fd, Message& message, net::Deadline deadline, bool* timedOut) {
  uint8_t header[4];
  if (!net::ReadAll(fd, header, deadline, timedOut)) return false;
  const uint32_t length = wire::LoadLE32(header);
  if (length == 0 || length > kMaxFrame) return false;
  if (!net::ReadRest(fd, std::span(&message.type, 1), deadline, timedOut)) return false;
  // The memory follows the bytes that arrive, not the length a peer announces: a peer that
  // announces a large frame and hangs up costs no more than it sent.
  const size_t size = length - 1;
  size_t got = 0;
  // A fresh message expecting 200000 bytes is sized 65536, then 131072, then 200000, each piece
  // filled before the next growth. A reused message starts from the capacity it already has.
  message.payload.resize(std::min(size, std::max(message.payload.capacity(), kFirstPiece)));
  for (;;) {
    if (!net::ReadRest(fd, std::span(message.payload).subspan(got), deadline, timedOut)) return false;
    got = message.payload.size();
    if (got == size) return true;
    message.payload.resize(std::min(size, got * 2));
  }
}

std::optional<Message> Receive(int fd, net::Deadline deadline, bool* timedOut) {
  Message message;
  if (!Receive(fd, message, deadline, timedOut)) return std::nullopt;
  return message;
}

}  // namespace m470sim::proto
