#include "svctool/ui/AdjustmentDlg.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <system_error>

#include "platform/time/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Static.h"
#include "svctool/adjust/PlateAdjustment.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/HeadlessDialogs.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/Message.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"
#include "svctool/ui/WaitDeviceArrival.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// Type 0: the sheet path cleared before the steps.
constexpr uint8_t kPathClear = 0;
constexpr int kMotorSpeed = 300;
constexpr int kPickSpeed = 200;
// Status passes that must see the sheet (at the sensor, or gone from the path); the motors stop
// halfway so that the sheet stands still for the rest.
constexpr int kSettlePasses = 20;
constexpr int kStopAfter = 10;
constexpr int kCalBytePasses = 256;
constexpr int kDoubleFeedTries = 4;
constexpr size_t kReceiverChannel = 2;
constexpr size_t kDoubleFeedChannel = 3;

// The status word of FF 52, s0 the most significant byte.
struct SensorStatus {
  uint32_t word;
  uint8_t Byte(int i) const { return static_cast<uint8_t>(word >> (24 - 8 * i)); }
  bool PaperPresent() const { return (Byte(0) & 0x01) != 0; }
  bool CoverOpen() const { return (Byte(0) & 0x04) != 0 || (Byte(3) & 0x04) != 0; }
  bool SheetAtSensor() const { return (Byte(2) & 0x01) != 0; }
  bool SheetInPath() const { return (Byte(0) & 0x02) != 0 || SheetAtSensor(); }
};

ui::DialogTemplate AdjustmentTemplate() {
  using D = CAdjustmentDlg;
  return ToolDialogTemplate("Adjustment", 187, 85, kToolDialogStyle,
                            {
                                ToolItem("STATIC", "", D::kProgress, 7, 39, 173, 28, ui::SS_LEFT),
                                ToolItem("STATIC", "", D::kPicture, 7, 18, 173, 60, ui::SS_LEFT),
                            });
}

}  // namespace

CAdjustmentDlg::CAdjustmentDlg(ui::HWND owner, CScanner& scanner)
    : CToolDialog(kTemplate, owner), m_Scanner(scanner), m_MainMotor(scanner), m_PickMotor(scanner) {
  AddToolDialog(kTemplate, AdjustmentTemplate());
}

CAdjustmentDlg::~CAdjustmentDlg() { JoinWorker(); }

void CAdjustmentDlg::JoinWorker() {
  if (m_Worker.joinable()) m_Worker.join();
}

void CAdjustmentDlg::WaitForWorker() {
  std::unique_lock g(m_Lock);
  m_Ended.wait(g, [this] { return m_WorkerEnded; });
}

bool CAdjustmentDlg::OnInitDialog() {
  {
    std::lock_guard g(m_Lock);
    m_WorkerEnded = false;
    m_ErrorText.clear();
  }
  m_Error = false;
  // Before the worker starts: it drives them.
  ResetMotors();
  try {
    m_Worker = std::thread([this] { Work(); });
  } catch (const std::system_error& e) {
    WriteToolLog("The adjustment could not start: %s\n", e.what());
    m_Error = true;
    EndDialog(ui::IDCANCEL);
    return true;
  }
  ui::SetTimer(m_hWnd, kPollTimer, kPollMs, nullptr);
  m_Picture.SubclassDlgItem(kPicture, m_hWnd);
  ShowDlgItem(kPicture, false);
  return true;
}

void CAdjustmentDlg::OnDestroy() { JoinWorker(); }

void CAdjustmentDlg::ResetMotors() {
  for (CMotor* motor : {static_cast<CMotor*>(&m_MainMotor), static_cast<CMotor*>(&m_PickMotor)}) {
    motor->SetForward();
    motor->ClearOption();
    motor->speed = kMotorSpeed;
  }
}

void CAdjustmentDlg::StopMotors() {
  m_PickMotor.Stop();
  m_MainMotor.Stop();
}

void CAdjustmentDlg::Work() {
  // The job's own result is not the dialog's: that says whether an error ended the job.
  if (m_pfnWork != nullptr) {
    RunCallback();
  } else {
    RunAdjustments();
  }
  std::lock_guard g(m_Lock);
  m_WorkerEnded = true;
  m_Ended.notify_all();
}

int32_t CAdjustmentDlg::RunCallback() {
  std::string error;
  try {
    return m_pfnWork(m_pWorkArg);
  } catch (const CCmdError& e) {
    error = GetLocString(e.GetErrorText().c_str());
  } catch (const std::exception& e) {
    // Not the device's error, but a job that stopped all the same: said, not swallowed.
    error = e.what();
  }
  std::lock_guard g(m_Lock);
  m_ErrorText = std::move(error);
  m_Error = true;
  return 0;
}

int32_t CAdjustmentDlg::RunAdjustments() {
  std::string error;
  try {
    m_Scanner.ObjectPosition(kPathClear);
    // The label goes through the report queue like every other text, so that only the dialog's
    // thread writes to its controls (the poll puts the run number before it).
    for (const int32_t check : {m_bSensorCheck, m_bSensorCheck2}) {
      if (check == 0) continue;
      m_Scanner.ReportStatus(GetLocString(kSensorCheckLabel));
      m_Scanner.SensorConnectCheck();
    }
    // A sheet that did not come, an open cover or a double feed that did not settle leaves the
    // device unadjusted: the run fails there, as a device error would.
    if (m_bDFDAdjust != 0 && AdjustDoubleFeed() == 0) {
      m_Error = true;
      return 0;
    }
    if (m_bRegistAdjust != 0) m_Scanner.RegistAdjustment();
    if (m_bPlateLightAdjust != 0) {
      adjust::DokotaiAdjustment(m_Scanner);
      // The curve's download leaves the device in its boot loader, which keeps no counters: a
      // step after it needs the firmware back.
      if (m_bClearCounters != 0) RestartDevice();
    }
    if (m_bClearCounters != 0) m_Scanner.ClearCounters();
    return 1;
  } catch (const CCmdError& e) {
    error = e.GetErrorText();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A status read that failed must not leave the sheet moving.
  if (m_PickMotor.running != 0 || m_MainMotor.running != 0) StopMotors();
  std::lock_guard g(m_Lock);
  m_ErrorText = std::move(error);
  m_Error = true;
  return 0;
}

void CAdjustmentDlg::RestartDevice() {
  // As the arrival wait does, without its window: the restart, the first try after it, then one
  // try after another until the limit.
  m_Scanner.Reselect();
  m_Scanner.Close();
  platform::Clock& clock = platform::GetClock();
  const uint64_t limit = clock.NowMs() + CWaitDeviceArrival::kLimitMs;
  clock.SleepMs(CWaitDeviceArrival::kFirstAttemptMs);
  for (;;) {
    try {
      if (m_Scanner.Connect(0) != 0) break;
    } catch (const CCmdError& error) {
      WriteToolLog("Reconnecting: %s\n", error.GetErrorText().c_str());
    }
    if (clock.NowMs() >= limit) throw CCmdError(std::string(kNotBack));
    clock.SleepMs(CWaitDeviceArrival::kAfterArrivalMs);
  }
  if (const std::string boot = BootLoaderAfterResetText(m_Scanner); !boot.empty()) throw CCmdError(boot);
  m_Scanner.ReserveUnit();
}

int32_t CAdjustmentDlg::Fail(std::string text) {
  std::lock_guard g(m_Lock);
  m_ErrorText = std::move(text);
  return 0;
}

int32_t CAdjustmentDlg::WaitPaperAtSensor() {
  m_TimedOut = 0;
  if (!SensorStatus{m_Scanner.ReadSensorStatus()}.PaperPresent()) return Fail(kNotPaper);
  ui::PostMessageA(m_hWnd, kStartTimeOut, kSheetTimeOutMs, 0);
  m_PickMotor.SetForward();
  m_PickMotor.speed = kPickSpeed;
  m_PickMotor.Start();
  m_MainMotor.Start();
  for (int left = kSettlePasses;;) {
    const SensorStatus status{m_Scanner.ReadSensorStatus()};
    if (status.CoverOpen()) {
      StopMotors();
      return Fail(kCoverOpen);
    }
    if (status.SheetAtSensor()) {
      if (left == kStopAfter) {
        ui::PostMessageA(m_hWnd, kStopTimeOut, 0, 0);
        StopMotors();
      }
      if (--left == 0) return 1;
    }
    if (m_TimedOut != 0) {
      StopMotors();
      return Fail(kJam);
    }
  }
}

int32_t CAdjustmentDlg::FeedThrough() {
  m_TimedOut = 0;
  ui::PostMessageA(m_hWnd, kStartTimeOut, kFeedTimeOutMs, 0);
  m_MainMotor.Start();
  m_PickMotor.SetReverse();
  m_PickMotor.Start();
  for (int left = kSettlePasses;;) {
    const SensorStatus status{m_Scanner.ReadSensorStatus()};
    if (status.CoverOpen()) {
      StopMotors();
      return Fail(kCoverOpen);
    }
    if (!status.SheetInPath()) {
      if (left == 0) {
        ui::PostMessageA(m_hWnd, kStopTimeOut, 0, 0);
        StopMotors();
        return 1;
      }
      --left;
    }
    if (m_TimedOut != 0) {
      StopMotors();
      return Fail(kJam);
    }
  }
}

int32_t CAdjustmentDlg::AdjustDoubleFeed() {
  CToolSettings& settings = m_Scanner.GetToolSettings();
  const int32_t light = settings.dfdDefaultReceiveLight.Value();
  const int32_t range = settings.dfdDefaultTargetLightRange.Value();
  const auto lightTimesPaper = static_cast<uint16_t>(light * settings.dfdDefaultPaper.Value());
  const auto thickness = static_cast<uint16_t>(settings.dfdDefaultThickness.Value());
  m_Scanner.ReadDFDData();
  m_Scanner.WriteDFDValues(0, lightTimesPaper, thickness, static_cast<uint16_t>(settings.dfdDefaultTarget.Value()));
  if (WaitPaperAtSensor() == 0) return 0;

  // The emitter's level: one step a pass towards the receiver's light, held at the ends.
  bool found = false;
  for (int pass = 0, level = 0; pass < kCalBytePasses && !found; ++pass) {
    if (SensorStatus{m_Scanner.ReadSensorStatus()}.CoverOpen()) return Fail(kCoverOpen);
    m_Scanner.SetDFDCalByte(static_cast<uint8_t>(level));
    const int32_t received = m_Scanner.ReadADValues()[kReceiverChannel];
    found = std::abs(received - light) <= range;
    if (received > light && level < 255) ++level;
    if (received < light && level > 0) --level;
  }
  if (!found) return Fail(kDFDFault);
  if (FeedThrough() == 0) return 0;

  int32_t target = m_Scanner.ReadADValues()[kDoubleFeedChannel];
  int32_t value = 0;
  for (int attempt = 0; attempt < kDoubleFeedTries; ++attempt) {
    m_Scanner.WriteDFDValues(0, lightTimesPaper, thickness, static_cast<uint16_t>(target));
    m_Scanner.RegistAndDFDAdjustment(false, false);
    value = m_Scanner.GetDFDValue();
    const int32_t off = value - light;
    if (std::abs(off) <= range) return 1;
    target = (target + off * (attempt == 0 ? 2 : 1)) & 0xFF;
  }
  char text[32];
  std::snprintf(text, sizeof text, kDFDNotReached, static_cast<int>(value));
  return Fail(text);
}

std::string CAdjustmentDlg::Prefix() const {
  if (m_nRunNumber == 0) return {};
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, kRunNumberFormat, m_nRunNumber);
  return prefix;
}

bool CAdjustmentDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM, ui::INT_PTR& result) {
  if (message == kStartTimeOut) {
    ui::SetTimer(m_hWnd, kTimeOutTimer, static_cast<platform::UINT>(wParam), nullptr);
  } else if (message == kStopTimeOut) {
    ui::KillTimer(m_hWnd, kTimeOutTimer);
  } else if (message == platform::WM_TIMER && wParam == kTimeOutTimer) {
    ui::KillTimer(m_hWnd, kTimeOutTimer);
    m_TimedOut = 1;
  } else if (message == platform::WM_TIMER && wParam == kPollTimer) {
    OnPoll();
  } else {
    return false;
  }
  result = 0;
  return true;
}

void CAdjustmentDlg::OnPoll() {
  bool ended = false;
  std::string error;
  {
    std::lock_guard g(m_Lock);
    ended = m_WorkerEnded;
    error = m_ErrorText;
  }
  if (ended) {
    ui::KillTimer(m_hWnd, kPollTimer);
    // What the job reported last and was not shown would be the next dialog's first text.
    while (m_Scanner.GetNextImageMessage()) {
    }
    if (m_Error) {
      WriteToolLog("%s\n", error.c_str());
      ui::MessageBoxA(m_hWnd, error.c_str(), CBriskoToolApp::kAppName, ui::MB_OK);
    }
    EndDialog(m_Error ? ui::IDCANCEL : ui::IDOK);
    return;
  }
  std::unique_ptr<CMessage> last;
  while (std::unique_ptr<CMessage> next = m_Scanner.GetNextImageMessage()) last = std::move(next);
  if (last && last->GetType() == kMsgString) {
    ShowProgressText(m_hWnd, kProgress, Prefix() + static_cast<const CMessageString&>(*last).GetText());
  }
}

}  // namespace brisko
