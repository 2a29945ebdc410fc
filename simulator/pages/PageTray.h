#pragma once
// The simulated feeder's tray of sheets: what a test or a user loads, fed one at a time in order.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "simulator/pages/PageGenerator.h"

namespace m470sim::pages {

class PageTray {
 public:
  void Load(const PageSpec& sheet);
  // The next sheet, or nothing when the tray is empty.
  std::optional<PageSpec> Feed();
  size_t Count() const;
  void Clear();

 private:
  mutable std::mutex m_Lock;
  std::deque<PageSpec> m_Sheets;
};

}  // namespace m470sim::pages
