// The plug-in's poll of the operator panel, as the event service calls it.

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "tests/eventservice/PluginHost.h"

namespace {

using namespace svctest;

constexpr const char* kSettingsKey = "SOFTWARE\\Tarvo Electronics Inc.\\M470CSVC";

class PanelPoll : public PluginHost {};

TEST_F(PanelPoll, APressIsOneScanToPcWithItsJobAndTheNextFivePressesAreSwallowed) {
  ASSERT_TRUE(m_Control.SetJobDigit(3));
  EXPECT_TRUE(PressAndPoll());
  EXPECT_EQ(AskJobNumber(), 3u);
  EXPECT_EQ(TraceLines::Get().Count("SCAN_TO_PC"), 1u);
  for (int press = 0; press < 5; ++press) EXPECT_FALSE(PressAndPoll()) << "press " << press;
  EXPECT_EQ(TraceLines::Get().Count("115 No sss"), 5u);
  EXPECT_TRUE(PressAndPoll());
  // One read found the event, one more found it gone.
  m_Control.ClearReceived();
  EXPECT_TRUE(m_Control.PressButton(m470sim::PanelKey::Start));
  Poll();
  EXPECT_EQ(PanelReads(), 2u);
}

TEST_F(PanelPoll, AnIgnoreCountOfZeroReportsEveryPress) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0,
                                      platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::registry::SetDword(key, "ignore_count", 0), platform::ERROR_SUCCESS);
  platform::RegCloseKey(key);
  for (int press = 0; press < 4; ++press) EXPECT_TRUE(PressAndPoll()) << "press " << press;
}

TEST_F(PanelPoll, AnIgnoreCountPastTheCountersRangeSwallowsThePressesAfterAReportedOne) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0,
                                      platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::registry::SetDword(key, "ignore_count", 0xFFFFFFFFu), platform::ERROR_SUCCESS);
  platform::RegCloseKey(key);
  EXPECT_TRUE(PressAndPoll());
  for (int press = 0; press < 8; ++press) EXPECT_FALSE(PressAndPoll()) << "press " << press;
}

TEST_F(PanelPoll, ABusyPanelIsReadAgainFiveReadsInAll) {
  ASSERT_TRUE(m_Control.SetBusy(1));
  m_Control.ClearReceived();
  EXPECT_FALSE(Poll());
  EXPECT_EQ(PanelReads(), 5u);
  EXPECT_EQ(TraceLines::Get().Count("1111 2"), 5u);
  // A press waiting on a busy panel is still found.
  EXPECT_TRUE(PressAndPoll());
}

// After a reported press the count is 5; each of these polls without an event lowers it by one, so
// that four presses are swallowed and the fifth is reported.
enum class Lowering { EventWithJobZero, PollWithoutPress, DeviceHeldByTheDriver };

class PanelPollLowering : public PluginHost, public ::testing::WithParamInterface<Lowering> {};

TEST_P(PanelPollLowering, APollWithoutEventLowersTheIgnoreCountByOne) {
  ASSERT_TRUE(PressAndPoll());
  switch (GetParam()) {
    case Lowering::EventWithJobZero:
      ASSERT_TRUE(m_Control.SetJobDigit(0));
      EXPECT_FALSE(PressAndPoll());
      EXPECT_EQ(TraceLines::Get().Count("113"), 1u);
      ASSERT_TRUE(m_Control.SetJobDigit(4));
      break;
    case Lowering::PollWithoutPress:
      EXPECT_FALSE(Poll());
      EXPECT_EQ(TraceLines::Get().Count("1111 3"), 1u);
      break;
    case Lowering::DeviceHeldByTheDriver: {
      // The driver holds the device: the poll's commands fail, quietly.
      auto driver = OpenDevice();
      ASSERT_EQ(driver->LockDevice(0), wire::kStiOk);
      ASSERT_TRUE(m_Control.PressButton(m470sim::PanelKey::Start));
      EXPECT_FALSE(Poll());
      EXPECT_EQ(driver->UnLockDevice(), wire::kStiOk);
      // The press waited in the device; it is the first of the four swallowed below.
      EXPECT_FALSE(Poll());
      break;
    }
  }
  const int swallowed = GetParam() == Lowering::DeviceHeldByTheDriver ? 3 : 4;
  for (int press = 0; press < swallowed; ++press) EXPECT_FALSE(PressAndPoll()) << "press " << press;
  EXPECT_TRUE(PressAndPoll());
}

INSTANTIATE_TEST_SUITE_P(Steps, PanelPollLowering,
                         ::testing::Values(Lowering::EventWithJobZero, Lowering::PollWithoutPress,
                                           Lowering::DeviceHeldByTheDriver),
                         [](const auto& info) {
                           switch (info.param) {
                             case Lowering::EventWithJobZero:
                               return "EventWithJobZero";
                             case Lowering::PollWithoutPress:
                               return "PollWithoutPress";
                             default:
                               return "DeviceHeldByTheDriver";
                           }
                         });

// The job application's lock: no events while it holds it, and the count starts again from 0.
TEST_F(PanelPoll, WhileLockedNoPressIsReportedAndTheUnlockClearsTheJob) {
  ASSERT_TRUE(m_Control.SetJobDigit(7));
  ASSERT_TRUE(PressAndPoll());
  PipeClient app(kQuorvel);
  ASSERT_TRUE(app.Valid());
  ASSERT_TRUE(app.Send(3));
  // The answer to 2 comes after the lock has been taken.
  ASSERT_TRUE(app.Send(2));
  EXPECT_EQ(app.Receive(), 7u);
  for (int press = 0; press < 2; ++press) EXPECT_FALSE(PressAndPoll());
  EXPECT_EQ(TraceLines::Get().Count("Svc is locked."), 2u);
  ASSERT_TRUE(app.Send(4));
  ASSERT_TRUE(app.Send(2));
  EXPECT_EQ(app.Receive(), 0u);
  // The presses made while locked wait in the device; the lock reset the count, so the next is
  // reported.
  EXPECT_TRUE(PressAndPoll());
  ASSERT_TRUE(app.Send(5));
  EXPECT_TRUE(app.HungUp());
}

}  // namespace
