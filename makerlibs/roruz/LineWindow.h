#pragma once
// The held lines of the streaming correctors whose output line y is a function of input lines
// y - R .. y + R (R, the radius, small): the window keeps copies of the last 2R + 1 input lines, so
// output line y goes out as soon as line y + R came in, and lines past either end of the page are
// the end lines repeated. A page fed in pieces of any height gives the lines of the page fed
// whole; until the page's end the last R lines fed are held.
//
// Lines are copied in before any output is written, so a caller may write output line k of a call
// over input line k of the same call (in place).

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace roruz {

class LineWindow {
 public:
  static constexpr uint32_t kMaxRadius = 4;
  static constexpr uint32_t kMaxLines = 2 * kMaxRadius + 1;

  LineWindow(uint32_t lineBytes, uint32_t radius)
      : m_LineBytes(lineBytes), m_Radius(radius), m_Lines(2 * radius + 1), m_Store(uint64_t{lineBytes} * m_Lines) {}

  uint32_t LineBytes() const { return m_LineBytes; }
  uint64_t Fed() const { return m_Fed; }
  uint64_t Emitted() const { return m_Emitted; }
  uint32_t Held() const { return static_cast<uint32_t>(m_Fed - m_Emitted); }
  // Lines a feed of `count` more lines gives out, and a flush after it.
  uint64_t OutOfFeed(uint64_t count) const {
    const uint64_t fed = m_Fed + count;
    return (fed > m_Radius ? fed - m_Radius : 0) - m_Emitted;
  }
  uint64_t OutOfFlush(uint64_t count) const { return m_Fed + count - m_Emitted; }

  // emit(rows) gets 2R + 1 line pointers, rows[R] being the output line's own input line.
  template <class Emit>
  void Feed(const uint8_t* first, uint64_t stride, uint32_t count, Emit&& emit) {
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(Slot(m_Fed), first + stride * i, m_LineBytes);
      ++m_Fed;
      if (m_Fed > m_Radius) EmitLine(m_Fed - 1 - m_Radius, m_Fed - 1, emit);
    }
  }
  // As Feed, but the line coming in is not copied first: rows[2R] is that line where the caller
  // holds it, and emit(rows, keep) must copy it into keep before it writes the output (which may be
  // that same line). Saves a pass over every line for a kernel that reads the line anyway.
  template <class Emit>
  void FeedThrough(const uint8_t* first, uint64_t stride, uint32_t count, Emit&& emit) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* incoming = first + stride * i;
      uint8_t* keep = Slot(m_Fed);
      ++m_Fed;
      if (m_Fed <= m_Radius || m_Radius == 0) {
        std::memcpy(keep, incoming, m_LineBytes);
        if (m_Fed > m_Radius) EmitLine(m_Fed - 1 - m_Radius, m_Fed - 1, emit);
        continue;
      }
      const uint8_t* rows[kMaxLines];
      Gather(m_Fed - 1 - m_Radius, m_Fed - 1, rows);
      rows[2 * m_Radius] = incoming;
      emit(rows, keep);
      ++m_Emitted;
    }
  }
  template <class Emit>
  void Flush(Emit&& emit) {
    while (m_Emitted < m_Fed) EmitLine(m_Emitted, m_Fed - 1, emit);
  }

 private:
  uint8_t* Slot(uint64_t line) { return m_Store.data() + (line % m_Lines) * m_LineBytes; }

  void Gather(uint64_t y, uint64_t lastFed, const uint8_t** rows) {
    for (uint32_t k = 0; k < m_Lines; ++k) {
      const int64_t want = static_cast<int64_t>(y) + k - m_Radius;
      const uint64_t at = want < 0 ? 0 : (static_cast<uint64_t>(want) > lastFed ? lastFed : want);
      rows[k] = Slot(at);
    }
  }
  template <class Emit>
  void EmitLine(uint64_t y, uint64_t lastFed, Emit& emit) {
    const uint8_t* rows[kMaxLines];
    Gather(y, lastFed, rows);
    if constexpr (std::is_invocable_v<Emit&, const uint8_t* const*>) {
      emit(rows);
    } else {
      emit(rows, nullptr);
    }
    ++m_Emitted;
  }

  uint32_t m_LineBytes;
  uint32_t m_Radius;
  uint32_t m_Lines;
  std::vector<uint8_t> m_Store;
  uint64_t m_Fed = 0, m_Emitted = 0;
};

}  // namespace roruz
