// The five deliverables at once, each started from the install tree as the README says, against one
// simulated M-470 served over its socket: isis-scan scans a batch through the driver and the virtual
// scanner while m470-eventsvc, with the event plug-in, waits for the button; BriskoTool is refused
// the device the driver holds; after the batch the button starts the job application, and the
// property page shows the counters the batch raised.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "platform/time/Clock.h"
#include "simulator/Identity.h"
#include "tests/eventservice/RunningProgram.h"
#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/TestSysroot.h"
#include "tests/svctool/app/ToolInstall.h"

namespace {

namespace fs = std::filesystem;

// Each sheet takes the device this long to feed, and the device answers nothing else meanwhile (a
// device list asked for then waits as long): a batch of kSheets holds the device well beyond what
// the service tool spends on the list and the minute it waits for the device's lock.
constexpr int kSheets = 10;
constexpr int kFeedPaceMs = 15000;
// The counters before the batch; after it they are those of the maintenance page's picture
// (total 123456, roller 100000, pad 3456).
constexpr int kTotalBefore = 123456 - kSheets;

// The commands the device received, each as its first command byte in hex ("1B" SCAN, "16" RESERVE).
std::vector<std::string> Received() {
  std::vector<std::string> commands;
  std::istringstream lines(simtest::RunSimulator({"--received"}).output);
  for (std::string line; std::getline(lines, line);) commands.push_back(line.substr(0, 2));
  return commands;
}

bool Has(const std::vector<std::string>& commands, const std::string& command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// m470-properties as the README starts it headless; its exit code, or -1 when it did not end.
int RenderProperties(const fs::path& program, const fs::path& png) {
  auto spawned = platform::process::Process::Spawn(program, {"--headless", "--render=" + png.string()});
  if (!spawned) return -1;
  platform::process::Process properties = spawned.Take();
  // A guard against a hang, not a measure.
  if (!properties.Wait(120000)) {
    properties.Terminate();
    properties.Wait(platform::kInfinite);
    return -1;
  }
  return properties.ExitCode().value_or(-1);
}

TEST(DeliverablesTogether, TheDriverHoldsTheDeviceThroughItsBatchAndTheOthersMeetItAsItsUsersWould) {
  m470test::TestSysroot root;
  svctest::InstalledTool tool{root};
  tool.SetAccessCodes({{1, "OCTOPUSES"}});
  const fs::path bin = root.Root() / "bin";
  const fs::path out = root.Root() / "scans";
  fs::create_directory(out);

  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  ASSERT_EQ(simtest::RunSimulator({"--load=text,sheets=" + std::to_string(kSheets) + ",paper=a6",
                                   "--feed-pace=" + std::to_string(kFeedPaceMs),
                                   "--service-data=PaperSupply=" + std::to_string(kTotalBefore) +
                                       ",TotalCountCopy=" + std::to_string(kTotalBefore) +
                                       ",RollerBaseCount=23456,PadBaseCount=120000"})
                .exitCode,
            0);

  // The event service with the plug-in, and the job application its installer names.
  ASSERT_TRUE(svctest::RegisterJobApplication(bin / "m470-jobapp"));
  svctest::RunningProgram service;
  ASSERT_TRUE(service.Start(bin / "m470-eventsvc", {}));
  ASSERT_TRUE(service.WaitForLine(std::string("arrival ") + m470sim::kInternalName)) << svctest::Joined(service.Lines());
  const size_t linesAtArrival = service.Lines().size();

  // The driver's batch, scanned ahead: the driver keeps the device from its SCAN to the batch's end.
  ASSERT_EQ(simtest::RunSimulator({"--clear-received"}).exitCode, 0);
  isistest::IsisScanProcess scan(
      {"--set", "ScanAhead=1", "--page-size", "A6", "--output", (out / "page-%03d.png").string()});
  ASSERT_TRUE(scan.Started());
  // Until the batch has begun (a guard, not a measure).
  for (int i = 0; i < 2000 && !Has(Received(), "1B"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Has(Received(), "1B")) << scan.Stop().out;

  // The service tool says at once that it waits, waits its minute for the device and gives up
  // saying why; it sent the device nothing.
  const svctest::ToolRun refused = tool.Run({"-c", "info"}, "octopuses\n");
  EXPECT_EQ(refused.exitCode, 4) << refused.errors;
  EXPECT_EQ(refused.errors,
            "BriskoTool: the scanner is in use by another program; waiting for it (at most 60 s).\n"
            "BriskoTool: the scanner stayed in use by another program for 60 s; nothing reached it.\n");
  EXPECT_EQ(refused.output, "");
  EXPECT_FALSE(Has(Received(), "16")) << "the tool reserved the device in the driver's batch";

  const isistest::ProgramRun scanned = scan.Finish(600);
  EXPECT_EQ(scanned.exitCode, 0) << scanned.out;
  EXPECT_TRUE(isistest::Has(scanned, std::to_string(kSheets) + " sides")) << scanned.out;
  for (int page = 1; page <= kSheets; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", page);
    EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
  }

  // The plug-in waited through the batch: the device never left, and no event came without a press.
  const std::vector<std::string> duringBatch(service.Lines().begin() + static_cast<long>(linesAtArrival),
                                             service.Lines().end());
  EXPECT_TRUE(duringBatch.empty()) << svctest::Joined(duringBatch);
  ASSERT_EQ(simtest::RunSimulator({"--job-digit=3", "--press-button"}).exitCode, 0);
  EXPECT_TRUE(service.WaitForLine("event SCAN_TO_PC")) << svctest::Joined(service.Lines());
  EXPECT_TRUE(service.WaitForLine("launch " + (bin / "m470-jobapp").string())) << svctest::Joined(service.Lines());
  EXPECT_TRUE(service.WaitForLine("job 3")) << svctest::Joined(service.Lines());

  // The batch's sheets counted on the device: the service tool, admitted now, reads them ...
  const svctest::ToolRun counters = tool.Run({"-c", "counters"}, "octopuses\n");
  EXPECT_EQ(counters.exitCode, 0) << counters.errors;
  EXPECT_NE(counters.output.find("Total Count: 123456\n"), std::string::npos) << counters.output;
  EXPECT_NE(counters.output.find("Roller Count: 100000\nPad Count: 3456\n"), std::string::npos) << counters.output;

  // ... and the property page shows them.
  const fs::path sheet = root.Root() / "properties.png";
  EXPECT_EQ(RenderProperties(bin / "m470-properties", sheet), 0);
  const std::string difference = m470test::CompareWithGolden(sheet.string(), "propertypage/maintenance.png");
  EXPECT_TRUE(difference.empty()) << difference;

  EXPECT_EQ(service.Terminate(), 0);
  EXPECT_EQ(simulator.Stop(), 0);
}

}  // namespace
