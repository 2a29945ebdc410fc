#pragma once
// A driver for the dispatch tests: the tag test driver's Window and SubWindow, a per-window long,
// a text and UseOldAffects, and switches that make its lifecycle operations fail. Instances are
// opened through SDKDriverEntry with Factory(), as DivOrod opens them.

#include <cstdint>
#include <new>

#include "framework/SDKErrors.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/framework/TagTestDriver.h"

namespace dispatchtest {

struct Switches {
  int32_t failNew = 0;  // a code NewDriver throws
  int32_t failEnd = 0;  // a code EndDriver throws
  bool releaseTwice = false;  // StartDriver gives its device reference back itself
  bool factoryNull = false;
  bool factoryThrows = false;  // std::bad_alloc
  int32_t factoryCode = 0;     // a code the driver object's construction throws
  int destroyed = 0;
};

inline Switches g_switches;

class DispatchTestDriverC : public tagtest::TagTestDriverC {
 public:
  tagtest::TestLongTagC m_Brightness{this, "Brightness", ISIS_TAG_BRIGHTNESS,
                                     tagtest::LongChoices::Range(0, 255, 1, 128), {"Window"}};
  tagtest::TestAsciiTagC m_ScannerId{this, "ScannerID", ISIS_TAG_SCANNER_ID};
  tagtest::TestLongTagC m_UseOldAffects{this, "UseOldAffects", ISIS_TAG_USE_OLD_AFFECTS,
                                        tagtest::LongChoices::List({0, 1}, 1)};

  DispatchTestDriverC() { m_ScannerId.m_Default = "Model"; }
  ~DispatchTestDriverC() override { ++g_switches.destroyed; }

  void NewDriver() override {
    SDKDriverBaseC::NewDriver();
    if (g_switches.failNew) IsisThrow(g_switches.failNew);
  }
  // No model to find and none of the standard tags: the start prepares the tags it has.
  void OpenDevice() override {}
  void FindFrameworkTags() override {}
  void StartDriver() override {
    SDKDriverBaseC::StartDriver();
    if (g_switches.releaseTwice) ReleaseDeviceReference();
  }
  void EndDriver() override {
    SDKDriverBaseC::EndDriver();
    if (g_switches.failEnd) IsisThrow(g_switches.failEnd);
  }
};

inline SDKDriverBaseC* Factory() {
  if (g_switches.factoryThrows) throw std::bad_alloc();
  if (g_switches.factoryCode) IsisThrow(g_switches.factoryCode);
  if (g_switches.factoryNull) return nullptr;
  return new DispatchTestDriverC();
}

template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

// An instance opened through the entry, closed at the end of the scope.
class Instance {
 public:
  Instance() {
    m_Result = SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&m_Caller), &Factory);
  }
  ~Instance() { Close(); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  int32_t OpenResult() const { return m_Result; }
  SDKInstanceBlock* Block() const { return static_cast<SDKInstanceBlock*>(m_Caller.instance); }
  DispatchTestDriverC* Driver() const { return static_cast<DispatchTestDriverC*>(Block()->driver); }
  const SDKPipeLink& Caller() const { return m_Caller; }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(Block(), message, arg1, arg2, &Factory);
  }
  int32_t Close() {
    if (!m_Caller.instance) return 0;
    const int32_t result = Send(ZIZ_DRV_EDRIVER);
    m_Caller.instance = nullptr;
    return result;
  }

 private:
  SDKPipeLink m_Caller{&Dv1ModuleMessage, 0, nullptr, 0};
  int32_t m_Result;
};

}  // namespace dispatchtest
