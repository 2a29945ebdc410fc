// The about box's start: the notice, what the scanner says of itself (or that it is simulated),
// the certification line and the service pack the install's version file names.
#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/core/MakerFolder.h"
#include "driver/core/OxaDriverC.h"
#include "driver/dialogs/DriverResources.h"
#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/process/HostProgram.h"
#include "platform/profile/Profile.h"
#include "platform/text/NoCase.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr uint32_t kDriverNameText = 129;
constexpr uint16_t kNoHostValue = 32767;
constexpr uint16_t kNoHostValueEither = 32766;

void SetText(HWND dialog, int id, const std::string& text) {
  // A dialog template without this control is tolerated: the text is then dropped.
  if (HWND control = GetDlgItem(dialog, id)) SetWindowTextA(control, text.c_str());
}

std::string Translated(OxaDriverC& driver, const char* text) { return SDKTranslateText(&driver, text); }

std::string NoticeText(OxaDriverC& driver) {
  std::string notice = "Portions of this software are based in part on the work of the Independent JPEG Group.\r\n\r\n";
  notice += Translated(driver, "The scanner driver kit is the work of Drelvik.");
  notice += "\r\n";
  notice += Translated(driver, "All rights reserved.");
  return notice;
}

// Each text starts as "Unknown" and is replaced only when a value is obtained, so an empty
// revision or a GetServiceData that answers false leaves that word in the dialog. The product is
// the exception for a driver not started: it becomes the module name.
void ShowDeviceTexts(OxaDriverC& driver, HWND dialog) {
  std::string product = "Unknown", revision = "Unknown", count = "Unknown";
  const bool simulated = driver.StiDevice().IsSimulated();
  IsisGuard([&] {
    if (driver.IsDriverStarted()) {
      char vendorText[64] = {}, productText[64] = {}, revisionText[64] = {};
      driver.GetInquiryStrings(vendorText, sizeof vendorText, productText, sizeof productText, revisionText,
                               sizeof revisionText);
      if (simulated) {
        const char* name = M470StringResource(kDriverNameText);
        // Keep the fallback inside the call: a string returned by value lives only until this
        // statement ends, so its c_str() pointer must not be stored for later use.
        product = Translated(driver, name ? name : SDKGetModuleName().c_str());
      } else {
        product = std::string(vendorText) + " " + productText;
      }
      if (revisionText[0]) revision = revisionText;
    } else {
      product = SDKGetModuleName();
    }
  });
  // Simulation is tested before the started state, so a simulated device shows "Simulation Mode"
  // even when the driver has not started and the product is just the module name.
  if (simulated) {
    count = Translated(driver, "Simulation Mode");
  } else if (driver.IsDriverStarted()) {
    IsisGuard([&] {
      ServiceInfo info{};
      if (driver.GetServiceData(&info)) count = std::to_string(info.PaperSupply);
    });
  }
  SetText(dialog, kAboutProduct, product);
  SetText(dialog, kAboutRevision, revision);
  SetText(dialog, kAboutTotalCount, count);
}

// Keeps the certification control only for a host program other than drvrtest.exe whose host value
// is neither 32767 nor 32766; otherwise the control is destroyed. A value of 5 from another host
// keeps it, while 32766 removes it.
void ShowCertification(OxaDriverC& driver, HWND dialog) {
  HWND control = GetDlgItem(dialog, kAboutCertification);
  if (!control) return;
  const auto host = process::HostProgramPath();
  // When the host path is not available this is false, and the host value alone decides.
  const bool tester = host && text::EqualsNoCase(host->filename().string(), "drvrtest.exe");
  // Starting at 32767 makes a call that writes nothing count as no host value, since the result of
  // Dv1GetHostValue is not looked at.
  uint16_t value = kNoHostValue;
  Dv1GetHostValue(nullptr, &value);
  if (!tester && value != kNoHostValue && value != kNoHostValueEither) {
    ShowWindow(control, SW_HIDE);
    SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextA(control, Translated(driver, "This driver has been certified by Harnova Corporation.").c_str());
  } else {
    DestroyWindow(control);
  }
}

void ShowServicePack(OxaDriverC& driver, HWND dialog) {
  HWND control = GetDlgItem(dialog, kAboutServicePack);
  if (!control) return;
  // Hidden before the folder lookup, so the early return below leaves no placeholder text on view.
  // The control is shown again only after its text is set.
  ShowWindow(control, SW_HIDE);
  std::filesystem::path maker;
  if (GetMakerFolder(maker, static_cast<int32_t>(MakerFolderKind::kMaker)) != 0) return;
  const auto file = maker / SDKGetModuleName() / "version.ini";
  // The profile name selects the section of version.ini in the module's own folder. A missing
  // entry gives an empty text, and the control is still shown.
  const std::string text = profile::ReadString(file, driver.GetProfileName(), "CSDVersion").value_or("");
  SetWindowTextA(control, text.c_str());
  ShowWindow(control, SW_SHOWNA);
}

int32_t AboutStart(SDKDriverBaseC* base, HWND dialog) {
  auto* ours = dynamic_cast<OxaDriverC*>(base);
  if (!ours) return 0;
  OxaDriverC& driver = *ours;
  // A named variable, so the scope lasts until all four steps below have run; an unnamed temporary
  // would end on this line.
  SDKLocaleScopeC scope(&driver);
  SetText(dialog, kAboutNotice, NoticeText(driver));
  ShowDeviceTexts(driver, dialog);
  ShowCertification(driver, dialog);
  ShowServicePack(driver, dialog);
  return 0;
}

}  // namespace

void M470RegisterAboutStart() { SDKRegisterNamedHook("ABOUTDIALOG_start", &AboutStart); }
