#pragma once
// The scan panel's texts: its controls' labels with their accelerators, the captions and the
// status line, each translated into the UI language.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/Window.h"

inline constexpr int32_t kPanelSeparationCaption = 1023;
inline constexpr int32_t kPanelStopCaption = 1024;
inline constexpr int32_t kPanelStartCaption = 1025;
inline constexpr int32_t kPanelStatusLine = 1026;

// The text in the UI language (the English text when there is no translation).
std::string TranslatePanelText(const char* text);

// "&Brightness :" with the format "(Alt+%s)" gives "&Brightness (Alt+B)": the accelerator (the
// last '&' not doubled) stays where it is, a trailing ':' and blanks go, and the format is appended
// with the key in upper case. An accelerator written in parentheses after the word ("Prescan(&N)")
// goes with them, and its '&' marks the key in the format instead ("Prescan (Alt+&N)"). A text
// without an accelerator stays as it is. The result is cut to fit output (size with the zero).
void BuildAltLabel(const char* text, const char* format, char* output, size_t size);

// Where a shown panel goes so that the cursor stays clear of it: when the cursor lies within 64
// pixels of the panel, the panel moves (keeping its height) to 64 pixels below a cursor in the
// upper half of the desktop, or with its bottom 64 pixels above a cursor in the lower half.
struct PanelPlacement {
  bool Move;
  platform::ui::RECT Rect;
};
PanelPlacement PlacePanelClearOfCursor(const platform::ui::RECT& panel, const platform::ui::POINT& cursor,
                                       const platform::ui::RECT& desktop);
