#pragma once
// Dialogs in the user's language: every dialog of the tool is opened in the face and size that
// the localised text of "MS Sans Serif/8" names, and fills its caption and control texts with
// their localised texts when it initialises.

#include "platform/ui/UiTypes.h"

// The source text of the dialog font: face, "/" and point size.
inline constexpr const char* kLocFontSpec = "MS Sans Serif/8";
inline constexpr int kLocDefaultFontSize = 8;

// Cuts a font text ("face/size") at its first "/" in place and returns it: the face.
char* GetLocFontName(char* spec);
// The point size after the first "/"; 8 when there is no "/" or no size from 1 to 72 follows it.
int GetLocFontSize(const char* spec);

// Replaces the dialog's caption and the text of each of its direct child windows that has one by
// the localised text.
void LocalizeDialog(platform::ui::HWND dialog);

// Runs the module's dialog template `resourceId` modally in the localised font; the dialog's
// modal result, or -1 when the module holds no such template.
platform::ui::INT_PTR DoModalWithLocalFont(platform::ui::HINSTANCE module, int resourceId,
                                           platform::ui::HWND owner, platform::ui::DLGPROC proc,
                                           platform::LPARAM param);
