// isis-scan --settings: the driver's settings sheet opens before the batch, showing the settings of
// the command line, and the batch scans with what the user keeps there; Cancel scans nothing.
// Headless, isis-scan runs in this process with the simulated M-470 and a dialog script plays the
// person. Under Xvfb the program runs as a person runs it, against the simulator program, and
// xdotool picks on the real window what the script picked headless: the screen shows the
// headless render, and the files are the same. Run where no window can be shown, the program does
// not ask for the sheet, says why and scans nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/dialogs/DriverResources.h"
#include "host/isis/app/IsisHost.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isisscan/Program.h"
#include "host/isisscan/ScanLoop.h"
#include "host/isisscan/TagListing.h"
#include "host/sti/Sti.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "simulator/Simulator.h"
#include "simulator/scan/TraySheets.h"
#include "tests/host/IsisScanRun.h"
#include "tests/isisscan/CommandLine.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessDevice.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NoWindows.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::ui;

constexpr const char* kTray = "text,sheets=2,paper=a6";
constexpr int kSheetsInTray = 2;
// The command line's settings, which the sheet shows first and the person changes.
const std::vector<std::string> kGivenSettings = {"--mode", "colour", "--resolution", "300"};
constexpr const char* kPickedMode = "256-level Gray";
constexpr const char* kPickedResolution = "150 dpi";
constexpr double kPickedDpi = 150;

enum Page { kBasic = 0 };

HWND PageItem(HWND sheet, int id) { return GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), id); }
HWND InnerCombo(HWND sheet, int id) { return GetWindow(PageItem(sheet, id), GW_CHILD); }

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string SelectedText(HWND combo) {
  const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return {};
  char text[256] = {};
  SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(text));
  return text;
}

// What a person does with the keys to pick a combo box's item, the same headless and on X: a click
// on the box (it drops its list), Home, Down to the item, Enter.
struct ComboPick {
  POINT centre;  // screen coordinates of the box
  int downs;     // presses of Down after Home; -1 when the list has no such item
};
ComboPick PlanPick(HWND sheet, int id, const char* item) {
  HWND combo = InnerCombo(sheet, id);
  const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(item));
  return {CentreOf(combo), int(index)};
}
void PressComboKey(int vk) {
  InputKey(vk, true);
  InputKey(vk, false);
}
void PickHeadless(const ComboPick& pick) {
  InputMouseMove(pick.centre);
  InputMouseButton(pick.centre, MouseButton::Left, true);
  InputMouseButton(pick.centre, MouseButton::Left, false);
  PressComboKey(VK_HOME);
  for (int i = 0; i < pick.downs; ++i) PressComboKey(VK_DOWN);
  PressComboKey(VK_RETURN);
}

// What the sheet showed, and where a person finds what the script used.
struct SheetSeen {
  std::string caption;
  std::string modePicked, resolutionPicked;
  RECT sheet{};
  ComboPick mode{}, resolution{};
  POINT ok{};
};

// The script of a person who picks gray and 150 dpi on the Basic page, then closes the sheet with
// `closeId`; before closing, the sheet is rendered into `renderPng` when one is given.
DialogScript PickGrayAnd150(SheetSeen* seen, int closeId, const std::string& renderPng = {}) {
  DialogScript script;
  script.Call([seen](HWND d) {
    PropSheet_SetCurSel(d, nullptr, kBasic);
    seen->caption = GetWindowTextString(d);
    GetWindowRect(d, &seen->sheet);
    seen->ok = CentreOf(GetDlgItem(d, IDOK));
    seen->mode = PlanPick(d, kSheetMode, kPickedMode);
    if (seen->mode.downs >= 0) PickHeadless(seen->mode);
  });
  // The resolution list is read once the new mode has made it.
  script.Call([seen](HWND d) {
    seen->resolution = PlanPick(d, kSheetResolution, kPickedResolution);
    if (seen->resolution.downs >= 0) PickHeadless(seen->resolution);
  });
  script.Call([seen](HWND d) {
    seen->modePicked = SelectedText(InnerCombo(d, kSheetMode));
    seen->resolutionPicked = SelectedText(InnerCombo(d, kSheetResolution));
  });
  if (!renderPng.empty()) script.Render(renderPng);
  return script.Click(closeId);
}

// Every file of the folder a gray page of 8 bits at 150 dpi, as libtiff reads it back.
void ExpectGray150(const fs::path& folder, size_t files) {
  const std::vector<std::string> names = scantest::Names(folder);
  EXPECT_EQ(names.size(), files);
  for (const std::string& name : names) {
    const scantest::ReadBack page = scantest::ReadImage(folder / name);
    ASSERT_TRUE(page.ok) << name << ": " << page.problem;
    EXPECT_EQ(page.samplesPerPixel, 1u) << name;
    EXPECT_EQ(page.bitsPerSample, 8u) << name;
    EXPECT_DOUBLE_EQ(page.xResolution, kPickedDpi) << name;
    EXPECT_DOUBLE_EQ(page.yResolution, kPickedDpi) << name;
  }
}

// isis-scan's line: the settings given, --settings, and the pages into `out`.
std::vector<std::string> CommandLine(const fs::path& out, std::vector<std::string> args = kGivenSettings) {
  for (const char* more : {"--settings", "-o"}) args.emplace_back(more);
  args.push_back((out / "page-%03d.tif").string());
  return args;
}

// ---- headless, isis-scan in this process ----

class ScanSettingsSheet : public testing::Test {
 protected:
  scantest::InProcessDevice m_Device{kTray};
};

TEST_F(ScanSettingsSheet, TheBatchScansWithWhatTheSheetKeepsAndCancelScansNothing) {
  struct Case {
    const char* what;
    int closeId;
    int exitCode;
    size_t files;
    unsigned sheetsLeft;  // in the tray afterwards
    const char* said;
  };
  const Case cases[] = {
      {.what = "Cancel", .closeId = IDCANCEL, .exitCode = isisscan::kExitCancelled, .files = 0,
       .sheetsLeft = kSheetsInTray, .said = "settings: cancelled, nothing scanned"},
      {.what = "OK", .closeId = IDOK, .exitCode = isisscan::kExitOk, .files = kSheetsInTray, .sheetsLeft = 0,
       .said = "page 2"},
  };
  const std::string caption = m_Device.SheetCaption();
  ASSERT_FALSE(caption.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = m_Device.Root() / c.what;
    fs::create_directory(out);
    SheetSeen seen;
    RegisterDialogScript(caption, PickGrayAnd150(&seen, c.closeId));
    const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(CommandLine(out));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_EQ(seen.caption, caption);
    EXPECT_EQ(seen.modePicked, kPickedMode);
    EXPECT_EQ(seen.resolutionPicked, kPickedResolution);
    ExpectGray150(out, c.files);
    EXPECT_EQ(m_Device.Device().SheetsInTray(), c.sheetsLeft);
  }
}

TEST_F(ScanSettingsSheet, TheSheetOpensOnTheSettingsOfTheCommandLine) {
  struct Case {
    std::vector<std::string> given;
    int id;
    const char* shown;
  };
  const Case cases[] = {
      {.given = {"--mode", "colour"}, .id = kSheetMode, .shown = "24-bit Color"},
      {.given = {"--mode", "gray"}, .id = kSheetMode, .shown = "256-level Gray"},
      {.given = {"--mode", "bw", "--resolution", "300"}, .id = kSheetResolution, .shown = "300 dpi"},
      {.given = {"--mode", "bw", "--resolution", "150"}, .id = kSheetResolution, .shown = "150 dpi"},
  };
  const std::string caption = m_Device.SheetCaption();
  const fs::path out = m_Device.Root() / "out";
  fs::create_directory(out);
  for (const Case& c : cases) {
    std::string shown;
    RegisterDialogScript(caption, DialogScript()
                                      .Call([&](HWND d) {
                                        PropSheet_SetCurSel(d, nullptr, kBasic);
                                        shown = SelectedText(InnerCombo(d, c.id));
                                      })
                                      .Click(IDCANCEL));
    const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(CommandLine(out, c.given));
    EXPECT_EQ(run.exitCode, isisscan::kExitCancelled) << run.out;
    EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.given);
  }
  EXPECT_TRUE(scantest::Names(out).empty());
}

// ---- isis-scan run as a program ----

TEST(ScanSettingsSheetProgram, TheOptionIsAFlagAndTheHelpTellsItsExitStatus) {
  const auto given = scantest::ParseCommandLine({"--settings"});
  ASSERT_TRUE(given.has_value());
  EXPECT_TRUE(given->settingsSheet);
  EXPECT_FALSE(scantest::ParseCommandLine({})->settingsSheet);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(scantest::ParseCommandLine({"--settings=yes"}).has_value());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("--settings takes no value"), std::string::npos);
  const isistest::ProgramRun help = isistest::RunIsisScan({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(isistest::Has(help, "--settings")) << help.out;
  EXPECT_TRUE(isistest::Has(help, "6 the batch was cancelled\n(Ctrl-C) or the settings sheet was cancelled (nothing scanned)"))
      << help.out;
  EXPECT_TRUE(
      isistest::Has(help, "8 no window could be\nshown for the settings sheet (the cause is printed; nothing scanned)"))
      << help.out;
}

// Where no window can be shown, whatever the cause, the sheet is not asked for: the program says
// why and ends with its own code, never Cancel's, and the tray keeps every sheet.
TEST(ScanSettingsSheetProgram, WithoutAWindowTheCauseIsSaidAndNothingIsScanned) {
  m470test::TestSysroot root;
  root.InstallStage();
  // A copy: it loads the sysroot's libraries, where the window library may be taken away.
  const fs::path program = m470test::CopyProgramIntoSysroot(root, "bin/isis-scan");
  const fs::path out = root.Root() / "out";
  fs::create_directory(out);
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  for (const m470test::NoWindowsCase& c : m470test::kNoWindowsCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(simtest::RunSimulator({"--clear-tray", std::string("--load=") + kTray}).exitCode, 0);
    const m470test::NoWindowsSetting setting(c.way, root);
    const m470test::ProgramOutcome run = m470test::RunProgram(program.string(), CommandLine(out));
    EXPECT_EQ(run.exitCode, isisscan::kExitNoWindows) << run.output << run.errors;
    const std::string said = "settings: the settings sheet cannot be shown: " + setting.Said();
    EXPECT_NE(run.output.find(said), std::string::npos) << run.output << "\nexpected: " << said;
    EXPECT_NE(run.output.find("; nothing scanned\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cancelled"), std::string::npos) << run.output;
    EXPECT_TRUE(scantest::Names(out).empty());
    // The tray as it was: one more sheet makes three.
    const std::string tray = simtest::RunSimulator({"--load=blank"}).output;
    EXPECT_NE(tray.find("sheets in the tray: 3"), std::string::npos) << tray;
  }
}

// ---- a real window under Xvfb, isis-scan run as a program ----

// Where the headless run found things, for the person's side in the window process.
void WritePlaces(const std::string& path, const SheetSeen& s) {
  std::ofstream f(path);
  f << s.caption << '\n'
    << s.sheet.left << ' ' << s.sheet.top << '\n'
    << s.mode.centre.x << ' ' << s.mode.centre.y << ' ' << s.mode.downs << '\n'
    << s.resolution.centre.x << ' ' << s.resolution.centre.y << ' ' << s.resolution.downs << '\n'
    << s.ok.x << ' ' << s.ok.y << '\n';
}
bool ReadPlaces(const std::string& path, SheetSeen* s) {
  std::ifstream f(path);
  std::getline(f, s->caption);
  f >> s->sheet.left >> s->sheet.top >> s->mode.centre.x >> s->mode.centre.y >> s->mode.downs >>
      s->resolution.centre.x >> s->resolution.centre.y >> s->resolution.downs >> s->ok.x >> s->ok.y;
  return bool(f);
}

// A point found headless, moved to where the sheet lies on the screen.
POINT OnScreen(POINT headless, const SheetSeen& s, const RECT& shown) {
  return {headless.x - s.sheet.left + shown.left, headless.y - s.sheet.top + shown.top};
}

void PickOnX(const ComboPick& pick, const SheetSeen& s, const RECT& shown) {
  const POINT p = OnScreen(pick.centre, s, shown);
  m470test::XClick(p.x, p.y);
  m470test::XKey("Home");
  for (int i = 0; i < pick.downs; ++i) m470test::XKey("Down");
  m470test::XKey("Return");
}

class ScanSettingsSheetXvfb : public m470test::XvfbTest {};

TEST_F(ScanSettingsSheetXvfb, APersonPicksGrayAnd150DpiOnTheRealSheetAndTheFilesFollow) {
  if (!InXvfbProcess()) {
    // This process is headless: the same picks by the script give the places and the picture.
    scantest::InProcessDevice device(kTray);
    const fs::path out = device.Root() / "out";
    fs::create_directory(out);
    SheetSeen seen;
    RegisterDialogScript(device.SheetCaption(), PickGrayAnd150(&seen, IDOK, SharedFile("headless.png")));
    const scantest::InProcessDevice::Run run = device.RunIsisScan(CommandLine(out));
    ASSERT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    ASSERT_GE(seen.mode.downs, 0);
    ASSERT_GE(seen.resolution.downs, 0);
    ExpectGray150(out, kSheetsInTray);
    WritePlaces(SharedFile("places.txt"), seen);
  }
  if (!UnderXvfb()) return;

  SheetSeen seen;
  ASSERT_TRUE(ReadPlaces(SharedFile("places.txt"), &seen));
  m470test::TestSysroot root;
  root.InstallStage();
  const fs::path out = root.Root() / "out";
  fs::create_directory(out);
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  ASSERT_EQ(simtest::RunSimulator({"--clear-tray", std::string("--load=") + kTray}).exitCode, 0);

  // The scanner the headless run used, chosen on the command line: a fresh setup would otherwise
  // ask for one first.
  const std::string prefix = "Properties for ";
  ASSERT_TRUE(seen.caption.starts_with(prefix)) << seen.caption;
  std::vector<std::string> args = {"--device", seen.caption.substr(prefix.size())};
  for (const std::string& arg : CommandLine(out)) args.push_back(arg);
  isistest::IsisScanProcess program(args);
  ASSERT_TRUE(program.Started());

  const unsigned long window = m470test::XWaitForWindow(seen.caption);
  if (!window) {
    ADD_FAILURE() << "the sheet \"" << seen.caption << "\" never showed; isis-scan said: " << program.Stop().out;
    return;
  }
  RECT shown{};
  ASSERT_TRUE(m470test::XWindowRect(window, &shown));
  m470test::XFocusWindow(window);
  PickOnX(seen.mode, seen, shown);
  PickOnX(seen.resolution, seen, shown);
  EXPECT_TRUE(ExpectScreen(shown, SharedFile("headless.png")));
  const POINT ok = OnScreen(seen.ok, seen, shown);
  m470test::XClick(ok.x, ok.y);
  const isistest::ProgramRun run = program.Finish();
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  ExpectGray150(out, kSheetsInTray);
}

}  // namespace
