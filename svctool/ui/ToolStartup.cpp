/*
 * Carries one windowed session from log-in to exit code. The language is set and the log opened
 * first, then the user logs in, picks a device and gets the window of the access level. Once a
 * level is granted, both ways out call Finish; a refused log-in returns without it.
 */
#include "svctool/ui/ToolStartup.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/text/Localized.h"
#include "platform/ui/MessageBox.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/BriskoToolApp.h"
#include "svctool/app/CommandLine.h"
#include "svctool/checker/CheckTemplatePage.h"
#include "svctool/checker/CheckerWizard.h"
#include "svctool/common/ToolLog.h"
#include "svctool/factory/FactorySRToolDlg.h"
#include "svctool/loc/Localisation.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "svctool/ui/ConfigDialog.h"
#include "svctool/ui/PasswordDialog.h"

namespace ui = platform::ui;

namespace brisko {

intptr_t RunMainDialog(CBriskoToolApp& app) {
  CBriskoToolDlg dialog(app.GetUserLevel());
  return dialog.DoModal();
}

int RunToolWindows() {
  // Set ahead of the password dialog, the first that may open, because DialogProc localises a
  // dialog as it initialises.
  SetLocLanguage(platform::text::UserDefaultUiLanguage());
  CBriskoToolApp app;
  app.OpenToolLog();
  app.SetPasswordPrompt([](PasswordCheck& check) {
    CPasswordDialog dialog;
    return dialog.AskUntilTaken(check);
  });
  std::string problem;
  const int32_t level = app.LogIn(-1, problem);
  // An empty reason ends the run without any message, still with kExitRefused.
  if (level == kLevelNone) {
    // Before any window, a box could not be seen: the reason goes to standard error as well.
    if (!problem.empty()) {
      std::fprintf(stderr, "BriskoTool: %s\n", problem.c_str());
      ui::MessageBoxA(nullptr, problem.c_str(), CBriskoToolApp::kAppName, ui::MB_OK | ui::MB_ICONSTOP);
    }
    return kExitRefused;
  }
  CConfig chooser(DeviceNamesFor(level));
  // A CCmdError becomes a plain false for the chooser and its text goes only to the log; other
  // exceptions pass through. `app` is captured by reference and outlives the chooser.
  const int connected = chooser.ConnectDevice([&app] {
    try {
      return app.ConnectDevice();
    } catch (const CCmdError& error) {
      WriteToolLog("Connecting: %s\n", error.GetErrorText().c_str());
      return false;
    }
  });
  if (connected == 0) {
    app.Finish();
    return kExitNoDevice;
  }
  app.Reserve();
  if (level == kLevelService || level == kLevelAdministrator) {
    RunMainDialog(app);
  } else if (level == kLevelFactory) {
    RunFactoryTool(app.GetScanner());
  } else if (level == kLevelChecker) {
    RunCheckerWizard(app.GetScanner(), CheckerSettingsFile());
  } else {
    // A level without a window still ends through Finish and returns kExitDone, so the exit code
    // does not tell this case from a normal session.
    WriteToolLog("The %s level's dialog is not available; the tool ends.\n", std::string(LevelName(level)).c_str());
    const std::string text = GetLocString("This access level's tool is not available in this version.");
    ui::MessageBoxA(nullptr, text.c_str(), CBriskoToolApp::kAppName, ui::MB_OK | ui::MB_ICONINFORMATION);
  }
  app.Finish();
  return kExitDone;
}

}  // namespace brisko
