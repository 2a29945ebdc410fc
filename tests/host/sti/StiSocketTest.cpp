#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "simulator/Identity.h"
#include "simulator/Socket.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/host/sti/StiTestSupport.h"
#include "tests/support/TestSysroot.h"
#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace stitest;

const std::vector<uint8_t> kReadPanel = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
const std::vector<uint8_t> kReadBank0 = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
const std::vector<uint8_t> kSendBank0 = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};

TEST(StiSocket, ProcessesShareTheSimulatorProgramsDevice) {
  m470test::TestSysroot sysroot;
  simtest::SimulatorProgram program;
  ASSERT_TRUE(program.Start());
  EXPECT_EQ(StiHostBackendKind(), STI_BACKEND_SOCKET);

  Image image = CreateImage();
  const auto devices = List(*image);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_STREQ(devices[0].description, "TARVO M-470 USB");
  Device device = Open(*image, devices[0].internalName);

  // Another process presses the button; this one reads the event once.
  EXPECT_EQ(simtest::RunSimulator({"--job-digit=5", "--press-button"}).exitCode, 0);
  const wire::PanelPage event(Command(*device, kReadPanel, 8).data);
  EXPECT_TRUE(event.HasEvent());
  EXPECT_EQ(event.JobNumber(), 5);
  EXPECT_FALSE(wire::PanelPage(Command(*device, kReadPanel, 8).data).HasEvent());

  // Service data written through SEND is there after the program restarts.
  wire::ServiceDataPage bank0(Command(*device, kReadBank0, 128).data);
  bank0.Set(wire::ServiceField::PadBaseCount, 31337);
  EXPECT_EQ(Command(*device, kSendBank0, 0, {bank0.Bytes().begin(), bank0.Bytes().end()}).status,
            wire::kStiStatusGood);
  EXPECT_EQ(program.Stop(), 0);

  EXPECT_EQ(Command(*device, {0x00, 0, 0, 0, 0, 0}, 0).result, wire::kStiErrNotConnected)
      << "a device whose program went away";

  simtest::SimulatorProgram restarted;
  ASSERT_TRUE(restarted.Start());
  Image again = CreateImage();
  Device reopened = Open(*again, m470sim::kInternalName);
  EXPECT_EQ(wire::ServiceDataPage(Command(*reopened, kReadBank0, 128).data).Get(wire::ServiceField::PadBaseCount),
            31337u);
}

// The program went away and left its socket: the device it served is unreachable. No device is
// listed or opened, rather than a private simulator with another tray standing in for it.
TEST(StiSocket, ASocketNobodyAnswersAtIsAnUnreachableDeviceNotAnotherOne) {
  m470test::TestSysroot sysroot;
  const int fd = m470sim::net::Listen(m470sim::net::SocketPath());
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(m470sim::net::SocketExists(m470sim::net::SocketPath()));
  EXPECT_EQ(StiHostBackendKind(), STI_BACKEND_SOCKET);
  Image image = CreateImage();
  uint32_t count = 99;
  const StiDeviceInformation* list = nullptr;
  EXPECT_EQ(image->GetDeviceList(STI_DEVICE_TYPE_ALL, 0, &count, &list), wire::kStiErrNotConnected);
  EXPECT_EQ(count, 0u);
  IStiDevice* device = nullptr;
  EXPECT_EQ(image->CreateDevice(m470sim::kInternalName, STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr),
            wire::kStiErrNotConnected);
  EXPECT_EQ(device, nullptr);
}

// A simulator program that takes connections and hangs up without a word: the device list is an
// error, not a list of no devices.
TEST(StiSocket, AProgramThatDoesNotAnswerIsAnError) {
  m470test::TestSysroot sysroot;
  const int listening = m470sim::net::Listen(m470sim::net::SocketPath());
  ASSERT_GE(listening, 0);
  std::thread hangingUp([listening] {
    int fd;
    while ((fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) close(fd);
  });
  EXPECT_EQ(StiHostBackendKind(), STI_BACKEND_SOCKET);
  Image image = CreateImage();
  uint32_t count = 99;
  const StiDeviceInformation* list = nullptr;
  EXPECT_EQ(image->GetDeviceList(STI_DEVICE_TYPE_ALL, 0, &count, &list), wire::kStiErrNotConnected);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
  IStiDevice* device = nullptr;
  EXPECT_EQ(image->CreateDevice(m470sim::kInternalName, STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr),
            wire::kStiErrNotConnected);
  EXPECT_EQ(device, nullptr);
  shutdown(listening, SHUT_RDWR);
  hangingUp.join();
  close(listening);
}

}  // namespace
