// Message boxes, the file dialogs and the colour dialog as toolkit dialogs, driven by scripts
// registered for their captions; and the same calls answering at once where no one can answer.

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ListBox.h"
#include "tests/support/TestSysroot.h"
#include "tests/ui/DialogTestSupport.h"

namespace fs = std::filesystem;
using namespace dlgtest;

namespace {

// A toolkit dialog needs a thread with windows: this one has one while the test runs.
class ToolkitDialogsTest : public DialogTest {
 protected:
  // The owner is made after the base fixture is set up and destroyed before it is torn down, so
  // the window lives wholly within the fixture's state.
  void SetUp() override {
    DialogTest::SetUp();
    owner = CreateDialogIndirectParamA(nullptr, Dialog("Main", 100, 40, {}), nullptr, nullptr, 0);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    DestroyWindow(owner);
    DialogTest::TearDown();
  }
  HWND owner = nullptr;
};

// Walks the direct children in sibling order and keeps those of class "Button", so the result also
// checks the order of the buttons. The texts keep their "&" marks.
std::vector<std::string> ButtonTexts(HWND box) {
  std::vector<std::string> out;
  for (HWND w = GetWindow(box, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) == "Button") out.push_back(GetWindowTextString(w));
  }
  return out;
}

}  // namespace

TEST_F(ToolkitDialogsTest, AMessageBoxIsADialogWithItsButtonsAndDefault) {
  struct Case {
    UINT type;
    int key;
    std::vector<std::string> buttons;
    // Return presses the default button, which MB_DEFBUTTON2 moves to the second, "No". Without
    // such a flag it is the first, "Abort". Escape answers Cancel where there is one, and OK in a
    // box that has only OK.
    int answer;
  } cases[] = {
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, VK_RETURN, {"&Yes", "&No", "Cancel"}, IDNO},
      {MB_OKCANCEL | MB_ICONWARNING, VK_ESCAPE, {"OK", "Cancel"}, IDCANCEL},
      {MB_OK | MB_ICONERROR, VK_ESCAPE, {"OK"}, IDOK},
      {MB_ABORTRETRYIGNORE, VK_RETURN, {"&Abort", "&Retry", "&Ignore"}, IDABORT},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    // The script must be registered before the call, because MessageBoxA doesn't return until the
    // box is answered. The buttons are read while the box is open, and seen can be captured by
    // reference since the box closes within this turn of the loop.
    RegisterDialogScript("Scan", DialogScript().Call([&seen](HWND box) { seen = ButtonTexts(box); }).Key(c.key));
    EXPECT_EQ(MessageBoxA(owner, "The paper jammed.", "Scan", c.type), c.answer) << std::hex << c.type;
    EXPECT_EQ(seen, c.buttons) << std::hex << c.type;
  }
  EXPECT_TRUE(Traced("MessageBox [Scan] The paper jammed. -> IDNO"));
}

// There is no Cancel button to stand for Escape here, so the answer must come from No.
TEST_F(ToolkitDialogsTest, EscapeAnswersAYesNoBoxAsNo) {
  RegisterDialogScript("Scan", DialogScript().Key(VK_ESCAPE));
  EXPECT_EQ(MessageBoxA(owner, "Replace?", "Scan", MB_YESNO), IDNO);
  EXPECT_TRUE(Traced("MessageBox [Scan] Replace? -> IDNO"));
}

// A text of a hundred lines in a box on a 1,024-pixel screen: the box, its Yes and No included,
// stays within the work area; all of the text is there in a pane that scrolls, or, when the
// caller chooses, the lines that fit and one saying how many were left out.
TEST_F(ToolkitDialogsTest, ABoxWithALongTextStaysWithinTheWorkArea) {
  std::string text = "Blocks:\n";
  // The text has 99 lines: the heading, 97 blocks and the question. Only the question has no line
  // break after it, so there are 98 breaks.
  for (int i = 0; i < 97; ++i) text += "Block " + std::to_string(i) + ": 0x" + std::to_string(10000 + i) + "\n";
  text += "Write this firmware into the scanner?";
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // A taller work area might hold the whole text, and then the test would prove nothing about long
  // texts.
  ASSERT_LE(work.bottom - work.top, 1024);
  // Besides lying inside the work area, the window must be visible and have some height, so a
  // hidden or collapsed button doesn't pass as fitting.
  auto within = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return IsWindowVisible(w) && r.left >= work.left && r.top >= work.top && r.right <= work.right &&
           r.bottom <= work.bottom && r.bottom > r.top;
  };
  for (const LongText how : {LongText::Scroll, LongText::Summarise}) {
    SCOPED_TRACE(how == LongText::Scroll ? "scroll" : "summarise");
    // Both results are filled by the script while the box is open, since its windows can no longer
    // be asked once MessageBoxA has returned.
    bool fits = false;
    std::vector<std::string> shown;
    RegisterDialogScript("Firm Load", DialogScript()
                                          .Call([&](HWND box) {
                                            // The buttons are checked as well as the box, because
                                            // they could be pushed out of view by the text while
                                            // the box itself still fits.
                                            fits = within(box) && within(GetDlgItem(box, IDYES)) &&
                                                   within(GetDlgItem(box, IDNO));
                                            for (HWND w = GetWindow(box, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
                                              // Hidden children are passed over, so only what a
                                              // person could see is collected.
                                              if (!IsWindowVisible(w)) continue;
                                              char cls[16] = {};
                                              GetClassNameA(w, cls, sizeof cls);
                                              if (std::string(cls) == "ListBox") {
                                                const int n = int(SendMessageA(w, LB_GETCOUNT, 0, 0));
                                                // The scrolling pane is a list box with one item for
                                                // each line of text, so it adds many entries to
                                                // shown, while a static adds its whole text as a
                                                // single entry.
                                                for (int i = 0; i < n; ++i) {
                                                  char line[128] = {};
                                                  SendMessageA(w, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line));
                                                  shown.emplace_back(line);
                                                }
                                              } else if (std::string(cls) == "Static") {
                                                shown.push_back(GetWindowTextString(w));
                                              }
                                            }
                                          })
                                          .Key(VK_ESCAPE));
    EXPECT_EQ(MessageBoxA(owner, text.c_str(), "Firm Load", MB_YESNO | MB_ICONQUESTION, how), IDNO);
    EXPECT_TRUE(fits);
    ASSERT_FALSE(shown.empty());
    if (how == LongText::Scroll) {
      // The icon is a static too and comes first in the sibling order, which is why the text
      // starts at shown[1].
      ASSERT_EQ(shown.size(), 99u + 1u) << "the icon, then every line";
      EXPECT_EQ(shown[1], "Blocks:");
      EXPECT_EQ(shown.back(), "Write this firmware into the scanner?");
    } else {
      const std::string& cut = shown.back();
      // With a start position of 0, rfind can match only at the beginning, so this tests that the
      // text starts with these lines.
      EXPECT_EQ(cut.rfind("Blocks:\nBlock 0: 0x10000\n", 0), 0u) << cut;
      // The note about the left-out lines is the last thing in the text, so the last bracket opens
      // it.
      const size_t said = cut.rfind('(');
      ASSERT_NE(said, std::string::npos) << cut;
      // stoi stops at the first character that is no digit, so it reads just the number after the
      // bracket.
      const int left = std::stoi(cut.substr(said + 1));
      // Each line kept ends in a line break and the note follows the last one, so the breaks count
      // the kept lines. If 40 were kept, for example, the note would have to say 59.
      const size_t kept = size_t(std::count(cut.begin(), cut.end(), '\n'));
      EXPECT_EQ(kept + size_t(left), 99u) << "every line shows or is counted";
      EXPECT_EQ(cut.substr(cut.find(' ', said)), " more lines not shown)");
    }
  }
}

TEST_F(ToolkitDialogsTest, AScriptedAnswerStillComesFirstAndAWorkerThreadNeverWaits) {
  RegisterDialogScript("Scan", DialogScript().Key(VK_ESCAPE));
  // The registered script would press Escape, but the queued answer is used before any box is
  // shown, so the result is IDRETRY.
  QueueMessageBoxAnswer(IDRETRY);
  EXPECT_EQ(MessageBoxA(owner, "Again?", "Scan", MB_RETRYCANCEL), IDRETRY);
  // A thread without windows: at once, with the default, even though a script is registered.
  int answer = 0;
  std::thread worker([&answer] { answer = MessageBoxA(nullptr, "From a worker", "Scan", MB_OKCANCEL | MB_DEFBUTTON2); });
  // This thread waits here without handling messages, so a worker that waited for an answer would
  // hang the test. The join also makes it sound to read answer afterwards.
  worker.join();
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_TRUE(Traced("MessageBox [Scan] From a worker -> IDCANCEL"));
}

TEST_F(ToolkitDialogsTest, TheOpenDialogListsTheFolderAndAcceptsATypedName) {
  m470test::TestSysroot sysroot;
  const fs::path dir = sysroot.Root() / "presets";
  // The folder holds a subfolder, a file that matches the filter and one that doesn't, so the
  // listing shows how each kind is treated.
  fs::create_directories(dir / "old");
  std::ofstream(dir / "Office.IDP") << "x";
  std::ofstream(dir / "notes.txt") << "x";
  FileDialogRequest request;
  request.owner = owner;
  // The list is pairs of label and pattern, each ended by a zero character. The literal's own
  // final zero gives the second one in a row that closes the list, so the last \0 must not be
  // dropped.
  request.filters = ParseFilterList("Presets (*.IDP)\0*.IDP\0All files (*.*)\0*.*\0");
  request.initialDir = dir.string();
  // This is what makes the dialog refuse "missing.IDP" in the script below and stay open.
  request.mustExist = true;

  std::vector<std::string> listed;
  RegisterDialogScript("Open", DialogScript()
                                   .Call([&listed](HWND d) {
                                     HWND list = GetDlgItem(d, 1120);
                                     const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
                                     for (int i = 0; i < n; ++i) {
                                       char text[64] = {};
                                       SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
                                       listed.push_back(text);
                                     }
                                   })
                                   .Type("missing.IDP")
                                   .Key(VK_RETURN)
                                   .Call([](HWND d) {
                                     EXPECT_TRUE(IsWindowVisible(d)) << "a missing file is refused";
                                     EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1152)), "missing.IDP");
                                     // The refused name is still in the field; clearing it makes
                                     // sure that the name seen after the pick comes from the list.
                                     SetDlgItemTextA(d, 1152, "");
                                   })
                                   .Pick(1120, "Office.IDP")
                                   .Call([](HWND d) {
                                     EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1152)), "Office.IDP")
                                         << "a file picked in the list is the name";
                                   })
                                   .Key(VK_RETURN));
  const FileDialogResult chosen = GetOpenFileNameA(request);
  // The parent folder comes first, then the subfolder, both in brackets, then the files that
  // match.
  EXPECT_EQ(listed, (std::vector<std::string>{"[..]", "[old]", "Office.IDP"})) << "the filter hides notes.txt";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen.paths, (std::vector<std::string>{(dir / "Office.IDP").string()}));
  EXPECT_TRUE(Traced("GetOpenFileName [Open] -> " + (dir / "Office.IDP").string()));

  RegisterDialogScript("Save As", DialogScript().Type("new").Key(VK_RETURN));
  // The same request is used again, so the folder and filters carry over. Only "new" is typed, and
  // the file needn't exist to be saved under that name.
  request.defaultExt = "IDP";
  const FileDialogResult saved = GetSaveFileNameA(request);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved.paths.front(), (dir / "new.IDP").string()) << "the default extension is added";

  RegisterDialogScript("Open", DialogScript().Key(VK_ESCAPE));
  // Escape gives a result that counts as false, and the trace says "cancel" in place of a path.
  EXPECT_FALSE(GetOpenFileNameA(request));
  EXPECT_TRUE(Traced("GetOpenFileName [Open] -> cancel"));
}

TEST_F(ToolkitDialogsTest, ChooseColorTakesAScriptedAnswerOrAPersonsChoice) {
  // The dialog works with sixteen custom colours in the caller's memory, so this array must
  // outlive the calls.
  COLORREF custom[16] = {};
  CHOOSECOLORA choose;
  choose.hwndOwner = owner;
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT;
  choose.rgbResult = RGB(1, 2, 3);

  // Neither an answer nor a script is waiting, so the call returns at once and doesn't block the
  // test.
  EXPECT_FALSE(ChooseColorA(&choose)) << "no one to ask: cancel";
  EXPECT_TRUE(Traced("ChooseColor [Color] -> cancel"));
  QueueColorDialogAnswer(RGB(9, 8, 7));
  EXPECT_TRUE(ChooseColorA(&choose));
  // The answer is written back into the structure. As CC_RGBINIT is set, it is also the colour the
  // next call starts from, which is why the script below finds 9 in the red field.
  EXPECT_EQ(choose.rgbResult, RGB(9, 8, 7));
  EXPECT_TRUE(Traced("ChooseColor [Color] -> RGB(9,8,7)"));

  // The dialog: the first basic colour clicked, then red typed over.
  RegisterDialogScript("Color", DialogScript()
                                    .Call([](HWND d) { EXPECT_EQ(GetDlgItemInt(d, 706, nullptr, FALSE_), 9u); })
                                    .Click(0x2000 + 8)
                                    .Click(706)
                                    .Key(VK_END)
                                    .Key(VK_BACK)
                                    .Key(VK_BACK)
                                    .Key(VK_BACK)
                                    .Type("10")
                                    .Click(IDOK));
  // The queued answer was used up, so this time the dialog runs. Green and blue come from the
  // clicked basic colour and are 0; the three Backspaces are enough to clear a red value of up to
  // three digits before 10 is typed.
  EXPECT_TRUE(ChooseColorA(&choose));
  EXPECT_EQ(choose.rgbResult, RGB(10, 0, 0));
  EXPECT_FALSE(ChooseColorA(nullptr));
}
