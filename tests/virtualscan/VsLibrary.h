/*
 * Turns a shared library into a table of callable function pointers that tests reach through * and
 * ->. The constructor opens the library and fills the table. A load that fails or a name that
 * isn't found is recorded as a test failure without stopping the test, so tests ask Bound() before
 * their first call. The pointers lead into the loaded library and must not be used once this
 * object is gone.
 */
#pragma once
// The virtual scanner library as the driver loads it: dlopen of the built library and its thirteen
// entry points bound by name. The destructor destroys the scanner object and unloads the library.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "virtualscan/VSDriverInformation.h"
#include "tests/support/TestFixtures.h"

namespace vstest {

// dlsym checks no types, so a signature changed in the library has to be changed here by hand.
struct VsExports {
  int32_t (*ExecWrite)(const uint8_t*, const uint8_t*, uint32_t);
  int32_t (*ExecRead)(const uint8_t*, uint8_t*, uint32_t);
  int32_t (*ExecNone)(const uint8_t*, uint32_t);
  int32_t (*CreateVirtualScan)();
  int32_t (*DestroyVirtualScan)();
  int32_t (*SetDriverInformation)(const VSDriverInformation*);
  int32_t (*SetSenseData)(const uint8_t*, uint32_t);
  int32_t (*GetSenseData)(uint8_t*, uint32_t);
  void (*SetNotifyErrorInfo)(VSNotifyCallback, void*);
  int32_t (*SetSimulationMode)(int32_t);
  int32_t (*IsSimulationMode)();
  int32_t (*ReserveScanner)();
  int32_t (*ReleaseScanner)();
};

class VsLibrary {
 public:
  VsLibrary() {
    // RTLD_NOW makes an unresolved symbol fail here, not at the first call into the library.
    m_Handle = dlopen(m470test::FixturePath("VS_LIBRARY_FILE").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m_Handle, nullptr) << dlerror();
    if (!m_Handle) return;
    Bind(m_Vs.ExecWrite, "ExecWrite");
    Bind(m_Vs.ExecRead, "ExecRead");
    Bind(m_Vs.ExecNone, "ExecNone");
    Bind(m_Vs.CreateVirtualScan, "CreateVirtualScan");
    Bind(m_Vs.DestroyVirtualScan, "DestroyVirtualScan");
    Bind(m_Vs.SetDriverInformation, "SetDriverInformation");
    Bind(m_Vs.SetSenseData, "SetSenseData");
    Bind(m_Vs.GetSenseData, "GetSenseData");
    Bind(m_Vs.SetNotifyErrorInfo, "SetNotifyErrorInfo");
    Bind(m_Vs.SetSimulationMode, "SetSimulationMode");
    Bind(m_Vs.IsSimulationMode, "IsSimulationMode");
    Bind(m_Vs.ReserveScanner, "ReserveScanner");
    Bind(m_Vs.ReleaseScanner, "ReleaseScanner");
  }
  // The destroy call comes before dlclose because its code lives in the library.
  ~VsLibrary() {
    if (!m_Handle) return;
    if (m_Vs.DestroyVirtualScan) m_Vs.DestroyVirtualScan();
    dlclose(m_Handle);
  }
  VsLibrary(const VsLibrary&) = delete;
  VsLibrary& operator=(const VsLibrary&) = delete;

  bool Bound() const { return m_Handle && m_Vs.ReleaseScanner; }
  const VsExports& operator*() const { return m_Vs; }
  const VsExports* operator->() const { return &m_Vs; }

 private:
  template <class F>
  void Bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(m_Handle, name));
    EXPECT_NE(slot, nullptr) << name;
  }

  void* m_Handle = nullptr;
  // Starts with null pointers, which is what Bound() and the destructor test for.
  VsExports m_Vs{};
};

}  // namespace vstest
