#pragma once
// What the page does on Windows 2000 only: it asks the maker's access library ("Velgrin.dll",
// through the shared-files search) for the device, and holds the driver's device mutex while the
// page is open, so that the driver cannot open its device connection meanwhile.

#include "platform/library/Library.h"
#include "platform/lock/DeviceLock.h"

namespace cpl {

inline constexpr const char* kDeviceMutexName = "OXA_MUTEX_M470-Tarvo M-470";
inline constexpr const char* kVelgrinDeviceName = "M-470";

class Windows2000Access {
 public:
  // Asks for the device (Velgrin, 0); false when refused. Granted: takes the device mutex when
  // nobody holds it; held elsewhere, the page goes on without it.
  bool Take();
  // Gives the access back (Velgrin, 1) and the mutex.
  void GiveBack();

 private:
  // 0 when granted; a missing library or export grants.
  int Velgrin(int giveBack);

  platform::library::Library m_Library;
  bool m_Loaded = false;
  platform::lock::DeviceLock m_Mutex;
};

}  // namespace cpl
