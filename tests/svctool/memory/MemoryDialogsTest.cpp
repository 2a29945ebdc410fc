// The hardware, memory dump and save dialogs, headless, against the simulated M-470.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/folders/Folders.h"
#include "svctool/common/ProfileArchive.h"
#include "svctool/memory/DumpDialog.h"
#include "svctool/memory/DumpSaveDlg.h"
#include "svctool/memory/HardwareDlg.h"
#include "svctool/memory/HexText.h"
#include "svctool/memory/MemoryDialogs.h"
#include "tests/support/GoldenPictures.h"
#include "tests/svctool/memory/MemoryFixture.h"

namespace memorytest {

namespace {

using brisko::CDumpDialog;
using brisko::CDumpSaveDlg;
using brisko::CHardwareDlg;

// Drives the hardware, dump and save dialogs with scripted clicks and typing, then compares the
// controls with the simulated device's RAM, the commands it received, the message boxes, the tool
// log and the profile. Profile entries are seeded before the dialog that reads them opens, and a
// script is queued before DoModal, which returns only once the dialog has closed. Commands and
// boxes add up over a whole test, so a count covers each dialog opened so far unless the test
// clears it.
void SetProfileString(const char* section, const char* entry, const std::string& value) {
  COxaArchiveString archive;
  archive.SetNames(section, entry);
  archive.SetValue(value);
  ASSERT_TRUE(WriteProfileArchiveString(archive));
}

void SetProfileLong(const char* section, const char* entry, int32_t value) {
  COxaArchiveLong archive;
  archive.SetNames(section, entry);
  archive.SetValue(value);
  ASSERT_TRUE(WriteProfileArchiveLong(archive));
}

std::string ProfileString(const char* section, const char* entry) {
  COxaArchiveString archive;
  return GetProfileArchiveString(archive, section, entry, "<none>");
}

// The render of the dialog now shown equals its golden.
DialogScript& RenderChecked(DialogScript& script, const std::filesystem::path& folder, const std::string& golden) {
  // Only the file name of the golden is kept, so svctool/memory-dump.png is rendered to
  // memory-dump.png directly in the folder.
  const std::string path = (folder / std::filesystem::path(golden).filename()).string();
  // The comparison is a script step of its own, placed after the render so that the picture
  // exists. The strings are captured by value because the step runs after this function has
  // returned.
  return script.Render(path).Call([path, golden](HWND) {
    const std::string difference = m470test::CompareWithGolden(path, golden);
    EXPECT_TRUE(difference.empty()) << difference;
  });
}

}  // namespace

using HardwareDialog = MemoryDialogTest;

TEST_F(HardwareDialog, EachWidthIsWrittenReadAndShownInItsDigitsAndEachWriteIsLogged) {
  struct Case {
    int row;  // of CHardwareDlg::Rows()
    const char* address;
    const char* value;
    const char* shown;
    std::vector<uint8_t> ram;
  };
  // The shown text is padded to the width of the row, and the RAM holds the high byte first: ff in
  // the two-byte row shows as 00FF and is stored as 00 FF.
  const Case cases[] = {
      {0, "1000", "A", "0A", {0x0A}},
      {1, "1010", "ff", "00FF", {0x00, 0xFF}},
      {5, "1ffc", "12345678", "12345678", {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const brisko::HardwareRow& row = CHardwareDlg::Rows()[c.row];
    CHardwareDlg dialog(nullptr, m_Scanner);
    // The value edit is emptied between the write and the read, so the digits checked afterwards
    // come from the read and not from the typing. That is how A can be seen to return as 0A.
    QueueDialogScript(DialogScript()
                          .Click(row.addressEdit)
                          .Type(c.address)
                          .Click(row.valueEdit)
                          .Type(c.value)
                          .Click(row.writeButton)
                          .Call([&](HWND d) { SetDlgItemTextA(d, row.valueEdit, ""); })
                          .Click(row.readButton)
                          .Call([&](HWND d) { EXPECT_EQ(ControlText(d, row.valueEdit), c.shown); })
                          .Click(IDCANCEL));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The dereference needs an address the strict parser accepts, so a new case must use plain hex
    // digits without a prefix.
    const uint32_t address = *brisko::ParseHexStrict(c.address);
    for (size_t i = 0; i < c.ram.size(); ++i) EXPECT_EQ(Ram(address + static_cast<uint32_t>(i)), c.ram[i]);
    char line[96];
    // The log carries the padded value and an eight-digit address, not the typed texts: the second
    // case logs address 00001010, value 00FF.
    std::snprintf(line, sizeof line, "Device memory written: address %08X, value %s.", address, c.shown);
    EXPECT_NE(LogText().find(line), std::string::npos) << LogText();
  }
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(HardwareDialog, TheStrictParserRefusesAPrefixAndAnEmptyAddressIsZero) {
  const brisko::HardwareRow& row = CHardwareDlg::Rows()[0];
  CHardwareDlg dialog(nullptr, m_Scanner);
  // The first read meets a text the parser refuses, the second an empty one, which parses to 0 and
  // does go to the device. The edit is cleared through SetDlgItemTextA so that nothing of the
  // prefix is left.
  QueueDialogScript(DialogScript()
                        .Click(row.addressEdit)
                        .Type("0x1000")
                        .Click(row.readButton)
                        .Call([&](HWND d) { SetDlgItemTextA(d, row.addressEdit, ""); })
                        .Click(row.readButton)
                        .Click(IDCANCEL));
  dialog.DoModal();
  // One box for each read. The first comes from the parser, the second from the failed command, so
  // only the first has the parser's text.
  ASSERT_EQ(m_Boxes.size(), 2u);
  EXPECT_EQ(m_Boxes[0], "Invalid param");
  EXPECT_NE(m_Boxes[1], "Invalid param") << "the device's refusal of address 0";
  const auto commands = MemoryCommands();
  ASSERT_EQ(commands.size(), 1u) << "nothing was sent for the refused text";
  EXPECT_EQ(commands[0].cdb, (std::vector<uint8_t>{0x3B, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST_F(HardwareDialog, OnlyTheAdministratorWritesAndARefusalIsLogged) {
  // SetUp logs the administrator in, so the level is lowered here, before the dialog is made.
  // TearDown sets it back to none.
  brisko::SetCurrentUserLevel(brisko::kLevelService);
  const brisko::HardwareRow& row = CHardwareDlg::Rows()[0];
  CHardwareDlg dialog(nullptr, m_Scanner);
  QueueDialogScript(DialogScript()
                        .Click(row.addressEdit)
                        .Type("1000")
                        .Click(row.valueEdit)
                        .Type("77")
                        .Click(row.writeButton)
                        .Click(IDCANCEL));
  dialog.DoModal();
  // The refusal comes before anything is sent: no memory command arrives, the byte at 1000 stays
  // 00 and one box tells the user.
  EXPECT_TRUE(MemoryCommands().empty());
  EXPECT_EQ(Ram(0x1000), 0x00);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_NE(LogText().find("Refused at the service level: \"W (BYTE)\" of dialog 145."), std::string::npos) << LogText();

  // The entries refuse a user the table does not allow, before any window opens.
  m_Boxes.clear();
  // No script is queued for these two calls, because the refusal has to return IDCANCEL without a
  // dialog. The boxes were cleared above, so the two counted below are one for each entry.
  EXPECT_EQ(brisko::RunHardwareDialog(nullptr, m_Scanner), IDCANCEL);
  EXPECT_EQ(brisko::RunScannerCfgDialog(nullptr, m_Scanner), IDCANCEL);
  EXPECT_EQ(m_Boxes.size(), 2u);
}

TEST_F(HardwareDialog, OkKeepsTheAddressesInTheProfileAndCloseDoesNot) {
  // Seeds an entry that belongs to no shown row, to see that OK leaves it alone when it stores the
  // addresses of the others.
  SetProfileString("Hardware", "Address WORD(0)", "hidden");
  // Cancel runs first with 34 and OK second with 12, each on a new dialog over the same profile.
  for (const int button : {IDCANCEL, IDOK}) {
    CHardwareDlg dialog(nullptr, m_Scanner);
    QueueDialogScript(DialogScript()
                          .Click(CHardwareDlg::Rows()[0].addressEdit)
                          .Type(button == IDOK ? "12" : "34")
                          .Click(CHardwareDlg::Rows()[8].addressEdit)
                          .Type("ABCD")
                          .Click(button));
    EXPECT_EQ(dialog.DoModal(), button);
  }
  // Row 0 is stored as BYTE(0) and row 8 as DWORD(4). The texts are kept as typed, without padding
  // to eight digits.
  EXPECT_EQ(ProfileString("Hardware", "Address BYTE(0)"), "12");
  EXPECT_EQ(ProfileString("Hardware", "Address DWORD(4)"), "ABCD");
  EXPECT_EQ(ProfileString("Hardware", "Address WORD(0)"), "hidden") << "kept though no row shows it";
  CHardwareDlg again(nullptr, m_Scanner);
  // A new dialog fills its address edit from the stored entry, here 12 in the first row.
  QueueDialogScript(DialogScript().Call([](HWND d) { EXPECT_EQ(ControlText(d, 1026), "12"); }).Click(IDCANCEL));
  again.DoModal();
}

using DumpDialog = MemoryDialogTest;

TEST_F(DumpDialog, TheViewShowsLinesOfSixteenForEveryFormOfTheAddress) {
  // Twenty bytes make one full line and a rest of four, so both line forms are seen. The entries
  // must be in place before the dialog opens, since it loads the view at once.
  SetProfileLong("DumpDialog", "Dump Memory Size", 20);
  SetProfileString("DumpDialog", "Start Address", "1000h");
  const std::string lines = "00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\r\n10 11 12 13 ";
  struct Case {
    const char* address;
    std::string view;
  };
  // The order of the cases matters: 10G0 is refused and empties the view, and the failed read at
  // address 0 that follows has to find it empty.
  const Case cases[] = {{"0x1000", lines}, {"1000", lines}, {"10G0", ""}, {"0", ""}};
  CDumpDialog dialog(nullptr, m_Scanner);
  DialogScript script;
  script.Call([&](HWND d) { EXPECT_EQ(ControlText(d, CDumpDialog::kView), lines) << "loaded when opened"; });
  // The steps added here run inside DoModal and refer to the cases by reference, so the array has
  // to live until the dialog has closed.
  for (const Case& c : cases) {
    script.Call([&](HWND d) { SetDlgItemTextA(d, CDumpDialog::kAddressEdit, c.address); })
        .Click(CDumpDialog::kLoadButton)
        .Call([&](HWND d) {
          // A device error (address 0) leaves the view as it was: here empty from 10G0.
          EXPECT_EQ(ControlText(d, CDumpDialog::kView), c.view) << c.address;
        });
  }
  // The RAM read here holds the low byte of its own address, so a dump from 1004 starts with 04
  // 05. That shows Enter loaded the new address and did not leave the old view.
  script.Call([](HWND d) { SetDlgItemTextA(d, CDumpDialog::kAddressEdit, "1004"); }).Key(VK_RETURN).Call([](HWND d) {
    EXPECT_EQ(ControlText(d, CDumpDialog::kView).substr(0, 5), "04 05") << "Enter loads";
  });
  script.Click(CDumpDialog::kCloseButton);
  QueueDialogScript(script);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // The dialog object keeps the last address typed, while the profile still holds the one it was
  // opened with.
  EXPECT_EQ(dialog.StartAddress().Value(), "1004");
  EXPECT_EQ(ProfileString("DumpDialog", "Start Address"), "1000h") << "not written to the profile";
  // Neither the refused text nor the device error at address 0 raises a box in this dialog, unlike
  // in the hardware dialog.
  EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(DumpDialog, TheViewFollowsTheDialogsSizeAndAnOversizedDumpIsRefused) {
  CDumpDialog dialog(nullptr, m_Scanner);
  QueueDialogScript(DialogScript()
                        .Call([](HWND d) {
                          RECT before{}, window{};
                          GetWindowRect(GetDlgItem(d, CDumpDialog::kView), &before);
                          GetWindowRect(d, &window);
                          // SWP_NOMOVE makes the two zeros for the position count for nothing;
                          // only the size changes, by 120 across and 80 down. The view has to take
                          // up the whole of both.
                          SetWindowPos(d, nullptr, 0, 0, window.right - window.left + 120, window.bottom - window.top + 80,
                                       SWP_NOMOVE | SWP_NOZORDER);
                          RECT after{};
                          GetWindowRect(GetDlgItem(d, CDumpDialog::kView), &after);
                          EXPECT_EQ(after.right - after.left, before.right - before.left + 120);
                          EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 80);
                        })
                        .Click(CDumpDialog::kCloseButton));
  dialog.DoModal();

  // The size is stored after the first dialog has closed, so only the second one, made below,
  // meets it.
  SetProfileLong("DumpDialog", "Dump Memory Size", 0x7FFFFFFF);
  SetProfileString("DumpDialog", "Start Address", "1000");
  CDumpDialog huge(nullptr, m_Scanner);
  QueueDialogScript(DialogScript().Click(CDumpDialog::kCloseButton));
  huge.DoModal();
  // The size is checked before the device is asked for anything. The list also covers the first
  // dialog, which sent no memory command either.
  EXPECT_TRUE(MemoryCommands().empty());
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0], "Dump Memory Size must lie from 0 to 65536.");
}

using DumpSaveDialog = MemoryDialogTest;

TEST_F(DumpSaveDialog, AReversedRangeIsSavedUnderItsNameAndRemembered) {
  const std::filesystem::path folder = m_Sysroot.Root() / "dumps";
  std::filesystem::create_directories(folder);
  // Holds the latest request only. The file dialog script below stays set for both saves, so the
  // second save overwrites what the first one asked.
  FileDialogRequest asked;
  SetFileDialogScript([&](bool save, const FileDialogRequest& request) -> std::optional<FileDialogResult> {
    EXPECT_TRUE(save);
    asked = request;
    return FileDialogResult::Select({(folder / request.fileName).string()});
  });
  CDumpSaveDlg dialog(nullptr, m_Scanner);
  // The start lies above the end, and the end has a prefix that the hardware dialog would refuse.
  // The dialog puts the two in order, which the suggested name 00001000_00002000.dat shows.
  QueueDialogScript(DialogScript()
                        .Click(CDumpSaveDlg::kStartEdit)
                        .Type("2000")
                        .Click(CDumpSaveDlg::kEndEdit)
                        .Type("0x1000")
                        .Click(CDumpSaveDlg::kSaveButton));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(asked.fileName, "00001000_00002000.dat");
  EXPECT_EQ(asked.initialDir, platform::folders::TempDir().string()) << "no folder of the user's yet";
  EXPECT_EQ(asked.defaultExt, "DAT");
  ASSERT_EQ(asked.filters.size(), 2u);
  EXPECT_EQ(asked.filters[0].pattern, "*.Dat");
  const std::vector<uint8_t> bytes = FileBytes(folder / "00001000_00002000.dat");
  ASSERT_EQ(bytes.size(), 0x1000u) << "the end is exclusive";
  // Offset 0x234 of the file is address 0x1234, whose RAM byte is 34, so the data begins at the
  // lower address.
  EXPECT_EQ(bytes[0x234], 0x34);
  // From 0x1000 up to 0x2000 there are 4096 bytes, 16 pieces of 256. This has to be counted before
  // the second save, which adds its own commands to the list.
  EXPECT_EQ(MemoryCommands().size(), 16u) << "pieces of 256 bytes";
  // The range is remembered in the order it was saved, padded to eight digits, and not in the
  // reversed order it was typed in.
  EXPECT_EQ(ProfileString("Restore", "StartAddress"), "00001000");
  EXPECT_EQ(ProfileString("Restore", "EndAddress"), "00002000");
  // The folder is that of the chosen file, kept with a slash at its end, and it is handed back in
  // the same form as the next starting folder.
  EXPECT_EQ(ProfileString("Restore", "InitalDir"), folder.string() + "/");

  // The next save starts there, with the remembered range.
  CDumpSaveDlg next(nullptr, m_Scanner);
  QueueDialogScript(DialogScript()
                        .Call([](HWND d) {
                          EXPECT_EQ(ControlText(d, CDumpSaveDlg::kStartEdit), "00001000");
                          EXPECT_EQ(ControlText(d, CDumpSaveDlg::kEndEdit), "00002000");
                        })
                        .Click(CDumpSaveDlg::kSaveButton));
  EXPECT_EQ(next.DoModal(), IDOK);
  EXPECT_EQ(asked.initialDir, folder.string() + "/");
}

TEST_F(DumpSaveDialog, ABadAddressOrAReadErrorSavesNothingAndKeepsTheDialogOpen) {
  const std::filesystem::path file = m_Sysroot.Root() / "out.dat";
  int asked = 0;
  SetFileDialogScript([&](bool, const FileDialogRequest&) -> std::optional<FileDialogResult> {
    ++asked;
    return FileDialogResult::Select({file.string()});
  });
  CDumpSaveDlg dialog(nullptr, m_Scanner);
  // The first Save meets a start that does not parse. The second has 2100 to 1F00, which is put in
  // order and read as two pieces of 256 bytes, from 1F00 and from 2000. The dialog stays open
  // after both failures, so the script needs Cancel to end it.
  QueueDialogScript(DialogScript()
                        .Click(CDumpSaveDlg::kStartEdit)
                        .Type("1G00")
                        .Click(CDumpSaveDlg::kEndEdit)
                        .Type("1F00")
                        .Click(CDumpSaveDlg::kSaveButton)
                        .Call([](HWND d) { SetDlgItemTextA(d, CDumpSaveDlg::kStartEdit, "2100"); })
                        .Click(CDumpSaveDlg::kSaveButton)
                        .Click(IDCANCEL));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(asked, 1) << "a bad address asks for no file";
  ASSERT_EQ(m_Boxes.size(), 2u);
  EXPECT_EQ(m_Boxes[0], "Invalid param");
  // The first piece was read without error, yet no file is left behind: a part of the range is not
  // saved.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(MemoryCommands().size(), 2u) << "the second piece crosses the RAM's end";
  // A failed save leaves the profile without the range, so the default comes back.
  EXPECT_EQ(ProfileString("Restore", "StartAddress"), "<none>");
}

// The chain the administrator walks from the main dialog, each dialog rendered on the way.
TEST_F(HardwareDialog, TheDialogsOpenEachOtherAndRenderAsTheirGoldens) {
  SetProfileLong("DumpDialog", "Dump Memory Size", 64);
  SetProfileString("DumpDialog", "Start Address", "1000");
  SetProfileString("Restore", "StartAddress", "1000");
  SetProfileString("Restore", "EndAddress", "1100");
  const std::filesystem::path renders = m_Sysroot.Root();
  DialogScript hardware;
  hardware.Call([](HWND d) {
    SetDlgItemTextA(d, 1026, "1000");
    SetDlgItemTextA(d, 1029, "00");
    SetDlgItemTextA(d, 1030, "1010");
    SetDlgItemTextA(d, 1034, "1020");
  });
  hardware.Click(1031).Click(1035);
  RenderChecked(hardware, renders, "svctool/memory-hardware.png").Click(CHardwareDlg::kMemoryButton).Click(IDCANCEL);
  DialogScript dump;
  // The picture is taken before the click that opens the next dialog, so each golden shows its
  // dialog with nothing opened from it yet.
  RenderChecked(dump, renders, "svctool/memory-dump.png").Click(CDumpDialog::kSaveButton).Click(CDumpDialog::kCloseButton);
  DialogScript save;
  RenderChecked(save, renders, "svctool/memory-restore.png").Click(IDCANCEL);
  // The scripts are queued in the order in which the dialogs open: the hardware dialog opens the
  // dump, and the dump opens the save dialog. Another order would give a dialog the steps of a
  // different one.
  QueueDialogScript(hardware);
  QueueDialogScript(dump);
  QueueDialogScript(save);
  EXPECT_EQ(brisko::RunHardwareDialog(nullptr, m_Scanner), IDCANCEL);
  EXPECT_TRUE(m_Boxes.empty());
}

}  // namespace memorytest
