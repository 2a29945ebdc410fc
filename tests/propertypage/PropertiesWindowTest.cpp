// m470-properties in a real window under Xvfb against the simulator program: a person clicks the
// roller's "&Reset" and answers "Yes"; the device keeps the new base and time, also after the
// simulator program restarts.

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <string>

#include "host/sti/scsi/StiEscapeScsi.h"
#include "platform/process/Process.h"
#include "platform/time/Clock.h"
#include "tests/propertypage/PageHost.h"
#include "tests/support/Xvfb.h"

namespace cpltest {
namespace {

// The three counts differ so the final checks can tell the resets apart: a roller reset moves the
// roller base from 20000 to the paper count of 150000, while an untouched pad base still reads
// 140000.
const std::vector<std::pair<std::string, uint32_t>> kBank0 = {
    {"PaperSupply", 150000}, {"RollerBaseCount", 20000}, {"PadBaseCount", 140000}};

// Where the controls lie, from the window's top-left corner, as the headless run found them.
struct Places {
  POINT reset, yes, ok;
};

// Both rectangles are in screen coordinates, so subtracting the window's corner gives a place that
// holds wherever the window later appears. A control from 300 to 380 in a window whose left edge
// is at 100 gives x = 340 - 100 = 240.
POINT CentreFrom(HWND control, const RECT& window) {
  RECT r{};
  GetWindowRect(control, &r);
  return {(r.left + r.right) / 2 - window.left, (r.top + r.bottom) / 2 - window.top};
}

void WritePlaces(const std::string& path, const Places& p) {
  std::ofstream f(path);
  f << p.reset.x << ' ' << p.reset.y << ' ' << p.yes.x << ' ' << p.yes.y << ' ' << p.ok.x << ' ' << p.ok.y << '\n';
}
// Reads the six numbers in the order WritePlaces puts them, so the two must change together. A
// missing, short or non-numeric file leaves the stream failed, and the answer is false.
bool ReadPlaces(const std::string& path, Places* p) {
  std::ifstream f(path);
  f >> p->reset.x >> p->reset.y >> p->yes.x >> p->yes.y >> p->ok.x >> p->ok.y;
  return bool(f);
}

// The counters bank read through the still-image service, as any program reads it.
bool ReadBank0(wire::ServiceDataPage* bank) {
  IStillImageW* sti = nullptr;
  if (StiCreateInstanceW(nullptr, STI_VERSION, &sti, nullptr) != wire::kStiOk) return false;
  IStiDevice* device = nullptr;
  bool read = false;
  if (sti->CreateDevice(m470sim::kInternalName, STI_DEVICE_MODE_STATUS_AND_DATA, &device, nullptr) == wire::kStiOk) {
    constexpr uint8_t kRead[10] = {0x28, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};
    // The unlock and both releases below stand outside the try, so a command that fails still
    // gives back the lock and the interfaces. The answer is then false, which lets a polling
    // caller simply ask again.
    if (device->LockDevice(60000) == wire::kStiOk) {
      try {
        sti::StiEscapeScsi(device, kRead, bank->Bytes(), wire::StiDirection::In);
        read = true;
      } catch (const sti::StiScsiFailure&) {
      }
      device->UnLockDevice();
    }
    device->Release();
  }
  sti->Release();
  return read;
}

class PropertiesWindow : public m470test::XvfbTest {};

TEST_F(PropertiesWindow, APersonResetsTheRollerCounterAndTheDeviceKeepsIt) {
  // The places are measured outside the Xvfb process and read back once UnderXvfb says yes, so
  // they travel through a shared file and not through a variable.
  if (!InXvfbProcess()) {
    // Headless, the same sheet gives the places of the controls.
    class Headless : public PageHost {
     public:
      using PageHost::SetUp;
      using PageHost::TearDown;
      void TestBody() override {}
      // The person's clicks done by the script; the sheet after them rendered into `after`.
      Places Find(const std::string& after) {
        Places places;
        EXPECT_TRUE(SetBank0(kBank0));
        // The answer to the question is registered before Show, since the box opens while the
        // sheet's own script is still running. The place of "Yes" is measured from the box's
        // corner, not the sheet's.
        RegisterDialogScript("Tarvo M470", DialogScript()
                                               .Call([&](HWND box) {
                                                 RECT at{};
                                                 GetWindowRect(box, &at);
                                                 places.yes = CentreFrom(GetDlgItem(box, IDYES), at);
                                               })
                                               .Click(IDYES));
        // The places are taken first, then the reset is clicked, and the picture is rendered after
        // it, so the picture holds the state that the real window must reach. Cancel then ends the
        // sheet.
        Show(DialogScript()
                 .Call([&](HWND sheet) {
                   RECT at{};
                   GetWindowRect(sheet, &at);
                   places.reset = CentreFrom(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), kRollerReset), at);
                   places.ok = CentreFrom(GetDlgItem(sheet, IDOK), at);
                 })
                 .Click(kRollerReset)
                 .Render(after)
                 .Click(IDCANCEL));
        return places;
      }
    };
    Headless headless;
    headless.SetUp();
    WritePlaces(SharedFile("places.txt"), headless.Find(SharedFile("after-reset.png")));
    headless.TearDown();
  }
  if (!UnderXvfb()) return;

  Places places;
  ASSERT_TRUE(ReadPlaces(SharedFile("places.txt"), &places));
  m470test::TestSysroot root;
  root.InstallStage();
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  m470sim::Client control;
  // The same bank as in the headless run, as the picture made there is compared with this window.
  ASSERT_TRUE(control.SetServiceData(kBank0));

  // Taken before the program starts; together with the time taken after it ends, it brackets the
  // reset time that the device stores.
  const std::time_t before = std::time(nullptr);
  auto spawned = platform::process::Process::Spawn(m470test::TestSysroot::StageDir() / "bin" / "m470-properties", {});
  ASSERT_TRUE(spawned) << "m470-properties did not start";
  platform::process::Process program = spawned.Take();
  // A failed ASSERT returns from the test at once, and this destructor then kills and reaps the
  // program. Being declared after the program, it runs while that object still exists, and before
  // the simulator and the sysroot go.
  struct EndsWithTheTest {
    platform::process::Process& p;
    ~EndsWithTheTest() {
      if (p.IsRunning()) p.Terminate(SIGKILL);
      p.Wait(platform::kInfinite);
    }
  } ends{program};

  const std::string caption = std::string(m470sim::kFriendlyName) + " Properties";
  const unsigned long sheet = m470test::XWaitForWindow(caption);
  ASSERT_NE(sheet, 0u) << "the sheet never showed";
  RECT shown{};
  ASSERT_TRUE(m470test::XWindowRect(sheet, &shown));
  m470test::XFocusWindow(sheet);
  // The stored places are relative, so the window's present corner is added: a corner at 50 and a
  // place of 240 give a click at 290.
  ASSERT_TRUE(m470test::XClick(shown.left + places.reset.x, shown.top + places.reset.y));
  const unsigned long box = m470test::XWaitForWindow("Tarvo M470");
  ASSERT_NE(box, 0u) << "the question never showed";
  RECT boxAt{};
  ASSERT_TRUE(m470test::XWindowRect(box, &boxAt));
  ASSERT_TRUE(m470test::XClick(boxAt.left + places.yes.x, boxAt.top + places.yes.y));

  // The reset is on the device once the bank says so; then OK closes the sheet.
  wire::ServiceDataPage bank;
  // The reset happens in another process, so the bank is read repeatedly until the roller base
  // equals the paper count.
  EXPECT_TRUE(WaitUntil([&] { return ReadBank0(&bank) && bank.Get(wire::ServiceField::RollerBaseCount) == 150000; }))
      << "the roller base never reached the device";
  EXPECT_TRUE(ExpectScreen(shown, SharedFile("after-reset.png"))) << "the sheet shows the roller counter at 0";
  ASSERT_TRUE(m470test::XClick(shown.left + places.ok.x, shown.top + places.ok.y));
  EXPECT_TRUE(program.Wait(60000));
  EXPECT_EQ(program.ExitCode(), 0);
  const std::time_t after = std::time(nullptr);

  // Restarting the simulator program makes the next read show what was kept across the restart,
  // not what the first run held in memory.
  ASSERT_EQ(simulator.Stop(), 0);
  ASSERT_TRUE(simulator.Start());
  ASSERT_TRUE(ReadBank0(&bank));
  EXPECT_EQ(bank.Get(wire::ServiceField::RollerBaseCount), 150000u);
  EXPECT_GE(bank.Get(wire::ServiceField::RollerResetTime), static_cast<uint32_t>(before));
  EXPECT_LE(bank.Get(wire::ServiceField::RollerResetTime), static_cast<uint32_t>(after));
  EXPECT_EQ(bank.Get(wire::ServiceField::ThirdReplacementCount), 150000u);
  EXPECT_EQ(bank.Get(wire::ServiceField::PadBaseCount), 140000u) << "the pad counter stays";
}

}  // namespace
}  // namespace cpltest
