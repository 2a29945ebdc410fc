#pragma once
// The image pieces of one page, in the order they came, joined into one image at the page's end.
// The queue's own header describes the joined page: the format of its first piece, the sum of the
// pieces' heights and buffer sizes.

#include <cstdint>
#include <list>
#include <memory>

#include "svctool/image/Image.h"

class CImageQueue : public CImage {
 public:
  CImageQueue() = default;
  ~CImageQueue() override;

  // Takes the contents of `piece` (an image block; it is left empty) as the last piece. False when
  // the piece cannot be kept: no memory, a format other than the first piece's, lines the piece's
  // memory does not hold, or a page whose height or size would not fit 32 bits. `piece` keeps its
  // image then.
  bool Append(CImage& piece);
  // Moves the first piece into `image`; false when there is none.
  bool TakeFirst(CImage& image);
  // Makes `image` the whole page, taking every piece: false when it cannot be allocated or a piece
  // would not fit into what is left of it.
  bool Join(CImage& image);
  virtual int32_t GetCount() const { return static_cast<int32_t>(m_Pieces.size()); }
  virtual bool IsEmpty() const { return m_Pieces.empty(); }

 private:
  std::list<std::unique_ptr<CImage>> m_Pieces;
};
