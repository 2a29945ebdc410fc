#pragma once
// A model driver whose tags are built and at their defaults, as the driver's start leaves them,
// without a device; and a notice sink that records what the tags tell the rest of the driver.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/tags/TagCatalogueC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/support/TestSysroot.h"

namespace tagtest {

struct Recorded {
  int notices = 0;
  std::vector<uint16_t> pushes;
  int panelState = -1;
};

class RecordingSink final : public TagNoticeSinkC {
 public:
  explicit RecordingSink(Recorded& record) : m_Record(record) {}
  void ClearPreferenceSelection() override { ++m_Record.notices; }
  void PushPanelSetting(uint16_t number, int32_t) override { m_Record.pushes.push_back(number); }
  int32_t PanelItemState() const override { return m_Record.panelState; }

 private:
  Recorded& m_Record;
};

class StartedTags : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    m_Driver = std::make_unique<BrskDriverC>();
    {
      SDKTagBusyScopeC busy(m_Driver.get());
      for (int32_t k = 0; k < m_Driver->GetTagCount(); ++k) m_Driver->GetTagEntry(k).m_Tag->InitValues();
      m_Driver->ResetAllTags();
    }
    m_Driver->Tags().SetNotices(std::make_unique<RecordingSink>(m_Record));
  }
  void TearDown() override {
    m_Driver.reset();
    Dv1HostReset();
  }

  // The model's capability set, as the start chooses it when it finds the device: colour and gray
  // are offered.
  void ChooseModelCaps() {
    m_Driver->SetCapsSet(SDK_CAPS_SET_M470);
    m_Driver->DeriveFeatures();
    m_Driver->BuildPageSizeList();
    m_Driver->TakeAutoBrightnessFeatures();
  }
  // The model's capability set and then every tag back to its default, as the start leaves them.
  void StartAsModel() {
    ChooseModelCaps();
    SDKTagBusyScopeC busy(m_Driver.get());
    m_Driver->ResetAllTags();
  }

  SDKTagBaseC* Tag(const char* name) {
    SDKTagBaseC* const tag = m_Driver->Tags().Find(name);
    EXPECT_NE(tag, nullptr) << name;
    return tag;
  }
  SDKTagBaseC* Window() { return m_Driver->GetWindowTag(); }
  // The stored value of a window, unfitted.
  int32_t StoredAt(SDKTagBaseC* tag, int32_t window) {
    const int32_t saved = Window()->GetLong(0);
    Window()->SetLong(0, window);
    const int32_t value = tag->GetLongRaw(0);
    Window()->SetLong(0, saved);
    return value;
  }
  void StoreAt(SDKTagBaseC* tag, int32_t window, int32_t value) {
    Window()->SetLong(0, window);
    tag->SetLongRaw(0, value);
    Window()->SetLong(0, 0);
  }

  m470test::TestSysroot m_Root;
  Recorded m_Record;
  std::unique_ptr<BrskDriverC> m_Driver;
};

}  // namespace tagtest
