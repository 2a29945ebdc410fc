// m470-messenger: runs the maintenance-warning messenger of the plug-in on the user's desktop, as
// rundll32 runs a library's export. It loads only libM470SVC.so of the install tree and calls only
// its messenger exports; nothing from outside names a library or an export.
//
//   m470-messenger              the messenger (exit 183 when one already runs for this user)
//   m470-messenger --display    ends the user's messenger, takes its place and shows the warnings now
//   m470-messenger --shutdown   asks every messenger to end
//
// Where no window can be shown (other than with M470_UI=headless) it says why and ends with 8.

#include <cstdio>
#include <cstring>
#include <string>

#include "eventservice/MessengerAbi.h"
#include "platform/library/Library.h"
#include "platform/process/Usage.h"
#include "platform/ui/Backend.h"

namespace {

constexpr const char* kUsage =
    "usage: m470-messenger [--display | --shutdown]\n"
    "Runs the scanner's maintenance-warning messenger on this desktop.\n"
    "  (none)      the messenger (exit 183 when one already runs for this user)\n"
    "  --display   end the messenger that runs, take its place and show the warnings now\n"
    "  --shutdown  ask every messenger to end\n"
    "Exit status: 0 ended, 183 a messenger already runs for this user (with --display: it did not\n"
    "end when asked), 1 the plug-in cannot be loaded (or --display with M470_UI=headless), 2 usage,\n"
    "8 no window can be shown (the cause is said; nothing runs). With M470_UI=headless the\n"
    "messenger runs and its warnings answer with their defaults.\n";

}  // namespace

int main(int argc, char** argv) {
  const char* entry = kMessengerExport;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return platform::process::PrintHelp(kUsage);
  if (argc == 2 && std::strcmp(argv[1], "--display") == 0) {
    entry = kMessengerDisplayExport;
  } else if (argc == 2 && std::strcmp(argv[1], "--shutdown") == 0) {
    entry = kMessengerShutDownExport;
  } else if (argc != 1) {
    return platform::process::BadUsage("m470-messenger", argc > 2 ? "one option at most"
                                                                  : "unknown option " + std::string(argv[1]));
  }
  // A messenger whose warnings nobody can see says why and ends before it takes the user's lock,
  // which would keep a messenger that can show them from running. Windows turned off on purpose are
  // the exception: its warnings then answer with their defaults.
  if (entry != kMessengerShutDownExport) {
    const platform::ui::HeadlessReason why = platform::ui::WhyHeadless();
    if (why.cause == platform::ui::HeadlessCause::TurnedOff && entry == kMessengerDisplayExport) {
      // The warnings shown now wait for a person to close them: nobody could.
      std::fprintf(stderr, "m470-messenger: there is no display to show the warnings on: %s\n", why.text.c_str());
      return 1;
    }
    if (why.cause != platform::ui::HeadlessCause::None && why.cause != platform::ui::HeadlessCause::TurnedOff) {
      std::fprintf(stderr, "m470-messenger: the warnings cannot be shown: %s\n", why.text.c_str());
      return platform::ui::kExitNoWindows;
    }
  }
  auto loaded = platform::library::Library::Load("M470", "M470SVC.dll");
  if (!loaded) {
    std::fprintf(stderr, "m470-messenger: cannot load the plug-in: %s\n", loaded.Error().c_str());
    return 1;
  }
  const platform::library::Library library = loaded.Take();
  MessengerEntryPoint* run = library.Resolve<MessengerEntryPoint>(entry);
  if (!run) {
    std::fprintf(stderr, "m470-messenger: the plug-in has no %s\n", entry);
    return 1;
  }
  return run(nullptr, nullptr, "", 1);
}
