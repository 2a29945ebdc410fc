// m470-simulator: runs the simulated M-470 and serves it to the processes of this sysroot, or acts
// on a running one.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/Client.h"
#include "simulator/Server.h"
#include "simulator/Simulator.h"

namespace {

constexpr const char* kUsage =
    "usage: m470-simulator [--serve] [--ready-fd=N] [SETTING...]\n"
    "       m470-simulator ACTION...\n"
    "\n"
    "With --serve, --ready-fd or nothing else, runs the simulated M-470 and serves it on the\n"
    "sysroot's socket until stopped (SIGINT, SIGTERM or --stop); the settings among the actions\n"
    "below then apply before serving. Otherwise the actions act on the running simulator, in the\n"
    "order given:\n"
    "  --press-button[=start|stop]      queue a panel key press\n"
    "  --job-digit=D                    show job D (0-9) on the panel\n"
    "  --load-sheets=N                  put N sheets into the feeder\n"
    "  --ready, --not-ready             take the device on or off line\n"
    "  --hardware-error=CODE[,DIAG]     fail the next command with HARDWARE ERROR, ASC/ASCQ CODE\n"
    "                                   (hex, e.g. 8001) and diagnostic number DIAG (hex)\n"
    "  --busy=BITS                      panel busy bits (0-3)\n"
    "  --status                         print the device's state\n"
    "  --received                       print the commands the device received\n"
    "  --clear-received                 forget them\n"
    "  --stop                           stop the simulator\n"
    "--ready-fd=N writes \"ready\" to descriptor N once the socket listens, then closes it.\n";

m470sim::Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->RequestStop();
}

template <class T>
std::optional<T> Number(std::string_view text, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// One option, bound to what it does to a device.
using Step = std::function<bool(m470sim::Control&)>;

struct Options {
  bool serve = false;
  int readyFd = -1;
  std::vector<Step> steps;  // in the order given
  bool queries = false;     // some steps only make sense against a running simulator
  bool stop = false;
};

void PrintStatus(const m470sim::DeviceStatus& s) {
  std::printf("ready=%d sheets=%u job=%u busy=%u events=%u start-led=%d power-blink=%d hardware-error=%d "
              "units=%u reserved=%d commands=%u\n",
              s.ready, s.sheets, s.jobDigit, s.busy, s.pendingEvents, s.startLED, s.powerLEDBlink,
              s.hardwareErrorPending, s.unitsDivisor, s.reserved, s.commands);
}

void PrintReceived(const m470sim::ReceivedCommand& c) {
  static constexpr const char* kDirections[] = {"none", "in", "out", "sense-length"};
  for (uint8_t b : c.cdb) std::printf("%02X ", b);
  std::printf("dir=%s len=%u status=%u", c.direction < 4 ? kDirections[c.direction] : "?", c.dataLength, c.status);
  if (c.status == 4) std::printf(" sense=%X/%04X", c.senseKey, c.senseCode);
  std::printf("\n");
}

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    const std::optional<std::string_view> value =
        eq == std::string_view::npos ? std::nullopt : std::optional(arg.substr(eq + 1));
    if (name == "--serve" && !value) {
      o.serve = true;
    } else if (name == "--ready-fd" && value) {
      const auto fd = Number<int>(*value);
      if (!fd || *fd < 3) return std::nullopt;
      o.readyFd = *fd;
    } else if (name == "--press-button") {
      m470sim::PanelKey key = m470sim::PanelKey::Start;
      if (value == "stop") {
        key = m470sim::PanelKey::Stop;
      } else if (value && *value != "start") {
        return std::nullopt;
      }
      o.steps.push_back([key](m470sim::Control& c) { return c.PressButton(key); });
    } else if (name == "--job-digit" && value) {
      const auto digit = Number<uint8_t>(*value);
      if (!digit) return std::nullopt;
      o.steps.push_back([d = *digit](m470sim::Control& c) { return c.SetJobDigit(d); });
    } else if (name == "--load-sheets" && value) {
      const auto count = Number<uint32_t>(*value);
      if (!count) return std::nullopt;
      o.steps.push_back([n = *count](m470sim::Control& c) { return c.LoadSheets(n); });
    } else if ((name == "--ready" || name == "--not-ready") && !value) {
      o.steps.push_back([ready = name == "--ready"](m470sim::Control& c) { return c.SetReady(ready); });
    } else if (name == "--hardware-error" && value) {
      const size_t comma = value->find(',');
      const auto code = Number<uint16_t>(value->substr(0, comma), 16);
      const auto diag = comma == std::string_view::npos ? std::optional<uint32_t>(0)
                                                        : Number<uint32_t>(value->substr(comma + 1), 16);
      if (!code || !diag) return std::nullopt;
      o.steps.push_back([c = *code, d = *diag](m470sim::Control& ctl) { return ctl.InjectHardwareError(c, d); });
    } else if (name == "--busy" && value) {
      const auto bits = Number<uint8_t>(*value);
      if (!bits || *bits > 3) return std::nullopt;
      o.steps.push_back([b = *bits](m470sim::Control& c) { return c.SetBusy(b); });
    } else if (name == "--status" && !value) {
      o.queries = true;
      o.steps.push_back([](m470sim::Control& c) {
        const auto s = c.Status();
        if (s) PrintStatus(*s);
        return s.has_value();
      });
    } else if (name == "--received" && !value) {
      o.queries = true;
      o.steps.push_back([](m470sim::Control& c) {
        const auto r = c.Received();
        if (r) {
          for (const auto& command : *r) PrintReceived(command);
        }
        return r.has_value();
      });
    } else if (name == "--clear-received" && !value) {
      o.queries = true;
      o.steps.push_back([](m470sim::Control& c) { return c.ClearReceived(); });
    } else if (name == "--stop" && !value) {
      o.stop = true;
    } else {
      return std::nullopt;
    }
  }
  if ((o.steps.empty() && !o.stop) || o.readyFd >= 0) o.serve = true;
  if (o.serve && (o.queries || o.stop)) return std::nullopt;
  return o;
}

void SignalReady(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  const char text[] = "ready\n";
  (void)!write(fd, text, sizeof(text) - 1);
  close(fd);
}

int Serve(const Options& o) {
  m470sim::Simulator simulator;
  if (!simulator.GetDevice().StateProblem().empty()) {
    std::fprintf(stderr, "m470-simulator: %s; starting from the factory state\n",
                 simulator.GetDevice().StateProblem().c_str());
  }
  for (const Step& step : o.steps) {
    if (!step(simulator)) {
      std::fprintf(stderr, "m470-simulator: a setting was refused\n");
      return 2;
    }
  }
  m470sim::Server server(simulator);
  const int listened = server.Listen();
  if (listened != 0) {
    std::fprintf(stderr, "m470-simulator: cannot serve %s: %s\n", m470sim::net::SocketPath().c_str(),
                 std::strerror(-listened));
    return 1;
  }
  g_server = &server;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (o.readyFd >= 0) SignalReady(o.readyFd);
  server.Run();
  g_server = nullptr;
  return 0;
}

int Act(const Options& o) {
  m470sim::Client client;
  m470sim::net::Fd probe;
  const int connected = m470sim::Client::ConnectChecked(client.Path(), &probe);
  if (connected != 0) {
    std::fprintf(stderr, "m470-simulator: no simulator at %s: %s\n", client.Path().c_str(), std::strerror(-connected));
    return 1;
  }
  probe.Close();
  for (const Step& step : o.steps) {
    if (!step(client)) {
      std::fprintf(stderr, "m470-simulator: the simulator refused an action\n");
      return 1;
    }
  }
  if (o.stop && !client.Stop()) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = Parse(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return options->serve ? Serve(*options) : Act(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "m470-simulator: %s\n", e.what());
    return 1;
  }
}
