#pragma once
// What the colour and gamma dialogs share: texts through the caller's translation, formats that a
// translation cannot turn into other conversions, the font, the templates' items and the answer
// when nobody can show a dialog.

#include <cstdint>
#include <string>
#include <string_view>

#include "makerlibs/derizi/Dialogs.h"
#include "platform/ui/Dialog.h"

namespace derizi {

// The library's own module for its window classes and templates.
platform::ui::HINSTANCE Module();

// The caller's translation of a text; the text itself without a callback or with an answer that
// is empty or longer than 4 KiB.
std::string Translate(const DeriziServices& services, const char* text);
// A printf format: the translation only when its conversions are exactly the source's, in order
// ("%3.1f" may become "%3.1f x", never "%s" or "%3.1f %n"); else the source.
std::string TranslateFormat(const DeriziServices& services, const char* format);
bool SameConversions(std::string_view source, std::string_view translated);

// The template's font: the face given (up to 31 characters) and its size in points (6..36), else
// "MS Sans Serif" 8.
void SetTemplateFont(platform::ui::DialogTemplate& dialog, const char* face, int32_t points);

// A control of a template, rectangle {left, top, width, height} in dialog units, text translated.
platform::ui::DialogItem Item(const DeriziServices& services, platform::ui::ATOM atom, int id, platform::DWORD style,
                              const char* text, platform::ui::RECT box);
platform::ui::DialogItem Item(const DeriziServices& services, const char* className, int id, platform::DWORD style,
                              const char* text, platform::ui::RECT box);

// The OK, Cancel and, when asked, Help buttons side by side from x on the row at top.
void AddButtonRow(platform::ui::DialogTemplate& dialog, const DeriziServices& services, platform::LONG x,
                  platform::LONG top, bool help);

// Headless with no script registered for the caption: nobody to answer (the dialog is cancelled).
bool NobodyCanAnswer(const std::string& caption);

// Shows the dialog modally in the font given: kDeriziOk on OK, kDeriziCancelled on Cancel or when
// nobody can answer, kDeriziNoDialog when it could not be shown.
uint32_t RunDialog(platform::ui::DialogTemplate& dialog, const std::string& caption, const char* fontFace,
                   int32_t fontPoints, platform::ui::HWND parent, platform::ui::DLGPROC proc, void* state);

// A class of the library's module, registered on first use and removed when the library goes.
void RegisterControlClass(const char* name, platform::ui::WNDPROC proc);

// The dialog's help: the caller's callback with its context.
void CallHelp(const DeriziServices& services, platform::ui::HWND dialog);

}  // namespace derizi
