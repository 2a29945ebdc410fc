#pragma once
// Templates of the tool's dialogs written as a resource script writes them, and the tool's icon.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"

namespace brisko {

// A control: class, text, id, x, y, cx, cy (dialog units), style (WS_CHILD is added; WS_VISIBLE
// unless `hidden`).
platform::ui::DialogItem ToolItem(const char* className, std::string text, int id, int x, int y, int cx, int cy,
                                  platform::DWORD style, bool hidden = false);

// A modal dialog of the tool in "MS Sans Serif" 8 (DoModalWithLocalFont replaces it by the
// localised font).
platform::ui::DialogTemplate ToolDialogTemplate(std::string caption, int cx, int cy, platform::DWORD style,
                                                std::vector<platform::ui::DialogItem> items);
inline constexpr platform::DWORD kToolDialogStyle = platform::ui::DS_MODALFRAME | platform::ui::DS_SETFONT |
                                                     platform::ui::DS_CENTER | platform::ui::WS_POPUP |
                                                     platform::ui::WS_CAPTION | platform::ui::WS_SYSMENU;
// The waiting notices: no caption, a plain frame.
inline constexpr platform::DWORD kToolNoticeStyle = platform::ui::DS_MODALFRAME | platform::ui::DS_SETFONT |
                                                     platform::ui::DS_CENTER | platform::ui::WS_POPUP |
                                                     platform::ui::WS_BORDER;

// The tool's icon (128) in its module.
inline constexpr int kToolIcon = 128;
platform::ui::HICON ToolIcon();

}  // namespace brisko
