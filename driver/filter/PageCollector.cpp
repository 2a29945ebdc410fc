/*
 * Copies the pieces of a page into one block, each at pitch times the lines so far. Start resets
 * only the line count, and a zero count is what makes the next Append take over a new geometry.
 * Page lays an image over the block without copying, so an Append that has to grow the block
 * leaves an earlier view pointing at memory already given back.
 */
#include "driver/filter/PageCollector.h"

#include <algorithm>
#include <cstring>

#include "driver/OxaClassLib/PageMemory.h"
#include "framework/SDKErrors.h"
#include "platform/memory/PageMappings.h"

namespace {

// An image's buffer size is 32 bits: no page is larger.
constexpr uint64_t kMostBytes = uint64_t{UINT32_MAX};

}  // namespace

PageCollectorC::~PageCollectorC() { platform::memory::UnmapPages(m_Block, m_Mapped); }

void PageCollectorC::Start() { m_Lines = 0; }

// With 1000 bytes mapped, a need of 1100 asks for 1500 and a need of 2000 asks for 2000. Append
// has already held the need to kMostBytes, so the cap never cuts the request below it.
bool PageCollectorC::Reserve(uint64_t bytes) {
  if (bytes <= m_Mapped) return true;
  // A page longer than it was announced grows by half again, so that its lines move rarely.
  const uint64_t wanted = std::min(kMostBytes, std::max<uint64_t>(bytes, uint64_t{m_Mapped} * 3 / 2));
  if (OxaClassLib::AllocationRefused(OxaClassLib::MemoryRequest::VirtualPages, wanted)) return false;
  size_t mapped = 0;
  auto* block = static_cast<uint8_t*>(platform::memory::MapPages(wanted, false, &mapped));
  if (!block) return false;
  // Copied before the old block goes. On a new page the count is zero and nothing is copied, which
  // matters because m_Pitch is already the new page's. A failed mapping has returned earlier, with
  // the old block and its lines intact.
  if (m_Lines > 0) std::memcpy(block, m_Block, static_cast<size_t>(uint64_t{static_cast<uint32_t>(m_Pitch)} * m_Lines));
  platform::memory::UnmapPages(m_Block, m_Mapped);
  m_Block = block;
  m_Mapped = mapped;
  return true;
}

bool PageCollectorC::Append(const CImageInfo& image, int32_t expectedLines) {
  // An empty piece returns before the geometry is taken, so it cannot fix the page's format.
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
  const uint64_t pitch = static_cast<uint32_t>(m_Pitch);
  const uint64_t bytes = pitch * static_cast<uint32_t>(image.Height());
  if (bytes > image.GetSize()) IsisThrow(ZIZ_ERR_SOFTWARE);
  const uint64_t at = pitch * static_cast<uint64_t>(m_Lines);
  // One spare line behind the page, as an image's own buffer has for libraries that write one.
  const uint64_t end = at + bytes + pitch;
  if (end > kMostBytes || m_Lines + image.Height() > INT32_MAX) IsisThrow(ZIZ_ERR_SOFTWARE);
  // With a pitch of 100, 50 lines expected and a first piece of 10, end is 1100 but 5100 is
  // reserved, so the later pieces fit without a move. Too low an estimate does no harm, since the
  // larger of the two counts.
  const uint64_t expected = m_Lines == 0 && expectedLines > 0 ? pitch * (static_cast<uint64_t>(expectedLines) + 1) : 0;
  if (!Reserve(std::max(end, std::min(expected, kMostBytes)))) return false;
  std::memcpy(m_Block + at, image.GetPtr(), static_cast<size_t>(bytes));
  m_Lines += image.Height();
  return true;
}

std::unique_ptr<CImageInfo> PageCollectorC::Page() {
  if (m_Lines == 0) return nullptr;
  // The line cleared next lies inside the block, because each Append reserved one pitch beyond its
  // last line.
  const uint64_t bytes = static_cast<uint64_t>(static_cast<uint32_t>(m_Pitch)) * m_Lines;
  // The spare line holds whatever the block held before.
  std::memset(m_Block + bytes, 0, static_cast<uint32_t>(m_Pitch));
  std::unique_ptr<CImageInfo> page;
  try {
    page = std::make_unique<CImageInfo>(m_Width, m_Sync, static_cast<int32_t>(m_Lines), m_Bps, m_Spp, m_Order,
                                        m_Block, static_cast<uint32_t>(bytes));
  } catch (...) {
    // Null here means the image could not be made; Lines() tells this from an empty page.
    return nullptr;
  }
  page->SetResolution(m_XRes, m_YRes);
  page->MarkWhiteIsZero(m_WhiteIsZero);
  return page;
}
