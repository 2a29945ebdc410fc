// The adjustment progress dialog on virtual time in front of the simulated M-470: the work handed to
// it runs on its worker while the newest text of the report queue shows; the dialog ends by itself
// with the work, and a device error is shown and makes it IDCANCEL.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/ui/KeyState.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "tests/simulator/VerbOption.h"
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

}  // namespace
}  // namespace toolwindows
