/*
 * Keeps sheet specs first in, first out: Load appends, Feed takes from the front, and each method
 * holds the mutex for its whole body, so threads can share a tray.
 */
#include "simulator/pages/PageTray.h"

namespace m470sim::pages {

void PageTray::Load(const PageSpec& sheet) {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Sheets.push_back(sheet);
}

std::optional<PageSpec> PageTray::Feed() {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_Sheets.empty()) return std::nullopt;
  PageSpec next = std::move(m_Sheets.front());
  m_Sheets.pop_front();
  return next;
}

size_t PageTray::Count() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Sheets.size();
}

void PageTray::Clear() {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Sheets.clear();
}

}  // namespace m470sim::pages
