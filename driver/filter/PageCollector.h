#pragma once
// The lines of a page laid one under the other as they come, in one block of page memory that
// the filter thread keeps from page to page and hands back to the process's kept mappings when it
// ends, so that the next batch's thread takes it again: a page is collected without a mapping per
// piece and without a second copy at its end, and the next page writes over memory already touched.
//
// The page handed out is a view of the block: it stays valid until the next Start, and a stage
// that makes a new image of its own frees only that.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/CImageInfo.h"

class PageCollectorC {
 public:
  PageCollectorC() = default;
  ~PageCollectorC();
  PageCollectorC(const PageCollectorC&) = delete;
  PageCollectorC& operator=(const PageCollectorC&) = delete;

  // Forgets the page collected (its memory stays for the next).
  void Start();
  // Appends the image's lines; false when memory is short. The first image gives the page its
  // geometry, resolution and polarity, and room is made for `expectedLines` of it at once; a later
  // image of another geometry throws ZIZ_ERR_SOFTWARE.
  bool Append(const CImageInfo& image, int32_t expectedLines = 0);
  // The lines collected as one image over the block, null when there are none.
  std::unique_ptr<CImageInfo> Page();
  int32_t Lines() const { return static_cast<int32_t>(m_Lines); }
  const uint8_t* Block() const { return m_Block; }

 private:
  // Room for `bytes`, the lines collected kept; false when memory is short.
  bool Reserve(uint64_t bytes);

  uint8_t* m_Block = nullptr;
  size_t m_Mapped = 0;  // the block's size, as the kept mappings need it back
  int64_t m_Lines = 0;
  int32_t m_Width = 0;
  int32_t m_Sync = 0;
  int32_t m_Pitch = 0;
  int32_t m_Bps = 0;
  int32_t m_Spp = 0;
  int32_t m_Order = 0;
  int32_t m_XRes = 0;
  int32_t m_YRes = 0;
  bool m_WhiteIsZero = false;
};
