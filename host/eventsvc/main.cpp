// m470-eventsvc: the device event service. It loads the scanner's event plug-in from the install
// tree, hands it the device key and the device opened through the still-image service, tells it of
// every arrival, polls it twice a second, and on a scan-to-PC event starts the program the device
// key registers for the scan button.
//
//   m470-eventsvc [--ready-fd=N]
//
// Lines on standard output: "arrival NAME", "removal NAME", "event SCAN_TO_PC", "launch PATH",
// "launch failed PATH", "launch refused PATH: WHY". The registered program is started only when it
// and its folder belong to the service's user or root and nobody else may write them: it runs as
// the service's user. SIGTERM or SIGINT ends it; the plug-in is unloaded first.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/eventsvc/EventServiceAbi.h"
#include "host/sti/Sti.h"
#include "platform/files/OwnedFile.h"
#include "platform/folders/Folders.h"
#include "platform/library/Library.h"
#include "platform/net/Socket.h"
#include "platform/process/Process.h"
#include "platform/process/Usage.h"
#include "platform/registry/Registry.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollPeriod{500};
constexpr std::chrono::milliseconds kListPeriod{1000};

void Say(const char* format, const std::string& text = {}) {
  std::printf(format, text.c_str());
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Plugin {
  platform::library::Library library;
  StiPluginInitialize* initialize = nullptr;
  StiPluginDeviceArrival* arrival = nullptr;
  StiPluginGetNotification* notification = nullptr;
};

bool LoadPlugin(Plugin* plugin) {
  auto loaded = platform::library::Library::Load("M470", "M470SVC.dll");
  if (!loaded) {
    std::fprintf(stderr, "m470-eventsvc: cannot load the plug-in: %s\n", loaded.Error().c_str());
    return false;
  }
  plugin->library = loaded.Take();
  plugin->initialize = plugin->library.Resolve<StiPluginInitialize>("Initialize");
  plugin->arrival = plugin->library.Resolve<StiPluginDeviceArrival>("DeviceArrival");
  plugin->notification = plugin->library.Resolve<StiPluginGetNotification>("GetNotification");
  if (!plugin->initialize || !plugin->arrival || !plugin->notification) {
    std::fprintf(stderr, "m470-eventsvc: the plug-in lacks an entry point\n");
    return false;
  }
  return true;
}

// The first scanner of the list, or "" when none is listed.
std::string ListedScanner(IStillImageW* sti) {
  uint32_t count = 0;
  const StiDeviceInformation* list = nullptr;
  if (sti->GetDeviceList(STI_DEVICE_TYPE_SCANNER, 0, &count, &list) != wire::kStiOk || count == 0) return {};
  return list[0].internalName;
}

void Launch(const std::string& device) {
  const std::string key = std::string(kStiDeviceKey) + "\\" + kStiScanButtonKey;
  const auto program = platform::registry::GetString(platform::HKEY_LOCAL_MACHINE, key, kStiLaunchValue);
  if (!program || program->empty()) return;
  const platform::files::OwnedProgram checked = platform::files::CheckOwnedProgram(*program);
  if (!checked.path) {
    Say("launch refused %s", *program + ": " + checked.problem);
    return;
  }
  platform::process::SpawnOptions options;
  options.environment.emplace_back(STI_LAUNCH_DEVICE_VARIABLE, device);
  auto started = platform::process::Process::Spawn(*checked.path, {}, options);
  if (!started) {
    Say("launch failed %s", *program);
    return;
  }
  started.Take().Detach();
  Say("launch %s", *program);
}

int ReadyFd(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    int fd = -1;
    if (arg.rfind("--ready-fd=", 0) == 0) {
      const std::string_view number = arg.substr(11);
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), fd);
      // Not one of the standard streams.
      if (ec == std::errc() && end == number.data() + number.size() && fd > 2) return fd;
    }
    if (arg == "--help") {
      std::exit(platform::process::PrintHelp(
          "usage: m470-eventsvc [--ready-fd=N]\n"
          "The device event service: loads the scanner's event plug-in, tells it of every arrival and\n"
          "starts the program registered for the scan button. With --ready-fd it writes one byte to\n"
          "descriptor N (above 2) once it serves. SIGTERM or SIGINT ends it.\n"));
    }
    std::exit(platform::process::BadUsage(
        "m470-eventsvc", arg.rfind("--ready-fd=", 0) == 0 ? "--ready-fd takes a descriptor number above 2"
                                                           : "unknown argument " + std::string(arg)));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int readyFd = ReadyFd(argc, argv);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) return 1;
  // One service per install: a second would poll the same device but could never serve the pipes.
  const int held = platform::net::LockSocket(platform::folders::RunDir() / "m470-eventsvc");
  if (held < 0) {
    if (held == -EADDRINUSE) {
      std::fprintf(stderr, "m470-eventsvc: another m470-eventsvc serves this install\n");
    } else {
      std::fprintf(stderr, "m470-eventsvc: cannot take the service's lock: %s\n", std::strerror(-held));
    }
    return 1;
  }
  const platform::net::Fd serviceLock(held);

  IStillImageW* sti = nullptr;
  if (StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr) != wire::kStiOk) {
    std::fprintf(stderr, "m470-eventsvc: no still-image service\n");
    return 1;
  }
  int exitCode = 0;
  {
    Plugin plugin;
    if (!LoadPlugin(&plugin)) {
      sti->Release();
      return 1;
    }
    platform::HKEY deviceKey = nullptr;
    if (platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, kStiDeviceKey, 0, platform::KEY_READ, &deviceKey) !=
        platform::ERROR_SUCCESS) {
      deviceKey = nullptr;
    }
    plugin.initialize(nullptr, deviceKey);

    IStiDevice* device = nullptr;
    std::string deviceName;
    SteadyClock::time_point nextList = SteadyClock::now();
    SteadyClock::time_point nextPoll = SteadyClock::now();
    for (;;) {
      const SteadyClock::time_point now = SteadyClock::now();
      if (now >= nextList) {
        nextList = now + kListPeriod;
        const std::string listed = ListedScanner(sti);
        if (device && listed != deviceName) {
          device->Release();
          device = nullptr;
          Say("removal %s", deviceName);
          deviceName.clear();
        }
        if (!device && !listed.empty() &&
            sti->CreateDevice(listed.c_str(), STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr) == wire::kStiOk) {
          deviceName = listed;
          plugin.arrival(device);
          Say("arrival %s", deviceName);
        }
      }
      if (now >= nextPoll) {
        nextPoll = now + kPollPeriod;
        if (device && plugin.notification(device) == kStiEventScanToPc) {
          Say("event SCAN_TO_PC");
          Launch(deviceName);
        }
        platform::process::ReapDetached();
        if (readyFd >= 0) {
          // The first poll has made the job pipes.
          [[maybe_unused]] const ssize_t n = write(readyFd, "ready\n", 6);
          close(readyFd);
          readyFd = -1;
        }
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min(nextList, nextPoll) - SteadyClock::now());
      pollfd p{signals, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::max<int64_t>(wait.count(), 0))) > 0) break;
    }
    if (device) device->Release();
    if (deviceKey) platform::RegCloseKey(deviceKey);
    // The plug-in is unloaded here, with the library.
  }
  sti->Release();
  close(signals);
  return exitCode;
}
