#pragma once
// A page's lines as the PNG and JPEG writers take them: 0 is black. Min-is-white data is turned
// and, for JPEG, a 1-bit line becomes 8-bit gray. A line that needs no change is the page's own
// memory; one that does is made in a line buffer the object keeps, valid until the next call.

#include <cstdint>
#include <vector>

#include "host/isisscan/PageImage.h"

namespace isisscan {

class PixelRows {
 public:
  explicit PixelRows(const PageImage& page);

  // Line y in the page's depth, 0 black.
  const uint8_t* Row(uint32_t y);
  // Line y as 8-bit samples, 0 black.
  const uint8_t* Row8(uint32_t y);

 private:
  const PageImage& m_Page;
  bool m_Turn;
  std::vector<uint8_t> m_Line;
};

}  // namespace isisscan
