// The scanner configuration dialog, headless, against the simulated M-470. The M-470 supplies no
// configuration items; a scanner of a model that does is made here with two of them, on vendor
// sub-codes the device answers (a 16-bit feed sensor reference, read with 4D and written with 4E).

#include <gtest/gtest.h>

#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "svctool/memory/MemoryDialogs.h"
#include "svctool/memory/ScannerCfgDlg.h"
#include "svctool/scanner/ScannerCfgItem.h"
#include "tests/support/GoldenPictures.h"
#include "tests/svctool/memory/MemoryFixture.h"

namespace memorytest {

namespace {

using brisko::CScannerCfgArray;
using brisko::CScannerCfgDlg;
using brisko::CScannerCfgValueDlg;

// Runs the configuration dialog with a scanner that supplies two items, both reading and writing
// the same two bytes of the device but shown in different editors. The dialog reads the items when
// it opens, hands the bytes of the chosen one to its editor, and Set sends the edited bytes back
// to the device. The tests follow a value along that path, from the editor's text to the data of
// the received write and on to the line of text the dialog shows. The two names also serve as the
// start of that line.
constexpr const char* kBytesItem = "Feed sensor (bytes)";
constexpr const char* kValueItem = "Feed sensor (value)";

class ConfiguredScanner : public CScanner {
 public:
  // The list takes over each item through its unique_ptr. The two differ only in name and editor
  // kind; the last argument is the item's length, 2 bytes, which is why two of the byte editor's
  // eight fields are enabled.
  void GetConfigItems(CScannerCfgList& list) override {
    list.Add(std::make_unique<CScannerCfgItem>(kBytesItem, 0x4D, 0x4E, 0, 0, CScannerCfgItem::kByteEditor, 2));
    list.Add(std::make_unique<CScannerCfgItem>(kValueItem, 0x4D, 0x4E, 0, 0, CScannerCfgItem::kValueEditor, 2));
  }
};

// The shown editor's window (a child of the dialog holding the control).
HWND EditorWith(HWND dialog, int id) {
  // Only direct children are searched, and a hidden editor is passed over, so the result is null
  // both when no editor has the control and when the one that has it is not shown.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child) && GetDlgItem(child, id)) return child;
  }
  return nullptr;
}

}  // namespace

// Puts the configured scanner in the place of the one the base fixture connected. The base scanner
// is closed first because both would use the same simulated device, and the received commands are
// cleared after connecting so that the tests count only what the dialog sends.
class ScannerCfgDialog : public MemoryDialogTest {
 protected:
  void SetUp() override {
    MemoryDialogTest::SetUp();
    m_Scanner.Close();  // the device is the configured scanner's now
    m_Configured.AddDeviceName("STI\\TARVO M-470 USB");
    ASSERT_EQ(m_Configured.Connect(0), 1);
    m_Simulator->GetDevice().ClearReceived();
  }
  void TearDown() override {
    // This comes before the base teardown, which takes the simulator away from the still-image
    // service while the scanner would still be connected to it.
    m_Configured.Close();
    MemoryDialogTest::TearDown();
  }
  // The vendor writes (FF, sub-code 4E) received: their data.
  std::vector<std::vector<uint8_t>> Writes() {
    std::vector<std::vector<uint8_t>> writes;
    for (const auto& c : Received()) {
      // The length is tested first because the sub-code is the third byte, and a shorter command
      // has none.
      if (c.cdb.size() > 2 && c.cdb[0] == 0xFF && c.cdb[2] == 0x4E) writes.push_back(c.dataOut);
    }
    return writes;
  }
  size_t VendorCommands() {
    size_t n = 0;
    // Adds 1 for each command that starts with FF, whatever its sub-code, so reads and writes are
    // both counted.
    for (const auto& c : Received()) n += !c.cdb.empty() && c.cdb[0] == 0xFF;
    return n;
  }

  ConfiguredScanner m_Configured;
};

TEST_F(ScannerCfgDialog, TheByteEditorShowsTheItemsBytesAndSetWritesTheEditedOnes) {
  CScannerCfgDlg dialog(nullptr, m_Configured);
  const std::string render = (m_Sysroot.Root() / "memory-config.png").string();
  QueueDialogScript(
      DialogScript()
          .Call([&](HWND d) {
            EXPECT_EQ(VendorCommands(), 2u) << "each item read once when the dialog opens";
            EXPECT_EQ(ControlText(d, CScannerCfgDlg::kText), std::string(kBytesItem) + " : 00 00 ");
            const HWND editor = EditorWith(d, CScannerCfgArray::kFirstEdit);
            ASSERT_NE(editor, nullptr);
            for (int i = 0; i < 8; ++i) {
              const HWND edit = GetDlgItem(editor, CScannerCfgArray::kFirstEdit + i);
              EXPECT_EQ(IsWindowEnabled(edit) != 0, i < 2) << i;
              EXPECT_EQ(ControlText(editor, CScannerCfgArray::kFirstEdit + i), i < 2 ? "00" : "") << i;
            }
            // The fields are read as hex at this point, and a single digit is enough: 1F and a are
            // sent as 1F 0A.
            SetDlgItemTextA(editor, CScannerCfgArray::kFirstEdit, "1F");
            SetDlgItemTextA(editor, CScannerCfgArray::kFirstEdit + 1, "a");
          })
          .Click(CScannerCfgDlg::kSetButton)
          .Call([&](HWND d) {
            EXPECT_EQ(ControlText(d, CScannerCfgDlg::kText), std::string(kBytesItem) + " : 1F 0A ");
            const HWND editor = EditorWith(d, CScannerCfgArray::kFirstEdit);
            // This 77 is not followed by Set. Switching to decimal fills the fields again from the
            // loaded bytes 1F and 0A, as 31 and 10, so the 77 is lost and must not appear in a
            // write.
            SetDlgItemTextA(editor, CScannerCfgArray::kFirstEdit, "77");
          })
          .Click(brisko::kCfgDecRadio)
          .Call([&](HWND d) {
            const HWND editor = EditorWith(d, CScannerCfgArray::kFirstEdit);
            EXPECT_EQ(ControlText(editor, CScannerCfgArray::kFirstEdit), "31") << "the loaded byte, not the edited text";
            EXPECT_EQ(ControlText(editor, CScannerCfgArray::kFirstEdit + 1), "10");
            SetDlgItemTextA(editor, CScannerCfgArray::kFirstEdit + 1, "300");  // the low 8 bits: 44
          })
          .Key(VK_ESCAPE)  // Escape runs Set and the dialog stays
          .Render(render)
          .Click(CScannerCfgDlg::kCloseButton));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Two writes, one from the Set button and one from Escape. In the second the untouched 31 goes
  // back as 1F, and 300, which is 0x12C, is cut to 2C.
  EXPECT_EQ(Writes(), (std::vector<std::vector<uint8_t>>{{0x1F, 0x0A}, {0x1F, 0x2C}}));
  EXPECT_NE(LogText().find("Configuration written: \"Feed sensor (bytes)\" (FF 4E): 1F 2C"), std::string::npos);
  const std::string difference = m470test::CompareWithGolden(render, "svctool/memory-config.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST_F(ScannerCfgDialog, TheValueEditorReadsTheBytesBigEndianAndTakesLooseHex) {
  CScannerCfgDlg dialog(nullptr, m_Configured);
  QueueDialogScript(DialogScript()
                        .Pick(CScannerCfgDlg::kCombo, kValueItem)
                        .Call([&](HWND d) {
                          const HWND editor = EditorWith(d, CScannerCfgValueDlg::kEdit);
                          ASSERT_NE(editor, nullptr) << "the value editor replaced the byte editor";
                          EXPECT_EQ(EditorWith(d, CScannerCfgArray::kFirstEdit), nullptr);
                          const uint8_t bytes[] = {0x01, 0x02};
                          // The bytes go straight to the editor, with their count and address as
                          // the message's parameters, so this step does not depend on what the
                          // device holds. 01 02 is read high byte first as 0x0102 and shown
                          // without the leading zero. SendMessageA returns after the message is
                          // handled, so a local array will do.
                          SendMessageA(editor, brisko::kCfgLoadMessage, 2, reinterpret_cast<LPARAM>(bytes));
                          EXPECT_EQ(ControlText(editor, CScannerCfgValueDlg::kEdit), "102");
                          SetFocus(GetDlgItem(editor, CScannerCfgValueDlg::kEdit));
                          // Selects the whole text so that the typing that follows replaces the
                          // 102. The G of 1G3 then counts as 0, which gives 0x103, written as 01
                          // 03 and shown in decimal as 259.
                          SendDlgItemMessageA(editor, CScannerCfgValueDlg::kEdit, EM_SETSEL, 0, -1);
                        })
                        .Type("1G3")
                        .Click(CScannerCfgDlg::kSetButton)
                        .Call([&](HWND d) {
                          EXPECT_EQ(ControlText(d, CScannerCfgDlg::kText), std::string(kValueItem) + " : 01 03 ");
                        })
                        .Click(brisko::kCfgDecRadio)
                        .Call([&](HWND d) {
                          EXPECT_EQ(ControlText(EditorWith(d, CScannerCfgValueDlg::kEdit), CScannerCfgValueDlg::kEdit), "259");
                        })
                        .Click(CScannerCfgDlg::kGetButton)
                        .Call([&](HWND d) {
                          // Read again: the device keeps the feed sensor reference it was given.
                          EXPECT_EQ(ControlText(d, CScannerCfgDlg::kText), std::string(kValueItem) + " : 01 03 ") << "read again";
                          EXPECT_EQ(ControlText(EditorWith(d, CScannerCfgValueDlg::kEdit), CScannerCfgValueDlg::kEdit), "259");
                        })
                        .Click(CScannerCfgDlg::kCloseButton));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Set wrote once; neither the change to decimal nor Get sends a write.
  EXPECT_EQ(Writes(), (std::vector<std::vector<uint8_t>>{{0x01, 0x03}}));
}

TEST_F(ScannerCfgDialog, WithoutItemsOrWithoutTheLevelNothingIsWritten) {
  // The M-470's own scanner (its transport closed: it has nothing to send): no items, so Get and
  // Set do nothing.
  QueueDialogScript(DialogScript()
                        .Call([](HWND d) { EXPECT_EQ(SendDlgItemMessageA(d, CScannerCfgDlg::kCombo, CB_GETCOUNT, 0, 0), 0); })
                        .Click(CScannerCfgDlg::kGetButton)
                        .Click(CScannerCfgDlg::kSetButton)
                        .Click(CScannerCfgDlg::kCloseButton));
  // Uses the base fixture's scanner, which this fixture closed in SetUp. With no items there is
  // nothing to read on opening either, so the count of vendor commands stays 0.
  EXPECT_EQ(brisko::RunScannerCfgDialog(nullptr, m_Scanner), IDCANCEL);
  EXPECT_EQ(VendorCommands(), 0u);

  brisko::SetCurrentUserLevel(brisko::kLevelService);
  // The dialog is made directly because RunScannerCfgDialog refuses this level before a window
  // opens, and the refusal wanted here is that of the Set button.
  CScannerCfgDlg dialog(nullptr, m_Configured);
  QueueDialogScript(DialogScript().Click(CScannerCfgDlg::kSetButton).Click(CScannerCfgDlg::kCloseButton));
  dialog.DoModal();
  EXPECT_TRUE(Writes().empty());
  // The one box belongs to the refused Set; Get and Set in the empty dialog above raised none.
  EXPECT_EQ(m_Boxes.size(), 1u);
}

}  // namespace memorytest
