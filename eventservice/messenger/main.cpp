// m470-messenger: runs the maintenance-warning messenger of the plug-in on the user's desktop, as
// rundll32 runs a library's export. It loads only libM470SVC.so of the install tree and calls only
// its messenger exports; nothing from outside names a library or an export.
//
//   m470-messenger              the messenger (exit 183 when one already runs for this user)
//   m470-messenger --display    shows the warnings now and ends the other messengers
//   m470-messenger --shutdown   asks every messenger to end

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
    "  --display   show the warnings now and end the other messengers\n"
    "  --shutdown  ask every messenger to end\n";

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
  // The warnings shown now wait for a person to close them: without a display nobody could.
  if (entry == kMessengerDisplayExport && platform::ui::IsHeadless()) {
    std::fprintf(stderr, "m470-messenger: there is no display to show the warnings on\n");
    return 1;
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
