#pragma once
// The lines of a page laid one under the other as they come, in one reserved region that the
// filter thread keeps from page to page: a page is collected without a mapping per piece and
// without a second copy at its end, and the next page writes over memory already touched.
//
// The page handed out is a view of the region: it stays valid until the next Start, and a stage
// that makes a new image of its own frees only that.

#include <cstdint>
#include <memory>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/PageMemory.h"

class PageCollectorC {
 public:
  // Forgets the page collected (its memory stays for the next).
  void Start();
  // Appends the image's lines; false when memory is short. The first image gives the page its
  // geometry, resolution and polarity; a later one of another geometry throws ZIZ_ERR_SOFTWARE.
  bool Append(const CImageInfo& image);
  // The lines collected as one image over the region, null when there are none.
  std::unique_ptr<CImageInfo> Page();
  int32_t Lines() const { return static_cast<int32_t>(m_Lines); }
  const OxaClassLib::ReservedRegion& Region() const { return m_Region; }

 private:
  OxaClassLib::ReservedRegion m_Region;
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
