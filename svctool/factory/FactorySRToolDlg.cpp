/*
 * Shows the factory tool's dialog, which runs the production steps and displays the scanner's keys
 * and sensors live. A monitor thread reads the sensor word and the window's timer draws it, each
 * waiting for the other through a signal and a pending count. m_DeviceLock keeps the monitor's
 * reads apart from the window's short device calls, while several longer operations stop the
 * monitor altogether. Buttons and number keys meet in RunCommand, which checks the user level
 * before it starts a step. When the device goes, the scanner is closed and a poll timer looks for
 * it until the monitor can start again.
 */
#include "svctool/factory/FactorySRToolDlg.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/ui/FileDialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MsgFilter.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/DeviceNotify.h"
#include "platform/time/Clock.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/CommandTable.h"
#include "svctool/app/UserLevel.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"
#include "svctool/factory/FactoryCommands.h"
#include "svctool/factory/FactoryHandOver.h"
#include "svctool/factory/FactoryPictures.h"
#include "svctool/factory/FactorySteps.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"
#include "svctool/ui/WaitDeviceArrival.h"
#include "svctool/ui/WaitDialog.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

using D = CFactorySRToolDlg;

// The position of a row is also its index in m_ShownIds, and the transparent rows fill m_Keys in
// this order. The set and clear numbers must be ones that AddFactoryPictures registers.
constexpr std::array<SensorPicture, 8> kSensorPictures = {{
    {.bit = 31, .control = D::kStartKey, .set = 230, .clear = 231, .transparent = true},
    {.bit = 30, .control = D::kStopKey, .set = 233, .clear = 234, .transparent = true},
    {.bit = 29, .control = D::kDownKey, .set = 238, .clear = 236, .transparent = true},
    {.bit = 28, .control = D::kUpKey, .set = 242, .clear = 243, .transparent = true},
    {.bit = 27, .control = D::kCover, .set = 248, .clear = 249, .transparent = false},
    {.bit = 26, .control = D::kDoor, .set = 229, .clear = 226, .transparent = false},
    {.bit = 24, .control = D::kFeedSensor, .set = 227, .clear = 228, .transparent = false},
    {.bit = 23, .control = D::kPowerSwitch, .set = 250, .clear = 251, .transparent = false},
}};

constexpr const char* kSpeedWait = "Now on scanning. Please wait ...";

// The hook procedure is a static function and gets no pointer to its dialog, so it finds it here.
thread_local CFactorySRToolDlg* t_FilterOwner = nullptr;

// The digits on the buttons match the number pad keys in OnKey, so a label and its key must change
// together. The done marks are empty statics here; OnInitDialog attaches their picture and hides
// them.
ui::DialogTemplate FactoryTemplate() {
  constexpr platform::DWORD kPush = ui::BS_PUSHBUTTON | ui::WS_TABSTOP;
  constexpr platform::DWORD kStep = kPush | ui::BS_LEFT;
  constexpr platform::DWORD kShown = ui::ES_READONLY | ui::ES_AUTOHSCROLL | ui::WS_BORDER;
  constexpr platform::DWORD kPicture = ui::SS_BITMAP;
  std::vector<ui::DialogItem> items = {
      ToolItem("EDIT", "", D::kProduct, 7, 7, 168, 12, kShown),
      ToolItem("STATIC", "Serial :", 1001, 182, 9, 30, 8, ui::SS_RIGHT),
      ToolItem("EDIT", "", D::kSerial, 214, 7, 73, 12, kShown),
      ToolItem("BUTTON", "I", 1002, 7, 24, 136, 46, ui::BS_GROUPBOX),
      ToolItem("STATIC", "", D::kStartKey, 17, 40, 20, 15, kPicture),
      ToolItem("STATIC", "", D::kStopKey, 47, 40, 20, 15, kPicture),
      ToolItem("STATIC", "", D::kDownKey, 77, 40, 20, 15, kPicture),
      ToolItem("STATIC", "", D::kUpKey, 107, 40, 20, 15, kPicture),
      ToolItem("BUTTON", "II", 1003, 151, 24, 136, 46, ui::BS_GROUPBOX),
      ToolItem("STATIC", "", D::kCover, 163, 40, 14, 13, kPicture),
      ToolItem("STATIC", "", D::kPowerSwitch, 193, 40, 14, 13, kPicture),
      ToolItem("STATIC", "", D::kDoor, 223, 40, 14, 13, kPicture),
      ToolItem("STATIC", "", D::kFeedSensor, 253, 40, 14, 13, kPicture),
      ToolItem("BUTTON", "III", 1004, 7, 76, 280, 106, ui::BS_GROUPBOX),
      ToolItem("BUTTON", "1: All Adjustment", D::kAllAdjustment, 17, 90, 100, 14, kStep),
      ToolItem("STATIC", "", D::kDoneMarks[0], 122, 90, 14, 14, ui::SS_LEFT),
      ToolItem("BUTTON", "2: Motor", D::kMotor, 17, 110, 100, 14, kStep),
      ToolItem("STATIC", "", D::kDoneMarks[1], 122, 110, 14, 14, ui::SS_LEFT),
      ToolItem("STATIC", "3 : Set Serial Number", 1005, 17, 133, 78, 8, ui::SS_LEFT),
      ToolItem("EDIT", "", D::kNewSerial, 98, 131, 92, 12, ui::ES_AUTOHSCROLL | ui::WS_BORDER | ui::WS_TABSTOP),
      ToolItem("BUTTON", "3 : Set", D::kSetSerial, 196, 130, 50, 14, kPush),
      ToolItem("STATIC", "", D::kDoneMarks[2], 251, 130, 14, 14, ui::SS_LEFT),
      ToolItem("BUTTON", "4: Measure Speed", D::kMeasureSpeed, 17, 154, 100, 14, kStep),
      ToolItem("STATIC", "", D::kDoneMarks[3], 122, 154, 14, 14, ui::SS_LEFT),
      ToolItem("STATIC", "Count :", 1006, 140, 157, 26, 8, ui::SS_RIGHT),
      ToolItem("EDIT", "", D::kCount, 168, 155, 28, 12, kShown),
      ToolItem("STATIC", "Speed :", 1007, 200, 157, 26, 8, ui::SS_RIGHT),
      ToolItem("EDIT", "", D::kSpeed, 228, 155, 38, 12, kShown),
      ToolItem("STATIC", "ppm", 1008, 269, 157, 14, 8, ui::SS_LEFT),
      ToolItem("BUTTON", "IV", 1009, 7, 186, 196, 38, ui::BS_GROUPBOX),
      ToolItem("BUTTON", "5: Go toApplication", D::kGoToApplication, 17, 201, 85, 14, kStep),
      ToolItem("BUTTON", "7: Select App", D::kSelectApplication, 108, 201, 85, 14, kStep),
      ToolItem("BUTTON", "9: Close", D::kClose, 216, 205, 71, 14, kStep),
  };
  return ToolDialogTemplate("470Tool", 294, 232, kToolDialogStyle, std::move(items));
}

// Step 1 counts its runs while it runs, also when it ends early.
class Counted {
 public:
  explicit Counted(std::atomic<int32_t>& counter) : m_Counter(counter) { ++m_Counter; }
  ~Counted() { --m_Counter; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

 private:
  std::atomic<int32_t>& m_Counter;
};

class StepRunning {
 public:
  // While the count is above zero, device notices are put off. Being an object on the step's stack
  // it also counts down on an early return or an exception, and a count rather than a flag lets
  // steps nest.
  explicit StepRunning(int& running) : m_Running(running) { ++m_Running; }
  ~StepRunning() { --m_Running; }
  StepRunning(const StepRunning&) = delete;
  StepRunning& operator=(const StepRunning&) = delete;

 private:
  int& m_Running;
};

}  // namespace

const std::array<SensorPicture, 8>& CFactorySRToolDlg::SensorPictures() { return kSensorPictures; }

CFactorySRToolDlg::CFactorySRToolDlg(CScanner& scanner, ui::HWND owner)
    : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  // Its pictures and marks are placed for the template's own font.
  m_LocalFont = false;
  // Both the template and the pictures are registered here, ahead of DoModal and the loading in
  // OnInitDialog that need them.
  AddToolDialog(kTemplate, FactoryTemplate());
  AddFactoryPictures();
}

CFactorySRToolDlg::~CFactorySRToolDlg() {
  // Destroying a std::thread that is still joinable ends the process, so the thread is joined here
  // too. After OnDestroy this call finds nothing left to do.
  StopMonitor();
  for (ui::HBITMAP& bitmap : m_Bitmaps) {
    if (bitmap != nullptr) ui::DeleteObject(bitmap);
    bitmap = nullptr;
  }
}

std::string CFactorySRToolDlg::NumberedText(const std::string& text) {
  if (!Numbering()) return text;
  // snprintf cuts a longer prefix at 31 characters instead of writing past the buffer.
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, CAdjustmentDlg::kRunNumberFormat, m_StepNumber);
  return prefix + text;
}

bool CFactorySRToolDlg::OnInitDialog() {
  for (int i = 0; i < 4; ++i) {
    m_Marks[i].SetBitmapId(kDoneMarkBitmap);
    m_Marks[i].SubclassDlgItem(kDoneMarks[i], m_hWnd);
    ShowDoneMark(i, false);
  }
  // Counts only the transparent rows, so m_Keys needs as many elements as the table has such rows,
  // which is four.
  int key = 0;
  for (const SensorPicture& picture : kSensorPictures) {
    if (picture.transparent) m_Keys[key++].SubclassDlgItem(picture.control, m_hWnd);
  }
  // The dialog takes the scanner it is given as connected already; if it is not, the reads fail
  // and the pictures stay clear.
  m_State = kMonitored;
  GetProfileArchiveString(m_Application, kFactorySection, kSelectedApplication, "");
  for (const SensorPicture& picture : kSensorPictures) {
    for (const uint16_t id : {picture.set, picture.clear}) {
      // m_Bitmaps is indexed by the picture number itself, so it must reach 251. A bitmap loaded
      // before is kept, and the destructor deletes them.
      if (m_Bitmaps[id] == nullptr) m_Bitmaps[id] = ui::LoadBitmapA(ToolModule(), ui::MAKEINTRESOURCEA(id));
    }
  }
  // Nothing has been shown yet, so this first call draws every picture in its clear state.
  ShowPictures(0);
  // Still-image devices coming and going.
  ui::DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = ui::DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = ui::kStillImageInterfaceClass;
  m_Notification = ui::RegisterDeviceNotificationA(m_hWnd, &filter, ui::DEVICE_NOTIFY_WINDOW_HANDLE);
  t_FilterOwner = this;
  m_Filter = ui::SetWindowsHookExA(ui::WH_MSGFILTER, &CFactorySRToolDlg::KeyFilter, nullptr, 0);
  StartMonitor();
  UpdateDeviceInfo();
  return true;
}

void CFactorySRToolDlg::OnDestroy() {
  // The monitor stops first, while the window still exists and its sensor timer can be killed.
  StopMonitor();
  if (m_Notification != nullptr) ui::UnregisterDeviceNotification(m_Notification);
  m_Notification = nullptr;
  if (m_Polling) ui::KillTimer(m_hWnd, kPollTimer);
  m_Polling = false;
  if (m_Filter != nullptr) ui::UnhookWindowsHookEx(m_Filter);
  m_Filter = nullptr;
  // Cleared only if it still points here, so that another dialog on this thread which has taken
  // the place keeps its keys.
  if (t_FilterOwner == this) t_FilterOwner = nullptr;
}

void CFactorySRToolDlg::UpdateDeviceInfo() {
  std::string serial;
  // In boot mode the number is not asked for, and a failed read is only logged; the field is then
  // shown empty rather than with an old number.
  if (!m_Scanner.IsBootMode()) {
    try {
      std::lock_guard g(m_DeviceLock);
      serial = m_Scanner.GetSerialNumber();
    } catch (const CCmdError& error) {
      WriteToolLog("The serial number could not be read: %s\n", error.GetErrorText().c_str());
    }
  }
  SetDlgItemText(kProduct, m_Scanner.GetProductText());
  SetDlgItemText(kSerial, serial);
}

void CFactorySRToolDlg::ShowDoneMark(int index, bool shown) {
  ShowDlgItem(kDoneMarks[index], shown);
  EnableDlgItem(kDoneMarks[index], shown);
}

uint16_t CFactorySRToolDlg::ShownBitmap(int control) const {
  for (size_t i = 0; i < kSensorPictures.size(); ++i) {
    if (kSensorPictures[i].control == control) return m_ShownIds[i];
  }
  return 0;
}

void CFactorySRToolDlg::ShowPictures(uint32_t word) {
  for (size_t i = 0; i < kSensorPictures.size(); ++i) {
    const SensorPicture& picture = kSensorPictures[i];
    const uint32_t mask = uint32_t{1} << picture.bit;
    // The exclusive or leaves only the bits that changed, which avoids flicker. From 0x80000000 to
    // 0xC0000000 the difference is 0x40000000, so only the row with bit 30 is drawn.
    if (m_PicturesShown && ((word ^ m_ShownWord) & mask) == 0) continue;
    const uint16_t id = (word & mask) != 0 ? picture.set : picture.clear;
    m_ShownIds[i] = id;
    ui::SendDlgItemMessageA(m_hWnd, picture.control, ui::STM_SETIMAGE, ui::IMAGE_BITMAP,
                            reinterpret_cast<platform::LPARAM>(m_Bitmaps[id]));
    ui::InvalidateRect(GetDlgItem(picture.control), nullptr, 1);
  }
  m_ShownWord = word;
  m_PicturesShown = true;
}

// ---- The sensor monitor ----------------------------------------------------------------------

void CFactorySRToolDlg::SignalMonitor() {
  {
    // The flag is set under the lock because the monitor tests it under the same lock; otherwise a
    // signal between its test and its wait would be lost.
    std::lock_guard g(m_SignalLock);
    m_Signalled = true;
  }
  m_SignalCv.notify_one();
}

void CFactorySRToolDlg::StartMonitor() {
  // Makes a second start harmless; assigning to a thread that is still joinable would end the
  // process.
  if (m_Monitor.joinable()) return;
  {
    std::lock_guard g(m_SignalLock);
    m_Signalled = false;
    m_Quit = false;
  }
  m_Monitor = std::thread([this] { MonitorLoop(); });
  ui::SetTimer(m_hWnd, kSensorTimer, kSensorMs, nullptr);
}

// Returns only when the thread has ended, which includes a device read in progress. A caller must
// not hold m_DeviceLock, because the monitor may be waiting for it and the join would then never
// return. m_SignalLock is released before the join for the same reason.
void CFactorySRToolDlg::StopMonitor() {
  if (!m_Monitor.joinable()) return;
  {
    std::lock_guard g(m_SignalLock);
    m_Quit = true;
  }
  m_SignalCv.notify_one();
  m_Monitor.join();
  if (m_hWnd != nullptr) ui::KillTimer(m_hWnd, kSensorTimer);
  std::lock_guard g(m_SignalLock);
  m_Signalled = false;
  m_Quit = false;
  // What it read before is not shown once it runs again.
  m_Pending = 0;
}

void CFactorySRToolDlg::MonitorLoop() {
  // Signals itself once, so that the first read does not wait for a timer tick.
  SignalMonitor();
  for (;;) {
    {
      std::unique_lock lock(m_SignalLock);
      // The condition covers wake-ups without cause and signals that came before the wait began.
      // Quitting is tested first, so a stop is not delayed by another read.
      m_SignalCv.wait(lock, [this] { return m_Signalled || m_Quit; });
      if (m_Quit) return;
      m_Signalled = false;
    }
    // With monitoring off the device is left alone, but the count below still goes up. The
    // exchange with the timer keeps running and the last word stays on show.
    if (m_Monitoring) {
      uint32_t word = 0;
      try {
        std::lock_guard g(m_DeviceLock);
        word = m_Scanner.ReadSensorStatus();
      } catch (const CCmdError&) {
        // A failed read counts as no input set, so every picture turns to clear.
        word = 0;
      }
      m_Word = word;
    }
    // Raised only after m_Word is stored, so a timer tick that sees the count also finds the word
    // that belongs to it.
    ++m_Pending;
  }
}

void CFactorySRToolDlg::OnSensorTimer() {
  if (m_Pending.load() <= 0) return;
  // The word is taken before the monitor is signalled, since the monitor may store the next one at
  // once. As a new read is asked for only here, the device is read at most once per tick, and a
  // slow read makes ticks pass without effect instead of piling up requests.
  const uint32_t word = m_Word.load();
  SignalMonitor();
  ShowPictures(word);
  --m_Pending;
}

// ---- Connection -------------------------------------------------------------------------------

void CFactorySRToolDlg::StartPolling() {
  if (m_Polling) return;
  ui::SetTimer(m_hWnd, kPollTimer, kPollMs, nullptr);
  m_Polling = true;
}

bool CFactorySRToolDlg::TryConnect() {
  // Held across the whole connection attempt, so no sensor read can run on a connection that is
  // being made.
  std::lock_guard g(m_DeviceLock);
  try {
    return m_Scanner.Connect(0) == 1;
  } catch (const CCmdError& error) {
    WriteToolLog("Connecting: %s\n", error.GetErrorText().c_str());
    return false;
  }
}

void CFactorySRToolDlg::OnPollTimer() {
  // No device is the normal case while polling: the timer keeps running and the next tick tries
  // again.
  if (!TryConnect()) {
    m_State = kNoDevice;
    return;
  }
  m_State = kConnected;
  // m_Reconnect is set where the monitor was stopped and the scanner closed, in
  // OnDeviceNodesChanged and GoToApplication. Only then does a found device end the polling and
  // bring back the reservation, the monitor and the shown numbers.
  if (m_Reconnect && TryConnect()) {
    ui::KillTimer(m_hWnd, kPollTimer);
    m_Polling = false;
    m_State = kMonitored;
    m_Reconnect = false;
    m_Scanner.ReserveUnit();
    StartMonitor();
    UpdateDeviceInfo();
  }
}

void CFactorySRToolDlg::OnDeviceArrival() {
  // A step that runs waits for its device itself; a monitored device is not taken from its reads.
  if (m_StepsRunning > 0 || m_State.load() == kMonitored) return;
  bool connected = false;
  {
    std::lock_guard g(m_DeviceLock);
    try {
      connected = m_Scanner.ConnectTo(std::vector<std::string>(std::begin(kArrivalDeviceNames),
                                                               std::end(kArrivalDeviceNames))) == 1;
    } catch (const CCmdError& error) {
      WriteToolLog("Connecting: %s\n", error.GetErrorText().c_str());
    }
  }
  // The polling, still running after the device went, starts the monitor again.
  if (connected) {
    m_State = kMonitored;
    return;
  }
  // Arrival and readiness may lie apart, so a failed attempt is handed to the poll timer instead
  // of being given up.
  m_State = kNoDevice;
  StartPolling();
}

void CFactorySRToolDlg::OnDeviceNodesChanged() {
  // A step that runs waits for the device itself (its arrival wait connects again); once it has
  // ended, a device that no longer answers is looked for again.
  if (m_StepsRunning > 0) {
    m_NoticeDuringStep = true;
    return;
  }
  m_Reconnect = true;
  // The monitor has to stop before the lock is taken and the scanner closed: it reads through this
  // connection, and joining it with the lock held could block for ever. Clearing the pictures
  // comes after, when no older word can be drawn over them.
  StopMonitor();
  {
    std::lock_guard g(m_DeviceLock);
    m_Scanner.Close();
  }
  m_State = kNoDevice;
  ShowPictures(0);
  StartPolling();
}

// ---- Commands ---------------------------------------------------------------------------------

bool CFactorySRToolDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == ui::IDOK) return true;  // Enter never closes the tool
  // 0 is a button's click and 1 an accelerator. Other notifications, such as an edit field
  // reporting a change, must not start a command.
  if (notifyCode != 0 && notifyCode != 1) return false;
  if (id == ui::IDCANCEL) {
    RunCommand(kClose);
    return true;
  }
  (void)control;
  RunCommand(id);
  return true;
}

// Both buttons and number keys come through here, so the level is checked in one place. A step
// called directly would bypass the check and AfterStep.
void CFactorySRToolDlg::RunCommand(int id) {
  // Closing is every user's way out.
  if (id == kClose) {
    EndDialog(ui::IDCANCEL);
    return;
  }
  // Tested before the casts below, which would otherwise fold a larger number onto a valid
  // command.
  if (id <= 0 || id > 0xFFFF) return;
  const CommandRow* row = FindCommand(kFactoryDialog, static_cast<uint16_t>(id));
  if (row == nullptr) return;
  const int32_t level = CurrentUserLevel();
  if (!MayRun(level, kFactoryDialog, static_cast<uint16_t>(id))) {
    WriteToolLog("The %s level may not run \"%s\"; refused.\n", std::string(LevelName(level)).c_str(),
                 std::string(row->name).c_str());
    return;
  }
  switch (id) {
    case kAllAdjustment: AllAdjustment(); break;
    case kMotor: Motor(); break;
    case kSetSerial: SetSerialNumber(); break;
    case kMeasureSpeed: MeasureSpeed(); break;
    case kGoToApplication: GoToApplication(); break;
    case kSelectApplication: SelectApplication(); break;
    default: break;
  }
  // By now the step's StepRunning object is gone, so a device notice put off during the step can
  // be dealt with.
  AfterStep();
}

// A step may reset the scanner itself, so a notice during it does not prove that the device is
// gone. The scanner is asked once, and only if it does not answer, or was not monitored any more,
// is the notice handled as a loss.
void CFactorySRToolDlg::AfterStep() {
  if (m_StepsRunning > 0 || !m_NoticeDuringStep || m_hWnd == nullptr) return;
  m_NoticeDuringStep = false;
  bool answers = m_State.load() == kMonitored;
  if (answers) {
    try {
      std::lock_guard g(m_DeviceLock);
      m_Scanner.TestUnitReady();
    } catch (const CCmdError&) {
      answers = false;
    }
  }
  if (!answers) OnDeviceNodesChanged();
}

void CFactorySRToolDlg::AllAdjustment() {
  const StepRunning running(m_StepsRunning);
  const Counted counted(m_AllAdjustment);
  // Numbering starts again at each run, and NumberedText uses this count for the texts the
  // adjustments show.
  m_StepNumber = 0;
  ui::UpdateWindow(m_hWnd);
  // The adjustments use the scanner without taking m_DeviceLock, so the monitor must not read in
  // between.
  StopMonitor();
  // The mark of an earlier run is taken away first; it comes back only when the whole sequence has
  // succeeded.
  ShowDoneMark(0, false);
  if (!RunFactoryAllAdjustment(*this, m_Scanner)) return;
  UpdateDeviceInfo();
  StartMonitor();
  ShowDoneMark(0, true);
}

void CFactorySRToolDlg::Motor() {
  const StepRunning running(m_StepsRunning);
  ui::UpdateWindow(m_hWnd);
  CAdjustmentDlg progress(m_hWnd, m_Scanner);
  progress.m_pWorkArg = &m_Scanner;
  // A lambda without captures can be passed as a plain function pointer, so the scanner travels
  // through m_pWorkArg instead.
  progress.m_pfnWork = [](void* scanner) -> int32_t {
    static_cast<CScanner*>(scanner)->MotorCheck();
    return 1;
  };
  progress.DoModal();
  // The mark says that the step has run, so it does not depend on what DoModal returned.
  ShowDoneMark(1, true);
}

void CFactorySRToolDlg::SetSerialNumber() {
  const StepRunning running(m_StepsRunning);
  try {
    {
      // The lock covers only the write. It is released before the modal wait, during which the
      // window's timers still run.
      std::lock_guard g(m_DeviceLock);
      WriteFactorySerial(m_Scanner, GetDlgItemText(kNewSerial));
    }
    // Sensor reads are suspended while the scanner resets and comes back, yet the thread stays
    // alive, so no stop and start is needed around the wait.
    m_Monitoring = false;
    CWaitDeviceArrival arrival(m_hWnd, &m_Scanner);
    const bool back = arrival.DoModal() == ui::IDOK;
    m_Monitoring = true;
    if (back) {
      ShowDoneMark(2, true);
    } else {
      WriteToolLog("The scanner did not come back after the serial number was written.\n");
    }
  } catch (const CCmdError& error) {
    // Needed here as well, because the wait may throw after monitoring was switched off; without
    // it the pictures would stay frozen.
    m_Monitoring = true;
    ui::MessageBoxA(m_hWnd, GetLocString(error.GetErrorText().c_str()).c_str(), nullptr, ui::MB_OK);
  }
  // Runs on success and on failure, so the field shows what the device reports and not what was
  // typed.
  UpdateDeviceInfo();
}

void CFactorySRToolDlg::MeasureSpeed() {
  const StepRunning running(m_StepsRunning);
  StopMonitor();
  CWaitDialog wait(m_hWnd);
  wait.SetMessage(kSpeedWait, true);
  SpeedMeasurement measured;
  CScanner& scanner = m_Scanner;
  const int32_t result = wait.RunModal([&measured, &scanner] {
    // The qualifier is needed: inside the class the plain name means this method, which takes no
    // argument. The result is written by reference into a local that outlives RunModal.
    measured = brisko::MeasureSpeed(scanner);
    return 0;
  });
  // A failure was shown by the waiting dialog; the monitor stays stopped until a later step.
  if (result != 0) return;
  StartMonitor();
  SetDlgItemText(kCount, measured.count);
  SetDlgItemText(kSpeed, measured.speed);
  // Judges the text read back from the field, that is, the figure the user sees. A speed outside
  // the limits brings a message, but the step still gets its mark.
  if (!SpeedWithinLimits(GetDlgItemText(kSpeed))) {
    ui::MessageBoxA(m_hWnd, GetLocString(kSpeedOutsideText).c_str(), nullptr, ui::MB_OK);
  }
  ShowDoneMark(3, true);
}

void CFactorySRToolDlg::GoToApplication() {
  ui::UpdateWindow(m_hWnd);
  // The scanner is let go completely before the other program starts: first the reading thread,
  // then the connection, so that the program can open the device itself.
  StopMonitor();
  {
    std::lock_guard g(m_DeviceLock);
    m_Scanner.Close();
  }
  m_State = kNoDevice;
  platform::GetClock().SleepMs(100);
  const std::string program = m_Application.Value();
  std::string problem;
  // Blocks this thread until the program has ended, so the dialog handles no timers or keys in the
  // meantime.
  if (RunHandOverProgram(program, problem)) {
    WriteToolLog("The scanner was handed to %s, which has ended.\n", program.c_str());
  } else {
    WriteToolLog("Hand-over: %s\n", problem.c_str());
    ui::MessageBoxA(m_hWnd, problem.c_str(), nullptr, ui::MB_OK | ui::MB_ICONSTOP);
  }
  // Stored even if the program could not be started. SetLoaded then makes the value count as
  // unchanged, so the next hand-over does not write it again.
  if (m_Application.IsChanged()) {
    WriteProfileArchiveString(m_Application);
    m_Application.SetLoaded(program);
  }
  // Connecting is left to the poll timer, which keeps trying until the scanner answers and then
  // starts the monitor.
  m_Reconnect = true;
  StartPolling();
}

void CFactorySRToolDlg::SelectApplication() {
  ui::UpdateWindow(m_hWnd);
  char filter[128];
  std::snprintf(filter, sizeof filter, "%s File(*.%s)|*.%s|All Files(*.*)|*.*||", kApplicationExtension,
                kApplicationExtension, kApplicationExtension);
  // The class library's filter text: pairs of label and pattern separated by '|'.
  ui::FileDialogRequest request;
  request.owner = m_hWnd;
  request.defaultExt = kApplicationExtension;
  std::string text = filter;
  std::vector<std::string> parts;
  // Cuts at every bar, giving "exe File(*.exe)", "*.exe", "All Files(*.*)", "*.*" and an empty
  // last part from the closing double bar.
  for (size_t start = 0, bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    parts.push_back(text.substr(start, bar - start));
  }
  // Takes the parts two at a time; the empty fifth part has no partner and is left over.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (!parts[i].empty()) request.filters.push_back({parts[i], parts[i + 1]});
  }
  const ui::FileDialogResult chosen = ui::GetOpenFileNameA(request);
  // A cancelled dialog leaves the earlier choice in place and starts nothing.
  if (!chosen || chosen.paths.empty()) return;
  // The whole path, extension and all: the program that was chosen is the one that runs.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(chosen.paths.front(), error);
  // If no absolute form can be made, the path is kept as the dialog gave it, and
  // RunHandOverProgram decides whether it will do.
  m_Application.SetValue(error ? chosen.paths.front() : path.string());
  // Choosing a program also starts it, and the new choice reaches the profile only there.
  GoToApplication();
}

// ---- Messages and keys -----------------------------------------------------------------------

bool CFactorySRToolDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM,
                                  ui::INT_PTR& result) {
  if (message == platform::WM_TIMER && wParam == kSensorTimer) {
    OnSensorTimer();
    result = 0;
    return true;
  }
  if (message == platform::WM_TIMER && wParam == kPollTimer) {
    OnPollTimer();
    result = 0;
    return true;
  }
  if (message == ui::WM_DEVICECHANGE) {
    if (wParam == ui::DBT_DEVNODES_CHANGED) OnDeviceNodesChanged();
    if (wParam == ui::DBT_DEVICEARRIVAL) OnDeviceArrival();
    // The value 1 is TRUE, the usual answer to a device notice, and is given for events not
    // handled here too.
    result = 1;
    return true;
  }
  return false;
}

ui::LRESULT CFactorySRToolDlg::KeyFilter(int code, platform::WPARAM, platform::LPARAM lParam) {
  CFactorySRToolDlg* self = t_FilterOwner;
  const auto* msg = reinterpret_cast<const ui::MSG*>(lParam);
  // The hook also sees messages of menus and other modal loops; only those of dialogs are looked
  // at. Returning 0 lets a message go on, 1 swallows it.
  if (code != ui::MSGF_DIALOGBOX || self == nullptr || self->m_hWnd == nullptr || msg == nullptr) return 0;
  // Only the tool's own keys: a dialog it opened has its own.
  if (msg->hwnd != self->m_hWnd && !ui::IsChild(self->m_hWnd, msg->hwnd)) return 0;
  return self->OnKey(*msg) ? 1 : 0;
}

// True means the key was used up here and the dialog does not see it. Because of that, digits
// reach the serial number field only if the focus test comes before the shortcuts.
bool CFactorySRToolDlg::OnKey(const ui::MSG& msg) {
  if (msg.message != ui::WM_KEYDOWN) return false;
  const auto key = static_cast<int>(msg.wParam);
  // Typing the serial number: only Enter is kept from the dialog.
  if (ui::GetFocus() == GetDlgItem(kNewSerial)) return key == ui::VK_RETURN;
  // Only the number pad gives these codes; the digits above the letters start nothing.
  const auto pad = [](int n) { return ui::VK_NUMPAD0 + n; };
  if (key == pad(1)) {
    RunCommand(kAllAdjustment);
  } else if (key == pad(2)) {
    RunCommand(kMotor);
  } else if (key == pad(3)) {
    // Step 3 needs a number first, so its key only moves to the field; the writing is left to the
    // Set button.
    ui::SetFocus(GetDlgItem(kNewSerial));
  } else if (key == pad(4)) {
    RunCommand(kMeasureSpeed);
    return false;
  } else if (key == pad(5)) {
    RunCommand(kGoToApplication);
  } else if (key == pad(7)) {
    RunCommand(kSelectApplication);
  } else if (key == pad(9)) {
    RunCommand(kClose);
  } else if (key == ui::VK_RETURN || key == ui::VK_ESCAPE || key == pad(8)) {
    // Swallowed without effect, so that Enter does not press a button and Escape does not close
    // the tool by accident.
    return true;
  } else {
    return false;
  }
  return true;
}

ui::INT_PTR RunFactoryTool(CScanner& scanner) {
  CFactorySRToolDlg dialog(scanner);
  return dialog.DoModal();
}

}  // namespace brisko
