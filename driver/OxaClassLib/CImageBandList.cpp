/*
 * Keeps a page's bands in a list and treats their buffers as one run of bytes. Add lets in only
 * bands that match the first; Read copies from any offset and leaves the list alone, while Consume
 * removes bytes from the front. Merge allocates the page image, fills it through Consume and
 * empties the list.
 */
#include "driver/OxaClassLib/CImageBandList.h"

#include <algorithm>
#include <cstring>
#include <new>

bool CImageBandList::Add(std::unique_ptr<CImageInfo> band) {
  if (!band || !band->Info()) return false;
  if (!m_Bands.empty()) {
    const CImageInfo& first = *m_Bands.front();
    if (band->Width() != first.Width() || band->Sync() != first.Sync() || band->Bps() != first.Bps() ||
        band->Spp() != first.Spp() || band->Order() != first.Order()) {
      return false;
    }
  }
  m_Bands.push_back(std::move(band));
  return true;
}

int64_t CImageBandList::TotalHeight() const {
  int64_t total = 0;
  for (const auto& band : m_Bands) total += band->Height();
  return total;
}

uint64_t CImageBandList::TotalBytes() const {
  uint64_t total = 0;
  for (const auto& band : m_Bands) total += band->GetSize();
  return total;
}

// With bands of 100 and 50 bytes, offset 120 and length 100, the first band is skipped, offset
// becomes 20 and 30 bytes of the second are copied. A null destination only counts.
uint32_t CImageBandList::Read(void* destination, uint64_t offset, uint32_t length) const {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t copied = 0;
  for (const auto& band : m_Bands) {
    if (copied == length) break;
    const uint64_t size = band->GetSize();
    if (offset >= size) {
      offset -= size;
      continue;
    }
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(size - offset, length - copied));
    if (out && band->GetPtr()) std::memcpy(out + copied, band->GetPtr() + offset, n);
    copied += n;
    offset = 0;
  }
  return copied;
}

uint32_t CImageBandList::Consume(void* destination, uint32_t length) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t taken = 0;
  while (taken < length && !m_Bands.empty()) {
    CImageInfo& band = *m_Bands.front();
    const uint32_t size = band.GetSize();
    const uint32_t n = std::min(size, length - taken);
    if (out && band.GetPtr()) std::memcpy(out + taken, band.GetPtr(), n);
    taken += n;
    // An empty band also ends here (0 == 0), so the loop always advances.
    if (n == size) {
      m_Bands.pop_front();
      continue;
    }
    const uint32_t rest = size - n;
    if (band.GetPtr()) std::memmove(band.GetPtr(), band.GetPtr() + n, rest);
    const int32_t pitch = band.LinePitch();
    // A 1000-byte band of pitch 100 that loses 250 bytes keeps 750, so its height is 7. SetHeight
    // sets the size to 700, which is why SetSize must follow it.
    band.SetHeight(pitch > 0 ? static_cast<int32_t>(rest / static_cast<uint32_t>(pitch)) : 0);
    // A partial line stays in the data: the size counts every remaining byte.
    band.SetSize(rest);
  }
  return taken;
}

std::unique_ptr<CImageInfo> CImageBandList::Merge() {
  if (m_Bands.empty()) return nullptr;
  const CImageInfo& first = *m_Bands.front();
  const int64_t height = TotalHeight();
  if (height > INT32_MAX) return nullptr;
  std::unique_ptr<CImageInfo> page;
  try {
    // Made before any band is touched, so a failure leaves the list whole.
    page = std::make_unique<CImageInfo>(first.Width(), first.Sync(), static_cast<int32_t>(height), first.Bps(),
                                        first.Spp(), first.Order());
  } catch (int32_t) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  page->SetResolution(first.XRes(), first.YRes());
  if (first.IsWhiteIsZero()) {
    // The new buffer's bytes are overwritten below; only the flag is wanted.
    page->SetWhiteIsZero(true);
  }
  const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(TotalBytes(), page->GetSize()));
  // This can delete the band that `first` refers to; do not use `first` from here on.
  Consume(page->GetPtr(), bytes);
  m_Bands.clear();
  return page;
}
