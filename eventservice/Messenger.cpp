#include "eventservice/Messenger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "eventservice/RunEntry.h"
#include "eventservice/SharedCounters.h"
#include "eventservice/SvcRegKey.h"
#include "platform/folders/Folders.h"
#include "platform/process/Process.h"
#include "platform/text/Localized.h"
#include "platform/time/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"

namespace svc {

namespace ui = platform::ui;

namespace {

constexpr platform::UINT kMessengerTimer = 1;
constexpr platform::UINT kMessengerPeriodMs = 300;
constexpr platform::UINT kDialogTimer = 1;
constexpr platform::UINT kDialogPeriodMs = 100;
// How many messenger periods a displaying process waits for the user's messenger to end before it
// gives up: one that obeys ends within a period or two.
constexpr int kTakeOverPeriods = 40;
constexpr size_t kMaxNameInText = 35;

constexpr const char* kRollerText =
    "To maintain maximum performance,\ncurrent rollers should be replaced now.\nPlease follow the \"Replacing the "
    "Rollers\" in the Instructions.";
constexpr const char* kPadText =
    "To maintain maximum performance,\ncurrent pads should be replaced now.\nPlease follow the \"Replacing the Pads\" in "
    "the Instructions.";
constexpr const char* kTitleText = "%s Attention!";

struct EnglishString {
  platform::UINT id;
  const char* text;
};
constexpr EnglishString kEnglishStrings[] = {
    {kTitleString, kTitleText}, {kRollerString, kRollerText}, {103, "TX-470"}, {104, "M-470"}, {kPadString, kPadText},
};

// One warning: the roller's or the pad's.
struct Warning {
  const char* dialog;
  platform::UINT textId;
  const char* untranslatedText;
  CounterField pending;
  CounterField count;
  CounterField threshold;
  CounterField resetTime;
  const char* flagValue;
  const char* timeValue;
};
enum WarningIndex { kRoller = 0, kPad = 1 };
constexpr Warning kWarnings[] = {
    {kRollerDialog, kRollerString, kRollerText, CounterField::RollerPending, CounterField::RollerCount,
     CounterField::RollerThreshold, CounterField::RollerResetTime, "Not display any more Roller", "Roller Reset Time"},
    {kPadDialog, kPadString, kPadText, CounterField::PadPending, CounterField::PadCount, CounterField::PadThreshold,
     CounterField::PadResetTime, "Not display any more Pad", "Pad Reset Time"},
};

// The user's messenger lock: a lock file of the user's private directory, held while the messenger runs.
class UserLock {
 public:
  // 0 when held, kMessengerAlreadyRuns when another holds it, -1 when it cannot be had.
  int Take() {
    if (m_Fd >= 0) return 0;
    try {
      const std::string path = (platform::folders::TempDir() / "M470SVC_EntryPointUserMessage.lock").string();
      m_Fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } catch (...) {
      m_Fd = -1;
    }
    if (m_Fd < 0) return -1;
    if (flock(m_Fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    close(m_Fd);
    m_Fd = -1;
    return error == EWOULDBLOCK ? kMessengerAlreadyRuns : -1;
  }
  void Release() {
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = -1;
  }
  ~UserLock() { Release(); }

 private:
  int m_Fd = -1;
};

// What one messenger process holds.
struct MessengerState {
  std::mutex lock;  // opening the block and the key
  SharedCounters block;
  CSvcRegKey key;
  std::atomic<int> busy[2] = {0, 0};
  // As stored in the user's key: each dialog changes only its own part's pair, which its check
  // then writes back.
  uint32_t dontShow[2] = {0, 0};
  uint64_t acknowledged[2] = {0, 0};
};

MessengerState& State() {
  static MessengerState state;
  return state;
}

SharedCounters& Block() {
  MessengerState& state = State();
  std::lock_guard g(state.lock);
  if (!state.block.IsOpen()) state.block.Open();
  return state.block;
}

ui::DialogItem Item(const char* className, std::string text, int id, int x, int y, int cx, int cy, platform::DWORD style) {
  ui::DialogItem item;
  item.className = className;
  item.text = std::move(text);
  item.id = id;
  item.rect = ui::RECT{x, y, x + cx, y + cy};
  item.style = ui::WS_CHILD | ui::WS_VISIBLE | style;
  return item;
}

ui::DialogTemplate WarningTemplate(const char* text) {
  ui::DialogTemplate t;
  t.caption = "Attention!";
  t.style = ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_CENTER | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU;
  t.rect = ui::RECT{0, 0, 245, 138};
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  t.items = {
      Item("STATIC", "", kWarningIconArea, 10, 10, 20, 20, ui::SS_LEFT),
      Item("STATIC", text, kWarningText, 40, 10, 195, 44, ui::SS_LEFT),
      Item("STATIC",
           "After you complete the replacement, please make sure to reset the counter. Please also refer to the "
           "Instructions to reset the counter.",
           kResetHint, 40, 58, 195, 26, ui::SS_LEFT),
      Item("BUTTON", "&Do not show this message again.", kDontShowBox, 40, 90, 195, 10,
           ui::WS_TABSTOP | ui::BS_AUTOCHECKBOX),
      Item("BUTTON", "OK", ui::IDOK, 97, 114, 50, 14, ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON),
  };
  return t;
}

void RegisterResources(ui::HINSTANCE module) {
  ui::AddDialogTemplate(module, kRollerDialog, WarningTemplate(kRollerText), kEnglishUs);
  ui::AddDialogTemplate(module, kPadDialog, WarningTemplate(kPadText), kEnglishUs);
  for (const EnglishString& s : kEnglishStrings) ui::AddString(module, s.id, s.text, kEnglishUs);
}

bool ShutdownRequested() { return Block().Get(CounterField::ShutdownRequest) == 1; }

void SetText(ui::HWND window, int id, platform::UINT stringId, const char* untranslated, platform::WORD language) {
  const std::optional<std::string> format = LoadLocalizedString(MessengerModule(), stringId, language);
  // Without a text the window keeps the one of its template.
  if (!format) return;
  const std::string text = FormatWithName(*format, untranslated, Block().ProductName());
  if (id == 0) {
    ui::SetWindowTextA(window, text.c_str());
  } else {
    ui::SetDlgItemTextA(window, id, text.c_str());
  }
}

ui::INT_PTR WarningDialog(WarningIndex which, ui::HWND dialog, platform::UINT message, platform::WPARAM wParam) {
  MessengerState& state = State();
  switch (message) {
    case ui::WM_INITDIALOG: {
      if (const ui::HWND area = ui::GetDlgItem(dialog, kWarningIconArea)) {
        const ui::HWND icon = ui::CreateWindowExA(0, "STATIC", "", ui::WS_CHILD | ui::WS_VISIBLE | ui::SS_ICON, 0, 0,
                                                  32, 32, area, nullptr, MessengerModule(), nullptr);
        const ui::HICON warning = ui::LoadIconA(nullptr, ui::IDI_WARNING);
        if (icon) ui::SendMessageA(icon, ui::STM_SETICON, reinterpret_cast<platform::WPARAM>(warning), 0);
      }
      const platform::WORD language = UserDefaultUiLanguage();
      SetText(dialog, 0, kTitleString, kTitleText, language);
      SetText(dialog, kWarningText, kWarnings[which].textId, kWarnings[which].untranslatedText, language);
      // The box shows the flag that OK and Esc will keep.
      ui::CheckDlgButton(dialog, kDontShowBox, state.dontShow[which] ? ui::BST_CHECKED : ui::BST_UNCHECKED);
      ui::SetTimer(dialog, kDialogTimer, kDialogPeriodMs, nullptr);
      return 1;
    }
    case ui::WM_COMMAND:
      switch (ui::LOWORD(wParam)) {
        case kDontShowBox:
          state.dontShow[which] = ui::IsDlgButtonChecked(dialog, kDontShowBox) == ui::BST_CHECKED ? 1 : 0;
          return 1;
        case ui::IDOK:
          // Only the replacement this dialog warned of is acknowledged: the other part's warning
          // may be for a replacement the person has not seen yet.
          if (state.dontShow[which]) {
            state.acknowledged[which] = static_cast<uint64_t>(Block().Get(kWarnings[which].resetTime));
          }
          ui::EndDialog(dialog, 1);
          return 1;
        case ui::IDCANCEL:
          ui::EndDialog(dialog, 2);
          return 1;
      }
      return 0;
    case platform::WM_TIMER:
      if (ShutdownRequested()) ui::EndDialog(dialog, 2);
      return 1;
  }
  return 0;
}

ui::INT_PTR RollerDialogProc(ui::HWND dialog, platform::UINT message, platform::WPARAM wParam, platform::LPARAM) {
  return WarningDialog(kRoller, dialog, message, wParam);
}
ui::INT_PTR PadDialogProc(ui::HWND dialog, platform::UINT message, platform::WPARAM wParam, platform::LPARAM) {
  return WarningDialog(kPad, dialog, message, wParam);
}

void Check(WarningIndex which, ui::HWND owner) {
  MessengerState& state = State();
  const Warning& w = kWarnings[which];
  SharedCounters& block = Block();
  // A messenger told to end shows no new warning.
  if (ShutdownRequested()) return;
  if (state.busy[which].load() != 0 || block.Get(CounterField::DevicePresent) != 1 || block.Get(w.pending) != 1) return;
  if (block.Get(w.count) < block.Get(w.threshold)) return;
  if (state.dontShow[which] && static_cast<uint64_t>(block.Get(w.resetTime)) == state.acknowledged[which]) return;
  int idle = 0;
  if (!state.busy[which].compare_exchange_strong(idle, 1)) return;
  ShowLocalizedDialog(MessengerModule(), w.dialog, owner, which == kRoller ? &RollerDialogProc : &PadDialogProc,
                      UserDefaultUiLanguage());
  state.busy[which].store(0);
  block.Set(w.pending, 0);
  state.key.WriteDword(w.flagValue, state.dontShow[which]);
  state.key.WriteQword(w.timeValue, state.acknowledged[which]);
}

void RunChecks(ui::HWND owner) {
  Check(kRoller, owner);
  Check(kPad, owner);
}

ui::LRESULT MessengerWindowProc(ui::HWND window, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (message) {
    case ui::WM_CREATE:
      ui::SetTimer(window, kMessengerTimer, kMessengerPeriodMs, nullptr);
      break;
    case platform::WM_TIMER:
      if (ShutdownRequested()) {
        ui::DestroyWindow(window);
        Block().Set(CounterField::ShutdownRequest, 0);
        // A messenger told to end shows no new warning.
        return 0;
      }
      RunChecks(nullptr);
      break;
    case ui::WM_ENDSESSION:
      return 1;
    case ui::WM_DESTROY:
      ui::PostQuitMessage(0);
      break;
  }
  return ui::DefWindowProcA(window, message, wParam, lParam);
}

// The messenger's window (message-only: it shows nothing) and its loop until the window goes.
int32_t RunMessengerWindow(ui::HWND owner, bool* created) {
  ui::WNDCLASSEXA wc;
  wc.style = ui::CS_HREDRAW | ui::CS_VREDRAW;
  wc.lpfnWndProc = &MessengerWindowProc;
  wc.hInstance = MessengerModule();
  wc.lpszClassName = kMessengerClass;
  ui::RegisterClassExA(&wc);
  const ui::HWND window = ui::CreateWindowExA(0, kMessengerClass, "", owner ? platform::DWORD{ui::WS_CHILD} : platform::DWORD{0}, ui::CW_USEDEFAULT, 0,
                                              ui::CW_USEDEFAULT, 0, owner ? owner : ui::HWND_MESSAGE, nullptr,
                                              MessengerModule(), nullptr);
  *created = window != nullptr;
  ui::MSG msg{};
  while (window && ui::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ui::TranslateMessage(&msg);
    ui::DispatchMessageA(&msg);
  }
  // The class names this library's procedure, which must not outlive an unload.
  ui::UnregisterClassA(kMessengerClass, MessengerModule());
  return window ? static_cast<int32_t>(msg.wParam) : 0;
}

void LoadSettings(MessengerState& state) {
  for (const WarningIndex w : {kRoller, kPad}) {
    state.dontShow[w] = state.key.ReadDword(kWarnings[w].flagValue, 0) != 0 ? 1 : 0;
    state.acknowledged[w] = state.key.ReadQword(kWarnings[w].timeValue, 0);
  }
}

// Takes the user's lock from a running messenger: asks it to end and waits until it has. 0 when
// held, kMessengerAlreadyRuns when the holder does not end, -1 when the lock cannot be had.
int TakeOver(UserLock& lock) {
  for (int period = 0;; ++period) {
    const int held = lock.Take();
    if (held != kMessengerAlreadyRuns || period == kTakeOverPeriods) return held;
    // Asked again each period: a messenger started meanwhile takes the lock and clears the request.
    Block().Set(CounterField::ShutdownRequest, 1);
    platform::GetClock().SleepMs(kMessengerPeriodMs);
  }
}

// The user's messenger, from its lock to the end of its window; `displayNow` shows the warnings
// first, after ending the messenger that runs. Nothing is shown before the lock is held, so only
// one messenger of the user ever shows warnings or obeys a request.
int32_t RunMessenger(ui::HWND owner, bool displayNow) {
  UserLock lock;
  const int held = displayNow ? TakeOver(lock) : lock.Take();
  if (held == kMessengerAlreadyRuns) return kMessengerAlreadyRuns;
  if (held != 0) return 0;
  // No messenger ran while the lock was free: a request found now was for one that has ended (or
  // for none), and would end this one at its first tick.
  Block().Set(CounterField::ShutdownRequest, 0);
  MessengerState& state = State();
  if (const platform::LONG error = state.key.Create(platform::HKEY_CURRENT_USER, kMessengerKey); error != platform::ERROR_SUCCESS) {
    return error;
  }
  // The displayed warnings too honour, and write back, what the user answered before.
  LoadSettings(state);
  if (displayNow) {
    SharedCounters& block = Block();
    block.Set(CounterField::DevicePresent, 1);
    block.Set(CounterField::RollerPending, 1);
    block.Set(CounterField::PadPending, 1);
    RunChecks(owner);
  }
  bool created = false;
  const int32_t result = RunMessengerWindow(owner, &created);
  state.key.Close();
  return displayNow ? 0 : result;
}

}  // namespace

ui::HINSTANCE MessengerModule() {
  static std::once_flag once;
  static ui::HINSTANCE module = nullptr;
  std::call_once(once, [] {
    module = ui::RegisterModule("M470SVC");
    RegisterResources(module);
  });
  return module;
}

std::string FormatWithName(std::string_view format, std::string_view untranslated, std::string_view name) {
  // The conversions of a format, or nullopt when one is not %s or %%.
  const auto specifiers = [](std::string_view f) -> std::optional<std::string> {
    std::string found;
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] != '%') continue;
      if (i + 1 >= f.size() || (f[i + 1] != 's' && f[i + 1] != '%')) return std::nullopt;
      found += f[++i];
    }
    return found;
  };
  const std::optional<std::string> theirs = specifiers(format);
  if (!theirs || theirs != specifiers(untranslated)) format = untranslated;
  if (!specifiers(format)) return std::string(format);
  const std::string_view shown = name.substr(0, kMaxNameInText);
  std::string text;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text += format[i];
    } else if (format[++i] == 's') {
      text += shown;
    } else {
      text += '%';
    }
  }
  return text;
}

int32_t RunUserMessage(ui::HWND owner) { return RunMessenger(owner, false); }

int32_t RunUserMessageDisplay(ui::HWND owner) { return RunMessenger(owner, true); }

void RequestMessengerShutdown() { Block().Set(CounterField::ShutdownRequest, 1); }

int32_t InstallAndStartMessenger() {
  InstallMessengerRunEntry();
  auto started = platform::process::Process::Spawn(MessengerProgramPath(), {});
  if (!started) return 0;
  started.Take().Detach();
  return 1;
}

}  // namespace svc
