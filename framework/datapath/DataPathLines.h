#pragma once
// Line assembly for the stages that convert line by line: input items end anywhere in a line, and
// output goes into new data items of a fixed capacity.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/datapath/DataPathItems.h"
#include "framework/queue/SDKMsgC.h"

namespace datapath {

// Hands out whole input lines: in place where a line lies inside one input piece, else from a copy
// that gathers the line across pieces.
class LineCollector {
 public:
  // Lines of lineBytes (at least 1) bytes from now on; a partial line is forgotten.
  void Start(size_t lineBytes) {
    m_LineBytes = lineBytes < 1 ? 1 : lineBytes;
    if (m_Line.size() < m_LineBytes) m_Line.resize(m_LineBytes);
    m_Have = 0;
  }
  void Forget() { m_Have = 0; }
  size_t Partial() const { return m_Have; }

  // Calls line(const uint8_t*) for every line completed by these bytes; keeps the rest.
  template <class Fn>
  void Feed(const uint8_t* data, size_t size, Fn&& line) {
    FeedWhile(data, size, [] { return true; }, line);
  }

  // Feed, but asks more() before each line that lies whole in data and stops where it says no;
  // returns the bytes taken (all of them unless stopped). A line completed from gathered bytes
  // always goes to line(): those bytes are taken already.
  template <class More, class Fn>
  size_t FeedWhile(const uint8_t* data, size_t size, More&& more, Fn&& line) {
    size_t used = 0;
    if (m_Have) {
      used = std::min(size, m_LineBytes - m_Have);
      std::memcpy(m_Line.data() + m_Have, data, used);
      m_Have += used;
      if (m_Have < m_LineBytes) return used;
      m_Have = 0;
      line(static_cast<const uint8_t*>(m_Line.data()));
    }
    for (; size - used >= m_LineBytes; used += m_LineBytes) {
      if (!more()) return used;
      line(data + used);
    }
    if (size > used) {
      std::memcpy(m_Line.data(), data + used, size - used);
      m_Have = size - used;
    }
    return size;
  }

 private:
  std::vector<uint8_t> m_Line;
  size_t m_LineBytes = 1;
  size_t m_Have = 0;
};

// Fills new data items with output and queues each when it is full.
class OutputFiller {
 public:
  // Items made from now on hold capacity bytes (more where one slot needs more); the current
  // item is dropped.
  void Start(uint32_t capacity) {
    m_Capacity = capacity;
    Discard();
  }
  // n contiguous bytes at the fill; when they do not fit, the current item is queued and a new
  // one begun.
  uint8_t* Slot(size_t n, ReadyQueue& ready) {
    if (m_Item && m_Item->GetCapacity() - m_Fill >= n) return m_Item->GetData() + m_Fill;
    Flush(ready);
    m_Item = NewDataItem(static_cast<uint32_t>(std::max<size_t>(m_Capacity, n)));
    return m_Item->GetData();
  }
  // Takes n bytes written at the slot; queues the item when fewer than next bytes are left.
  void Commit(size_t n, ReadyQueue& ready, size_t next) {
    m_Fill += n;
    if (m_Item->GetCapacity() - m_Fill < next) Flush(ready);
  }
  // Bytes that need not stay together: they fill the current item and go on in the next.
  void Write(const uint8_t* bytes, size_t n, ReadyQueue& ready) {
    while (n) {
      if (!m_Item) m_Item = NewDataItem(m_Capacity);
      const size_t k = std::min<size_t>(n, m_Item->GetCapacity() - m_Fill);
      std::memcpy(m_Item->GetData() + m_Fill, bytes, k);
      m_Fill += k;
      bytes += k;
      n -= k;
      if (m_Fill == m_Item->GetCapacity()) Flush(ready);
    }
  }
  // Where n bytes can be written in the current item (begun when there is none), or null when
  // they do not fit; Commit takes them.
  uint8_t* TryReserve(size_t n) {
    if (!m_Item) m_Item = NewDataItem(m_Capacity);
    return m_Item->GetCapacity() - m_Fill >= n ? m_Item->GetData() + m_Fill : nullptr;
  }
  // Queues the current item with the bytes written, when there are any.
  void Flush(ReadyQueue& ready) {
    if (m_Item && m_Fill) {
      m_Item->SetSize(static_cast<uint32_t>(m_Fill));
      ready.Put(std::move(m_Item));
    }
    Discard();
  }
  void Discard() {
    m_Item.reset();
    m_Fill = 0;
  }
  size_t Fill() const { return m_Fill; }

 private:
  std::unique_ptr<SDKMsgDataBaseC> m_Item;
  size_t m_Fill = 0;
  uint32_t m_Capacity = 65536;
};

}  // namespace datapath
