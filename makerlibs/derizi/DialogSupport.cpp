// Texts, formats, fonts, items and classes of the library's dialogs.

#include "makerlibs/derizi/DialogSupport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

namespace derizi {

using namespace platform;
using namespace platform::ui;

namespace {

constexpr int32_t kLongestText = 4096;
constexpr const char* kDefaultFace = "MS Sans Serif";
constexpr int32_t kDefaultPoints = 8;
constexpr size_t kLongestFace = 31;
constexpr int32_t kSmallestPoints = 6;
constexpr int32_t kLargestPoints = 36;

// The conversions of a printf format in order, each as written ("%3.1f"); "%%" is none. A '%'
// that starts no complete conversion counts as one that matches nothing.
std::vector<std::string> Conversions(std::string_view format) {
  std::vector<std::string> found;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < format.size() && std::strchr("-+ #0", format[end])) ++end;
    while (end < format.size() && (std::isdigit(static_cast<unsigned char>(format[end])) || format[end] == '*')) ++end;
    if (end < format.size() && format[end] == '.') {
      ++end;
      while (end < format.size() && (std::isdigit(static_cast<unsigned char>(format[end])) || format[end] == '*')) ++end;
    }
    while (end < format.size() && std::strchr("hljztL", format[end])) ++end;
    if (end < format.size() && std::strchr("diouxXeEfFgGaAcsp", format[end])) {
      found.emplace_back(format.substr(i, end - i + 1));
      i = end;
    } else {
      // "%n" ends up here too, so a translation that adds it no longer matches a source made of
      // ordinary conversions.
      found.emplace_back("%?");  // no conversion this library formats with
      i = end < format.size() ? end : format.size();
    }
  }
  return found;
}

// The window classes registered so far, for finding repeats and for removal at unload. Only names
// whose registration succeeded are entered.
struct ClassRegistry {
  std::mutex lock;
  std::vector<std::string> names;
  // The library may be unloaded and loaded again: its classes go with it, their procedures being
  // in the unloaded code.
  ~ClassRegistry() {
    for (const std::string& name : names) UnregisterClassA(name.c_str(), Module());
  }
};

ClassRegistry& Classes() {
  static ClassRegistry registry;
  return registry;
}

}  // namespace

// Registered on the first call; later calls return the same handle, which the window classes and
// the dialogs must share for the controls to be found.
HINSTANCE Module() {
  static const HINSTANCE module = RegisterModule("derizi");
  return module;
}

std::string Translate(const DeriziServices& services, const char* text) {
  if (!text) return {};
  if (!*text || !services.text) return text;
  // The callback is asked twice, first without a buffer for the size including the terminator,
  // then to fill it. A nine-letter translation needs 10, and the second answer must then lie in 1
  // to 9; anything else falls back to the source text.
  const int32_t needed = services.text(text, nullptr, 0);
  if (needed <= 1 || needed > kLongestText) return text;
  std::string buffer(static_cast<size_t>(needed), '\0');
  const int32_t length = services.text(text, buffer.data(), needed);
  if (length <= 0 || length >= needed) return text;
  // Cuts the text at its first terminator, in case the callback wrote less than it announced.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer.empty() ? std::string(text) : buffer;
}

bool SameConversions(std::string_view source, std::string_view translated) {
  // Compared as written and in order, so "%3d" does not pass for "%d", nor "%s %d" for "%d %s".
  return Conversions(source) == Conversions(translated);
}

std::string TranslateFormat(const DeriziServices& services, const char* format) {
  std::string translated = Translate(services, format);
  if (SameConversions(format, translated)) return translated;
  Trace(std::string("derizi: translated format \"") + OneLine(translated) + "\" refused for \"" + OneLine(format) + "\"");
  // The result is used with the arguments of the source format, so a translation with other
  // conversions would read them wrongly.
  return format;
}

void SetTemplateFont(DialogTemplate& dialog, const char* face, int32_t points) {
  // Face and size fall back separately, and a size out of range is replaced rather than held at
  // the nearest end: 40 points becomes 8.
  dialog.fontFace = face && *face && std::strlen(face) <= kLongestFace ? face : kDefaultFace;
  dialog.pointSize = points >= kSmallestPoints && points <= kLargestPoints ? points : kDefaultPoints;
  dialog.style |= DS_SETFONT;
}

DialogItem Item(const DeriziServices& services, ATOM atom, int id, DWORD style, const char* text, RECT box) {
  DialogItem item;
  item.atom = atom;
  item.id = id;
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.text = text ? Translate(services, text) : std::string();
  // The box gives width and height, the template item wants edges: {7, 66, 24, 8} becomes {7, 66,
  // 31, 74}.
  item.rect = {box.left, box.top, box.left + box.right, box.top + box.bottom};
  return item;
}

DialogItem Item(const DeriziServices& services, const char* className, int id, DWORD style, const char* text,
                RECT box) {
  // Atom 0 leaves the class to be named by className.
  DialogItem item = Item(services, ATOM(0), id, style, text, box);
  item.className = className;
  return item;
}

void AddButtonRow(DialogTemplate& dialog, const DeriziServices& services, LONG x, LONG top, bool help) {
  dialog.items.push_back(
      Item(services, kAtomButton, IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, "OK", {x, top, 50, 14}));
  dialog.items.push_back(Item(services, kAtomButton, IDCANCEL, WS_TABSTOP, "Cancel", {x + 55, top, 50, 14}));
  if (help) dialog.items.push_back(Item(services, kAtomButton, IDHELP, WS_TABSTOP, "&Help", {x + 110, top, 50, 14}));
}

bool NobodyCanAnswer(const std::string& caption) { return IsHeadless() && !HasDialogScript(caption, caption); }

uint32_t RunDialog(DialogTemplate& dialog, const std::string& caption, const char* fontFace, int32_t fontPoints,
                   HWND parent, DLGPROC proc, void* state) {
  // Tested before the dialog is opened, because a modal dialog that nobody can answer would never
  // return.
  if (NobodyCanAnswer(caption)) {
    Trace("derizi: [" + OneLine(caption) + "] -> cancel (nobody to answer)");
    return kDeriziCancelled;
  }
  SetTemplateFont(dialog, fontFace, fontPoints);
  const INT_PTR result = DialogBoxIndirectParamA(Module(), dialog, parent, proc, reinterpret_cast<LPARAM>(state));
  if (result == IDCANCEL) return kDeriziCancelled;
  // Any result other than the two buttons, such as the -1 of a failed creation, means that no
  // dialog was shown.
  return result == IDOK ? kDeriziOk : kDeriziNoDialog;
}

void RegisterControlClass(const char* name, WNDPROC proc) {
  ClassRegistry& registry = Classes();
  // Held across both the search and the registration, so that two threads cannot register the same
  // name at once.
  std::lock_guard g(registry.lock);
  if (std::find(registry.names.begin(), registry.names.end(), name) != registry.names.end()) return;
  WNDCLASSEXA wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = Module();
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
  // A failed registration is not noted, so the next call tries again.
  if (RegisterClassExA(&wc)) registry.names.emplace_back(name);
}

void CallHelp(const DeriziServices& services, HWND dialog) {
  if (services.help) services.help(dialog, services.helpContext);
}

}  // namespace derizi
