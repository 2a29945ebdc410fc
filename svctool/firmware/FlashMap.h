#pragma once
// The layouts of the scanner's two flash memories: the main CPU's (256 blocks of 64 KiB from
// 0x10000000) and the sub CPU's (one block of 32 KiB at 0x8000). Callers walk the blocks from index
// 0 until GetBlockSize gives 0.
//
// Header-only: the scanner object creates the maps when it identifies a device, and the firmware
// code that walks them sits above the scanner.

#include <cstdint>
#include <memory>

#include "svctool/scanner/CmdError.h"

class CFlashMap {
 public:
  virtual ~CFlashMap() = default;
  // Start of block `index`; a CCmdError for an index without a block.
  virtual uint32_t GetBlockAddress(uint32_t index) const = 0;
  // Bytes of block `index`; 0 past the last block.
  virtual uint32_t GetBlockSize(uint32_t index) const = 0;
  // The block erased before anything else is written (size 0: none).
  virtual uint32_t GetFirstEraseAddress() const = 0;
  virtual uint32_t GetFirstEraseSize() const = 0;
  virtual bool IsInFirstEraseBlock(uint32_t address) const = 0;

};

// The main CPU's flash.
class CSolRFlash final : public CFlashMap {
 public:
  static constexpr uint32_t kBase = 0x10000000;
  static constexpr uint32_t kBlockCount = 256;
  static constexpr uint32_t kBlockSize = 0x10000;
  static constexpr uint32_t kFirstEraseBlock = 6;
  // The adjustment data (the light curve) live in blocks 8 to 15: data, not firmware.
  static constexpr uint32_t kAdjustDataAddress = 0x10080000;
  static constexpr uint32_t kAdjustDataMax = 0x80000;

  uint32_t GetBlockAddress(uint32_t index) const override {
    if (index >= m_BlockCount) throw CCmdError("The main flash has no such block.");
    return index * kBlockSize + m_Base;
  }
  uint32_t GetBlockSize(uint32_t index) const override { return index < m_BlockCount ? kBlockSize : 0; }
  uint32_t GetFirstEraseAddress() const override { return m_Base + kFirstEraseBlock * kBlockSize; }
  uint32_t GetFirstEraseSize() const override { return kBlockSize; }
  // Both ends count: the first byte of the next block is "in" as well, as the device's tool has
  // always treated it.
  bool IsInFirstEraseBlock(uint32_t address) const override {
    return GetFirstEraseAddress() <= address && address <= GetFirstEraseAddress() + GetFirstEraseSize();
  }

 private:
  uint32_t m_Base = kBase;
  uint32_t m_BlockCount = kBlockCount;
};

// The sub CPU's flash: one block, whatever the index (callers use index 0 only).
class CBriskoSubFlash final : public CFlashMap {
 public:
  static constexpr uint32_t kAddress = 0x8000;
  static constexpr uint32_t kSize = 0x8000;

  uint32_t GetBlockAddress(uint32_t) const override { return m_Address; }
  uint32_t GetBlockSize(uint32_t) const override { return m_Size; }
  uint32_t GetFirstEraseAddress() const override { return 0; }
  uint32_t GetFirstEraseSize() const override { return 0; }
  bool IsInFirstEraseBlock(uint32_t) const override { return false; }

 private:
  uint32_t m_Address = kAddress;
  uint32_t m_Size = kSize;
};

// An owning or borrowing holder of one map: an owned map goes with the holder or its replacement.
class CFlashMapPtr {
 public:
  CFlashMapPtr() = default;
  CFlashMapPtr(const CFlashMapPtr&) = delete;
  CFlashMapPtr& operator=(const CFlashMapPtr&) = delete;
  ~CFlashMapPtr() { Reset(nullptr, false); }

  void Reset(CFlashMap* map, bool owns) {
    if (m_Owns && m_Map != map) delete m_Map;
    m_Map = map;
    m_Owns = owns;
  }
  void Reset(std::unique_ptr<CFlashMap> map) { Reset(map.release(), true); }
  CFlashMap* Get() const { return m_Map; }
  bool Owns() const { return m_Owns; }

 private:
  CFlashMap* m_Map = nullptr;
  bool m_Owns = false;
};
