#pragma once
// The source, side and feeding tags as an ISIS host reaches them: the model driver made by the
// driver entry (as DivOrod makes it), started against the simulated M-470; tags with numbers through
// the entry's messages, the others by name as the dialogs and the scan panel reach them. The
// changes the tags announce are recorded.
//
// The M-470 is a sheet-fed duplex scanner (capability 11100 0xDFB4: feeder, duplex, back-first and
// back-only duplex, panel and automatic feeding, centred feeding; no flatbed, no separation
// button). Some rules of the classes only show on other models of the family: a test may ask for a
// model that also reports a flatbed or more source bits, before the driver is made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/core/DriverTagValues.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/IsisAbi.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/TagAccessSupport.h"

namespace sourcefeedtest {

// What a model of the family adds to the M-470's document sources.
struct ModelSources {
  int32_t extraCaps = 0;
  bool flatbed = false;
};

inline ModelSources& NextModel() {
  static ModelSources model;
  return model;
}

// The model driver, with the sources of another model of the family when a test asks for them.
class FamilyModelC final : public BrskDriverC {
 public:
  FamilyModelC() : m_Sources(NextModel()) {}
  int32_t GetDocumentSources(bool* feeder, bool* flatbed, bool checkSpreadSize) override {
    int32_t caps = BrskDriverC::GetDocumentSources(feeder, flatbed, checkSpreadSize);
    if (caps == 0) return 0;
    caps |= m_Sources.extraCaps;
    if (m_Sources.flatbed) {
      caps |= 1;
      if (flatbed) *flatbed = !(checkSpreadSize && TagOn(*this, "TagSpreadSize"));
    }
    return caps;
  }

 private:
  const ModelSources m_Sources;
};

inline SDKDriverBaseC* MakeFamilyModel() { return new FamilyModelC(); }

inline int32_t ApplicationModule(void*, uint32_t, intptr_t, intptr_t) { return 0; }

template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

class SourceFeedTags : public ::testing::Test {
 protected:
  static constexpr uint16_t kModule = 7;

  void SetUp() override {
    Dv1HostReset();
    drivertest::PrepareDriverSysroot(m_Root);
    Open();
  }
  void TearDown() override {
    Close();
    NextModel() = {};
    Dv1HostReset();
  }

  // The driver as DivOrod makes and starts it, with the model the test asked for.
  void Open() {
    ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&m_Caller), &MakeFamilyModel), 0);
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, kModule), 0);
    ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
    Driver().Tags().SetNotices(std::make_unique<tagtest::RecordingSink>(m_Record));
  }
  void Close() {
    if (m_Caller.instance) SDKDriverEntry(m_Caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeFamilyModel);
    m_Caller.instance = nullptr;
  }
  void Reopen(const ModelSources& model) {
    Close();
    NextModel() = model;
    Open();
    m_Record = {};
  }

  FamilyModelC& Driver() {
    return *static_cast<FamilyModelC*>(static_cast<SDKInstanceBlock*>(m_Caller.instance)->driver);
  }
  DriverMembersC& Members() { return *Driver().Members(); }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(m_Caller.instance, message, arg1, arg2, &MakeFamilyModel);
  }

  // ---- Numbered tags, through the entry ----
  int32_t GetLong(uint16_t number) {
    int32_t value = -12345;
    const int32_t result = Send(ZIZ_TAG_GET_LONG, IsisTagArgument(number), Ptr(&value));
    return result < 0 ? result : value;
  }
  int32_t GetDefault(uint16_t number) {
    int32_t value = -12345;
    const int32_t result = Send(ZIZ_TAG_GET_LONG_DEF, IsisTagArgument(number), Ptr(&value));
    return result < 0 ? result : value;
  }
  int32_t SetLong(uint16_t number, intptr_t value) { return Send(ZIZ_TAG_SET_LONG, IsisTagArgument(number), value); }
  std::vector<int32_t> Choices(uint16_t number) {
    int16_t count = -1;
    if (Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(number), Ptr(&count)) < 0) return {-1};
    std::vector<int32_t> values;
    for (int16_t k = 0; k < count; ++k) {
      int32_t value = -12345;
      Send(ZIZ_CHOICE_GET_LONG, IsisTagArgument(number, static_cast<uint16_t>(k)), Ptr(&value));
      values.push_back(value);
    }
    return values;
  }

  // ---- Any tag, by name ----
  SDKTagBaseC* Tag(const char* name) {
    SDKTagBaseC* const tag = Driver().Tags().Find(name);
    EXPECT_NE(tag, nullptr) << name;
    return tag;
  }
  int32_t Long(const char* name) { return Tag(name)->GetLong(0); }
  void Set(const char* name, int32_t value) { Tag(name)->SetLong(0, value); }
  std::vector<int32_t> ChoicesOf(const char* name) {
    const SDKChoicePtrC set = Tag(name)->GetChoices();
    std::vector<int32_t> values;
    for (int32_t k = 0; set && k < set->GetCount(); ++k) values.push_back(set->GetLong(k));
    return values;
  }
  int32_t DefaultOf(const char* name) {
    const SDKChoicePtrC set = Tag(name)->GetChoices();
    return set ? set->GetLongDefault(0) : -12345;
  }
  std::vector<std::string> TextsOf(const char* name) {
    SDKTagBaseC* const tag = Tag(name);
    const SDKChoicePtrC set = tag->GetChoices();
    std::vector<std::string> texts;
    for (int32_t k = 0; set && k < set->GetCount(); ++k) texts.emplace_back(tag->GetChoiceText(k, 0));
    return texts;
  }
  int ReadPagePushes() const {
    int n = 0;
    for (uint16_t push : m_Record.pushes) n += push == 2122;
    return n;
  }

  m470test::TestSysroot m_Root;
  tagtest::Recorded m_Record;
  SDKPipeLink m_Caller{&ApplicationModule, 0, nullptr, 0};
};

}  // namespace sourcefeedtest
