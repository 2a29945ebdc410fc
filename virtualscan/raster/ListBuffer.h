#pragma once
// The list storage: an ordered list of owned pieces (any storage), the running total of their
// sizes and a cursor naming the current piece. Each piece keeps its own position; the list's
// position is the cursor piece and that piece's position. A page assembled from READ pieces
// lives here, so pieces are appended and handed out without copying.
//
// Extract gives up the bytes it reads: pieces it empties are dropped at once, and the bytes
// taken from the front piece are cut off only when another operation needs the list whole
// again, so a run of extracts copies each byte once.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "virtualscan/raster/OxaBuffer.h"

namespace rst {

class COxaListBuffer : public COxaBufferBase {
 public:
  COxaListBuffer() = default;
  ~COxaListBuffer() override = default;
  COxaListBuffer(const COxaListBuffer&) = delete;
  COxaListBuffer& operator=(const COxaListBuffer&) = delete;

  uint32_t GetBufferTypeID() const override { return LISTBUFFER; }
  uint32_t Read(void* dst, uint32_t len) override;
  uint32_t Write(const void* src, uint32_t len) override;
  uint32_t Extract(void* dst, uint32_t len) override;
  bool SetSize(uint32_t n) override;
  uint32_t GetSize() const override { return m_Total; }
  void Clear() override;
  uint8_t* GetBuffer() override;
  bool Append(std::unique_ptr<COxaBufferBase>& other) override;
  std::unique_ptr<COxaBufferBase> DetachFront() override;
  uint32_t GetRestSize() const override;
  bool Seek(int32_t offset, int origin, uint32_t* moved = nullptr) override;

  size_t PieceCount() const { return m_Pieces.size(); }
  const COxaBufferBase* Piece(size_t i) const { return i < m_Pieces.size() ? m_Pieces[i].get() : nullptr; }

 private:
  // Cuts the bytes already extracted off the front piece.
  bool TrimFront();
  void DropFront();

  std::deque<std::unique_ptr<COxaBufferBase>> m_Pieces;
  uint32_t m_Total = 0;
  size_t m_Cursor = 0;
  uint32_t m_FrontTaken = 0;  // bytes of the front piece already extracted
};

}  // namespace rst
