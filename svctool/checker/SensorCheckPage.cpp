/*
 * Checks keys and sensors in two phases: first all inputs have to be released at the same time,
 * then each has to be operated, in any order. DoCheck polls the status word on the worker and
 * publishes it in m_Raw and the filtered bits in m_Detected; the window's timer reads these two
 * and redraws. Meanwhile the panel's job number blinks, and StopBlinking, called when a run ends
 * and when the page is destroyed, puts the old one back.
 */
#include "svctool/checker/SensorCheckPage.h"


#include "platform/time/Clock.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/Static.h"
#include "svctool/checker/CheckerTemplates.h"
#include "svctool/checker/ResultSet.h"
#include "svctool/checker/SensorBitFilter.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolBitmaps.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

class CKeyDetectedStatusMessanger : public CCheckProcStatusManager {
 public:
  using CCheckProcStatusManager::CCheckProcStatusManager;
};

}  // namespace

CPspSensorCheckDlg::CPspSensorCheckDlg(CResultSet& results, CScanner& scanner)
    : CCheckTemplatePropertyPage(kTemplate, results), m_Scanner(scanner) {
  std::vector<ui::DialogItem> own;
  // In the row as the operator meets them on the scanner.
  constexpr int kRow[] = {1292, 1295, 1296, 1297, 1293, 1294};
  // The outer loop sets the order on screen: the pictures stand 38 units apart, the first at x =
  // 153, the third at 229.
  for (size_t i = 0; i < std::size(kRow); ++i) {
    for (const Input& input : kInputs) {
      if (input.picture != kRow[i]) continue;
      const int x = 153 + static_cast<int>(i) * 38;
      own.push_back(ToolItem("STATIC", "", input.mark, x + 2, 60, 22, 10, ui::SS_BITMAP));
      own.push_back(ToolItem("STATIC", "", input.picture, x, 74, 22, 26, ui::SS_BITMAP));
      // Which input a picture shows, also for a checker who does not know the shapes.
      own.push_back(ToolItem("STATIC", SensorLabel(input.setBitmap), ui::IDC_STATIC, x - 7, 90, 36, 16, ui::SS_CENTER));
    }
  }
  AddCheckPageTemplate({kTemplate, "Sensor Check", false, true}, std::move(own));
}

// The worker uses this object's fields and overrides, so it has to end before they go.
CPspSensorCheckDlg::~CPspSensorCheckDlg() { WaitCheckThread(); }

bool CPspSensorCheckDlg::OnInitDialog() {
  CCheckTemplatePropertyPage::OnInitDialog();
  for (size_t i = 0; i < std::size(kInputs); ++i) {
    // Stored in pairs: index 2 * i holds the picture for a set bit and 2 * i + 1 the one for a
    // clear bit, as ShowInputs expects.
    m_Pictures[2 * i] = LoadToolBitmap(kInputs[i].setBitmap);
    m_Pictures[2 * i + 1] = LoadToolBitmap(kInputs[i].clearBitmap);
  }
  // Drawn at once, as the first timer message comes only after kDisplayMs.
  ShowInputs();
  ui::SetTimer(m_hWnd, kDisplayTimer, kDisplayMs, nullptr);
  return true;
}

void CPspSensorCheckDlg::OnDestroy() {
  // The timer goes before the bitmaps, so that no tick draws a deleted one.
  ui::KillTimer(m_hWnd, kDisplayTimer);
  CCheckTemplatePropertyPage::OnDestroy();
  StopBlinking();
  for (ui::HBITMAP& picture : m_Pictures) {
    if (picture != nullptr) ui::DeleteObject(picture);
    picture = nullptr;
  }
}

bool CPspSensorCheckDlg::OnPageMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                       ui::INT_PTR& result) {
  if (message != platform::WM_TIMER || wParam != kDisplayTimer) {
    return CCheckTemplatePropertyPage::OnPageMessage(message, wParam, lParam, result);
  }
  ShowInputs();
  result = 0;
  return true;
}

void CPspSensorCheckDlg::ShowInputs() {
  const uint32_t raw = m_Raw.load();
  const uint32_t detected = m_Detected.load();
  for (size_t i = 0; i < std::size(kInputs); ++i) {
    const Input& input = kInputs[i];
    const ui::HBITMAP picture = m_Pictures[2 * i + ((raw & input.bit) != 0 ? 0 : 1)];
    const ui::HBITMAP mark = (detected & input.bit) != 0 ? PassMark() : PendingMark();
    if (const ui::HWND item = GetDlgItem(input.picture)) {
      ui::SendMessageA(item, ui::STM_SETIMAGE, ui::IMAGE_BITMAP, reinterpret_cast<platform::LPARAM>(picture));
    }
    if (const ui::HWND item = GetDlgItem(input.mark)) {
      ui::SendMessageA(item, ui::STM_SETIMAGE, ui::IMAGE_BITMAP, reinterpret_cast<platform::LPARAM>(mark));
    }
  }
}

// The operator's job number back, without blinking; errors are only logged (the page is ending).
void CPspSensorCheckDlg::StopBlinking() {
  // The worker and OnDestroy may both come here; the exchange lets just one of them write to the
  // panel, and nothing is written if the blinking never began.
  if (!m_Blinking.exchange(false)) return;
  try {
    m_Scanner.SetPanelJobNumber(false, m_SavedJobNumber);
  } catch (const CCmdError& error) {
    WriteToolLog("Sensor Check: %s\n", error.GetErrorText().c_str());
  }
}

bool CPspSensorCheckDlg::PhaseTimedOut(CCheckProcStatusManager& status, const char* phase, uint32_t startTick,
                                       uint32_t seen) {
  // A limit of 0 means no time-out. The unsigned difference stays right across a tick wrap, and a
  // phase that has lasted exactly the limit still goes on.
  if (m_PhaseLimitMs == 0 || platform::GetClock().TickCount() - startTick <= m_PhaseLimitMs) return false;
  std::string missing;
  for (const Input& input : kInputs) {
    if ((seen & input.bit) != 0) continue;
    missing += missing.empty() ? "" : ", ";
    missing += input.name;
  }
  status.ShowText(GetLocString(phase) + "\r\nTime out: " + missing);
  return true;
}

int CPspSensorCheckDlg::DoCheck() {
  CKeyDetectedStatusMessanger status(this);
  const auto clear = [this] {
    m_Raw = 0;
    m_Detected = 0;
  };
  try {
    clear();
    WaitSettleTime();
    const std::string job = m_Scanner.GetPanelJobNumber();
    m_SavedJobNumber = job.empty() ? '0' : job[0];
    // Set after the saved digit and before the panel command, so that StopBlinking has a digit to
    // restore, also when the command throws.
    m_Blinking = true;
    m_Scanner.SetPanelJobNumber(true, '8');
    status.ShowLines({"Sensor Check I", "Do not touch keys. Remove paper. Close cover."});
    CSensorBitFilter released(static_cast<uint32_t>(GetIniInt("MonitoringTime", 1000)),
                              static_cast<uint32_t>(GetIniInt("ChataCount", 5)));
    uint32_t phaseStart = platform::GetClock().TickCount();
    for (;;) {
      if (IsStopRequested() || PhaseTimedOut(status, "Sensor Check I", phaseStart, m_Detected.load())) {
        StopBlinking();
        return -1;
      }
      const uint32_t raw = m_Scanner.ReadSensorStatus();
      m_Raw = raw;
      // Inverted, so that a released input counts as a set bit: raw 0x5 resets the time and
      // samples of bits 0 and 2 and lets the others run on.
      const uint32_t detected = released.Update(~raw, platform::GetClock().TickCount());
      m_Detected = detected;
      // Nothing is accumulated here: all inputs must be detected in one update, so touching a key
      // starts its time again.
      if ((detected & kInputMask) == kInputMask) break;
    }
    status.ShowLines({"Sensor Check I", "Completed."});
    SetSubResult("Sensor Off check", kResultOK);
    WaitSettleTime();
    clear();
    status.ShowLines({"Sensor Check II", "Checking keys and sensors."});
    // A fresh filter with its own thresholds; nothing counted in the first phase carries over.
    CSensorBitFilter operated(kOperatedMs, kOperatedCount);
    uint32_t accumulated = 0;
    phaseStart = platform::GetClock().TickCount();
    for (;;) {
      if (IsStopRequested() || PhaseTimedOut(status, "Sensor Check II", phaseStart, accumulated)) {
        StopBlinking();
        return -1;
      }
      const uint32_t raw = m_Scanner.ReadSensorStatus();
      m_Raw = raw;
      const uint32_t before = accumulated;
      // Once detected, a bit stays, so the operator can work the inputs one after another.
      accumulated |= operated.Update(raw, platform::GetClock().TickCount());
      m_Detected = accumulated;
      // Without the pictures the operator learns here which input counted.
      for (const Input& input : kInputs) {
        // Tells just the newly counted inputs: before 0x1 and accumulated 0x5 leave 0x4.
        if (m_PhaseLimitMs != 0 && (accumulated & ~before & input.bit) != 0) {
          status.ShowText(GetLocString("Sensor Check II") + "\r\n" + input.name + " OK");
        }
      }
      if ((accumulated & kInputMask) == kInputMask) break;
    }
    status.ShowLines({"Sensor Check II", "Completed."});
    SetSubResult("Sensor ON check", kResultOK);
    StopBlinking();
    WaitSettleTime();
    clear();
    return 0;
  } catch (const CCmdError& error) {
    // On the status line: the window thread may be waiting for this worker.
    status.ShowText(GetLocString("Sensor Check") + "\r\n" + error.GetErrorText());
    StopBlinking();
    return -1;
  }
}

}  // namespace brisko
