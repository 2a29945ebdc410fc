#pragma once
// The pixel memory of one image record. Small blocks come from the heap; blocks of a megabyte and
// more are mapped in 64 KiB steps, so that the tens of megabytes of a page neither fragment the heap
// nor cost a copy when they change hands (TakeFrom moves the block). The block's first bytes hold a
// pointer back to its owner, in front of the data handed out.

#include <cstddef>
#include <cstdint>

class CImageMemory {
 public:
  enum Kind : int32_t { kEmpty = 0, kHeap = 1, kMapped = 2 };
  // Requests up to this many bytes come from the heap; larger ones are mapped.
  static constexpr uint32_t kHeapLimit = 0x100000 - 4;
  static constexpr uint32_t kMappedStep = 0x10000;

  CImageMemory() = default;
  virtual ~CImageMemory();
  CImageMemory(const CImageMemory&) = delete;
  CImageMemory& operator=(const CImageMemory&) = delete;

  // Makes `count` bytes usable, keeping what was used (a block is never shrunk; 0 releases it).
  // False when a larger block cannot be had: the old one stays as it was.
  bool Allocate(uint32_t count);
  void Release();
  uint8_t* GetData() const { return m_Data; }
  uint32_t GetSize() const { return m_Size; }
  uint32_t GetCapacity() const { return m_Capacity; }
  int32_t GetKind() const { return m_Kind; }
  // Bytes the block really takes (mapped blocks in whole steps), for the record and the tests.
  size_t GetBlockSize() const;
  void Fill(uint8_t value);
  void Clear() { Fill(0); }
  virtual void Invert();
  // Takes the other's block without copying; the other is left empty.
  void TakeFrom(CImageMemory& other);
  // The memory that owns a data pointer handed out by Allocate (null for null).
  static CImageMemory* OwnerOf(const uint8_t* data);

  // How often a block is asked for before the request fails, from the machine's memory in MiB.
  static int TriesFor(uint64_t physicalMiB);

 private:
  static constexpr size_t kPrefix = sizeof(CImageMemory*);
  bool GetBlock(uint32_t count, uint8_t** data, int32_t* kind) const;
  static void FreeBlock(uint8_t* data, uint32_t capacity, int32_t kind);
  static size_t BlockBytes(uint32_t capacity, int32_t kind);

  uint8_t* m_Data = nullptr;
  uint32_t m_Size = 0;
  uint32_t m_Capacity = 0;
  int32_t m_Kind = kEmpty;
};
