#pragma once
// The toolkit's own modal dialogs behind the boxes and common dialogs: each is shown only when a
// person (or a script registered for it) can answer, else nullopt and the caller answers at once.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"

namespace platform::ui {

// A control of a toolkit template; its place is set in pixels when the dialog lays itself out, or
// given in dialog units.
DialogItem ToolkitItem(ATOM atom, int id, DWORD style, std::string text = {}, RECT rect = {});
DialogItem ToolkitItem(const char* className, int id, DWORD style, std::string text = {}, RECT rect = {});

// The button pressed (IDOK ...), -1 when the box failed or its script ended without an answer.
enum class LongText;
std::optional<int> ShowMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT type,
                                        LongText longText);

// The path chosen in the toolkit's open or save dialog; nullopt when no one can answer, an empty
// path when the person cancelled.
struct FileDialogRequest;
std::optional<std::string> ShowFileDialog(bool save, const FileDialogRequest& request, const std::string& title);

// The colour chosen in the toolkit's colour dialog; nullopt when no one can answer, -1 for cancel.
std::optional<int64_t> ShowColorDialog(HWND owner, COLORREF initial, COLORREF* custom, bool fullOpen);

}  // namespace platform::ui
