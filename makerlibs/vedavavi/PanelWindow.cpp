// The panel's thread, its two windows (the scan panel and the pre-scan view) and the panel exports.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "makerlibs/vedavavi/PanelModel.h"
#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/Trackbar.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace vedavavi {
namespace {

// Messages the exports post to the panel's thread.
enum : UINT {
  kMsgRefresh = WM_APP + 1,  // wParam: an item id, or 0 for all
  kMsgShow = WM_APP + 2,     // wParam: the state
  kMsgPrescan = WM_APP + 3,
  kMsgLabels = WM_APP + 4,
  kMsgDestroy = WM_APP + 5,
  kMsgButtons = WM_APP + 6,  // the buttons' colours changed
  kMsgFeedWait = WM_APP + 7,  // wParam: 1 while the driver waits for a sheet and may separate
};
enum : int {
  kRequestSaveSettings = 7,
  kRequestRestoreSettings = 8,
  kRequestStatusPictures = 20,
  kRequestItem = 6,
  kRequestButton = 32,
  kRequestLabel = 22,
};
// Request 8's value: the settings saved by request 7 come back (1), or the changes stay (0).
constexpr intptr_t kSettingsBack = 1;
constexpr intptr_t kSettingsKept = 0;
constexpr UINT_PTR kViewTimer = 1;
// The pre-scan view's mark in its window data (the panel's is 0).
constexpr LONG_PTR kViewMark = 1;
constexpr int32_t kLabelChars = 260;
constexpr size_t kNameChars = 259;

// ---- Layout (dialog units) ----

struct ItemRow {
  ATOM atom;
  const char* cls;
  int id;
  const char* text;
  int x, y, cx, cy;
  DWORD style;
};

constexpr DWORD kChild = WS_VISIBLE | WS_CHILD;
constexpr DWORD kTab = WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
// A label the driver gives a key ("&Brightness (Alt+B)"): its '&' marks the key, which takes the
// person to the control after it.
constexpr DWORD kKeyLabel = SS_LEFT;

// Each group's frame follows the controls it frames: the first child at a point takes the mouse, and
// a frame lets the mouse through only to the panel.
constexpr ItemRow kPanelItems[] = {
    {kAtomStatic, nullptr, kBrightnessValue + kLabelOffset, "Brightness", 10, 12, 120, 8, kKeyLabel},
    {0, TRACKBAR_CLASSA, kBrightnessValue, "", 8, 22, 140, 14, kTab | TBS_NOTICKS},
    {kAtomStatic, nullptr, kBrightness, "", 152, 24, 38, 8, kLabel},
    {kAtomButton, nullptr, kBrightnessManual, "Manual", 10, 38, 60, 10, kTab | BS_AUTORADIOBUTTON | WS_GROUP},
    {kAtomButton, nullptr, kBrightnessAuto, "Automatic", 80, 38, 60, 10, BS_AUTORADIOBUTTON},
    {kAtomButton, nullptr, kBrightnessValue + kLabelOffset + 1, "Brightness", 4, 2, 192, 50, BS_GROUPBOX | WS_GROUP},
    {kAtomStatic, nullptr, kContrastValue + kLabelOffset, "Contrast", 10, 64, 120, 8, kKeyLabel},
    {0, TRACKBAR_CLASSA, kContrastValue, "", 8, 74, 140, 14, kTab | TBS_NOTICKS | WS_GROUP},
    {kAtomStatic, nullptr, kContrast, "", 152, 76, 38, 8, kLabel},
    {kAtomButton, nullptr, kContrastManual, "Manual", 10, 90, 60, 10, kTab | BS_AUTORADIOBUTTON | WS_GROUP},
    {kAtomButton, nullptr, kContrastAuto, "Automatic", 80, 90, 60, 10, BS_AUTORADIOBUTTON},
    {kAtomButton, nullptr, kContrastValue + kLabelOffset + 1, "Contrast", 4, 54, 192, 50, BS_GROUPBOX | WS_GROUP},
    {kAtomStatic, nullptr, kScanSide + kLabelOffset, "Scanning Side", 6, 110, 70, 8, kKeyLabel},
    {kAtomComboBox, nullptr, kScanSide, "", 80, 108, 116, 80, kTab | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP},
    {kAtomStatic, nullptr, kPageSize + kLabelOffset, "Page Size", 6, 126, 70, 8, kLabel},
    {kAtomComboBox, nullptr, kPageSize, "", 80, 124, 116, 80, kTab | CBS_DROPDOWNLIST | WS_VSCROLL},
    {kAtomStatic, nullptr, kResolution + kLabelOffset, "Dots per inch", 6, 142, 70, 8, kLabel},
    {kAtomComboBox, nullptr, kResolution, "", 80, 140, 116, 80, kTab | CBS_DROPDOWNLIST | WS_VSCROLL},
    {kAtomButton, nullptr, kPrescan, "Prescan", 6, 158, 90, 10, kTab | BS_AUTOCHECKBOX},
    {kAtomButton, nullptr, kBatchSeparation, "Batch Separation", 100, 158, 96, 10, BS_AUTOCHECKBOX | WS_DISABLED},
    {kAtomStatic, nullptr, kStatusIconFirst, "", 6, 174, 8, 8, SS_ETCHEDFRAME},
    {kAtomStatic, nullptr, kStatusIconFirst + 1, "", 16, 174, 8, 8, SS_ETCHEDFRAME},
    {kAtomStatic, nullptr, kStatusIconFirst + 2, "", 26, 174, 8, 8, SS_ETCHEDFRAME},
    {kAtomStatic, nullptr, kStatusIconFirst + 3, "", 36, 174, 8, 8, SS_ETCHEDFRAME},
    {kAtomStatic, nullptr, kStatusLine, "", 48, 174, 148, 8, kLabel | SS_SUNKEN},
    {kAtomButton, nullptr, kStart, "Start", 40, 188, 60, 14, kTab | BS_OWNERDRAW | WS_GROUP},
    {kAtomButton, nullptr, kStop, "Stop", 106, 188, 60, 14, kTab | BS_OWNERDRAW},
    // Hidden: the names the driver gives the buttons and the separation.
    {kAtomStatic, nullptr, kStartCaption, "", 0, 0, 1, 1, kLabel},
    {kAtomStatic, nullptr, kStopCaption, "", 0, 0, 1, 1, kLabel},
    {kAtomStatic, nullptr, kSeparationCaption, "", 0, 0, 1, 1, kLabel},
};
constexpr int kHiddenItems[] = {kStartCaption, kStopCaption, kSeparationCaption};

constexpr ItemRow kPrescanItems[] = {
    {kAtomStatic, nullptr, kPrescanView, "", 4, 4, 192, 96, SS_ETCHEDFRAME},
    {kAtomStatic, nullptr, kPrescanPicture, "", 6, 6, 188, 92, SS_BITMAP | SS_CENTERIMAGE},
    {kAtomStatic, nullptr, kPrescanView + 1, "", 10, 48, 180, 8, SS_CENTER | SS_NOPREFIX},
    {kAtomStatic, nullptr, kBrightnessValue + kLabelOffset, "Brightness", 6, 108, 60, 8, kLabel},
    {0, TRACKBAR_CLASSA, kBrightnessValue, "", 66, 104, 100, 14, kTab | TBS_NOTICKS | WS_GROUP},
    {kAtomStatic, nullptr, kBrightness, "", 168, 108, 28, 8, kLabel},
    {kAtomStatic, nullptr, kContrastValue + kLabelOffset, "Contrast", 6, 126, 60, 8, kLabel},
    {0, TRACKBAR_CLASSA, kContrastValue, "", 66, 122, 100, 14, kTab | TBS_NOTICKS | WS_GROUP},
    {kAtomStatic, nullptr, kContrast, "", 168, 126, 28, 8, kLabel},
    {kAtomButton, nullptr, IDOK, "Scan", 6, 144, 58, 14, kTab | BS_DEFPUSHBUTTON | WS_GROUP},
    {kAtomButton, nullptr, IDCANCEL, "Cancel", 70, 144, 58, 14, kTab},
    {kAtomButton, nullptr, kPrescanSettingsBack, "Settings back", 134, 144, 62, 14, kTab},
};

template <size_t N>
DialogTemplate MakeTemplate(const std::string& caption, const ItemRow (&rows)[N], int cy) {
  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_3DLOOK;
  t.rect = RECT{0, 0, 200, cy};
  for (const ItemRow& row : rows) {
    DialogItem item;
    item.atom = row.atom;
    if (row.cls) item.className = row.cls;
    item.text = row.text;
    item.id = row.id;
    item.rect = RECT{row.x, row.y, row.x + row.cx, row.y + row.cy};
    item.style = kChild | row.style;
    t.items.push_back(std::move(item));
  }
  return t;
}

// ---- The panel's thread ----

// The thread and its windows: one panel per process. The windows are touched only on the thread;
// the handles are read by the exports under `lock`. The object lives as long as the library, and
// takes the thread with it when the library goes.
struct ActiveScript {
  std::shared_ptr<const DialogScript> script;
  HWND window = nullptr;
  size_t next = 0;
};

void PostDestroy(HWND panel);

struct PanelThread {
  std::mutex lock;
  std::condition_variable changed;
  std::thread thread;
  HWND panel = nullptr;
  HWND view = nullptr;
  std::string name;
  bool ready = false;
  // The pre-scan the exports wait for.
  PrescanCallback prescanCallback = nullptr;
  bool prescanRunning = false;
  bool prescanDone = false;
  int32_t prescanResult = 0;
  HBITMAP viewPicture = nullptr;  // the picture the view shows (the panel's thread only)
  // The script a test runs on one of the windows, step by step when the queue is idle (the
  // panel's thread only).
  ActiveScript script;

  ~PanelThread() {
    if (!thread.joinable()) return;
    HWND window = nullptr;
    {
      std::lock_guard guard(lock);
      window = panel;
    }
    if (window) PostDestroy(window);
    thread.join();
  }
};

std::mutex g_ThreadLock;  // creation and destruction of the thread

// Set on the panel's thread for its whole life.
thread_local bool t_OnPanelThread = false;
bool OnPanelThread() { return t_OnPanelThread; }

PanelThread* Current() {
  // The model outlives the thread, which may still use it while it ends.
  Model();
  static PanelThread thread;
  return &thread;
}

void TakeScript(HWND window, const std::string& resourceName) {
  char caption[256] = "";
  GetWindowTextA(window, caption, sizeof caption);
  if (auto script = TakeDialogScript(resourceName, caption, false)) Current()->script = {script, window, 0};
}

// ---- Requests to the driver (on the panel's thread, no lock held) ----

int32_t Request(HWND window, int32_t type, intptr_t value, void* reply) {
  DriverLink link;
  {
    std::lock_guard guard(Model().lock);
    if (!Model().CurrentDriver(&link) || !link.request) return kErrUnknown;
  }
  const int32_t answer = link.request(link.driver, reinterpret_cast<intptr_t>(window), type, value, reply);
  std::lock_guard guard(Model().lock);
  Model().lastAnswer = answer;
  return answer;
}

// The user changed an item: the driver hears it now and in its next collection. Before the first
// change of a round on the panel the driver keeps its settings (request 7); Start keeps the
// changes, Stop takes the kept settings back (request 8). The pre-scan view has its own way back.
void UserChanged(HWND window, int32_t id, int32_t value) {
  bool first = false;
  const bool onPanel = GetWindowLongPtrA(window, GWLP_USERDATA) != kViewMark;
  {
    std::lock_guard guard(Model().lock);
    const PanelItem& item = Model().items[id];
    if (item.hasValue && item.value == value) return;
    first = !Model().settingsKept && onPanel;
  }
  if (first && Request(window, kRequestSaveSettings, 0, nullptr) == 0) {
    std::lock_guard guard(Model().lock);
    Model().settingsKept = true;
  }
  {
    std::lock_guard guard(Model().lock);
    PanelItem& item = Model().items[id];
    item.hasValue = true;
    item.value = value;
    Model().MarkChanged(id);
    if (onPanel) Model().held.insert(id);
  }
  PanelItemRecord record;
  record.ItemId = id;
  record.Flags = 1;
  record.Value = value;
  Request(window, kRequestItem, 0, &record);
}

// A text of the panel's own in the driver's UI language (the driver's text callback); the text as
// it is when the driver has none or gives none.
std::string Translated(const char* text) {
  DriverLink link;
  {
    std::lock_guard guard(Model().lock);
    if (!Model().CurrentDriver(&link) || !link.text || !text || !*text) return text ? text : "";
  }
  char16_t wide[256] = {};
  PanelTextRequest request;
  request.Driver = link.driver;
  request.Flags = 1;
  request.Source = text;
  request.Destination = wide;
  request.DestinationChars = static_cast<int32_t>(std::size(wide));
  if (link.text(&request) != 1) return text;
  wide[std::size(wide) - 1] = 0;
  // UTF-16 to the window system's UTF-8; an unpaired surrogate keeps the original.
  std::string out;
  for (size_t i = 0; wide[i]; ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return text;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The texts of a new window in the UI language. The library's own texts are English for every
// language; the driver's text callback translates them.
template <size_t N>
void TranslateTexts(HWND dialog, const ItemRow (&rows)[N]) {
  for (const ItemRow& row : rows) {
    if (row.text && *row.text) SetDlgItemTextA(dialog, row.id, Translated(row.text).c_str());
  }
}

// Start and Stop in the colours the driver gave: kinds 1 and 3 text and face, kinds 2 and 4 the
// same while the button is held down; the system's colours for a kind not given.
void DrawButton(const DRAWITEMSTRUCT& item) {
  const bool down = (item.itemState & ODS_SELECTED) != 0;
  COLORREF text = GetSysColor(COLOR_BTNTEXT);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  {
    std::lock_guard guard(Model().lock);
    const auto& colours = Model().buttonColours;
    const auto take = [&](int32_t kind, COLORREF& out) {
      const auto found = colours.find((kind << 16) + static_cast<int32_t>(item.CtlID));
      if (found != colours.end()) out = found->second;
    };
    take(down ? 2 : 1, text);
    take(down ? 4 : 3, face);
  }
  RECT r = item.rcItem;
  if (HBRUSH brush = CreateSolidBrush(face)) {
    FillRect(item.hDC, &r, brush);
    DeleteObject(brush);
  }
  DrawEdge(item.hDC, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  char caption[64] = "";
  GetWindowTextA(item.hwndItem, caption, sizeof caption);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : text);
  RECT t = item.rcItem;
  if (down) OffsetRect(&t, 1, 1);
  DrawTextA(item.hDC, caption, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (item.itemState & ODS_FOCUS) {
    RECT f = item.rcItem;
    InflateRect(&f, -3, -3);
    DrawFocusRect(item.hDC, &f);
  }
}

// ---- Showing the model ----

std::string ValueText(const PanelItem& item) {
  if (!item.hasValue) return "";
  return std::to_string(item.value);
}

void ShowItem(HWND dialog, int32_t id, const PanelItem& item) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return;
  EnableWindow(control, item.enabled ? TRUE_ : FALSE_);
  switch (id) {
    case kBrightnessValue:
    case kContrastValue:
      if (item.hasRange) {
        SendMessageA(control, TBM_SETRANGEMIN, FALSE_, item.minimum);
        SendMessageA(control, TBM_SETRANGEMAX, TRUE_, item.maximum);
        SendMessageA(control, TBM_SETPAGESIZE, 0, std::max(1, (item.maximum - item.minimum) / 10));
      }
      if (item.hasValue) SendMessageA(control, TBM_SETPOS, TRUE_, item.value);
      // Beside the slider its own value (the level's item may count on another scale).
      SetDlgItemTextA(dialog, id + 1, ValueText(item).c_str());
      if (!item.label.empty()) SetDlgItemTextA(dialog, id + kLabelOffset + 1, item.label.c_str());
      break;
    case kScanSide:
    case kPageSize:
    case kResolution: {
      SendMessageA(control, CB_RESETCONTENT, 0, 0);
      std::vector<PanelChoice> choices = item.choices;
      if (id == kResolution && item.hasRange) {
        // The resolutions the range allows, in the steps scanners offer.
        for (int32_t dpi : {100, 150, 200, 240, 300, 400, 600, 1200}) {
          if (dpi >= item.minimum && dpi <= item.maximum) choices.push_back({std::to_string(dpi), dpi});
        }
        // A value between the steps is offered as it is.
        const bool listed = std::any_of(choices.begin(), choices.end(),
                                        [&](const PanelChoice& c) { return c.value == item.value; });
        if (item.hasValue && !listed && item.value >= item.minimum && item.value <= item.maximum) {
          const auto at = std::find_if(choices.begin(), choices.end(),
                                       [&](const PanelChoice& c) { return c.value > item.value; });
          choices.insert(at, {std::to_string(item.value), item.value});
        }
      }
      int selected = -1;
      for (size_t k = 0; k < choices.size(); ++k) {
        const LRESULT at = SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices[k].text.c_str()));
        // The page size is chosen by its place in the list, the others by their value.
        const int32_t value = id == kPageSize ? static_cast<int32_t>(k) : choices[k].value;
        SendMessageA(control, CB_SETITEMDATA, WPARAM(at), value);
        if (item.hasValue && choices[k].value == item.value) selected = static_cast<int>(at);
      }
      SendMessageA(control, CB_SETCURSEL, WPARAM(selected), 0);
      break;
    }
    case kBrightnessManual:
    case kBrightnessAuto:
    case kContrastManual:
    case kContrastAuto:
    case kPrescan:
    case kBatchSeparation:
      SendMessageA(control, BM_SETCHECK, item.hasValue && item.value ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    default:
      break;
  }
}

void ShowModel(HWND dialog, int32_t only) {
  if (!dialog) return;
  std::map<int32_t, PanelItem> items;
  {
    std::lock_guard guard(Model().lock);
    items = Model().items;
  }
  for (const auto& [id, item] : items) {
    if (only == 0 || only == id) ShowItem(dialog, id, item);
  }
}

// The labels the driver gives its controls, with their keys ("Brightness (Alt+B)").
void FetchLabels(HWND dialog) {
  for (int32_t id : {kBrightnessValue, kContrastValue, kScanSide, kPrescan, kBatchSeparation}) {
    char label[kLabelChars] = "";
    if (Request(dialog, kRequestLabel, id, label) != 0) continue;
    label[kLabelChars - 1] = '\0';
    if (!label[0]) continue;
    const bool own = id == kPrescan || id == kBatchSeparation;
    SetDlgItemTextA(dialog, own ? id : id + kLabelOffset, label);
  }
}

// ---- The pre-scan view ----

void EndPrescan(HWND view, int32_t result, intptr_t finishWord) {
  PanelThread* t = Current();
  PrescanCallback callback = nullptr;
  void* driver = nullptr;
  {
    std::lock_guard guard(t->lock);
    if (!t->prescanRunning) return;
    callback = t->prescanCallback;
  }
  {
    std::lock_guard guard(Model().lock);
    DriverLink link;
    if (Model().CurrentDriver(&link)) driver = link.driver;
  }
  KillTimer(view, kViewTimer);
  if (callback && finishWord >= 0) {
    int32_t ignored = 0;
    callback(driver, kPrescanViewFinish, finishWord, &ignored, 0);
  }
  if (t->script.window == view) t->script = {};
  DestroyWindow(view);
  if (t->viewPicture) DeleteObject(std::exchange(t->viewPicture, nullptr));
  std::lock_guard guard(t->lock);
  t->view = nullptr;
  t->prescanRunning = false;
  t->prescanDone = true;
  t->prescanResult = result;
  t->changed.notify_all();
}

void* CurrentDriverContext() {
  std::lock_guard guard(Model().lock);
  DriverLink link;
  return Model().CurrentDriver(&link) ? link.driver : nullptr;
}

// The driver's 8-bit gray or colour image (samples side by side or in plane lines) scaled to fit
// `fit` with its proportions, as a bitmap of the view's own; null for any other image or one whose
// lines do not fit its buffer.
HBITMAP MakeViewPicture(const PrescanImage& image, SIZE fit) {
  if (!image.lpBuffer || image.lWidth <= 0 || image.lHeight <= 0 || image.lBps != 8 ||
      (image.lSpp != 1 && image.lSpp != 3) || fit.cx <= 0 || fit.cy <= 0) {
    return nullptr;
  }
  const bool planes = image.lSpp == 3 && image.lRGBOrder == 1;
  const int64_t width = image.lWidth;
  const int64_t height = image.lHeight;
  const int64_t lineBytes = planes ? width : width * image.lSpp;
  if (image.lSync < lineBytes) return nullptr;
  const int64_t pitch = planes ? int64_t{image.lSync} * 3 : int64_t{image.lSync};
  if (image.dwBufferSize != 0 && pitch * height > int64_t{image.dwBufferSize}) return nullptr;
  const double scale = std::min(static_cast<double>(fit.cx) / static_cast<double>(width),
                                static_cast<double>(fit.cy) / static_cast<double>(height));
  const int outWidth = std::max(1, static_cast<int>(static_cast<double>(width) * scale));
  const int outHeight = std::max(1, static_cast<int>(static_cast<double>(height) * scale));
  BITMAPINFO info{};
  info.bmiHeader.biWidth = outWidth;
  info.bmiHeader.biHeight = -outHeight;  // top-down
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture || !bits) return picture;
  // The source column of each picture column, once.
  std::vector<int64_t> column(static_cast<size_t>(outWidth));
  for (int x = 0; x < outWidth; ++x) column[static_cast<size_t>(x)] = x * width / outWidth;
  auto* out = static_cast<uint8_t*>(bits);
  for (int y = 0; y < outHeight; ++y) {
    const uint8_t* line = image.lpBuffer + (y * height / outHeight) * pitch;
    uint8_t* row = out + static_cast<size_t>(y) * static_cast<size_t>(outWidth) * 4;
    for (int x = 0; x < outWidth; ++x, row += 4) {
      const int64_t at = column[static_cast<size_t>(x)];
      uint8_t r, g, b;
      if (image.lSpp == 1) {
        r = g = b = line[at];
      } else if (planes) {
        r = line[at];
        g = line[image.lSync + at];
        b = line[2 * int64_t{image.lSync} + at];
      } else {
        r = line[at * 3];
        g = line[at * 3 + 1];
        b = line[at * 3 + 2];
      }
      row[0] = b;
      row[1] = g;
      row[2] = r;
      row[3] = 0;
    }
  }
  return picture;
}

// The view shows the driver's image: its picture, or its size as text when it cannot be drawn.
void ShowViewImage(HWND view, const PrescanImage& image) {
  PanelThread* t = Current();
  HWND frame = GetDlgItem(view, kPrescanPicture);
  RECT area{};
  if (frame) GetClientRect(frame, &area);
  const bool valid = image.dwSize == sizeof image && image.lWidth > 0 && image.lHeight > 0;
  HBITMAP picture = valid ? MakeViewPicture(image, SIZE{area.right - area.left, area.bottom - area.top}) : nullptr;
  if (frame) SendMessageA(frame, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  if (t->viewPicture) DeleteObject(t->viewPicture);
  t->viewPicture = picture;
  char text[96] = "";
  if (valid) std::snprintf(text, sizeof text, "%d x %d", image.lWidth, image.lHeight);
  // The size stays the view's text; it shows only where there is no picture.
  SetDlgItemTextA(view, kPrescanView + 1, text);
  ShowWindow(GetDlgItem(view, kPrescanView + 1), picture ? SW_HIDE : SW_SHOWNA);
}

// Reads and filters the page; the view shows the image the driver made. 0 or the driver's code.
int32_t FilterPrescanImage(HWND view, PrescanCallback callback) {
  PrescanImage image = MakeImageInfoRecord();
  int32_t result = 0;
  const int32_t answer = callback(CurrentDriverContext(), kPrescanFilterImage, reinterpret_cast<intptr_t>(&image),
                                  &result, 0);
  if (answer != 0) return answer;
  ShowViewImage(view, image);
  return 0;
}

INT_PTR PanelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void StartPrescan(HWND panel) {
  PanelThread* t = Current();
  PrescanCallback callback = nullptr;
  {
    std::lock_guard guard(t->lock);
    callback = t->prescanCallback;
  }
  std::string resource;
  {
    std::lock_guard guard(Model().lock);
    resource = Model().prescanDialog;
  }
  HWND view = CreateDialogIndirectParamA(nullptr, MakeTemplate("Prescan", kPrescanItems, 164), panel,
                                         PanelDialogProc, kViewMark);
  if (!view) {
    std::lock_guard guard(t->lock);
    t->prescanRunning = false;
    t->prescanDone = true;
    t->prescanResult = kErrBadValue;
    t->changed.notify_all();
    return;
  }
  {
    std::lock_guard guard(t->lock);
    t->view = view;
  }
  TranslateTexts(view, kPrescanItems);
  ShowModel(view, 0);
  ShowWindow(view, SW_SHOWNORMAL);
  int32_t result = 0;
  const int32_t read = callback(CurrentDriverContext(), kPrescanReadImage, 0, &result, 0);
  if (read != 0) return EndPrescan(view, read, -1);
  if (const int32_t filtered = FilterPrescanImage(view, callback); filtered != 0) return EndPrescan(view, filtered, -1);
  SetTimer(view, kViewTimer, kPrescanTimerMs, nullptr);
  TakeScript(view, resource);
}

void OnViewTimer(HWND view) {
  PrescanCallback callback = nullptr;
  {
    std::lock_guard guard(Current()->lock);
    callback = Current()->prescanCallback;
  }
  if (!callback) return;
  int32_t keys = 0;
  const int32_t answer = callback(CurrentDriverContext(), kPrescanTimer, 0, &keys, 0);
  if (answer == kErrCancelled || (keys & kKeyStop)) return EndPrescan(view, kErrCancelled, 0);
  if (keys & kKeyStart) return EndPrescan(view, 0, kViewFinishScan);
}

// ---- The dialog procedure of both windows ----

void OnCommand(HWND dialog, bool isView, int id, int code) {
  if (isView) {
    if (id == IDOK) return EndPrescan(dialog, 0, kViewFinishScan);
    if (id == IDCANCEL) return EndPrescan(dialog, kErrCancelled, 0);
    if (id == kPrescanSettingsBack) return EndPrescan(dialog, kErrSettingsBack, 0);
  }
  if (code == BN_CLICKED && (id == kStart || id == kStop)) {
    bool kept = false;
    // A ticked batch separation goes with Start, once.
    const bool separate = id == kStart && IsDlgButtonChecked(dialog, kBatchSeparation) == BST_CHECKED;
    if (separate) CheckDlgButton(dialog, kBatchSeparation, BST_UNCHECKED);
    {
      std::lock_guard guard(Model().lock);
      Model().keys |= (id == kStart ? kKeyStart : kKeyStop) | (separate ? kKeyNewFile : 0u);
      Model().startPressed = id == kStart;
      kept = std::exchange(Model().settingsKept, false);
      // Stop takes the changes back: the push of the kept settings shows them.
      if (kept && id == kStop) Model().held.clear();
    }
    if (kept) Request(dialog, kRequestRestoreSettings, id == kStart ? kSettingsKept : kSettingsBack, nullptr);
    Request(dialog, kRequestButton, id, nullptr);
    return;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kBrightnessManual:
      case kBrightnessAuto:
      case kContrastManual:
      case kContrastAuto:
      case kPrescan:
        UserChanged(dialog, id, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0);
        return;
      default:
        break;
    }
  }
  if (code == CBN_SELCHANGE && (id == kScanSide || id == kPageSize || id == kResolution)) {
    HWND box = GetDlgItem(dialog, id);
    const LRESULT at = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (at < 0) return;
    const auto value = static_cast<int32_t>(SendMessageA(box, CB_GETITEMDATA, WPARAM(at), 0));
    UserChanged(dialog, id, value);
  }
}

void OnSlider(HWND dialog, bool isView, HWND slider) {
  const int id = GetDlgCtrlID(slider);
  if (id != kBrightnessValue && id != kContrastValue) return;
  const auto value = static_cast<int32_t>(SendMessageA(slider, TBM_GETPOS, 0, 0));
  UserChanged(dialog, id, value);
  SetDlgItemTextA(dialog, id + 1, std::to_string(value).c_str());
  if (!isView) return;
  // The pre-scan shows the page again with the new value.
  PrescanCallback callback = nullptr;
  {
    std::lock_guard guard(Current()->lock);
    callback = Current()->prescanCallback;
  }
  if (callback) {
    if (const int32_t answer = FilterPrescanImage(dialog, callback); answer != 0) EndPrescan(dialog, answer, -1);
  }
}

INT_PTR PanelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool isView = GetWindowLongPtrA(dialog, GWLP_USERDATA) == kViewMark;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
      return TRUE_;
    case WM_COMMAND:
      OnCommand(dialog, isView, LOWORD(wParam), HIWORD(wParam));
      return TRUE_;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlType != ODT_BUTTON) return FALSE_;
      DrawButton(*item);
      return TRUE_;
    }
    case kMsgButtons:
      for (int id : {kStart, kStop}) InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE_);
      return TRUE_;
    case kMsgFeedWait:
      EnableWindow(GetDlgItem(dialog, kBatchSeparation), wParam != 0 ? TRUE_ : FALSE_);
      return TRUE_;
    case WM_HSCROLL:
      if (lParam) OnSlider(dialog, isView, reinterpret_cast<HWND>(lParam));
      return TRUE_;
    case WM_TIMER:
      if (isView && wParam == kViewTimer) OnViewTimer(dialog);
      return TRUE_;
    case WM_CLOSE:
      // The panel's close box hides it; the view's cancels the pre-scan.
      if (isView) {
        EndPrescan(dialog, kErrCancelled, 0);
      } else {
        ShowWindow(dialog, SW_HIDE);
      }
      return TRUE_;
    case kMsgRefresh:
      ShowModel(dialog, static_cast<int32_t>(wParam));
      return TRUE_;
    case kMsgShow:
      ShowWindow(dialog, wParam == 0 ? SW_HIDE : SW_SHOWNOACTIVATE);
      return TRUE_;
    case kMsgLabels:
      FetchLabels(dialog);
      // The driver puts its status pictures on the panel's icon items.
      Request(dialog, kRequestStatusPictures, 0, dialog);
      return TRUE_;
    case kMsgPrescan:
      StartPrescan(dialog);
      return TRUE_;
    case kMsgDestroy: {
      PanelThread* t = Current();
      HWND view = nullptr;
      {
        std::lock_guard guard(t->lock);
        view = t->view;
      }
      if (view) EndPrescan(view, kErrCancelled, 0);
      t->script = {};
      DestroyWindow(dialog);
      PostQuitMessage(0);
      return TRUE_;
    }
    default:
      return FALSE_;
  }
}

void RunPanel(PanelThread* t) {
  t_OnPanelThread = true;
  std::string caption;
  std::string resource;
  {
    std::lock_guard guard(Model().lock);
    resource = Model().normalDialog;
  }
  caption = t->name + " Scan Panel";
  HWND panel = CreateDialogIndirectParamA(nullptr, MakeTemplate(caption, kPanelItems, 206), nullptr,
                                          PanelDialogProc, 0);
  if (panel) {
    TranslateTexts(panel, kPanelItems);
    for (int id : kHiddenItems) ShowWindow(GetDlgItem(panel, id), SW_HIDE);
    ShowModel(panel, 0);
  }
  {
    std::lock_guard guard(t->lock);
    t->panel = panel;
    t->ready = true;
    t->changed.notify_all();
  }
  if (!panel) return;
  PostMessageA(panel, kMsgLabels, 0, 0);
  TakeScript(panel, resource);
  for (;;) {
    MSG msg{};
    if (t->script.script) {
      if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A step may end the window it runs on, and with it the script.
        const std::shared_ptr<const DialogScript> script = t->script.script;
        const HWND window = t->script.window;
        const size_t step = t->script.next;
        const bool ran = IsWindow(window) && script->RunStep(step, window);
        if (t->script.script == script) {
          if (ran) {
            t->script.next = step + 1;
          } else {
            t->script = {};
          }
        }
        continue;
      }
    } else if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
      break;
    }
    if (msg.message == WM_QUIT) break;
    HWND view = nullptr;
    {
      std::lock_guard guard(t->lock);
      view = t->view;
    }
    if (view && IsDialogMessageA(view, &msg)) continue;
    if (IsWindow(panel) && IsDialogMessageA(panel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  t->script = {};
  std::lock_guard guard(t->lock);
  t->panel = nullptr;
  t->view = nullptr;
  t->changed.notify_all();
}

HWND PanelWindow() {
  PanelThread* t = Current();
  if (!t) return nullptr;
  std::lock_guard guard(t->lock);
  return t->panel;
}

void PostToPanel(UINT message, WPARAM wParam) {
  if (HWND panel = PanelWindow()) PostMessageA(panel, message, wParam, 0);
}

void PostDestroy(HWND panel) { PostMessageA(panel, kMsgDestroy, 0, 0); }

int32_t StopPanel() {
  std::lock_guard guard(g_ThreadLock);
  PanelThread* t = Current();
  if (!t->thread.joinable() || OnPanelThread()) return 0;
  HWND panel = nullptr;
  {
    std::lock_guard state(t->lock);
    panel = t->panel;
  }
  // The destroy message ends the loop; a thread whose window is gone already has ended it.
  if (panel) PostDestroy(panel);
  t->thread.join();
  return 1;
}

}  // namespace

// ---- Exports ----

VEDAVAVI_EXPORT intptr_t CreatePanelExA(const char* name, uint32_t flags) {
  if (!name) return 0;
  std::lock_guard guard(g_ThreadLock);
  PanelThread* t = Current();
  if (t->thread.joinable()) {
    bool gone = false;
    {
      std::lock_guard state(t->lock);
      gone = t->panel == nullptr;
    }
    // One panel at a time; a thread whose window went is only collected.
    if (!gone) return 0;
    t->thread.join();
  }
  {
    std::lock_guard model(Model().lock);
    Model().served = Model().drivers.empty() ? nullptr : Model().drivers.back().driver;
    Model().createFlags = flags;
    Model().keys = 0;
    Model().state = 0;
    Model().changed.clear();
    Model().held.clear();
    Model().settingsKept = false;
  }
  {
    std::lock_guard state(t->lock);
    // The driver names the panel's description file ("M470.DLG"); the layout is our own.
    t->name = std::string(name, strnlen(name, kNameChars));
    if (const size_t dot = t->name.rfind('.'); dot != std::string::npos) t->name.resize(dot);
    t->ready = false;
    t->panel = nullptr;
    t->view = nullptr;
    t->prescanRunning = false;
  }
  t->thread = std::thread(RunPanel, t);
  std::unique_lock wait(t->lock);
  t->changed.wait(wait, [t] { return t->ready; });
  HWND panel = t->panel;
  wait.unlock();
  if (!panel) t->thread.join();
  return reinterpret_cast<intptr_t>(panel);
}

VEDAVAVI_EXPORT intptr_t CreatePanelA(const char* name) { return CreatePanelExA(name, 0); }

VEDAVAVI_EXPORT int32_t DestroyPanel(intptr_t handle) {
  const HWND panel = PanelWindow();
  if (handle == 0 || reinterpret_cast<intptr_t>(panel) != handle) return 0;
  return StopPanel();
}

VEDAVAVI_EXPORT intptr_t GetWindowHandle(int32_t kind) {
  PanelThread* t = Current();
  if (!t) return 0;
  std::lock_guard guard(t->lock);
  if (kind == 1) return reinterpret_cast<intptr_t>(t->panel);
  if (kind == 2) return reinterpret_cast<intptr_t>(t->view);
  return 0;
}

VEDAVAVI_EXPORT int32_t GetWindowType(intptr_t window) {
  PanelThread* t = Current();
  if (!t || window == 0) return 0;
  std::lock_guard guard(t->lock);
  if (window == reinterpret_cast<intptr_t>(t->panel)) return 1;
  if (window == reinterpret_cast<intptr_t>(t->view)) return 2;
  return 0;
}

VEDAVAVI_EXPORT int32_t ShowPanel(intptr_t window, int32_t state) {
  const HWND panel = PanelWindow();
  if (!panel || window != reinterpret_cast<intptr_t>(panel)) return 0;
  PostToPanel(kMsgShow, static_cast<WPARAM>(state));
  return 1;
}

VEDAVAVI_EXPORT int32_t SetPanelState(intptr_t window, int32_t state) {
  const HWND panel = PanelWindow();
  if (!panel || window != reinterpret_cast<intptr_t>(panel)) return 0;
  {
    std::lock_guard guard(Model().lock);
    Model().state = static_cast<uint32_t>(state);
  }
  PostToPanel(kMsgRefresh, 0);
  return 1;
}

VEDAVAVI_EXPORT uint32_t GetPanelState(intptr_t, int32_t item) {
  std::lock_guard guard(Model().lock);
  switch (item) {
    case kStateItemState: return Model().state;
    case kStateItemKeys: return std::exchange(Model().keys, 0u);
    case kStateItemLastAnswer: return static_cast<uint32_t>(Model().lastAnswer);
    default: return 0;
  }
}

VEDAVAVI_EXPORT int32_t PrescanA(intptr_t window, PrescanCallback callback) {
  PanelThread* t = Current();
  const HWND panel = PanelWindow();
  if (!t || !panel || !callback || window != reinterpret_cast<intptr_t>(panel)) return kErrBadValue;
  // The panel's own thread cannot wait for itself.
  if (OnPanelThread()) return kErrBadValue;
  std::unique_lock wait(t->lock);
  if (t->prescanRunning) return kErrBadValue;
  t->prescanCallback = callback;
  t->prescanRunning = true;
  t->prescanDone = false;
  wait.unlock();
  PostMessageA(panel, kMsgPrescan, 0, 0);
  wait.lock();
  t->changed.wait(wait, [t] { return t->prescanDone || !t->panel; });
  t->prescanRunning = false;
  t->prescanCallback = nullptr;
  return t->prescanDone ? t->prescanResult : kErrCancelled;
}

VEDAVAVI_EXPORT int32_t CancelPrescan(intptr_t window) {
  PanelThread* t = Current();
  if (!t) return 0;
  HWND view = nullptr;
  {
    std::lock_guard guard(t->lock);
    view = t->view;
  }
  if (!view || (window != 0 && window != reinterpret_cast<intptr_t>(PanelWindow()))) return 0;
  PostMessageA(view, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return 1;
}

VEDAVAVI_EXPORT int32_t SetScrollMode(int32_t) { return 0; }

// ---- Notices (from the driver's threads) ----

namespace {

enum : int32_t {
  kNotifyItem = 6,
  kNotifyNextItem = 11,
  kNotifyButton = 12,
  kNotifyResource = 13,
  kNotifySetupDone = 14,
  kNotifyLanguage = 15,
  kNotifyScanEnd = 16,
  kNotifyFeedWait = 18,
  kNotifyPanelMode = 23,
  kNotifyBeforeDestroy = 24,
  kNotifyStartForDialog = 25,
};
constexpr size_t kResourceNameChars = 64;

int32_t NextChanged(intptr_t value2) {
  auto* record = reinterpret_cast<PanelItemRecord*>(value2);
  if (!record || record->Size < static_cast<int32_t>(sizeof(PanelItemRecord))) return kErrBadValue;
  std::lock_guard guard(Model().lock);
  while (!Model().changed.empty()) {
    const int32_t id = Model().changed.front();
    Model().changed.pop_front();
    Model().held.erase(id);
    const auto found = Model().items.find(id);
    if (found == Model().items.end() || !found->second.hasValue) continue;
    record->ItemId = id;
    record->Flags = 1;
    record->Value = found->second.value;
    return 0;
  }
  return kErrNoMoreItems;
}

}  // namespace

VEDAVAVI_EXPORT int32_t NotifyPanel(intptr_t, int32_t code, intptr_t value, intptr_t value2) {
  switch (code) {
    case kNotifyItem: {
      const int32_t result = TakeItem(reinterpret_cast<const PanelItemRecord*>(value2));
      if (result == 0) PostToPanel(kMsgRefresh, WPARAM(reinterpret_cast<const PanelItemRecord*>(value2)->ItemId));
      if (result == 0) {
        if (PanelThread* t = Current()) {
          std::lock_guard guard(t->lock);
          if (t->view) PostMessageA(t->view, kMsgRefresh, 0, 0);
        }
      }
      return result;
    }
    case kNotifyNextItem:
      return NextChanged(value2);
    case kNotifyButton: {
      bool colour = false;
      {
        std::lock_guard guard(Model().lock);
        if (value == 0) {
          Model().screenReaderAbsent = value2 != 0;
        } else if ((value >> 16) != 0) {
          Model().buttonColours[static_cast<int32_t>(value)] = static_cast<uint32_t>(value2);
          colour = true;
        }
      }
      // Kind 0 names the button's resource; the layout has its own.
      if (colour) PostToPanel(kMsgButtons, 0);
      return 0;
    }
    case kNotifyResource: {
      const char* text = reinterpret_cast<const char*>(value2);
      if (!text) return kErrBadValue;
      const std::string name(text, strnlen(text, kResourceNameChars));
      std::lock_guard guard(Model().lock);
      if (value == 0) Model().normalDialog = name;
      if (value == 1) Model().prescanDialog = name;
      return 0;
    }
    case kNotifyLanguage: {
      std::lock_guard guard(Model().lock);
      Model().language = static_cast<int32_t>(value2);
      return 0;
    }
    case kNotifyScanEnd: {
      {
        std::lock_guard guard(Model().lock);
        Model().state &= ~2u;
      }
      PostToPanel(kMsgRefresh, 0);
      return 0;
    }
    case kNotifyFeedWait: {
      {
        std::lock_guard guard(Model().lock);
        Model().feedWait = static_cast<int32_t>(value);
      }
      PostToPanel(kMsgFeedWait, value != 0 ? 1 : 0);
      return 0;
    }
    case kNotifyStartForDialog: {
      // Start was the last key and the panel waits: an open settings dialog may close with OK.
      std::lock_guard guard(Model().lock);
      return Model().startPressed && (Model().state & 4) ? 1 : 0;
    }
    case kNotifySetupDone:
    case kNotifyPanelMode:
    case kNotifyBeforeDestroy:
      return 0;
    default:
      return kErrUnknown;
  }
}

// ---- The driver ----

VEDAVAVI_EXPORT int32_t SetScannerInfoW(const ScannerInfoRecord* record) {
  if (!record || record->Size != sizeof(ScannerInfoRecord) || !record->Driver) return 0;
  DriverLink link;
  link.driver = record->Driver;
  link.request = record->RequestCallback;
  link.text = record->TextCallback;
  for (size_t i = 0; i < kPanelNameChars && record->Name[i]; ++i) {
    link.name.push_back(record->Name[i] < 0x80 ? static_cast<char>(record->Name[i]) : '?');
  }
  std::lock_guard guard(Model().lock);
  auto& drivers = Model().drivers;
  std::erase_if(drivers, [&](const DriverLink& d) { return d.driver == link.driver; });
  drivers.push_back(link);
  if (!Model().served) Model().served = link.driver;
  return 1;
}

VEDAVAVI_EXPORT int32_t DeleteScannerInfo(void* driver) {
  std::lock_guard guard(Model().lock);
  if (Model().served == driver) Model().served = nullptr;
  return std::erase_if(Model().drivers, [&](const DriverLink& d) { return d.driver == driver; }) ? 1 : 0;
}

VEDAVAVI_EXPORT int32_t GetVersionA(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", kVersion);
  return 1;
}

VEDAVAVI_EXPORT void* OxaMemoryAlloc(size_t bytes) { return bytes ? std::calloc(1, bytes) : nullptr; }
VEDAVAVI_EXPORT void OxaMemoryFree(void* block) { std::free(block); }

}  // namespace vedavavi
