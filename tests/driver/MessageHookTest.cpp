// The maker's message pre-hooks, driven as DivOrod drives them (SDKDriverEntry with the model
// driver, started against the simulated M-470). The model is watched through a derived class that
// records the actions whose full form belongs to the scan flow, the panel and the dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "driver/core/MessageHookTable.h"
#include "driver/tags/ExtendedTagRequest.h"
#include "driver/tags/TagNumbers.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/entry/SDKEntry.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "host/isis/IsisErrorBoundary.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/time/Clock.h"
#include "tests/driver/DriverTestSupport.h"

namespace {

// The module id SetUp gives the driver with ZIZ_DRV_SET_ERROR. Failed messages then carry it in
// the low half of their result.
constexpr uint16_t kModule = 7;

// Messages carry their arguments as intptr_t, so addresses of results and records are converted
// here.
template <class T>
intptr_t Ptr(T* p) {
  return reinterpret_cast<intptr_t>(p);
}

// Builds the result expected of a failed message: the low 16 bits of the code in the high half,
// the module id in the low half. Code -4608 is 0xFFFFEE00, so with module 7 the result is
// 0xEE000007. The shift is done on the unsigned value, which keeps the sign bits of a negative
// code out of it.
int32_t ErrorWithModule(int32_t code, uint16_t module) {
  return static_cast<int32_t>((static_cast<uint32_t>(code) & 0xFFFFu) << 16 | module);
}

// The model driver under test, with its outward actions replaced. Overrides that act write a line
// into `calls`, in the order the hooks run them; overrides that answer give fixed or settable
// values. A test sets the public fields before it sends a message and reads `calls` or the
// counters afterwards.
class HookDriverC final : public BrskDriverC {
 public:
  std::vector<std::string> calls;
  bool panelShown = false;
  bool stopPending = false;
  // This and the next field hold a code to throw; zero throws nothing. The call is recorded first,
  // so it shows in `calls` even when it fails.
  int32_t eraseThrows = 0;
  int32_t waitForStackThrows = 0;
  bool rectThrows = false;
  bool realRect = false;  // the model's own scan area instead of `rect`
  ScanRectC rect{.x = 0, .y = 0, .width = 1000, .length = 2000};
  uint32_t dialogOptions = 0;
  int32_t gammaSends = 0;

  void HookNotifyPanelScanEnd() override { calls.push_back("NotifyPanelScanEnd"); }
  void HookSetPanelState(int32_t state, int32_t flag) override {
    calls.push_back("SetPanelState " + std::to_string(state) + " " + std::to_string(flag));
  }
  void HookCreateScanPanel(int32_t kind) override {
    calls.push_back("CreateScanPanel " + std::to_string(kind));
  }
  bool HookIsScanPanelShown() const override { return panelShown; }
  void HookShowScanPanel(int32_t state, bool) override {
    calls.push_back("ShowScanPanel " + std::to_string(state));
  }
  void HookDestroyScanPanel() override { calls.push_back("DestroyScanPanel"); }
  // The text holds kind and message in decimal, with " before" added when the flag is set, as in
  // "SendToDialogs 4 16 before".
  void HookSendToDialogs(int32_t kind, uint32_t message, bool before) override {
    calls.push_back("SendToDialogs " + std::to_string(kind) + " " + std::to_string(message) +
                    (before ? " before" : ""));
  }
  void HookEraseSides(bool front, bool back) override {
    calls.push_back(std::string("EraseSides") + (front ? " front" : "") + (back ? " back" : ""));
    if (eraseThrows) IsisThrow(eraseThrows);
  }
  void HookInitializeScanner() override { calls.push_back("InitializeScanner"); }
  void HookWaitForStack() override {
    calls.push_back("WaitForStack");
    if (waitForStackThrows) IsisThrow(waitForStackThrows);
  }
  void HookReadOperatorPanel() override { calls.push_back("ReadOperatorPanel"); }
  // The two sizes differ so that a test can tell which of them answered a tag.
  int32_t HookAutoSizeWidth() override { return 111; }
  int32_t HookAutoSizeLength() override { return 222; }
  // The switches are tried in order: a throw wins over the model's own area, and that wins over
  // `rect`.
  ScanRectC HookScanRect(bool recognizeDirection) override {
    if (rectThrows) IsisThrow(ZIZ_ERR_SOFTWARE);
    if (realRect) return BrskDriverC::HookScanRect(recognizeDirection);
    return rect;
  }
  void HookWriteScannerCounter(SDKTagBaseC* tag, int32_t value) override {
    calls.push_back(std::string("Counter ") + tag->GetName() + " " + std::to_string(value));
  }
  bool HookIsStopPending() const override { return stopPending; }
  // Opens no window and keeps the options as the hook passed them on, after its changes to the
  // flags.
  int32_t ShowSettingsDialog(platform::ui::HWND, uint32_t options) override {
    dialogOptions = options;
    return 0;
  }
  // Counts the uses of the framework's sender, which the gamma messages are expected to leave
  // alone.
  int32_t SendGamma(SDKTagBaseC*) override {
    ++gammaSends;
    return 0;
  }

  // Compares the whole recorded text, so the numbers in it must match as well.
  bool Called(const std::string& call) const {
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }
};

// Goes along with each SDKDriverEntry call in these tests. The driver made for an instance is
// therefore a HookDriverC, which the casts back to that type rely on.
SDKDriverBaseC* MakeHookDriver() { return new HookDriverC(); }

// The application's side of the pipe: it takes every message the driver passes back.
int32_t ApplicationModule(void*, uint32_t, intptr_t, intptr_t) { return 0; }

// Gives each test a driver of its own: created, given its module id and, unless StartsDriver says
// no, started. Send goes through the entry point and so through the pre-hooks, while Tag, Driver
// and State reach the objects behind it. Comparing the two ways shows what a hook changed.
class MessageHooks : public ::testing::Test {
 public:  // the cases' set-up steps use the helpers
  void SetUp() override {
    // Reset here as well as in TearDown, so that a test does not depend on what ran before it.
    Dv1HostReset();
    drivertest::PrepareDriverSysroot(m_Root);
    // There is no instance yet, hence the null. The call fills in m_Caller.instance, which the
    // later messages use as their handle.
    ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&m_Caller), &MakeHookDriver), 0);
    // Comes before the start, so a failure from here on already carries the module id.
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, kModule), 0);
    if (StartsDriver()) {
      ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
    }
  }
  // SetUp asks this on the finished object, so a derived fixture's answer counts.
  virtual bool StartsDriver() const { return true; }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, and then there may be no instance to
    // end.
    if (m_Caller.instance) SDKDriverEntry(m_Caller.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeHookDriver);
    Dv1HostReset();
  }

  // Valid from the creation in SetUp until TearDown ends the driver.
  HookDriverC& Driver() {
    return *static_cast<HookDriverC*>(static_cast<SDKInstanceBlock*>(m_Caller.instance)->driver);
  }
  MessageHookStateC& State() { return Driver().HookState(); }
  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return SDKDriverEntry(m_Caller.instance, message, arg1, arg2, &MakeHookDriver);
  }
  // Reads a tag as the application does. A failed message gives its negative result in place of
  // the value, so one comparison covers both outcomes; -12345 coming back means the message
  // succeeded without writing anything.
  int32_t GetLong(uint16_t tag, uint16_t index = 0) {
    int32_t value = -12345;
    const int32_t result = Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag, index), Ptr(&value));
    return result < 0 ? result : value;
  }
  // The value travels in the argument itself, where GetLong passes an address.
  int32_t SetLong(uint16_t tag, int32_t value, uint16_t index = 0) {
    return Send(ZIZ_TAG_SET_LONG, IsisTagArgument(tag, index), value);
  }
  // Finds the tag object itself. Reads and sets through it send no message, so no pre-hook sees
  // them.
  SDKTagBaseC* Tag(const char* name) { return Driver().Tags().Find(name); }
  // Asking for a tag's capability by message is what switches the mode; the capability number
  // itself is not used.
  void EnterTwainMode() {
    uint32_t cap = 0;
    ASSERT_GE(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_BRIGHTNESS), Ptr(&cap)), 0);
    ASSERT_TRUE(Driver().IsTwainMode());
  }

  m470test::TestSysroot m_Root;
  SDKPipeLink m_Caller{&ApplicationModule, 0, nullptr, 0};
};

// ---- The table and the cache ----

TEST(MessageHookTable, ThirtyNineNamedRowsWithDistinctMessages) {
  const auto table = HandleMessageTable();
  ASSERT_EQ(table.size(), 39u);
  std::set<uint16_t> ids;
  for (const MessageHookRow& row : table) {
    // insert reports false for an id already in the set. The ids are compared in 16 bits, the
    // width FindMessageHook takes.
    EXPECT_TRUE(ids.insert(static_cast<uint16_t>(row.message)).second) << row.name;
    EXPECT_NE(row.hook, nullptr) << row.name;
    EXPECT_EQ(FindMessageHook(static_cast<uint16_t>(row.message)), row.hook) << row.name;
  }
  EXPECT_EQ(table.front().message, uint32_t{DRV_MSG_1608});
  EXPECT_EQ(table.back().message, uint32_t{ZIZ_CHOICE_GET_ASCII_LEN});
  // 0x1000 has no row. Other tests below use it as a message without a hook.
  EXPECT_EQ(FindMessageHook(0x1000), nullptr);
}

// The steps run on one cache and build on each other, so their order is part of the test: a step
// hits only when the step before it left the same id and driver in the entry.
TEST(HookCache, AnEntryServesOneDriverAndOneIdAtATime) {
  HookCacheC cache;
  // The addresses alone matter: they stand for two drivers.
  int a = 0, b = 0;
  struct Step {
    const char* what;
    uint16_t id;
    const void* driver;
    bool hit;
  };
  const Step steps[] = {
      {"first look-up misses", DRV_MSG_1608, &a, false},
      {"second hits", DRV_MSG_1608, &a, true},
      {"another driver takes the entry", DRV_MSG_1608, &b, false},
      {"and the first misses again", DRV_MSG_1608, &a, false},
      {"0x110 shares the index of 0x310", ZIZ_DRV_SETNEXT, &a, false},
      {"0x310 evicts it", ZIZ_TAG_GET_LONG, &a, false},
      {"0x110 evicts 0x310", ZIZ_DRV_SETNEXT, &a, false},
      {"an id without a row is cached as none", 0x1000, &a, false},
      {"and hits as none", 0x1000, &a, true},
  };
  for (const Step& s : steps) {
    const HookCacheC::Lookup found = cache.Find(s.id, s.driver);
    EXPECT_EQ(found.hit, s.hit) << s.what;
    // The hook must be right on a miss as well as on a hit. For 0x1000 it is null both times, and
    // `hit` alone tells a remembered absence from a first look-up.
    EXPECT_EQ(found.hook, FindMessageHook(s.id)) << s.what;
  }
}

// Runs two drivers at once on messages that keep pushing each other out of the cache. A hook run
// for the wrong driver would show as the other driver's width, 1000 against 3000.
TEST_F(MessageHooks, TwoDriversOnTwoThreadsShareTheCacheAndEachGetsItsOwnAnswers) {
  SDKPipeLink second{&ApplicationModule, 0, nullptr, 0};
  ASSERT_GE(SDKDriverEntry(nullptr, ZIZ_DRV_NDRIVER, 0, Ptr(&second), &MakeHookDriver), 0);
  const auto sendSecond = [&](uint32_t message, intptr_t arg1, intptr_t arg2) {
    return SDKDriverEntry(second.instance, message, arg1, arg2, &MakeHookDriver);
  };
  ASSERT_GE(sendSecond(ZIZ_DRV_SDRIVER, 0, 0), 0);
  auto* const other = static_cast<HookDriverC*>(static_cast<SDKInstanceBlock*>(second.instance)->driver);
  Driver().rect.width = 1000;
  other->rect.width = 3000;
  // ZIZ_DRV_SETNEXT (0x110) and ZIZ_TAG_GET_LONG (0x310) share a cache entry.
  std::atomic<int> wrong{0};
  SDKPipeLink next{&ApplicationModule, 0, nullptr, 0};
  // The threads count wrong answers, and the check follows once both have been joined.
  std::thread first([&] {
    for (int k = 0; k < 200; ++k) {
      if (GetLong(ISIS_TAG_IMAGE_WIDTH) != 1000) ++wrong;
    }
  });
  std::thread secondThread([&] {
    for (int k = 0; k < 200; ++k) {
      int32_t width = 0;
      // A real link, not null: outside TWAIN mode, clearing the next module pauses for half a
      // second, which 200 rounds would turn into 100 seconds.
      if (sendSecond(ZIZ_DRV_SETNEXT, Ptr(&next), 0) < 0) ++wrong;
      const int32_t result = sendSecond(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_IMAGE_WIDTH), Ptr(&width));
      if (result != 0 || width != 3000) ++wrong;
    }
  });
  first.join();
  secondThread.join();
  EXPECT_EQ(wrong.load(), 0);
  // TearDown ends m_Caller's driver and no other, so the second is ended here, after its thread
  // has finished.
  SDKDriverEntry(second.instance, ZIZ_DRV_EDRIVER, 0, 0, &MakeHookDriver);
}

// ---- Remap, errors and the flag ----

TEST_F(MessageHooks, TheApplicationsManualFeedNumberReachesTheTagAndTheDriversOwnIsRefused) {
  // Set on the tag object, so that the value is there whichever number the application uses to ask
  // for it.
  Tag("ManualFeedEx")->SetLong(0, 3);
  EXPECT_EQ(GetLong(0x1061), 3);
  EXPECT_EQ(GetLong(TAG_MANUAL_FEED_EX), ErrorWithModule(ERR_TAG_NOT_FOUND, kModule));
  // The failure is the driver's last error.
  EXPECT_EQ(Tag("LastError")->GetLong(0), ERR_TAG_NOT_FOUND);

  // The enumeration of tag numbers lists the application's number.
  int32_t count = 0;
  // Tag 0 stands for the list of tags: its length is their count, and entry k is the k-th tag
  // number.
  ASSERT_EQ(Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(0), Ptr(&count)), 0);
  std::set<int32_t> numbers;
  for (int32_t k = 0; k < count; ++k) numbers.insert(GetLong(0, static_cast<uint16_t>(k)));
  EXPECT_TRUE(numbers.count(0x1061));
  EXPECT_FALSE(numbers.count(TAG_MANUAL_FEED_EX));
}

// With error word 0 the thrown code comes back plain, as 0xFFFFEE00. With a module id it is
// packed, so word 5 gives 0xEE000005.
TEST_F(MessageHooks, ACodeAPreHookThrowsIsTheResultWithTheErrorWord) {
  struct Case {
    uint16_t errorWord;
    uint32_t expected;
  };
  for (const Case c : {Case{0, 0xFFFFEE00u}, Case{5, 0xEE000005u}}) {
    ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, c.errorWord), 0);
    Driver().eraseThrows = -4608;
    EXPECT_EQ(static_cast<uint32_t>(Send(ZIZ_DRV_SCANAHEADCLEAR)), c.expected) << c.errorWord;
    // A plain code is its own error code, not the all-ones high half.
    EXPECT_EQ(Tag("LastError")->GetLong(0), -4608) << c.errorWord;
    // Cleared so that the next round cannot pass on the error left by this one.
    Tag("LastError")->SetLong(0, 0);
  }
  // A result of another module that reaches the hook keeps its code and takes this driver's id.
  ASSERT_EQ(Send(ZIZ_DRV_SET_ERROR, kModule), 0);
  // Module 3 goes in as 0xEE000003 and comes out as 0xEE000007: the code stays and the id is
  // replaced.
  Driver().eraseThrows = ErrorWithModule(-4608, 3);
  EXPECT_EQ(Send(ZIZ_DRV_SCANAHEADCLEAR), ErrorWithModule(-4608, kModule));
  Driver().eraseThrows = 0;
  EXPECT_EQ(static_cast<uint32_t>(Send(ZIZ_DRV_GET_STRING, -128, 0)),
            static_cast<uint32_t>(ErrorWithModule(ERR_BAD_ARGUMENT, kModule)));
}

TEST_F(MessageHooks, PageSizeJustSetKeepsTheStoredSizeUntilAMessageWithoutHook) {
  Driver().rect = {.x = 0, .y = 0, .width = 1000, .length = 2000};
  EnterTwainMode();
  ASSERT_EQ(Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(ISIS_TAG_PAGE_SIZE), Ptr("A4 - 210 x 297 mm")), 0);
  ASSERT_TRUE(PageSizeJustSet().load());
  // Read from the tag object, past the hook, this is the stored width and not the computed one.
  const int32_t stored = Driver().GetTag(ISIS_TAG_IMAGE_WIDTH)->GetLong(0);
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), stored);
  EXPECT_TRUE(PageSizeJustSet().load()) << "ImageWidth keeps the flag";
  // A message without a row in the table clears the flag, after which the width is computed from
  // `rect` again.
  Send(0x1000);
  EXPECT_FALSE(PageSizeJustSet().load());
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), 1000);
}

// ---- Driver messages ----

TEST_F(MessageHooks, SendGammaSwitchesTheAddressedChannelsToTheirTablesWithoutTheFrameworksSender) {
  const char* const modes[] = {"GammaModeGrayFront",  "GammaModeGrayBack",  "GammaModeRedFront",
                               "GammaModeGreenFront", "GammaModeBlueFront", "GammaModeRedBack",
                               "GammaModeGreenBack",  "GammaModeBlueBack"};
  struct Case {
    const char* what;
    uint32_t message;
    intptr_t tag;
    const char* onlyMode;  // null: every mode
    int32_t frameworkSends;
  };
  const Case cases[] = {
      {"all channels", ZIZ_DRV_SENDGAMMA, 0, nullptr, 0},
      {"one channel", ZIZ_DRV_SENDGAMMA, TAG_GAMMA_RED_BACK, "GammaModeRedBack", 0},
      {"1548 sets the modes and passes on", DRV_MSG_1548, TAG_GAMMA_GRAY_FRONT, "GammaModeGrayFront", 0},
  };
  ASSERT_EQ(SetLong(TAG_GAMMA, 1), 0);  // the modes are offered while gamma is on
  for (const Case& c : cases) {
    // Each mode starts at 1, so a 0 afterwards is the work of this case's message and a remaining
    // 1 shows a channel it left alone.
    for (const char* mode : modes) Tag(mode)->SetLong(0, 1);
    Driver().gammaSends = 0;
    EXPECT_EQ(Send(c.message, c.tag), 0) << c.what;
    for (const char* mode : modes) {
      const bool addressed = !c.onlyMode || std::strcmp(c.onlyMode, mode) == 0;
      EXPECT_EQ(Tag(mode)->GetLong(0), addressed ? 0 : 1) << c.what << ": " << mode;
    }
    EXPECT_EQ(Driver().gammaSends, c.frameworkSends) << c.what;
  }
}

TEST_F(MessageHooks, AGammaFileIsReadIntoItsTableOrLeavesTheTableAsItWas) {
  // Writes a title line, the announced count and then the entries, with entry k holding 255 - k.
  // Count and entries are given apart, so a file can announce 256 and hold 10.
  const auto write = [&](const char* name, int32_t count, int32_t entries) {
    const std::filesystem::path path = m_Root.Root() / name;
    std::ofstream out(path, std::ios::binary);
    out << "Curve\r\n" << count << "\r\n";
    for (int32_t k = 0; k < entries; ++k) out << (255 - k) << "\r\n";
    return path.string();
  };
  const std::string whole = write("whole.pxg", 256, 256);
  const std::string truncated = write("truncated.pxg", 256, 10);
  const std::string sized = write("sized.pxg", 3, 3);
  const int32_t refused = ErrorWithModule(ERR_BAD_ARGUMENT, kModule);
  struct Case {
    const char* what;
    intptr_t tag;
    const std::string* file;
    int32_t result;
    int32_t entry5;    // GammaBlueBack[5] afterwards
    int32_t entry100;  // GammaBlueBack[100] afterwards
  };
  const Case cases[] = {
      {"a whole table", TAG_GAMMA_BLUE_BACK, &whole, 0, 250, 155},
      {"a truncated table leaves it", TAG_GAMMA_BLUE_BACK, &truncated, refused, 250, 155},
      {"a size the tag does not offer", TAG_GAMMA_BLUE_BACK, &sized, refused, 250, 155},
      {"a tag that is no table", 1388, &whole, refused, 250, 155},
  };
  // The order matters: the first case loads the table, with entry 5 as 250 and entry 100 as 155,
  // and the refused ones after it must leave those values in place.
  for (const Case& c : cases) {
    EXPECT_EQ(Send(ZIZ_DRV_READGAMMAFILE, c.tag, Ptr(c.file->c_str())), c.result) << c.what;
    EXPECT_EQ(GetLong(TAG_GAMMA_BLUE_BACK, 5), c.entry5) << c.what;
    EXPECT_EQ(GetLong(TAG_GAMMA_BLUE_BACK, 100), c.entry100) << c.what;
    // The length stays 256 as well, even after the file that announces 3 entries.
    EXPECT_EQ(GetLong(TAG_GAMMA_BLUE_LENGTH), 256) << c.what;
  }
  // The table read is what the scan uses once its channel is switched to it.
  ASSERT_EQ(SetLong(TAG_GAMMA, 1), 0);
  // Set to 1 first, so that the 0 below shows the message switched the channel.
  Tag("GammaModeBlueBack")->SetLong(0, 1);
  EXPECT_EQ(Send(ZIZ_DRV_SENDGAMMA, TAG_GAMMA_BLUE_BACK), 0);
  EXPECT_EQ(Tag("GammaModeBlueBack")->GetLong(0), 0);
}

TEST_F(MessageHooks, ScanAheadClearEndsThePanelScanAndReinitialises) {
  EXPECT_GE(Send(ZIZ_DRV_SCANAHEADCLEAR), 0);
  // Compares the whole list, which checks the order of the steps and that nothing else was called.
  EXPECT_EQ(Driver().calls, (std::vector<std::string>{"NotifyPanelScanEnd", "SetPanelState 1 1",
                                                      "EraseSides front back", "InitializeScanner"}));
  Driver().calls.clear();
  EnterTwainMode();
  // With a stack active in TWAIN mode the same message also ends the stack and tells the dialogs.
  State().m_StackActive = true;
  EXPECT_GE(Send(ZIZ_DRV_SCANAHEADCLEAR), 0);
  EXPECT_FALSE(State().m_StackActive.load());
  EXPECT_TRUE(Driver().Called("SendToDialogs 4 16 before"));
}

TEST_F(MessageHooks, StackWaitModeAnswersWhetherAStackArrived) {
  State().m_StackWaitMode = 1;
  State().m_StackActive = true;
  // Set to a value other than zero, so that the reset checked at the end can be seen.
  State().m_StackCounters[0] = 3;
  struct Case {
    int32_t waitThrows;
    int32_t state;
  };
  // A wait that returns gives state 2, and one that throws ZIZ_ERR_NOPAGE gives 1. The message
  // succeeds both times, so a missing stack is an answer and not an error. The missing stack comes
  // last because the checks after the loop look at what it leaves behind.
  for (const Case c : {Case{0, 2}, Case{ZIZ_ERR_NOPAGE, 1}}) {
    Driver().waitForStackThrows = c.waitThrows;
    int32_t state = -1;
    EXPECT_EQ(Send(ZIZ_DRV_STACK, 0, Ptr(&state)), 0);
    EXPECT_EQ(state, c.state);
  }
  // A stack that did not arrive ends the stack state; the scan panel was asked for each time.
  EXPECT_FALSE(State().m_StackActive.load());
  EXPECT_EQ(State().m_StackCounters[0], 0);
  EXPECT_TRUE(Driver().Called("CreateScanPanel 0"));
}

TEST_F(MessageHooks, AStackInTwainModeClosesTheScanPanelUnlessItIsKeptOpen) {
  EnterTwainMode();
  // Places the end of the last stack 5000 ticks in the past.
  State().m_StackEndTick = platform::GetClock().TickCount() - 5000;
  State().m_PanelKeptOpen = true;
  int32_t state = 0;
  Send(ZIZ_DRV_STACK, 0, Ptr(&state));
  EXPECT_FALSE(Driver().Called("DestroyScanPanel"));
  // The second condition is tried alone: the panel is no longer kept open, but a pending stop is
  // enough to leave it.
  State().m_PanelKeptOpen = false;
  Driver().stopPending = true;
  Send(ZIZ_DRV_STACK, 0, Ptr(&state));
  EXPECT_FALSE(Driver().Called("DestroyScanPanel"));
  // With neither condition left the panel is closed. This has to come last, because `calls` is not
  // emptied and the two checks before it need the destroy to be absent.
  Driver().stopPending = false;
  Send(ZIZ_DRV_STACK, 0, Ptr(&state));
  EXPECT_TRUE(Driver().Called("ShowScanPanel 0"));
  EXPECT_TRUE(Driver().Called("DestroyScanPanel"));
}

TEST_F(MessageHooks, StackMessagesKeepTheStackState) {
  EnterTwainMode();
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_AHEAD, 1), 0);
  // A new stack the pipe refuses ends the stack state the hook began.
  EXPECT_EQ(Send(ZIZ_DRV_NSTACK), ErrorWithModule(ERR_BAD_ARGUMENT, kModule));
  EXPECT_FALSE(State().m_StackActive.load());
  SDKPipeLink next{};
  // The same message with a link is accepted, and the stack state the hook began now stays.
  EXPECT_EQ(Send(ZIZ_DRV_NSTACK, 0, Ptr(&next)), 0);
  EXPECT_TRUE(State().m_StackActive.load());
  Send(ZIZ_DRV_NPAGE);
  EXPECT_FALSE(State().m_NewPage.load()) << "cleared again once the page has started";
  Send(ZIZ_DRV_ESTACK);
  EXPECT_TRUE(State().m_StackEnded.load());
}

TEST_F(MessageHooks, PermissionsKeepAtMost259Characters) {
  // Of 300 characters the first 259 are kept; one more or one fewer would make the comparison
  // fail.
  const std::string text(300, 'p');
  Send(ZIZ_DRV_PERMS, Ptr(text.c_str()));
  EXPECT_EQ(std::string(State().m_Permissions), std::string(259, 'p'));
}

TEST_F(MessageHooks, SwapWindowsExchangesTheTwoWindowsValues) {
  SDKTagBaseC* const window = Driver().GetWindowTag();
  ASSERT_NE(window, nullptr);
  // The window tag selects the window that the brightness message reads. It goes back to 0
  // afterwards, so a read does not leave its selection for the next step.
  const auto brightnessOf = [&](int32_t w) {
    window->SetLong(0, w);
    const int32_t value = GetLong(ISIS_TAG_BRIGHTNESS);
    window->SetLong(0, 0);
    return value;
  };
  window->SetLong(0, 1);
  ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, 40), 0);
  window->SetLong(0, 2);
  ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, 80), 0);
  // Window 1 now holds 40 and window 2 holds 80. The selection is taken back before the swap,
  // which names its two windows in its arguments.
  window->SetLong(0, 0);
  EXPECT_EQ(Send(ZIZ_DRV_SWAP_WINDOWS, 1, 2), 0);
  EXPECT_EQ(brightnessOf(1), 80);
  EXPECT_EQ(brightnessOf(2), 40);
}

TEST_F(MessageHooks, DialogRequestsRecordTheirKindAndAdjustTheFlags) {
  // 0x4201 becomes 0x2003: 0x4000 and 0x0200 are taken out, 0x2000 and 0x0002 are put in, and
  // 0x0001 stays.
  EXPECT_EQ(Send(ZIZ_DRV_SET_DIALOG, 0, 0x4201), 0);
  EXPECT_EQ(State().m_DialogKind, 1);
  EXPECT_EQ(Driver().dialogOptions, 0x2003u);

  // Here the options are changed inside the caller's record. 0xFF00 becomes 0xBD02: 0x4000 and
  // 0x0200 go, 0x0002 is added, and 0x2000 was already set.
  SDKModelessDlgRequest record{.window = nullptr, .closeOnOk = 1, .options = 0xFF00, .onOk = nullptr, .onCancel = nullptr};
  Send(ZIZ_DRV_EXTENDED_DIALOG, 0, Ptr(&record));
  EXPECT_EQ(State().m_DialogKind, 3);
  EXPECT_TRUE(State().m_DialogWithoutScan);
  EXPECT_EQ(record.options, 0xBD02u);
  // The sheet writes into the request while it is open; it must not outlive it.
  if (record.window) platform::ui::DestroyWindow(record.window);
}

// Before the start no background thread waits on the clock: the test's virtual clock sees only
// the message's own pause.
class MessageHooksBeforeStart : public MessageHooks {
 public:
  // SetUp then creates the driver without sending ZIZ_DRV_SDRIVER.
  bool StartsDriver() const override { return false; }
};

TEST_F(MessageHooksBeforeStart, ClearingTheNextModuleWaitsHalfASecondOutsideTwainMode) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  std::atomic<bool> done{false};
  // The message blocks until the clock has moved on, so it needs a thread of its own while the
  // test advances the time.
  std::thread sender([&] {
    Send(ZIZ_DRV_SETNEXT, 0, 0);
    done = true;
  });
  // Time advanced before the sender waits would not count towards its pause, so the test first
  // makes sure that it is waiting.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(499);
  // After 499 ms the sender must still be waiting; the next millisecond completes the 500 and lets
  // it go.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_FALSE(done.load());
  clock.Advance(1);
  sender.join();
  EXPECT_TRUE(done.load());

  // In TWAIN-bridge mode the message passes at once; the mode comes even with a tag not yet offered.
  uint32_t cap = 0;
  // The result is left unchecked, since the mode is what counts here.
  Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_BRIGHTNESS), Ptr(&cap));
  ASSERT_TRUE(Driver().IsTwainMode());
  // Sent from the test's own thread: a pause here would hang, as nobody is left to advance the
  // clock.
  EXPECT_EQ(Send(ZIZ_DRV_SETNEXT, 0, 0), 0);
  EXPECT_EQ(clock.Waiters(), 0);
}

// ---- Tag messages ----

TEST_F(MessageHooks, SettingATagHasItsSideEffects) {
  // A set of 1 is kept as 2, as the tag object shows.
  ASSERT_EQ(SetLong(TAG_CROP_DETECT, 1), 0);
  EXPECT_EQ(Tag("CropDetect")->GetLong(0), 2);

  // Entry 5 set on the red front table must turn up in the red back table too, beside the front's
  // own.
  ASSERT_EQ(SetLong(TAG_GAMMA_RED_FRONT, 77, 5), 0);
  EXPECT_EQ(Driver().GetTag(TAG_GAMMA_RED_BACK)->GetLong(5), 77);
  EXPECT_EQ(Driver().GetTag(TAG_GAMMA_RED_FRONT)->GetLong(5), 77);

  // This model offers no job separation: refused, and the application is still known to take it.
  EXPECT_EQ(IsisErrorCode(SetLong(ISIS_TAG_DETECT_JOB_SEP, 1)), ERR_BAD_ARGUMENT);
  EXPECT_TRUE(State().m_BatchSepApp);

  SetLong(5400, 1);
  EXPECT_TRUE(State().m_Tag5400Seen);

  ASSERT_GE(SetLong(TAG_SCANNER_TOTAL_COUNTER, 12), 0);
  EXPECT_TRUE(Driver().Called("Counter ScannerTotalCounter 12"));

  // The TWAIN scan mode offers 1 beside 0 under the TWAIN bridge; a mode it does not offer is
  // refused and not kept.
  Driver().EnterTwainMode();
  ASSERT_GE(SetLong(ISIS_TAG_TWAIN_SCAN_MODE, 1), 0);
  EXPECT_EQ(State().m_TwainScanMode, 1);
  EXPECT_EQ(IsisErrorCode(SetLong(ISIS_TAG_TWAIN_SCAN_MODE, 2)), ERR_BAD_ARGUMENT);
  EXPECT_EQ(State().m_TwainScanMode, 1);
}

TEST_F(MessageHooks, ExtendedTagNeedsARequestRecord) {
  // The tag's value is the address of a request record, so 0 means that there is none.
  EXPECT_EQ(SetLong(TAG_EXTENDED_TAG, 0), ErrorWithModule(ERR_BAD_ARGUMENT, kModule));
  int32_t value = -1;
  ExtendedTagRequest request;
  request.message = ZIZ_TAG_GET_LENGTH;
  // The record carries the address the answer goes to. The message's own result ends up in
  // request.result, apart from the result of Send.
  request.data = reinterpret_cast<uintptr_t>(&value);
  ASSERT_EQ(Send(ZIZ_TAG_SET_LONG, IsisTagArgument(TAG_EXTENDED_TAG), Ptr(&request)), 0);
  EXPECT_EQ(request.result, 0u);
  EXPECT_EQ(value, Driver().Members()->m_ExtendedTagCount);
  // No request may stay pending once the message has returned.
  EXPECT_EQ(Driver().Members()->m_PendingExtendedRequest.load(), 0u);
}

TEST_F(MessageHooks, TheM470OffersNoMarginSoASetOfOneIsRefusedAndTheWidthIsKept) {
  struct Case {
    uint16_t tag;
    int32_t value;
    bool refused;
  };
  // Each tag offers its disabled value alone, which a set may still give.
  const Case cases[] = {
      {.tag = TAG_MARGIN, .value = 1, .refused = true},
      {.tag = TAG_MARGIN_MM, .value = 5, .refused = true},
      {.tag = TAG_MARGIN_MM, .value = -10, .refused = true},
      {.tag = TAG_MARGIN, .value = 0, .refused = false},
      {.tag = TAG_MARGIN_MM, .value = 0, .refused = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << "=" << c.value);
    EXPECT_EQ(SetLong(c.tag, c.value), c.refused ? ErrorWithModule(ERR_BAD_ARGUMENT, kModule) : 0);
    // Both tags are read after each set, so that a change to one cannot slip through to the other.
    EXPECT_EQ(GetLong(TAG_MARGIN), 0);
    EXPECT_EQ(GetLong(TAG_MARGIN_MM), 0);
  }
  IsisRational dpi{300, 1};
  ASSERT_EQ(Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&dpi)), 0);
  // No margin is taken off either side.
  ASSERT_EQ(SetLong(ISIS_TAG_IMAGE_WIDTH, 2000), 0);
  EXPECT_EQ(Driver().GetTag(ISIS_TAG_IMAGE_WIDTH)->GetLong(0), 2000);
}

TEST_F(MessageHooks, ImageWidthAndLengthAreComputed) {
  struct Case {
    const char* what;
    std::function<void(MessageHooks&)> setUp;
    int32_t width;
    // Expected answers for image width and image length, in that order.
    int32_t length;
  };
  const Case cases[] = {
      {"from the scan rectangle", [](MessageHooks&) {}, 1000, 2000},
      {"fixed answer", [](MessageHooks& t) { t.State().m_FixedAnswerMode = 1; }, 1, 1},
      // On a device with folded-sheet scanning (the M-470 has none).
      {"twice the width of a spread",
       [](MessageHooks& t) {
         // Both members are set so that the spread tag can be switched on. The width of 1000 then
         // doubles to 2000, while the length stays 2000.
         t.Driver().Members()->m_SpreadSizeFeature = 1;
         t.Driver().Members()->m_SpreadSizeSupported = 1;
         ASSERT_EQ(t.SetLong(TAG_SPREAD_SIZE, 1), 0);
       },
       2000, 2000},
      // An application cannot set automatic size yet; a restored settings file can.
      {"automatic size in TWAIN-bridge mode",
       [](MessageHooks& t) {
         t.EnterTwainMode();
         // Set on the tag object, past the refusal the application would meet. The answers are
         // crosswise: the image width is the 222 of HookAutoSizeLength, the image length the 111
         // of HookAutoSizeWidth.
         t.Tag("TagAutoSize")->SetLong(0, 1);
       },
       222, 111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases run on one driver, so the tags go back to their defaults (tag 0 addresses them
    // together) and the fixed answer is switched off before each set-up.
    ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
    State().m_FixedAnswerMode = 0;
    c.setUp(*this);
    EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), c.width);
    EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_LENGTH), c.length);
  }
  EXPECT_TRUE(Driver().Called("ReadOperatorPanel"));
}

TEST_F(MessageHooks, TheComputedSizeIsThePagesScanAreaAtTheScanResolution) {
  // Uses the model's own area in place of the fixed 1000 by 2000, which the test could not tell
  // from a computed size.
  Driver().realRect = true;
  ASSERT_EQ(SetLong(TAG_AUTO_SIZE, 0), 0);
  IsisRational dpi{300, 1};
  ASSERT_EQ(Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&dpi)), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(ISIS_TAG_YRESOLUTION), Ptr(&dpi)), 0);
  SDKRatC width, length;
  ASSERT_TRUE(Driver().GetPageDimensions(&width, &length));
  // The page size times 300 dots per inch gives the size in pixels: a page 8.5 inches wide would
  // come to 2550. The fraction is dropped in the conversion to long.
  const int32_t across = static_cast<int32_t>(static_cast<long>(width * SDKRatC(300)));
  const int32_t along = static_cast<int32_t>(static_cast<long>(length * SDKRatC(300)));
  ASSERT_GT(across, 1000);  // a real page, not an empty area
  ASSERT_EQ(SetLong(ISIS_TAG_DATA_ORIENTATION, 1), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), across);
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_LENGTH), along);
}

TEST_F(MessageHooks, AFailedComputationAnswersTheStoredSize) {
  // The area now throws. The error must not reach the application, for which GetLong would give a
  // negative result; the stored size answers instead.
  Driver().rectThrows = true;
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_WIDTH), Driver().GetTag(ISIS_TAG_IMAGE_WIDTH)->GetLong(0));
  EXPECT_EQ(GetLong(ISIS_TAG_IMAGE_LENGTH), Driver().GetTag(ISIS_TAG_IMAGE_LENGTH)->GetLong(0));
}

TEST_F(MessageHooks, ScanTypeReadsAsManualFeedWhileManualFeedIsOn) {
  ASSERT_EQ(SetLong(ISIS_TAG_SCAN_TYPE, 0), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 0);
  // The scan type was set to 0 and is not set again, so the 3 read below arises when the tag is
  // read.
  Tag("ManualFeedEx")->SetLong(0, 3);
  EXPECT_EQ(Tag("ManualFeedEx")->GetLong(0), 3);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 3);
}

TEST_F(MessageHooks, SingleWindowModelsAndDevicesWithoutPageTypeAnswerOneChoice) {
  // The model's state is changed after the start, to put the driver in the place of such a device.
  Driver().Members()->m_SingleWindow = 1;
  State().m_DeviceFeatureWord = 0x8000;
  struct Case {
    uint32_t message;
    uint16_t tag;
    int32_t value;
  };
  const Case cases[] = {
      {ZIZ_TAG_GET_LONG_DEF, ISIS_TAG_WINDOW_COUNT_FRONT, 1},
      {ZIZ_CHOICE_GET_LONG, ISIS_TAG_WINDOW_COUNT_BACK, 1},
      {ZIZ_CHOICE_GET_COUNT, ISIS_TAG_WINDOW_COUNT_BACK, 1},
      {ZIZ_CHOICE_GET_COUNT, TAG_DETECT_PAGE_TYPE, 1},
      {ZIZ_CHOICE_GET_LONG, TAG_DETECT_PAGE_TYPE, 0},
      {ZIZ_TAG_GET_LONG, TAG_DETECT_PAGE_TYPE, 0},
  };
  for (const Case& c : cases) {
    int32_t value = -1;
    ASSERT_EQ(Send(c.message, IsisTagArgument(c.tag), Ptr(&value)), 0) << c.message << " " << c.tag;
    // A count is taken from the low 16 bits. If those alone are written over the -1, the value
    // reads 0xFFFF0001, and the cast brings it back to 1.
    if (c.message == ZIZ_CHOICE_GET_COUNT) value = static_cast<int16_t>(value);
    EXPECT_EQ(value, c.value) << c.message << " " << c.tag;
  }
}

// What the application reads back is the count in use, however it came: its own set, a dialog's
// count box or drawn window (the tag's own setter), or the saved values put back.
TEST_F(MessageHooks, WindowCountsChangedInsideTheDriverAreWhatTheApplicationReads) {
  // The cases set two windows on a side, so both sides must allow that many.
  ASSERT_EQ(Driver().Members()->m_MaxFrontWindows, 2);
  ASSERT_EQ(Driver().Members()->m_MaxBackWindows, 2);
  // Returns a step that changes the counts on the tag objects, as the driver's own dialogs do,
  // without a message.
  const auto inside = [](int32_t front, int32_t back) {
    return [=](MessageHooks& t) {
      t.Tag("WindowCountFront")->SetLong(0, front);
      t.Tag("WindowCountBack")->SetLong(0, back);
    };
  };
  // Returns a step that sets the same counts by message, through the pre-hooks.
  const auto application = [](int32_t front, int32_t back) {
    return [=](MessageHooks& t) {
      ASSERT_EQ(t.SetLong(ISIS_TAG_WINDOW_COUNT_FRONT, front), 0);
      ASSERT_EQ(t.SetLong(ISIS_TAG_WINDOW_COUNT_BACK, back), 0);
    };
  };
  struct Case {
    const char* what;
    std::vector<std::function<void(MessageHooks&)>> steps;
    int32_t front;
    int32_t back;
  };
  const Case cases[] = {
      {"the application's own counts", {application(2, 2)}, 2, 2},
      {"a dialog raises them", {inside(2, 2)}, 2, 2},
      {"a dialog lowers what the application set", {application(2, 2), inside(1, 1)}, 1, 1},
      {"saved values put back lower them",
       {[](MessageHooks& t) { ASSERT_EQ(t.Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(0)), 0); }, application(2, 2),
        [](MessageHooks& t) { ASSERT_EQ(t.Send(ZIZ_TAG_RESTORE_VALUE, IsisTagArgument(0)), 0); }},
       1, 1},
      {"saved values put back raise them",
       {application(2, 1), [](MessageHooks& t) { ASSERT_EQ(t.Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(0)), 0); },
        application(1, 2), [](MessageHooks& t) { ASSERT_EQ(t.Send(ZIZ_TAG_RESTORE_VALUE, IsisTagArgument(0)), 0); }},
       2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from one window on the front, whatever the case before it left.
    ASSERT_EQ(Send(ZIZ_TAG_SET_DEFAULT, IsisTagArgument(0)), 0);
    ASSERT_EQ(GetLong(ISIS_TAG_WINDOW_COUNT_FRONT), 1);
    for (const auto& step : c.steps) step(*this);
    // The tag object and the application's message must agree on the count, however it was
    // changed.
    EXPECT_EQ(Tag("WindowCountFront")->GetLong(0), c.front);
    EXPECT_EQ(GetLong(ISIS_TAG_WINDOW_COUNT_FRONT), c.front);
    EXPECT_EQ(GetLong(ISIS_TAG_WINDOW_COUNT_BACK), c.back);
  }
}

TEST_F(MessageHooks, ScannerConnectedAsksTheDevice) {
  // The simulated scanner is attached, so the answer is 1.
  EXPECT_EQ(GetLong(TAG_SCANNER_CONNECTED), 1);
}

TEST_F(MessageHooks, SaveAllNestsAndReadsThePanel) {
  // Two saves followed by one restore leave one save open, so the nesting goes 1, 2, 1.
  Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(0));
  Send(ZIZ_TAG_SAVE_VALUE, IsisTagArgument(0));
  EXPECT_EQ(State().m_SaveAllNesting, 2);
  Send(ZIZ_TAG_RESTORE_VALUE, IsisTagArgument(0));
  EXPECT_EQ(State().m_SaveAllNesting, 1);
  EXPECT_TRUE(Driver().Called("ReadOperatorPanel"));
}

TEST_F(MessageHooks, SettingsFileModesDecideWhatIsSavedAndRestored) {
  const std::string file = (m_Root.Root() / "modes.ini").string();
  const auto save = [&] { return Send(ZIZ_TAG_SAVE_FILE, Ptr("Modes"), Ptr(file.c_str())); };
  const auto restore = [&] { return Send(ZIZ_TAG_RESTORE_FILE, Ptr("Modes"), Ptr(file.c_str())); };

  State().m_SaveMode = 1;
  // A save that is skipped still reports success, so the missing file is the evidence that nothing
  // was written.
  EXPECT_EQ(save(), 0);
  EXPECT_FALSE(std::filesystem::exists(file)) << "save mode 1 saves nothing";
  State().m_SaveMode = 0;
  State().m_PassOnDefault = false;
  EXPECT_EQ(save(), 0);
  EXPECT_FALSE(std::filesystem::exists(file)) << "without the pass-on default nothing is saved";
  State().m_PassOnDefault = true;
  // The file will hold contrast 6, and each restore below starts from 2. The value afterwards
  // tells the outcomes apart: 6 came from the file, 2 was left alone, and the default means a
  // reset.
  ASSERT_EQ(SetLong(ISIS_TAG_CONTRAST, 6), 0);
  ASSERT_EQ(save(), 0);
  ASSERT_TRUE(std::filesystem::exists(file));

  struct Case {
    const char* what;
    int32_t mode;
    bool passOn;
    int32_t contrast;  // after the restore, with 2 set before
  };
  int32_t contrastDefault = 0;
  // The default is asked of the driver, so that the reset case does not depend on a number written
  // here.
  ASSERT_EQ(Send(ZIZ_TAG_GET_LONG_DEF, IsisTagArgument(ISIS_TAG_CONTRAST), Ptr(&contrastDefault)), 0);
  const Case cases[] = {
      {"mode 1 restores nothing", 1, true, 2},
      {"mode 2 resets, then restores", 2, true, 6},
      {"mode 2 without the pass-on default only resets", 2, false, contrastDefault},
      {"mode 3 without host defaults restores the file", 3, true, 6},
      {"mode 0 restores the file", 0, true, 6},
      {"mode 0 without the pass-on default does nothing", 0, false, 2},
  };
  for (const Case& c : cases) {
    // Set again before each case, because a restore may have changed it. The modes are set after
    // it and apply to the restore that follows.
    ASSERT_EQ(SetLong(ISIS_TAG_CONTRAST, 2), 0);
    State().m_RestoreMode = c.mode;
    State().m_PassOnDefault = c.passOn;
    EXPECT_EQ(restore(), 0) << c.what;
    EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), c.contrast) << c.what;
  }
}

TEST_F(MessageHooks, TheTwainCapabilityMessageEntersTwainBridgeMode) {
  // Asks the tag object directly, without a message, and so must leave the mode as it is.
  EXPECT_NE(Tag("TagBlankSkip")->GetTwainCapNumber(), 0);
  EXPECT_FALSE(Driver().IsTwainMode()) << "the tag's own answer does not switch the mode";
  // The helper sends the message for another tag and itself asserts that the mode is on.
  EnterTwainMode();
}

TEST_F(MessageHooks, TextEnhancementTakesBrightnessAndContrast) {
  ASSERT_EQ(SetLong(TAG_FILTER_TEXT_ENHANCED_EX, 1), 0);
  // While text enhancement is on, the application's brightness and contrast tags answer with the
  // values of the enhancement's own two tags.
  const int32_t brightness = GetLong(ISIS_TAG_BRIGHTNESS);
  EXPECT_EQ(brightness, Tag("TextEnhanceBrightness")->GetLong(0));
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), Tag("TextEnhanceContrast")->GetLong(0));
}

}  // namespace
