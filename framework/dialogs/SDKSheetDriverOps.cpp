// The driver's part in property sheets and help: the framework's answers to the sheet's buttons,
// the panels a driver adds, and the help topics it shows.
#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKHelpC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "platform/text/NoCase.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"

using platform::ui::HWND;

namespace {

std::vector<std::string> SplitPanelSpec(const char* spec) {
  std::vector<std::string> fields;
  std::string field;
  for (const char* p = spec; *p; ++p) {
    if (*p == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += *p;
    }
  }
  fields.push_back(field);
  return fields;
}

}  // namespace

void SDKDriverBaseC::DisableSheetDefault() {
  SDKClearSheetPageReady();
}

int32_t SDKDriverBaseC::AddPanel(const char* dialog, int32_t position, const char* caption) {
  if (!IsDeviceOpen() || !dialog) return 0;
  // A panel without a dialog, or one more than its side has room for, would never show.
  if (!*dialog) IsisThrow(ZIZ_ERR_SOFTWARE);
  const int32_t id = SDKPanelList::Instance().Add(dialog, position, caption ? caption : "", "");
  if (id == 0) IsisThrow(ZIZ_ERR_SOFTWARE);
  return id;
}

int32_t SDKDriverBaseC::AddPanelSpec(const char* spec) {
  if (!IsDeviceOpen() || !spec) return 0;
  const std::vector<std::string> fields = SplitPanelSpec(spec);
  if (fields.size() < 3 || fields[2].empty()) IsisThrow(ZIZ_ERR_SOFTWARE);
  int32_t position = 0;  // another word is the top
  if (platform::text::EqualsNoCase(fields[1], "left")) position = 1;
  if (platform::text::EqualsNoCase(fields[1], "right")) position = 2;
  if (platform::text::EqualsNoCase(fields[1], "bottom")) position = 3;
  const int32_t id =
      SDKPanelList::Instance().Add(fields[2], position, fields.size() > 3 ? fields[3] : "", fields[0]);
  if (id == 0) IsisThrow(ZIZ_ERR_SOFTWARE);
  return id;
}

int32_t SDKDriverBaseC::ResetToDefaults(HWND, const char*) {
  // Twice: a default that depends on another tag's value sees that value's default the second time.
  SetTagDefault(0);
  SetTagDefault(0);
  UpdateDialogs(1);
  return 0;
}

int32_t SDKDriverBaseC::OnSheetCopy(HWND, const char*) { return 0; }

int32_t SDKDriverBaseC::OnSheetDestroy() { return 0; }

const int32_t* SDKDriverBaseC::GetSheetButtons() {
  const uint32_t options = GetDialogFlags();
  std::vector<int32_t> ids;
  if (!(options & kSDKSheetNoDefault)) ids.push_back(kSDKSheetDefaultId);
  if (options & kSDKSheetCopy) ids.push_back(kSDKSheetCopyId);
  ids.push_back(kSDKSheetDividerId);
  ids.push_back(platform::ui::IDOK);
  ids.push_back(platform::ui::IDCANCEL);
  SDKHelpC& help = GetHelp();
  if (help.IsHelpAvailable() && (options & kSDKSheetHelp) && (help.GetFlags() & SDKHelpC::kHelpHtml)) {
    ids.push_back(platform::ui::IDHELP);
  }
  if (options & kSDKSheetApply) ids.push_back(kSDKSheetApplyId);
  ids.push_back(0);
  std::copy(ids.begin(), ids.end(), m_SheetButtons);
  return m_SheetButtons;
}

int32_t SDKDriverBaseC::ShowHelp(HWND window, const char* topic) {
  SDKHelpC& help = GetHelp();
  if (!help.IsHelpAvailable() || !(help.GetFlags() & SDKHelpC::kHelpHtml) || !topic) return 0;
  char text[1200];
  std::snprintf(text, sizeof text, "%s::/%s.htm", help.GetHelpFile().c_str(), topic);
  HWND owner = window ? platform::ui::GetParent(platform::ui::GetParent(window)) : nullptr;
  if (!owner) owner = platform::ui::GetDesktopWindow();
  help.ShowHelpFile(owner, text, 0, 0);
  return 0;
}

SDKHelpC& SDKDriverBaseC::GetHelp() {
  // Made once the help settings are read, and again when a new start reads others.
  if (!m_Help || m_Help->SetupFlags() != m_HelpFlags || m_Help->SetupOverride() != m_HelpFile) {
    auto help = std::make_shared<SDKHelpC>(m_HelpFlags, m_HelpFile);
    help->SetFlags(static_cast<uint32_t>(m_HelpFlags));
    help->Enable(static_cast<uint8_t>(m_HelpFlags & SDKHelpC::kHelpEnabled));
    help->FindHelpFile(SDKGetModuleName().c_str(), m_HelpFile.c_str());
    m_Help = std::move(help);
  }
  return *m_Help;
}
