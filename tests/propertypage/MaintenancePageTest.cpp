// The "Maintenance" page against the simulated scanner: the counts it shows, the resets and what
// they write to the counters bank, the device held by someone else, and no device at all.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"
#include "tests/propertypage/PageHost.h"
#include "tests/support/GoldenPictures.h"

namespace cpltest {
namespace {

using wire::ServiceDataPage;
using wire::ServiceField;

// The numbers go into the device's bank; total_, roller and pad are the texts the page must then
// show.
struct CountsCase {
  const char* name;
  uint32_t total, rollerBase, padBase;
  const char* total_, *roller, *pad;
};

// A base above the total (a device reset or replaced since) counts no sheet, never a wrapped number.
const CountsCase kCounts[] = {
    {"Fresh", 0, 0, 0, "0", "0", "0"},
    {"Worn", 123456, 23456, 120000, "123456", "100000", "3456"},
    {"TotalBelowRollerBase", 100, 150, 0, "100", "0", "100"},
    {"TotalBelowPadBase", 5, 0, 4294967295u, "5", "5", "0"},
    {"TotalFarBelowRollerBase", 10, 4000000000u, 10, "10", "0", "0"},
    {"TotalAtItsLargest", 4294967295u, 0, 4294967294u, "4294967295", "4294967295", "1"},
};

class CountsTest : public PageHost, public ::testing::WithParamInterface<CountsCase> {};

TEST_P(CountsTest, ThePageShowsTheTotalAndThePagesSinceEachReplacement) {
  // In the Worn case the roller shows 123456 - 23456 = 100000 and the pad 123456 - 120000 = 3456.
  // In TotalBelowPadBase, 5 - 4294967295 would wrap to 6 in 32 bits, so the expected "0" catches a
  // plain subtraction.
  const CountsCase& c = GetParam();
  ASSERT_TRUE(SetBank0({{"PaperSupply", c.total}, {"RollerBaseCount", c.rollerBase}, {"PadBaseCount", c.padBase}}));
  PageView view;
  // The page is read while the sheet is still open, since its windows are gone once Show returns.
  EXPECT_EQ(Show(DialogScript().Call([&](HWND sheet) { view = ReadPage(sheet); }).Click(IDOK)), 1);
  EXPECT_EQ(view.total, c.total_);
  EXPECT_EQ(view.roller, c.roller);
  EXPECT_EQ(view.pad, c.pad);
  EXPECT_TRUE(view.rollerEnabled && view.padEnabled);
  EXPECT_EQ(Sends(), 0u) << "showing the page writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Counters, CountsTest, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageHost, OpeningThePageAsksTheDeviceWhoItIsAndReadsBothBanks) {
  // Drops what the fixture's own setup sent, so that only the commands of the opening page are
  // compared.
  ASSERT_TRUE(m_Control.ClearReceived());
  std::vector<std::vector<uint8_t>> atOpen;
  Show(DialogScript().Call([&](HWND) { atOpen = Commands(); }).Click(IDCANCEL));
  const std::vector<std::vector<uint8_t>> expected = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x12, 0x00, 0x00, 0x00, 0x24, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x28, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x28, 0x00, 0x8C, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00},
  };
  // Compared whole and in order, so an extra, missing or moved command fails.
  EXPECT_EQ(atOpen, expected);
  // The opening commands were not cleared explicitly, so this relies on Commands() emptying the
  // record as it reads it.
  EXPECT_TRUE(Commands().empty()) << "closing the page sends nothing";
}

TEST_F(PageHost, EveryLanguageOfThePageGetsItsEnglishTexts) {
  // The language belongs to the thread and would carry over into later tests, so it is put back at
  // the end.
  const WORD before = GetThreadUILanguage();
  for (WORD language : {WORD(1031), WORD(2052), WORD(2057)}) {
    SCOPED_TRACE(language);
    SetThreadUILanguage(language);
    std::string tab, reset;
    // One answer for each pass, because the click on the pad button below asks its question every
    // time. No leaves the counter alone.
    QueueMessageBoxAnswer(IDNO);
    Show(DialogScript()
             .Call([&](HWND sheet) {
               char text[64] = {};
               GetWindowTextA(PropSheet_GetCurrentPageHwnd(sheet), text, sizeof text);
               tab = text;
               reset = ItemText(PropSheet_GetCurrentPageHwnd(sheet), kPadReset);
             })
             .Click(kPadReset)
             .Click(IDCANCEL));
    EXPECT_EQ(tab, "Maintenance");
    // The button text is compared raw, with the ampersand that marks its access key.
    EXPECT_EQ(reset, "R&eset");
  }
  SetThreadUILanguage(before);
  EXPECT_EQ(MessageBoxLines().back(), "MessageBox [Tarvo M470] Reset the counter? -> IDNO");
}

// One row for each reset button: the two fields it must write, the two of the other part it must
// leave alone, and the control that must read 0 afterwards.
struct ResetCase {
  const char* name;
  int button;
  ServiceField base, time;
  ServiceField untouchedBase, untouchedTime;
  int zeroField;
};

const ResetCase kResets[] = {
    {"Roller", kRollerReset, ServiceField::RollerBaseCount, ServiceField::RollerResetTime, ServiceField::PadBaseCount,
     ServiceField::PadResetTime, kRoller},
    {"Pad", kPadReset, ServiceField::PadBaseCount, ServiceField::PadResetTime, ServiceField::RollerBaseCount,
     ServiceField::RollerResetTime, kPad},
};

class ResetTest : public PageHost, public ::testing::WithParamInterface<ResetCase> {
 protected:
  void SetUp() override {
    PageHost::SetUp();
    // Each field gets a different value, so a write to the wrong one shows. The page starts with
    // 250000 - 40000 = 210000 for the roller and 250000 - 200000 = 50000 for the pad.
    ASSERT_TRUE(SetBank0({{"PaperSupply", 250000},
                          {"RollerBaseCount", 40000},
                          {"RollerResetTime", 1600000000},
                          {"PadBaseCount", 200000},
                          {"PadResetTime", 1650000000},
                          {"ThirdReplacementCount", 7},
                          {"FurtherCounter", 8},
                          {"JamCountP01", 12}}));
    // Taken after the bank is filled, as the reference for later comparisons. The record is then
    // cleared so that Sends() does not count the preparation.
    m_Before = StoredBank0();
    m_Control.ClearReceived();
  }
  ServiceDataPage m_Before;
};

TEST_P(ResetTest, ResetAndNoSendsNothing) {
  const ResetCase& c = GetParam();
  QueueMessageBoxAnswer(IDNO);
  PageView view;
  Show(DialogScript().Click(c.button).Call([&](HWND sheet) { view = ReadPage(sheet); }).Click(IDCANCEL));
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [Tarvo M470] Reset the counter? -> IDNO"});
  EXPECT_EQ(Sends(), 0u);
  // Comparing all bytes also catches a change to a field this test does not name.
  EXPECT_EQ(StoredBank0().Bytes(), m_Before.Bytes());
  EXPECT_EQ(view.roller, "210000");
  EXPECT_EQ(view.pad, "50000");
}

TEST_P(ResetTest, ResetAndYesWritesTotalAndTimeAndShowsZero) {
  const ResetCase& c = GetParam();
  // Fixes the time of day at 1,765,000,000, which makes the written reset time an exact value to
  // compare. The clock has to be in place before the page opens.
  platform::VirtualClock clock(1'000'000, 1'765'000'000);
  platform::ScopedClock useClock(clock);
  QueueMessageBoxAnswer(IDYES);
  PageView view;
  Show(DialogScript().Click(c.button).Call([&](HWND sheet) { view = ReadPage(sheet); }).Click(IDOK));
  // Base, time and the two further fields all arrive in a single write.
  EXPECT_EQ(Sends(), 1u);
  const ServiceDataPage after = StoredBank0();
  EXPECT_EQ(after.Get(c.base), 250000u);
  EXPECT_EQ(after.Get(c.time), 1'765'000'000u) << "the process clock's time";
  // Whichever button was pressed, these two also receive the total and the time, replacing the 7
  // and 8 from SetUp.
  EXPECT_EQ(after.Get(ServiceField::ThirdReplacementCount), 250000u);
  EXPECT_EQ(after.Get(ServiceField::FurtherCounter), 1'765'000'000u);
  EXPECT_EQ(after.Get(c.untouchedBase), m_Before.Get(c.untouchedBase));
  EXPECT_EQ(after.Get(c.untouchedTime), m_Before.Get(c.untouchedTime));
  // Every other byte of the bank as it was.
  ServiceDataPage expected = m_Before;
  // Copies the four fields that may change into the old bank. If the result equals the new bank,
  // the rest, such as JamCountP01, was carried through unchanged.
  for (ServiceField f : {c.base, c.time, ServiceField::ThirdReplacementCount, ServiceField::FurtherCounter}) {
    expected.Set(f, after.Get(f));
  }
  EXPECT_EQ(after.Bytes(), expected.Bytes());
  // The new base equals the total, so 250000 - 250000 leaves 0.
  EXPECT_EQ(c.zeroField == kRoller ? view.roller : view.pad, "0");
  EXPECT_EQ(view.total, "250000");
  EXPECT_EQ(MessageBoxLines().size(), 1u) << "no error box";
}

INSTANTIATE_TEST_SUITE_P(Counters, ResetTest, ::testing::ValuesIn(kResets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageHost, AResetWhileAnotherHolderKeepsTheDeviceOverAMinuteWritesNothingAndShowsNoBox) {
  ASSERT_TRUE(SetBank0({{"PaperSupply", 5000}, {"RollerBaseCount", 1000}}));
  const ServiceDataPage before = StoredBank0();
  // Lets the page's wait of a minute pass without taking a real one.
  platform::VirtualClock clock;
  platform::ScopedClock useClock(clock);
  // The driver's hold on the device, taken once the page stands.
  IStillImageW* sti = nullptr;
  ASSERT_EQ(StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr), wire::kStiOk);
  IStiDevice* holder = nullptr;
  ASSERT_EQ(sti->CreateDevice(m470sim::kInternalName, STI_DEVICE_MODE_STATUS_AND_DATA, &holder, nullptr), wire::kStiOk);
  std::atomic<bool> done{false};
  uint64_t waitedMs = 0;
  std::thread time;
  QueueMessageBoxAnswer(IDYES);
  PageView view;
  Show(DialogScript()
           .Call([&](HWND) {
             // Locked only now, when the page has already read its counts; held earlier, the lock
             // would have stood in the way of that reading.
             ASSERT_EQ(holder->LockDevice(0), wire::kStiOk);
             m_Control.ClearReceived();
             // Holds the start time for now; the later step replaces it with the time that passed.
             waitedMs = clock.NowMs();
             // Time passes only while someone waits on it: the page's wait for the lock.
             time = std::thread([&] {
               while (!done) {
                 // Each step adds one second, so the page's wait takes about 60 of them. When
                 // nobody is waiting the call returns false and the loop looks at done again.
                 if (clock.AwaitWaiters(1, 50)) clock.Advance(1000);
               }
             });
           })
           .Click(kRollerReset)
           .Call([&](HWND sheet) {
             // The helper is stopped and joined before the clock is read, so that time no longer
             // moves during the subtraction.
             done = true;
             time.join();
             waitedMs = clock.NowMs() - waitedMs;
             view = ReadPage(sheet);
           })
           .Click(IDCANCEL));
  // Reached with a live thread only if the script ended before its last step. Destroying a
  // joinable std::thread would terminate the whole program.
  if (time.joinable()) {
    done = true;
    time.join();
  }
  EXPECT_GE(waitedMs, 60000u) << "the page waited its minute for the lock";
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [Tarvo M470] Reset the counter? -> IDYES"});
  EXPECT_EQ(Sends(), 0u);
  EXPECT_EQ(StoredBank0().Bytes(), before.Bytes());
  // Still 5000 - 1000, as the reset did not go through.
  EXPECT_EQ(view.roller, "4000");
  holder->UnLockDevice();
  holder->Release();
  sti->Release();
}

TEST_F(PageHost, ADeviceErrorInTheResetIsReportedAfterTheDeviceIsFreeAgainAndWritesNothing) {
  ASSERT_TRUE(SetBank0({{"PaperSupply", 700}, {"PadBaseCount", 300}}));
  const ServiceDataPage before = StoredBank0();
  IStillImageW* sti = nullptr;
  ASSERT_EQ(StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr), wire::kStiOk);
  IStiDevice* other = nullptr;
  ASSERT_EQ(sti->CreateDevice(m470sim::kInternalName, STI_DEVICE_MODE_STATUS_AND_DATA, &other, nullptr), wire::kStiOk);
  // While the error box stands, another program can have the device.
  wire::StiResult otherLock = wire::kStiErrFail;
  SetMessageBoxScript([&](const MessageBoxCall& box) -> std::optional<int> {
    // The two boxes differ in their caption. The question gets Yes, which starts the reset, and
    // only the error box reaches the lock attempt below.
    if (box.caption != "Tarvo TX470") return IDYES;
    otherLock = other->LockDevice(0);
    other->UnLockDevice();
    return IDOK;
  });
  PageView view;
  Show(DialogScript()
           .Call([&](HWND) {
             m_Control.ClearReceived();
             // Injected after the page has opened, so that the error meets the reset and not the
             // reads that fill the page.
             ASSERT_TRUE(m_Control.InjectSense(4, 0x4400));
           })
           .Click(kPadReset)
           .Call([&](HWND sheet) { view = ReadPage(sheet); })
           .Click(IDCANCEL));
  EXPECT_EQ(MessageBoxLines(), (std::vector<std::string>{"MessageBox [Tarvo M470] Reset the counter? -> IDYES",
                                                         "MessageBox [Tarvo TX470] The counter cannot be reset. -> IDOK"}));
  EXPECT_EQ(otherLock, wire::kStiOk);
  EXPECT_EQ(Sends(), 0u);
  EXPECT_EQ(StoredBank0().Bytes(), before.Bytes());
  // 700 - 300: the failed reset leaves the old count on the page, not a zero or "Unknown".
  EXPECT_EQ(view.pad, "400") << "the page reads the counters again";
  other->Release();
  sti->Release();
}

TEST_F(PageHost, WithoutTheDeviceThePageShowsUnknownAndOffersNoReset) {
  // Unplugged before the sheet opens, so the page never gets a count to show.
  ASSERT_TRUE(m_Control.SetPlugged(false));
  PageView view;
  const std::string render = (m_Sysroot.Root() / "maintenance-unknown.png").string();
  // The picture is taken before the click on the disabled button. OK must still close the sheet
  // with 1 although the device is missing.
  EXPECT_EQ(Show(DialogScript()
                     .Call([&](HWND sheet) { view = ReadPage(sheet); })
                     .Render(render)
                     .Click(kRollerReset)
                     .Click(IDOK)),
            1)
      << "the sheet still applies";
  const std::string difference = m470test::CompareWithGolden(render, "propertypage/maintenance-unknown.png");
  // The comparison returns a description of what differs, and an empty string means the pictures
  // match.
  EXPECT_TRUE(difference.empty()) << difference;
  EXPECT_EQ(view.total, "Unknown");
  EXPECT_EQ(view.roller, "Unknown");
  EXPECT_EQ(view.pad, "Unknown");
  EXPECT_FALSE(view.rollerEnabled);
  EXPECT_FALSE(view.padEnabled);
  EXPECT_TRUE(MessageBoxLines().empty()) << "a disabled button asks nothing";
}

TEST_F(PageHost, ThePageLooksAsItsTemplateSays) {
  // The same numbers as the Worn case, so the picture holds 123456, 100000 and 3456. Changing them
  // means a new reference picture.
  ASSERT_TRUE(SetBank0({{"PaperSupply", 123456}, {"RollerBaseCount", 23456}, {"PadBaseCount", 120000}}));
  const std::string render = (m_Sysroot.Root() / "maintenance.png").string();
  Show(DialogScript().Render(render).Click(IDCANCEL));
  const std::string difference = m470test::CompareWithGolden(render, "propertypage/maintenance.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
}  // namespace cpltest
