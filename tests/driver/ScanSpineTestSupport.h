#pragma once
// The started model driver for the scan spine's tests: its virtual scanner is the scripted one
// (FIXTURE_SCRIPTED_VS), its panel and data layout are the test's choice.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "tests/driver/CommandTestSupport.h"
#include "wire/VendorInquiryPage.h"
#include "tests/support/TestFixtures.h"

namespace spinetest {

namespace fs = std::filesystem;

inline constexpr uint32_t kPanelStopKey = 0x20000;

// The model driver with the panel and the data layout a test chooses.
class SpineDriver final : public BrskDriverC {
 public:
  int32_t GetInterleaveKind() override { return interleave; }
  int32_t GetDuplexMode() override { return duplexMode; }
  uint32_t BytesPerLine(bool front) override { return front ? frontLine : backLine; }
  bool HasScanPanel() override { return panel; }
  // The transfer arithmetic alone; the size detection has tests of its own.
  void DetectSizeForRead() override {}
  uint32_t WaitPanelFeeding(int32_t, int32_t) override {
    ++waits;
    return waitAnswer;
  }

  int32_t interleave = 4;
  int32_t duplexMode = 2;
  uint32_t frontLine = 4;
  uint32_t backLine = 4;
  bool panel = false;
  uint32_t waitAnswer = kPanelStopKey;
  int32_t waits = 0;
};

class ScanSpine : public cmdtest::CommandTest {
 protected:
  ScanSpine() {
    m_Driver.reset();
    m_Driver = std::make_unique<SpineDriver>();
    Connect(*m_Driver);
  }
  void SetUp() override {
    const fs::path folder = platform::folders::InstallRoot() / SDKGetModuleName();
    // Never written through: the installed name may be a link into the build's stage.
    fs::remove(folder / "libOxaVS.so");
    fs::copy_file(m470test::FixturePath("FIXTURE_SCRIPTED_VS"), folder / "libOxaVS.so");
    Driver().NewDriver();
    drivertest::StartLikeDivOrod(Driver());
    ASSERT_TRUE(Members().UseVirtualScanner.load());
    m_Handle = dlopen((folder / "libOxaVS.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(m_Handle, nullptr);
    Script<void()>("ScriptClearReceived")();
  }
  void TearDown() override {
    Driver().EndDriver();
    if (m_Handle) dlclose(m_Handle);
  }

  SpineDriver& Spine() { return static_cast<SpineDriver&>(Driver()); }
  ScanSpineC& State() { return Members().m_Spine; }

  template <class F>
  F* Script(const char* name) {
    return reinterpret_cast<F*>(dlsym(m_Handle, name));
  }
  std::vector<uint8_t> Operations() {
    std::vector<uint8_t> ops;
    const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
    for (int32_t i = 0; i < count; ++i) {
      uint8_t cdb[16] = {};
      Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb")(i, cdb, sizeof cdb);
      ops.push_back(cdb[0]);
    }
    return ops;
  }

  // The device's window (5104 x 8400 at 600 units an inch), which the page's geometry comes from.
  void ScriptVendorWindow() {
    wire::VendorInquiryPage page;
    page.basicX = page.basicY = 600;
    page.windowWidth = 5104;
    page.windowLength = 8400;
    const auto vendor = wire::EncodeVendorInquiryPage(page, 40);
    Script<void(const uint8_t*, uint32_t)>("ScriptVendorPage")(vendor.data(), static_cast<uint32_t>(vendor.size()));
  }

  void Set(const char* name, int32_t value) {
    SDKTagBaseC* const tag = Driver().FindTagByName(name);
    ASSERT_NE(tag, nullptr) << name;
    tag->SetLong(0, value);
    ASSERT_EQ(tag->GetLong(0), value) << name << " refused the value";
  }

  // Every item in the scan queue now, taken out.
  std::vector<std::unique_ptr<SDKMsgC>> Queued() {
    std::vector<std::unique_ptr<SDKMsgC>> items;
    while (std::unique_ptr<SDKMsgC> item = Driver().ScanQueue().Get(1, {}, 0)) items.push_back(std::move(item));
    return items;
  }

  void* m_Handle = nullptr;
};

}  // namespace spinetest
