/*
 * Collects the pieces of a page and copies them into one image. Append moves a piece in and adds
 * its height and buffer size to the queue's own header, TakeFirst moves one out and subtracts
 * them, and Join drains the queue through TakeFirst. That header must match the list at all times,
 * because Join sizes the page from it.
 */
#include "svctool/image/ImageQueue.h"

#include <cstring>
#include <new>

namespace {

// The bytes a piece's lines take; the rest of its memory (if any) is not part of the page.
uint64_t LineBytes(const CImage& image) {
  const int64_t pitch = image.GetLinePitch();
  // The largest value stands for an unknown plane order, so the comparison with the memory size in
  // Append fails.
  return pitch < 0 ? UINT64_MAX : static_cast<uint64_t>(pitch) * image.height;
}

bool SameFormat(const CImage& a, const CImage& b) {
  return a.width == b.width && a.bytesPerLine == b.bytesPerLine && a.bitsPerSample == b.bitsPerSample &&
         a.samplesPerPixel == b.samplesPerPixel && a.planeOrder == b.planeOrder;
}

}  // namespace

CImageQueue::~CImageQueue() {
  m_Pieces.clear();
  Free();
}

bool CImageQueue::Append(CImage& message) {
  if (!m_Pieces.empty() && !SameFormat(*this, message)) return false;
  if (LineBytes(message) > message.Memory().GetSize()) return false;
  if (uint64_t{height} + message.height > UINT32_MAX || uint64_t{bufferSize} + message.bufferSize > UINT32_MAX) {
    return false;
  }
  std::unique_ptr<CImage> piece(new (std::nothrow) CImage);
  if (!piece) return false;
  try {
    // The list entry is made before the message is emptied. Once TakeFrom has run nothing can
    // fail, so a refused message still has its image.
    m_Pieces.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  piece->TakeFrom(message);
  // The empty entry is already counted, so 1 means this is the first piece. Its format then
  // replaces whatever an earlier page left in the header.
  if (m_Pieces.size() == 1) {
    width = piece->width;
    bytesPerLine = piece->bytesPerLine;
    bitsPerSample = piece->bitsPerSample;
    samplesPerPixel = piece->samplesPerPixel;
    planeOrder = piece->planeOrder;
    xResolution = piece->xResolution;
    yResolution = piece->yResolution;
    height = 0;
    bufferSize = 0;
  }
  height += piece->height;
  bufferSize += piece->bufferSize;
  m_Pieces.back() = std::move(piece);
  return true;
}

bool CImageQueue::TakeFirst(CImage& image) {
  if (m_Pieces.empty()) return false;
  std::unique_ptr<CImage> piece = std::move(m_Pieces.front());
  m_Pieces.pop_front();
  height -= piece->height;
  bufferSize -= piece->bufferSize;
  image.TakeFrom(*piece);
  return true;
}

bool CImageQueue::Join(CImage& image) {
  // On failure here the pieces are still in the queue. The size is pitch x height: pieces of 100
  // and 50 lines at pitch 1000 give 150000 bytes.
  if (!image.CreateLike(*this)) return false;
  uint8_t* to = image.Memory().GetData();
  uint32_t left = image.Memory().GetSize();
  CImage piece;
  while (TakeFirst(piece)) {
    const uint64_t n = LineBytes(piece);
    if (n > left) return false;
    if (n) std::memcpy(to, piece.Memory().GetData(), n);
    to += n;
    left -= static_cast<uint32_t>(n);
    // Each piece is freed once copied, so the memory in use shrinks as the page fills.
    piece.Free();
  }
  return true;
}
