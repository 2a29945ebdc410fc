// The m470-simulator program as people and other processes run it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "simulator/Client.h"
#include "simulator/Control.h"
#include "simulator/Server.h"
#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace simtest;
using m470sim::Client;
using wire::kStiStatusGood;

// Several processes share one device, and what it keeps survives its restart.
TEST(SimulatorProgramTest, ServesSeveralProcessesAndKeepsServiceDataAcrossARestart) {
  m470test::TestSysroot sysroot;
  {
    SimulatorProgram program;
    ASSERT_TRUE(program.Start({"--load-sheets=2"}));
    Client client;
    auto port = client.Open(m470sim::kInternalName);
    ASSERT_TRUE(port);

    wire::ServiceDataPage bank0(In(*port, ReadCdb(wire::kDataTypeServiceData, 0, 128), 128).data);
    bank0.Set(wire::ServiceField::PaperSupply, 777);
    ASSERT_EQ(Out(*port, SendCdb(wire::kDataTypeServiceData, 0, 128),
                  std::vector<uint8_t>(bank0.Bytes().begin(), bank0.Bytes().end()))
                  .status,
              kStiStatusGood);

    // Another process presses the button.
    EXPECT_EQ(RunSimulator({"--job-digit=3", "--press-button"}).exitCode, 0);
    const auto page = wire::PanelPage(In(*port, ReadCdb(wire::kDataTypePanel, 0, 8), 8).data);
    EXPECT_TRUE(page.HasEvent());
    EXPECT_EQ(page.JobNumber(), 3);
    EXPECT_FALSE(wire::PanelPage(In(*port, ReadCdb(wire::kDataTypePanel, 0, 8), 8).data).HasEvent());

    const RunResult status = RunSimulator({"--status"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_NE(status.output.find(" sheets=0 sensor-sheets=2 job=3 "), std::string::npos) << status.output;
    const RunResult received = RunSimulator({"--received"});
    EXPECT_NE(received.output.find("2A 00 8C 00 00 00 00 00 80 00 dir=out len=128 status=1"), std::string::npos)
        << received.output;

    EXPECT_EQ(RunSimulator({"--stop"}).exitCode, 0);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(m470sim::net::SocketExists(m470sim::net::SocketPath())) << "the socket goes with it";
  }
  SimulatorProgram restarted;
  ASSERT_TRUE(restarted.Start());
  Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  const wire::ServiceDataPage bank0(In(*port, ReadCdb(wire::kDataTypeServiceData, 0, 128), 128).data);
  EXPECT_EQ(bank0.Get(wire::ServiceField::PaperSupply), 777u);
  EXPECT_EQ(restarted.Stop(), 0);
}

// The device keeps only its newest commands; the listing says how many older ones it dropped, so
// that nobody takes it for everything the device received.
TEST(SimulatorProgramTest, TheReceivedCommandsSayHowManyOlderOnesAreNoLongerKept) {
  m470test::TestSysroot sysroot;
  SimulatorProgram program;
  ASSERT_TRUE(program.Start());
  Client client;
  auto port = client.Open(m470sim::kInternalName);
  ASSERT_TRUE(port);
  struct Case {
    size_t commands;
    const char* note;  // empty: none
  };
  const Case cases[] = {
      {m470sim::kReceivedLogMax, ""},
      {m470sim::kReceivedLogMax + 88, "(88 earlier commands not kept: the device keeps the last 512)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    ASSERT_EQ(RunSimulator({"--clear-received"}).exitCode, 0);
    for (size_t i = 0; i < c.commands; ++i) ASSERT_EQ(None(*port, {0, 0, 0, 0, 0, 0}).status, kStiStatusGood);
    const RunResult received = RunSimulator({"--received"});
    EXPECT_EQ(received.exitCode, 0);
    const std::string& out = received.output;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::ptrdiff_t(m470sim::kReceivedLogMax) + (*c.note ? 1 : 0));
    EXPECT_TRUE(out.starts_with(*c.note ? c.note : "00 00 00 00 00 00 dir=none")) << out.substr(0, 200);
  }
  EXPECT_EQ(program.Stop(), 0);
}

TEST(SimulatorProgramTest, UsageHelpAndMissingServer) {
  m470test::TestSysroot sysroot;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* named;  // what the error names
  };
  const Case cases[] = {
      {.args = {"--bogus"}, .exitCode = 2, .named = "--bogus"},
      {.args = {"--job-digit=x"}, .exitCode = 2, .named = "--job-digit=x"},
      {.args = {"--job-digit"}, .exitCode = 2, .named = "--job-digit"},
      {.args = {"--status=1"}, .exitCode = 2, .named = "--status=1"},
      {.args = {"--ready", "--busy=4"}, .exitCode = 2, .named = "--busy=4"},
      {.args = {"--load=text,sheets=x"}, .exitCode = 2, .named = "--load=text,sheets=x"},
      {.args = {"--ready-fd=1"}, .exitCode = 2, .named = "--ready-fd=1"},
      {.args = {"--serve", "--status"}, .exitCode = 2, .named = "--status"},
      {.args = {"--serve", "--stop"}, .exitCode = 2, .named = "--stop"},
      {.args = {"--press-button"}, .exitCode = 1, .named = "no simulator"},  // no simulator runs
      {.args = {"--stop"}, .exitCode = 1, .named = "no simulator"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunSimulator(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    // One line that names the argument, not the whole usage.
    EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("usage:"), std::string::npos) << run.errors;
  }
  // Asked for, the usage goes to the output and is no failure.
  const RunResult help = RunSimulator({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("usage: m470-simulator"), std::string::npos) << help.output;
  EXPECT_NE(help.output.find("--press-button"), std::string::npos);
  EXPECT_TRUE(help.errors.empty()) << help.errors;
}

// A refusal of the running simulator says why, in its own words.
TEST(SimulatorProgramTest, ARefusedTrayLoadSaysWhy) {
  m470test::TestSysroot sysroot;
  SimulatorProgram program;
  ASSERT_TRUE(program.Start());
  const std::string missing = (sysroot.Root() / "missing.png").string();
  const std::filesystem::path bad = sysroot.Root() / "bad.png";
  std::ofstream(bad, std::ios::binary) << "not a picture";
  for (const std::string& picture : {missing, bad.string()}) {
    const RunResult run = RunSimulator({"--load=@" + picture});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("the simulator refused: --load: picture \"" + picture + "\": "), std::string::npos)
        << run.errors;
  }
  // Refused before serving, the same.
  EXPECT_EQ(RunSimulator({"--stop"}).exitCode, 0);
  EXPECT_EQ(program.Wait(), 0);
  const RunResult serve = RunSimulator({"--serve", "--load=@" + missing});
  EXPECT_EQ(serve.exitCode, 2);
  EXPECT_NE(serve.errors.find("--load was refused: picture \"" + missing + "\": "), std::string::npos)
      << serve.errors;
}

// A link at the socket's place leads nowhere: the control role refuses it as the server does,
// even when a simulator answers at its target.
TEST(SimulatorProgramTest, ControlRefusesALinkedSocket) {
  m470test::TestSysroot sysroot;
  const std::filesystem::path elsewhere = sysroot.Root() / "elsewhere.sock";
  m470sim::Simulator sim;
  m470sim::Server server(sim);
  ASSERT_EQ(server.Listen(elsewhere), 0);
  std::thread serving([&] { server.Run(); });
  std::filesystem::create_symlink(elsewhere, m470sim::net::SocketPath());

  for (const char* action : {"--status", "--stop", "--press-button"}) {
    const RunResult result = RunSimulator({action});
    EXPECT_EQ(result.exitCode, 1) << action;
    EXPECT_NE(result.errors.find("link"), std::string::npos) << result.errors;
  }
  EXPECT_TRUE(Client(elsewhere).Status()) << "the simulator behind the link still runs";
  EXPECT_EQ(sim.Status()->pendingEvents, 0u) << "and got no key press";

  // Serving refuses the link too, and leaves it in place.
  SimulatorProgram second;
  EXPECT_FALSE(second.Start());
  EXPECT_TRUE(std::filesystem::is_symlink(m470sim::net::SocketPath()));

  server.RequestStop();
  serving.join();
}

// What a program that finds a simulator serving says of it.
std::string UsingIt() {
  return "m470-simulator: a simulated M-470 already serves " + m470sim::net::SocketPath().string() + "; using it\n";
}

// Programs started together over a leftover socket: one serves, the others use it, their settings
// going to it, and the socket that stays is the one that answers.
TEST(SimulatorProgramTest, OneOfSeveralServersStartedTogetherServes) {
  m470test::TestSysroot sysroot;
  const int leftover = m470sim::net::Listen(m470sim::net::SocketPath());
  ASSERT_GE(leftover, 0);
  close(leftover);

  constexpr int kPrograms = 6;
  std::vector<std::unique_ptr<SimulatorProgram>> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.push_back(std::make_unique<SimulatorProgram>());
    ASSERT_TRUE(programs.back()->Launch({"--serve", "--load=text,sheets=2"}, SimulatorProgram::Printed::Collected));
  }
  SimulatorProgram* server = nullptr;
  int serving = 0;
  std::vector<std::string> counts;
  for (auto& program : programs) {
    if (program->Ready()) {
      ++serving;
      server = program.get();
      continue;
    }
    const RunResult used = program->Finish();
    EXPECT_EQ(used.exitCode, 0) << used.errors;
    EXPECT_EQ(used.errors, UsingIt());
    counts.push_back(used.output);
  }
  ASSERT_EQ(serving, 1);
  // Each load reached the one that serves, after its own.
  std::sort(counts.begin(), counts.end());
  const std::vector<std::string> expected = {"sheets in the tray: 10\n", "sheets in the tray: 12\n",
                                             "sheets in the tray: 4\n", "sheets in the tray: 6\n",
                                             "sheets in the tray: 8\n"};
  EXPECT_EQ(counts, expected);
  EXPECT_NE(RunSimulator({"--status"}).output.find(" sheets=12 "), std::string::npos);
  const RunResult stop = RunSimulator({"--stop"});
  EXPECT_EQ(stop.exitCode, 0) << stop.errors;
  EXPECT_EQ(server->Wait(), 0) << "the one that serves is the one the socket reaches";
  EXPECT_FALSE(Client().Status()) << "no other server is left listening";
  for (auto& program : programs) program->Stop();
}

// A --serve that finds a simulator serving (as the README's blocks, run one after another, do)
// uses it: its settings go to the running one as the control role sends them, and it ends.
TEST(SimulatorProgramTest, ServingAgainUsesTheRunningSimulator) {
  m470test::TestSysroot sysroot;
  SimulatorProgram first;
  ASSERT_TRUE(first.Start({"--serve", "--load-samples"}));

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* output;
    const char* error;  // after the line that says it uses the running simulator
    const char* status;  // in --status afterwards
  };
  const Case cases[] = {
      {.args = {"--serve"}, .exitCode = 0, .output = "", .error = "", .status = " sheets=6 "},
      {.args = {"--serve", "--load=colour,sheets=3"}, .exitCode = 0, .output = "sheets in the tray: 9\n",
       .error = "", .status = " sheets=9 "},
      {.args = {"--serve", "--job-digit=4", "--load=text"}, .exitCode = 0, .output = "sheets in the tray: 10\n",
       .error = "", .status = " sheets=10 sensor-sheets=0 job=4 "},
      {.args = {"--serve", "--load-sheets=2"}, .exitCode = 0, .output = "", .error = "", .status = " sheets=10 sensor-sheets=2 "},
      // Refused by the running simulator: the control role's failure, and what went before it stays.
      {.args = {"--serve", "--clear-tray", "--load=@" + (sysroot.Root() / "missing.png").string()}, .exitCode = 1,
       .output = "sheets in the tray: 0\n", .error = "m470-simulator: the simulator refused: --load: picture",
       .status = " sheets=0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    SimulatorProgram again;
    ASSERT_TRUE(again.Launch(c.args, SimulatorProgram::Printed::Collected));
    EXPECT_FALSE(again.Ready()) << "it does not serve";
    const RunResult run = again.Finish();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_EQ(run.output, c.output);
    EXPECT_TRUE(run.errors.starts_with(UsingIt() + c.error)) << run.errors;
    if (c.exitCode == 0) {
      EXPECT_EQ(run.errors, UsingIt());
    }
    const RunResult status = RunSimulator({"--status"});
    EXPECT_NE(status.output.find(c.status), std::string::npos) << status.output;
  }
  EXPECT_EQ(RunSimulator({"--stop"}).exitCode, 0);
  EXPECT_EQ(first.Wait(), 0) << "the first one served all along";
  EXPECT_FALSE(Client().Status()) << "and no other serves";
}

// A program that holds the socket's lock is about to serve; one started meanwhile waits for it, and
// serves itself when the holder ends without serving.
TEST(SimulatorProgramTest, AHolderThatEndsBeforeServingLeavesTheSocketToTheNext) {
  m470test::TestSysroot sysroot;
  const std::filesystem::path socket = m470sim::net::SocketPath();
  m470sim::net::Fd held(m470sim::net::LockSocket(socket));
  ASSERT_TRUE(held.Valid());
  // The waiting program's tries at the lock show as openings of the lock file.
  m470sim::net::Fd watch(inotify_init1(IN_CLOEXEC));
  ASSERT_TRUE(watch.Valid());
  ASSERT_GE(inotify_add_watch(watch.Get(), m470sim::net::SocketLockPath(socket).c_str(), IN_OPEN), 0);

  SimulatorProgram waiting;
  ASSERT_TRUE(waiting.Launch({"--serve", "--load=text,sheets=2"}));
  pollfd tried{watch.Get(), POLLIN, 0};
  ASSERT_EQ(poll(&tried, 1, 60000), 1) << "the program never tried the lock";
  held.Close();

  ASSERT_TRUE(waiting.Ready()) << "it serves once the lock is free";
  const RunResult status = RunSimulator({"--status"});
  EXPECT_NE(status.output.find(" sheets=2 "), std::string::npos) << status.output;
  EXPECT_EQ(waiting.Stop(), 0);
}

// What stands at the lock's place is never taken for a lock, nor waited on.
TEST(SimulatorProgramTest, ServingRefusesALockThatIsNoFile) {
  m470test::TestSysroot sysroot;
  const std::filesystem::path lock = m470sim::net::SocketLockPath(m470sim::net::SocketPath());
  std::filesystem::create_directories(lock.parent_path());
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path&);
    const char* said;
  };
  const Case cases[] = {
      {.what = "a FIFO", .make = [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       .said = " is not a plain file"},
      {.what = "a link", .make = [](const std::filesystem::path& p) { std::filesystem::create_symlink("elsewhere", p); },
       .said = " is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(lock);
    SimulatorProgram program;
    ASSERT_TRUE(program.Launch({"--serve"}, SimulatorProgram::Printed::Collected));
    EXPECT_FALSE(program.Ready());
    const RunResult run = program.Finish();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "m470-simulator: cannot serve " + m470sim::net::SocketPath().string() + ": its lock " +
                              lock.string() + c.said + "\n");
    std::filesystem::remove(lock);
  }
}

// A simulator that died leaves its socket behind; the next --serve takes it over and serves its
// own device, not the dead one's tray.
TEST(SimulatorProgramTest, TheSocketOfADeadSimulatorIsTakenOver) {
  m470test::TestSysroot sysroot;
  SimulatorProgram dead;
  ASSERT_TRUE(dead.Start({"--load-samples"}));
  EXPECT_EQ(dead.Kill(), 128 + SIGKILL);
  ASSERT_TRUE(m470sim::net::SocketExists(m470sim::net::SocketPath())) << "the socket is left behind";

  SimulatorProgram next;
  ASSERT_TRUE(next.Start({"--serve", "--load=text,sheets=2"}));
  const RunResult status = RunSimulator({"--status"});
  EXPECT_NE(status.output.find(" sheets=2 "), std::string::npos) << status.output;
  EXPECT_EQ(next.Stop(), 0);
  EXPECT_FALSE(m470sim::net::SocketExists(m470sim::net::SocketPath()));
}

// --status counts the sheets in the tray as the loads leave it; the paper sensor's own sheets
// (--load-sheets) apart.
TEST(SimulatorProgramTest, StatusCountsTheTray) {
  m470test::TestSysroot sysroot;
  SimulatorProgram program;
  ASSERT_TRUE(program.Start());
  struct Case {
    const char* action;
    const char* printed;  // by the action
    const char* sheets;   // in --status after it
  };
  const Case cases[] = {
      {"--load-samples", "sheets in the tray: 6\n", " sheets=6 sensor-sheets=0 "},
      {"--load=colour,sheets=3", "sheets in the tray: 9\n", " sheets=9 sensor-sheets=0 "},
      {"--load-sheets=3", "", " sheets=9 sensor-sheets=3 "},
      {"--clear-tray", "sheets in the tray: 0\n", " sheets=0 sensor-sheets=3 "},
      {"--load-sheets=0", "", " sheets=0 sensor-sheets=0 "},
      {"--load=text,back=text", "sheets in the tray: 1\n", " sheets=1 sensor-sheets=0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const RunResult load = RunSimulator({c.action});
    EXPECT_EQ(load.exitCode, 0) << load.errors;
    EXPECT_EQ(load.output, c.printed);
    const RunResult status = RunSimulator({"--status"});
    EXPECT_EQ(status.exitCode, 0) << status.errors;
    EXPECT_NE(status.output.find(c.sheets), std::string::npos) << status.output;
    EXPECT_TRUE(status.output.starts_with("ready=")) << status.output;
    EXPECT_EQ(std::count(status.output.begin(), status.output.end(), '\n'), 1) << "one line";
    EXPECT_TRUE(status.output.ends_with('\n')) << status.output;
  }
  EXPECT_EQ(program.Stop(), 0);
}

}  // namespace

namespace {

// Runs the program with its output to files (a server it leaves behind keeps them open); its exit
// status, and what it wrote to its error output.
std::pair<int, std::string> RunDetached(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  const std::filesystem::path errors = dir / "background-errors.txt";
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<std::string> argv{SimulatorPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = m470test::SpawnTied(SimulatorPath(), argv, {{0, 0}, {1, out}, {2, err}});
  close(out);
  close(err);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return {-1, ""};
  std::ifstream in(errors);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

}  // namespace

// --serve --background ends once the simulator answers: the very next command finds it, as a
// reader's next line in a terminal does.
TEST(SimulatorProgramTest, ServingInTheBackgroundEndsOnceTheSimulatorAnswers) {
  m470test::TestSysroot sysroot;
  const auto [started, startErrors] = RunDetached({"--serve", "--background", "--load=colour,sheets=2"}, sysroot.Root());
  ASSERT_EQ(started, 0) << startErrors;
  RunResult status = RunSimulator({"--status"});
  EXPECT_EQ(status.exitCode, 0) << status.errors;
  EXPECT_NE(status.output.find(" sheets=2 "), std::string::npos) << status.output;

  // Again while it serves: the settings go to the running one.
  const auto [again, againErrors] = RunDetached({"--serve", "--background", "--load=blank"}, sysroot.Root());
  EXPECT_EQ(again, 0) << againErrors;
  EXPECT_EQ(againErrors, UsingIt());
  status = RunSimulator({"--status"});
  EXPECT_NE(status.output.find(" sheets=3 "), std::string::npos) << status.output;

  EXPECT_EQ(RunSimulator({"--stop"}).exitCode, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Client().Status() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Client().Status()) << "the background server stopped";

  // A server that cannot start gives its own status, and none serves.
  const auto [refused, refusedErrors] =
      RunDetached({"--serve", "--background", "--load=@" + (sysroot.Root() / "missing.png").string()}, sysroot.Root());
  EXPECT_EQ(refused, 2);
  EXPECT_NE(refusedErrors.find("--load was refused"), std::string::npos) << refusedErrors;
  EXPECT_FALSE(Client().Status());
  EXPECT_EQ(RunSimulator({"--background"}).exitCode, 2) << "only with --serve";
}
