// The service setting dialogs on the simulated M-470: what each one shows of the device and what
// it writes back, and the errors it shows.

#include <gtest/gtest.h>

#include "platform/ui/controls/Button.h"
#include "svctool/service/ServiceDialogs.h"
#include "svctool/service/ServiceSettingDialogs.h"
#include "tests/svctool/service/ServiceDialogTest.h"

namespace servicetest {
namespace {

using wire::ServiceField;

// Opens each setting dialog with a scripted user on a connected scanner, then compares the texts
// shown with the values the device ends up holding. A case puts a known value in the device first,
// because the dialogs load theirs when they open. The script then reads the controls, clicks and
// closes, and the result is read back through the scanner or straight from the device. Connecting
// clears the device's command record, so a test that expects no traffic can simply look for an
// empty record.
class SettingDialogs : public ServiceDialogTest {
 protected:
  void SetUp() override {
    ServiceDialogTest::SetUp();
    Connect();
  }
  // Reads bank 1, changes one field and writes the whole page back, so the other settings in the
  // bank keep their values.
  void SetSettings(ServiceField field, uint32_t value) {
    wire::ServiceDataPage page = Bank(1);
    page.Set(field, value);
    WriteBank(1, page);
  }
};

TEST_F(SettingDialogs, TheSleepModeOpensWithTheDevicesChoiceAndBothButtonsWriteTheChoice) {
  constexpr int kOn = 1209, kOff = 1210;
  struct Case {
    const char* name;
    uint32_t stored;
    int expectedChecked;
    int click;     // a radio clicked first, or 0
    int close;     // IDOK or IDCANCEL
    uint32_t written;
  };
  const Case cases[] = {
      {"any time but 0 is on; OK writes the on value", 1, kOn, 0, IDOK, 10000},
      {"0 is off; OK keeps it off", 0, kOff, 0, IDOK, 0},
      {"Cancel writes the choice too", 10000, kOn, kOff, IDCANCEL, 0},
      {"Cancel of an unchanged choice writes it again", 1, kOn, 0, IDCANCEL, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSettings(ServiceField::SleepTime, c.stored);
    // Both start at the value that fails, so a script step that never ran cannot pass for a
    // correct opening state.
    bool checked = false, other = true;
    DialogScript script;
    // Queued ahead of any click, so it sees what the dialog loaded and not what the script chose.
    script.Call([&](HWND d) {
      checked = IsDlgButtonChecked(d, c.expectedChecked) == BST_CHECKED;
      other = IsDlgButtonChecked(d, c.expectedChecked == kOn ? kOff : kOn) == BST_CHECKED;
    });
    if (c.click != 0) script.Click(c.click);
    script.Click(c.close);
    EXPECT_EQ(Run<brisko::CSetSleepModeDlg>(std::move(script)), c.close);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(other);
    EXPECT_EQ(Bank(1).Get(ServiceField::SleepTime), c.written);
  }
}

TEST_F(SettingDialogs, TheMaximumDocumentSizeOffersTheTwoLengthsAndOnlyOKWrites) {
  constexpr int kLong = 1185, kNormal = 1184;
  struct Case {
    uint32_t stored;
    int expectedChecked;
    int click;
    int close;
    uint32_t written;
  };
  // 500000 is neither of the two lengths: it opens as the normal one, and OK without a click
  // replaces it with 355600. Cancel leaves the odd value alone, unlike the sleep mode dialog.
  const Case cases[] = {
      {500000, kNormal, 0, IDOK, 355600},
      {1000000, kLong, 0, IDOK, 1000000},
      {355600, kNormal, kLong, IDOK, 1000000},
      {500000, kNormal, kLong, IDCANCEL, 500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetSettings(ServiceField::MaxDocumentLength, c.stored);
    bool checked = false;
    std::string longText, normalText;
    DialogScript script;
    script.Call([&](HWND d) {
      checked = IsDlgButtonChecked(d, c.expectedChecked) == BST_CHECKED;
      longText = Text(d, 1183);
      normalText = Text(d, 1144);
    });
    if (c.click != 0) script.Click(c.click);
    script.Click(c.close);
    EXPECT_EQ(Run<brisko::CSetMaximumDocumentSizeDlg>(std::move(script)), c.close);
    EXPECT_TRUE(checked);
    EXPECT_EQ(longText, "1000.0(mm)");
    EXPECT_EQ(normalText, "355.6(mm)");
    EXPECT_EQ(Bank(1).Get(ServiceField::MaxDocumentLength), c.written);
  }
}

TEST_F(SettingDialogs, AWriteTheDeviceRefusesIsShownAndOKLeavesTheDialogOpen) {
  SetSettings(ServiceField::SleepTime, 0);
  Device().SetReady(false);
  // The expected text comes from a read refused for the same reason as the later write. The device
  // is made ready again before the dialog opens, so the refusal falls on OK alone.
  const std::string error = ErrorTextOfARead();
  Device().SetReady(true);
  bool stillOpen = false;
  EXPECT_EQ(Run<brisko::CSetSleepModeDlg>(DialogScript()
                                              .Click(1209)
                                              .Call([&](HWND) { Device().SetReady(false); })
                                              .Click(IDOK)
                                              .Call([&](HWND d) {
                                                // Taken after the first OK has failed. Making the
                                                // device ready here lets the second OK write the
                                                // choice, which is still selected, and close.
                                                stillOpen = IsWindow(d) != 0;
                                                Device().SetReady(true);
                                              })
                                              .Click(IDOK)),
            IDOK);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [BriskoTool] " + error + " -> IDOK"});
  EXPECT_EQ(Bank(1).Get(ServiceField::SleepTime), 10000u);
}

TEST_F(SettingDialogs, ImprinterRegistrationIsShownInMillimetresAndSentInDeviceUnits) {
  constexpr int kLeading = 1126, kTrail = 1127, kSet = 1132;
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> typed;
    // A millimetre is about 47.2 units, rounded to the nearest: 2.5 gives 118, 10 gives 472 and
    // -0.04 gives -1.9, stored as -2. Negative values are kept in two's complement, hence the
    // casts.
    std::array<uint16_t, 2> stored;  // first (trail edge), second (leading edge)
    std::string leadingShown, trailShown;
  };
  const Case cases[] = {
      {"2.5 mm from the leading edge is 118 units", {{kLeading, "2.5"}}, {0, 118}, "2.5", "0.0"},
      {"-1.0 mm from the trail edge is -47 units", {{kTrail, "-1.0"}}, {static_cast<uint16_t>(-47), 0}, "0.0", "-1.0"},
      {"both at once; -2 units show as 0.0", {{kLeading, "-0.04"}, {kTrail, "10"}}, {472, static_cast<uint16_t>(-2)}, "0.0", "10.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both edges start from zero, so the edge a case does not type into has a known expected
    // value.
    m_Scanner.SetImprinterResistData(0, 0);
    std::string leading, trail;
    DialogScript script;
    for (const auto& [edit, text] : c.typed) Enter(script, edit, text);
    // The texts are read after Set, when the dialog has replaced the typed text with the stored
    // distance to one decimal: "-0.04" becomes "0.0", without a minus sign.
    script.Click(kSet).Call([&](HWND d) {
      leading = Text(d, kLeading);
      trail = Text(d, kTrail);
    });
    script.Click(8);
    EXPECT_EQ(Run<brisko::CImprinterResistDlg>(std::move(script)), IDCANCEL);
    EXPECT_EQ(Device().Registration(true), c.stored);
    EXPECT_EQ(leading, c.leadingShown);
    EXPECT_EQ(trail, c.trailShown);
  }
  // Set without an edit sends nothing; an entry that is no distance is refused before sending.
  Device().ClearReceived();
  DialogScript untouched;
  untouched.Click(kSet);
  // A comma is not accepted as the decimal separator, so this second Set ends in a message box.
  Enter(untouched, kLeading, "2,5");
  untouched.Click(kSet).Click(8);
  EXPECT_EQ(Run<brisko::CImprinterResistDlg>(std::move(untouched)), IDCANCEL);
  EXPECT_EQ(VendorSubCodes(), (std::vector<uint8_t>{0x47})) << "only the opening's read";
  // The trace covers the whole test, so this also shows that the three accepted cases above raised
  // no box.
  ASSERT_EQ(MessageBoxLines().size(), 1u);
}

TEST_F(SettingDialogs, TheRegistrationValuesAreSignedSixteenBitNumbers) {
  // 0xFFFB is 65531 unsigned and -5 as a signed sixteen-bit number, which is how the dialog has to
  // show it.
  m_Scanner.SetResistData(0xFFFB, 300);
  std::string first, second;
  DialogScript script;
  script.Call([&](HWND d) {
    first = Text(d, 1275);
    second = Text(d, 1167);
  });
  Enter(script, 1275, "-20");
  // The largest value that fits is 32767. The refused Set leaves -20 in the other edit, so
  // correcting this one to 12 is enough for the next Set to send both.
  Enter(script, 1167, "40000");
  script.Click(1274);  // refused: 40000 does not fit
  Enter(script, 1167, "12");
  script.Click(1274).Click(IDCANCEL);
  EXPECT_EQ(Run<brisko::CRegistDataDlg>(std::move(script)), IDCANCEL);
  EXPECT_EQ(first, "-5");
  EXPECT_EQ(second, "300");
  EXPECT_EQ(Device().Registration(false), (std::array<uint16_t, 2>{static_cast<uint16_t>(-20), 12}));
  EXPECT_EQ(MessageBoxLines().size(), 1u);
}

TEST_F(SettingDialogs, TheSerialNumberKeepsFifteenCharactersAndAZeroByte) {
  std::string opened, afterSet;
  DialogScript script;
  script.Call([&](HWND d) { opened = Text(d, 1280); });
  // Twenty characters are typed. The first fifteen, up to the 8, are kept, and the sixteenth byte
  // of the field is the terminating zero.
  Enter(script, 1280, "DM00000123456789ABCD");
  script.Click(3).Click(IDCANCEL);
  EXPECT_EQ(Run<brisko::CSerialNumberDlg>(std::move(script)), IDCANCEL);
  EXPECT_EQ(opened, "M470SIM000000001") << "the device's factory serial number";
  const wire::ServiceDataPage page = Bank(0);
  EXPECT_EQ(page.SerialNumber(), "DM0000012345678");
  EXPECT_EQ(page.Bytes()[wire::ServiceDataPage::kSerialOffset + 15], 0);
}

TEST_F(SettingDialogs, TheDescriptorIdTakesEightCharactersAndSendsNothing) {
  std::string kept;
  // Built here and not through Run, because the entered text is read from the dialog object after
  // it has closed.
  brisko::CTempDescriptorIDDlg dialog(m_Scanner, brisko::kLevelAdministrator);
  DialogScript script;
  Enter(script, 1166, "ABCDEFGHIJ");
  QueueDialogScript(std::move(script.Click(IDOK)));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_DescriptorId, "ABCDEFGH");
  // Nothing was received since the fixture connected, so neither opening the dialog nor OK talks
  // to the device.
  EXPECT_TRUE(Device().Received().empty());
}

TEST_F(SettingDialogs, NobodyOpensTheSettingDialogsFromTheirButtons) {
  using Entry = INT_PTR (*)(HWND, CScanner&);
  // These four return -1 for both levels tried, the administrator included.
  const Entry entries[] = {brisko::RunSerialNumberDialog, brisko::RunSetSleepModeDialog,
                           brisko::RunSetMaximumDocumentSizeDialog, brisko::RunImprinterResistDialog};
  // The test dialog's two: its user, the administrator, opens them, a service technician does not.
  const Entry testDialogEntries[] = {brisko::RunRegistDataDialog, brisko::RunTempDescriptorIDDialog};
  for (const int32_t level : {brisko::kLevelService, brisko::kLevelAdministrator}) {
    brisko::SetCurrentUserLevel(level);
    // No script is queued, since a refused entry returns before a window opens.
    for (const Entry entry : entries) EXPECT_EQ(entry(nullptr, m_Scanner), -1);
  }
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  for (const Entry entry : testDialogEntries) EXPECT_EQ(entry(nullptr, m_Scanner), -1);
  // Checked before the permitted openings below, which may read from the device.
  EXPECT_TRUE(Device().Received().empty());
  brisko::SetCurrentUserLevel(brisko::kLevelAdministrator);
  for (const Entry entry : testDialogEntries) {
    // One script for each opening; a dialog takes its own from the queue.
    QueueDialogScript(DialogScript().Click(IDCANCEL));
    EXPECT_EQ(entry(nullptr, m_Scanner), IDCANCEL);
  }
}

}  // namespace
}  // namespace servicetest
