// The factory tool's window: the key and sensor pictures follow the device's status word, the
// keypad runs the steps only while the focus is outside the new serial number, the hand-over
// starts the chosen program by its path and takes the scanner back once it has ended, and the
// window looks as its golden picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/gdi/Gdi.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/factory/FactoryHandOver.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "tests/svctool/factory/FactoryTestSupport.h"

namespace factorytest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kArrivalNames[] = {"STI\\TARVO TX-6620C USB", "STI\\TARVO   TX-6620C        ",
                                         "STI\\TARVO Sol-R   "};

class FactoryWindow : public FactoryTest {
 protected:
  // The pictures' bitmaps: control, bitmap shown.
  static std::vector<std::pair<int, uint16_t>> Pictures(const D& dialog) {
    std::vector<std::pair<int, uint16_t>> shown;
    for (const int id : {D::kStartKey, D::kStopKey, D::kDownKey, D::kUpKey, D::kCover, D::kDoor, D::kFeedSensor,
                         D::kPowerSwitch}) {
      shown.emplace_back(id, dialog.ShownBitmap(id));
    }
    return shown;
  }

  // The production program under a name with a blank and an extension, in its own folder.
  fs::path InstallProgram(const std::string& name) {
    const fs::path folder = m_Machine.root.Root() / "Line Tools";
    fs::create_directories(folder);
    const fs::path program = folder / name;
    fs::copy_file(HandOverProgram(), program, fs::copy_options::overwrite_existing);
    return program;
  }
  // The next open-file dialog chooses `path`.
  static void AnswerFile(const fs::path& path) {
    SetFileDialogScript([path](bool, const FileDialogRequest&) -> std::optional<FileDialogResult> {
      return FileDialogResult::Select({path.string()});
    });
  }
  static std::vector<std::string> Records(const fs::path& program) {
    std::vector<std::string> lines;
    std::ifstream in(program.string() + ".record");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Bits 31 to 23 of the FF 52 word: each input held alone on the device shows its own picture set
// and every other one clear; when the hold ends, its picture shows clear again.
TEST_F(FactoryWindow, ThePicturesFollowTheStatusWord) {
  using m470sim::HeldInput;
  struct Case {
    HeldInput input;
    int control;
    uint16_t set;
  };
  const Case cases[] = {
      {HeldInput::Start, D::kStartKey, 230}, {HeldInput::Stop, D::kStopKey, 233},
      {HeldInput::Down, D::kDownKey, 238},   {HeldInput::Up, D::kUpKey, 242},
      {HeldInput::Cover, D::kCover, 248},    {HeldInput::Door, D::kDoor, 229},
      {HeldInput::Feed, D::kFeedSensor, 227}, {HeldInput::Power, D::kPowerSwitch, 250},
  };
  const std::vector<std::pair<int, uint16_t>> allClear = {
      {D::kStartKey, 231}, {D::kStopKey, 234}, {D::kDownKey, 236}, {D::kUpKey, 243},
      {D::kCover, 249},    {D::kDoor, 226},    {D::kFeedSensor, 228}, {D::kPowerSwitch, 251}};
  constexpr uint32_t kHoldMs = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Device().HoldInput(c.input, kHoldMs);
    D dialog(Scanner());
    std::vector<std::pair<int, uint16_t>> held, released;
    DialogScript script;
    NextPictures(script, dialog).Call([&](HWND) { held = Pictures(dialog); }).Wait(kHoldMs);
    NextPictures(script, dialog);
    NextPictures(script, dialog).Call([&](HWND) { released = Pictures(dialog); });
    EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
    std::vector<std::pair<int, uint16_t>> expected = allClear;
    for (auto& [control, bitmap] : expected) {
      if (control == c.control) bitmap = c.set;
    }
    EXPECT_EQ(held, expected);
    EXPECT_EQ(released, allClear);
  }
  EXPECT_GT(SensorReads(), 2u);
}

// Unplugged, every picture shows clear and the tool asks for the device every second; plugged in
// again, the tool connects and the monitor reads again.
TEST_F(FactoryWindow, UnpluggedThePicturesShowClearUntilTheDeviceIsBack) {
  Device().LoadSheet(m470sim::scan::Sheet{});
  D dialog(Scanner());
  uint32_t away = 1;
  int stateAway = -1;
  int stateBack = -1;
  size_t readsBack = 0;
  DialogScript script;
  NextPictures(script, dialog)
      .Call([&](HWND) { Device().SetPlugged(false); })
      .Wait(1000)  // the device list is looked at
      .Call([&](HWND) {
        away = dialog.ShownWord();
        stateAway = dialog.ConnectionState();
      })
      .Wait(D::kPollMs)
      .Wait(D::kPollMs)
      .Call([&](HWND) {
        EXPECT_EQ(dialog.ConnectionState(), D::kNoDevice);
        Device().SetPlugged(true);
        Device().ClearReceived();
      })
      .Wait(D::kPollMs)
      .Wait(D::kPollMs)
      .Call([&](HWND) { stateBack = dialog.ConnectionState(); });
  NextPictures(script, dialog).Call([&](HWND) { readsBack = SensorReads(); });
  EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
  EXPECT_EQ(away, 0u);
  EXPECT_EQ(stateAway, D::kNoDevice);
  EXPECT_EQ(stateBack, D::kMonitored);
  EXPECT_GT(readsBack, 0u);
}

// A device that arrives while the tool has none is connected at once with the names of the line's
// other models as well as the tool's own; one that no name fits leaves the tool asking every second.
TEST_F(FactoryWindow, AnArrivingDeviceIsConnectedWithTheOtherModelsNames) {
  struct Case {
    const char* friendlyName;
    const char* connectedName;  // empty: none
  };
  const Case cases[] = {
      {"TARVO Sol-R   USB", "STI\\TARVO Sol-R   "},
      {"TARVO   TX-6620C        USB", "STI\\TARVO   TX-6620C        "},
      {"TARVO TX-6620C USB", "STI\\TARVO TX-6620C USB"},
      {"TARVO Sol-R USB", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.friendlyName);
    const int expected = *c.connectedName != 0 ? D::kMonitored : D::kNoDevice;
    StartDevice();
    Connect(brisko::kLevelFactory);
    D dialog(Scanner());
    int stateArrived = -1;
    int stateLater = -1;
    std::string connectedName;
    size_t readsLater = 0;
    DialogScript script;
    NextPictures(script, dialog)
        .Call([&](HWND) { Device().SetPlugged(false); })
        .Wait(1000)  // the device list is looked at
        .Call([&](HWND) {
          ASSERT_EQ(dialog.ConnectionState(), D::kNoDevice);
          // The same cable, another model on it.
          m470sim::DeviceOptions options;
          options.friendlyName = c.friendlyName;
          StartDevice(std::move(options));
        })
        .Wait(platform::ui::kDeviceWatchPeriodMs)
        .Call([&](HWND) {
          stateArrived = dialog.ConnectionState();
          connectedName = Scanner().GetConnectedDeviceName();
        })
        .Wait(D::kPollMs)
        .Wait(D::kPollMs)
        .Call([&](HWND) {
          stateLater = dialog.ConnectionState();
          Device().ClearReceived();
        });
    // The monitor's next read, when it runs again: a tick of its timer shows what it read and asks
    // for the next, which comes on the monitor's own thread in real time (the ticks are virtual
    // and pass at once, however long a loaded machine keeps that thread waiting).
    script
        .Call([&](HWND) {
          while (dialog.MonitorRunning() && dialog.PendingUpdates() <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        })
        .Wait(D::kSensorMs)
        .Call([&](HWND) {
          const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
          while (dialog.MonitorRunning() && SensorReads() == 0 && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          readsLater = SensorReads();
        });
    // Further ticks: a monitor that should not run would read in them.
    for (int tick = 0; tick < 30; ++tick) {
      script.Wait(D::kSensorMs).Call([&](HWND) { readsLater = std::max(readsLater, SensorReads()); });
    }
    EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
    const std::vector<std::string>& names = Scanner().DeviceNames();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"STI\\TARVO TX-6620C USB", "STI\\TARVO   TX-6620C        ",
                                        "STI\\TARVO Sol-R   "}));
    EXPECT_EQ(stateArrived, expected);
    EXPECT_EQ(stateLater, expected);
    if (expected == D::kMonitored) {
      EXPECT_EQ(connectedName, c.connectedName);
    }
    EXPECT_EQ(readsLater > 0, expected == D::kMonitored);
  }
}

// Every arrival tries the line's other models, yet the tool's names list them once: arrivals of
// a day on the line do not make each connection walk a longer list.
TEST_F(FactoryWindow, ArrivalsListTheOtherModelsNamesOnce) {
  const std::vector<std::string> started = Scanner().DeviceNames();
  D dialog(Scanner());
  std::vector<std::string> names;
  std::vector<int> states;
  DialogScript script;
  NextPictures(script, dialog);
  for (int arrival = 0; arrival < 3; ++arrival) {
    script.Call([&](HWND) { Device().SetPlugged(false); })
        .Wait(1000)  // the device list is looked at
        .Call([&](HWND) {
          // A model no name fits: the tool keeps looking, and the next arrival tries again.
          m470sim::DeviceOptions options;
          options.friendlyName = "TARVO Sol-R USB";
          StartDevice(std::move(options));
        })
        .Wait(platform::ui::kDeviceWatchPeriodMs)
        .Call([&](HWND) { states.push_back(dialog.ConnectionState()); });
  }
  script.Call([&](HWND) { names = Scanner().DeviceNames(); });
  EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
  std::vector<std::string> expected = started;
  for (const char* name : kArrivalNames) expected.push_back(name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(states, (std::vector<int>{D::kNoDevice, D::kNoDevice, D::kNoDevice}));
}

// A device unplugged while a step runs is left to the step; once the step has ended, the tool
// finds it gone, shows every picture clear and asks for it every second until it is back.
TEST_F(FactoryWindow, ADeviceUnpluggedDuringAStepIsLookedForAfterIt) {
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([&](HWND) {
                                           // While the motors run.
                                           ASSERT_TRUE(dynamic_cast<platform::VirtualClock&>(platform::GetClock()).AwaitWaiters(1));
                                           Device().SetPlugged(false);
                                         })
                                         .Wait(1000)  // the device list is looked at
                                         .Call([](HWND d) {
                                           FinishWorkerOnTheClock<brisko::CAdjustmentDlg>(d);
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  Device().HoldInput(m470sim::HeldInput::Power, 600000);
  // Each speed of the motor check runs this long.
  Scanner().GetToolSettings().motorCheckWaitTime.SetValue(3000);
  D dialog(Scanner());
  int stateAfterStep = -1;
  uint32_t wordAfterStep = 1;
  int stateBack = -1;
  DialogScript script;
  NextPictures(script, dialog)
      .Call([&](HWND d) {
        Press(d, D::kMotor);
        stateAfterStep = dialog.ConnectionState();
        wordAfterStep = dialog.ShownWord();
        Device().SetPlugged(true);
      })
      .Wait(D::kPollMs)
      .Wait(D::kPollMs)
      .Call([&](HWND) { stateBack = dialog.ConnectionState(); });
  EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
  EXPECT_EQ(stateAfterStep, D::kNoDevice);
  EXPECT_EQ(wordAfterStep, 0u);
  EXPECT_EQ(stateBack, D::kMonitored);
}

// The keypad runs the steps while the focus is elsewhere; in the new serial number's edit only
// Enter is kept back, so "2" does not start the motors there and Escape closes the tool.
TEST_F(FactoryWindow, KeypadKeysActOnlyOutsideTheNewSerialNumber) {
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([](HWND d) {
                                           FinishWorkerOnTheClock<brisko::CAdjustmentDlg>(d);
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  D dialog(Scanner());
  bool focusInEdit = false;
  std::vector<uint8_t> inEdit;
  bool markInEdit = true;
  QueueDialogScript(DialogScript()
                        .Key(VK_NUMPAD0 + 3)  // to the new serial number
                        .Call([&](HWND d) { focusInEdit = GetFocus() == GetDlgItem(d, D::kNewSerial); })
                        .Key(VK_NUMPAD0 + 2)
                        .Key(VK_RETURN)
                        .Key(VK_NUMPAD0 + 9)
                        .Call([&](HWND d) {
                          inEdit = ServiceCodes();
                          markInEdit = Shown(d, D::kDoneMarks[1]);
                          SetFocus(GetDlgItem(d, D::kMotor));
                        })
                        .Key(VK_NUMPAD0 + 8)
                        .Key(VK_RETURN)
                        .Key(VK_ESCAPE)
                        .Key(VK_NUMPAD0 + 2)
                        .Call([&](HWND d) {
                          EXPECT_TRUE(Shown(d, D::kDoneMarks[1])) << "numeric pad 2 ran the motor step";
                          SetFocus(GetDlgItem(d, D::kNewSerial));
                        })
                        .Key(VK_ESCAPE));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(focusInEdit);
  EXPECT_TRUE(inEdit.empty()) << "no motor ran from the edit";
  EXPECT_FALSE(markInEdit);
  const std::vector<uint8_t> codes = ServiceCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), uint8_t{0x50}), 5) << "one motor check";
}

// "7: Select App": the chosen program (a blank and an extension in its name) runs by its path with
// no argument, after the tool let go of the scanner; its path is kept whole in the profile; once
// it has ended the tool connects again and "5: Go toApplication" runs the same program.
TEST_F(FactoryWindow, TheHandOverRunsTheChosenProgramAndTakesTheScannerBack) {
  const fs::path program = InstallProgram("assembly check -x.exe");
  SetFileDialogScript([&](bool save, const FileDialogRequest& request) -> std::optional<FileDialogResult> {
    EXPECT_FALSE(save);
    EXPECT_EQ(request.defaultExt, "exe");
    EXPECT_EQ(request.filters.size(), 2u);
    if (request.filters.size() == 2) {
      EXPECT_EQ(request.filters[0].label, "exe File(*.exe)");
      EXPECT_EQ(request.filters[0].pattern, "*.exe");
      EXPECT_EQ(request.filters[1].pattern, "*.*");
    }
    return FileDialogResult::Select({program.string()});
  });
  D dialog(Scanner());
  int stateDuring = -1;
  int stateAfter = -1;
  size_t readsAfter = 0;
  const auto handOver = [&](int button) {
    return [&, button](HWND d) {
      fwtest::ClockPump pump(dynamic_cast<platform::VirtualClock&>(platform::GetClock()));
      Press(d, button);
      stateDuring = dialog.ConnectionState();
    };
  };
  DialogScript script;
  script.Call(handOver(D::kSelectApplication))
      .Wait(D::kPollMs)
      .Call([&](HWND) {
        stateAfter = dialog.ConnectionState();
        Device().ClearReceived();
      });
  // A read asked for after the log was cleared.
  NextPictures(script, dialog);
  NextPictures(script, dialog).Call([&](HWND) { readsAfter = SensorReads(); }).Call(handOver(D::kGoToApplication)).Wait(D::kPollMs);
  EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
  EXPECT_EQ(Records(program), (std::vector<std::string>{"args=0 device=taken", "args=0 device=taken"}));
  EXPECT_EQ(stateDuring, D::kNoDevice);
  EXPECT_EQ(stateAfter, D::kMonitored);
  EXPECT_GT(readsAfter, 0u);
  COxaArchiveString stored;
  GetProfileArchiveString(stored, brisko::kFactorySection, brisko::kSelectedApplication, "");
  EXPECT_EQ(stored.Value(), program.string());
}

// A path that is no program runs nothing: the tool says why and takes the scanner back.
TEST_F(FactoryWindow, AFileThatIsNoProgramIsNotStarted) {
  const fs::path text = m_Machine.root.Root() / "notes.exe";
  std::ofstream(text) << "#!/bin/sh\necho started > " << (m_Machine.root.Root() / "ran").string() << "\n";
  fs::permissions(text, fs::perms::owner_read | fs::perms::owner_write);
  AnswerFile(text);
  D dialog(Scanner());
  int stateAfter = -1;
  EXPECT_EQ(Run(dialog, DialogScript()
                            .Call([&](HWND d) {
                              fwtest::ClockPump pump(dynamic_cast<platform::VirtualClock&>(platform::GetClock()));
                              Press(d, D::kSelectApplication);
                            })
                            .Wait(D::kPollMs)
                            .Call([&](HWND) { stateAfter = dialog.ConnectionState(); })),
            IDCANCEL);
  EXPECT_FALSE(fs::exists(m_Machine.root.Root() / "ran"));
  EXPECT_EQ(stateAfter, D::kMonitored);
  const std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("may not be run"), std::string::npos) << boxes[0];
}

// Only the factory level hands the scanner over or runs the steps, whatever sends the command.
TEST_F(FactoryWindow, OtherLevelsAreRefused) {
  const fs::path program = InstallProgram("line.exe");
  AnswerFile(program);
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  D dialog(Scanner());
  EXPECT_EQ(Run(dialog, DialogScript().Call([&](HWND d) {
              Press(d, D::kSelectApplication);
              Press(d, D::kGoToApplication);
              Press(d, D::kMotor);
            })),
            IDCANCEL);
  EXPECT_TRUE(Records(program).empty());
  EXPECT_TRUE(ServiceCodes().empty());
  EXPECT_TRUE(Logged("The service level may not run \"7: Select App\"; refused."));
  EXPECT_TRUE(Logged("The service level may not run \"5: Go toApplication\"; refused."));
}

// The factory level's window is its own template as drawn, also where the language's dialogs use
// another font (German: Arial 9): 8-point "MS Sans Serif" is 11 pixels high at 96 dpi.
TEST_F(FactoryWindow, RunsFromItsOwnTemplateWithoutTheLocalisedFont) {
  SetLocLanguage(1031);
  std::string face;
  LONG height = 0;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          LOGFONTA font{};
                          const auto handle = reinterpret_cast<HGDIOBJ>(SendMessageA(d, WM_GETFONT, 0, 0));
                          if (GetObjectA(handle, sizeof font, &font) == sizeof font) {
                            face = font.lfFaceName;
                            height = font.lfHeight;
                          }
                        })
                        .Click(D::kClose));
  EXPECT_EQ(brisko::RunFactoryTool(Scanner()), IDCANCEL);
  EXPECT_EQ(face, "MS Sans Serif");
  EXPECT_EQ(height, -11);
}

TEST_F(FactoryWindow, LooksAsItsGolden) {
  Device().LoadSheet(m470sim::scan::Sheet{});
  Device().HoldInput(m470sim::HeldInput::Start, 60000);
  Device().HoldInput(m470sim::HeldInput::Power, 60000);
  const std::string render = RenderPath("factory-tool.png");
  D dialog(Scanner());
  DialogScript script;
  NextPictures(script, dialog).Render(render);
  EXPECT_EQ(Run(dialog, std::move(script)), IDCANCEL);
  const std::string difference = m470test::CompareWithGolden(render, "factory/factory-tool.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
}  // namespace factorytest
