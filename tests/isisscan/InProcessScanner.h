#pragma once
// The fixture of the tests that scan in this process: a fresh sysroot with the stage installed, the
// simulated M-470 behind the still-image stand-in, and the installed driver loaded, opened and
// started as an ISIS application does.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/sti/Sti.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/support/TestSysroot.h"

namespace scantest {

// Loads the installed driver, opens it and starts it, as an ISIS application does.
inline void OpenAndStart(isis::IsisHost& host) {
  ASSERT_EQ(host.Load(), 0) << host.LastError();
  ASSERT_GE(host.Open(), 0);
  ASSERT_EQ(host.LinkNextModule(), 0);
  ASSERT_GE(host.Send(ZIZ_DRV_SDRIVER), 0);
}

class InProcessScanner : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    m_Root.InstallStage();
    m_Out = m_Root.Root() / "out";
    std::filesystem::create_directory(m_Out);
    m_Simulator = std::make_unique<m470sim::Simulator>();
    StiHostSetAccess(m_Simulator.get());
    OpenAndStart(m_Host);
  }
  void TearDown() override {
    m_Host.Unload();
    StiHostSetAccess(nullptr);
    Dv1HostReset();
  }

  m470sim::Device& Device() { return m_Simulator->GetDevice(); }
  // Sheets into the tray, as the simulator's --load describes them.
  void Load(const char* description) {
    const auto sheets = m470sim::scan::ParseTraySheets(description, 1);
    ASSERT_TRUE(sheets.has_value()) << description;
    for (const auto& sheet : *sheets) Device().LoadSheet(sheet);
  }

  // Reads pages as an application does until one fails or none is left (at most `most` starts):
  // how many came whole, and the first failure's code (0 when none).
  struct ReadUntilFailure {
    int whole = 0;
    int32_t failure = 0;
  };
  ReadUntilFailure ReadPagesUntilFailure(int most = 8) {
    std::vector<uint8_t> chunk(60 * 1024);
    ReadUntilFailure result;
    for (int guard = 0; guard < most && result.failure == 0; ++guard) {
      const int32_t started = m_Host.Send(ZIZ_DRV_SPAGE);
      if (started < 0) {
        result.failure = IsisErrorCode(started);
        break;
      }
      int32_t n = 0;
      while ((n = m_Host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()),
                              reinterpret_cast<intptr_t>(chunk.data()))) > 0) {
      }
      if (IsisErrorCode(n) == ZIZ_ERR_ENDZONE) {
        ++result.whole;
      } else {
        result.failure = IsisErrorCode(n);
      }
    }
    return result;
  }

  m470test::TestSysroot m_Root;
  std::filesystem::path m_Out;
  std::unique_ptr<m470sim::Simulator> m_Simulator;
  isis::IsisHost m_Host;
};

}  // namespace scantest
