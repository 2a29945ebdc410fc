#pragma once
// The driver's command layer against the simulated M-470: a model driver (and a common-class driver
// for the common operations) whose device is a simulator of the test's own, reached through the
// still-image stand-in, with the trace log on and readable.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/commands/BasicCommands.h"
#include "driver/commands/CommandCore.h"
#include "driver/commands/VendorInquiry.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/folders/Folders.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/framework/DeviceTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace cmdtest {

inline constexpr const char kDeviceName[] = "M-470\\0000";

// The model's device list, for common-class drivers of the tests.
inline const SupportedDeviceEntry* ModelDeviceList() {
  static constexpr SupportedDeviceEntry kList[] = {
      {.name = "TARVO M-470 USB", .modelNumber = 470, .busKind = kBusUsb},
      {.name = nullptr, .modelNumber = 0, .busKind = 0},
  };
  return kList;
}

// The common class with the model's device list, its protected operations opened, and a line
// length the test chooses.
class CommonDriver final : public OxaDriverC {
 public:
  const SupportedDeviceEntry* GetSupportedDeviceList() const override { return ModelDeviceList(); }
  int32_t GetLineBytes(int32_t resolution, bool unrotated, bool check, int32_t spp, int32_t bps) override {
    if (lineBytes < 0) return OxaDriverC::GetLineBytes(resolution, unrotated, check, spp, bps);
    return lineBytes;
  }
  void RunKeepAlive() { KeepAlive(); }
  int32_t lineBytes = -1;
};

// A tag the registry finds by number (and name): values from a function of the index.
class FixedTag final : public SDKTagBaseC {
 public:
  FixedTag(SDKTagRegistryC* registry, uint16_t number, const char* name, int32_t (*value)(int32_t))
      : SDKTagBaseC(registry), m_Number(number), m_Name(name), m_Value(value) {
    registry->NumberTag(registry->GetTagCount() - 1);
  }
  uint16_t GetNumber() const override { return m_Number; }
  const char* GetName() const override { return m_Name; }
  int32_t GetLong(int32_t i) const override { return m_Value(i); }

 private:
  uint16_t m_Number;
  const char* m_Name;
  int32_t (*m_Value)(int32_t);
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The model driver; a test may have it take its scan panel for shown (the pre-scan switch is
// offered beside the panel only).
class BenchDriverC final : public BrskDriverC {
 public:
  bool HasScanPanel() override { return scanPanel || BrskDriverC::HasScanPanel(); }
  bool scanPanel = false;
};

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    drivertest::PrepareDriverSysroot(m_Root);
    m_Bench.Add(kDeviceName);
    ForgetInquiryCache();
    ForgetVendorInquiry();
    SetTraceLogMode(kTraceLogReopen);
    m_Driver = std::make_unique<BenchDriverC>();
    Connect(*m_Driver);
    Sim().ClearReceived();
  }
  ~CommandTest() override {
    m_Driver.reset();
    SetTraceLogMode(kTraceLogOff);
    CloseTraceLog();
    ForgetInquiryCache();
    ForgetVendorInquiry();
  }

  static void Connect(OxaDriverC& driver) {
    driver.StiDevice().Initialize(0);
    driver.StiDevice().SelectDevice("STI - 0000");
  }

  m470sim::Simulator& Sim() { return m_Bench.Sim(kDeviceName); }
  BrskDriverC& Driver() { return *m_Driver; }
  DriverMembersC& Members() { return *m_Driver->Members(); }
  void ShowScanPanel() {
    if (auto* bench = dynamic_cast<BenchDriverC*>(m_Driver.get())) bench->scanPanel = true;
  }

  // The command blocks the device received, in order.
  std::vector<std::vector<uint8_t>> Cdbs() {
    std::vector<std::vector<uint8_t>> cdbs;
    const auto received = Sim().Received();
    for (const m470sim::ReceivedCommand& c : *received) cdbs.push_back(c.cdb);
    return cdbs;
  }
  std::vector<uint8_t> Opcodes() {
    std::vector<uint8_t> ops;
    for (const auto& cdb : Cdbs()) ops.push_back(cdb.at(0));
    return ops;
  }

  // The trace lines written so far that start (after the line prefix) with `start`.
  std::vector<std::string> TraceLines(const std::string& start) {
    const std::string log = ReadText(platform::folders::TempDir() / "Brsk_Driver.LOG");
    std::vector<std::string> found;
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      const size_t text = line.find("]  ");
      if (text != std::string::npos && line.compare(text + 3, start.size(), start) == 0) {
        found.push_back(line.substr(text + 3));
      }
      at = end + 2;
    }
    return found;
  }

  m470test::TestSysroot m_Root;
  devtest::Bench m_Bench;
  devtest::ScopedBench m_Scoped{m_Bench};
  std::unique_ptr<BrskDriverC> m_Driver;
};

}  // namespace cmdtest
