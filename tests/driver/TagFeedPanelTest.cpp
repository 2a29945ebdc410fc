// The feeding tags against the simulated M-470's operator panel and the recording panel library:
// NotSeparateButton writes the panel page's MF key and the scan-mode page under the panel lock, its
// key read is kept a second per device, and a change of the document source reaches the scan
// panel as the read-page setting (2122).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

#include "driver/tags/behaviours/FeedBehaviours.h"
#include "tests/driver/PanelTestSupport.h"
#include "wire/ScanSettingsPages.h"

namespace {

using namespace paneltest;
using ::testing::ElementsAre;

constexpr uint8_t kPanelJobKeyMF = 0x04;  // byte 1 of the panel page

// The family's model with the separation button; its panel reads note whether another thread could
// take the panel lock at that moment.
class ButtonModelC final : public SeparationButtonModelC {
 public:
  void ReadOperationPanel(OperationPanelState& state) override {
    bool taken = false;
    std::thread probe([&] {
      taken = Members()->m_PanelSection.TryEnter();
      if (taken) Members()->m_PanelSection.Leave();
    });
    probe.join();
    lockHeldOnRead.push_back(!taken);
    if (failRead) throw std::bad_alloc();
    BrskDriverC::ReadOperationPanel(state);
  }
  std::vector<bool> lockHeldOnRead;
  bool failRead = false;
};

class NotSeparateButtonTest : public PanelTest {
 protected:
  void SetUp() override {
    m_Model = new ButtonModelC();
    m_Driver.reset(m_Model);
    Connect(*m_Driver);
    Start(*m_Driver);
    m_Model->lockHeldOnRead.clear();
  }
  void TearDown() override { m_Driver->EndDriver(); }

  SDKTagBaseC& Tag(const char* name) {
    SDKTagBaseC* const tag = m_Driver->Tags().Find(name);
    EXPECT_NE(tag, nullptr) << name;
    return *tag;
  }
  bool ScanModeMF() {
    const auto page = Sim().GetDevice().ScanModePage(wire::kScanModePageScanMode);
    if (!page) return false;
    const auto fields = wire::DecodeScanMode(*page);
    return fields && fields->multiFeed;
  }
  size_t PanelReads() {
    size_t reads = 0;
    for (const auto& cdb : Cdbs()) reads += cdb.at(0) == 0x28 && cdb.at(2) == 0x84;
    return reads;
  }

  ButtonModelC* m_Model = nullptr;
};

TEST_F(NotSeparateButtonTest, TheKeyGoesToThePanelPageAndTheScanModeUnderThePanelLock) {
  SDKTagBaseC& key = Tag("NotSeparateButton");
  ASSERT_TRUE(key.IsAvailable());
  key.SetLong(0, 1);
  EXPECT_EQ(key.GetLong(0), 1);
  EXPECT_EQ(Tag("ManualFeedEx").GetLong(0), 1);
  const auto sends = PanelSends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].at(1) & kPanelJobKeyMF, kPanelJobKeyMF);
  EXPECT_TRUE(ScanModeMF());
  EXPECT_THAT(m_Model->lockHeldOnRead, ElementsAre(true));

  // The same value writes nothing; 0 clears both.
  Sim().ClearReceived();
  key.SetLong(0, 1);
  EXPECT_TRUE(PanelSends().empty());
  key.SetLong(0, 0);
  const auto cleared = PanelSends();
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].at(1) & kPanelJobKeyMF, 0);
  EXPECT_FALSE(ScanModeMF());
}

// A panel read that fails in a way other than a device error (memory) is ignored like one: the
// value stays stored, the set does not fail, and the panel lock is free again.
TEST_F(NotSeparateButtonTest, AnyErrorOfThePanelWriteLeavesTheValueStored) {
  SDKTagBaseC& key = Tag("NotSeparateButton");
  m_Model->failRead = true;
  EXPECT_NO_THROW(key.SetLong(0, 1));
  m_Model->failRead = false;
  EXPECT_EQ(key.GetLong(0), 1);
  EXPECT_TRUE(PanelSends().empty());
  ASSERT_TRUE(m_Driver->Members()->m_PanelSection.TryEnter());
  m_Driver->Members()->m_PanelSection.Leave();
}

TEST_F(NotSeparateButtonTest, TwoKeyReadsWithinASecondReadThePanelOnce) {
  Sim().GetDevice().SetJobKeys(kPanelJobKeyMF);
  Sim().ClearReceived();
  EXPECT_TRUE(NotSeparateButtonBehaviourC::ReadKeyState(*m_Driver));
  Sim().GetDevice().SetJobKeys(0);
  m_Clock.Advance(999);
  EXPECT_TRUE(NotSeparateButtonBehaviourC::ReadKeyState(*m_Driver));
  EXPECT_EQ(PanelReads(), 1u);
  m_Clock.Advance(1);
  EXPECT_FALSE(NotSeparateButtonBehaviourC::ReadKeyState(*m_Driver));
  EXPECT_EQ(PanelReads(), 2u);
}

TEST_F(NotSeparateButtonTest, EachDeviceHasItsOwnKeyRead) {
  Sim().GetDevice().SetJobKeys(kPanelJobKeyMF);
  ASSERT_TRUE(NotSeparateButtonBehaviourC::ReadKeyState(*m_Driver));
  // Another driver, whose device has not answered (its connection is not started), within the same
  // second: the first device's key is not its answer.
  BrskDriverC other;
  EXPECT_FALSE(NotSeparateButtonBehaviourC::ReadKeyState(other));
}

TEST_F(NotSeparateButtonTest, WhileThePanelOwnsTheKeyTheTagFollowsIt) {
  m_Driver->Members()->m_PanelKeyMode = 1;
  Sim().GetDevice().SetJobKeys(kPanelJobKeyMF);
  SDKTagBaseC& key = Tag("NotSeparateButton");
  const SDKChoicePtrC choices = key.GetChoices();
  ASSERT_EQ(choices->GetCount(), 1);
  EXPECT_EQ(choices->GetLong(0), 1);
  // ManualFeedEx is then the key's: not offered, reading 1; no panel nor automatic feeding.
  EXPECT_FALSE(Tag("ManualFeedEx").IsAvailable());
  EXPECT_EQ(Tag("ManualFeedEx").GetDisabledLong(), 1);
  EXPECT_EQ(Tag("FeedOption").GetChoices()->GetCount(), 1);
  Sim().ClearReceived();
  key.SetLong(0, 0);
  EXPECT_TRUE(PanelSends().empty()) << "the panel's key is not written back";
}

class ReadPagePushTest : public PanelLibraryTest {
 protected:
  void SetUp() override {
    Start(Driver());
    Script<void(intptr_t)>("ScriptSetWindowOnCreate")(55);
    ASSERT_TRUE(Driver().CreateScanPanel(0));
    ClearCalls();
  }
  void TearDown() override { Driver().EndDriver(); }

  // The scan panel's ScanSide item (the read-page group's) is sent once per push.
  size_t ReadPagePushes() {
    size_t n = 0;
    for (const std::string& call : Calls()) n += call.rfind("SendItem 1006 ", 0) == 0;
    return n;
  }
};

TEST_F(ReadPagePushTest, ASourceChangeReachesTheScanPanelAndAnUnchangedOneDoesNot) {
  SDKTagBaseC* const scanType = Driver().Tags().Find("ScanType");
  scanType->SetLong(0, 0);
  EXPECT_EQ(ReadPagePushes(), 0u);
  // DocumentPlace, ScanningSide and ScanType change: each tells the panel.
  scanType->SetLong(0, 4);
  EXPECT_EQ(ReadPagePushes(), 3u);
  ClearCalls();
  scanType->SetLong(0, 4);
  EXPECT_EQ(ReadPagePushes(), 0u);
  Driver().Tags().Find("TagReadPage")->SetLong(0, 4);
  EXPECT_GE(ReadPagePushes(), 1u);
}

}  // namespace
