#pragma once
// Marks the calling thread as the driver's working (scan) thread for a scope: tags read there
// as on the scan thread. The thread the driver had is put back however the scope ends.

#include <thread>

#include "framework/driver/SDKDriverBaseC.h"

class WorkingThreadScopeC {
 public:
  explicit WorkingThreadScopeC(SDKDriverBaseC* driver) : m_Driver(driver), m_Previous(driver->GetScanThreadId()) {
    m_Driver->SetScanThreadId(std::this_thread::get_id());
  }
  ~WorkingThreadScopeC() { m_Driver->SetScanThreadId(m_Previous); }
  WorkingThreadScopeC(const WorkingThreadScopeC&) = delete;
  WorkingThreadScopeC& operator=(const WorkingThreadScopeC&) = delete;

 private:
  SDKDriverBaseC* m_Driver;
  std::thread::id m_Previous;
};
