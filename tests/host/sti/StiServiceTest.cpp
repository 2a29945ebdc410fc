/*
 * Exercises the still-image interface from creating an instance, through listing and opening
 * devices, to escapes on an open one. The back end decides what there is to list: with none set, a
 * simulated device runs in process, while ScopedAccess puts in one of the test's own, either a
 * fixed list of entries or a simulator whose panel can be worked. It has to be in place before the
 * image is used and is taken out again when the scope ends. Launch information comes by another
 * way, an environment variable that its test sets and clears.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "simulator/Simulator.h"
#include "tests/host/sti/StiTestSupport.h"
#include "tests/support/TestSysroot.h"
#include "wire/PanelPage.h"

namespace {

using namespace stitest;
using ::testing::ElementsAre;

// A back end with several devices, to see what the list passes on.
class ListedDevices final : public m470sim::Access {
 public:
  std::vector<m470sim::DeviceEntry> Devices() override { return m_Devices; }
  std::unique_ptr<m470sim::Port> Open(const std::string& name) override {
    // The name is recorded and nothing is opened, so a test can see that the request got here even
    // though the caller is told there is no device.
    opened.push_back(name);
    return nullptr;
  }
  std::vector<m470sim::DeviceEntry> m_Devices;
  std::vector<std::string> opened;
};

// Puts a host back end in for the lifetime of the object.
struct ScopedAccess {
  // The back end is only borrowed: it has to be declared before this object so that it is still
  // alive when the destructor takes it out.
  explicit ScopedAccess(m470sim::Access* access) { StiHostSetAccess(access); }
  ~ScopedAccess() { StiHostSetAccess(nullptr); }
};

TEST(StiService, WithoutASimulatorProgramTheDeviceRunsInProcess) {
  m470test::TestSysroot sysroot;
  EXPECT_EQ(StiHostBackendKind(), STI_BACKEND_IN_PROCESS);
  Image image = CreateImage();
  const auto devices = List(*image);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_STREQ(devices[0].description, "TARVO M-470 USB");
  EXPECT_STREQ(devices[0].internalName, "M-470\\0000");
  EXPECT_EQ(devices[0].deviceType, STI_DEVICE_TYPE_SCANNER);

  Device device = Open(*image, devices[0].internalName);
  const Result inquiry = Command(*device, {0x12, 0, 0, 0, 36, 0}, 36);
  ASSERT_EQ(inquiry.status, wire::kStiStatusGood);
  // The product name in INQUIRY data starts at byte 16, and "M-470" takes the five bytes up to 21.
  EXPECT_EQ(std::string(inquiry.data.begin() + 16, inquiry.data.begin() + 21), "M-470");
}

TEST(StiService, RefusesBadArguments) {
  m470test::TestSysroot sysroot;
  IStillImageW* image = nullptr;
  EXPECT_EQ(StiCreateInstanceW(nullptr, 1, &image, nullptr), wire::kStiErrInvalidArg);
  // The last argument is COM's outer object for aggregation. A pointer other than null is refused,
  // so the address of image serves merely as one that is not null.
  EXPECT_EQ(StiCreateInstanceW(nullptr, STI_VERSION, &image, &image), wire::kStiErrInvalidArg);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(StiCreateInstanceW(nullptr, STI_VERSION, nullptr, nullptr), wire::kStiErrPointer);

  Image good = CreateImage();
  // A made-up value that is never dereferenced; finding null afterwards shows that the failing
  // call cleared the output.
  IStiDevice* device = reinterpret_cast<IStiDevice*>(1);
  EXPECT_EQ(good->CreateDevice("M-470\\0001", 3, &device, nullptr), wire::kStiErrNoDevice);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(good->CreateDevice(nullptr, 3, &device, nullptr), wire::kStiErrPointer);
  EXPECT_EQ(good->CreateDevice("M-470\\0000", 3, &device, good.get()), wire::kStiErrInvalidArg);
  uint32_t count = 0;
  EXPECT_EQ(good->GetDeviceList(0, 0, &count, nullptr), wire::kStiErrPointer);
}

TEST(StiService, AHostsBackEndListsItsDevicesInOrder) {
  m470test::TestSysroot sysroot;
  ListedDevices listed;
  // The name of 200 characters is left out whole rather than cut short, so three entries give two
  // devices. The other two keep the back end's order, 0002 before 0001, and are not sorted.
  listed.m_Devices = {{"Image\\0002", "TARVO M-470 USB"},
                      {std::string(200, 'x'), "too long to hold"},
                      {"Image\\0001", "OTHER SCANNER"}};
  ScopedAccess scoped(&listed);
  EXPECT_EQ(StiHostBackendKind(), STI_BACKEND_HOST);
  Image image = CreateImage();
  const auto devices = List(*image);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_STREQ(devices[0].internalName, "Image\\0002");
  EXPECT_STREQ(devices[1].internalName, "Image\\0001");
  // Starts at 9 so that the 0 below must have been written by the call, which succeeds even when
  // nothing matches.
  uint32_t count = 9;
  const StiDeviceInformation* list = nullptr;
  EXPECT_EQ(image->GetDeviceList(7, 0, &count, &list), wire::kStiOk);
  EXPECT_EQ(count, 0u) << "no device of another type";

  IStiDevice* device = nullptr;
  EXPECT_EQ(image->CreateDevice("Image\\0001", 3, &device, nullptr), wire::kStiErrNoDevice);
  // Exactly one entry: listing the devices did not open any of them.
  EXPECT_THAT(listed.opened, ElementsAre("Image\\0001"));
}

TEST(StiService, LaunchInformationNamesTheDeviceOfTheEvent) {
  m470test::TestSysroot sysroot;
  Image image = CreateImage();
  // Filled beforehand to show that a failing call leaves an empty string and not the old contents.
  char name[STI_MAX_NAME] = "junk";
  uint32_t event = 7;
  // The variable might be inherited from the environment the tests run in.
  unsetenv(STI_LAUNCH_DEVICE_VARIABLE);
  EXPECT_EQ(image->GetSTILaunchInformation(name, sizeof(name), &event), wire::kStiErrFail);
  EXPECT_STREQ(name, "");
  setenv(STI_LAUNCH_DEVICE_VARIABLE, "M-470\\0000", 1);
  EXPECT_EQ(image->GetSTILaunchInformation(name, sizeof(name), &event), wire::kStiOk);
  EXPECT_STREQ(name, "M-470\\0000");
  EXPECT_EQ(event, 0u);
  // The name has 10 characters and needs 11 bytes with its terminator; a buffer of 4 is refused
  // instead of getting a shortened name.
  char small[4];
  EXPECT_EQ(image->GetSTILaunchInformation(small, sizeof(small), nullptr), wire::kStiErrInvalidArg);
  unsetenv(STI_LAUNCH_DEVICE_VARIABLE);
}

// A simulator of the test, put in as the back end, so that the test can work its panel.
class StiWithSimulator : public ::testing::Test {
 protected:
  // The members are built in the order of their declaration: the simulator, then its place as back
  // end, then the image and the device that use it. Reordering them would open the device on
  // another back end or take the simulator away while the device is still open.
  StiWithSimulator() : m_Scoped(&m_Sim), m_Image(CreateImage()), m_Device(Open(*m_Image, m470sim::kInternalName)) {}

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  ScopedAccess m_Scoped;
  Image m_Image;
  Device m_Device;
};

TEST_F(StiWithSimulator, AButtonPressIsReadOnceThroughThePanelPage) {
  m_Sim.SetJobDigit(2);
  ASSERT_TRUE(m_Sim.PressButton(m470sim::PanelKey::Start));
  // A ten-byte READ: 0x84 in byte 2 selects the panel page, and the 8 in byte 8 is the length,
  // matching the 8 bytes asked of Command.
  const std::vector<uint8_t> read = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  const wire::PanelPage first(Command(*m_Device, read, 8).data);
  EXPECT_TRUE(first.HasEvent());
  EXPECT_EQ(first.JobNumber(), 2);
  // The first read has used up the event, so the same command now finds none.
  EXPECT_FALSE(wire::PanelPage(Command(*m_Device, read, 8).data).HasEvent());
}

TEST_F(StiWithSimulator, ValueEscapesInEveryFormTheCallersUse) {
  uint32_t word = 0;
  uint32_t returned = 9;
  // Flat: the answer in the out buffer.
  EXPECT_EQ(m_Device->Escape(wire::kStiEscapeLargeTransferQuery, nullptr, 0, &word, 4, &returned), wire::kStiOk);
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(returned, 4u);
  // In the in buffer, with its size or without (the pointer form).
  for (uint32_t size : {4u, 0u}) {
    // Cleared on each pass, since the 1 left by the form before would otherwise satisfy the check.
    word = 0;
    EXPECT_EQ(m_Device->Escape(wire::kStiEscapeLargeTransferQuery, &word, size, nullptr, 0, &returned), wire::kStiOk);
    EXPECT_EQ(word, 1u) << size;
    // The count covers the out buffer only, so it is 0 here although the answer did arrive through
    // the in buffer.
    EXPECT_EQ(returned, 0u);
  }
  word = 0;
  EXPECT_EQ(m_Device->Escape(wire::kStiEscapeDeviceStatus, &word, 0, nullptr, 0, nullptr), wire::kStiOk);
  // Only the ready bit is tested; other status bits may be set beside it.
  EXPECT_EQ(word & wire::kStiDeviceReady, wire::kStiDeviceReady);

  // The value itself in place of the in pointer, or in a 4-byte buffer.
  EXPECT_EQ(m_Device->Escape(wire::kStiEscapeLargeTransferSet, reinterpret_cast<void*>(uintptr_t{1}), 0, nullptr, 0,
                             nullptr),
            wire::kStiOk);
  uint32_t timeout = 30000;
  EXPECT_EQ(m_Device->Escape(wire::kStiEscapeSetTimeout, &timeout, 4, nullptr, 0, nullptr), wire::kStiOk);
  // Size 0 is refused here, unlike for the large-transfer setting above, which takes its value in
  // that very form.
  EXPECT_EQ(m_Device->Escape(wire::kStiEscapeSetTimeout, &timeout, 0, nullptr, 0, nullptr), wire::kStiErrInvalidArg);

  // The pointer form of the pass-through would carry 32-bit addresses: refused, nothing sent.
  m_Sim.ClearReceived();
  uint8_t request[32] = {};
  EXPECT_EQ(m_Device->Escape(wire::kStiEscapeScsi, request, 0, nullptr, 0, nullptr), wire::kStiErrInvalidArg);
  EXPECT_TRUE(m_Sim.Received()->empty());
  // A size without a buffer is a pointer error, whereas the buffer without a size just above is an
  // invalid argument.
  EXPECT_EQ(m_Device->Escape(wire::kStiEscapeScsi, nullptr, 28, nullptr, 0, nullptr), wire::kStiErrPointer);
  EXPECT_EQ(m_Device->Escape(0x1234, nullptr, 0, nullptr, 0, nullptr), wire::kStiErrNotImplemented);
}

}  // namespace
