/*
 * Lays out and runs the drive controller check dialog: sensor pictures, motor controls and LED
 * switches. A poller thread reads the status word from the scanner into an atomic, and the
 * window's timer turns the latest word into pictures, so the window thread never waits for that
 * read. Clicks and list selections go first to the motor handlers, which look up the motor a
 * control belongs to, and then to the LED switches and the nested dialogs. The poller has to be
 * joined before the members it uses are destroyed.
 */
#include "svctool/monitor/DCONCheckDlg.h"

#include <span>
#include <system_error>

#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"
#include "svctool/app/CommandTable.h"
#include "svctool/loc/Localisation.h"
#include "svctool/monitor/MonitorDialogs.h"
#include "svctool/service/PaperPathDialogs.h"
#include "svctool/ui/ToolBitmaps.h"
#include "svctool/ui/ToolModule.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// An entry's position sets its place in the row and its index in both bitmap arrays. 0x80000000 is
// bit 7 of the first status byte and 0x00800000 is bit 7 of the second. A word of 0x82000000
// therefore shows the set bitmap in controls 1250 and 1024 and the clear one in the other four.
constexpr std::array<SensorPicture, 6> kPictures = {{
    {.control = 1024, .bit = 0x02000000, .setBitmap = 144, .clearBitmap = 139},
    {.control = 1025, .bit = 0x01000000, .setBitmap = 143, .clearBitmap = 140},
    {.control = 1023, .bit = 0x04000000, .setBitmap = 142, .clearBitmap = 141},
    {.control = 1250, .bit = 0x80000000, .setBitmap = 137, .clearBitmap = 138},
    {.control = 1318, .bit = 0x08000000, .setBitmap = 244, .clearBitmap = 245},
    {.control = 1026, .bit = 0x00800000, .setBitmap = 246, .clearBitmap = 247},
}};

// startText has to match the label CheckTemplate gives the button, since OnInitDialog does not
// write it.
constexpr MotorControls kFeedMotor = {.startStop = 1020,
                                      .speed = 1188,
                                      .colour = 1190,
                                      .direction = 1191,
                                      .colourButton = 1034,
                                      .directionButton = 1116,
                                      .startText = "&Start",
                                      .stopText = "&Stop"};
// The mnemonic is T both before and after a toggle, against S for the feed motor, so the two start
// buttons never share an Alt key.
constexpr MotorControls kSeparationMotor = {.startStop = 1030,
                                            .speed = 1189,
                                            .colour = 1194,
                                            .direction = 1195,
                                            .colourButton = 1031,
                                            .directionButton = 1117,
                                            .startText = "S&tart",
                                            .stopText = "S&top"};

// Parallel to kSpeedTexts: the list index chosen there picks the value here, so the two must
// change together.
constexpr std::array<int, 5> kSpeeds = {100, 200, 300, 400, 600};
constexpr const char* kSpeedTexts[] = {"100", "200", "300", "400", "600"};
// OnColour and OnDirection test for index 1, the second text of each of these two lists.
constexpr const char* kColourTexts[] = {"Gray", "Color"};
constexpr const char* kDirectionTexts[] = {"Forward", "Reverse"};

constexpr platform::DWORD kPush = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
// BS_CHECKBOX does not tick itself when clicked; OnLed sets the mark from the LED flag.
constexpr platform::DWORD kCheck = ui::WS_TABSTOP | ui::BS_CHECKBOX;
// No CBS_SORT, because the handlers work by index. Sorting would put "Color" before "Gray" and
// swap the meaning of the colour list.
constexpr platform::DWORD kDropList = platform::DWORD{ui::CBS_DROPDOWNLIST} | ui::WS_TABSTOP | ui::WS_VSCROLL;

// The order of the items is also the tab order of the dialog.
ui::DialogTemplate CheckTemplate() {
  std::vector<ui::DialogItem> items;
  for (size_t i = 0; i < kPictures.size(); ++i) {
    // Pictures stand 54 units apart, so the sixth starts at 14 + 5 * 54 = 284. The label is 40
    // wide and starts 12 further left, which puts its centre at x + 8, the centre of the 16-unit
    // picture.
    const int x = 14 + static_cast<int>(i) * 54;
    items.push_back(Item("STATIC", "", kPictures[i].control, x, 10, 16, 16, ui::SS_BITMAP));
    // The lamp's input by name.
    items.push_back(Item("STATIC", SensorLabel(kPictures[i].setBitmap), ui::IDC_STATIC, x - 12, 28, 40, 8, ui::SS_CENTER));
  }
  const MotorControls& f = kFeedMotor;
  items.push_back(Item("BUTTON", "Feed Motor", ui::IDC_STATIC, 8, 40, 160, 72, ui::BS_GROUPBOX));
  items.push_back(Item("BUTTON", "&Start", f.startStop, 16, 54, 48, 14, kPush));
  // For a drop-down list the height includes the opened list, so 80 is not the height of the
  // closed control.
  items.push_back(Item("COMBOBOX", "", f.speed, 70, 54, 40, 80, kDropList));
  items.push_back(Item("COMBOBOX", "", f.colour, 116, 54, 44, 60, kDropList));
  items.push_back(HiddenItem("COMBOBOX", "", f.direction, 70, 72, 40, 60, kDropList));
  items.push_back(HiddenItem("BUTTON", "Gray(&Z)", f.colourButton, 16, 90, 48, 14, kPush));
  items.push_back(HiddenItem("BUTTON", "Reverse(&V)", f.directionButton, 70, 90, 48, 14, kPush));
  const MotorControls& s = kSeparationMotor;
  items.push_back(HiddenItem("BUTTON", "Separation Motor", ui::IDC_STATIC, 8, 118, 160, 72, ui::BS_GROUPBOX));
  items.push_back(HiddenItem("BUTTON", "S&tart", s.startStop, 16, 132, 48, 14, kPush));
  items.push_back(HiddenItem("COMBOBOX", "", s.speed, 70, 132, 40, 80, kDropList));
  items.push_back(HiddenItem("COMBOBOX", "", s.colour, 116, 132, 44, 60, kDropList));
  items.push_back(HiddenItem("COMBOBOX", "", s.direction, 70, 150, 40, 60, kDropList));
  items.push_back(HiddenItem("BUTTON", "Gr&ay", s.colourButton, 16, 168, 48, 14, kPush));
  items.push_back(HiddenItem("BUTTON", "Reverse(&Y)", s.directionButton, 70, 168, 48, 14, kPush));
  items.push_back(Item("BUTTON", "&LED", ui::IDC_STATIC, 176, 40, 156, 44, ui::BS_GROUPBOX));
  items.push_back(Item("BUTTON", "&R", CDCONCheckDlg::kRed, 186, 54, 30, 10, kCheck));
  items.push_back(Item("BUTTON", "&G", CDCONCheckDlg::kGreen, 222, 54, 30, 10, kCheck));
  items.push_back(Item("BUTTON", "&B", CDCONCheckDlg::kBlue, 258, 54, 30, 10, kCheck));
  items.push_back(Item("BUTTON", "Fr&ont", CDCONCheckDlg::kFront, 186, 68, 40, 10, kCheck));
  items.push_back(Item("BUTTON", "Bac&k", CDCONCheckDlg::kBack, 234, 68, 40, 10, kCheck));
  items.push_back(HiddenItem("BUTTON", "Double Feed Detection", ui::IDC_STATIC, 176, 90, 156, 32, ui::BS_GROUPBOX));
  items.push_back(HiddenItem("BUTTON", "&USS...", CDCONCheckDlg::kUSS, 186, 102, 60, 14, kPush));
  items.push_back(HiddenItem("BUTTON", "&DFD Setting", CDCONCheckDlg::kDFDSetting, 252, 102, 60, 14, kPush));
  items.push_back(HiddenItem("BUTTON", "Feed Sensor Adjustment", ui::IDC_STATIC, 176, 128, 156, 32, ui::BS_GROUPBOX));
  items.push_back(HiddenItem("EDIT", "", CDCONCheckDlg::kFeedSensorEdit, 186, 140, 60, 13,
                             ui::WS_BORDER | ui::ES_AUTOHSCROLL));
  items.push_back(HiddenItem("BUTTON", "&Feed Sensor", CDCONCheckDlg::kFeedSensor, 252, 140, 60, 14, kPush));
  items.push_back(HiddenItem("BUTTON", "ADCon...", CDCONCheckDlg::kADCon, 186, 188, 60, 14, kPush));
  items.push_back(Item("BUTTON", "&Close", CDCONCheckDlg::kClose, 282, 188, 50, 14, kPush));
  return ModalDialog(CDCONCheckDlg::kCaption, 340, 210, std::move(items));
}

// The list with its first item selected.
void FillList(ui::HWND combo, std::span<const char* const> texts) {
  // Adding in array order keeps the list index equal to the array index. CB_SETCURSEL sends no
  // CBN_SELCHANGE, so the motor has to be given its matching values separately.
  for (const char* text : texts) ui::SendMessageA(combo, ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>(text));
  ui::SendMessageA(combo, ui::CB_SETCURSEL, 0, 0);
}

}  // namespace

CDCONCheckDlg::CDCONCheckDlg(CScanner& scanner, int32_t level, ui::HWND owner)
    : CServiceDialog(kTemplate, scanner, level, owner),
      m_Led(scanner),
      m_FlatBetMotor(scanner),
      m_PickMotor(scanner),
      m_MainMotor(scanner) {
  AddToolDialog(kTemplate, CheckTemplate());
}

CDCONCheckDlg::~CDCONCheckDlg() {
  // After OnDestroy this finds nothing to join. It covers an object that goes away without that
  // call: destroying a std::thread that is still joinable ends the program.
  StopPoller();
  // The feed motor stops even when another program left it running; the separation and flatbed
  // motors stop and the LEDs go off with their objects.
  m_MainMotor.Stop();
  FreeBitmaps();
}

const std::array<SensorPicture, 6>& CDCONCheckDlg::Pictures() { return kPictures; }
const MotorControls& CDCONCheckDlg::FeedMotorControls() { return kFeedMotor; }
const MotorControls& CDCONCheckDlg::SeparationMotorControls() { return kSeparationMotor; }

bool CDCONCheckDlg::OnInitDialog() {
  ui::SetTimer(m_hWnd, kPictureTimer, kPictureMs, nullptr);
  // These two buttons start hidden and appear only when the user's level may run them.
  for (const int id : {kADCon, kFeedSensor}) {
    if (MayRun(m_Level, kTemplate, static_cast<uint16_t>(id))) {
      EnableDlgItem(id, true);
      ShowDlgItem(id, true);
    }
  }
  // Flags and check boxes are cleared together, so that the first click on a side switches it on
  // and ticks its box.
  m_Led.front = 0;
  m_Led.back = 0;
  CheckDlgButton(kFront, false);
  CheckDlgButton(kBack, false);
  m_Led.Apply();

  for (const MotorControls* controls : {&kFeedMotor, &kSeparationMotor}) FillMotorLists(*controls);
  // Brings both motors in line with the first item of each list: speed 100, gray, forward.
  for (CMotor* motor : std::initializer_list<CMotor*>{&m_MainMotor, &m_PickMotor}) {
    motor->speed = kSpeeds[0];
    motor->ClearOption();
    motor->SetForward();
  }

  for (size_t i = 0; i < kPictures.size(); ++i) {
    m_SetBitmaps[i] = LoadToolBitmap(kPictures[i].setBitmap);
    m_ClearBitmaps[i] = LoadToolBitmap(kPictures[i].clearBitmap);
  }
  // Fills the pictures before the first timer tick. No status has been read yet, so the word is 0
  // and every picture starts with its clear bitmap.
  ShowPictures();
  StartPoller();
  return true;
}

void CDCONCheckDlg::FillMotorLists(const MotorControls& controls) {
  FillList(GetDlgItem(controls.speed), kSpeedTexts);
  FillList(GetDlgItem(controls.colour), kColourTexts);
  FillList(GetDlgItem(controls.direction), kDirectionTexts);
}

// The statics only display these handles; the dialog owns them. Each is set to null once deleted,
// so a second call does not delete it again.
void CDCONCheckDlg::FreeBitmaps() {
  for (auto* bitmaps : {&m_SetBitmaps, &m_ClearBitmaps}) {
    for (ui::HBITMAP& bitmap : *bitmaps) {
      if (bitmap != nullptr) ui::DeleteObject(bitmap);
      bitmap = nullptr;
    }
  }
}

// ---- The poller and the pictures ----------------------------------------------------------------

void CDCONCheckDlg::StartPoller() {
  try {
    // If this throws, m_Poller stays without a thread and StopPoller returns at once.
    m_Poller = std::thread(&CDCONCheckDlg::Poll, this);
  } catch (const std::system_error&) {
    // Without a poller every sensor shows clear; the rest of the dialog works.
    m_Status = 0;
  }
}

// Set ends the wait in Poll, but a read already under way is finished first, so the join can take
// as long as one status read. Calling this again is harmless, as a joined thread is no longer
// joinable.
void CDCONCheckDlg::StopPoller() {
  if (!m_Poller.joinable()) return;
  m_StopPoller.Set();
  m_Poller.join();
}

void CDCONCheckDlg::Poll() {
  // The stop event also sets the pace: a timeout means read again, a signal ends the loop. The
  // first read comes 100 ms after the start, and later ones follow 100 ms after the previous read
  // has finished.
  while (m_StopPoller.Wait(kPollMs) == platform::WAIT_TIMEOUT) {
    uint32_t word = 0;
    try {
      word = m_Scanner.ReadSensorStatus();
    } catch (const CCmdError&) {
      // A failed read shows as no bits set instead of leaving the previous state on screen. The
      // error has to be caught here, because an exception that leaves a thread's function ends the
      // program.
      word = 0;
    }
    // The word is stored before the count goes up, so whoever sees a new count also sees the word
    // of that read or a later one. Failed reads are counted too.
    m_Status = word;
    ++m_StatusReads;
  }
}

void CDCONCheckDlg::ShowPictures() {
  // Loaded once, so that all six pictures come from the same read even if the poller stores a new
  // word meanwhile.
  const uint32_t word = m_Status.load();
  for (size_t i = 0; i < kPictures.size(); ++i) {
    const ui::HBITMAP bitmap = (word & kPictures[i].bit) != 0 ? m_SetBitmaps[i] : m_ClearBitmaps[i];
    ui::SendMessageA(GetDlgItem(kPictures[i].control), ui::STM_SETIMAGE, ui::IMAGE_BITMAP,
                     reinterpret_cast<platform::LPARAM>(bitmap));
  }
}

bool CDCONCheckDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                              ui::INT_PTR& result) {
  // Takes only this dialog's own timer; other timers and messages go on to the base class.
  if (message == platform::WM_TIMER && wParam == kPictureTimer) {
    ShowPictures();
    result = 0;
    return true;
  }
  return CServiceDialog::OnMessage(message, wParam, lParam, result);
}

void CDCONCheckDlg::OnDestroy() {
  ui::KillTimer(m_hWnd, kPictureTimer);
  // Joined before the button events are cleared, so no status read of this dialog is running at
  // that point.
  StopPoller();
  m_Scanner.ClearButtonEvents();
}

// ---- Commands -----------------------------------------------------------------------------------

bool CDCONCheckDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  // Motor controls come first because their lists report CBN_SELCHANGE, which the BN_CLICKED test
  // below would hand to the base class.
  if (OnMotorCommand(id, notifyCode)) return true;
  if (notifyCode != ui::BN_CLICKED) return CServiceDialog::OnCommand(id, notifyCode, control);
  switch (id) {
    case kRed:
    case kGreen:
    case kBlue:
    case kFront:
    case kBack:
      OnLed(id);
      return true;
    case kADCon:
      // The poller is not stopped for the nested dialogs; it goes on reading the scanner while one
      // is open.
      RunDconADConDialog(m_hWnd, m_Scanner);
      return true;
    case kFeedSensor:
      RunFeedSensorAdjustmentDialog(m_hWnd, m_Scanner);
      return true;
    case kUSS:
      RunAnalogDialog(m_hWnd, m_Scanner);
      return true;
    case kDFDSetting:
      RunInfraredDFDDialog(m_hWnd, m_Scanner);
      return true;
    case kClose:
      OnCancel();
      return true;
    default:
      return CServiceDialog::OnCommand(id, notifyCode, control);
  }
}

// Feed controls map to m_MainMotor and separation controls to m_PickMotor. When the result is
// null, *controls is left as it was.
CMotor* CDCONCheckDlg::MotorOf(int control, const MotorControls** controls) {
  for (const MotorControls* c : {&kFeedMotor, &kSeparationMotor}) {
    if (control == c->startStop || control == c->speed || control == c->colour || control == c->direction ||
        control == c->colourButton || control == c->directionButton) {
      *controls = c;
      return c == &kFeedMotor ? static_cast<CMotor*>(&m_MainMotor) : static_cast<CMotor*>(&m_PickMotor);
    }
  }
  return nullptr;
}

// Returns true for every notification of a motor control, including those it ignores, such as a
// list opening, so that OnCommand does not process them further.
bool CDCONCheckDlg::OnMotorCommand(int id, int notifyCode) {
  const MotorControls* controls = nullptr;
  CMotor* motor = MotorOf(id, &controls);
  if (motor == nullptr) return false;
  const bool combo = id == controls->speed || id == controls->colour || id == controls->direction;
  if (combo) {
    if (notifyCode != ui::CBN_SELCHANGE) return true;
    if (id == controls->speed) OnSpeed(*motor, *controls);
    if (id == controls->colour) OnColour(*motor, *controls);
    if (id == controls->direction) OnDirection(*motor, *controls);
    return true;
  }
  if (notifyCode != ui::BN_CLICKED) return true;
  if (id == controls->startStop) ToggleMotor(*motor, *controls);
  if (id == controls->colourButton) OnColourButton(*motor, *controls);
  if (id == controls->directionButton) OnDirectionButton(*motor, *controls);
  return true;
}

// The label names what the next click does: the start text once the motor is stopped, the stop
// text once it runs.
void CDCONCheckDlg::ToggleMotor(CMotor& motor, const MotorControls& controls) {
  if (motor.running != 0) {
    SetDlgItemText(controls.startStop, GetLocString(controls.startText));
    motor.Stop();
  } else {
    SetDlgItemText(controls.startStop, GetLocString(controls.stopText));
    motor.Start();
  }
}

template <class F>
void CDCONCheckDlg::ChangeMotor(CMotor& motor, F&& change) {
  // Remembered before Stop, since the restart must depend on the state before the change. A motor
  // at rest only takes the new values and is not started.
  const bool running = motor.running != 0;
  if (running) motor.Stop();
  change();
  if (running) motor.Start();
}

void CDCONCheckDlg::OnSpeed(CMotor& motor, const MotorControls& controls) {
  const ui::HWND combo = GetDlgItem(controls.speed);
  const auto index = ui::SendMessageA(combo, ui::CB_GETCURSEL, 0, 0);
  ChangeMotor(motor, [&] {
    // Index 3 gives 400. With no selection CB_GETCURSEL returns -1; the speed then falls back to
    // 100 and the list is set to show it.
    if (index >= 0 && static_cast<size_t>(index) < kSpeeds.size()) {
      motor.speed = kSpeeds[static_cast<size_t>(index)];
    } else {
      motor.speed = kSpeeds[0];
      ui::SendMessageA(combo, ui::CB_SETCURSEL, 0, 0);
    }
  });
}

void CDCONCheckDlg::OnColour(CMotor& motor, const MotorControls& controls) {
  const auto index = ui::SendMessageA(GetDlgItem(controls.colour), ui::CB_GETCURSEL, 0, 0);
  ChangeMotor(motor, [&] {
    // Index 1 is "Color"; "Gray" and no selection both clear the option.
    if (index == 1) {
      motor.SetOption();
    } else {
      motor.ClearOption();
    }
  });
}

void CDCONCheckDlg::OnDirection(CMotor& motor, const MotorControls& controls) {
  const auto index = ui::SendMessageA(GetDlgItem(controls.direction), ui::CB_GETCURSEL, 0, 0);
  ChangeMotor(motor, [&] {
    // Index 1 is "Reverse"; "Forward" and no selection both run forward.
    if (index == 1) {
      motor.SetReverse();
    } else {
      motor.SetForward();
    }
  });
}

// The button names the mode its next click selects.
void CDCONCheckDlg::OnColourButton(CMotor& motor, const MotorControls& controls) {
  ChangeMotor(motor, [&] {
    // Works from the motor's own option, not from a list: a motor in colour goes to gray, and the
    // button then offers colour.
    if (motor.option != 0) {
      motor.ClearOption();
      SetDlgItemText(controls.colourButton, GetLocString("Color(&Y)"));
    } else {
      motor.SetOption();
      SetDlgItemText(controls.colourButton, GetLocString("Gray(&Y)"));
    }
  });
}

void CDCONCheckDlg::OnDirectionButton(CMotor& motor, const MotorControls& controls) {
  ChangeMotor(motor, [&] {
    // Same scheme as the colour button: once set to forward, the button offers reverse, and the
    // other way round.
    if (motor.reverse != 0) {
      motor.SetForward();
      SetDlgItemText(controls.directionButton, GetLocString("Reverse(&Y)"));
    } else {
      motor.SetReverse();
      SetDlgItemText(controls.directionButton, GetLocString("Forward(&Y)"));
    }
  });
}

void CDCONCheckDlg::OnLed(int id) {
  int* flag = nullptr;
  switch (id) {
    case kRed: flag = &m_Led.red; break;
    case kGreen: flag = &m_Led.green; break;
    case kBlue: flag = &m_Led.blue; break;
    case kFront: flag = &m_Led.front; break;
    // OnCommand passes only the five LED ids, so the default case is kBack.
    default: flag = &m_Led.back; break;
  }
  *flag = *flag != 0 ? 0 : 1;
  CheckDlgButton(id, *flag != 0);
  m_Led.Apply();
}

}  // namespace brisko
