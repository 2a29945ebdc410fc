#pragma once
// A driver with its real tags and the M-470's features, a vendor page of the test's own and no device
// start: for the page parameters, the size notice and the page operations.

#include <gtest/gtest.h>

#include "driver/caps/CapsTableM470.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/caps/SDKFeatures.h"
#include "framework/tags/SDKTagBaseC.h"
#include "tests/driver/CommandTestSupport.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/support/TestSysroot.h"

namespace pagetest {

// The vendor page the tests' drivers answer: 600 dpi, an A4-wide and long window.
inline VendorInquiryInfo TestVendorInquiry() {
  VendorInquiryInfo v;
  v.BasicXResolution = v.BasicYResolution = 600;
  v.WindowWidth = 5104;
  v.WindowLength = 8400;
  v.Function = 1;
  return v;
}

class ModelDriver final : public BrskDriverC {
 public:
  VendorInquiryInfo GetVendorInquiry(bool) override { return info; }
  // The scan queue's end of the hand-off: the items as they were put (the engine's data path,
  // which would take them next, does not run here).
  void QueueScanItem(std::unique_ptr<SDKMsgC> item) override { queued.push_back(std::move(item)); }
  std::vector<std::unique_ptr<SDKMsgC>> queued;
  // No device behind it: the page read ends at once, and the size read leaves the side's record
  // as the test set it.
  void ReadPageToBuffers(int32_t) override { IsisThrow(ZIZ_ERR_ENDZONE); }
  DetectedSizeRecord& ReadSizeNotice(const TIP*, int32_t, int32_t) override {
    return Members()->m_PageState[Members()->m_ReadingBackSide ? 1 : 0].Size;
  }
  VendorInquiryInfo info = TestVendorInquiry();
};

template <class Driver>
class ModelFixture : public ::testing::Test {
 protected:
  ModelFixture() {
    drivertest::PrepareDriverSysroot(m_Root);
    SetTraceLogMode(kTraceLogReopen);
    m_Driver.SetCapsSet(SDK_CAPS_SET_M470);
    m_Driver.MutableFeatures() = SDKDeriveFeatures(SDKCapsC(SDK_CAPS_SET_M470, CapsTableM470()), true);
    m_Driver.TakeAutoBrightnessFeatures();
    SDKTagBusyScopeC busy(&m_Driver);
    for (int32_t k = 0; k < m_Driver.GetTagCount(); ++k) m_Driver.GetTagEntry(k).m_Tag->InitValues();
    m_Driver.ResetAllTags();
  }
  ~ModelFixture() override {
    SetTraceLogMode(kTraceLogOff);
    CloseTraceLog();
  }

  SDKTagBaseC* Tag(const char* name) {
    SDKTagBaseC* const tag = m_Driver.Tags().Find(name);
    EXPECT_NE(tag, nullptr) << name;
    return tag;
  }
  void Set(const char* name, int32_t value) {
    SDKTagBusyScopeC busy(&m_Driver);
    Tag(name)->SetLong(0, value);
    // A choice the device's features have not offered yet (no device start here) is stored as is.
    if (Tag(name)->GetLong(0) != value) Tag(name)->SetLongRaw(0, value);
    ASSERT_EQ(Tag(name)->GetLong(0), value) << name;
  }
  void SetDpi(int32_t x, int32_t y) {
    SDKTagBusyScopeC busy(&m_Driver);
    Tag("XResolution")->SetRat(0, SDKRatC(x));
    Tag("YResolution")->SetRat(0, SDKRatC(y));
    // The two resolutions are set together until the device's features offer them apart.
    if (static_cast<long>(Tag("XResolution")->GetRat(0)) != x) Tag("XResolution")->SetRatRaw(0, SDKRatC(x));
    ASSERT_EQ(static_cast<long>(Tag("XResolution")->GetRat(0)), x);
    ASSERT_EQ(static_cast<long>(Tag("YResolution")->GetRat(0)), y);
  }
  DriverMembersC& M() { return *m_Driver.Members(); }
  // The trace lines so far whose text starts with `start`.
  std::vector<std::string> TraceLinesOf(const std::string& start) {
    const std::string log = cmdtest::ReadText(platform::folders::TempDir() / "Brsk_Driver.LOG");
    std::vector<std::string> found;
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      const size_t text = line.find("]  ");
      if (text != std::string::npos && line.compare(text + 3, start.size(), start) == 0) found.push_back(line.substr(text + 3));
      at = end + 2;
    }
    return found;
  }

  m470test::TestSysroot m_Root;
  Driver m_Driver;
};

using ModelTest = ModelFixture<ModelDriver>;

}  // namespace pagetest
