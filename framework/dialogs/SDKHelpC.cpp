// The driver's help: the help file of the user's language, the class kinds that have help of their
// own, and context help resolved to a control and its tag.
#include "framework/dialogs/SDKHelpC.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/settings/Setscan.h"
#include "framework/tags/SDKTagBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/folders/Folders.h"
#include "platform/text/NoCase.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Finds the help file for the user's language and turns a help request on a dialog into a control,
// a context id and finally a page or help request. The constructors build a table of class kinds,
// and FindHelpFile sets the file, the format flags and the availability that OnContextHelp checks.
// OnContextHelp has ResolveContext pick the control and its id; without an HTML file it passes the
// id on as a WinHelp request, otherwise it looks for a topic name on the property sheet and lets
// the driver show it.
constexpr size_t kFirstKindTableSize = 27;
constexpr size_t kLargestKindTable = 1023;
constexpr uint32_t kEnglishUs = 1033;
constexpr const char* kPanelClass = "SDKDialogPanel";
constexpr DWORD kHelpWmHelp = 0x000C;       // HELP_WM_HELP
constexpr DWORD kHelpContextMenu = 0x000A;  // HELP_CONTEXTMENU

constexpr const char* kOwnHelpClasses[] = {
    "SDKCheckBox", "SDKCheckList", "SDKComboBox", "SDKEdit",   "SDKEditSlider", "SDKHotLink",    "SDKHScroll", "SDKHSlider",
    "SDKIcon",     "SDKImageList", "SDKListBox",  "SDKRadio",  "SDKStatic",     "SDKVScroll",    "SDKCustomColor"};
constexpr const char* kNoHelpClasses[] = {"SDKAnimate",  "SDKPreview",       "SDKRuler",  "SDKPrevImg",
                                          "SDKPushButton", "SDKPushDlg",    "SDKPushFunc", "SDKPreviewButton",
                                          "SDKTimer",    "SDKUpdate",        "SDKUpdateImg"};

std::string HelpClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

bool HelpIsStaticOrGroup(HWND window) {
  const std::string cls = HelpClassOf(window);
  const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
  if (platform::text::EqualsNoCase(cls, "STATIC")) return true;
  // The low four bits of a button's style are its type; the other bits must be masked off before
  // comparing with BS_GROUPBOX.
  return platform::text::EqualsNoCase(cls, "BUTTON") && (style & 0x0F) == BS_GROUPBOX;
}

}  // namespace

// The window system's own, so that the help ids a dialog template gives its controls count too.
DWORD SDKGetContextHelpId(HWND window) { return window ? GetWindowContextHelpId(window) : 0; }

void SDKSetContextHelpId(HWND window, DWORD id) {
  if (window) SetWindowContextHelpId(window, id);
}

SDKHelpC::SDKHelpC() { BuildKinds(); }

SDKHelpC::SDKHelpC(int32_t setupFlags, std::string setupOverride)
    : m_SetupFlags(setupFlags), m_SetupOverride(std::move(setupOverride)) {
  BuildKinds();
}

// Returns the flags that were set before, so a caller can put them back; Enable does the same for
// availability.
uint32_t SDKHelpC::SetFlags(uint32_t flags) {
  const uint32_t previous = m_Flags;
  m_Flags = flags;
  return previous;
}

uint8_t SDKHelpC::Enable(uint8_t available) {
  const uint8_t previous = m_Available;
  m_Available = available;
  return previous;
}

// Multiplies by 33 and adds the next byte, wrapping at 32 bits: "AB" gives 65 * 33 + 66 = 2211.
// Case matters here, unlike in the class comparisons elsewhere, and the name must not be null.
uint32_t SDKHelpC::HashClassName(const char* name) {
  uint32_t hash = 0;
  for (const char* p = name; *p; ++p) hash = hash * 33 + static_cast<unsigned char>(*p);
  return hash;
}

// Looks for the smallest table in which no two listed names share a slot, so that a lookup needs
// one hash and no string comparison. It starts at 27 because the two lists hold 26 names, and
// throws if no size up to 1023 works. An entry of 0 means a free slot, so both kinds must be
// non-zero for a clash to be noticed.
void SDKHelpC::BuildKinds() {
  for (size_t size = kFirstKindTableSize; size <= kLargestKindTable; ++size) {
    std::vector<uint8_t> table(size, 0);
    bool clash = false;
    auto place = [&](const char* name, uint8_t kind) {
      uint8_t& slot = table[HashClassName(name) % size];
      if (slot != 0) clash = true;
      slot = kind;
    };
    for (const char* name : kOwnHelpClasses) place(name, kKindOwnHelp);
    for (const char* name : kNoHelpClasses) place(name, kKindNoHelp);
    if (!clash) {
      m_Kinds = std::move(table);
      return;
    }
  }
  IsisThrow(ZIZ_ERR_SOFTWARE);
}

uint8_t SDKHelpC::ClassKind(const char* className) const {
  return m_Kinds.empty() ? 0 : m_Kinds[HashClassName(className) % m_Kinds.size()];
}

// The directory must already end in a separator. Language 0x0407 gives "name_0407.chm"; language 0
// and US English use plain "name.chm".
std::string SDKHelpC::HelpFileCandidate(const std::string& dir, const std::string& name, uint32_t language) {
  char file[600];
  if (language != 0 && language != kEnglishUs) {
    std::snprintf(file, sizeof file, "%s%s_%04x.chm", dir.c_str(), name.c_str(), language);
  } else {
    std::snprintf(file, sizeof file, "%s%s.chm", dir.c_str(), name.c_str());
  }
  return file;
}

// The directory comes from the registry under the module's name, or else from the Windows
// directory. An override name replaces the file's base name but not the registry key.
void SDKHelpC::FindHelpFile(const char* name, const char* overrideName) {
  const std::string module = name ? name : "";
  std::string dir;
  const std::string key = std::string("SOFTWARE\\Tressel\\") + module;
  if (std::optional<std::string> path = registry::GetString(HKEY_LOCAL_MACHINE, key, "HelpPath"); path && !path->empty()) {
    dir = path->substr(0, 511);
  } else {
    dir = (folders::WindowsDir() / "tressel" / "help").string();
  }
  if (dir.back() != '/') dir += '/';
  const std::string base = overrideName && *overrideName ? overrideName : module;
  // The low 16 bits are the language id that goes into the file name.
  const uint32_t language = static_cast<uint32_t>(Dv1GetLanguage()) & 0xFFFF;
  const std::string candidate = HelpFileCandidate(dir, base, language);
  // Kept because a found file does not switch help on by itself: Enable has to have done so before
  // this call.
  const bool wasAvailable = m_Available != 0;
  m_HelpFile.clear();
  // Drops the format flags of an earlier search and leaves the others. One of the two is set again
  // below.
  m_Flags &= ~uint32_t(kHelpHtml | kHelpWinHelp);
  bool found = false;
  if (std::ifstream(candidate, std::ios::binary).is_open()) {
    m_HelpFile = candidate;
    m_Flags |= kHelpHtml;
    found = true;
  }
  // WinHelp files belong to systems older than the one this runs as: never looked for.
  const bool developer = (GetSetscanInt("Scanner", "SDKHelp.DevMode", 0) & 1) != 0;
  if (!(m_Flags & kHelpHtml)) m_Flags |= kHelpWinHelp;
  // Bit 1 of the developer setting keeps help available even when no file was found, so that
  // context ids can be checked without one.
  m_Available = ((wasAvailable && found) || developer) ? 1 : 0;
}

int32_t SDKHelpC::ShowHelpFile(HWND owner, const char* text, uint32_t command, uintptr_t data) {
  HelpRequest request;
  request.kind = HelpKind::Html;
  request.owner = owner;
  const std::string whole = text ? text : "";
  // Splits "file.chm::/page.htm" into the file "file.chm" and the topic "page.htm"; the 3 skips
  // the "::/". Text without that mark is all file name, with no topic.
  const size_t cut = whole.find("::/");
  request.file = whole.substr(0, cut);
  if (cut != std::string::npos) request.topic = whole.substr(cut + 3);
  request.command = command;
  request.contextId = static_cast<uint32_t>(data);
  return ShowHelpRequest(request);
}

// Narrows a window or screen point down to the control meant, then finds its context id: the
// context table first, then the control's own tag, then the window's help id. A result without a
// window means there was nothing to help with; a context id of 0 means the control has no help.
SDKHelpC::ContextTarget SDKHelpC::ResolveContext(SDKDriverBaseC* driver, HWND dialog, UINT message, WPARAM wParam,
                                                 LPARAM lParam) const {
  ContextTarget out;
  HWND target = nullptr;
  POINT point{};
  if (message == WM_HELP) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (info) {
      target = info->hItemHandle;
      point = info->MousePos;
    }
  } else {
    target = reinterpret_cast<HWND>(wParam);
    // The coordinates are signed 16-bit values: 0xFFF6 is -10, a point on a monitor left of the
    // main one. Without the casts it would become 65526.
    point = {static_cast<int16_t>(LOWORD(DWORD(lParam))), static_cast<int16_t>(HIWORD(DWORD(lParam)))};
  }
  // A panel only holds other controls, so the child under the point is wanted. Bare panel gives
  // null here, the search from the dialog may return the panel itself, and the class check further
  // down then ends without a target.
  if (target && platform::text::EqualsNoCase(HelpClassOf(target), kPanelClass)) {
    POINT local = point;
    ScreenToClient(target, &local);
    HWND child = ChildWindowFromPoint(target, local);
    target = child && child != target ? child : nullptr;
  }
  if (!target || target == dialog) {
    POINT local = point;
    ScreenToClient(dialog, &local);
    HWND child = ChildWindowFromPoint(dialog, local);
    target = child != dialog ? child : nullptr;
  }
  if (!target) return out;
  // The nearest ancestor of a class with help of its own; a panel or a dialog frame ends the search.
  for (HWND w = target; w && w != dialog; w = GetParent(w)) {
    const std::string cls = HelpClassOf(w);
    if (platform::text::EqualsNoCase(cls, kPanelClass) || (GetWindowLongA(w, GWL_STYLE) & LONG(WS_DLGFRAME)) == LONG(WS_DLGFRAME)) break;
    if (ClassKind(cls.c_str()) == kKindOwnHelp) {
      target = w;
      break;
    }
  }
  if (platform::text::EqualsNoCase(HelpClassOf(target), kPanelClass)) return out;
  // A label speaks for the control that follows it.
  if (HelpIsStaticOrGroup(target) && SDKGetContextHelpId(target) == 0) {
    // Walks on in sibling order past other labels and group boxes. One with a help id of its own
    // ends the search, and the first label then remains the target, as it does when no control
    // follows.
    for (HWND w = GetWindow(target, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (HelpIsStaticOrGroup(w)) {
        if (SDKGetContextHelpId(w) != 0) break;
        continue;
      }
      target = w;
      break;
    }
  }
  out.window = target;
  out.controlId = GetDlgCtrlID(target);
  SDKCustCtrlC* control = SDKControlOf(target);
  // Also fills in the tag's name as a side effect, for the developer's message box. A tag that was
  // not found gives context id 0.
  auto tagContext = [&](SDKTagBaseC* tag) -> uint32_t {
    if (!tag) return 0;
    out.tagName = tag->GetName();
    return tag->GetNumber();
  };
  bool fromTable = false;
  // An entry with control id 0 ends the table, and the first entry for the control wins. With bit
  // 1 of its flags set, and a driver at hand, its value is looked up as a tag; otherwise it is the
  // context id itself.
  for (const ContextEntry& e : m_Context) {
    if (e.controlId == 0) break;
    if (e.controlId != out.controlId) continue;
    fromTable = true;
    out.contextId = (e.flags & 1) && driver ? tagContext(driver->FindTag(e.context)) : e.context;
    break;
  }
  if (!fromTable && control && control->Tag() && ClassKind(HelpClassOf(target).c_str()) == kKindOwnHelp) {
    const uint32_t number = control->Tag()->GetNumber();
    bool excluded = false;
    for (const ContextEntry& e : m_Context) {
      if (e.controlId == 0) break;
      // Entries with control id -1 list tag numbers whose controls get no context id from their
      // tag.
      if (e.controlId == -1 && e.context == number) excluded = true;
    }
    if (!excluded) out.contextId = tagContext(control->Tag());
  }
  // Reached with 0 after an excluded tag, an unknown tag or no match at all; the window's own help
  // id is the last resort.
  if (out.contextId == 0) out.contextId = SDKGetContextHelpId(target);
  return out;
}

void SDKHelpC::OnContextHelp(SDKDriverBaseC* driver, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_Available || (message != WM_HELP && message != WM_CONTEXTMENU)) return;
  // A dialog with neither of its user data slots filled is left alone.
  if (!GetWindowLongPtrA(dialog, GWLP_USERDATA) && !GetWindowLongPtrA(dialog, DWLP_USER)) return;
  const ContextTarget target = ResolveContext(driver, dialog, message, wParam, lParam);
  if (!target.window) return;
  // Bits 1 and 2 show what was resolved before going on, and bit 2 also lets the user pick the
  // help style. Bit 0x10 picks the context menu style without asking, but counts only when the
  // first two are clear.
  const int developer = GetSetscanInt("Scanner", "SDKHelp.DevMode", 0);
  DWORD style = kHelpWmHelp;
  if (developer != 0) {
    if (target.contextId == 0) {
      // In developer mode a missing context id is made audible; otherwise the request just ends
      // further down.
      MessageBeep(0);
      return;
    }
    if (developer & 3) {
      char text[1024];
      std::snprintf(text, sizeof text, "%s\n%s\nhwnd     : 0x%08x\n\nControlID: %d\n\nContextID: 0x%x (%d)\n\n%s",
                    m_HelpFile.empty() ? "Simulating help file" : m_HelpFile.c_str(), target.tagName.c_str(),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(target.window)), target.controlId,
                    target.contextId, target.contextId,
                    (developer & 2) ? "Yes = help style = WM_CONTEXTMENU\nNo = help style = WM_HELP\nCancel = don't show help"
                                    : "");
      const int answer = MessageBoxA(dialog, text, "SDKHelp",
                                     MB_ICONINFORMATION | ((developer & 2) ? MB_YESNOCANCEL : MB_OKCANCEL));
      if (answer == IDCANCEL) return;
      if (developer & 2) style = answer == IDYES ? kHelpContextMenu : kHelpWmHelp;
    } else if (developer & 0x10) {
      style = kHelpContextMenu;
    }
  }
  if (target.contextId == 0) return;
  // No HTML file was found, so the request goes out by context id and control id, with the style
  // chosen above as its command.
  if (!(m_Flags & kHelpHtml)) {
    HelpRequest request;
    request.kind = HelpKind::WinHelp;
    request.owner = dialog;
    request.file = m_HelpFile;
    request.command = style;
    request.controlId = static_cast<uint32_t>(target.controlId);
    request.contextId = target.contextId;
    ShowHelpRequest(request);
    return;
  }
  if (m_Flags & kHelpWinHelp) return;
  // HTML help knows pages, not controls: the topic is the sheet page (or panel) the control is on.
  HWND sheet = nullptr;
  // Climbs from the dialog until a window answers with a current page, which marks it as the
  // property sheet. Without a sheet or a driver no help is shown.
  for (HWND w = dialog; w; w = GetParent(w)) {
    if (PropSheet_GetCurrentPageHwnd(w)) {
      sheet = w;
      break;
    }
  }
  if (!sheet || !driver) return;
  std::string topic;
  // The nearest panel around the control decides and the climb stops there. A panel without a name
  // leaves the topic empty, and the sheet's current page supplies it instead.
  for (HWND w = target.window; w && w != sheet; w = GetParent(w)) {
    if (platform::text::EqualsNoCase(HelpClassOf(w), kPanelClass)) {
      if (const char* name = static_cast<const char*>(GetPropA(w, "SDKDialogPanel.name"))) topic = name;
      break;
    }
  }
  if (topic.empty()) topic = SDKSheetPageTopic(PropSheet_GetCurrentPageHwnd(sheet));
  if (!topic.empty()) driver->ShowHelp(nullptr, topic.c_str());
}
