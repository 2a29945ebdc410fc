/*
 * Lets the user choose colour, resolution, side and shading option, and starts sensor adjustments
 * and test scans with them. ExchangeData copies the controls into members, and ApplySettings
 * carries these on into the scanner's setting. Adjustments and the first test scan run as static
 * work functions inside a modal progress dialog, with this dialog as their argument; what they
 * need is put into members beforehand. The second test scan instead packs its choices into a job
 * for the scanning dialog.
 */
#include "svctool/monitor/DalvoSettingDlg.h"

#include <array>

#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Static.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandTable.h"
#include "svctool/common/FileFilters.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/memory/MemoryUi.h"
#include "svctool/scan/ScanningDlg.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "svctool/ui/ToolModule.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// The index in the resolution list is the index here, so the list has to be filled in this order.
constexpr std::array<uint16_t, 4> kResolutions = {100, 200, 300, 600};
// Used by ApplySettings when the list has no valid selection; OnTestScan2 refuses to scan in that
// case.
constexpr uint16_t kNoResolutionChosen = 600;
constexpr const char* kDuplexText = "Duplex";
constexpr int32_t kCompositionGray = 2;
constexpr int32_t kCompositionColour = 5;

// The shading options in the order their codes are looked for.
struct ShadingOption {
  int id;
  int32_t code;
};
constexpr ShadingOption kShadingOptions[] = {
    {CDalvoSettingDlg::kScanWithShading, kWhiteBlackThenScan},
    {CDalvoSettingDlg::kOnlyShadingData, kShadingSheetFiles},
    {CDalvoSettingDlg::kNoOption, kTestScanOnly},
    {CDalvoSettingDlg::kHsotCorrection, kShadingSheetThenScan},
    {CDalvoSettingDlg::kTencho, kFixedValuesThenScan},
};

// The buttons that run one of the scanner's adjustments or checks in the progress dialog.
struct AdjustmentButton {
  int id;
  bool applyFirst;  // the dialog's choices into the setting before the step
  void (CScanner::*step)();
};
// The connect check is the one entry that leaves the scanner's setting untouched; the others first
// write the dialog's choices into it.
constexpr AdjustmentButton kAdjustmentButtons[] = {
    {CDalvoSettingDlg::kAllAdjust, true, &CScanner::SensorAdjustment},
    {CDalvoSettingDlg::kLightAdjustment, true, &CScanner::LEDAdjustment},
    {CDalvoSettingDlg::kAnaproAdjustment, true, &CScanner::AnaproAdjustment},
    {CDalvoSettingDlg::kShadingAdjust, true, &CScanner::BitAdjustment},
    {CDalvoSettingDlg::kConnectCheck, false, &CScanner::SensorConnectCheck},
};

// 298 x 267 dialog units.
ui::DialogTemplate SettingTemplate() {
  using D = CDalvoSettingDlg;
  const platform::DWORD push = ui::WS_TABSTOP | ui::BS_PUSHBUTTON;
  const platform::DWORD radio = ui::BS_AUTORADIOBUTTON | ui::WS_TABSTOP;
  // CBS_SORT orders only strings added with CB_ADDSTRING. The side list is filled that way, so
  // "Duplex" gets index 0 and "Simplex" index 1, although they are added the other way round.
  const platform::DWORD list = platform::DWORD{ui::CBS_DROPDOWNLIST} | ui::CBS_SORT | ui::WS_VSCROLL | ui::WS_TABSTOP;
  std::vector<ui::DialogItem> items = {
      ToolItem("BUTTON", "&Color", ui::IDC_STATIC, 7, 7, 90, 42, ui::BS_GROUPBOX),
      ToolItem("BUTTON", "C&olor", D::kColour, 15, 20, 70, 10, radio | ui::WS_GROUP),
      ToolItem("BUTTON", "Gra&y", D::kGray, 15, 33, 70, 10, radio),
      // Each frame ends the group before it, so that the arrow keys stay among its radio buttons.
      ToolItem("BUTTON", "Resolution", ui::IDC_STATIC, 101, 7, 94, 42, ui::BS_GROUPBOX | ui::WS_GROUP),
      ToolItem("COMBOBOX", "", D::kResolutionList, 108, 21, 80, 60, list),
      ToolItem("BUTTON", "Scanning Side", ui::IDC_STATIC, 199, 7, 92, 42, ui::BS_GROUPBOX),
      ToolItem("COMBOBOX", "", D::kSideList, 206, 21, 80, 60, list),
      ToolItem("BUTTON", "&All Adjust...", D::kAllAdjust, 7, 58, 90, 14, push),
      ToolItem("BUTTON", "&Shading Adjust...", D::kShadingAdjust, 7, 76, 90, 14, push),
      ToolItem("BUTTON", "Light Adj&ustment...", D::kLightAdjustment, 7, 94, 90, 14, push),
      ToolItem("BUTTON", "Anapro Adjustment", D::kAnaproAdjustment, 7, 112, 90, 14, push),
      ToolItem("BUTTON", "&Connect Check", D::kConnectCheck, 7, 130, 90, 14, push),
      ToolItem("BUTTON", "&Test Scan", D::kTestScan, 103, 58, 90, 14, push),
      ToolItem("BUTTON", "TestScan2", D::kTestScan2, 103, 76, 90, 14, push),
      ToolItem("STATIC", "Scan by 8bits", ui::IDC_STATIC, 199, 79, 80, 8, ui::SS_LEFT),
      ToolItem("BUTTON", "&Anapro", D::kAnapro, 103, 94, 90, 14, push | ui::WS_DISABLED),
      ToolItem("BUTTON", "shading option", ui::IDC_STATIC, 7, 153, 284, 58, ui::BS_GROUPBOX | ui::WS_GROUP),
      ToolItem("BUTTON", "no option", D::kNoOption, 15, 166, 120, 10, radio | ui::WS_GROUP),
      ToolItem("BUTTON", "scan with shading", D::kScanWithShading, 15, 180, 120, 10, radio),
      ToolItem("BUTTON", "only get shading data", D::kOnlyShadingData, 15, 194, 120, 10, radio),
      ToolItem("BUTTON", "HSOT Correction", D::kHsotCorrection, 150, 166, 120, 10, radio),
      ToolItem("BUTTON", "Tencho", D::kTencho, 150, 180, 120, 10, radio),
      ToolItem("BUTTON", "OK", ui::IDOK, 184, 246, 50, 14, push | ui::BS_DEFPUSHBUTTON | ui::WS_GROUP),
      ToolItem("BUTTON", "Cancel", ui::IDCANCEL, 241, 246, 50, 14, push),
  };
  return ToolDialogTemplate("Dalvo Setting", 298, 267, kToolDialogStyle, std::move(items));
}

int SelectedIndex(ui::HWND combo) { return static_cast<int>(ui::SendMessageA(combo, ui::CB_GETCURSEL, 0, 0)); }

// Returns an empty string for no selection (-1) or an index the list does not have.
std::string ItemText(ui::HWND combo, int index) {
  if (index < 0) return {};
  const auto length = ui::SendMessageA(combo, ui::CB_GETLBTEXTLEN, static_cast<platform::WPARAM>(index), 0);
  if (length < 0) return {};
  // The reported length leaves out the terminating null that CB_GETLBTEXT writes. "Duplex" reports
  // 6, needs a buffer of 7 and is cut back to 6 afterwards.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  ui::SendMessageA(combo, ui::CB_GETLBTEXT, static_cast<platform::WPARAM>(index), reinterpret_cast<platform::LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

CDalvoSettingDlg::CDalvoSettingDlg(ui::HWND owner, CScanner& scanner) : CToolDialog(kTemplate, owner), m_Scanner(scanner) {
  AddToolDialog(kTemplate, SettingTemplate());
}

bool CDalvoSettingDlg::OnInitDialog() {
  // Any composition other than colour is shown as gray.
  ui::CheckRadioButton(m_hWnd, kColour, kGray, m_Scanner.composition == kCompositionColour ? kColour : kGray);

  const ui::HWND resolutions = GetDlgItem(kResolutionList);
  for (size_t i = 0; i < kResolutions.size(); ++i) {
    const std::string text = std::to_string(kResolutions[i]);
    // CB_INSERTSTRING puts the text at the given index even in a sorted list, which keeps the list
    // in step with kResolutions.
    ui::SendMessageA(resolutions, ui::CB_INSERTSTRING, i, reinterpret_cast<platform::LPARAM>(text.c_str()));
  }
  // A resolution that is not in the table falls back to the first entry: 300 selects index 2,
  // while 240 selects index 0 and shows 100.
  int resolution = 0;
  for (size_t i = 1; i < kResolutions.size(); ++i) {
    if (m_Scanner.xResolution == kResolutions[i]) resolution = static_cast<int>(i);
  }
  ui::SendMessageA(resolutions, ui::CB_SETCURSEL, static_cast<platform::WPARAM>(resolution), 0);

  const ui::HWND sides = GetDlgItem(kSideList);
  ui::SendMessageA(sides, ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>("Simplex"));
  ui::SendMessageA(sides, ui::CB_ADDSTRING, 0, reinterpret_cast<platform::LPARAM>(kDuplexText));
  const bool feeder = m_Scanner.sourceType == kSourceFeeder;
  // Duplex needs the feeder. With another source the scanner's own value is reset as the dialog
  // opens, not just the display, and the list is disabled below.
  if (!feeder) m_Scanner.duplex = 0;
  // Looked up by text, since sorting decides the index; -1 makes the search cover the whole list.
  const auto shown = ui::SendMessageA(sides, ui::CB_FINDSTRINGEXACT, static_cast<platform::WPARAM>(-1),
                                      reinterpret_cast<platform::LPARAM>(m_Scanner.duplex != 0 ? kDuplexText : "Simplex"));
  ui::SendMessageA(sides, ui::CB_SETCURSEL, static_cast<platform::WPARAM>(shown), 0);
  EnableDlgItem(kSideList, feeder);

  // Runs after the selections are made, so that the members match what the dialog shows from the
  // start.
  ExchangeData();
  CheckDlgButton(kNoOption, true);
  return true;
}

// m_ColourChoice is 0 for colour and 1 for gray. The two indices are -1 when nothing is selected.
void CDalvoSettingDlg::ExchangeData() {
  m_ColourChoice = IsDlgButtonChecked(kGray) ? 1 : 0;
  m_ResolutionIndex = SelectedIndex(GetDlgItem(kResolutionList));
  m_SideIndex = SelectedIndex(GetDlgItem(kSideList));
}

// Writes straight into the scanner's setting and keeps no copy of the old values, so choices
// applied for an adjustment remain there afterwards.
void CDalvoSettingDlg::ApplySettings() {
  ExchangeData();
  m_Scanner.sourceType = kSourceFeeder;
  m_Scanner.dropoutFront = 0;
  m_Scanner.emphasisFront = 0;
  m_Scanner.thirdColourFront = 0;
  // Composition and samples per pixel have to change together: colour is 5 with 3 samples, gray is
  // 2 with 1.
  if (m_ColourChoice == 0) {
    m_Scanner.composition = kCompositionColour;
    m_Scanner.samplesPerPixel = 3;
  } else {
    m_Scanner.composition = kCompositionGray;
    m_Scanner.samplesPerPixel = 1;
  }
  m_Scanner.xResolution = m_ResolutionIndex >= 0 && m_ResolutionIndex < static_cast<int>(kResolutions.size())
                              ? kResolutions[static_cast<size_t>(m_ResolutionIndex)]
                              : kNoResolutionChosen;
  // Compares the text, so the sorted order of the list does not matter. With no selection the text
  // is empty and the result is simplex.
  m_Scanner.duplex = ItemText(GetDlgItem(kSideList), m_SideIndex) == kDuplexText ? 1 : 0;
}

bool CDalvoSettingDlg::OnCommand(int id, int notifyCode, ui::HWND control) {
  if (id == kResolutionList && notifyCode == ui::CBN_SELENDOK) {
    ExchangeData();
    return true;
  }
  if (notifyCode != ui::BN_CLICKED) return CToolDialog::OnCommand(id, notifyCode, control);
  // Table buttons are tried first; the switch below takes the three with handlers of their own.
  for (const AdjustmentButton& button : kAdjustmentButtons) {
    if (button.id == id) {
      RunAdjustment(id, button.applyFirst, button.step);
      return true;
    }
  }
  switch (id) {
    case kTestScan: OnTestScan(); return true;
    case kTestScan2: OnTestScan2(); return true;
    case kAnapro: OnAnapro(); return true;
    default: return CToolDialog::OnCommand(id, notifyCode, control);
  }
}

void CDalvoSettingDlg::RunAdjustment(int id, bool applyFirst, void (CScanner::*step)()) {
  if (!MayRunHere(m_hWnd, kDalvoSettingDialog, static_cast<uint16_t>(id))) return;
  if (applyFirst) ApplySettings();
  // AdjustmentWork receives only the dialog pointer, so the step has to be stored before DoModal
  // starts the work.
  m_Step = step;
  // Its result does not matter here: a device error was shown by the progress dialog.
  CAdjustmentDlg progress(m_hWnd, m_Scanner);
  progress.m_pfnWork = &CDalvoSettingDlg::AdjustmentWork;
  progress.m_pWorkArg = this;
  progress.DoModal();
}

// Static because the progress dialog takes a plain function and a void pointer. A device error is
// not caught here, so it travels on to the progress dialog, which shows it.
int32_t CDalvoSettingDlg::AdjustmentWork(void* dialog) {
  CDalvoSettingDlg& self = *static_cast<CDalvoSettingDlg*>(dialog);
  (self.m_Scanner.*self.m_Step)();
  return 1;
}

void CDalvoSettingDlg::OnAnapro() {
  if (!MayRunHere(m_hWnd, kDalvoSettingDialog, kAnapro)) return;
  ApplySettings();
  try {
    m_Scanner.DumpAnapro();
  } catch (const CCmdError& error) {
    // A failed dump goes only to the tool log; no message appears.
    WriteToolLog("%s\n", error.GetErrorText().c_str());
  }
}

void CDalvoSettingDlg::OnOK() {
  ApplySettings();
  EndDialog(ui::IDOK);
}

void CDalvoSettingDlg::ShowMessage(const std::string& text) const {
  ui::MessageBoxA(m_hWnd, text.c_str(), CBriskoToolApp::kAppName, ui::MB_OK);
}

// Both test scans share one profile entry, so each offers the file last chosen in either. An empty
// path means the user cancelled, and the remembered name then stays as it was.
std::filesystem::path CDalvoSettingDlg::ChooseFile(const char* extension, const char* filter) {
  const std::string remembered = GetProfileArchiveString(m_File, "", kFileEntry, "");
  ui::FileDialogRequest request;
  request.owner = m_hWnd;
  request.defaultExt = extension;
  request.fileName = remembered;
  request.filters = BarredFileFilters(GetLocString(filter));
  const ui::FileDialogResult chosen = ui::GetSaveFileNameA(request);
  if (!chosen || chosen.paths.empty()) return {};
  m_File.SetValue(chosen.paths.front());
  // Failing to remember the name does not stop the scan: the chosen path is returned all the same.
  if (!WriteProfileArchiveString(m_File)) WriteToolLog("\"%s\" was not stored in the profile.\n", kFileEntry);
  return chosen.paths.front();
}

void CDalvoSettingDlg::OnTestScan() {
  if (!MayRunHere(m_hWnd, kDalvoSettingDialog, kTestScan)) return;
  ApplySettings();
  // Checked after ApplySettings, so the choices are already in the scanner's setting even when the
  // scan is refused.
  if (m_Scanner.duplex != 0) {
    ShowMessage("Duplex is not support");
    return;
  }
  const std::filesystem::path path = ChooseFile("tif", "Tiff File(*.TIF)|*.tif|All Files(*.*)|*.*||");
  if (path.empty()) return;
  m_CapturePath = path;
  // Emptied before the run, so that a message found after DoModal belongs to this capture.
  m_CaptureError.clear();
  CAdjustmentDlg progress(m_hWnd, m_Scanner);
  progress.m_pfnWork = &CDalvoSettingDlg::CaptureWork;
  progress.m_pWorkArg = this;
  progress.DoModal();
  if (!m_CaptureError.empty()) {
    ShowMessage(m_CaptureError);
    m_CaptureError.clear();
  }
}

int32_t CDalvoSettingDlg::CaptureWork(void* dialog) {
  CDalvoSettingDlg& self = *static_cast<CDalvoSettingDlg*>(dialog);
  // The capture's error is this dialog's to show, after the progress dialog has gone.
  try {
    self.m_Scanner.CaptureAdjustImage(self.m_CapturePath);
  } catch (const CCmdError& error) {
    self.m_CaptureError = error.GetErrorText();
  }
  return 0;
}

// The options form one radio group, so at most one is checked. With none checked the result is the
// same as for "no option".
int32_t CDalvoSettingDlg::ShadingCode() const {
  for (const ShadingOption& option : kShadingOptions) {
    if (IsDlgButtonChecked(option.id)) return option.code;
  }
  return kTestScanOnly;
}

void CDalvoSettingDlg::OnTestScan2() {
  if (!MayRunHere(m_hWnd, kDalvoSettingDialog, kTestScan2)) return;
  m_Scanner.autoSize = 1;
  // Only reads the controls. Resolution, side and colour go to the scanning dialog as arguments,
  // not through ApplySettings.
  ExchangeData();
  const std::filesystem::path path = ChooseFile("bmp", "Bmp File(*.bmp)|*.bmp|All Files(*.*)|*.*||");
  if (path.empty()) return;
  TestScanJob job;
  job.mode = ShadingCode();
  // The reference files go beside the chosen bitmap.
  job.folder = path.parent_path();
  // For scans/a.bmp the folder is scans and the bitmap is the full path.
  job.bitmap = path;
  int32_t side = 0;
  // The numbering follows the sorted list and runs opposite to m_Scanner.duplex: side 0 means
  // duplex here, while there 0 means simplex.
  switch (m_SideIndex) {
    case -1: ShowMessage("select side"); return;
    case 0: side = 0; break;  // "Duplex"
    case 1: side = 1; break;  // "Simplex"
    default: ShowMessage("invalid side"); return;
  }
  // Both checks have to precede the array access below, which converts the index to an unsigned
  // type.
  if (m_ResolutionIndex < 0) {
    ShowMessage("select resolution");
    return;
  }
  if (m_ResolutionIndex >= static_cast<int>(kResolutions.size())) {
    ShowMessage("invalid resolution");
    return;
  }
  RunScanningDialog(m_hWnd, m_Scanner, job, kResolutions[static_cast<size_t>(m_ResolutionIndex)], side, m_ColourChoice);
}

}  // namespace brisko
