/*
 * Shows the scanner's sensor line live while its gains, offsets and LED levels are moved with
 * scroll bars. A worker thread scans into m_ScanBuf, and a window timer copies the line, wakes the
 * worker for the next one, applies shading if wanted and draws the curves and level texts. The two
 * are paced by m_Wake and m_ScansReady, while m_Lock guards the scanner and the scan buffer
 * between the worker and the buttons. Resolution and colour choices are kept in members, which the
 * worker carries into the scanner before a scan. The bars are bound directly to fields of the
 * scanner's setting, so they must be bound again when those values are replaced from elsewhere.
 */
#include "svctool/monitor/MoniSnsDlg.h"

#include <cstring>
#include <exception>
#include <filesystem>

#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/controls/Static.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/common/FileFilters.h"
#include "svctool/common/ToolLog.h"
#include "svctool/monitor/LedAdjustmentFile.h"
#include "svctool/monitor/SettingFields.h"
#include "svctool/monitor/SensorLevels.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

using fields::Back;
using fields::Front;
using fields::Gain;
using fields::Offset;

// Rows hold the bar's control id, its value text's id, the label and the field accessor. The row
// index is also the index into m_GainOffsetBars and m_GainOffsetTexts, and BindBars calls
// byteField unchecked, so it may not be null here.
constexpr std::array<MonitorBar, 12> kGainOffsetBars = {{
    {1008, 1024, "Gain(FrontP1)", &Gain<&tagADJGROUP::FrontPara1>, nullptr},
    {1013, 1025, "Offset(FrontP1)", &Offset<&tagADJGROUP::FrontPara1>, nullptr},
    {1031, 1032, "Gain(FrontP2)", &Gain<&tagADJGROUP::FrontPara2>, nullptr},
    {1033, 1034, "Offset(FrontP2)", &Offset<&tagADJGROUP::FrontPara2>, nullptr},
    {1035, 1037, "Gain(FrontP3)", &Gain<&tagADJGROUP::FrontPara3>, nullptr},
    {1040, 1041, "Offset(FrontP3)", &Offset<&tagADJGROUP::FrontPara3>, nullptr},
    {1014, 1026, "Gain(BackP1)", &Gain<&tagADJGROUP::BackPara1>, nullptr},
    {1015, 1027, "Offset(BackP1)", &Offset<&tagADJGROUP::BackPara1>, nullptr},
    {1042, 1043, "Gain(BackP2)", &Gain<&tagADJGROUP::BackPara2>, nullptr},
    {1044, 1045, "Offset(BackP2)", &Offset<&tagADJGROUP::BackPara2>, nullptr},
    {1046, 1047, "Gain(BackP3)", &Gain<&tagADJGROUP::BackPara3>, nullptr},
    {1048, 1049, "Offset(BackP3)", &Offset<&tagADJGROUP::BackPara3>, nullptr},
}};

// Group "LED" (front, back), then group "Opposite LED" (front, back).
constexpr std::array<MonitorBar, 12> kLedBars = {{
    {1002, 1018, "Red (Front)", nullptr, &Front<&tagLEDRECORD::Red>},
    {1003, 1019, "Green (Front)", nullptr, &Front<&tagLEDRECORD::Green>},
    {1004, 1020, "Blue (Front)", nullptr, &Front<&tagLEDRECORD::Blue>},
    {1005, 1021, "Red (Back)", nullptr, &Back<&tagLEDRECORD::Red>},
    {1006, 1022, "Green (Back)", nullptr, &Back<&tagLEDRECORD::Green>},
    {1007, 1023, "Blue (Back)", nullptr, &Back<&tagLEDRECORD::Blue>},
    {1054, 1055, "Red (Front)", nullptr, &Front<&tagLEDRECORD::OppositeRed>},
    {1056, 1057, "Green (Front)", nullptr, &Front<&tagLEDRECORD::OppositeGreen>},
    {1058, 1059, "Blue (Front)", nullptr, &Front<&tagLEDRECORD::OppositeBlue>},
    {1060, 1061, "Red (Back)", nullptr, &Back<&tagLEDRECORD::OppositeRed>},
    {1062, 1063, "Green (Back)", nullptr, &Back<&tagLEDRECORD::OppositeGreen>},
    {1064, 1065, "Blue (Back)", nullptr, &Back<&tagLEDRECORD::OppositeBlue>},
}};

struct Resolution {
  const char* text;
  uint16_t dpi;
};
// The dpi travels with each list item as its item data, so OnSelection needs no lookup in this
// table.
constexpr Resolution kResolutions[] = {{"100", 100}, {"200", 200}, {"300", 300}, {"600", 600}};
// Must stay the dpi of entry 1, because OnInitDialog selects index 1 together with it.
constexpr uint16_t kFallbackResolution = 200;

constexpr const char* kNoShadingData = "No Shading Data.";
constexpr const char* kShadingCaption = " Parnix.exe";
constexpr const char* kLineFilter = "Text file (.txt)|*.txt|All files (*.*)|*.*|";

// Each bar is followed by its value text, so that the text finds it; its label stands before it.
void AddBarRow(std::vector<ui::DialogItem>& items, const MonitorBar& bar, int x, int y, int labelWidth,
               int barWidth) {
  items.push_back(ToolItem("STATIC", bar.label, ui::IDC_STATIC, x, y + 1, labelWidth, 8, ui::SS_LEFT));
  items.push_back(ToolItem("SCROLLBAR", "", bar.bar, x + labelWidth + 2, y, barWidth, 9, ui::SBS_HORZ | ui::WS_TABSTOP));
  // For a gain row (x 7, label 56, bar 120) the bar spans 65 to 185 and the value 189 to 211, just
  // short of the LED group box at 216.
  items.push_back(ToolItem("STATIC", "", bar.text, x + labelWidth + barWidth + 6, y + 1, 22, 8, ui::SS_LEFT));
}

// 433 x 327 dialog units: the graph with the statistics under it on the left, the switches and
// buttons on the right, the gain and offset bars below on the left, the LED bars on the right.
ui::DialogTemplate MonitorTemplate() {
  std::vector<ui::DialogItem> items;
  const platform::DWORD push = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
  const platform::DWORD dropList = platform::DWORD{ui::CBS_DROPDOWNLIST} | ui::WS_TABSTOP | ui::WS_VSCROLL;
  // SS_NOTIFY makes the graph send clicks, which OnCommand takes and ignores.
  items.push_back(ToolItem("STATIC", "", CMoniSnsDlg::kGraph, 7, 7, 300, 120, ui::SS_NOTIFY));
  items.push_back(ToolItem("STATIC", "", CMoniSnsDlg::kFrontLevels, 7, 131, 148, 26, ui::SS_LEFT));
  items.push_back(ToolItem("STATIC", "", CMoniSnsDlg::kBackLevels, 159, 131, 148, 26, ui::SS_LEFT));
  items.push_back(ToolItem("BUTTON", "&Monitor", CMoniSnsDlg::kMonitor, 314, 7, 54, 10, ui::BS_AUTOCHECKBOX | ui::WS_TABSTOP));
  items.push_back(ToolItem("BUTTON", "With Shading", CMoniSnsDlg::kWithShading, 370, 7, 56, 10, ui::BS_AUTOCHECKBOX | ui::WS_TABSTOP));
  items.push_back(ToolItem("COMBOBOX", "", CMoniSnsDlg::kResolution, 314, 22, 54, 60, dropList));
  items.push_back(ToolItem("COMBOBOX", "", CMoniSnsDlg::kColour, 370, 22, 56, 60, dropList));
  items.push_back(ToolItem("BUTTON", "&Black", CMoniSnsDlg::kBlack, 314, 39, 54, 10, ui::BS_AUTOCHECKBOX | ui::WS_TABSTOP));
  struct Button {
    const char* text;
    int id;
  };
  constexpr Button kButtons[] = {
      {"&Feed", CMoniSnsDlg::kFeed},           {"Paper &Out", CMoniSnsDlg::kPaperOut},
      {"Se&t LED", CMoniSnsDlg::kSetLed},      {"&Get LED", CMoniSnsDlg::kGetLed},
      {"Sa&veLED", CMoniSnsDlg::kSaveLed},     {"Read LE&D", CMoniSnsDlg::kReadLed},
      {"&Save To Flash", CMoniSnsDlg::kSaveToFlash}, {"Save To Fi&le...", CMoniSnsDlg::kSaveToFile},
      {"Get LED &Quality", CMoniSnsDlg::kGetLedQuality},
  };
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const int x = i % 2 == 0 ? 314 : 370;
    // Two columns, a new row every 18 units. The ninth button (i = 8) lands at 314, 128, which
    // leaves the right half of that row to Close.
    const int y = 56 + static_cast<int>(i / 2) * 18;
    items.push_back(ToolItem("BUTTON", kButtons[i].text, kButtons[i].id, x, y, 56, 14, push));
  }
  items.push_back(ToolItem("BUTTON", "&Close", ui::IDCANCEL, 370, 128, 56, 14, push));
  for (size_t i = 0; i < kGainOffsetBars.size(); ++i) {
    AddBarRow(items, kGainOffsetBars[i], 7, 166 + static_cast<int>(i) * 12, 56, 120);
  }
  for (size_t i = 0; i < kLedBars.size(); ++i) {
    // Each group box is added just before the first of its six rows.
    if (i == 0) items.push_back(ToolItem("BUTTON", "LED", ui::IDC_STATIC, 216, 158, 210, 80, ui::BS_GROUPBOX));
    if (i == 6) {
      items.push_back(ToolItem("BUTTON", "Opposite LED", ui::IDC_STATIC, 216, 240, 210, 80, ui::BS_GROUPBOX));
    }
    // The second group restarts its own row count: i = 7 gives 252 + 1 * 11 = 263. The last row, i
    // = 11, starts at 307 and ends at 316, inside the box that ends at 320.
    const int y = (i < 6 ? 170 : 252) + static_cast<int>(i % 6) * 11;
    AddBarRow(items, kLedBars[i], 222, y, 46, 100);
  }
  return ToolDialogTemplate("CMOS Monitor", 433, 327, kToolDialogStyle & ~ui::DS_CENTER, std::move(items));
}

}  // namespace

// Constructing the dialog already changes the scanner: current LED levels that were not put into
// the adjusted slot are overwritten. Gains and offsets are left as they are.
CMoniSnsDlg::CMoniSnsDlg(ui::HWND owner, CScanner& scanner) : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  AddToolDialog(kTemplate, MonitorTemplate());
  // The LED bars start from the adjusted values.
  m_Scanner.led[kLedCurrent] = m_Scanner.led[kLedAdjusted];
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses this
// object's members, so it is joined here even if OnDestroy never ran.
CMoniSnsDlg::~CMoniSnsDlg() { StopMonitor(); }

const std::array<MonitorBar, 12>& CMoniSnsDlg::GainOffsetBars() { return kGainOffsetBars; }
const std::array<MonitorBar, 12>& CMoniSnsDlg::LedBars() { return kLedBars; }

bool CMoniSnsDlg::OnInitDialog() {
  m_Graph.SubclassDlgItem(kGraph, m_hWnd);
  m_Graph.Init();
  m_Graph.SetFullScale(4096);
  m_Graph.SetDivisions(2);

  const ui::HWND resolution = GetDlgItem(kResolution);
  int selected = -1;
  for (size_t i = 0; i < std::size(kResolutions); ++i) {
    const auto index = ui::SendMessageA(resolution, ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>(kResolutions[i].text));
    // Stored under the index the list returned for this very string.
    ui::SendMessageA(resolution, ui::CB_SETITEMDATA, static_cast<platform::WPARAM>(index), kResolutions[i].dpi);
    if (m_Scanner.xResolution == kResolutions[i].dpi) selected = static_cast<int>(i);
  }
  // A resolution not in the list is replaced in the scanner's setting itself, not just in the
  // display: at 240 dpi the dialog opens with 200 selected and the scanner set to 200.
  if (selected < 0) {
    m_Scanner.xResolution = kFallbackResolution;
    selected = 1;
  }
  // A table index serves as list index because dropList has no CBS_SORT, so the items keep the
  // order in which they were added.
  ui::SendMessageA(resolution, ui::CB_SETCURSEL, static_cast<platform::WPARAM>(selected), 0);
  m_Scanner.sourceType = kSourceFeeder;
  m_Resolution = kResolutions[selected].dpi;

  // The feeder scans both sides; the black side code is the flatbed's.
  m_Scanner.duplex = 1;
  EnableDlgItem(kBlack, false);
  m_SideCode = IsDlgButtonChecked(kBlack) ? kSideBlack : kSideBothSides;

  const ui::HWND colour = GetDlgItem(kColour);
  ui::SendMessageA(colour, ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>("Color"));
  ui::SendMessageA(colour, ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>("Gray"));
  ui::SendMessageA(colour, ui::CB_SETCURSEL, m_Scanner.samplesPerPixel == 3 ? 0 : 1, 0);
  // Taken over as it is, though the list shows Gray for anything but 3; opening the dialog
  // therefore does not by itself look like a colour change to Work.
  m_Samples = m_Scanner.samplesPerPixel;

  // Comes after the resolution, source and duplex are settled, because the shading tables are
  // tested against that setting.
  UpdateShadingAvailability();
  for (size_t i = 0; i < kGainOffsetBars.size(); ++i) {
    m_GainOffsetBars[i].SubclassDlgItem(kGainOffsetBars[i].bar, m_hWnd);
    m_GainOffsetBars[i].SetFullRange();
    m_GainOffsetTexts[i].SubclassDlgItem(kGainOffsetBars[i].text, m_hWnd);
  }
  for (size_t i = 0; i < kLedBars.size(); ++i) {
    m_LedBars[i].SubclassDlgItem(kLedBars[i].bar, m_hWnd);
    m_LedBars[i].SetFullRange();
    m_LedTexts[i].SubclassDlgItem(kLedBars[i].text, m_hWnd);
  }
  // Last, when all bars have their windows and ranges.
  BindBars();
  return true;
}

// Gives each bar the address of its field inside m_Scanner. GetLed and ReadLed call it again after
// replacing the values behind the bars' backs.
void CMoniSnsDlg::BindBars() {
  for (size_t i = 0; i < kGainOffsetBars.size(); ++i) m_GainOffsetBars[i].BindValue(kGainOffsetBars[i].byteField(m_Scanner));
  for (size_t i = 0; i < kLedBars.size(); ++i) m_LedBars[i].BindValue(kLedBars[i].levelField(m_Scanner));
}

void CMoniSnsDlg::UpdateShadingAvailability() {
  // The answer holds only for the setting at this moment, so Work asks again whenever it changes
  // the resolution, samples or side code.
  m_ShadingAvailable = ShadingFits(m_Scanner.m_BlackCopy, m_Scanner.m_WhiteGainTable, m_Scanner) ? 1 : 0;
}

bool CMoniSnsDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  // One choice may raise both notifications; OnSelection only rereads the list, so handling it
  // twice changes nothing.
  if ((id == kResolution || id == kColour) && (notifyCode == ui::CBN_SELCHANGE || notifyCode == ui::CBN_SELENDOK)) {
    OnSelection(id);
    return true;
  }
  // Clicks on the graph pass this test too, as STN_CLICKED and BN_CLICKED have the same value.
  if (notifyCode != ui::BN_CLICKED) return CToolDialog::OnCommand(id, notifyCode, control);
  switch (id) {
    case kMonitor:
      if (IsDlgButtonChecked(kMonitor)) {
        StartMonitor();
      } else {
        StopMonitor();
      }
      return true;
    case kWithShading: OnShading(); return true;
    case kBlack: m_SideCode = IsDlgButtonChecked(kBlack) ? kSideBlack : kSideBothSides; return true;
    case kFeed: Feed(); return true;
    case kPaperOut: PaperOut(); return true;
    case kSaveToFlash: SaveToFlash(); return true;
    case kSaveToFile: SaveToFile(); return true;
    case kSetLed: SetLed(); return true;
    case kGetLed: GetLed(); return true;
    case kSaveLed: SaveLed(); return true;
    case kReadLed: ReadLed(); return true;
    case kGetLedQuality:
    case kGraph: return true;  // nothing to do
    default: return CToolDialog::OnCommand(id, notifyCode, control);
  }
}

// Only remembers the choice. The scanner's setting follows in Work before its next scan, so a
// change made while the monitor is off waits until it is started.
void CMoniSnsDlg::OnSelection(int id) {
  const ui::HWND combo = GetDlgItem(id);
  const auto index = ui::SendMessageA(combo, ui::CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL answers with a negative value when nothing is selected; the previous choice then
  // stays.
  if (index < 0) return;
  if (id == kResolution) {
    m_Resolution = static_cast<uint16_t>(ui::SendMessageA(combo, ui::CB_GETITEMDATA, static_cast<platform::WPARAM>(index), 0));
  } else {
    // Relies on "Color" having been added first: index 0 means three samples, index 1 means one.
    m_Samples = index == 0 ? 3 : 1;
  }
}

void CMoniSnsDlg::OnShading() {
  if (IsDlgButtonChecked(kWithShading) && !ShadingAvailable()) {
    ShowMessage(kNoShadingData, kShadingCaption);
    CheckDlgButton(kWithShading, false);
  }
  // Read again because the tick may just have been taken back above.
  const bool on = IsDlgButtonChecked(kWithShading);
  m_ShadingOn = on ? 1 : 0;
  // The shading tables fit one particular setting, so resolution and colour are locked for as long
  // as shading is on.
  EnableDlgItem(kResolution, !on);
  EnableDlgItem(kColour, !on);
}

bool CMoniSnsDlg::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                            ui::INT_PTR& result) {
  if (message == platform::WM_TIMER && wParam == kDisplayTimer) {
    OnDisplay();
    result = 0;
    return true;
  }
  if (message == ui::WM_HSCROLL) {
    // WM_HSCROLL carries the bar's handle in lParam, the scroll code in the low word and the thumb
    // position in the high word, which is taken as a signed 16-bit number.
    OnScroll(reinterpret_cast<ui::HWND>(lParam), ui::LOWORD(wParam), static_cast<int16_t>(ui::HIWORD(wParam)));
    result = 0;
    return true;
  }
  return false;
}

void CMoniSnsDlg::OnScroll(ui::HWND bar, int code, int thumb) {
  // A null handle means the message came from a window's own scroll bar, not from a control.
  if (bar == nullptr) return;
  const int position = ScrollBarStep(code, thumb, bar);
  // The bars write into the setting the worker scans with, so a move waits until the running scan
  // is over.
  std::lock_guard lock(m_Lock);
  for (CGainOffsetScarollBar& b : m_GainOffsetBars) {
    if (b.m_hWnd == bar) b.StoreValue(position);
  }
  for (CLEDScrollBar& b : m_LedBars) {
    if (b.m_hWnd == bar) b.StoreValue(position);
  }
}

// ---- The worker and the display ---------------------------------------------------------------

void CMoniSnsDlg::StartMonitor() {
  // The thread stays joinable until StopMonitor joins it, so a second start does nothing.
  if (m_Worker.joinable()) return;
  // Both are cleared before the thread exists: a leftover stop would end it at once, and a
  // leftover count would let OnDisplay show the old buffer as a new line.
  m_Stop = 0;
  m_ScansReady = 0;
  m_Worker = std::thread(&CMoniSnsDlg::Work, this);
  if (m_hWnd != nullptr) ui::SetTimer(m_hWnd, kDisplayTimer, kDisplayMs, nullptr);
}

// Can be called with no worker running, and more than once. Never call it while holding m_Lock:
// the worker may be waiting for that lock, and the join would then never return.
void CMoniSnsDlg::StopMonitor() {
  if (m_Worker.joinable()) {
    m_Stop = 1;
    // The flag is set before the wake, because a worker blocked in Wait looks at it only after
    // waking. The join then lasts until a scan in progress has finished.
    m_Wake.Set();
    m_Worker.join();
  }
  if (m_hWnd != nullptr) ui::KillTimer(m_hWnd, kDisplayTimer);
  m_Wake.Reset();
  m_Stop = 0;
}

void CMoniSnsDlg::Work() {
  // The worker wakes itself for the first scan; OnDisplay wakes it only after a scan has been
  // counted, so without this neither side would begin.
  m_Wake.Set();
  {
    std::lock_guard lock(m_Lock);
    m_Scanner.sideCode = m_SideCode;
  }
  for (;;) {
    m_Wake.Wait();
    // Tested after the wake and before the lock, so that a wake meant as a stop does not start
    // another scan.
    if (m_Stop.load() != 0) return;
    std::lock_guard lock(m_Lock);
    try {
      // Choices are taken over between scans and under the lock, so a scan does not change
      // resolution halfway. This also puts back the side code after SaveToFile has set its own.
      if (m_Resolution != m_Scanner.xResolution || m_Samples != m_Scanner.samplesPerPixel ||
          m_SideCode != m_Scanner.sideCode) {
        m_Scanner.xResolution = m_Resolution;
        m_Scanner.samplesPerPixel = m_Samples;
        m_Scanner.sideCode = m_SideCode;
        UpdateShadingAvailability();
      }
      m_Scanner.ScanPlainToSumBuf(m_ScanBuf);
    } catch (const CCmdError&) {
      // An empty buffer tells OnDisplay that there is nothing to draw.
      m_ScanBuf.SetSize(0);
    } catch (const std::exception& error) {
      // A setting without the device's limits (a device in boot mode), or a reply the capture
      // cannot use: nothing scanned, and the monitor goes on.
      WriteToolLog("Sensor monitor: %s\n", error.what());
      m_ScanBuf.SetSize(0);
    }
    // Failed scans count as well: OnDisplay sets m_Wake only when it finds a count, so leaving one
    // out would stall the monitor at the first device error.
    ++m_ScansReady;
  }
}

// Runs on the window's timer and returns at once when no new scan has been counted. Only the
// copying is done under the lock; shading and drawing work on m_Shown, so the worker can scan
// meanwhile.
void CMoniSnsDlg::OnDisplay() {
  if (m_ScansReady.load() == 0) return;
  --m_ScansReady;
  bool colour = false;
  size_t elements = 0;
  {
    std::lock_guard lock(m_Lock);
    m_Shown.Copy(m_ScanBuf);
    // Read under the same lock as the copy, because the worker may switch to a new setting as soon
    // as it is released.
    colour = m_Scanner.samplesPerPixel == 3;
    elements = LineElements(m_Scanner);
  }
  // Set only after the line is copied, since the next scan refills m_ScanBuf.
  m_Wake.Set();
  if (ShadingAvailable() && m_ShadingOn.load() != 0) {
    ApplyShading(m_Shown, m_Scanner.m_BlackCopy, m_Scanner.m_WhiteGainTable, elements);
  }
  // After a failed scan no curve is drawn, but the level texts below are still written, from the
  // empty line.
  if (m_Shown.GetSize() != 0) {
    if (colour) {
      m_Shown.SplitPlanar3(m_Planes[0], m_Planes[1], m_Planes[2]);
      m_Graph.DrawCurves3(m_Planes[0], m_Planes[1], m_Planes[2], CSumBuf::kShrinkMin);
    } else {
      m_Graph.DrawCurve(m_Shown, CSumBuf::kShrinkMin);
    }
  }
  const SideTexts texts = FormatLineLevels(m_Shown, colour);
  SetDlgItemText(kFrontLevels, texts.front);
  SetDlgItemText(kBackLevels, texts.back);
}

// Stops the worker while the window is still there, so the timer can be removed with it.
void CMoniSnsDlg::OnDestroy() { StopMonitor(); }

// ---- Buttons ------------------------------------------------------------------------------------

void CMoniSnsDlg::ShowMessage(const std::string& text, const char* caption) const {
  ui::MessageBoxA(m_hWnd, text.c_str(), caption, ui::MB_OK);
}

// Copies the current gains, offsets and LED levels into the gray slots, then has the scanner write
// them. The slots keep the new values even when the command fails and the message appears.
void CMoniSnsDlg::SaveToFlash() {
  std::lock_guard lock(m_Lock);
  m_Scanner.gain[kGroupGray] = m_Scanner.setGain();
  m_Scanner.offset[kGroupGray] = m_Scanner.setOffset();
  m_Scanner.led[kLedGray] = m_Scanner.led[kLedCurrent];
  try {
    m_Scanner.WriteLightAdjMode();
  } catch (const CCmdError& error) {
    ShowMessage(error.GetErrorText(), CBriskoToolApp::kAppName);
  }
}

// Changes memory only and sends nothing to the device. The constructor starts from the adjusted
// LED slot, so levels set here are the ones the next dialog on this scanner opens with.
void CMoniSnsDlg::SetLed() {
  std::lock_guard lock(m_Lock);
  m_Scanner.gain[kGroupAdjusted] = m_Scanner.setGain();
  m_Scanner.offset[kGroupAdjusted] = m_Scanner.setOffset();
  m_Scanner.led[kLedAdjusted] = m_Scanner.led[kLedCurrent];
}

// The reverse of working with the bars: the device's adjustment data replaces the setting's. On a
// device error it returns before the bars are bound again and shows no message.
void CMoniSnsDlg::GetLed() {
  std::lock_guard lock(m_Lock);
  try {
    m_Scanner.ReadAdjustData(static_cast<CSetting*>(&m_Scanner));
  } catch (const CCmdError&) {
    return;
  }
  BindBars();
}

void CMoniSnsDlg::SaveLed() {
  const std::filesystem::path path = LedAdjustmentPath();
  int error = 0;
  {
    // Held just for the write, so the worker is not kept waiting while an error message is open.
    std::lock_guard lock(m_Lock);
    error = WriteLedAdjustmentFile(path, m_Scanner);
  }
  if (error != 0) {
    ShowMessage("Cannot write " + path.string() + ": " + std::strerror(error), CBriskoToolApp::kAppName);
  }
}

void CMoniSnsDlg::ReadLed() {
  // One lock spans the read, the rebinding and the sending, so no scan runs between the file's
  // values arriving and the device getting them.
  std::lock_guard lock(m_Lock);
  std::string problem;
  switch (ReadLedAdjustmentFile(LedAdjustmentPath(), m_Scanner, &problem)) {
    case LedFileResult::Missing: return;
    case LedFileResult::Refused:
      WriteToolLog("%s refused: %s\n", kLedAdjustmentFileName, problem.c_str());
      ShowMessage(std::string(kLedAdjustmentFileName) + " was not read: " + problem, CBriskoToolApp::kAppName);
      return;
    case LedFileResult::Read: break;
  }
  // Before the device write, so the bars take up the file's values even if the command then fails.
  BindBars();
  try {
    m_Scanner.WriteAdjustData(static_cast<const CSetting*>(&m_Scanner));
  } catch (const CCmdError&) {
  }
}

// Scans a line of its own instead of saving the one on display, so the file holds the values
// without shading. The scan comes before the file dialog, outside of which the lock is already
// released; cancelling discards the line.
void CMoniSnsDlg::SaveToFile() {
  CSumBuf line;
  {
    std::lock_guard lock(m_Lock);
    m_Scanner.sideCode = kSideBothSides;
    try {
      m_Scanner.ScanPlainToSumBuf(line);
    } catch (const CCmdError&) {
      return;
    } catch (const std::exception& error) {
      WriteToolLog("Sensor monitor: %s\n", error.what());
      return;
    }
  }
  ui::FileDialogRequest request;
  request.owner = m_hWnd;
  request.defaultExt = "txt";
  request.filters = BarredFileFilters(kLineFilter);
  const ui::FileDialogResult chosen = ui::GetSaveFileNameA(request);
  if (!chosen || chosen.paths.empty()) return;
  const std::filesystem::path path = chosen.paths.front();
  // The chosen file name alone, without its folder, decides whether the planes are interleaved
  // before saving.
  if (IsColourReferenceName(path.filename().string())) InterleavePlanesReversed(line);
  if (!line.SaveText(path)) ShowMessage("Cannot write " + path.string() + ".", CBriskoToolApp::kAppName);
}

void CMoniSnsDlg::Feed() {
  // Paper movement shares the scanner with the worker, so it waits for a running scan. A command
  // error is dropped without a message, here and in PaperOut.
  std::lock_guard lock(m_Lock);
  try {
    m_Scanner.FeedPaper();
  } catch (const CCmdError&) {
  }
}

void CMoniSnsDlg::PaperOut() {
  std::lock_guard lock(m_Lock);
  try {
    m_Scanner.PaperOut();
  } catch (const CCmdError&) {
  }
}

}  // namespace brisko
