#pragma once
// isis-scan run in this process, headless, against the simulated M-470 in this process: a sysroot
// with the stage installed, the simulator's tray loaded, the program run as its main runs it once
// its command line is parsed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/Program.h"
#include "host/isisscan/TagListing.h"
#include "host/sti/Sti.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Script.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/support/TestSysroot.h"

namespace scantest {

// A sysroot with the stage installed and the simulated M-470 in this process, its tray loaded.
class InProcessDevice {
 public:
  explicit InProcessDevice(const char* tray) {
    platform::ui::SetHeadless();
    platform::ui::ResetDialogScripts();
    Dv1HostReset();
    m_Root.InstallStage();
    m_Simulator = std::make_unique<m470sim::Simulator>();
    StiHostSetAccess(m_Simulator.get());
    const auto sheets = m470sim::scan::ParseTraySheets(tray, 1);
    if (sheets) {
      for (const auto& sheet : *sheets) m_Simulator->GetDevice().LoadSheet(sheet);
    }
  }
  ~InProcessDevice() {
    platform::ui::ResetDialogScripts();
    StiHostSetAccess(nullptr);
    Dv1HostReset();
  }

  m470sim::Device& Device() { return m_Simulator->GetDevice(); }
  const std::filesystem::path& Root() const { return m_Root.Root(); }

  // The settings sheet's caption, as the started driver forms it for its scanner.
  std::string SheetCaption() {
    isis::IsisHost host;
    if (host.Load() != 0 || host.Open() < 0 || host.LinkNextModule() != 0 || host.Send(ZIZ_DRV_SDRIVER) < 0) {
      ADD_FAILURE() << "the driver does not start: " << host.LastError();
      return {};
    }
    const std::string config = isisscan::TagText(host, ISIS_TAG_CONFIG_1);
    const std::string device =
        config == "no devices found" ? isisscan::TagText(host, ISIS_TAG_SCANNER_ID) + " <Simulated>" : config;
    host.Close();
    host.Unload();
    Dv1HostReset();
    return "Properties for " + device;
  }

  // isis-scan with this command line, as its main runs it once the line is parsed.
  struct Run {
    int exitCode = -1;
    std::string out;
  };
  Run RunIsisScan(std::vector<std::string> args) {
    const auto options = scantest::ParseCommandLine(std::move(args));
    if (!options) {
      ADD_FAILURE() << "the command line is refused";
      return {};
    }
    testing::internal::CaptureStdout();
    Run run;
    run.exitCode = isisscan::RunProgram(*options);
    run.out = testing::internal::GetCapturedStdout();
    return run;
  }

 private:
  m470test::TestSysroot m_Root;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
};

}  // namespace scantest
