#include "host/isisscan/Program.h"

#include <cstdio>
#include <string>

#include "host/isis/app/IsisHost.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/Settings.h"
#include "host/isisscan/TagListing.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Script.h"

namespace isisscan {

static_assert(kExitNoWindows == platform::ui::kExitNoWindows,
              "every program ends with the same code without windows");

namespace {

constexpr uint16_t kTagConfig1 = 1537;
// The settings sheet answers Cancel with its own code, so that a cancelled sheet never scans.
constexpr intptr_t kSheetReportsCancel = 0x04;

int List(isis::IsisHost& host, const ScanOptions& options) {
  int exitCode = kExitOk;
  if (!ApplySettings(host, options.settings, true)) exitCode = kExitUsage;
  PrintOffer(host);
  PrintTags(host);
  return exitCode;
}

// The driver's settings sheet, on no parent window: kExitOk when the user kept its settings. A sheet
// nobody can see is no person's Cancel: it is not asked for, and the cause is said (a script plays
// the person where no window is shown).
int AskSettings(isis::IsisHost& host) {
  const platform::ui::HeadlessReason why = platform::ui::WhyHeadless();
  if (why.cause != platform::ui::HeadlessCause::None && !platform::ui::HasAnyDialogScript()) {
    std::printf("settings: the settings sheet cannot be shown: %s; nothing scanned\n", why.text.c_str());
    return kExitNoWindows;
  }
  const int32_t shown = host.Send(ZIZ_DRV_SET_DIALOG, 0, kSheetReportsCancel);
  if (IsisErrorCode(shown) == ZIZ_ERR_CANCEL) {
    std::printf("settings: cancelled, nothing scanned\n");
    return kExitCancelled;
  }
  if (shown < 0) {
    std::printf("settings: the settings sheet failed, %s\n", DriverErrorText(host, shown).c_str());
    return kExitError;
  }
  return kExitOk;
}

int Scan(isis::IsisHost& host, const ScanOptions& options) {
  if (!ApplySettings(host, options.settings, false)) return kExitUsage;
  if (options.settingsSheet) {
    if (const int asked = AskSettings(host); asked != kExitOk) return asked;
  }
  return ScanBatch(host, options).exit;
}

}  // namespace

int RunProgram(const ScanOptions& options) {
  isis::IsisHost host;
  if (!LoadDriver(host, options.driver, options.list)) return kExitNoDriver;
  const int32_t opened = host.Open();
  if (opened < 0) {
    std::printf("open: failed, %s\n", options.list ? Describe(opened).c_str() : DriverErrorText(host, opened).c_str());
    return kExitError;
  }
  if (options.list) {
    std::printf("open: instance opened (%d)\n", opened);
    PrintVersion(host);
  }
  host.LinkNextModule();
  int exitCode = kExitOk;
  // The scanner is chosen before the start, which connects it.
  if (!options.device.empty()) {
    host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kTagConfig1), reinterpret_cast<intptr_t>(options.device.c_str()));
  }
  const int32_t started = host.Send(ZIZ_DRV_SDRIVER);
  if (started < 0) {
    std::printf("start: failed, %s\n",
                options.list ? Describe(started).c_str() : DriverErrorText(host, started).c_str());
    exitCode = kExitError;
  } else {
    if (options.list) std::printf("start: driver started\n");
    exitCode = options.list ? List(host, options) : Scan(host, options);
  }
  const int32_t closed = host.Close();
  if (options.list) std::printf("close: %s\n", closed < 0 ? Describe(closed).c_str() : std::to_string(closed).c_str());
  return exitCode;
}

}  // namespace isisscan
