/*
 * Asks an optional library for the device and then tries for the device mutex; a refusal ends Take
 * before the mutex is touched.
 */
#include "propertypage/Windows2000Access.h"

#include <cstdint>

#include "propertypage/SharedFilesSearch.h"

namespace cpl {

namespace {

using VelgrinFn = int32_t(const char* device, int32_t giveBack);

}  // namespace

int Windows2000Access::Velgrin(int giveBack) {
  // m_Loaded means the search has run, not that it succeeded, so a missing library is looked for
  // only once.
  if (!m_Loaded) {
    m_Library = LoadSharedFile("Velgrin.dll", nullptr);
    m_Loaded = true;
  }
  if (!m_Library.Loaded()) return 0;
  VelgrinFn* velgrin = m_Library.Resolve<VelgrinFn>("Velgrin3");
  if (!velgrin) velgrin = m_Library.Resolve<VelgrinFn>("Velgrin");
  return velgrin ? velgrin(kVelgrinDeviceName, giveBack) : 0;
}

bool Windows2000Access::Take() {
  if (Velgrin(0) != 0) return false;
  if (platform::lock::LockResult taken = platform::lock::DeviceLock::TryAcquire(kDeviceMutexName)) {
    m_Mutex = taken.Take();
  }
  return true;
}

void Windows2000Access::GiveBack() {
  Velgrin(1);
  m_Mutex.Release();
}

}  // namespace cpl
