// m470-simulator: runs the simulated M-470 and serves it to the processes of this sysroot, or acts
// on a running one. The actions are the rows of the verb table (simulator/Verbs.h).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process/Usage.h"
#include "simulator/Client.h"
#include "simulator/Server.h"
#include "simulator/Simulator.h"
#include "simulator/Verbs.h"

namespace {

std::string Usage() {
  std::string text =
      "usage: m470-simulator [--serve [--background]] [--ready-fd=N] [SETTING...]\n"
      "       m470-simulator ACTION...\n"
      "       m470-simulator --help\n"
      "\n"
      "With --serve, --ready-fd or nothing else, runs the simulated M-470 and serves it on the\n"
      "sysroot's socket until stopped (SIGINT, SIGTERM or --stop); the settings among the actions\n"
      "below then apply before serving. When a simulator already serves the socket, it is used\n"
      "instead: the settings go to it and the program ends. Otherwise the actions act on the running\n"
      "simulator, in the order given:\n";
  constexpr size_t kColumn = 35;
  for (const m470sim::Verb& verb : m470sim::Verbs()) {
    std::string line = "  " + std::string(verb.option) + std::string(verb.argument);
    line.resize(std::max(line.size() + 1, kColumn), ' ');
    std::string_view help = verb.help;
    for (size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1)) {
      line.append(help.substr(0, end)).append("\n").append(kColumn, ' ');
    }
    text += line.append(help).append("\n");
  }
  text +=
      "--ready-fd=N writes \"ready\" to descriptor N once the socket listens, then closes it; a program\n"
      "that uses a simulator already serving closes it without writing.\n"
      "--background (with --serve) serves from a process of its own and ends once the simulator\n"
      "answers, so that the next command finds it: 0 when it serves (or one already served), else\n"
      "the serving process's status.\n";
  return text;
}

m470sim::Server* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->RequestStop();
}

// One action: a verb and its request payload.
struct Step {
  const m470sim::Verb* verb;
  std::vector<uint8_t> payload;
};

struct Options {
  bool help = false;
  bool serve = false;
  bool background = false;
  int readyFd = -1;
  std::vector<Step> steps;  // in the order given
  bool running = false;     // some steps only make sense against a running simulator
};

// The options, or nothing with what is wrong in `problem`.
std::optional<Options> Parse(int argc, char** argv, std::string& problem) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    const std::optional<std::string_view> value =
        eq == std::string_view::npos ? std::nullopt : std::optional(arg.substr(eq + 1));
    if ((name == "--help" || name == "-h") && !value) {
      o.help = true;
    } else if (name == "--serve" && !value) {
      o.serve = true;
    } else if (name == "--background" && !value) {
      o.background = true;
    } else if (name == "--ready-fd" && value) {
      int fd = -1;
      const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), fd);
      if (ec != std::errc() || end != value->data() + value->size() || fd < 3) {
        problem = std::string(arg) + ": not a descriptor number of 3 or more";
        return std::nullopt;
      }
      o.readyFd = fd;
    } else if (const m470sim::Verb* verb = m470sim::FindVerb(name)) {
      if (verb->value == m470sim::VerbValue::None && value) {
        problem = std::string(arg) + ": takes no value";
        return std::nullopt;
      }
      if (verb->value == m470sim::VerbValue::Required && !value) {
        problem = std::string(arg) + ": needs a value (" + std::string(name) + std::string(verb->argument) + ")";
        return std::nullopt;
      }
      m470sim::proto::Writer payload;
      if (!verb->encode(value, payload)) {
        problem = std::string(arg) + ": not a valid value (" + std::string(name) + std::string(verb->argument) + ")";
        return std::nullopt;
      }
      o.steps.push_back({verb, payload.Payload()});
      o.running |= verb->scope == m470sim::VerbScope::Running;
    } else {
      problem = std::string(arg) + ": unknown option";
      return std::nullopt;
    }
  }
  if (o.background && (!o.serve || o.readyFd >= 0)) {
    problem = "--background: goes with --serve, without --ready-fd";
    return std::nullopt;
  }
  if (o.steps.empty() || o.readyFd >= 0) o.serve = true;
  if (o.serve && o.running) {
    for (const Step& step : o.steps) {
      if (step.verb->scope == m470sim::VerbScope::Running) {
        problem = std::string(step.verb->option) + ": acts on a running simulator, not with --serve or --ready-fd";
      }
    }
    return std::nullopt;
  }
  return o;
}

void SignalReady(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  const char text[] = "ready\n";
  (void)!write(fd, text, sizeof(text) - 1);
  close(fd);
}

// What is wrong at the socket's place, in words.
std::string SocketProblem(int error) {
  switch (-error) {
    case ELOOP:
      return "it is a symbolic link";
    case ENOTSOCK:
      return "it is not a socket";
    case EACCES:
      return "it belongs to another user";
    default:
      return std::strerror(-error);
  }
}

// What is wrong with the socket's lock file, in words.
std::string LockProblem(const std::filesystem::path& socket, int error) {
  const std::string lock = "its lock " + m470sim::net::SocketLockPath(socket).string();
  switch (-error) {
    case ELOOP:
      return lock + " is a symbolic link";
    case EEXIST:
      return lock + " is not a plain file";
    default:
      return lock + ": " + std::strerror(-error);
  }
}

// ": <reason>" when a refusal says why.
std::string Because(const std::optional<std::vector<uint8_t>>& reply) {
  const std::string why = m470sim::VerbRefusal(reply);
  return why.empty() ? why : ": " + why;
}

// Carries the steps out on the running simulator in their order, showing what the queries answer:
// 0, or 1 at the first step refused or not answered.
int RunSteps(m470sim::Client& client, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const auto reply = client.Call(static_cast<uint8_t>(step.verb->request), step.payload);
    std::string text;
    bool done = m470sim::VerbDone(reply);
    if (done && step.verb->print) {
      m470sim::proto::Reader r{std::span(*reply).subspan(1)};
      done = step.verb->print(r, text);
    }
    if (!done) {
      std::fprintf(stderr, "m470-simulator: %s: %.*s%s\n", reply ? "the simulator refused" : "no answer to",
                   static_cast<int>(step.verb->option.size()), step.verb->option.data(), Because(reply).c_str());
      return 1;
    }
    std::fputs(text.c_str(), stdout);
  }
  return 0;
}

// Another program serves the socket: this one uses its simulator, the settings given going to it
// as the control role sends them.
int Reuse(const Options& o) {
  // Only the program that serves says "ready"; the descriptor's reader learns at once that this
  // one does not.
  if (o.readyFd >= 0) close(o.readyFd);
  m470sim::Client client;
  if (!client.Status()) {
    std::fprintf(stderr, "m470-simulator: cannot serve %s: the simulator there does not answer\n",
                 client.Path().c_str());
    return 1;
  }
  std::fprintf(stderr, "m470-simulator: a simulated M-470 already serves %s; using it\n", client.Path().c_str());
  return RunSteps(client, o.steps);
}

// Serves with the socket's lock held: builds the device, applies the settings, listens.
int ServeHere(const Options& o, m470sim::net::Fd lock) {
  m470sim::Simulator simulator;
  if (!simulator.GetDevice().StateProblem().empty()) {
    std::fprintf(stderr, "m470-simulator: %s; starting from the factory state\n",
                 simulator.GetDevice().StateProblem().c_str());
  }
  for (const Step& step : o.steps) {
    const auto reply = simulator.Call(static_cast<uint8_t>(step.verb->request), step.payload);
    if (!m470sim::VerbDone(reply)) {
      std::fprintf(stderr, "m470-simulator: %.*s was refused%s\n", static_cast<int>(step.verb->option.size()),
                   step.verb->option.data(), Because(reply).c_str());
      return 2;
    }
  }
  m470sim::Server server(simulator);
  const int listened = server.Listen(std::move(lock));
  // Someone answers at the socket without its lock (the lock file was taken away): use that one.
  if (listened == -EADDRINUSE) return Reuse(o);
  if (listened != 0) {
    std::fprintf(stderr, "m470-simulator: cannot serve %s: %s\n", m470sim::net::SocketPath().c_str(),
                 SocketProblem(listened).c_str());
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

// Whoever holds the socket's lock serves it, or is about to: it takes the lock before it builds its
// device and keeps it until its socket is gone. So the lock decides who serves, and a program that
// finds it held waits for the holder to answer and uses it; a holder that ends before it serves
// leaves the lock to the next try.
int Serve(const Options& o) {
  const std::filesystem::path path = m470sim::net::SocketPath();
  const auto deadline = std::chrono::steady_clock::now() + m470sim::Client::kReplyTimeout;
  for (;;) {
    const int locked = m470sim::net::LockSocket(path);
    if (locked >= 0) return ServeHere(o, m470sim::net::Fd(locked));
    std::string problem = LockProblem(path, locked);
    if (locked == -EADDRINUSE) {
      m470sim::net::Fd probe;
      const int connected = m470sim::Client::ConnectChecked(path, &probe);
      if (connected == 0) return Reuse(o);
      const bool starting = connected == -ENOENT || connected == -ECONNREFUSED;
      if (starting && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      problem = starting ? "another simulator holds it and does not answer" : SocketProblem(connected);
    }
    std::fprintf(stderr, "m470-simulator: cannot serve %s: %s\n", path.c_str(), problem.c_str());
    return 1;
  }
}

// Serves from a child process and returns once it listens: a command right after this one finds
// the simulator, where one after `--serve &` may start before the socket listens. The child reports
// through the ready descriptor; one that ends without writing it (it used a simulator already
// serving, or could not serve) gives its own status.
int ServeInBackground(Options o) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "m470-simulator: --background: %s\n", std::strerror(errno));
    return 1;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "m470-simulator: --background: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    close(ready[0]);
    o.readyFd = ready[1];
    o.background = false;
    int status = 1;
    try {
      status = Serve(o);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "m470-simulator: %s\n", e.what());
    }
    std::fflush(nullptr);
    _exit(status);
  }
  close(ready[1]);
  char said[16] = {};
  ssize_t got = 0;
  while ((got = read(ready[0], said, sizeof(said) - 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (got > 0 && std::string_view(said).starts_with("ready")) return 0;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int Act(const Options& o) {
  m470sim::Client client;
  m470sim::net::Fd probe;
  const int connected = m470sim::Client::ConnectChecked(client.Path(), &probe);
  if (connected != 0) {
    std::fprintf(stderr, "m470-simulator: no simulator at %s: %s\n", client.Path().c_str(),
                 SocketProblem(connected).c_str());
    return 1;
  }
  probe.Close();
  return RunSteps(client, o.steps);
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const auto options = Parse(argc, argv, problem);
  if (!options) {
    return platform::process::BadUsage("m470-simulator", problem);
  }
  if (options->help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  try {
    if (options->background) return ServeInBackground(*options);
    return options->serve ? Serve(*options) : Act(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "m470-simulator: %s\n", e.what());
    return 1;
  }
}
