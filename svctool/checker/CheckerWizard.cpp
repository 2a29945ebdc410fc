/*
 * Runs the inspection in three forms: a wizard of its own, a wizard over an owner window, and a
 * run without windows. Each reads the vendor page first, reports a failure and carries on, then
 * builds a fresh set of pages sharing one result list. The windowed forms leave the running to the
 * property sheet and clear the panel's events afterwards; the other runs the pages in turn on the
 * calling thread and hands their texts to the caller.
 */
#include "svctool/checker/CheckerWizard.h"

#include <array>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "svctool/checker/CmosCheckPage.h"
#include "svctool/checker/FinalPage.h"
#include "svctool/checker/FirmwareCheckPage.h"
#include "svctool/checker/MotorCheckPage.h"
#include "svctool/checker/ResultSet.h"
#include "svctool/checker/SensorCheckPage.h"
#include "svctool/checker/UssCheckPage.h"
#include "svctool/common/ToolLog.h"
#include "svctool/data/ServiceData.h"
#include "svctool/scanner/Cdb.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolPropertySheet.h"

namespace ui = platform::ui;

namespace brisko {

namespace {

// The command, the buffer and the transfer all take this length and must agree.
constexpr uint8_t kVitalPageLength = 48;
constexpr const char* kLargeModel = "6620";

// The vendor page, read once before the checks; its data are not used. The error's text, empty
// when the device answered.
std::string ReadVendorPage(CScanner& scanner) {
  try {
    const CCDB cdb{0x12, 0x01, 0xF0, 0x00, kVitalPageLength, 0x00};
    std::array<uint8_t, kVitalPageLength> data{};
    scanner.ExecuteIn(cdb, data.data(), kVitalPageLength);
    return {};
  } catch (const CCmdError& error) {
    return error.GetErrorText();
  }
}

// The pages of one inspection on one result list.
struct CheckerPages {
  CheckerPages(CScanner& scanner, const std::filesystem::path& settingsFile)
      : sensor(results, scanner), uss(results, scanner), motor(results, scanner), cmos(results, scanner),
        firmware(results, scanner), final(results, scanner) {
    // Asks for the ultrasonic page too, so that it has its settings file whether or not it is
    // shown.
    for (CCheckTemplatePropertyPage* page : All(true)) page->SetSettingsFile(settingsFile);
  }
  // The pages in the wizard's order; the ultrasonic page only for the large model.
  std::vector<CCheckTemplatePropertyPage*> All(bool withUss) {
    if (withUss) return {&sensor, &uss, &motor, &cmos, &firmware, &final};
    return {&sensor, &motor, &cmos, &firmware, &final};
  }
  // Those a terminal runs: the keys and sensors only when a person operates them there.
  std::vector<CCheckTemplatePropertyPage*> Headless(bool withSensor) {
    if (withSensor) return {&sensor, &motor, &cmos, &firmware, &final};
    return {&motor, &cmos, &firmware, &final};
  }

  // Must stay ahead of the pages: they hold a reference to it, and members are built in this order
  // and destroyed in reverse.
  CResultSet results;
  CPspSensorCheckDlg sensor;
  CPspUssCheckDlg uss;
  CPspMotorCheckDlg motor;
  CPspCmosCheckDlg cmos;
  CPspFirmwareVersionCheckDlg firmware;
  CPspFinalPageDlg final;
};

ui::INT_PTR RunSheet(CToolPropertySheet& sheet, const std::vector<CCheckTemplatePropertyPage*>& pages,
                     CScanner& scanner) {
  for (CCheckTemplatePropertyPage* page : pages) sheet.AddPage(*page);
  const ui::INT_PTR result = sheet.DoWizard();
  // The wizard is already over here, so a device error is only logged and the sheet's result still
  // returned.
  try {
    scanner.ClearButtonEvents();
  } catch (const CCmdError& error) {
    WriteToolLog("Panel events: %s\n", error.GetErrorText().c_str());
  }
  return result;
}

}  // namespace

ui::INT_PTR RunCheckerWizard(CScanner& scanner, const std::filesystem::path& settingsFile) {
  if (const std::string error = ReadVendorPage(scanner); !error.empty()) {
    ui::MessageBoxA(nullptr, error.c_str(), nullptr, ui::MB_OK);
  }
  // Declared before the sheet, so the pages outlive the sheet that is given them.
  CheckerPages pages(scanner, settingsFile);
  pages.firmware.SetIncludeSubModule(false);
  CToolPropertySheet sheet(GetBoardPartNumber("", scanner.GetProductText()) + " checker");
  return RunSheet(sheet, pages.All(false), scanner);
}

ui::INT_PTR RunBoardCheck(ui::HWND owner, CScanner& scanner, const std::filesystem::path& settingsFile) {
  bool large = false;
  if (const std::string error = ReadVendorPage(scanner); !error.empty()) {
    ui::MessageBoxA(owner, error.c_str(), nullptr, ui::MB_OK);
  } else {
    // The model is looked for anywhere in the product text. After a failed read this stays false,
    // so even a large model is then checked without the ultrasonic page and the sub-module.
    large = scanner.GetProductText().find(kLargeModel) != std::string::npos;
  }
  CheckerPages pages(scanner, settingsFile);
  pages.firmware.SetIncludeSubModule(large);
  CToolPropertySheet sheet({}, owner);
  return RunSheet(sheet, pages.All(large), scanner);
}

bool RunChecksHeadless(CScanner& scanner, const std::filesystem::path& settingsFile,
                       const std::function<void(const std::string&)>& line,
                       const std::function<int(const std::string& question)>& ask, uint32_t sensorPhaseMs) {
  if (const std::string error = ReadVendorPage(scanner); !error.empty()) line(error);
  CheckerPages pages(scanner, settingsFile);
  // The ultrasonic page is not among the headless pages, and the sub-module is left out to match.
  pages.firmware.SetIncludeSubModule(false);
  // A limit of 0 also drops the sensor page from the run below, so it does not act as a limit
  // there.
  pages.sensor.SetPhaseTimeLimit(sensorPhaseMs);
  // The window and the third argument are dropped; the answer of `ask` goes back to the motor
  // check as it is. `ask` is held by reference, which is enough because the pages end with this
  // call.
  pages.motor.SetQuestion([&ask](ui::HWND, const std::string& text, const std::string&) { return ask(text); });
  // A status line that grows line by line is told by what it grew by.
  std::string shown;
  const auto sink = [&shown, &line](const std::string& text) {
    // After "A\r\n", the text "A\r\nB\r\n" passes on only "B\r\n", the same text again passes
    // nothing, and an unrelated text goes out whole.
    if (!shown.empty() && text.starts_with(shown)) {
      if (text.size() > shown.size()) line(text.substr(shown.size()));
    } else {
      line(text);
    }
    shown = text;
  };
  for (CCheckTemplatePropertyPage* page : pages.Headless(sensorPhaseMs != 0)) {
    // Forgotten between pages, or a page whose first text begins like the last one's would lose
    // that beginning.
    shown.clear();
    page->SetStatusSink(sink);
    page->RunHeadless();
    // The sink has already passed these texts on; with no window to take them, the queue would
    // only keep growing.
    page->TakeStatusTexts();
  }
  for (const std::string& entry : pages.results.Entries()) line(entry);
  return pages.results.AllPassed();
}

}  // namespace brisko
