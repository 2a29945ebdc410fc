// The paper path's calibration dialogs on the simulated M-470: the double-feed block and emitter
// level, the feed sensor's reference and the registration offsets by hand; what each shows of the
// device and writes back, and their pictures (tests/data/ui/service/; scripts/paperpath-goldens.sh
// rewrites them).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ui/Input.h"
#include "platform/ui/controls/UpDown.h"
#include "svctool/service/PaperPathDialogs.h"
#include "tests/support/GoldenPictures.h"
#include "tests/svctool/service/ServiceDialogTest.h"
#include "wire/Bytes.h"

namespace servicetest {
namespace {

// Ids are unique within one dialog only: 1167 is the coefficient's edit here and the bottom
// offset's in the registration dialog further down.
constexpr int kThickness = 1269, kCoefficient = 1167, kDAInit = 1271, kLight = 1274, kDec = 1267, kSet = 3;
constexpr int kReferenceThickness = 1277, kReferenceAD = 1168, kCurrentAD = 1169, kCalResult = 1276, kCal = 1165;

class PaperPathDialogs : public ServiceDialogTest {
 protected:
  void SetUp() override {
    ServiceDialogTest::SetUp();
    Connect();
  }
  // Reads a 16-bit value of the double-feed block, high byte first, at a byte offset. The tests
  // use 0, 2 for the coefficient and 4 for the divisor.
  uint16_t Word(size_t offset) { return wire::LoadBE16(&Device().DoubleFeedBlock()[offset]); }
  // Counts how often the device got a vendor command with this sub code. The list also holds what
  // a test's own preparation sent, so tests that need an exact number clear it first.
  size_t Received(uint8_t sub) {
    size_t n = 0;
    for (uint8_t s : VendorSubCodes()) n += s == sub;
    return n;
  }
  // A spin's arrow as the up-down control reports it to the dialog.
  static void Spin(HWND dialog, int id, int delta) {
    // The notification goes to the dialog directly, so the control itself does not move; what is
    // tested is the dialog's answer to iDelta. A positive delta raises the value, a negative one
    // lowers it.
    NMUPDOWN step;
    step.hdr.hwndFrom = GetDlgItem(dialog, id);
    step.hdr.idFrom = static_cast<UINT_PTR>(id);
    step.hdr.code = UDN_DELTAPOS;
    step.iDelta = delta;
    SendMessageA(dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&step));
  }
};

TEST_F(PaperPathDialogs, TheThicknessSetsTheDivisorAndIsShownFromItAgain) {
  std::array<uint8_t, CScanner::kDFDBlockSize> block{};
  // Each byte gets its own value, so one that is lost or moved on the way back is noticed. The
  // words at 2 and 4 become 0xA2A3 = 41635 and 0xA4A5 = 42149, and their whole-number quotient is
  // the 0 shown at the opening.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
  m_Scanner.WriteDFDData(block);
  std::string before;
  DialogScript script;
  // The dialog opens in hexadecimal. It is switched to decimal before anything is typed, as 1500
  // and 100 are meant as decimal numbers.
  script.Call([&](HWND d) { before = Text(d, kThickness); }).Click(kDec);
  Enter(script, kCoefficient, "1500");
  Enter(script, kThickness, "100");
  script.Click(kSet).Click(IDCANCEL);
  EXPECT_EQ(Run<brisko::CInfraredDFDDlg>(std::move(script)), IDCANCEL);
  EXPECT_EQ(before, "0") << "A2A3 / A4A5";
  EXPECT_EQ(Word(2), 1500);
  // The device stores the divisor, not the thickness: 1500 / 100 = 15.
  EXPECT_EQ(Word(4), 15);
  EXPECT_EQ(Word(0), 0xA0A1) << "the other values as read";
  const std::array<uint8_t, CScanner::kDFDBlockSize> written = Device().DoubleFeedBlock();
  for (size_t i = 6; i < written.size(); ++i) EXPECT_EQ(written[i], block[i]) << i;
  EXPECT_EQ(Received(0x80), 1u) << "the emitter level read, not written: it did not change";

  std::string thickness;
  DialogScript reopened;
  // On reopening the thickness is worked out again as 1500 / 15 = 100. It reads 64 in the
  // hexadecimal display the dialog starts with, and 100 after the switch, which rewrites the edit.
  reopened.Call([&](HWND d) { thickness = Text(d, kThickness); }).Click(kDec).Call([&](HWND d) {
    thickness += "/" + Text(d, kThickness);
  });
  reopened.Click(IDCANCEL);
  Run<brisko::CInfraredDFDDlg>(std::move(reopened));
  EXPECT_EQ(thickness, "64/100");
}

// The emitter level 0x94 leaves the receiver 0xFF - 0x94 = 0x6B; a single sheet's level is 90.
TEST_F(PaperPathDialogs, TheDoubleFeedChannelsAreShownLiveInTheDisplayBase) {
  m_Scanner.SetDFDCalByte(0x94);
  std::string hex, dec;
  DialogScript script;
  // Holds the script until the dialog has a reading to show. The dialog object is taken from the
  // window's DWLP_USER slot, and the cast to a reference throws if it is another dialog. The loop
  // sleeps in real time, so the reading must arrive from another thread.
  const auto nextReading = [](HWND d) {
    auto* dialog = reinterpret_cast<brisko::CToolDialog*>(GetWindowLongPtrA(d, DWLP_USER));
    auto& dfd = dynamic_cast<brisko::CInfraredDFDDlg&>(*dialog);
    while (dfd.ReadingsReady() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Two waits are needed: the first until a reading exists, the second for the timer that puts it
  // into the texts. Looking after just one of them could find a text not yet written.
  script.Call(nextReading).Wait(brisko::CInfraredDFDDlg::kADTimerMs).Call([&](HWND d) {
    hex = Text(d, 1273) + " " + Text(d, 1272);
  });
  // Waits for a new reading after the switch, so that the texts have been written in the new base:
  // 0x6B = 107 and 0x5A = 90.
  script.Click(kDec).Call(nextReading).Wait(brisko::CInfraredDFDDlg::kADTimerMs).Call([&](HWND d) {
    dec = Text(d, 1273) + " " + Text(d, 1272);
  });
  script.Click(IDCANCEL);
  Run<brisko::CInfraredDFDDlg>(std::move(script));
  EXPECT_EQ(hex, "6B 5A");
  EXPECT_EQ(dec, "107 90");
}

// The divisor is the coefficient over the thickness, so a thickness of 0 has none. The refusal has
// to come before either the block or the emitter level goes out, in both display bases.
TEST_F(PaperPathDialogs, AThicknessOfZeroIsRefusedAndNothingIsWritten) {
  for (bool hex : {true, false}) {
    SCOPED_TRACE(hex ? "hexadecimal" : "decimal");
    // Starts the count anew, so that the check below speaks for this round alone.
    Device().ClearReceived();
    DialogScript script;
    if (!hex) script.Click(kDec);
    Enter(script, kThickness, "0");
    Enter(script, kLight, "7F");
    script.Click(kSet).Click(IDCANCEL);
    Run<brisko::CInfraredDFDDlg>(std::move(script));
    EXPECT_EQ(Received(0x21), 0u);
    EXPECT_EQ(Device().DoubleFeedEmitter(), 0x80) << "nor the emitter level";
  }
  const std::vector<std::string> boxes = MessageBoxLines();
  // One message box for each base.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("Illegal Value"), std::string::npos) << boxes[0];
}

TEST_F(PaperPathDialogs, ADeviceWithoutADivisorShowsNoThicknessAndTheEmitterLevelIsWrittenWhenChanged) {
  std::string thickness;
  DialogScript script;
  // No block is written first, so the dialog meets the simulator's initial one. Without a divisor
  // there is nothing to divide by, and the edit stays empty instead of showing a 0.
  script.Call([&](HWND d) { thickness = Text(d, kThickness); });
  Enter(script, kThickness, "A");
  // A small letter is accepted as a hexadecimal digit. The level differs from the 0x80 the
  // simulator starts with, so Set has a change to write.
  Enter(script, kLight, "3c");
  script.Click(kSet).Click(IDCANCEL);
  Run<brisko::CInfraredDFDDlg>(std::move(script));
  EXPECT_EQ(thickness, "");
  EXPECT_EQ(Device().DoubleFeedEmitter(), 0x3C);
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(PaperPathDialogs, CalComputesTheThicknessOfTheReferenceSheet) {
  struct Case {
    const char* reference;
    const char* referenceAD;
    const char* current;
    const char* text;
  };
  // The formula is reference thickness * reference reading / current reading: 80 * 120 = 9600, and
  // 9600 / 96 = 100.0. A current reading of 0 gives 0.0 instead of a division by zero.
  const Case cases[] = {
      {"80", "120", "96", "80 * 120 / 96 = 100.0[um]"},
      {"80", "120", "0", "80 * 120 / 0 = 0.0[um]"},
  };
  for (const Case& c : cases) {
    std::string shown;
    DialogScript script;
    // Decimal comes first here too: in hexadecimal the typed 120 would mean 288.
    script.Click(kDec);
    Enter(script, kThickness, "100");
    Enter(script, kReferenceThickness, c.reference);
    Enter(script, kReferenceAD, c.referenceAD);
    Enter(script, kCurrentAD, c.current);
    script.Click(kCal).Call([&](HWND d) { shown = Text(d, kCalResult); }).Click(IDCANCEL);
    Run<brisko::CInfraredDFDDlg>(std::move(script));
    EXPECT_EQ(shown, c.text);
  }
  // The reference values are kept for the next opening.
  std::string kept;
  DialogScript reopened;
  reopened.Click(kDec).Call([&](HWND d) { kept = Text(d, kReferenceThickness) + " " + Text(d, kReferenceAD); });
  reopened.Click(IDCANCEL);
  Run<brisko::CInfraredDFDDlg>(std::move(reopened));
  EXPECT_EQ(kept, "80 120");
}

TEST_F(PaperPathDialogs, TheFeedSensorReferenceIsWrittenAtMost255AndEscapeSetsIt) {
  constexpr int kValue = 1212;
  m_Scanner.SetFeedSensorValue(110);
  std::string opened, afterSet, afterEscape;
  DialogScript script;
  script.Call([&](HWND d) { opened = Text(d, kValue); });
  Enter(script, kValue, "300");
  // Button 2 sets the value and has the same id as IDCANCEL, which is the command Escape sends to
  // a dialog. That is why Escape further down sets 97 and leaves the dialog open, and button 1 has
  // to close it.
  script.Click(2).Call([&](HWND d) { afterSet = Text(d, kValue); });
  Enter(script, kValue, "97");
  script.Key(VK_ESCAPE).Call([&](HWND d) { afterEscape = Text(d, kValue); }).Click(1);
  EXPECT_EQ(Run<brisko::CFeedSensorAdjustmentDlg>(std::move(script)), 1);
  EXPECT_EQ(opened, "110");
  // The edit is rewritten with the value after the limit: 300 becomes 255.
  EXPECT_EQ(afterSet, "255");
  EXPECT_EQ(afterEscape, "97");
  EXPECT_EQ(Device().FeedSensorReference(), 97);

  // What is no number is refused before anything is sent.
  Device().ClearReceived();
  DialogScript refused;
  // The text starts with a digit, and some number parsers would take it as 1 or as 100. It must be
  // refused as a whole, with one message box and the old reference of 97 kept.
  Enter(refused, kValue, "1e2");
  refused.Click(2).Click(1);
  Run<brisko::CFeedSensorAdjustmentDlg>(std::move(refused));
  EXPECT_EQ(Received(0x4E), 0u);
  EXPECT_EQ(Device().FeedSensorReference(), 97);
  EXPECT_EQ(MessageBoxLines().size(), 1u);
}

TEST_F(PaperPathDialogs, TheRegistrationIsShownInTenthsOfAMillimetreAndSentInDots) {
  constexpr int kTop = 1337, kBottom = 1167, kTopSpin = 1334, kBottomSpin = 1335, kRegistSet = 1336;
  // The pair is passed bottom first. Negative offsets travel as 16-bit two's complement, hence the
  // cast.
  m_Scanner.SetResistData(static_cast<uint16_t>(-71), 24);  // bottom, top
  // Drops the write above, so that the two counted at the end are those of the Set button.
  Device().ClearReceived();
  std::string top, bottom;
  DialogScript script;
  script.Call([&](HWND d) {
    top = Text(d, kTop);
    bottom = Text(d, kBottom);
  });
  // The second click sends again although nothing was typed in between.
  script.Click(kRegistSet).Click(kRegistSet).Click(IDOK);
  EXPECT_EQ(Run<brisko::CManualRegistAdjustDialog>(std::move(script)), IDOK);
  EXPECT_EQ(top, "1.0");     // 1016 micrometres cut to 1000
  EXPECT_EQ(bottom, "-3.0");  // -3005 cut to -3000
  // Going to micrometres and back is not exact: the bottom, read as -71, is -72 after the two
  // sets, while the top stays 24.
  EXPECT_EQ(Device().Registration(false), (std::array<uint16_t, 2>{static_cast<uint16_t>(-72), 24}));
  EXPECT_EQ(Received(0x48), 2u);

  // From 3.0 mm, twenty-one steps up stop at 5.0; down from -4.9 stops at -5.0.
  m_Scanner.SetResistData(static_cast<uint16_t>(-116), 71);  // -4.9 and 3.0 mm
  std::string stepped;
  DialogScript steps;
  steps.Call([&](HWND d) {
    // Each step is a tenth of a millimetre. Twenty of them lead from 3.0 to 5.0 and the next
    // changes nothing; downwards the first step already reaches -5.0 and the other two change
    // nothing.
    for (int i = 0; i < 21; ++i) Spin(d, kTopSpin, 1);
    for (int i = 0; i < 3; ++i) Spin(d, kBottomSpin, -1);
    stepped = Text(d, kTop) + " " + Text(d, kBottom);
  });
  steps.Click(kRegistSet).Click(IDOK);
  Run<brisko::CManualRegistAdjustDialog>(std::move(steps));
  EXPECT_EQ(stepped, "5.0 -5.0");
  // The limits are symmetric in dots as well: 5.0 mm goes out as 119 and -5.0 mm as -119.
  EXPECT_EQ(Device().Registration(false), (std::array<uint16_t, 2>{static_cast<uint16_t>(-119), 119}));
}

TEST_F(PaperPathDialogs, OnlyTheAdministratorOpensTheFeedSensorDialogAndNobodyTheHiddenOnes) {
  for (int32_t level : {brisko::kLevelService, brisko::kLevelAdministrator}) {
    brisko::SetCurrentUserLevel(level);
    // A script is queued only where a dialog will open to play it. The refused calls return -1 and
    // would leave it in the queue for a later dialog.
    if (level == brisko::kLevelAdministrator) QueueDialogScript(DialogScript().Click(1));
    EXPECT_EQ(brisko::RunFeedSensorAdjustmentDialog(nullptr, m_Scanner), level == brisko::kLevelAdministrator ? 1 : -1);
    EXPECT_EQ(brisko::RunInfraredDFDDialog(nullptr, m_Scanner), -1);
    EXPECT_EQ(brisko::RunManualRegistAdjustDialog(nullptr, m_Scanner), -1);
  }
}

TEST_F(PaperPathDialogs, EachDialogLooksAsItsGolden) {
  // The pictures show these device values, so changing one of them means the goldens must be made
  // again. The block gives a thickness of 1500 / 15 = 100.
  std::array<uint8_t, CScanner::kDFDBlockSize> block{};
  wire::StoreBE16(&block[0], 0x0120);
  wire::StoreBE16(&block[2], 1500);
  wire::StoreBE16(&block[4], 15);
  m_Scanner.WriteDFDData(block);
  m_Scanner.SetDFDCalByte(0x94);
  m_Scanner.SetFeedSensorValue(110);
  m_Scanner.SetResistData(static_cast<uint16_t>(-71), 24);
  struct Case {
    const char* golden;
    std::function<INT_PTR(CScanner&)> open;
  };
  // The dialogs are built directly, because the entry functions of two of them return -1 even for
  // the administrator.
  const Case cases[] = {
      {"double-feed-detection.png", [](CScanner& s) { return brisko::CInfraredDFDDlg(s, brisko::kLevelAdministrator).DoModal(); }},
      {"feed-sensor-adjustment.png", [](CScanner& s) { return brisko::CFeedSensorAdjustmentDlg(s, brisko::kLevelAdministrator).DoModal(); }},
      {"manual-registration.png", [](CScanner& s) { return brisko::CManualRegistAdjustDialog(s, brisko::kLevelAdministrator).DoModal(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string render = (m_Sysroot.Root() / c.golden).string();
    // The picture is taken while the dialog is open, then the script ends it with 77. Getting that
    // number back shows that the script ran to its end.
    QueueDialogScript(DialogScript().Render(render).Call([](HWND d) { EndDialog(d, 77); }));
    EXPECT_EQ(c.open(m_Scanner), 77);
    // The comparison returns an empty text for a match, otherwise a description that goes into the
    // failure message.
    const std::string difference = m470test::CompareWithGolden(render, std::string("service/") + c.golden);
    EXPECT_TRUE(difference.empty()) << difference;
  }
}

}  // namespace
}  // namespace servicetest
