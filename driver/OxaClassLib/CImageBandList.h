#pragma once
// The bands of one page, in order, as owned images of the same width, line length, depth and
// order; merged into one page image when the page is complete. The band data are read as one
// concatenated byte stream (each band's dwBufferSize bytes).

#include <cstdint>
#include <list>
#include <memory>

#include "driver/OxaClassLib/CImageInfo.h"

class CImageBandList {
 public:
  // Appends a band; false (the band is deleted) when it does not match the first band's geometry.
  bool Add(std::unique_ptr<CImageInfo> band);

  size_t Count() const { return m_Bands.size(); }
  bool IsEmpty() const { return m_Bands.empty(); }
  int64_t TotalHeight() const;
  uint64_t TotalBytes() const;

  // Copies up to `length` bytes from `offset` of the band data; returns the bytes copied.
  uint32_t Read(void* destination, uint64_t offset, uint32_t length) const;
  // Takes the first `length` bytes out (copied to `destination` when it is set): bands wholly taken
  // are deleted; a band cut inside keeps its remaining bytes, moved to its start, with its height
  // the whole lines they make. Returns the bytes taken.
  uint32_t Consume(void* destination, uint32_t length);
  // One owned image with the first band's geometry, resolution and WhiteIsZero and the total
  // height, holding all band data; the bands are consumed. Null when empty or out of memory (the
  // bands then stay).
  std::unique_ptr<CImageInfo> Merge();

 private:
  std::list<std::unique_ptr<CImageInfo>> m_Bands;
};
