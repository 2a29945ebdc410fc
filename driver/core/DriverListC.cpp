/*
 * Keeps a mutex-guarded list of driver pointers, which it does not own, in one static instance.
 */
#include "driver/core/DriverListC.h"

#include <algorithm>

#include "driver/core/OxaDriverC.h"

void DriverListC::Add(OxaDriverC* driver) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Drivers.push_back(driver);
}

// Removing an unlisted driver changes nothing. The count of those left is taken under the same
// lock, so removing the last one yields 0.
int32_t DriverListC::Remove(OxaDriverC* driver) {
  std::lock_guard<std::mutex> lock(m_Lock);
  auto found = std::find(m_Drivers.begin(), m_Drivers.end(), driver);
  if (found != m_Drivers.end()) m_Drivers.erase(found);
  return static_cast<int32_t>(m_Drivers.size());
}

// Drivers without members are skipped. The lock ends on return, so the caller needs the driver to
// stay alive.
OxaDriverC* DriverListC::FindByTimerId(platform::TimerId id) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  for (OxaDriverC* driver : m_Drivers) {
    const DriverMembersC* members = driver->Members();
    if (members && members->m_TimerId.load() == id) return driver;
  }
  return nullptr;
}

int32_t DriverListC::Count() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return static_cast<int32_t>(m_Drivers.size());
}

DriverListC& DriverListC::Instance() {
  static DriverListC list;
  return list;
}
