#pragma once
// A growable memory block. Every block carries one pointer-wide word in front of the data that
// holds the owning object's address. Requests above 0x100000 bytes (word included) come from
// virtual memory in whole 64 KiB units, smaller ones from the heap; allocation follows the memory
// retry rule and gives null when the tries are used up.

#include <cstddef>
#include <cstdint>

class CMemBuffer {
 public:
  enum Kind : int { None = 0, Heap = 1, VirtualMemory = 2 };

  CMemBuffer() = default;
  virtual ~CMemBuffer();
  CMemBuffer(const CMemBuffer&) = delete;
  CMemBuffer& operator=(const CMemBuffer&) = delete;

  // Every byte of the block in use inverted.
  virtual void Invert();

  // A new block of n bytes (the old one is freed); null after the tries of the retry rule.
  uint8_t* Allocate(size_t n);
  // Grows by allocating anew and copying; shrinks in place; 0 frees. True when the size is now n.
  bool Resize(size_t n);
  // Resize(n), then copies n bytes of source.
  bool SetData(const void* source, size_t n);
  void Fill(uint8_t value);
  void Clear() { Fill(0); }
  void Free();

  uint8_t* GetPtr() const { return m_Data; }
  size_t GetSize() const { return m_Size; }
  uint8_t* End() const { return m_Data + m_Size; }
  size_t Capacity() const { return m_Capacity; }
  Kind StorageKind() const { return m_Kind; }
  // The block's bytes as requested from the system (the owner word included).
  size_t RequestBytes() const { return m_Capacity ? m_Capacity + kOwnerWordBytes : 0; }

  static constexpr size_t kOwnerWordBytes = sizeof(void*);
  static constexpr size_t kHeapLimit = 0x100000;
  static constexpr size_t kVirtualUnit = 0x10000;

 private:
  uint8_t* m_Data = nullptr;
  size_t m_Size = 0;
  size_t m_Capacity = 0;
  Kind m_Kind = None;
};

// Sums of line bytes: one 32-bit counter per pixel position.
class CLineAccumulator : public CMemBuffer {
 public:
  bool SetCount(size_t n) { return Resize(4 * n); }
  size_t Count() const { return GetSize() / 4; }
  // Adds each of the first n bytes (at most the counter count) to its counter.
  void Add(const uint8_t* line, size_t n);
  // Writes the low byte of each of the first n counters.
  void Get(uint8_t* line, size_t n) const;
};
