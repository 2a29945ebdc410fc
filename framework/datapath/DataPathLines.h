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
    m_lineBytes = lineBytes < 1 ? 1 : lineBytes;
    if (m_line.size() < m_lineBytes) m_line.resize(m_lineBytes);
    m_have = 0;
  }
  void Forget() { m_have = 0; }
  size_t Partial() const { return m_have; }

  // Calls line(const uint8_t*) for every line completed by these bytes; keeps the rest.
  template <class Fn>
  void Feed(const uint8_t* data, size_t size, Fn&& line) {
    if (m_have) {
      const size_t take = std::min(size, m_lineBytes - m_have);
      std::memcpy(m_line.data() + m_have, data, take);
      m_have += take;
      data += take;
      size -= take;
      if (m_have < m_lineBytes) return;
      m_have = 0;
      line(static_cast<const uint8_t*>(m_line.data()));
    }
    for (; size >= m_lineBytes; data += m_lineBytes, size -= m_lineBytes) line(data);
    if (size) {
      std::memcpy(m_line.data(), data, size);
      m_have = size;
    }
  }

 private:
  std::vector<uint8_t> m_line;
  size_t m_lineBytes = 1;
  size_t m_have = 0;
};

// Fills new data items with output and queues each when it is full.
class OutputFiller {
 public:
  // Items made from now on hold capacity bytes (more where one slot needs more); the current
  // item is dropped.
  void Start(uint32_t capacity) {
    m_capacity = capacity;
    Discard();
  }
  // n contiguous bytes at the fill; when they do not fit, the current item is queued and a new
  // one begun.
  uint8_t* Slot(size_t n, ReadyQueue& ready) {
    if (m_item && m_item->GetCapacity() - m_fill >= n) return m_item->GetData() + m_fill;
    Flush(ready);
    m_item = NewDataItem(static_cast<uint32_t>(std::max<size_t>(m_capacity, n)));
    return m_item->GetData();
  }
  // Takes n bytes written at the slot; queues the item when fewer than next bytes are left.
  void Commit(size_t n, ReadyQueue& ready, size_t next) {
    m_fill += n;
    if (m_item->GetCapacity() - m_fill < next) Flush(ready);
  }
  // Bytes that need not stay together: they fill the current item and go on in the next.
  void Write(const uint8_t* bytes, size_t n, ReadyQueue& ready) {
    while (n) {
      if (!m_item) m_item = NewDataItem(m_capacity);
      const size_t k = std::min<size_t>(n, m_item->GetCapacity() - m_fill);
      std::memcpy(m_item->GetData() + m_fill, bytes, k);
      m_fill += k;
      bytes += k;
      n -= k;
      if (m_fill == m_item->GetCapacity()) Flush(ready);
    }
  }
  // Where n bytes can be written in the current item (begun when there is none), or null when
  // they do not fit; Commit takes them.
  uint8_t* TryReserve(size_t n) {
    if (!m_item) m_item = NewDataItem(m_capacity);
    return m_item->GetCapacity() - m_fill >= n ? m_item->GetData() + m_fill : nullptr;
  }
  // Queues the current item with the bytes written, when there are any.
  void Flush(ReadyQueue& ready) {
    if (m_item && m_fill) {
      m_item->SetSize(static_cast<uint32_t>(m_fill));
      ready.Put(std::move(m_item));
    }
    Discard();
  }
  void Discard() {
    m_item.reset();
    m_fill = 0;
  }
  size_t Fill() const { return m_fill; }

 private:
  std::unique_ptr<SDKMsgDataBaseC> m_item;
  size_t m_fill = 0;
  uint32_t m_capacity = 65536;
};

}  // namespace datapath
