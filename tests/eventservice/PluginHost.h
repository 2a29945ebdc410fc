#pragma once
// What the event service does with the plug-in, done by a test: the simulator program serves the
// device, the still-image service opens it, the plug-in is loaded from the install tree and called
// through its entry points. The plug-in's trace lines are collected.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/eventsvc/EventServiceAbi.h"
#include "platform/debug/DebugOutput.h"
#include "platform/library/Library.h"
#include "platform/net/Socket.h"
#include "platform/pipe/NamedPipe.h"
#include "simulator/Client.h"
#include "simulator/Identity.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"

namespace svctest {

inline constexpr const char* kQuorvel = "M-470 Service Pipe for Quorvel";
inline constexpr const char* kSkendra = "M-470 Service Pipe for Skendra";

// The debug output of the process while a test runs.
class TraceLines {
 public:
  static TraceLines& Get() {
    static TraceLines lines;
    return lines;
  }
  void Start() {
    Clear();
    platform::SetDebugSink(&Receive);
  }
  void Finish() { platform::SetDebugSink(nullptr); }
  void Clear() {
    std::lock_guard g(m_Lock);
    m_Lines.clear();
  }
  std::vector<std::string> Lines() {
    std::lock_guard g(m_Lock);
    return m_Lines;
  }
  size_t Count(const std::string& line) {
    std::lock_guard g(m_Lock);
    return static_cast<size_t>(std::count(m_Lines.begin(), m_Lines.end(), line));
  }

 private:
  static void Receive(const char* line) {
    TraceLines& self = Get();
    std::lock_guard g(self.m_Lock);
    self.m_Lines.emplace_back(line);
  }
  std::mutex m_Lock;
  std::vector<std::string> m_Lines;
};

// A client of one job pipe.
class PipeClient {
 public:
  explicit PipeClient(const char* name) : m_Fd(platform::pipe::ConnectPipe(name)) {}
  bool Valid() const { return m_Fd.Valid(); }
  int Fd() const { return m_Fd.Get(); }
  bool Send(uint32_t message) {
    uint8_t bytes[4];
    wire::StoreLE32(bytes, message);
    return SendBytes(bytes);
  }
  bool SendBytes(std::span<const uint8_t> bytes) {
    return platform::net::WriteAll(m_Fd.Get(), bytes, platform::net::After(std::chrono::seconds(30)));
  }
  // The next answer; nothing when the server hung up.
  std::optional<uint32_t> Receive() {
    uint8_t bytes[4];
    if (!platform::net::ReadAll(m_Fd.Get(), bytes, platform::net::After(std::chrono::seconds(30)))) return std::nullopt;
    return wire::LoadLE32(bytes);
  }
  // True when the server hung up (the next read ends without bytes).
  bool HungUp() {
    uint8_t byte = 0;
    return !platform::net::ReadAll(m_Fd.Get(), std::span(&byte, 1), platform::net::After(std::chrono::seconds(30)));
  }
  void Close() { m_Fd.Close(); }

 private:
  platform::net::Fd m_Fd;
};

// Asks the job number on a fresh connection and hangs up.
inline std::optional<uint32_t> AskJobNumber() {
  PipeClient client(kQuorvel);
  if (!client.Valid() || !client.Send(2)) return std::nullopt;
  const auto job = client.Receive();
  client.Send(5);
  return job;
}

template <class T>
struct Releasing {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};

class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Sysroot.InstallStage();
    ASSERT_TRUE(m_Program.Start());
    IStillImageW* sti = nullptr;
    ASSERT_EQ(StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr), wire::kStiOk);
    m_Sti.reset(sti);
    m_Device = OpenDevice();
    ASSERT_TRUE(m_Device);
    TraceLines::Get().Start();
    LoadPlugin();
  }
  void TearDown() override {
    UnloadPlugin();
    TraceLines::Get().Finish();
  }

  std::unique_ptr<IStiDevice, Releasing<IStiDevice>> OpenDevice() {
    IStiDevice* device = nullptr;
    m_Sti->CreateDevice(m470sim::kInternalName, STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr);
    return std::unique_ptr<IStiDevice, Releasing<IStiDevice>>(device);
  }

  void LoadPlugin() {
    auto loaded = platform::library::Library::Load("M470", "M470SVC.dll");
    ASSERT_TRUE(loaded) << loaded.Error();
    m_Plugin = loaded.Take();
    m_Initialize = m_Plugin.Resolve<StiPluginInitialize>("Initialize");
    m_Arrival = m_Plugin.Resolve<StiPluginDeviceArrival>("DeviceArrival");
    m_Notification = m_Plugin.Resolve<StiPluginGetNotification>("GetNotification");
    ASSERT_TRUE(m_Initialize && m_Arrival && m_Notification);
  }
  void UnloadPlugin() { m_Plugin.Free(); }

  bool Poll() { return m_Notification(m_Device.get()) == kStiEventScanToPc; }
  bool PressAndPoll() { return m_Control.PressButton(m470sim::PanelKey::Start) && Poll(); }
  // Reads of the panel page the device received since the last call.
  size_t PanelReads() {
    size_t reads = 0;
    for (const auto& c : m_Control.Received().value_or(std::vector<m470sim::ReceivedCommand>{})) {
      if (c.cdb.size() >= 3 && c.cdb[0] == 0x28 && c.cdb[2] == 0x84) ++reads;
    }
    m_Control.ClearReceived();
    return reads;
  }

  m470test::TestSysroot m_Sysroot;
  simtest::SimulatorProgram m_Program;
  m470sim::Client m_Control;
  std::unique_ptr<IStillImageW, Releasing<IStillImageW>> m_Sti;
  std::unique_ptr<IStiDevice, Releasing<IStiDevice>> m_Device;
  platform::library::Library m_Plugin;
  StiPluginInitialize* m_Initialize = nullptr;
  StiPluginDeviceArrival* m_Arrival = nullptr;
  StiPluginGetNotification* m_Notification = nullptr;
};

}  // namespace svctest
