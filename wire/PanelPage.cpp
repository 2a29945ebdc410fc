/*
 * Keeps a panel page in a fixed eight-byte buffer, whatever length was received, and converts its
 * big-endian counter.
 */
#include "wire/PanelPage.h"

#include <algorithm>

#include "wire/Bytes.h"

namespace wire {

PanelPage::PanelPage(std::span<const uint8_t> bytes) {
  // Bytes not copied keep the zeros of the member's initializer.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), m_Bytes.begin());
}

uint32_t PanelPage::PanelCounter() const { return LoadBE32(&m_Bytes[4]); }

void PanelPage::SetPanelCounter(uint32_t value) { StoreBE32(&m_Bytes[4], value); }

bool PanelPage::IsEmpty() const {
  return std::all_of(m_Bytes.begin(), m_Bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace wire
