/*
 * Gives a dialog its localised font before it is created and its localised texts once its windows
 * exist. DoModalWithLocalFont changes a copy of the template and runs it; LocalizeDialog walks the
 * live windows and uses the text each one currently shows as its look-up key.
 */
#include "svctool/loc/LocDialog.h"

#include <cstring>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "svctool/loc/Localisation.h"

namespace ui = platform::ui;

namespace {

std::string LocWindowText(ui::HWND window) {
  const int length = ui::GetWindowTextLengthA(window);
  if (length <= 0) return {};
  // The extra byte takes the terminating zero. Resizing to the count really copied drops it again,
  // and leaves an empty string when the read fails.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int n = ui::GetWindowTextA(window, text.data(), length + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace

char* GetLocFontName(char* spec) {
  if (spec == nullptr) return spec;
  if (char* slash = std::strchr(spec, '/')) *slash = '\0';
  return spec;
}

int GetLocFontSize(const char* spec) {
  if (spec == nullptr) return kLocDefaultFontSize;
  const char* slash = std::strchr(spec, '/');
  if (slash == nullptr) return kLocDefaultFontSize;
  int size = 0;
  const char* p = slash + 1;
  if (*p < '0' || *p > '9') return kLocDefaultFontSize;
  for (; *p >= '0' && *p <= '9'; ++p) {
    size = size * 10 + (*p - '0');
    // Checked after each digit, so a long run of digits stops here before it can overflow.
    // "Arial/12pt" gives 12, while "Arial/73" and "Arial/0" give the default.
    if (size > 72) return kLocDefaultFontSize;
  }
  return size >= 1 ? size : kLocDefaultFontSize;
}

// A second call looks up the texts the first one set; a text that is no source text in the table
// stays as it is.
void LocalizeDialog(ui::HWND dialog) {
  const std::string caption = LocWindowText(dialog);
  ui::SetWindowTextA(dialog, caption.empty() ? "" : GetLocString(caption.c_str()).c_str());
  for (ui::HWND child = ui::GetWindow(dialog, ui::GW_CHILD); child != nullptr;
       child = ui::GetWindow(child, ui::GW_HWNDNEXT)) {
    if (ui::GetParent(child) != dialog) continue;
    const std::string text = LocWindowText(child);
    if (!text.empty()) ui::SetWindowTextA(child, GetLocString(text.c_str()).c_str());
  }
}

ui::INT_PTR DoModalWithLocalFont(ui::HINSTANCE module, int resourceId, ui::HWND owner, ui::DLGPROC proc,
                                 platform::LPARAM param) {
  const ui::DialogTemplate* resource =
      ui::FindDialogTemplate(module, ui::MAKEINTRESOURCEA(static_cast<uintptr_t>(resourceId)));
  if (resource == nullptr) return -1;
  ui::DialogTemplate dialog = *resource;
  std::string sizeSpec = GetLocString(kLocFontSpec);
  // A second copy is needed because GetLocFontName overwrites the slash with a zero, and
  // GetLocFontSize needs that slash to find the size.
  std::string faceSpec = sizeSpec;
  dialog.pointSize = GetLocFontSize(sizeSpec.c_str());
  dialog.fontFace = GetLocFontName(faceSpec.data());
  // A translation that names no face keeps the dialogs readable in the tool's own font.
  if (dialog.fontFace.empty()) dialog.fontFace = "MS Sans Serif";
  dialog.style |= ui::DS_SETFONT;
  return ui::DialogBoxIndirectParamA(module, dialog, owner, proc, param);
}
