#pragma once
// A test ISIS application with the installed driver: a fresh sysroot, the driver loaded, an
// instance opened, the next module linked and (unless a test says otherwise) the driver started.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/entry/SDKInstanceBlock.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/support/TestSysroot.h"

namespace e2e {

// Tag numbers of the standard tags that the tests use besides the interface's own.
inline constexpr uint16_t kPlanarConfiguration = 284;  // unavailable for one sample: reads 1
inline constexpr uint16_t kPageSize = 1294;
inline constexpr uint16_t kUndeclared = 4444;

template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

class DriverSession : public ::testing::Test {
 protected:
  // The error result of a code thrown in the driver, whose module id the host set.
  static int32_t Err(int32_t code) {
    return IsisErrorResult(code, isis::IsisHost::kDriverModuleId);
  }

  void SetUp() override {
    Dv1HostReset();
    m_Root.InstallStage();
    BeforeLoad();
    ASSERT_EQ(m_Host.Load(), 0) << m_Host.LastError();
    ASSERT_GE(m_Host.Open(), 0);
    ASSERT_EQ(m_Host.LinkNextModule(), 0);
    if (StartDriver()) {
      ASSERT_GE(m_Host.Send(ZIZ_DRV_SDRIVER), 0);
    }
  }

  void TearDown() override {
    m_Host.Unload();
    Dv1HostReset();
  }

  virtual bool StartDriver() const { return true; }
  // Settings the driver reads when it is made go here.
  virtual void BeforeLoad() {}

  SDKInstanceBlock* Block() { return static_cast<SDKInstanceBlock*>(m_Host.Instance()); }

  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) { return m_Host.Send(message, arg1, arg2); }

  // An export of the loaded driver library, by its name, as an application finds it.
  template <typename Function>
  Function DriverExport(const char* name) {
    void* library = dlopen(m_Host.DriverPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    auto function = reinterpret_cast<Function>(dlsym(library, name));
    dlclose(library);  // the host keeps it loaded
    return function;
  }

  // The numbers of the tags the driver lists (tag 0's elements), in its order; a tag's type.
  std::vector<uint16_t> NumberedTags() {
    std::vector<uint16_t> numbers;
    int32_t count = 0;
    EXPECT_EQ(Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(0), Ptr(&count)), 0);
    for (int32_t i = 0; i < count; ++i) {
      int32_t number = 0;
      EXPECT_EQ(Send(ZIZ_TAG_GET_LONG, IsisTagArgument(0, static_cast<uint16_t>(i)), Ptr(&number)), 0);
      numbers.push_back(static_cast<uint16_t>(number));
    }
    return numbers;
  }
  int16_t Type(uint16_t tag) {
    int16_t type = 0;
    EXPECT_EQ(Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(tag), Ptr(&type)), 0);
    return type;
  }
  int32_t GetLong(uint16_t tag, uint16_t index = 0) {
    int32_t value = -12345;
    const int32_t result = Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag, index), Ptr(&value));
    return result < 0 ? result : value;
  }
  int32_t SetLong(uint16_t tag, int32_t value, uint16_t index = 0) {
    return Send(ZIZ_TAG_SET_LONG, IsisTagArgument(tag, index), value);
  }
  std::string GetText(uint16_t tag) {
    char text[256] = "";
    const int32_t result = Send(ZIZ_TAG_GET_ASCII, IsisTagArgument(tag, sizeof text), Ptr(text));
    return result < 0 ? "error " + std::to_string(result) : text;
  }

  m470test::TestSysroot m_Root;
  isis::IsisHost m_Host;
};

}  // namespace e2e
