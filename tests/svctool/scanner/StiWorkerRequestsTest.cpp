// The still-image requests the tool's worker thread passes on besides the device's own: device
// information, device values, the scan button's launch registration and the bus refresh, against
// the simulated M-470 (and the second device the simulator can attach).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/eventsvc/EventServiceAbi.h"
#include "platform/registry/Registry.h"
#include "simulator/Identity.h"
#include "svctool/scanner/StiWorker.h"
#include "tests/svctool/scanner/SimulatedScanner.h"
#include "wire/Bytes.h"

namespace fs = std::filesystem;

namespace {

using namespace scannertest;

// Device requests are sent here straight through the worker of the shared CStiInstance, with no
// scanner object in between. Each helper fills one StiRequest for one code, passes it to Call and
// returns the result. What a request changed is then read back with another request or from the
// registry, where the event service looks. The instance is created after the simulator is in place
// and released before the access is taken away.
class StiWorkerRequests : public SimulatedScanner {
 protected:
  void SetUp() override {
    StartDevice();
    ASSERT_EQ(CStiInstance::AddRefOrCreate(nullptr, &m_Instance), wire::kStiOk);
  }
  void TearDown() override {
    // The pointer is null if creating the instance failed in SetUp, since TearDown runs in that
    // case too.
    if (m_Instance) m_Instance->Release();
    SimulatedScanner::TearDown();
  }
  // Call returns the request's result, so the work is done by then. This is why the helpers can
  // pass pointers to their caller's locals and the tests can read them right afterwards.
  wire::StiResult Call(StiRequest& request) { return m_Instance->Worker().Call(request); }

  wire::StiResult Info(const char* name, StiDeviceInformation* info) {
    StiRequest r;
    r.code = StiRequest::kGetDeviceInfo;
    r.name = name;
    r.infoOut = info;
    return Call(r);
  }
  wire::StiResult Refresh(const char* name) {
    StiRequest r;
    r.code = StiRequest::kRefreshDeviceBus;
    r.name = name;
    return Call(r);
  }
  wire::StiResult SetValue(const char* device, const char* value, uint32_t type, const void* data, uint32_t size) {
    StiRequest r;
    r.code = StiRequest::kSetDeviceValue;
    r.name = device;
    r.valueName = value;
    r.value = type;
    // The request's pointer is not const, so constness is dropped here. The data must still be
    // treated as read-only: one caller passes a const array.
    r.in = const_cast<void*>(data);
    r.inSize = size;
    return Call(r);
  }
  wire::StiResult GetValue(const char* device, const char* value, uint32_t* type, void* data, uint32_t* size) {
    StiRequest r;
    r.code = StiRequest::kGetDeviceValue;
    r.name = device;
    r.valueName = value;
    r.typeOut = type;
    r.out = data;
    // The size goes both ways: the buffer's capacity on the way in, the value's size on the way
    // out. Callers have to set it again before each read.
    r.sizeInOut = size;
    return Call(r);
  }
  wire::StiResult Register(const char* app, const char* commandLine) {
    StiRequest r;
    r.code = StiRequest::kRegisterLaunchApplication;
    r.name = app;
    r.commandLine = commandLine;
    return Call(r);
  }
  wire::StiResult Unregister(const char* app) {
    StiRequest r;
    r.code = StiRequest::kUnregisterLaunchApplication;
    r.name = app;
    return Call(r);
  }
  // What the device event service would start on the first device's scan button.
  std::optional<std::string> Launched() {
    // Reads the registry directly and not through the worker, so the check does not depend on the
    // code under test. No value gives nullopt, which the tests take as nothing registered.
    return platform::registry::GetString(platform::HKEY_LOCAL_MACHINE,
                                         std::string(kStiDeviceKey) + "\\" + kStiScanButtonKey, kStiLaunchValue);
  }

  CStiInstance* m_Instance = nullptr;
};

TEST_F(StiWorkerRequests, DeviceInformationAndBusRefreshFollowTheListedDevices) {
  StiDeviceInformation info{};
  ASSERT_EQ(Info(m470sim::kInternalName, &info), wire::kStiOk);
  EXPECT_STREQ(info.description, "TARVO M-470 USB");
  EXPECT_STREQ(info.internalName, m470sim::kInternalName);
  EXPECT_EQ(info.deviceType, STI_DEVICE_TYPE_SCANNER);
  EXPECT_EQ(Refresh(m470sim::kInternalName), wire::kStiOk);

  EXPECT_EQ(Info(m470sim::kSecondInternalName, &info), wire::kStiErrNoDevice) << "not attached yet";
  EXPECT_EQ(Refresh(m470sim::kSecondInternalName), wire::kStiErrNoDevice);
  // The second device is attached while the instance is already running; the same requests that
  // were refused now succeed, so the list is not fixed when the instance is created.
  m_Simulator->SetSecondDevice(true);
  EXPECT_EQ(Refresh(m470sim::kSecondInternalName), wire::kStiOk);
  ASSERT_EQ(Info(m470sim::kSecondInternalName, &info), wire::kStiOk);
  EXPECT_STREQ(info.description, "TARVO TX-470 USB");
  // A missing name is an error of its own, distinct from a name that no listed device has.
  EXPECT_EQ(Info(nullptr, &info), wire::kStiErrPointer);
}

TEST_F(StiWorkerRequests, DeviceValuesLiveWhereTheEventServiceReadsThem) {
  // Low byte first: 0x40 is 64 and 0x9C is 156 * 256 = 39936, together 40000.
  const uint8_t count[4] = {0x40, 0x9C, 0x00, 0x00};  // 40000
  ASSERT_EQ(SetValue(m470sim::kInternalName, "RollerWarnCount", platform::REG_DWORD, count, 4), wire::kStiOk);
  EXPECT_EQ(platform::registry::GetDword(platform::HKEY_LOCAL_MACHINE, std::string(kStiDeviceKey) + "\\DeviceData",
                                         "RollerWarnCount"),
            40000u);

  uint32_t type = 0, size = 0;
  // Without a buffer the call succeeds and reports type and size, so a caller can ask first and
  // allocate afterwards.
  ASSERT_EQ(GetValue(m470sim::kInternalName, "RollerWarnCount", &type, nullptr, &size), wire::kStiOk);
  EXPECT_EQ(type, platform::REG_DWORD);
  EXPECT_EQ(size, 4u);
  // A buffer that is too small fails, unlike the query without one, but still reports the 4 bytes
  // needed.
  uint8_t small[2] = {};
  size = sizeof small;
  EXPECT_EQ(GetValue(m470sim::kInternalName, "RollerWarnCount", &type, small, &size), wire::kStiErrMoreData);
  EXPECT_EQ(size, 4u) << "the size needed";
  uint8_t read[8] = {};
  size = sizeof read;
  ASSERT_EQ(GetValue(m470sim::kInternalName, "RollerWarnCount", &type, read, &size), wire::kStiOk);
  EXPECT_EQ(wire::LoadLE32(read), 40000u);
  EXPECT_EQ(GetValue(m470sim::kInternalName, "PadWarnCount", &type, read, &size), wire::kStiErrNotFound);

  // Each device has values of its own.
  m_Simulator->SetSecondDevice(true);
  size = sizeof read;
  EXPECT_EQ(GetValue(m470sim::kSecondInternalName, "RollerWarnCount", &type, read, &size), wire::kStiErrNotFound);

  struct Refused {
    const char* what;
    const char* device;
    const char* value;
    uint32_t type;
    uint32_t size;
    wire::StiResult result;
  };
  const std::string longName(300, 'v');
  // Each row breaks one rule. An unlisted device gets a result of its own; a bad type, name or
  // size is an invalid argument. A DWORD must have its four bytes, so a size of 2 is refused.
  const Refused refused[] = {
      {"an unlisted device", "M-470\\0009", "X", platform::REG_DWORD, 4, wire::kStiErrNoDevice},
      {"a DWORD of two bytes", m470sim::kInternalName, "X", platform::REG_DWORD, 2, wire::kStiErrInvalidArg},
      {"an unknown type", m470sim::kInternalName, "X", platform::REG_QWORD, 4, wire::kStiErrInvalidArg},
      {"an empty name", m470sim::kInternalName, "", platform::REG_BINARY, 4, wire::kStiErrInvalidArg},
      {"a name too long", m470sim::kInternalName, longName.c_str(), platform::REG_BINARY, 4, wire::kStiErrInvalidArg},
      {"more than a value holds", m470sim::kInternalName, "X", platform::REG_BINARY, STI_MAX_VALUE_SIZE + 1,
       wire::kStiErrInvalidArg},
  };
  // As large as the biggest row asks for, so the size given in any row stays inside the buffer.
  std::vector<uint8_t> data(STI_MAX_VALUE_SIZE + 1, 1);
  for (const Refused& r : refused) {
    EXPECT_EQ(SetValue(r.device, r.value, r.type, data.data(), r.size), r.result) << r.what;
  }
  // The refused writes must leave nothing behind, so X is still not found on the first device.
  size = sizeof read;
  EXPECT_EQ(GetValue(m470sim::kInternalName, "X", &type, read, &size), wire::kStiErrNotFound);
}

TEST_F(StiWorkerRequests, TheScanButtonStartsTheRegisteredProgramUntilItIsUnregistered) {
  // The space in the name shows that the command line is taken as one path and not split at
  // blanks.
  const fs::path program = m_Sysroot.Root() / "scan button.sh";
  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // registered.
  std::ofstream(program) << "#!/bin/sh\n";
  // Gives the owner the right to execute; plain.txt below goes without it and is refused for that
  // reason.
  fs::permissions(program, fs::perms::owner_all);
  const fs::path plain = m_Sysroot.Root() / "plain.txt";
  std::ofstream(plain) << "text";

  struct Refused {
    const char* what;
    std::string commandLine;
  };
  // In the second row the program exists, but the line as a whole names no file. The last row
  // shows that a path which exists is not enough: it has to be a file.
  const Refused refused[] = {
      {"a relative path", "scan button.sh"},
      {"a command with arguments", program.string() + " /StiDevice:%1"},
      {"a file that cannot be run", plain.string()},
      {"a folder", m_Sysroot.Root().string()},
  };
  for (const Refused& r : refused) EXPECT_EQ(Register("Scan", r.commandLine.c_str()), wire::kStiErrInvalidArg) << r.what;
  EXPECT_EQ(Launched(), std::nullopt);

  ASSERT_EQ(Register("Scan", program.c_str()), wire::kStiOk);
  EXPECT_EQ(Launched(), program.string());
  // Removal goes by the registered name, so another name is not found and the entry stays. After a
  // successful removal the same name is not found either.
  EXPECT_EQ(Unregister("Other"), wire::kStiErrNotFound);
  EXPECT_EQ(Launched(), program.string()) << "another name removes nothing";
  EXPECT_EQ(Unregister("Scan"), wire::kStiOk);
  EXPECT_EQ(Launched(), std::nullopt);
  EXPECT_EQ(Unregister("Scan"), wire::kStiErrNotFound);
}

// A worker started on its own has no still-image object to pass requests to. Each of the six codes
// must come back with a plain failure, even for a device that is listed, and must not leave the
// caller waiting.
TEST_F(StiWorkerRequests, WithoutAnInstanceEveryRequestFails) {
  CStiWorker worker;
  ASSERT_TRUE(worker.Start());
  for (uint32_t code : {StiRequest::kGetDeviceInfo, StiRequest::kGetDeviceValue, StiRequest::kSetDeviceValue,
                        StiRequest::kRegisterLaunchApplication, StiRequest::kUnregisterLaunchApplication,
                        StiRequest::kRefreshDeviceBus}) {
    StiRequest r;
    r.code = code;
    r.name = m470sim::kInternalName;
    EXPECT_EQ(worker.Call(r), wire::kStiErrFail) << code;
  }
}

}  // namespace
