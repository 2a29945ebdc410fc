/*
 * Decides whether a command may run at the current user's level, and builds the dialog templates
 * and message box that the configuration dialog uses. A refusal is written to the tool log and
 * then shown to the user, and the caller gets false and has to drop the command.
 */
#include "svctool/memory/MemoryUi.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandTable.h"
#include "svctool/app/UserLevel.h"
#include "svctool/common/ToolLog.h"
#include "svctool/ui/ToolTemplates.h"

namespace brisko {

// MayRun alone decides; the row is looked up afterwards just to name the command in the log. A
// command without a row is logged by its number, and kLevelNone as "no".
bool MayRunHere(platform::ui::HWND owner, uint16_t window, uint16_t id) {
  const int32_t level = CurrentUserLevel();
  if (MayRun(level, window, id)) return true;
  const CommandRow* row = FindCommand(window, id);
  const std::string name = row ? std::string(row->name) : std::to_string(id);
  const std::string levelName = level == kLevelNone ? "no" : std::string(LevelName(level));
  WriteToolLog("Refused at the %s level: \"%s\" of dialog %u.\n", levelName.c_str(), name.c_str(), window);
  ShowToolMessage(owner, "Your access level may not do this.");
  return false;
}

platform::ui::DialogItem TemplateControl(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                                         platform::DWORD style) {
  return ToolItem(cls, text, id, x, y, cx, cy, style);
}

platform::ui::DialogTemplate ModalTemplate(const char* caption, int cx, int cy) {
  namespace ui = platform::ui;
  ui::DialogTemplate d;
  d.caption = caption;
  d.style = ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_3DLOOK | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU;
  d.rect = {0, 0, cx, cy};
  return d;
}

void ShowToolMessage(platform::ui::HWND owner, const std::string& text) {
  platform::ui::MessageBoxA(owner, text.c_str(), CBriskoToolApp::kAppName, platform::ui::MB_OK);
}

}  // namespace brisko
