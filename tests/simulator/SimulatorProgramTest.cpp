// The m470-simulator program as people and other processes run it.

#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "simulator/Client.h"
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
    EXPECT_NE(status.output.find("sheets=2 job=3"), std::string::npos) << status.output;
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

// Programs started together over a leftover socket: one serves, the others give up, and the
// socket that stays is the one that answers.
TEST(SimulatorProgramTest, OneOfSeveralServersStartedTogetherServes) {
  m470test::TestSysroot sysroot;
  const int leftover = m470sim::net::Listen(m470sim::net::SocketPath());
  ASSERT_GE(leftover, 0);
  close(leftover);

  constexpr int kPrograms = 6;
  std::vector<std::unique_ptr<SimulatorProgram>> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.push_back(std::make_unique<SimulatorProgram>());
    ASSERT_TRUE(programs.back()->Launch());
  }
  SimulatorProgram* server = nullptr;
  int serving = 0;
  for (auto& program : programs) {
    if (program->Ready()) {
      ++serving;
      server = program.get();
    } else {
      EXPECT_EQ(program->Wait(), 1) << "a program that does not serve says so and ends";
    }
  }
  ASSERT_EQ(serving, 1);
  const RunResult stop = RunSimulator({"--stop"});
  EXPECT_EQ(stop.exitCode, 0) << stop.errors;
  EXPECT_EQ(server->Wait(), 0) << "the one that serves is the one the socket reaches";
  EXPECT_FALSE(Client().Status()) << "no other server is left listening";
  for (auto& program : programs) program->Stop();
}

}  // namespace
