#include "driver/filter/PageCollector.h"

#include <cstring>

#include "framework/SDKErrors.h"

namespace {

// An image's buffer size is 32 bits: no page is larger, so that much address space always holds one.
constexpr size_t kRegionBytes = size_t{UINT32_MAX} + 1;

}  // namespace

void PageCollectorC::Start() { m_Lines = 0; }

bool PageCollectorC::Append(const CImageInfo& image) {
  if (image.Height() <= 0) return true;
  if (m_Lines == 0) {
    m_Width = image.Width();
    m_Sync = image.Sync();
    m_Pitch = image.LinePitch();
    m_Bps = image.Bps();
    m_Spp = image.Spp();
    m_Order = image.Order();
    m_XRes = image.XRes();
    m_YRes = image.YRes();
    m_WhiteIsZero = image.IsWhiteIsZero();
  } else if (image.Width() != m_Width || image.LinePitch() != m_Pitch || image.Bps() != m_Bps ||
             image.Spp() != m_Spp || image.Order() != m_Order) {
    IsisThrow(ZIZ_ERR_SOFTWARE);
  }
  if (m_Pitch <= 0 || !image.GetPtr()) IsisThrow(ZIZ_ERR_SOFTWARE);
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(m_Pitch)} * static_cast<uint32_t>(image.Height());
  if (bytes > image.GetSize()) IsisThrow(ZIZ_ERR_SOFTWARE);
  const uint64_t at = uint64_t{static_cast<uint32_t>(m_Pitch)} * m_Lines;
  // One spare line behind the page, as an image's own buffer has for libraries that write one.
  const uint64_t end = at + bytes + static_cast<uint32_t>(m_Pitch);
  if (end > kRegionBytes || m_Lines + image.Height() > INT32_MAX) IsisThrow(ZIZ_ERR_SOFTWARE);
  if (!m_Region && !m_Region.Reserve(kRegionBytes)) return false;
  if (!m_Region.CommitTo(end)) return false;
  std::memcpy(m_Region.Base() + at, image.GetPtr(), bytes);
  m_Lines += image.Height();
  return true;
}

std::unique_ptr<CImageInfo> PageCollectorC::Page() {
  if (m_Lines == 0) return nullptr;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(m_Pitch)} * m_Lines;
  // The spare line holds what an earlier, longer page left there.
  std::memset(m_Region.Base() + bytes, 0, static_cast<uint32_t>(m_Pitch));
  std::unique_ptr<CImageInfo> page;
  try {
    page = std::make_unique<CImageInfo>(m_Width, m_Sync, static_cast<int32_t>(m_Lines), m_Bps, m_Spp, m_Order,
                                        m_Region.Base(), static_cast<uint32_t>(bytes));
  } catch (...) {
    return nullptr;
  }
  page->SetResolution(m_XRes, m_YRes);
  page->MarkWhiteIsZero(m_WhiteIsZero);
  return page;
}
