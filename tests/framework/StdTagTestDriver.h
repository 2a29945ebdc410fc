#pragma once
// A framework-level driver with every standard tag and a capability table (the M-470's unless a
// test gives another), over a fake device part whose devices, identity match and failures a test
// sets up. Each fixture gets a fresh sysroot for setscan.ini.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/caps/CapsTableM470.h"
#include "framework/SDKErrors.h"
#include "framework/caps/SDKCapsTable.h"
#include "framework/device/SDKDevC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/stdtags/SDKStdTagSet.h"
#include "tests/support/TestSysroot.h"

namespace stdtest {

// A device part with a list of connected devices.
class FakeDeviceC : public SDKDevC {
 public:
  struct Device {
    std::string name;
    std::string description;
  };
  std::vector<Device> devices{{"None", "n/a"}};
  bool matches = true;           // what Match answers
  int32_t selectError = 0;       // thrown by SelectDevice
  std::string selected;          // the last connection selected
  std::vector<std::string> matchedIdentities;
  int initializes = 0, terminates = 0, closes = 0, rescans = 0;
  std::vector<int32_t> timeouts;

  void Initialize(uint32_t) override { ++initializes; }
  void Terminate() override { ++terminates; }
  void RescanBus() override { ++rescans; }
  void SelectDevice(std::string_view name) override {
    if (selectError) throw selectError;
    selected = name;
  }
  void CloseDevice() override { ++closes; }
  int32_t SetTimeout(int32_t ms) override {
    timeouts.push_back(ms);
    return ms;
  }
  void StartEnum() override { m_Next = 0; }
  bool NextDevice(std::string* name, std::string* description) override {
    if (m_Next >= devices.size()) return false;
    *name = devices[m_Next].name;
    *description = devices[m_Next].description;
    ++m_Next;
    return true;
  }
  bool Match(std::string_view hex, std::string_view, int32_t) override {
    matchedIdentities.emplace_back(hex);
    return matches;
  }

 private:
  size_t m_Next = 0;
};

class StdTestDriverC : public SDKDriverBaseC {
 public:
  SDKStdTagSet m_Tags{this};
  const SDKCapsEntry* m_Table = CapsTableM470();
  std::map<uint32_t, std::string> m_Strings{{470, "Tarvo M-470"}};
  FakeDeviceC* m_Fake;

  StdTestDriverC() {
    auto fake = std::make_unique<FakeDeviceC>();
    m_Fake = fake.get();
    SetDevice(std::move(fake));
  }

  const char* GetStringResource(uint32_t id) const override {
    const auto it = m_Strings.find(id);
    return it != m_Strings.end() ? it->second.c_str() : SDKDriverBaseC::GetStringResource(id);
  }
  const SDKCapsEntry* GetCapabilities() const override { return m_Table; }

  // Opens and starts the driver with the model chosen as an application would.
  void Start(const char* device = "Tarvo M-470 on None") {
    NewDriver();
    m_Tags.m_Config1.SetAscii(device);
    StartDriver();
    ReleaseDeviceReference();
  }
};

// Every long choice of a tag.
inline std::vector<int32_t> Longs(const SDKTagBaseC& tag) {
  SDKChoicePtrC set = tag.GetChoices();
  std::vector<int32_t> values;
  for (int32_t k = 0; k < set->GetCount(); ++k) values.push_back(set->GetLong(k));
  return values;
}

// A started driver in a fresh sysroot.
class StdTagTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Driver.Start(); }

  SDKStdTagSet& Tags() { return m_Driver.m_Tags; }

  m470test::TestSysroot m_Root;
  StdTestDriverC m_Driver;
};

}  // namespace stdtest
