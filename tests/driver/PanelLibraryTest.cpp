// The panel library's wrapper, with the library missing (the answers the driver runs on) and with
// a library that records every call and sends the driver its requests; the panel log binding, the
// help file path and the application information.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/panel/ApplicationInfoC.h"
#include "driver/panel/HelpFile.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/panel/VedAvaviLogC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "tests/driver/PanelTestSupport.h"

namespace {

using namespace paneltest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With no library to call, each wrapper returns a fixed answer. The answers differ: 1 for the
// scanner information, 0 for window calls, kPanelErrBadValue for Prescan and NotifyPanel, so
// callers cannot test them all alike.
TEST_F(PanelTest, WithoutThePanelLibraryEveryWrapperGivesItsMissingAnswer) {
  VedAvaviC panel(&Driver(), "M470");
  EXPECT_FALSE(panel.IsLibraryLoaded());
  EXPECT_EQ(panel.SetScannerInfoParams(1, 2, 3, 1), 1);
  EXPECT_EQ(panel.SetScannerInfo(), 1);
  EXPECT_EQ(panel.CreatePanel(nullptr, 0), 0);
  EXPECT_EQ(panel.DestroyPanel(), 0);
  EXPECT_EQ(panel.ShowPanel(1), 0);
  EXPECT_EQ(panel.Prescan(nullptr, true), kPanelErrBadValue);
  EXPECT_EQ(panel.SetPanelState(4, true), 0);
  EXPECT_EQ(panel.GetPanelState(1), 0u);
  EXPECT_EQ(panel.GetWindowHandle(1), 0);
  EXPECT_EQ(panel.NotifyPanel(0, 16, 0, 0), kPanelErrBadValue);
  EXPECT_EQ(panel.GetVersion(), nullptr);
  // -1 is not a key mask. Taken as one it would have all key bits set, so a caller must test for
  // it before looking at bits.
  EXPECT_EQ(panel.WaitOperation(nullptr, nullptr, 1, 100), -1);
  EXPECT_EQ(panel.CollectPanelChanges(), 0);
}

TEST_F(PanelTest, WithoutThePanelLibraryTheDriverOpensScansTheButtonAndCloses) {
  Start(Driver());
  ASSERT_NE(Driver().Panel(), nullptr);
  EXPECT_FALSE(Driver().Panel()->IsLibraryLoaded());
  EXPECT_FALSE(Driver().HasScanPanel());
  EXPECT_EQ(Driver().GetPanelState(1), 0u);
  ASSERT_TRUE(Sim().PressButton(m470sim::PanelKey::Start));
  // The button is read from the device, not from the panel library, so it works without one.
  EXPECT_EQ(Driver().CheckButton(0), kPanelKeyStart);
  EXPECT_EQ(Driver().PanelLog()->WriteLog("x"), 0) << "disabled";
  char text[32];
  // The text lookup fails with -1 here, while WriteLog above returns 0 like a success.
  EXPECT_EQ(Driver().PanelLog()->GetConstantString(-4401, text, sizeof text, 4, 0), -1);
  Driver().EndDriver();
}

TEST_F(PanelLibraryTest, TheBindingSetsThePanelUp) {
  VedAvaviC panel(&Driver(), "M470");
  ASSERT_TRUE(panel.IsLibraryLoaded());
  const auto calls = Calls();
  // All 17 calls come from the constructor. The count is asserted first because the entries are
  // then accessed by index.
  ASSERT_EQ(calls.size(), 17u);
  EXPECT_EQ(calls[0], "NotifyPanel 0 15 0 " + std::to_string(Dv1GetLanguage()));
  EXPECT_EQ(calls[1], "NotifyPanel 0 13 0 NORMALDIALOG");
  EXPECT_EQ(calls[4], "NotifyPanel 0 13 257 PRESCANICON");
  EXPECT_EQ(calls[5], "NotifyPanel 0 12 0 1");
  EXPECT_EQ(calls[6], "NotifyPanel 0 12 1000 STARTBUTTON");
  EXPECT_EQ(calls[7], "NotifyPanel 0 12 66536 32512");
  // 66536 is 65536 + 1000, the id from the call before with bit 16 added.
  EXPECT_EQ(calls[11], "NotifyPanel 0 12 1001 STOPBUTTON");
  EXPECT_EQ(calls.back(), "NotifyPanel 0 14 0 0");
  EXPECT_STREQ(panel.GetVersion(), "9.8.7");
  // The panel starts in the first window mode; request 17 with value 2 switches to the second one.
  EXPECT_TRUE(panel.FirstWindowMode());
  EXPECT_FALSE(panel.SecondWindowMode());
}

TEST_F(PanelLibraryTest, TheScannerInformationIsSentOnce) {
  VedAvaviC panel(&Driver(), "M470");
  panel.SetScannerInfoParams(2, 5, 0, 1);
  EXPECT_EQ(panel.SetScannerInfo(), 5);
  // The repeat returns 1, the same answer as with the library missing, so 1 does not tell a caller
  // that the record was sent.
  EXPECT_EQ(panel.SetScannerInfo(), 1) << "once per object";
  const auto* info = Script<const ScannerInfoRecord*()>("ScriptScannerInfo")();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Size, sizeof(ScannerInfoRecord));
  EXPECT_EQ(info->Driver, &Driver());
  EXPECT_EQ(std::u16string(info->Name), u"M470");
  EXPECT_EQ(info->Adapter, 2);
  EXPECT_EQ(info->Target, 5);
  EXPECT_EQ(info->Sti, 1);
  EXPECT_NE(info->RequestCallback, nullptr);
  // A panel without a driver still builds a record, with adapter 0xFF and an empty name in place
  // of the driver's values.
  VedAvaviC unbound(nullptr, "M470");
  const ScannerInfoRecord none = unbound.MakeScannerInfoRecord();
  EXPECT_EQ(none.Adapter, 0xFF);
  EXPECT_EQ(none.Name[0], 0);
}

// A panel whose help request waits until the test lets it go, and which counts its button calls.
class GatedPanel final : public VedAvaviC {
 public:
  using VedAvaviC::VedAvaviC;
  int32_t OnHelp(intptr_t, int32_t kind) override {
    std::unique_lock lock(m_Lock);
    m_Entered = true;
    m_Changed.notify_all();
    // The wait gives up the mutex while it blocks, so AwaitEntered and Release can take it from
    // the test's thread.
    m_Changed.wait(lock, [this] { return m_Released; });
    // Handing the kind back lets the test recognise its own request by the result.
    return kind;
  }
  void OnButton(intptr_t, int32_t type, intptr_t, void*) override { buttons.push_back(type); }
  void AwaitEntered() {
    std::unique_lock lock(m_Lock);
    // The predicate covers a request that entered before this call; a plain wait would miss its
    // notification and hang.
    m_Changed.wait(lock, [this] { return m_Entered; });
  }
  void Release() {
    std::lock_guard lock(m_Lock);
    m_Released = true;
    m_Changed.notify_all();
  }
  // Written without the mutex, so read it only when no request is running.
  std::vector<int32_t> buttons;

 private:
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  // Neither flag is set back, so a panel can hold up one request only; after Release, later help
  // requests pass straight through.
  bool m_Entered = false;
  bool m_Released = false;
};

TEST_F(PanelLibraryTest, RequestsWaitForTheUnlockAndUnknownTypesStillReachTheButton) {
  GatedPanel panel(&Driver(), "M470");
  // Gives the library the request callback; until then Request has no panel to reach.
  panel.SetScannerInfo();
  EXPECT_EQ(Request(17, 2), kPanelErrLocked) << "refused until the first unlock";
  panel.UnlockRequests();
  EXPECT_EQ(Request(17, 2), 0);
  EXPECT_FALSE(panel.FirstWindowMode());
  EXPECT_TRUE(panel.SecondWindowMode());
  // An unknown type is passed to OnButton first and only then answered with the error, as the list
  // below shows.
  EXPECT_EQ(Request(99), kPanelErrUnknownRequest);
  // 17 was requested twice but is listed once: the request refused before the unlock did not reach
  // OnButton.
  EXPECT_THAT(panel.buttons, ElementsAre(17, 99));
  // The panel is bound but the driver was not started, which this request type needs.
  EXPECT_EQ(Request(21), kPanelErrNotStarted);
}

TEST_F(PanelLibraryTest, TheLockWaitsForARunningRequestAndRefusesTheNext) {
  GatedPanel panel(&Driver(), "M470");
  panel.SetScannerInfo();
  panel.UnlockRequests();
  std::atomic<int32_t> first{0};
  std::thread running([&] { first = Request(5, 3); });
  // The request must be inside OnHelp before the lock is taken. If the lock came first, the
  // request would be refused and there would be nothing to wait for.
  panel.AwaitEntered();
  std::atomic<bool> locked{false};
  std::thread ending([&] {
    panel.LockRequests();
    locked = true;
  });
  // The lock is taken at once; the running request holds the ending thread until it returns.
  while (!panel.AreRequestsLocked()) std::this_thread::yield();
  EXPECT_EQ(Request(17, 1), kPanelErrLocked);
  // The lock flag is already set, but LockRequests has not returned, because the help request is
  // still running.
  EXPECT_FALSE(locked.load());
  // Must come before the joins: the request waits for this release and the locking thread waits
  // for the request.
  panel.Release();
  running.join();
  ending.join();
  EXPECT_EQ(first.load(), 3);
  EXPECT_TRUE(locked.load());
}

TEST_F(PanelLibraryTest, ARequestForAPanelThatIsGoneIsNotDispatched) {
  {
    VedAvaviC panel(&Driver(), "M470");
    panel.SetScannerInfo();
    panel.UnlockRequests();
  }
  // The panel's destructor has run, but the library can still call back. A known type is then
  // answered with kPanelErrNotStarted instead of reaching the destroyed object.
  EXPECT_EQ(Request(17, 1), kPanelErrNotStarted);
  EXPECT_EQ(Request(99), kPanelErrUnknownRequest);
}

// Stands in for the device's button: takes the next answer from the front of the list, or 0 once
// it is used up. The list belongs to the test and is changed on the waiting thread, so the test
// may look at it only after the join.
uint32_t ScriptedPoll(void* context) {
  auto* answers = static_cast<std::vector<uint32_t>*>(context);
  if (answers->empty()) return 0;
  const uint32_t r = answers->front();
  answers->erase(answers->begin());
  return r;
}

// The first poll returns Start, which was pending before the wait and is ignored. The second
// returns 0 and so arms the wait. The third returns Start and NewFile, which is the result. Polls
// are 100 ms apart, so two advances are enough.
TEST_F(PanelLibraryTest, APressPendingAtTheStartOfTheWaitCountsOnlyAfterAQuietPoll) {
  VedAvaviC panel(&Driver(), "M470");
  panel.SetCreateFlags(kPanelCreatePollWithoutWindow | kPanelCreateNoCollectionAfterStart);
  std::vector<uint32_t> answers = {kPanelKeyStart, 0, kPanelKeyStart | kPanelKeyNewFile};
  std::atomic<int32_t> result{0};
  std::thread wait([&] { result = panel.WaitOperation(&ScriptedPoll, &answers, 3, 100); });
  // The clock may move only once the other thread is asleep on it. An advance made earlier would
  // pass unnoticed and the wait would then not end.
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  m_Clock.Advance(100);
  ASSERT_TRUE(m_Clock.AwaitWaiters(1));
  m_Clock.Advance(100);
  wait.join();
  EXPECT_EQ(result.load(), static_cast<int32_t>(kPanelKeyStart | kPanelKeyNewFile));
  EXPECT_TRUE(answers.empty()) << "three polls";
}

TEST_F(PanelLibraryTest, ThePanelsStopButtonEndsTheWait) {
  VedAvaviC panel(&Driver(), "M470");
  // Any nonzero handle means that the panel has a window. The value lives in the library, not in
  // the panel object, so it is set back to 0 at the end.
  Script<void(intptr_t)>("ScriptSetWindow")(55);
  Script<void(int32_t, uint32_t)>("ScriptSetPanelState")(1, kPanelKeyStop);
  // There is no poll function, so the stop can only come from the panel's state. It is found at
  // once, with no advance of the clock.
  EXPECT_EQ(panel.WaitOperation(nullptr, nullptr, 3, 100), static_cast<int32_t>(kPanelKeyStop));
  Script<void(intptr_t)>("ScriptSetWindow")(0);
  EXPECT_EQ(panel.WaitOperation(nullptr, nullptr, 3, 100), -1) << "no window, no poll";
}

TEST_F(PanelLibraryTest, TheCollectionSkipsAndEndsAsThePanelSays) {
  VedAvaviC panel(&Driver(), "M470");
  Script<void(intptr_t)>("ScriptSetWindow")(55);
  const int32_t answers[] = {0, -4523, 0};
  Script<void(const int32_t*, int32_t)>("ScriptSetItems")(answers, 3);
  ClearCalls();
  EXPECT_EQ(panel.CollectPanelChanges(), 0);
  // The last argument is 0 for the call that opens the collection and 1 for those that continue
  // it. The answer -4523 is passed over, and the fourth call finds no more items and ends the loop
  // with 0.
  EXPECT_THAT(Calls(), ElementsAre("NotifyPanel 0 11 0", "NotifyPanel 0 11 1", "NotifyPanel 0 11 1",
                                   "NotifyPanel 0 11 1"));
  const int32_t failing[] = {-4500};
  Script<void(const int32_t*, int32_t)>("ScriptSetItems")(failing, 1);
  // Unlike -4523, another negative answer ends the collection and is returned to the caller.
  EXPECT_EQ(panel.CollectPanelChanges(), -4500);
  panel.SetCreateFlags(2);
  // The failing item is still scripted, so 0 shows that these create flags keep the collection
  // from asking for it.
  EXPECT_EQ(panel.CollectPanelChanges(), 0);
  Script<void(intptr_t)>("ScriptSetWindow")(0);
}

// A panel whose changes cannot be applied.
class RefusingPanel final : public VedAvaviC {
 public:
  using VedAvaviC::VedAvaviC;
  // Throws a plain integer code, which the test below expects to come through CollectPanelChanges.
  int32_t ReceiveSettings(PanelItemRecord*) override { throw kPanelErrBadValue; }
};

TEST_F(PanelLibraryTest, ACollectionEndsWhenThePanelNeverDoesAndAfterAFailedChange) {
  Script<void(intptr_t)>("ScriptSetWindow")(55);
  Script<void(bool)>("ScriptSetSkipForever")(true);
  VedAvaviC panel(&Driver(), "M470");
  // The library answers each call with a skip, so the loop needs a limit of its own; without one
  // this call would not return.
  EXPECT_EQ(panel.CollectPanelChanges(), 0);
  EXPECT_FALSE(panel.IsCollecting());
  Script<void(bool)>("ScriptSetSkipForever")(false);
  RefusingPanel refusing(&Driver(), "M470");
  const int32_t one[] = {0};
  Script<void(const int32_t*, int32_t)>("ScriptSetItems")(one, 1);
  EXPECT_THROW(refusing.CollectPanelChanges(), int);
  EXPECT_FALSE(refusing.IsCollecting()) << "the driver's pushes go on";
  Script<void(intptr_t)>("ScriptSetWindow")(0);
}

TEST_F(PanelLibraryTest, TheLogIsNamedAfterTheHostAndSilentUntilEnabled) {
  {
    VedAvaviLogC log("/opt/apps/isis-scan");
    EXPECT_THAT(Calls(), Contains("SetLogFileA isis-scan"));
    EXPECT_THAT(Calls(), Contains("SetLogMaxSize 524288"));
    EXPECT_EQ(log.WriteLog("quiet"), 0);
    EXPECT_EQ(log.WriteHandleMessageLog(0, 5, 0, 0, nullptr, nullptr), 0);
    char text[32] = {};
    EXPECT_GT(log.GetConstantString(-4401, text, sizeof text, 4, 0), 0) << "texts work while disabled";
    EXPECT_STREQ(text, "text -4401 kind 4");
  }
  // Checked after the log has been destroyed, so the line written at termination is covered: it
  // too must be missing while the log is disabled.
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("WriteLogA"), std::string::npos) << call;
  ClearCalls();
  {
    VedAvaviLogC log("C:\\apps\\scan.exe");
    log.Enable(true);
    const int32_t result = 7;
    // The result is passed by pointer and its value, 7, appears in the logged line. The call above
    // passes null for it.
    log.WriteHandleMessageLog(0, 5, 0, 0, nullptr, &result);
  }
  EXPECT_THAT(Calls(), ElementsAre("SetLogFileA scan.exe", "SetLogMaxSize 524288", "WriteLogA (null)",
                                   "WriteHandleMessageLog 5 7", "WriteLogA \tout\t\tTerminate\tC:\\apps\\scan.exe"));
}

class HelpFileTest : public PanelTest {
 protected:
  // Folder names have four hexadecimal digits, so 0x411 becomes 0411 and 9 becomes 0009.
  std::filesystem::path HelpFolder(int32_t language) {
    char number[8];
    std::snprintf(number, sizeof number, "%04x", static_cast<unsigned>(language));
    return platform::folders::ProgramFiles() / "Tarvo Electronics" / "Help" / number;
  }
  void Place(int32_t language, const char* name) {
    std::filesystem::create_directories(HelpFolder(language));
    std::ofstream(HelpFolder(language) / name) << "help";
  }
  std::string Find(const char* base, int32_t language) {
    char path[260] = {};
    // A help file that does not exist still gives 1, because the bare name is then the answer.
    // Callers cannot take 1 as proof that the file is there.
    EXPECT_EQ(FindLocalizedHelpFile(base, language, path, sizeof path), 1);
    return path;
  }
};

// Files are placed from the weakest candidate to the strongest and stay in place, so each step
// shows that the new one wins over those before. For 0x0411 the primary language is 0x11, its low
// ten bits, and English is 9.
TEST_F(HelpFileTest, TheCandidatesAreTheLanguageItsPrimaryEnglishThenTheBareName) {
  EXPECT_EQ(Find("M470.DLL", 0x0411), "M470.HLP");
  Place(9, "M470.HLP");
  EXPECT_EQ(Find("M470.DLL", 0x0411), (HelpFolder(9) / "M470.HLP").string());
  Place(0x11, "M470.HLP");
  EXPECT_EQ(Find("M470.DLL", 0x0411), (HelpFolder(0x11) / "M470.HLP").string());
  Place(0x411, "M470.HLP");
  EXPECT_EQ(Find("M470.DLL", 0x0411), (HelpFolder(0x411) / "M470.HLP").string());
  EXPECT_EQ(Find("my.help.file", 0x0407), "my.help.HLP") << "only the last extension goes";
  char path[8] = "x";
  EXPECT_EQ(FindLocalizedHelpFile(nullptr, 9, path, sizeof path), 0);
  // The eight-byte output holds seven characters and the terminator. Cutting the name does not
  // count as a failure.
  EXPECT_EQ(FindLocalizedHelpFile("averylongname", 9, path, sizeof path), 1);
  EXPECT_STREQ(path, "averylo") << "cut to the output";
}

TEST_F(PanelTest, WithoutTheApplicationLibraryTheInformationIsMinusOne) {
  ApplicationInfoC info;
  EXPECT_EQ(info.Result(), -1);
  // The record's size is filled in even though there is no library to receive it.
  EXPECT_EQ(info.Record().Size, 588u);
  info.SetMultiStreamApp(1);
  EXPECT_NE(info.SetBatchSepApp(1), 0);
}

}  // namespace
