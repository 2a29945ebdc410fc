// m470-logon: what the desktop does at log-on for the emulated machine: starts the program of each
// "Run" entry (HKLM, then HKCU "SOFTWARE\Microsoft\Windows\CurrentVersion\Run"). An entry is only
// an absolute path to an executable regular file, started directly with no arguments; anything
// else (a command line, a relative name) is skipped with a line saying why, and so is a program
// that, with its folder, does not belong to this user or root or that others may write: what it
// starts runs as the user. Where no window can be shown (other than with M470_UI=headless, where
// boxes answer with their defaults) nothing is started: what it starts is the desktop's, and a
// messenger nobody sees would hold the user's lock.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/OwnedFile.h"
#include "platform/process/Process.h"
#include "platform/process/Usage.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Backend.h"

namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Why the entry is not started; empty when it may be, with `start` the checked file to start.
std::string Refusal(const platform::registry::NamedValue& value, std::string* path, std::string* start) {
  if (value.type != platform::REG_SZ && value.type != platform::REG_EXPAND_SZ) return "not a string";
  *path = value.bytes.substr(0, value.bytes.find('\0'));
  if (path->empty() || path->front() != '/') return "not an absolute path";
  struct stat st {};
  if (stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path->c_str(), X_OK) != 0) {
    return "not an executable file";
  }
  const platform::files::OwnedProgram checked = platform::files::CheckOwnedProgram(*path);
  if (!checked.path) return checked.problem;
  *start = checked.path->string();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    return platform::process::PrintHelp(
        "usage: m470-logon\n"
        "Starts, as a desktop does at log-on, the program of each \"Run\" entry of the machine and of\n"
        "the user; an entry that is not the absolute path of an executable file, or whose program or\n"
        "folder another user owns or may write, is skipped.\n"
        "Exit status: 0 every entry started or skipped, 1 an entry could not be started, 2 usage,\n"
        "8 no window can be shown (the cause is said; nothing is started). With M470_UI=headless\n"
        "the entries are started.\n");
  }
  if (argc != 1) return platform::process::BadUsage("m470-logon", "takes no arguments, given " + std::string(argv[1]));
  if (const platform::ui::HeadlessReason why = platform::ui::WhyHeadless();
      why.cause != platform::ui::HeadlessCause::None && why.cause != platform::ui::HeadlessCause::TurnedOff) {
    std::fprintf(stderr, "m470-logon: nothing is started, no window can be shown: %s\n", why.text.c_str());
    return platform::ui::kExitNoWindows;
  }
  int failed = 0;
  for (const platform::HKEY root : {platform::HKEY_LOCAL_MACHINE, platform::HKEY_CURRENT_USER}) {
    std::vector<platform::registry::NamedValue> entries;
    if (platform::registry::GetValues(root, kRunKey, entries) != platform::ERROR_SUCCESS) continue;
    for (const platform::registry::NamedValue& entry : entries) {
      std::string path;
      std::string start;
      if (const std::string why = Refusal(entry, &path, &start); !why.empty()) {
        std::printf("skipped \"%s\": %s\n", entry.name.c_str(), why.c_str());
        continue;
      }
      auto started = platform::process::Process::Spawn(start, {});
      if (!started) {
        std::printf("failed \"%s\": %s\n", entry.name.c_str(), path.c_str());
        ++failed;
        continue;
      }
      started.Take().Detach();
      std::printf("started \"%s\": %s\n", entry.name.c_str(), path.c_str());
    }
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}
