#pragma once
// The scan panel's texts: its controls' labels with their accelerators, the captions and the
// status line, each translated into the UI language.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int32_t kPanelSeparationCaption = 1023;
inline constexpr int32_t kPanelStopCaption = 1024;
inline constexpr int32_t kPanelStartCaption = 1025;
inline constexpr int32_t kPanelStatusLine = 1026;

// The text in the UI language (the English text when there is no translation).
std::string TranslatePanelText(const char* text);

// "&Brightness :" with the format "(Alt+%s)" gives "Brightness (Alt+B)": the accelerator (the last
// '&' not doubled) goes, written in parentheses after the word ("Prescan(&N)") they go with it, a
// trailing ':' and blanks go, and the format is appended with the key in upper case. A text
// without an accelerator stays as it is. The result is cut to fit output (size with the zero).
void BuildAltLabel(const char* text, const char* format, char* output, size_t size);
