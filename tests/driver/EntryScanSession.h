#pragma once
// An ISIS application with the M-470's driver: it calls the driver's entry (DivOrod) as the runtime
// does, the driver loads the virtual scanner, and the simulated device stands behind the transport.
// The tags the driver passes down to the next module are kept for the tests to read.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/driver/DriverTestSupport.h"

namespace drivertest {

template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

class EntryScanSession {
 public:
  EntryScanSession() = default;
  EntryScanSession(const EntryScanSession&) = delete;
  EntryScanSession& operator=(const EntryScanSession&) = delete;
  virtual ~EntryScanSession() = default;

  // Opens and starts the driver; a fatal failure ends the test.
  void Open() {
    Dv1HostReset();
    PrepareDriverSysroot(m_Root);
    m_Simulator = std::make_unique<m470sim::Simulator>();
    StiHostSetAccess(m_Simulator.get());
    ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&m_Caller), &MakeDriver), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, 7), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SETNEXT, Ptr(&m_Next)), 0);
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  }
  void Close() {
    if (m_Caller.instance) SDKDriverEntry(m_Caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeDriver);
    m_Caller.instance = nullptr;
    StiHostSetAccess(nullptr);
    Dv1HostReset();
  }

  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(m_Caller.instance, message, arg1, arg2, &MakeDriver);
  }
  BrskDriverC& Driver() {
    return *static_cast<BrskDriverC*>(static_cast<SDKInstanceBlock*>(m_Caller.instance)->driver);
  }
  int32_t GetLong(uint16_t tag) {
    int32_t value = -1;
    return Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag), Ptr(&value)) < 0 ? -1 : value;
  }
  // The next page's start: false once the feeder is empty (any other failure fails the test).
  bool StartNextPage() {
    const int32_t started = Send(ZIZ_DRV_SPAGE);
    if (started >= 0) return true;
    EXPECT_EQ(IsisErrorCode(started), ZIZ_ERR_NOPAGE);
    return false;
  }
  // The started page's data to its end, as an application reads it.
  void ReadPageWhole() {
    std::vector<uint8_t> chunk(60 * 1024);
    int32_t n = 0;
    while ((n = Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), Ptr(chunk.data()))) > 0) {
    }
    EXPECT_EQ(IsisErrorCode(n), ZIZ_ERR_ENDZONE);
  }
  bool ReadNextPage() {
    if (!StartNextPage()) return false;
    ReadPageWhole();
    return true;
  }

  // Sheets for the feeder, as a person describes them to the simulator; the same description
  // always gives the same pages.
  void Load(const std::string& description) {
    const auto sheets = m470sim::scan::ParseTraySheets(description, 1);
    ASSERT_TRUE(sheets.has_value()) << description;
    for (const auto& sheet : *sheets) m_Simulator->GetDevice().LoadSheet(sheet);
  }

  // The page tags the driver passed on since they were last cleared.
  void ClearForwarded() {
    const std::lock_guard lock(m_ForwardedLock);
    m_Forwarded.clear();
  }
  int32_t Forwarded(uint16_t tag) {
    const std::lock_guard lock(m_ForwardedLock);
    const auto it = m_Forwarded.find(tag);
    return it == m_Forwarded.end() ? -1 : it->second;
  }

 protected:
  m470test::TestSysroot m_Root;
  std::unique_ptr<m470sim::Simulator> m_Simulator;

 private:
  static SDKDriverBaseC* MakeDriver() { return new BrskDriverC(); }
  static int32_t ApplicationModule(void*, uint32_t, intptr_t, intptr_t) { return 0; }
  // The page tags the driver passes on, as the application's next module takes them.
  static int32_t Forward(void* self, uint32_t message, intptr_t arg1, intptr_t arg2) {
    auto* const session = static_cast<EntryScanSession*>(self);
    if (message == ZIZ_TAG_SET_LONG) {
      const std::lock_guard lock(session->m_ForwardedLock);
      session->m_Forwarded[static_cast<uint16_t>(arg1 & 0xFFFF)] = static_cast<int32_t>(arg2);
    }
    return 0;
  }

  SDKPipeLink m_Caller{&ApplicationModule, 0, nullptr, 0};
  std::mutex m_ForwardedLock;
  std::map<uint16_t, int32_t> m_Forwarded;
  SDKPipeLink m_Next{&Forward, 0, this, 0};
};

}  // namespace drivertest
