#include "platform/ui/UiHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/support/TestSysroot.h"

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

class UiHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUiHooks();
    // The sink keeps a pointer to this fixture, so it must not stay installed once the fixture is
    // gone.
    SetTraceSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  void TearDown() override {
    ResetUiHooks();
    // One test sets this variable. Left in place, it would turn on the default trace for later
    // tests in the same process.
    unsetenv("M470_UI_TRACE");
  }

  // Has no lock of its own. The test with many threads therefore depends on the hooks calling the
  // sink for one box at a time.
  std::vector<std::string> lines;
};

}  // namespace

TEST_F(UiHooksTest, BoxesAnswerWithTheirDefaultButton) {
  // The low bits of the type choose the set of buttons and the MB_DEFBUTTON bits choose which one
  // answers; icon and topmost bits change nothing. A default button the box lacks falls back to
  // the first, and an unknown set answers 0.
  const struct {
    platform::UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR | MB_TOPMOST, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_ICONWARNING, IDYES},
      {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDNO},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_OK | MB_DEFBUTTON3, IDOK},      // no third button: the first
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first
      {0x7, 0},                           // no such box
      {0xF | MB_ICONERROR, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << std::hex << c.type;
  }
  // Includes the two types that name no box: they fail with 0 but are still traced.
  EXPECT_EQ(lines.size(), std::size(cases)) << "every box leaves a trace line";
}

TEST_F(UiHooksTest, ABoxLeavesOneTraceLine) {
  EXPECT_EQ(MessageBoxA(nullptr, "Reset the counter?", "Tarvo M470", MB_YESNO | MB_ICONEXCLAMATION), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "A required .DLL file, x, was not found.\r\nline 2\\", nullptr, MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, "", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "?", "c", 0x9), 0);
  // A null caption becomes "Error" while an empty one stays empty, and null text prints as
  // nothing. Line breaks and backslashes are escaped so that one box can never spread over several
  // lines.
  const std::vector<std::string> expected = {
      "MessageBox [Tarvo M470] Reset the counter? -> IDYES",
      "MessageBox [Error] A required .DLL file, x, was not found.\\r\\nline 2\\\\ -> IDOK",
      "MessageBox []  -> IDOK",
      "MessageBox [c] ? -> 0 (no such box type)",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(UiHooksTest, ScriptedAnswersComeFromTheQueueThenTheScript) {
  std::vector<MessageBoxCall> seen;
  // Returning nullopt declines to answer, and the box falls back to its default button.
  SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
    seen.push_back(call);
    if (call.caption == "Confirm Page Size Deletion") return IDNO;
    return std::nullopt;
  });
  // Each box takes one queued answer. The first fits its Yes/No box; the second is used up by an
  // OK/Cancel box that has no Retry, so that box gives its default, IDCANCEL.
  QueueMessageBoxAnswer(IDNO);
  QueueMessageBoxAnswer(IDRETRY);  // not a button of the box it meets

  EXPECT_EQ(MessageBoxA(nullptr, "first", "q", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "second", "q", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_TRUE(seen.empty()) << "queued answers go first";
  EXPECT_EQ(MessageBoxA(nullptr, "Are you sure you want to reset all page sizes?", "Confirm Page Size Deletion",
                        MB_YESNO | MB_ICONWARNING),
            IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "other", "Other", MB_YESNO), IDYES) << "the script may leave the default";
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "Are you sure you want to reset all page sizes?");
  EXPECT_EQ(seen[0].type, MB_YESNO | MB_ICONWARNING);
  // The trace names the refused answer, so a wrong script shows up in the log instead of passing
  // as a normal default.
  EXPECT_EQ(lines[1], "MessageBox [q] second -> IDCANCEL (scripted IDRETRY is no button of this box)");

  ResetMessageBoxScript();
  EXPECT_EQ(MessageBoxA(nullptr, "again", "Confirm Page Size Deletion", MB_YESNO), IDYES);
  // Still 2: after the reset the script is not asked, and the same caption now gets the default.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UiHooksTest, BoxesFromManyThreadsTakeEachQueuedAnswerOnce) {
  constexpr int kThreads = 4;
  constexpr int kBoxes = 50;
  // Fewer than the 4 * 50 = 200 boxes, so the queue runs dry while the threads are working: 120
  // boxes answer No and the other 80 fall back to Yes.
  constexpr int kQueued = 120;
  for (int i = 0; i < kQueued; ++i) QueueMessageBoxAnswer(IDNO);
  std::atomic<int> no{0};
  std::atomic<int> yes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // The conditional picks one of the two atomics itself, and the increment then applies to
      // that counter.
      for (int i = 0; i < kBoxes; ++i) (MessageBoxA(nullptr, "t", "c", MB_YESNO) == IDNO ? no : yes)++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(no.load(), kQueued);
  EXPECT_EQ(yes.load(), kThreads * kBoxes - kQueued);
  EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kBoxes));
}

TEST_F(UiHooksTest, DefaultTraceGoesToStderrOnlyWhenAsked) {
  // A null sink brings back the default trace, the one that looks at the environment variable.
  SetTraceSink(nullptr);
  testing::internal::CaptureStderr();
  MessageBoxA(nullptr, "quiet", "c", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Set after a box has already been shown, so the variable must be looked up for each box and not
  // remembered from the first.
  setenv("M470_UI_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  MessageBoxA(nullptr, "loud", "c", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "MessageBox [c] loud -> IDOK\n");
}

TEST_F(UiHooksTest, FileDialogsCancelUnlessScripted) {
  FileDialogRequest request;
  // Labels and patterns alternate, each ended by a NUL, and an empty string ends the list. The
  // literal writes the NUL after the last pattern and the language adds the closing one.
  request.filters = ParseFilterList("Gamma Table (*.PXG)\0*.pxg\0All Files (*.*)\0*.*\0");
  request.mustExist = true;
  EXPECT_FALSE(GetOpenFileNameA(request));
  EXPECT_FALSE(GetSaveFileNameA(request));
  request.title = "Select ShadingBlack data";
  EXPECT_FALSE(GetOpenFileNameA(request));
  // Without a title the trace uses the usual one for each dialog, Open or Save As.
  const std::vector<std::string> expected = {
      "GetOpenFileName [Open] -> cancel",
      "GetSaveFileName [Save As] -> cancel",
      "GetOpenFileName [Select ShadingBlack data] -> cancel",
  };
  EXPECT_EQ(lines, expected);

  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].label, "Gamma Table (*.PXG)");
  EXPECT_EQ(request.filters[1].pattern, "*.*");
  EXPECT_TRUE(ParseFilterList("").empty());
  EXPECT_TRUE(ParseFilterList(nullptr).empty());
}

TEST_F(UiHooksTest, FileDialogsGiveOnlyAnswersTheDialogCouldGive) {
  m470test::TestSysroot root;
  const fs::path dir = root.Root() / "presets";
  fs::create_directories(dir);
  // The files have to be real, because with mustExist an open dialog looks for them on disk.
  std::ofstream(dir / "a.IDP") << "x";
  std::ofstream(dir / "b.IDP") << "x";

  FileDialogRequest request;
  request.title = "Import";
  request.initialDir = dir.string();
  request.mustExist = true;

  QueueFileDialogAnswer(FileDialogResult::Select({"a.IDP"}));
  FileDialogResult one = GetOpenFileNameA(request);
  ASSERT_TRUE(one);
  EXPECT_EQ(one.paths, std::vector<std::string>{(dir / "a.IDP").string()}) << "relative to the initial folder";

  QueueFileDialogAnswer(FileDialogResult::Select({"a.IDP", "b.IDP"}));
  EXPECT_FALSE(GetOpenFileNameA(request)) << "several files need multi-select";
  QueueFileDialogAnswer(FileDialogResult::Select({"missing.IDP"}));
  EXPECT_FALSE(GetOpenFileNameA(request)) << "the file must exist";
  // A selection with no paths counts as a cancel and gets its own reason in the trace.
  QueueFileDialogAnswer(FileDialogResult::Select({}));
  EXPECT_FALSE(GetOpenFileNameA(request));

  request.multiSelect = true;
  // Mixes a relative and an absolute path: the first is joined to the initial folder, the second
  // is kept as it is.
  QueueFileDialogAnswer(FileDialogResult::Select({"a.IDP", (dir / "b.IDP").string()}));
  FileDialogResult two = GetOpenFileNameA(request);
  ASSERT_TRUE(two);
  EXPECT_EQ(two.paths.size(), 2u);

  // A save dialog may name a new file.
  SetFileDialogScript([&](bool save, const FileDialogRequest& r) -> std::optional<FileDialogResult> {
    // Declining here is what makes the last open dialog of this test cancel.
    if (!save) return std::nullopt;
    return FileDialogResult::Select({r.fileName});
  });
  // mustExist is still true from above, yet the save dialog accepts a name that is not on disk.
  request.fileName = "new.IDP";
  FileDialogResult saved = GetSaveFileNameA(request);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved.paths, std::vector<std::string>{(dir / "new.IDP").string()});
  EXPECT_FALSE(GetOpenFileNameA(request));

  const std::string d = dir.string();
  const std::vector<std::string> expected = {
      "GetOpenFileName [Import] -> " + d + "/a.IDP",
      "GetOpenFileName [Import] -> cancel (several files without multi-select)",
      "GetOpenFileName [Import] -> cancel (\"" + d + "/missing.IDP\" does not exist)",
      "GetOpenFileName [Import] -> cancel (no file chosen)",
      "GetOpenFileName [Import] -> " + d + "/a.IDP | " + d + "/b.IDP",
      "GetSaveFileName [Import] -> " + d + "/new.IDP",
      "GetOpenFileName [Import] -> cancel",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(UiHooksTest, NoKeyIsDownUnlessPressed) {
  // Runs one past each end of the range 0 to 255, so codes that are no key must also answer 0.
  for (int vk = -1; vk <= 256; ++vk) EXPECT_EQ(GetAsyncKeyState(vk), 0) << vk;

  PressKey(VK_SHIFT);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0) << "negative while down";
  // The second query in a row while the key is held: the low bit is set again, unlike after a
  // release, where one query uses it up.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8001, 0x8001) << "a held key repeats";
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
  ReleaseKey(VK_SHIFT);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);

  // Pressed and released between two queries: only the low bit, once.
  PressKey(VK_HOME);
  ReleaseKey(VK_HOME);
  EXPECT_EQ(GetAsyncKeyState(VK_HOME), 0x0001);
  EXPECT_EQ(GetAsyncKeyState(VK_HOME), 0);

  // Either side makes the generic modifier down.
  PressKey(VK_RCONTROL);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LCONTROL), 0);
  ReleaseAllKeys();
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);

  {
    ScopedKeys keys{VK_SHIFT, VK_CONTROL};
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  }
  // The destructor released both keys, and the query inside the block had already used up the low
  // bit, so nothing remains.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
}

// Case does not matter, letters and digits map to their uppercase character codes, and the whole
// name has to match: "shiftx" is refused and the function keys end at f12.
TEST(KeyNames, NamesMapToVirtualKeys) {
  const struct {
    const char* name;
    std::optional<int> vk;
  } cases[] = {
      {"shift", VK_SHIFT}, {"CTRL", VK_CONTROL}, {"control", VK_CONTROL}, {"Alt", VK_MENU},
      {"home", VK_HOME},   {"lbutton", VK_LBUTTON}, {"a", 'A'},           {"Z", 'Z'},
      {"7", '7'},          {"f1", VK_F1},         {"F12", VK_F12},        {"f13", std::nullopt},
      {"f0", std::nullopt}, {"", std::nullopt},   {"shiftx", std::nullopt}, {"!", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromName(c.name), c.vk) << c.name;
}
