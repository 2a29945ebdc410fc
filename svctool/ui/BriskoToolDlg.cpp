/*
 * Builds the main dialog from one button table and runs its commands. The table feeds the
 * template, the showing of buttons by level and the choice of commands after which the device line
 * is read again. A click or accelerator reaches OnCommand, which hands the id to RunCommand; that
 * checks the level, looks up the function in MainCommands and calls it. Accelerators arrive
 * through a message filter hook that finds the dialog in t_FilterOwner, so OnInitDialog sets both
 * up and OnDestroy takes both down. RunMainButton takes the same RunCommand path without a window.
 */
#include "svctool/ui/BriskoToolDlg.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandTable.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/AboutDlg.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// Left column: what every user of the dialog sees; right column: the administrator's; the
// functions nobody is shown lie under the administrator's (they are never visible).
constexpr int kLeft = 7;
// The left column ends at 7 + 116 = 123, so 6 units stay free between the columns; the right one
// ends at 129 + 116 = 245, level with the device line's edge.
constexpr int kRight = 129;
// The pitch of 17 leaves 3 units between buttons 14 high. Row(9) is 26 + 153 = 179, so the last
// button ends at 193, above the rule at 232.
constexpr int Row(int n) { return 26 + 17 * n; }

// Some entries share a place, for example 1020 and 1033, both at the right of Row(0). The command
// table must therefore not allow both to one level, or one button would cover the other. The order
// here is also the order of the items in the template, and so the tab order.
constexpr std::array kButtons = {
    MainButton{1029, "&All Adjustment", true, kLeft, Row(0)},
    MainButton{1028, "&Registration Adjustment(Auto)", true, kLeft, Row(1)},
    MainButton{1289, "&Light Adjustment...", false, kLeft, Row(2)},
    MainButton{1292, "R&egist sensor adjustment...", false, kLeft, Row(3)},
    MainButton{1025, "&Firm Load...", true, kLeft, Row(4)},
    MainButton{1003, "&Dcon Check...", false, kLeft, Row(5)},
    MainButton{1031, "Check De&vice...", true, kLeft, Row(6)},
    MainButton{1138, "Co&unter", true, kLeft, Row(7)},
    MainButton{1143, "A&bout...", false, kLeft, Row(8)},
    MainButton{8, "&Close", false, kLeft, Row(9)},
    MainButton{1020, "Test(&y)", false, kRight, Row(0)},
    MainButton{1127, "&Test Scan ", false, kRight, Row(1)},
    MainButton{1030, "Docu&ment Sensor Adjustment", false, kRight, Row(2)},
    MainButton{1002, "CM&OS Monitor...", false, kRight, Row(3)},
    MainButton{1026, "ADCo&n...", false, kRight, Row(4)},
    MainButton{1024, "&Hardware...", false, kRight, Row(5)},
    MainButton{1249, "INFRARED LIGHT(&P) ...", false, kRight, Row(6)},
    MainButton{1290, "&Light Adjustment by Plate...", false, kRight, Row(7)},
    MainButton{1291, "&Board Check...", false, kRight, Row(8)},
    MainButton{1033, "Re&gistration Adjustment(Manual)", false, kRight, Row(0)},
    MainButton{9, "&Initialize", true, kRight, Row(1)},
    MainButton{1032, "Imprint R&egistration", false, kRight, Row(2)},
    MainButton{1137, "C&lear", true, kRight, Row(3)},
    MainButton{10, "Sleep &Mode", false, kRight, Row(4)},
    MainButton{1165, "Anapro Adjustment(&J) ...", true, kRight, Row(5)},
    MainButton{2500, "DFD Adj&ustment", true, kRight, Row(6)},
    MainButton{1250, "Serial No (&X)", true, kRight, Row(7)},
};

// Accelerator table 102.
constexpr ui::ACCEL kAccelerators[] = {
    {ui::FVIRTKEY, ui::VK_NUMPAD1, CBriskoToolDlg::kAllAdjustment},
    {ui::FVIRTKEY | ui::FCONTROL, ui::VK_NUMPAD9, ui::IDCANCEL},
};

constexpr platform::UINT kQueryDragIcon = 0x0037;
constexpr platform::UINT kIconEraseBackground = 0x0027;

constexpr const char* kAboutMenuText = "&About Service Tool...";

// The hook procedure is given no object, so it finds its dialog here. There is one slot per
// thread: a second main dialog on the same thread would take it over.
thread_local CBriskoToolDlg* t_FilterOwner = nullptr;

// An id without a row in the command table counts as not shown, so a button added only to kButtons
// stays disabled in the template.
bool ShownInTemplate(uint16_t id) {
  const CommandRow* row = FindCommand(kMainDialog, id);
  return row != nullptr && (row->levels & kLevelsService) != 0;
}

ui::DialogTemplate MainTemplate() {
  std::vector<ui::DialogItem> items = {
      ToolItem("EDIT", "", CBriskoToolDlg::kDeviceLine, 7, 7, 238, 12, ui::ES_READONLY | ui::ES_AUTOHSCROLL | ui::WS_BORDER),
  };
  // Every button goes into the template, the ones outside the service levels disabled, because
  // OnInitDialog can only show and enable controls that already exist.
  for (const MainButton& b : kButtons) {
    const bool shown = ShownInTemplate(b.id);
    ui::DialogItem item = ToolItem("BUTTON", b.label, b.id, b.x, b.y, kMainButtonWidth, kMainButtonHeight,
                                   ui::BS_PUSHBUTTON | ui::WS_TABSTOP | (shown ? platform::DWORD{0} : platform::DWORD{ui::WS_DISABLED}), !shown);
    items.push_back(std::move(item));
  }
  items.push_back(ToolItem("STATIC", "", CBriskoToolDlg::kRule, 7, 232, 238, 2, ui::SS_ETCHEDHORZ));
  items.push_back(ToolItem("STATIC", "Total Count :", CBriskoToolDlg::kTotalLabel, 7, 244, 62, 8, ui::SS_LEFT));
  items.push_back(ToolItem("EDIT", "", CBriskoToolDlg::kTotalCount, 72, 242, 33, 12,
                           ui::ES_READONLY | ui::ES_AUTOHSCROLL | ui::WS_BORDER));
  return ToolDialogTemplate("470Tool", 252, 262, kToolDialogStyle | ui::WS_MINIMIZEBOX, std::move(items));
}

}  // namespace

std::span<const MainButton> MainButtons() { return kButtons; }

// The pointer leads into the constant table and stays valid. Null is a normal answer: commands
// such as 1185 have a function but no button, and RunCommand then runs them without a device line
// update.
const MainButton* FindMainButton(uint16_t id) {
  const auto it = std::find_if(kButtons.begin(), kButtons.end(), [id](const MainButton& b) { return b.id == id; });
  return it == kButtons.end() ? nullptr : &*it;
}

CBriskoToolDlg::CBriskoToolDlg(int32_t level, ui::HWND owner) : CToolDialog(kTemplate, owner), m_Level(level) {
  // The base class is given only the template's number, so the template is registered here, before
  // anything can open the dialog.
  AddToolDialog(kTemplate, MainTemplate());
  ui::AddString(ToolModule(), kAboutStringId, kAboutMenuText);
}

CBriskoToolDlg::~CBriskoToolDlg() {
  // The table outlives the window: OnDestroy removes the hook that reads it, and only then may it
  // be destroyed.
  if (m_Accelerators != nullptr) ui::DestroyAcceleratorTable(m_Accelerators);
}

bool CBriskoToolDlg::OnInitDialog() {
  // The buttons of the user's level; the template shows those of every user.
  for (const MainButton& b : kButtons) {
    // Both states are set for both answers, so a level that is allowed less than the template
    // shows loses those buttons too.
    const bool allowed = MayRun(m_Level, kMainDialog, b.id);
    ShowDlgItem(b.id, allowed);
    EnableDlgItem(b.id, allowed);
  }
  // With 0 as its second argument GetSystemMenu gives a copy of the menu that belongs to this
  // window, so the added item appears nowhere else.
  if (ui::HMENU menu = ui::GetSystemMenu(m_hWnd, 0)) {
    char text[128] = {};
    std::string about = ui::LoadStringA(ToolModule(), kAboutStringId, text, sizeof text) > 0
                            ? GetLocString(text)
                            : std::string("Undefined String : IDS_ABOUTBOX");
    if (!about.empty()) {
      ui::AppendMenuA(menu, ui::MF_SEPARATOR, 0, nullptr);
      ui::AppendMenuA(menu, ui::MF_STRING, kAboutCommand, about.c_str());
    }
  }
  const ui::HICON icon = ToolIcon();
  ui::SendMessageA(m_hWnd, ui::WM_SETICON, 1, reinterpret_cast<platform::LPARAM>(icon));
  ui::SendMessageA(m_hWnd, ui::WM_SETICON, 0, reinterpret_cast<platform::LPARAM>(icon));
  // The filter uses this table and t_FilterOwner, so both are set before the hook is installed.
  m_Accelerators = ui::CreateAcceleratorTableA(kAccelerators, static_cast<int>(std::size(kAccelerators)));
  t_FilterOwner = this;
  m_Filter = ui::SetWindowsHookExA(ui::WH_MSGFILTER, &CBriskoToolDlg::AcceleratorFilter, nullptr, 0);
  UpdateDeviceInfo();
  // Starts as registered, so that a failed read leaves only a log line; the message appears only
  // when the device itself answers 0.
  int registered = 1;
  try {
    registered = GetScanner().IsSerialNumberRegistered();
  } catch (const CCmdError& error) {
    WriteToolLog("The serial number could not be read: %s\n", error.GetErrorText().c_str());
  }
  if (registered == 0) {
    const std::string text = GetLocString("Serial Number is not registered.");
    ui::MessageBoxA(m_hWnd, text.c_str(), CBriskoToolApp::kAppName, ui::MB_OK);
  }
  return true;
}

// Sees the messages of the modal dialog loop before the dialog handles them. Returning 0 lets a
// message go its normal way; non-zero means it was an accelerator and has been dealt with.
platform::ui::LRESULT CBriskoToolDlg::AcceleratorFilter(int code, platform::WPARAM, platform::LPARAM lParam) {
  CBriskoToolDlg* self = t_FilterOwner;
  auto* msg = reinterpret_cast<ui::MSG*>(lParam);
  if (code != ui::MSGF_DIALOGBOX || self == nullptr || self->m_hWnd == nullptr || msg == nullptr) return 0;
  // Only the main dialog's own keys: a dialog it opened has its own.
  if (msg->hwnd != self->m_hWnd && !ui::IsChild(self->m_hWnd, msg->hwnd)) return 0;
  // A match is sent to the main dialog as a command with notification code 1, which OnCommand
  // accepts beside the 0 of a click.
  return ui::TranslateAcceleratorA(self->m_hWnd, self->m_Accelerators, msg);
}

void CBriskoToolDlg::UpdateDeviceInfo() {
  CScannerBrisko& scanner = GetScanner();
  uint32_t total = 0;
  std::string serialText;
  // In boot mode neither the count nor the serial number is asked for; the dialog then shows a
  // count of 0 and the product text alone.
  if (!scanner.IsBootMode()) {
    try {
      // The count is read first, so it is still shown when the serial number fails. If the count
      // itself fails, 0 is shown and the serial number is left out.
      total = scanner.GetTotalCount();
      const std::string serial = scanner.GetSerialNumber();
      if (!serial.empty()) serialText = "Serial No : " + serial;
    } catch (const CCmdError& error) {
      WriteToolLog("The device line could not be read: %s\n", error.GetErrorText().c_str());
    }
  }
  // The count is shown as a signed number: 0xFFFFFFFF would appear as -1.
  SetDlgItemText(kTotalCount, std::to_string(static_cast<int32_t>(total)));
  std::string line = scanner.GetProductText();
  if (!serialText.empty()) line += std::string(8, ' ') + serialText;
  SetDlgItemText(kDeviceLine, line);
}

std::string CBriskoToolDlg::NumberedText(const std::string& text) {
  if (!Numbering()) return text;
  // With the counter at 2 the text begins "No.2", then an empty line, then the text itself.
  return "No." + std::to_string(m_RunCounter) + "\n\n" + text;
}

// The return value says whether the command was run, not whether it worked: a function that fails
// still gives true, with `done` false.
bool CBriskoToolDlg::RunCommand(uint16_t id, bool* done) {
  if (done != nullptr) *done = false;
  const CommandRow* row = FindCommand(kMainDialog, id);
  const std::string name = row != nullptr ? std::string(row->name) : "command " + std::to_string(id);
  // The check stands here and not in OnCommand so that RunMainButton, which has no window, passes
  // through it as well.
  if (!MayRun(m_Level, kMainDialog, id)) {
    WriteToolLog("The %s level may not run \"%s\"; refused.\n", std::string(LevelName(m_Level)).c_str(), name.c_str());
    return false;
  }
  const std::span<const MainCommand> commands = MainCommands();
  const auto command =
      std::find_if(commands.begin(), commands.end(), [id](const MainCommand& c) { return c.id == id; });
  if (command == commands.end() || command->run == nullptr) {
    WriteToolLog("\"%s\" is not available in this version of the tool; refused.\n", name.c_str());
    return false;
  }
  const bool succeeded = command->run(*this);
  if (done != nullptr) *done = succeeded;
  const MainButton* button = FindMainButton(id);
  // The window test is for RunMainButton, whose dialog object was never opened and has no controls
  // to fill.
  if (succeeded && button != nullptr && button->updateAfter && m_hWnd != nullptr) UpdateDeviceInfo();
  return true;
}

bool RunMainButton(int32_t level, uint16_t id) {
  CBriskoToolDlg dialog(level);
  bool done = false;
  // RunCommand must stand on the left: it sets `done`, which the right side then reads.
  return dialog.RunCommand(id, &done) && done;
}

bool CBriskoToolDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  // These two ids go to the base class and do not pass the command table. The Close button has its
  // own id, 8, and does go through RunCommand.
  if (id == ui::IDOK || id == ui::IDCANCEL) return CToolDialog::OnCommand(id, notifyCode, control);
  // Clicks and accelerators; the edits' notices are not commands.
  if (notifyCode != 0 && notifyCode != 1) return false;
  // The range is checked before the cast to 16 bits; otherwise 65544 would turn into 8 and close
  // the dialog.
  if (id < 0 || id > 0xFFFF) return false;
  RunCommand(static_cast<uint16_t>(id));
  return true;
}

bool CBriskoToolDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                               ui::INT_PTR& result) {
  // Windows uses the low four bits of a system command for itself, so they are masked off: 0x0012
  // becomes 0x0010, which is kAboutCommand. That id must therefore stay a multiple of 16.
  if (message == ui::WM_SYSCOMMAND && (wParam & 0xFFF0) == kAboutCommand) {
    CAboutDlg about(m_hWnd);
    about.DoModal();
    result = 0;
    return true;
  }
  if (message == ui::WM_DEVICECHANGE) {
    result = OnDeviceChange(static_cast<platform::UINT>(wParam), lParam) ? 1 : 0;
    return true;
  }
  if (message == ui::WM_PAINT && ui::IsIconic(m_hWnd)) {
    PaintIcon();
    result = 0;
    return true;
  }
  if (message == kQueryDragIcon) {
    result = reinterpret_cast<ui::INT_PTR>(ToolIcon());
    return true;
  }
  return false;
}

void CBriskoToolDlg::PaintIcon() {
  ui::PAINTSTRUCT paint{};
  // BeginPaint also marks the window as painted; without it and its EndPaint, Windows would go on
  // sending WM_PAINT.
  const ui::HDC dc = ui::BeginPaint(m_hWnd, &paint);
  ui::SendMessageA(m_hWnd, kIconEraseBackground, reinterpret_cast<platform::WPARAM>(dc), 0);
  ui::RECT client{};
  ui::GetClientRect(m_hWnd, &client);
  const int width = ui::GetSystemMetrics(ui::SM_CXICON);
  const int height = ui::GetSystemMetrics(ui::SM_CYICON);
  // The + 1 rounds the margin up when the space left is odd: a client width of 41 and an icon of
  // 32 give (9 + 1) / 2 = 5.
  ui::DrawIcon(dc, (client.right - client.left - width + 1) / 2, (client.bottom - client.top - height + 1) / 2,
               ToolIcon());
  ui::EndPaint(m_hWnd, &paint);
}

bool CBriskoToolDlg::OnDeviceChange(platform::UINT, platform::LPARAM) {
  // A device-node change is only noted: the dialog's thread is not held up while devices come and
  // go (an arrival wait it opened runs on that thread).
  return true;
}

void CBriskoToolDlg::OnDestroy() {
  if (m_Filter != nullptr) ui::UnhookWindowsHookEx(m_Filter);
  m_Filter = nullptr;
  // The slot is cleared only if it is still this dialog's; another one may have taken it since.
  if (t_FilterOwner == this) t_FilterOwner = nullptr;
  GetScanner().SaveSettings();
}

RunNumbering::RunNumbering(CBriskoToolDlg& dialog) : m_Dialog(dialog) {
  // A count and not a flag, so numbering stays on until the last of several overlapping objects is
  // gone.
  ++m_Dialog.m_Numbering;
  // Steps run on their own also raise the counter, so it is reset here to make the first step of a
  // sequence No.1.
  m_Dialog.m_RunCounter = 0;
}

RunNumbering::~RunNumbering() { --m_Dialog.m_Numbering; }

}  // namespace brisko
