// The factory tool's steps on the simulated M-470: the serial number written into bank 0 and the
// reset waited for, the speed batch's pages per minute from the device's pace, the motor check's
// commands, and All Adjustment's numbered steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "svctool/factory/FactorySteps.h"
#include "svctool/ui/AdjustmentDlg.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/factory/FactoryTestSupport.h"
#include "wire/ServiceDataPage.h"

namespace factorytest {
namespace {

using Field = std::array<uint8_t, 16>;

Field FieldOf(const char* text) {
  Field field{};
  std::copy_n(text, std::min<size_t>(std::char_traits<char>::length(text), field.size()), field.begin());
  return field;
}

TEST(FactorySerialField, AtMost15CharactersAndAlwaysAZeroLastByte) {
  struct Case {
    const char* typed;
    Field field;
  };
  const Case cases[] = {
      {"", Field{}},
      {"DM000001", FieldOf("DM000001")},
      {"ABCDEFGHIJKLMNO", FieldOf("ABCDEFGHIJKLMNO")},
      {"ABCDEFGHIJKLMNOP", FieldOf("ABCDEFGHIJKLMNO")},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", FieldOf("ABCDEFGHIJKLMNO")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(brisko::FactorySerialField(c.typed), c.field);
  }
}

TEST(FactorySpeed, WithinOneToFortyPagesPerMinuteBothIncluded) {
  struct Case {
    const char* speed;
    bool within;
  };
  const Case cases[] = {
      {"1.000000", true},   {"40.000000", true},  {"20.000000", true},  {"0.999999", false},
      {"40.000001", false}, {"0.000000", false},  {"", false},          {"ppm", false},
      {"20.0x", false},     {"inf", false},       {"nan", false},       {"-20.000000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(brisko::SpeedWithinLimits(c.speed), c.within);
  }
}

class FactorySteps : public FactoryTest {
 protected:
  // A short sheet: the batch reads less of each.
  static m470sim::scan::Sheet ShortSheet() {
    m470sim::scan::Sheet sheet;
    sheet.front.paperLengthMm = 60.0;
    return sheet;
  }
};

// Step 4: the device feeds each sheet in its own time; the tool counts the pages until the device
// says no paper is left and gives 60 s divided by the time per page. Outside 1 to 40 pages per
// minute, and with no page, it says "Out of spec!"; the check mark is shown either way.
TEST_F(FactorySteps, TheSpeedIsThePagesPerMinuteOfTheDevicesPace) {
  struct Case {
    uint32_t sheets;
    const char* paceMs;
    const char* count;
    const char* speed;  // 60000 / pace
    bool outside;
  };
  const Case cases[] = {
      {4, "3000", "4", "20.000000", false},
      {2, "1500", "2", "40.000000", false},
      {3, "1250", "3", "48.000000", true},
      {1, "60000", "1", "1.000000", false},
      {0, "3000", "0", "0.000000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paceMs);
    Device().ClearTray();
    for (uint32_t i = 0; i < c.sheets; ++i) Device().LoadSheet(ShortSheet());
    ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--feed-pace", c.paceMs));
    Device().ClearReceived();
    const size_t boxesBefore = MessageBoxLines().size();
    std::string count, speed;
    bool marked = false;
    bool monitorBack = false;
    D dialog(Scanner());
    EXPECT_EQ(Run(dialog, DialogScript().Call([&](HWND d) {
                QueueDialogScript(WaitingDialog());
                Press(d, D::kMeasureSpeed);
                count = Text(d, D::kCount);
                speed = Text(d, D::kSpeed);
                marked = Shown(d, D::kDoneMarks[3]);
                monitorBack = dialog.MonitorRunning();
              })),
              IDCANCEL);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(speed, c.speed);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(monitorBack);
    const std::vector<std::string> boxes = MessageBoxLines();
    const std::vector<std::string> added(boxes.begin() + static_cast<long>(boxesBefore), boxes.end());
    EXPECT_EQ(added, c.outside ? std::vector<std::string>{"MessageBox [Error] Out of spec! -> IDOK"}
                                 : std::vector<std::string>{});
    // The batch was the tool's: 200 dpi both sides, and its end answered as the tool expects it.
    const auto received = Device().Received();
    const auto lastRead = std::find_if(received.rbegin(), received.rend(),
                                       [](const auto& r) { return !r.cdb.empty() && r.cdb[0] == 0x28; });
    ASSERT_NE(lastRead, received.rend());
    EXPECT_EQ(lastRead->senseKey, 0x05);
    EXPECT_EQ(lastRead->senseCode, 0x3A00);
    EXPECT_EQ(Device().PagesFed(), c.sheets);
  }
}

// A device error during the batch is shown by the waiting dialog: no count, no mark, and the
// pictures rest until a later step starts the monitor again.
TEST_F(FactorySteps, ADeviceErrorInTheBatchEndsTheStepWithoutItsMark) {
  Device().LoadSheet(ShortSheet());
  Device().LoadSheet(ShortSheet());
  m470sim::scan::ScanScript script;
  script.jamPage = 2;
  Device().SetScanScript(script);
  std::string count = "-";
  bool marked = true;
  bool monitor = true;
  D dialog(Scanner());
  EXPECT_EQ(Run(dialog, DialogScript().Call([&](HWND d) {
              QueueDialogScript(WaitingDialog());
              Press(d, D::kMeasureSpeed);
              count = Text(d, D::kCount);
              marked = Shown(d, D::kDoneMarks[3]);
              monitor = dialog.MonitorRunning();
            })),
            IDCANCEL);
  EXPECT_EQ(count, "");
  EXPECT_FALSE(marked);
  EXPECT_FALSE(monitor);
  const std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].find("Out of spec!"), std::string::npos) << boxes[0];
}

// Step 3: bank 0's serial field gets the typed text cut to 15 characters and a zero byte, the rest
// of the page as the device had it; the device is reset and the tool waits until it is back.
TEST_F(FactorySteps, TheSerialNumberIsCutTo15CharactersAndTheToolWaitsForTheReset) {
  struct Case {
    const char* typed;
    Field stored;
    const char* shown;
  };
  const Case cases[] = {
      {"DM000001", FieldOf("DM000001"), "DM000001"},
      {"ABCDEFGHIJKLMNOPQRS", FieldOf("ABCDEFGHIJKLMNO"), "ABCDEFGHIJKLMNO"},
      {"", Field{}, ""},
  };
  constexpr size_t kSerial = wire::ServiceDataPage::kSerialOffset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::array<uint8_t, 128> before = Scanner().ReadServiceDataBank(0);
    bool wentAway = false;
    bool marked = false;
    std::string shown = "-";
    D dialog(Scanner());
    EXPECT_EQ(Run(dialog, DialogScript().Call([&](HWND d) {
                SetWindowTextA(GetDlgItem(d, D::kNewSerial), c.typed);
                QueueDialogScript(DialogScript()
                                      .Call([&](HWND) { wentAway = !Device().Plugged(); })
                                      .Wait(3000)    // the device arrives
                                      .Wait(4000));  // and is connected four seconds later
                Press(d, D::kSetSerial);
                marked = Shown(d, D::kDoneMarks[2]);
                shown = Text(d, D::kSerial);
              })),
              IDCANCEL);
    EXPECT_TRUE(wentAway) << "the device is reset";
    EXPECT_TRUE(marked);
    EXPECT_EQ(shown, c.shown);
    const std::array<uint8_t, 128> after = Scanner().ReadServiceDataBank(0);
    Field stored{};
    std::copy_n(after.begin() + kSerial, 16, stored.begin());
    EXPECT_EQ(stored, c.stored);
    for (size_t i = 0; i < after.size(); ++i) {
      if (i < kSerial || i >= kSerial + 16) {
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
      }
    }
  }
}

// Step 2: the progress dialog runs the motor check: both feed motors stopped, fast, stopped, slow,
// stopped (FF 50 the main motor, FF 5E the pick motor). The monitor's reads go on between them.
TEST_F(FactorySteps, TheMotorStepSendsTheMotorChecksCommands) {
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([](HWND d) {
                                           FinishWorkerOnTheClock<brisko::CAdjustmentDlg>(d);
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  bool marked = false;
  D dialog(Scanner());
  EXPECT_EQ(Run(dialog, DialogScript().Call([&](HWND d) {
              EXPECT_FALSE(Shown(d, D::kDoneMarks[1]));
              Press(d, D::kMotor);
              marked = Shown(d, D::kDoneMarks[1]);
            })),
            IDCANCEL);
  EXPECT_TRUE(marked);
  using Bytes = std::vector<uint8_t>;
  std::vector<std::pair<uint8_t, Bytes>> motors;
  for (const auto& c : Device().Received()) {
    if (c.cdb.size() > 2 && c.cdb[0] == 0xFF && (c.cdb[2] == 0x50 || c.cdb[2] == 0x5E)) {
      motors.emplace_back(c.cdb[2], c.dataOut);
    }
  }
  const std::vector<std::pair<uint8_t, Bytes>> check = {
      {0x50, {0, 0, 0}}, {0x5E, {0, 0, 0}}, {0x50, {0, 100, 0}}, {0x5E, {0, 100, 0}},
      {0x50, {0, 0, 0}}, {0x5E, {0, 0, 0}}, {0x50, {0x02, 0x58, 0}}, {0x5E, {0x02, 0x58, 0}},
      {0x50, {0, 0, 0}}, {0x5E, {0, 0, 0}},
  };
  ASSERT_GE(motors.size(), check.size());
  EXPECT_EQ(std::vector(motors.begin(), motors.begin() + static_cast<long>(check.size())), check);
  EXPECT_EQ(Device().Mechanics().main.speed, 0) << "both motors stand again";
  EXPECT_EQ(Device().Mechanics().pick.speed, 0);
}

// The person's mouse: a click in the new serial number puts the caret there, and a click on
// "2: Motor" and on "4: Measure Speed", inside the group box listed before them, runs the step.
TEST_F(FactorySteps, ThePersonsClicksReachTheStepsInsideTheirGroupBox) {
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([](HWND d) {
                                           FinishWorkerOnTheClock<brisko::CAdjustmentDlg>(d);
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  Device().ClearTray();
  bool serialFocused = false;
  bool motorMarked = false;
  bool speedMarked = false;
  D dialog(Scanner());
  EXPECT_EQ(Run(dialog, DialogScript()
                            .Click(D::kNewSerial)
                            .Call([&](HWND d) { serialFocused = GetFocus() == GetDlgItem(d, D::kNewSerial); })
                            .Click(D::kMotor)
                            .Call([&](HWND d) {
                              motorMarked = Shown(d, D::kDoneMarks[1]);
                              QueueDialogScript(WaitingDialog());
                            })
                            .Click(D::kMeasureSpeed)
                            .Call([&](HWND d) { speedMarked = Shown(d, D::kDoneMarks[3]); })),
            IDCANCEL);
  EXPECT_TRUE(serialFocused);
  EXPECT_TRUE(motorMarked);
  EXPECT_TRUE(speedMarked);
}

// Step 1: All Adjustment's registration sensor (No.1), automatic registration (No.2) and light
// adjustment (No.3), then the counters cleared; its mark replaces the one of an earlier run.
TEST_F(FactorySteps, AllAdjustmentRunsTheNumberedStepsThenClearsTheCounters) {
  std::vector<std::string> texts;
  const DialogScript waitStep = DialogScript()
                                    .Call([&](HWND d) {
                                      texts.push_back(GetWindowTextString(GetDlgItem(d, brisko::CWaitDialog::kMessage)));
                                      FinishWorkerOnTheClock<brisko::CWaitDialog>(d);
                                    })
                                    .Wait(brisko::CWaitDialog::kPollMs);
  std::vector<int32_t> runNumbers;
  std::vector<int32_t> clears;
  RegisterDialogScript("Adjustment", DialogScript()
                                         .Call([&](HWND d) {
                                           auto& adjustment = DialogBehind<brisko::CAdjustmentDlg>(d);
                                           runNumbers.push_back(adjustment.m_nRunNumber);
                                           clears.push_back(adjustment.m_bClearCounters);
                                           adjustment.WaitForWorker();
                                         })
                                         .Wait(brisko::CAdjustmentDlg::kPollMs));
  Device().LoadSheet(m470sim::scan::Sheet{});
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--load", "white-plate"));
  ASSERT_TRUE(simtest::RunOption(*m_Simulator, "--service-data", "PaperSupply=777"));
  const uint32_t stampBefore = Device().SensorState().curveStamp;
  bool marked = false;
  bool monitor = false;
  D dialog(Scanner());
  EXPECT_EQ(Run(dialog, DialogScript().Call([&](HWND d) {
              QueueDialogScript(waitStep);
              QueueDialogScript(waitStep);
              QueueDialogScript(DialogScript().Wait(3000).Wait(4000));
              Press(d, D::kAllAdjustment);
              marked = Shown(d, D::kDoneMarks[0]);
              monitor = dialog.MonitorRunning();
            })),
            IDCANCEL);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("No.1", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("No.3", 0), 0u) << texts[1];
  EXPECT_EQ(runNumbers, (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(clears, (std::vector<int32_t>{0, 1}));
  EXPECT_NE(Device().SensorState().curveStamp, stampBefore) << "the light adjustment wrote its curve";
  EXPECT_EQ(Scanner().GetTotalCount(), 0u) << "the counters were cleared";
  EXPECT_TRUE(marked);
  EXPECT_TRUE(monitor);
}

}  // namespace
}  // namespace factorytest
