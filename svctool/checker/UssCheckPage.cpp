/*
 * Runs the ultrasonic sensor's check on a worker thread while the window thread shows the
 * readings. DoCheck reads analog blocks in a loop, copies each full one to m_Reply under
 * m_ReplyLock and gives its level and noise to a CUssJudge, whose verdict ends the check. A window
 * timer leads to ShowReading, which takes its own copy under the same lock and updates bars,
 * values and lamps.
 */
#include "svctool/checker/UssCheckPage.h"

#include <cstdio>

#include "platform/time/Clock.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Progress.h"
#include "platform/ui/controls/Static.h"
#include "svctool/checker/CheckerTemplates.h"
#include "svctool/checker/UssJudge.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolBitmaps.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

class CUssStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};


}  // namespace

CPspUssCheckDlg::CPspUssCheckDlg(CResultSet& results, CScanner& scanner)
    : CCheckTemplatePropertyPage(kTemplate, results), m_Scanner(scanner) {
  // Room for a whole block from the start, so that copying one under the lock need not allocate.
  m_Reply.reserve(CScanner::kAnalogBlockSize);
  m_Shown.reserve(CScanner::kAnalogBlockSize);
  const platform::DWORD edit = ui::WS_BORDER | ui::ES_READONLY;
  AddCheckPageTemplate({kTemplate, "USS Check", false, false},
                       {
                           ToolItem("STATIC", "", kDetectLamp, 160, 60, 11, 11, ui::SS_BITMAP),
                           ToolItem("STATIC", "Detect", ui::IDC_STATIC, 176, 62, 50, 8, ui::SS_LEFT),
                           ToolItem("STATIC", "", kByLevelLamp, 240, 60, 11, 11, ui::SS_BITMAP),
                           ToolItem("STATIC", "By Level", ui::IDC_STATIC, 256, 62, 50, 8, ui::SS_LEFT),
                           ToolItem("STATIC", "Sonic :", ui::IDC_STATIC, 160, 86, 30, 8, ui::SS_LEFT),
                           ToolItem(ui::PROGRESS_CLASSA, "", kSonicBar, 194, 84, 140, 12, ui::WS_BORDER),
                           ToolItem("EDIT", "", kSonicValue, 340, 84, 24, 12, edit),
                           ToolItem("STATIC", "Noise :", ui::IDC_STATIC, 160, 106, 30, 8, ui::SS_LEFT),
                           ToolItem(ui::PROGRESS_CLASSA, "", kNoiseBar, 194, 104, 140, 12, ui::WS_BORDER),
                           ToolItem("EDIT", "", kNoiseValue, 340, 104, 24, 12, edit),
                       });
}

// The worker uses this class's members, so it must have ended before they are destroyed; a wait in
// the base class's destructor would come too late.
CPspUssCheckDlg::~CPspUssCheckDlg() { WaitCheckThread(); }

bool CPspUssCheckDlg::OnInitDialog() {
  CCheckTemplatePropertyPage::OnInitDialog();
  m_Lit = LoadToolBitmap(kLampLit);
  m_Out = LoadToolBitmap(kLampDark);
  // The bars span a byte's range, so a reading is set as the position without scaling.
  for (const int bar : {kSonicBar, kNoiseBar}) {
    ui::SendMessageA(GetDlgItem(bar), ui::PBM_SETRANGE, 0, ui::MAKELPARAM(0, 255));
  }
  for (const int lamp : {kDetectLamp, kByLevelLamp}) {
    ui::SendMessageA(GetDlgItem(lamp), ui::STM_SETIMAGE, ui::IMAGE_BITMAP, reinterpret_cast<platform::LPARAM>(m_Out));
  }
  ui::SetTimer(m_hWnd, kDisplayTimer, kDisplayMs, nullptr);
  return true;
}

void CPspUssCheckDlg::OnDestroy() {
  ui::KillTimer(m_hWnd, kDisplayTimer);
  CCheckTemplatePropertyPage::OnDestroy();
  // The static controls do not own the pictures set into them, so the page deletes them itself.
  // The handles are cleared so that a second call deletes nothing twice.
  for (ui::HBITMAP* lamp : {&m_Lit, &m_Out}) {
    if (*lamp != nullptr) ui::DeleteObject(*lamp);
    *lamp = nullptr;
  }
}

bool CPspUssCheckDlg::OnPageMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                    ui::INT_PTR& result) {
  // Only the display timer is handled here; other messages and timers belong to the base page.
  if (message != platform::WM_TIMER || wParam != kDisplayTimer) {
    return CCheckTemplatePropertyPage::OnPageMessage(message, wParam, lParam, result);
  }
  ShowReading();
  result = 0;
  return true;
}

void CPspUssCheckDlg::ShowReading() {
  {
    // The lock covers only the copy. The messages to the controls are sent after it is released,
    // so the worker never waits for the drawing.
    std::lock_guard lock(m_ReplyLock);
    m_Shown.assign(m_Reply.begin(), m_Reply.end());
  }
  // Before the first full block m_Reply is empty, and the fixed byte positions below would lie
  // outside it.
  if (m_Shown.size() < CScanner::kAnalogBlockSize) return;
  const auto show = [this](int bar, int value, uint8_t reading) {
    ui::SendMessageA(GetDlgItem(bar), ui::PBM_SETPOS, reading, 0);
    // Two hex digits and the terminator: a reading of 118 is shown as "76".
    char text[4];
    std::snprintf(text, sizeof text, "%02X", reading);
    // Only a change is written, so that the edit does not flicker.
    if (GetDlgItemText(value) != text) SetDlgItemText(value, text);
  };
  show(kSonicBar, kSonicValue, m_Shown[kLevelByte]);
  show(kNoiseBar, kNoiseValue, m_Shown[kNoiseByte]);
  const uint8_t flags = m_Shown[kFlagsByte];
  // The flags are independent: 0x0C lights both lamps, 0x04 only By Level.
  for (const auto& [lamp, flag] : {std::pair{kByLevelLamp, kByLevelFlag}, {kDetectLamp, kDetectFlag}}) {
    const ui::HBITMAP picture = (flags & flag) != 0 ? m_Lit : m_Out;
    ui::SendMessageA(GetDlgItem(lamp), ui::STM_SETIMAGE, ui::IMAGE_BITMAP, reinterpret_cast<platform::LPARAM>(picture));
  }
}

// Returns 0 only when the judge passes the sensor; a failed verdict, a stop request and a command
// error all give -1.
int CPspUssCheckDlg::DoCheck() {
  CUssStatusMessanger status(this);
  try {
    WaitSettleTime();
    status.ShowLines({"Ultra-sonic Sensor Check", "Checking sensor."});
    // With the values given here, a pass needs level 118 to 255 and noise 0 to 40 for more than
    // 2000 ms; readings outside can fail the check only after 5000 ms.
    CUssJudge judge(static_cast<uint32_t>(GetIniInt("MonitoringTime", 2000)),
                    static_cast<uint32_t>(GetIniInt("ChataCount", 10)),
                    static_cast<uint32_t>(GetIniInt("NgMonitoringTime", 5000)),
                    static_cast<uint32_t>(GetIniInt("NgChataCount", 50)), GetIniInt("Level.Min", 118),
                    GetIniInt("Level.Max", 255), GetIniInt("Noise.Min", 0), GetIniInt("Noise.Max", 40));
    std::vector<uint8_t> reply;
    reply.reserve(CScanner::kAnalogBlockSize);
    while (!IsStopRequested()) {
      m_Scanner.ReadAnalogData(reply);
      // A short block is neither shown nor judged, so it adds nothing to the judge's counts; the
      // loop asks again after looking for a stop request.
      if (reply.size() < CScanner::kAnalogBlockSize) continue;
      {
        std::lock_guard lock(m_ReplyLock);
        m_Reply.assign(reply.begin(), reply.end());
      }
      // The tick is taken after the read has returned, so the time spent reading counts towards
      // the judge's limits.
      switch (judge.Judge(reply[kLevelByte], reply[kNoiseByte], platform::GetClock().TickCount())) {
        case CUssJudge::Result::Pass:
          status.ShowLines({"Ultra-sonic Sensor Check", "Completed."});
          // The wait stands before the return so that "Completed." can be seen before the page
          // advances.
          WaitSettleTime();
          return 0;
        case CUssJudge::Result::Fail:
          return -1;
        case CUssJudge::Result::GoOn:
          break;
      }
    }
    // Reached only by a stop request, which counts as not passed.
    return -1;
  } catch (const CCmdError& error) {
    // On the status line: the window thread may be waiting for this worker.
    status.ShowText(GetLocString("Ultra-sonic Sensor Check") + "\r\n" + error.GetErrorText());
    return -1;
  }
}

}  // namespace brisko
