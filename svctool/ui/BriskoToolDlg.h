#pragma once
// The main dialog (102) of the service and administrator levels: the connected device's line
// (product, serial number) and total count, and one button per service function. A user sees the
// buttons the command table allows at the user's level, and every command is checked against the
// table again before it runs, whatever sent it (a click, an accelerator, a message).

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/ui/MsgFilter.h"
#include "platform/ui/Window.h"
#include "svctool/ui/AdjustmentSteps.h"
#include "svctool/ui/ToolDialog.h"

namespace brisko {

// One button of the main dialog: its id and label, whether the device line is read again after
// its function, and its place (dialog units). Who sees it comes from the command table.
struct MainButton {
  uint16_t id;
  const char* label;
  bool updateAfter;
  int x, y;
};
inline constexpr int kMainButtonWidth = 116;
inline constexpr int kMainButtonHeight = 14;
std::span<const MainButton> MainButtons();
const MainButton* FindMainButton(uint16_t id);

class CBriskoToolDlg;

// What a button does: one row per command that has its function in this build (MainCommands.cpp).
// A command without a row is refused with a log line.
struct MainCommand {
  uint16_t id;
  // The modal result of what it opened, or 0; false when the function failed (no update then).
  bool (*run)(CBriskoToolDlg& dialog);
};
std::span<const MainCommand> MainCommands();

class CBriskoToolDlg : public CToolDialog, public CAdjustmentStepHost {
 public:
  static constexpr int kTemplate = 102;
  static constexpr int kDeviceLine = 1119;
  static constexpr int kTotalCount = 1139;
  static constexpr int kTotalLabel = 1316;
  static constexpr int kRule = 1317;
  static constexpr int kAboutStringId = 101;
  static constexpr platform::UINT kAboutCommand = 16;  // the system menu's item
  static constexpr uint16_t kAllAdjustment = 1029;

  explicit CBriskoToolDlg(int32_t level, platform::ui::HWND owner = nullptr);
  ~CBriskoToolDlg() override;

  int32_t Level() const { return m_Level; }
  // Runs a command as its button would, after the level check; false when refused. `done`, when
  // given, says whether its function succeeded.
  bool RunCommand(uint16_t id, bool* done = nullptr);
  void UpdateDeviceInfo();

  // Run numbering of the adjustment steps: each step counts itself; while "&All Adjustment" runs
  // its progress texts carry "No.%d\n\n".
  std::string NumberedText(const std::string& text) override;
  bool Numbering() const override { return m_Numbering.load() != 0; }
  // A step starts: its number.
  int StartStep() override { return ++m_RunCounter; }
  int RunCounter() const { return m_RunCounter; }

  platform::ui::HWND Window() const override { return m_hWnd; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;
  virtual bool OnDeviceChange(platform::UINT eventType, platform::LPARAM data);
  // Minimised, the dialog shows the tool's icon in the middle of its client area.
  void PaintIcon();

 private:
  static platform::ui::LRESULT AcceleratorFilter(int code, platform::WPARAM wParam, platform::LPARAM lParam);
  int32_t m_Level;
  platform::ui::HACCEL m_Accelerators = nullptr;
  platform::ui::HHOOK m_Filter = nullptr;
  std::atomic<int32_t> m_Numbering{0};
  int m_RunCounter = 0;
  friend class RunNumbering;
};

// A button's function without the main window, for the command line: the level check, then the
// function; false when refused or when it failed (its failure was shown where it happened).
bool RunMainButton(int32_t level, uint16_t id);

// Numbering on for the lifetime of the object (interlocked, also when the sequence aborts); the
// counter starts from 0.
class RunNumbering {
 public:
  explicit RunNumbering(CBriskoToolDlg& dialog);
  ~RunNumbering();
  RunNumbering(const RunNumbering&) = delete;
  RunNumbering& operator=(const RunNumbering&) = delete;

 private:
  CBriskoToolDlg& m_Dialog;
};

}  // namespace brisko
