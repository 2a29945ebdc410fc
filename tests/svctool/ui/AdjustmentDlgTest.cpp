// The adjustment progress dialog on virtual time in front of the simulated M-470: the work handed to
// it runs on its worker while the newest text of the report queue shows; the dialog ends by itself
// with the work, and a device error is shown and makes it IDCANCEL.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/ui/KeyState.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/ClockPump.h"
#include "wire/ServiceDataPage.h"
#include "wire/Bytes.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

using brisko::CAdjustmentDlg;

class AdjustmentDialog : public ToolWindows {
 protected:
  void SetUp() override {
    ToolWindows::SetUp();
    StartDevice();
    Connect(brisko::kLevelAdministrator);
    // A sensor whose light follows the lamps, as the connection check measures it.
    Device().SetSensorProfile(m470sim::sensor::SensorProfile{});
    Device().ClearReceived();
  }
  // Until the worker is done, then the poll that ends the dialog.
  static DialogScript& UntilTheWorkEnds(DialogScript& script, CAdjustmentDlg& dialog) {
    return script.Call([&dialog](HWND) { dialog.WaitForWorker(); }).Wait(CAdjustmentDlg::kPollMs);
  }
  size_t Commands(uint8_t opcode) {
    size_t n = 0;
    for (const auto& c : Device().Received()) n += !c.cdb.empty() && c.cdb[0] == opcode;
    return n;
  }
  // The flag-mode worker's label, as the tool log has it.
  size_t Labels() {
    size_t n = 0;
    for (const std::string& line : LogLines()) n += line == "Check Sensor Connected...";
    return n;
  }
  static std::string Progress(HWND d) { return GetWindowTextString(GetDlgItem(d, CAdjustmentDlg::kProgress)); }
};

// The texts a work function reports, one group at a time, each when the test lets it go.
struct ReportedGroups {
  ReportedGroups(CScanner& s, std::vector<std::vector<std::string>> g) : scanner(&s), groups(std::move(g)) {}
  CScanner* scanner;
  std::vector<std::vector<std::string>> groups;
  std::mutex lock;
  std::condition_variable changed;
  size_t allowed = 0;  // groups the worker may report
  size_t reported = 0;

  static int32_t Work(void* arg) {
    auto& self = *static_cast<ReportedGroups*>(arg);
    for (size_t i = 0; i < self.groups.size(); ++i) {
      std::unique_lock g(self.lock);
      self.changed.wait(g, [&] { return self.allowed > i; });
      for (const std::string& text : self.groups[i]) self.scanner->ReportStatus(text);
      self.reported = i + 1;
      self.changed.notify_all();
    }
    std::unique_lock g(self.lock);
    self.changed.wait(g, [&] { return self.allowed > self.groups.size(); });
    return 7;
  }
  void Release(size_t count) {
    std::unique_lock g(lock);
    allowed = count;
    changed.notify_all();
    changed.wait(g, [&] { return reported >= count; });
  }
  void Finish() {
    std::lock_guard g(lock);
    allowed = groups.size() + 1;
    changed.notify_all();
  }
};

TEST_F(AdjustmentDialog, ShowsTheNewestReportedTextWithTheRunNumberAndEndsWithTheWork) {
  struct Case {
    int32_t runNumber;
    const char* prefix;
  };
  for (const Case c : {Case{0, ""}, Case{3, "No.3\n\n"}}) {
    SCOPED_TRACE(c.runNumber);
    ReportedGroups work(*m_Scanner, {{"Sensor Adjustment Start..."},
                                     {"LED Adjustment...", "Offset Adjustment ...", "Gain Adjustment..."},
                                     {"Bit Adjustment..."}});
    CAdjustmentDlg dialog(nullptr, *m_Scanner);
    dialog.m_pfnWork = &ReportedGroups::Work;
    dialog.m_pWorkArg = &work;
    dialog.m_nRunNumber = c.runNumber;
    std::vector<std::string> shown;
    const std::string render = RenderPath("adjustment.png");
    DialogScript script;
    script.Call([&](HWND d) {
      shown.push_back(Progress(d));
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, CAdjustmentDlg::kPicture)));
    });
    for (size_t i = 0; i < work.groups.size(); ++i) {
      script.Call([&work, i](HWND) { work.Release(i + 1); })
          .Wait(CAdjustmentDlg::kPollMs)
          .Call([&](HWND d) { shown.push_back(Progress(d)); });
      if (i == 1 && c.runNumber == 3) script.Render(render);
    }
    // Enter and Escape leave it open while the work runs.
    script.Key(VK_ESCAPE).Key(VK_RETURN).Wait(CAdjustmentDlg::kPollMs).Call([&](HWND d) {
      shown.push_back(Progress(d));
    });
    // The last text is reported after the last poll: the next dialog must not show it.
    script.Call([&](HWND) {
      m_Scanner->ReportStatus("left over");
      work.Finish();
    });
    QueueDialogScript(UntilTheWorkEnds(script, dialog));
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const std::string p = c.prefix;
    EXPECT_EQ(shown, (std::vector<std::string>{"", p + "Sensor Adjustment Start...", p + "Gain Adjustment...",
                                               p + "Bit Adjustment...", p + "Bit Adjustment..."}));
    EXPECT_FALSE(m_Scanner->GetNextImageMessage());
    EXPECT_TRUE(MessageBoxLines().empty());
    if (c.runNumber == 3) ExpectGolden(render, "adjustment.png");
  }
}

TEST_F(AdjustmentDialog, AWorkersErrorIsShownAndEndsTheDialogWithCancel) {
  // A sub-code of the vendor command that the device refuses, and the text the person reads of it.
  const auto refused = [](void* scanner) -> int32_t {
    static_cast<CScanner*>(scanner)->VendorCommand(0x99);
    return 1;
  };
  std::string refusedText;
  try {
    refused(m_Scanner.get());
  } catch (const CCmdError& e) {
    refusedText = GetLocString(e.GetErrorText().c_str());
  }
  ASSERT_FALSE(refusedText.empty());
  struct Case {
    const char* what;
    CAdjustmentDlg::WorkFunction work;
    INT_PTR result;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"a result of 0 is no error", [](void*) -> int32_t { return 0; }, IDOK, {}},
      {"a device error", refused, IDCANCEL, {"MessageBox [470Tool] " + platform::ui::OneLine(refusedText) + " -> IDOK"}},
      {"another failure", [](void*) -> int32_t { throw std::runtime_error("out of memory"); }, IDCANCEL,
       {"MessageBox [470Tool] out of memory -> IDOK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = MessageBoxLines().size();
    CAdjustmentDlg dialog(nullptr, *m_Scanner);
    dialog.m_pfnWork = c.work;
    dialog.m_pWorkArg = m_Scanner.get();
    DialogScript script;
    QueueDialogScript(UntilTheWorkEnds(script, dialog));
    EXPECT_EQ(dialog.DoModal(), c.result);
    const std::vector<std::string> boxes = MessageBoxLines();
    EXPECT_EQ(std::vector<std::string>(boxes.begin() + static_cast<ptrdiff_t>(before), boxes.end()), c.boxes);
  }
}

TEST_F(AdjustmentDialog, FlagModeClearsThePathAndChecksTheSensorsUntilOneFails) {
  struct Case {
    const char* what;
    int32_t check, check2;
    const char* lampPercent;
    INT_PTR result;
    size_t scans;
    size_t labels;
    const char* box;
  };
  const Case cases[] = {
      {"nothing flagged", 0, 0, "100", IDOK, 0, 0, nullptr},
      {"both checks on a sound sensor", 1, 1, "100", IDOK, 4, 2, nullptr},
      // Too little light: the back sensor fails at once, and the second check does not run.
      {"a worn lamp", 1, 1, "1", IDCANCEL, 1, 1,
       "MessageBox [470Tool] Back Image sensor connect check error.\\n Please check connector and sensor glass. -> IDOK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--lamp-ageing", c.lampPercent));
    Device().ClearReceived();
    const size_t boxesBefore = MessageBoxLines().size();
    const CSetting before(static_cast<const CSetting&>(*m_Scanner));
    const size_t labelsBefore = Labels();
    CAdjustmentDlg dialog(nullptr, *m_Scanner);
    dialog.m_bSensorCheck = c.check;
    dialog.m_bSensorCheck2 = c.check2;
    dialog.m_nRunNumber = 2;
    DialogScript script;
    QueueDialogScript(UntilTheWorkEnds(script, dialog));
    EXPECT_EQ(dialog.DoModal(), c.result);

    const auto received = Device().Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].cdb[0], 0x31) << "the path is cleared first";
    EXPECT_EQ(received[0].cdb[1] & 7, 0);
    EXPECT_EQ(Commands(0x1B), c.scans);
    EXPECT_EQ(Labels() - labelsBefore, c.labels);
    const std::vector<std::string> boxes = MessageBoxLines();
    EXPECT_EQ(boxes.size() - boxesBefore, c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.back(), c.box);
    }
    EXPECT_EQ(std::memcmp(static_cast<const tagSETTING*>(&before), static_cast<const tagSETTING*>(m_Scanner.get()), sizeof(tagSETTING)), 0)
        << "the check leaves the setting as it found it";
  }
}

// ---- flag mode's paper path: the double feed and the registration ----

class FlagModePaperPath : public AdjustmentDialog {
 protected:
  void SetUp() override {
    AdjustmentDialog::SetUp();
    m_Scanner->LoadSettings();
  }
  void TearDown() override {
    simtest::RunOption(*m_Simulator, "--cover", "closed");
    simtest::RunOption(*m_Simulator, "--jam", "none");
    AdjustmentDialog::TearDown();
  }
  // The flagged steps run, `first` on the dialog's thread before the end is awaited; the result,
  // and what the boxes said.
  INT_PTR Run(int32_t doubleFeed, int32_t regist, int32_t clear, std::vector<std::string>& boxes,
              DialogScript first = DialogScript()) {
    const size_t before = MessageBoxLines().size();
    CAdjustmentDlg dialog(nullptr, *m_Scanner);
    dialog.m_bDFDAdjust = doubleFeed;
    dialog.m_bRegistAdjust = regist;
    dialog.m_bClearCounters = clear;
    dialog.m_bPlateLightAdjust = m_PlateLightAdjust;
    DialogScript script = std::move(first);
    QueueDialogScript(UntilTheWorkEnds(script, dialog));
    const INT_PTR result = dialog.DoModal();
    const std::vector<std::string> all = MessageBoxLines();
    boxes.assign(all.begin() + static_cast<ptrdiff_t>(before), all.end());
    // Read before the dialog goes: its pick motor sends a stop as it is destroyed.
    m_Sent = Device().Received();
    return result;
  }
  static bool IsVendor(const m470sim::ReceivedCommand& c, uint8_t sub) {
    return c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == sub;
  }
  size_t Vendor(uint8_t sub) const {
    size_t n = 0;
    for (const auto& c : m_Sent) n += IsVendor(c, sub);
    return n;
  }
  // The motor commands in order: "pick 0x00C8 0" for a start, "main stop" for a stop.
  std::vector<std::string> Motors() const {
    std::vector<std::string> motors;
    for (const auto& c : m_Sent) {
      const bool pick = IsVendor(c, 0x5E) && c.dataOut.size() == 3;
      if (!pick && !IsVendor(c, 0x50)) continue;
      const std::vector<uint8_t>& d = c.dataOut;
      std::string name = pick ? "pick " : "main ";
      if (d[0] == 0 && d[1] == 0 && d[2] == 0) {
        motors.push_back(name + "stop");
      } else {
        motors.push_back(name + std::to_string(d[0] * 256 + d[1]) + " mode " + std::to_string(d[2]));
      }
    }
    return motors;
  }
  // The emitter levels sent while searching, in order.
  std::vector<int> CalBytes() const {
    std::vector<int> levels;
    for (const auto& c : m_Sent) {
      if (IsVendor(c, 0x80) && c.dataOut.size() == 1) levels.push_back(c.dataOut[0]);
    }
    return levels;
  }
  void LoadSheets(int count) {
    for (int i = 0; i < count; ++i) Device().LoadSheet(m470sim::scan::Sheet{});
  }
  uint16_t TargetWritten() { return wire::LoadBE16(&Device().DoubleFeedBlock()[6]); }
  int32_t m_PlateLightAdjust = 0;
  // Until the worker has started both motors of a wait (the pick motor forward for the sheet, in
  // reverse for the feed-through): the time-out it posted before them is set once the dialog's
  // queue is empty, and the next step runs only then.
  static DialogScript& UntilTheWaitRuns(DialogScript& script, m470sim::Device& device, bool reverse) {
    return script.Call([&device, reverse](HWND) {
      for (;;) {
        const m470sim::PaperPathState state = device.Mechanics();
        if (state.main.speed != 0 && state.pick.speed != 0 && ((state.pick.mode & 0x02) != 0) == reverse) return;
        std::this_thread::yield();
      }
    });
  }

  std::vector<m470sim::ReceivedCommand> m_Sent;
};

constexpr const char* kBox = "MessageBox [470Tool] ";

TEST_F(FlagModePaperPath, WithoutPaperNoMotorRunsAndTheLaterStepsAreSkipped) {
  Device().ClearReceived();
  std::vector<std::string> boxes;
  EXPECT_EQ(Run(1, 1, 1, boxes), IDCANCEL);
  EXPECT_EQ(boxes, std::vector<std::string>{std::string(kBox) + "Not Paper -> IDOK"});
  EXPECT_TRUE(Motors().empty());
  EXPECT_EQ(Vendor(0x47) + Vendor(0x48), 0u) << "no registration";
  EXPECT_EQ(Vendor(0x80), 0u) << "no emitter search";
  EXPECT_EQ(Vendor(0x21), 1u) << "only the defaults written";
  EXPECT_EQ(TargetWritten(), 96);
}

TEST_F(FlagModePaperPath, AnOpenCoverStopsThePickMotorThenTheMainOne) {
  LoadSheets(3);
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--cover", "open"));
  Device().ClearReceived();
  std::vector<std::string> boxes;
  EXPECT_EQ(Run(1, 1, 0, boxes), IDCANCEL);
  EXPECT_EQ(boxes, std::vector<std::string>{std::string(kBox) + " Cover Open. -> IDOK"});
  EXPECT_EQ(Motors(), (std::vector<std::string>{"pick 200 mode 0", "main 300 mode 0", "pick stop", "main stop"}));
  EXPECT_EQ(Vendor(0x80), 0u);
  EXPECT_EQ(Vendor(0x47) + Vendor(0x48), 0u);
}

// The receiver reads 255 - the emitter level: 107 is reached at 146; a light out of reach runs the
// level to its end and holds it there. (The device keeps the last 512 commands: a failed search
// shows its last passes only.)
TEST_F(FlagModePaperPath, TheEmitterLevelStepsTowardsTheReceiversLightAndStopsAtItsEnds) {
  struct Case {
    int32_t light;
    int sheets;
    int last;
    int step;  // between the passes the device still shows
    INT_PTR result;
    const char* box;
  };
  const Case cases[] = {
      {107, 3, 146, 1, IDOK, nullptr},
      {300, 1, 0, 0, IDCANCEL, "DFD Adjustment Fault."},
      {-10, 1, 255, 1, IDCANCEL, "DFD Adjustment Fault."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light);
    m_Scanner->GetToolSettings().dfdDefaultReceiveLight.SetValue(c.light);
    LoadSheets(c.sheets);
    Device().ClearReceived();
    std::vector<std::string> boxes;
    EXPECT_EQ(Run(1, 0, 0, boxes), c.result);
    EXPECT_EQ(m_Scanner->GetDFDCalByte(), c.last);
    const std::vector<int> levels = CalBytes();
    if (c.box) {
      EXPECT_EQ(boxes, std::vector<std::string>{std::string(kBox) + c.box + " -> IDOK"});
      ASSERT_GT(levels.size(), 100u);
      EXPECT_EQ(levels.back(), c.last);
      for (size_t i = 1; i < levels.size(); ++i) EXPECT_EQ(levels[i] - levels[i - 1], c.step) << i;
      EXPECT_EQ(Vendor(0x21), 0u) << "no target tried";
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{});
      // The sheet's level 90 gives 112 (5 over); twice that corrects it to 100, which gives 107.
      EXPECT_EQ(TargetWritten(), 100);
      EXPECT_EQ(m_Scanner->GetDFDValue(), 107);
    }
    Device().ClearTray();
  }
}

// The double feed takes three sheets (one fed through, one for each target tried), so a
// registration after it reads the fourth: a blank one, which leaves the base pair. On its own the
// registration reads the first, whose printed edges move the pair off the base.
TEST_F(FlagModePaperPath, TheDoubleFeedRunsBeforeTheRegistration) {
  const std::array<uint16_t, 2> base{100, static_cast<uint16_t>(-100)};
  m470sim::scan::Sheet blank;
  blank.front.document.kind = m470sim::pages::DocumentKind::Blank;
  blank.front.document.specks = 0;
  blank.front.backing = blank.front.document.paper;
  struct Case {
    int32_t doubleFeed;
    bool atBase;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.doubleFeed);
    m_Scanner->SetResistData(5, 6);
    LoadSheets(3);
    Device().LoadSheet(blank);
    std::vector<std::string> boxes;
    EXPECT_EQ(Run(c.doubleFeed, 1, 0, boxes), IDOK);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(Device().Registration(false) == base, c.atBase);
    EXPECT_NE(Device().Registration(false), (std::array<uint16_t, 2>{5, 6}));
    Device().ClearTray();
  }
  EXPECT_EQ(TargetWritten(), 100);
}

// A sheet that stops in the path: short of the registration sensor it never reaches the sensor,
// and the wait for it gives up after 5 s; over the sensor it is seen but never leaves, and the
// feed-through gives up after 20 s. Either way both motors stop, pick first, the box says so and
// the registration is skipped.
TEST_F(FlagModePaperPath, AJammedSheetEndsItsWaitAtTheTimeOut) {
  struct Case {
    const char* jam;
    bool feedThrough;
    unsigned timeOutMs;
    std::vector<std::string> motors;
  };
  const std::vector<std::string> sheetWait{"pick 200 mode 0", "main 300 mode 0", "pick stop", "main stop"};
  std::vector<std::string> both = sheetWait;
  both.insert(both.end(), {"main 300 mode 0", "pick 200 mode 2", "pick stop", "main stop"});
  const Case cases[] = {
      {"registration", false, CAdjustmentDlg::kSheetTimeOutMs, sheetWait},
      {"sensor", true, CAdjustmentDlg::kFeedTimeOutMs, both},
  };
  // The emitter search settles on its first pass, so every command stays in the device's list.
  m_Scanner->GetToolSettings().dfdDefaultReceiveLight.SetValue(254);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jam);
    ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--jam", c.jam));
    LoadSheets(2);
    Device().ClearReceived();
    bool runningBefore = false;
    DialogScript first;
    UntilTheWaitRuns(first, Device(), c.feedThrough)
        .Wait(c.timeOutMs - 1)
        .Call([&](HWND) {
          const m470sim::PaperPathState state = Device().Mechanics();
          runningBefore = state.main.speed != 0 && state.pick.speed != 0;
        })
        .Wait(1);
    std::vector<std::string> boxes;
    EXPECT_EQ(Run(1, 1, 0, boxes, first), IDCANCEL);
    EXPECT_TRUE(runningBefore) << "the motors run until the time-out";
    EXPECT_EQ(boxes, std::vector<std::string>{std::string(kBox) + " Not Paper or Jam Error or Too Short. -> IDOK"});
    EXPECT_EQ(Motors(), c.motors);
    EXPECT_EQ(Vendor(0x80) > 0, c.feedThrough) << "the emitter search after the sheet arrived";
    EXPECT_EQ(Vendor(0x47) + Vendor(0x48), 0u) << "no registration";
    ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--jam", "none"));
    Device().ClearTray();
  }
}

// The cover opened while the sheet moves, in the wait for the sheet and in the feed-through: the
// pick motor stops, then the main one, " Cover Open.", and the registration is skipped.
TEST_F(FlagModePaperPath, ACoverOpenedInTheMiddleOfAWaitStopsThePickMotorThenTheMainOne) {
  struct Case {
    const char* name;
    uint32_t motorReads;  // the wait for the sheet takes 21 (it reaches the sensor at the 11th)
    bool searched;
    std::vector<std::string> motors;
  };
  const std::vector<std::string> sheetWait{"pick 200 mode 0", "main 300 mode 0", "pick stop", "main stop"};
  std::vector<std::string> both = sheetWait;
  both.insert(both.end(), {"main 300 mode 0", "pick 200 mode 2", "pick stop", "main stop"});
  const Case cases[] = {
      {"the wait for the sheet", 5, false, sheetWait},
      {"the feed-through", 30, true, both},
  };
  m_Scanner->GetToolSettings().dfdDefaultReceiveLight.SetValue(254);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadSheets(2);
    Device().OpenCoverAfterMotorReads(c.motorReads);
    Device().ClearReceived();
    std::vector<std::string> boxes;
    EXPECT_EQ(Run(1, 1, 0, boxes), IDCANCEL);
    EXPECT_EQ(boxes, std::vector<std::string>{std::string(kBox) + " Cover Open. -> IDOK"});
    EXPECT_EQ(Motors(), c.motors);
    EXPECT_GE(Device().Mechanics().sheet, 0) << "the sheet had left the tray";
    EXPECT_EQ(Vendor(0x80) > 0, c.searched);
    EXPECT_EQ(Vendor(0x47) + Vendor(0x48), 0u) << "no registration";
    ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--cover", "closed"));
    Device().ClearTray();
  }
}

// The light adjustment by white plate and the counters' clearing. A plate that cannot be fed is a
// device error: the run ends with IDCANCEL and the counters, flagged after it, keep their counts.
// A plate in the tray leaves the device a curve of a new stamp (and in its boot loader, for the
// restart its callers wait for: the last case); with the counters flagged after it, the device
// is restarted and back on its firmware before they are cleared.
TEST_F(FlagModePaperPath, ThePlateLightAdjustmentAndTheCountersClearing) {
  struct Case {
    const char* what;
    int32_t plate, clear;
    bool loadPlate;
    INT_PTR result;
    bool newCurve;
    uint32_t jams;
  };
  const Case cases[] = {
      {"an empty tray", 1, 1, false, IDCANCEL, false, 5},
      {"the counters alone", 0, 1, false, IDOK, false, 0},
      {"a plate in the tray and the counters", 1, 1, true, IDOK, true, 0},
      {"a plate in the tray", 1, 0, true, IDOK, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire::ServiceDataPage page(m_Scanner->ReadServiceDataBank(0));
    page.Set(wire::ServiceField::JamCountP02, 5);
    m_Scanner->WriteServiceDataBank(0, page.Bytes());
    if (c.loadPlate) {
      ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--load", "white-plate"));
    }
    const uint32_t stampBefore = Device().SensorState().curveStamp;
    m_PlateLightAdjust = c.plate;
    std::vector<std::string> boxes;
    {
      m470test::ClockPump pump(m_Clock);  // the plate's feed retries and the flash wait on the clock
      EXPECT_EQ(Run(0, 0, c.clear, boxes), c.result);
    }
    EXPECT_EQ(Device().SensorState().curveStamp != stampBefore, c.newCurve);
    if (c.result == IDOK) {
      EXPECT_EQ(boxes, std::vector<std::string>{});
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{std::string(kBox) + "No paper -> IDOK"});
    }
    EXPECT_FALSE(Device().PlateInPath()) << "no plate is left in the path";
    if (!c.newCurve || c.clear != 0) {
      const wire::ServiceDataPage after(m_Scanner->ReadServiceDataBank(0));
      EXPECT_EQ(after.Get(wire::ServiceField::JamCountP02), c.jams);
    }
  }
}

}  // namespace
}  // namespace toolwindows
