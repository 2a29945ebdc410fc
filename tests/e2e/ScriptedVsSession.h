#pragma once
// A driver session whose virtual scanner is the tests' scripted one: installed under the driver's
// library name, given the device's limits (600 dpi, 5104 x 8400 pixels) before the start, and
// started without a deskew margin, so that every line is whole bytes. FIXTURE_SCRIPTED_VS names
// the built library.

#include <dlfcn.h>

#include <filesystem>

#include "platform/folders/Folders.h"
#include "tests/e2e/DriverSession.h"
#include "wire/VendorInquiryPage.h"
#include "tests/support/TestFixtures.h"

namespace e2e {

inline constexpr uint16_t kOxaDeskew = 4176;

class ScriptedVsSession : public DriverSession {
 protected:
  bool StartDriver() const override { return false; }

  void SetUp() override {
    DriverSession::SetUp();
    const std::filesystem::path vs = platform::folders::InstallRoot() / "M470" / "libOxaVS.so";
    // The installed library is a link into the build's stage: the link goes, the stage stays.
    std::filesystem::remove(vs);
    std::filesystem::copy_file(m470test::FixturePath("FIXTURE_SCRIPTED_VS"), vs);
    BeforeStart();
    // Loaded here first, the library is the one the driver binds: the device's limits are
    // scripted before the start reads them.
    m_Vs = dlopen(vs.c_str(), RTLD_NOW);
    ASSERT_NE(m_Vs, nullptr);
    wire::VendorInquiryPage page;
    page.basicX = page.basicY = 600;
    page.windowWidth = 5104;
    page.windowLength = 8400;
    const auto bytes = wire::EncodeVendorInquiryPage(page, 40);
    Script<void(const uint8_t*, uint32_t)>("ScriptVendorPage")(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
    ASSERT_EQ(SetLong(kOxaDeskew, 0), 0);
  }
  void TearDown() override {
    DriverSession::TearDown();
    if (m_Vs) dlclose(m_Vs);
  }

  // Settings the start reads, written before it.
  virtual void BeforeStart() {}

  template <class F>
  F* Script(const char* name) {
    auto* f = reinterpret_cast<F*>(dlsym(m_Vs, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  void* m_Vs = nullptr;
};

}  // namespace e2e
