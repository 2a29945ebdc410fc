// Edits through messages and typed input: notifications, limits, selection, number-only and
// read-only edits, caret moves by code point and word, lines, subclass chains and pixels.

#include <algorithm>
#include <cstring>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/controls/Edit.h"
#include "tests/ui/ControlTestSupport.h"

namespace ctltest {
namespace {

// Drives real edit controls through messages, simulated keys and mouse input, then compares text,
// selection, notifications sent to the parent and rendered pixels. MakeEdit starts each scenario:
// it creates the control, gives it the focus and empties heard, so that Commands counts only what
// the test causes afterwards. Typing helpers take no window and act on the one with the focus, so
// creating a second edit also redirects later input to it. KeyCase rows feed EditKeyTest, which
// replays keys and typed text on a fresh edit.
class EditTest : public ControlTest {
 protected:
  // Messages are pumped after SetFocus and before the clear, so the focus notification and
  // anything else queued by creation is gone before the test counts. Moving the clear earlier
  // would shift indexes such as heard[0].
  HWND MakeEdit(DWORD style = ES_AUTOHSCROLL, RECT rect = RECT{10, 10, 210, 32}) {
    HWND edit = Make("Edit", "", style | WS_TABSTOP, rect, 200, WS_EX_CLIENTEDGE);
    SetFocus(edit);
    Pump();
    heard.clear();
    return edit;
  }
  static std::string Text(HWND edit) { return GetWindowTextString(edit); }
  // Passes pointers for both ends instead of unpacking the return value, which has room for only
  // 16 bits of each. Positions are byte offsets, and equal values mean a caret without a
  // selection.
  static std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
};

TEST_F(EditTest, TypingNotifiesAndSetTextNotifiesUnmodified) {
  HWND edit = MakeEdit();
  Type("abc");
  EXPECT_EQ(Text(edit), "abc");
  // One pair per character, not one for the whole string: "abc" gives three EN_UPDATE and three
  // EN_CHANGE.
  EXPECT_EQ(Commands(EN_UPDATE).size(), 3u);
  EXPECT_EQ(Commands(EN_CHANGE).size(), 3u);
  // EN_UPDATE comes before its EN_CHANGE.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[0].code, EN_UPDATE);
  EXPECT_EQ(heard[1].code, EN_CHANGE);
  EXPECT_EQ(SendMessageA(edit, EM_GETMODIFY, 0, 0), TRUE_);

  // Text set by the program: EN_UPDATE and EN_CHANGE as well, with the modify flag cleared so that
  // the parent can tell it from typing.
  heard.clear();
  SetWindowTextA(edit, "set");
  EXPECT_EQ(Text(edit), "set");
  EXPECT_EQ(Commands(EN_UPDATE).size(), 1u);
  EXPECT_EQ(Commands(EN_CHANGE).size(), 1u);
  EXPECT_EQ(SendMessageA(edit, EM_GETMODIFY, 0, 0), FALSE_);
  EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 3);

  // A multi-line edit stays silent when the program sets its text.
  HWND multi = MakeEdit(ES_MULTILINE, RECT{10, 40, 210, 110});
  heard.clear();
  // The edit just created has the same parent as the single-line one, so any notification would
  // land in heard. The multi-line style alone makes the difference from the case above.
  SetWindowTextA(multi, "one\r\ntwo");
  EXPECT_TRUE(Commands(EN_CHANGE).empty());
  EXPECT_TRUE(Commands(EN_UPDATE).empty());
}

TEST_F(EditTest, LimitStopsTypingWithMaxText) {
  HWND edit = MakeEdit();
  SendMessageA(edit, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 5);
  // The first five letters fit and give five EN_CHANGE; "f" and "g" are each refused with their
  // own EN_MAXTEXT, hence two.
  Type("abcdefg");
  EXPECT_EQ(Text(edit), "abcde");
  EXPECT_EQ(Commands(EN_MAXTEXT).size(), 2u);
  EXPECT_EQ(Commands(EN_CHANGE).size(), 5u);
  // A replacement that fits is taken; WM_SETTEXT is not held to the limit.
  SendMessageA(edit, EM_SETSEL, 1, 3);
  // The selection 1 to 3 covers "bc". The limit is checked against the length after replacement, 5
  // - 2 + 1 = 4, so a full edit still accepts "X".
  Type("X");
  EXPECT_EQ(Text(edit), "aXde");
  // Sixteen characters go in although the limit of 5 is still set.
  SetWindowTextA(edit, "longer than five");
  EXPECT_EQ(Text(edit), "longer than five");
}

TEST_F(EditTest, ReplaceSelectionAndGetSelection) {
  HWND edit = MakeEdit();
  SetWindowTextA(edit, "hello world");
  heard.clear();
  SendMessageA(edit, EM_SETSEL, 0, 5);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD(0), DWORD(5)));
  // "hello" (5 bytes) gives way to 10 bytes, so the text grows from 11 to 16 and the caret ends
  // behind the inserted part, at 10. The wParam asks for the change to be undoable.
  SendMessageA(edit, EM_REPLACESEL, TRUE_, reinterpret_cast<LPARAM>("HELLO, big"));
  EXPECT_EQ(Text(edit), "HELLO, big world");
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD(10), DWORD(10)));
  EXPECT_EQ(Commands(EN_CHANGE).size(), 1u);
  // Replacing the selection counts as an edit of the text and sets the modify flag, unlike
  // WM_SETTEXT, even though a program sent the message.
  EXPECT_EQ(SendMessageA(edit, EM_GETMODIFY, 0, 0), TRUE_);
  // All, then none: -1 as the end is the end of the text, -1 as the start keeps only the caret.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD(0), DWORD(16)));
  // With -1 as the start the lParam is not used as a position: the selection 0 to 16 collapses to
  // its end, 16, and not to 0.
  SendMessageA(edit, EM_SETSEL, WPARAM(-1), 0);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD(16), DWORD(16)));
}

TEST_F(EditTest, NumberEditRefusesLettersWithABeep) {
  std::vector<std::string> trace;
  // The sink's callback refers to trace. Being declared after it, the sink is destroyed first, so
  // no line can arrive for a vector that is already gone.
  ScopedTraceSink sink([&](std::string_view line) { trace.emplace_back(line); });
  HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_NUMBER);
  // "a" and "-" are dropped one by one while the digits around them are kept, which gives three
  // changes and two beeps.
  Type("1a2-3");
  EXPECT_EQ(Text(edit), "123");
  EXPECT_EQ(Commands(EN_CHANGE).size(), 3u);
  // rfind with position 0 can match only at the very start, so this counts trace lines that begin
  // with MessageBeep, whatever follows on the line.
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& line) { return line.rfind("MessageBeep", 0) == 0; }),
            2);
}

TEST_F(EditTest, ReadOnlyEditTakesNoTypingUntilCleared) {
  HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_READONLY);
  // Read-only blocks the user, not the program: WM_SETTEXT still fills the edit.
  SetWindowTextA(edit, "fixed");
  heard.clear();
  // The caret goes behind the last letter so that Backspace has something it could remove; Home
  // later does the same for Delete.
  SendMessageA(edit, EM_SETSEL, 5, 5);
  Type("x");
  Key(VK_BACK);
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(Text(edit), "fixed");
  EXPECT_TRUE(Commands(EN_CHANGE).empty());
  SendMessageA(edit, EM_SETREADONLY, FALSE_, 0);
  // The message must also change the window's style bit, since other code reads the state from
  // there.
  EXPECT_FALSE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
  // Removes the "f" without a new caret move, which shows that Home did move the caret to 0 while
  // the edit was read-only.
  Key(VK_DELETE);
  EXPECT_EQ(Text(edit), "ixed");
}

TEST_F(EditTest, CaseFoldingStyles) {
  HWND upper = MakeEdit(ES_AUTOHSCROLL | ES_UPPERCASE);
  Type("Mixed 1");
  EXPECT_EQ(Text(upper), "MIXED 1");
  // Creating this edit moves the focus to it, so the next Type no longer reaches the uppercase
  // one.
  HWND lower = MakeEdit(ES_AUTOHSCROLL | ES_LOWERCASE, RECT{10, 40, 210, 62});
  Type("Mixed");
  EXPECT_EQ(Text(lower), "mixed");
}

// One keyboard scenario: starting text and caret, keys to press, text to type after them, and the
// state expected at the end. Offsets are bytes in UTF-8, so a caret behind "a" and a three-byte
// character is 4.
struct KeyCase {
  const char* name;
  const char* text;
  DWORD caret;
  std::vector<std::pair<int, std::vector<int>>> keys;  // key, modifiers held
  const char* typed;                                   // then typed, or null
  const char* expectText;
  // Equal start and end stand for a bare caret; different values are the selection left behind,
  // such as 1 and 3 after two Shift+Right from 1.
  DWORD expectStart;
  DWORD expectEnd;
};

// Joins the edit fixture with the row under test, so the body can use MakeEdit, Text and Selection
// next to GetParam.
class EditKeyTest : public EditTest, public testing::WithParamInterface<KeyCase> {};

// For example, TypingReplacesSelection starts at 1 in "abcdef", Shift+End selects 1 to 6, and "Z"
// replaces those five letters, leaving "aZ" with the caret at 2. CtrlLeftToWordStart goes from 13
// to 8 and then to 4.
TEST_P(EditKeyTest, KeysMoveAndEdit) {
  const KeyCase& c = GetParam();
  HWND edit = MakeEdit();
  SetWindowTextA(edit, c.text);
  // The text has to be set first, because a caret position is only meaningful within text that is
  // already there.
  SendMessageA(edit, EM_SETSEL, c.caret, c.caret);
  // Keys come before typed text, so a row can first move or select and then type over the result.
  // Rows that only type leave the list empty.
  for (const auto& [vk, held] : c.keys) Key(vk, held);
  if (c.typed != nullptr) Type(c.typed);
  EXPECT_EQ(Text(edit), c.expectText);
  EXPECT_EQ(Selection(edit), std::make_pair(c.expectStart, c.expectEnd));
}

// "é" is two bytes, "€" three: positions count bytes and never fall inside a code point.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditKeyTest,
    testing::Values(
        KeyCase{"LeftOverTwoByteCodePoint",
                "a\xC3\xA9"
                "b",
                4,
                {{VK_LEFT, {}}, {VK_LEFT, {}}},
                nullptr,
                "a\xC3\xA9"
                "b",
                1,
                1},
        KeyCase{"BackspaceRemovesWholeCodePoint",
                "a\xE2\x82\xAC"
                "b",
                4,
                {{VK_BACK, {}}},
                nullptr,
                "ab",
                1,
                1},
        KeyCase{"DeleteRemovesWholeCodePoint",
                "a\xE2\x82\xAC"
                "b",
                1,
                {{VK_DELETE, {}}},
                nullptr,
                "ab",
                1,
                1},
        KeyCase{"ShiftRightSelects",
                "abcdef",
                1,
                {{VK_RIGHT, {VK_SHIFT}}, {VK_RIGHT, {VK_SHIFT}}},
                nullptr,
                "abcdef",
                1,
                3},
        KeyCase{"TypingReplacesSelection", "abcdef", 1, {{VK_END, {VK_SHIFT}}}, "Z", "aZ", 2, 2},
        KeyCase{"CtrlRightToNextWord", "one two three", 0, {{VK_RIGHT, {VK_CONTROL}}}, nullptr, "one two three", 4, 4},
        KeyCase{"CtrlLeftToWordStart",
                "one two three",
                13,
                {{VK_LEFT, {VK_CONTROL}}, {VK_LEFT, {VK_CONTROL}}},
                nullptr,
                "one two three",
                4,
                4},
        KeyCase{"CtrlShiftSelectsWords",
                "one two three",
                0,
                {{VK_RIGHT, {VK_CONTROL, VK_SHIFT}}, {VK_RIGHT, {VK_CONTROL, VK_SHIFT}}},
                nullptr,
                "one two three",
                0,
                8},
        KeyCase{"HomeThenType", "tail", 4, {{VK_HOME, {}}}, "\xC3\xA9", "\xC3\xA9tail", 2, 2},
        KeyCase{
            "TypedCodePointIsUtf8", "", 0, {}, "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80", 7, 7}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(EditTest, SetSelInsideACodePointMovesToItsStart) {
  HWND edit = MakeEdit();
  SetWindowTextA(edit, "x\xE2\x82\xAC");
  // The three-byte character occupies offsets 1 to 3. Both 2 and 3 fall inside it, so both ends
  // move back to 1 and the selection becomes empty instead of splitting the character.
  SendMessageA(edit, EM_SETSEL, 2, 3);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD(1), DWORD(1)));
}

TEST_F(EditTest, PasswordShowsStarsButKeepsText) {
  HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_PASSWORD);
  Type("secret");
  // The mask affects display only; reading the text returns the letters as typed.
  EXPECT_EQ(Text(edit), "secret");
  EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
  SendMessageA(edit, EM_SETPASSWORDCHAR, '#', 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '#');
  // A mask of 0 takes the ES_PASSWORD bit away too, so style and mask character stay in step.
  SendMessageA(edit, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongA(edit, GWL_STYLE) & ES_PASSWORD);
}

TEST_F(EditTest, MultiLineLines) {
  HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN, RECT{10, 10, 210, 110});
  // Line breaks count as two positions each: "first" starts at 0, "fishes" at 7, the empty line at
  // 15 and "last" at 17.
  SetWindowTextA(edit, "first\r\nfishes\r\n\r\nlast");
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 1, 0), 7);
  EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 3, 0), 17);
  // Lines are numbered from 0, so with four lines index 4 is already past the end and yields -1.
  EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 4, 0), -1);
  // EM_LINELENGTH takes a character position, not a line number: 8 lies in "fishes", giving 6, and
  // 15 is the empty line, giving 0.
  EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 8, 0), 6);
  EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 15, 0), 0);
  EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 18, 0), 3);
  char line[16] = {};
  WORD room = sizeof line;
  // EM_GETLINE reads the buffer's capacity from its first WORD, so the size is written there
  // before the call and overwritten by the text.
  std::memcpy(line, &room, sizeof room);
  EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 6);
  // The string is built from the returned count, since EM_GETLINE does not promise a terminating
  // zero.
  EXPECT_EQ(std::string(line, 6), "fishes");
  // Enter makes a new line; Down keeps the column (the same letters: the same x).
  SendMessageA(edit, EM_SETSEL, 2, 2);
  // The caret is behind "fi" in "first". The next line also begins with "fi", so the same x falls
  // at 7 + 2 = 9 even in a proportional font.
  Key(VK_DOWN);
  EXPECT_EQ(Selection(edit).first, 9u);
  // Enter at 9 splits "fishes" into "fi" and "shes" and brings the count from 4 to 5.
  Key(VK_RETURN);
  EXPECT_EQ(Text(edit), "first\r\nfi\r\nshes\r\n\r\nlast");
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 5);
}

TEST_F(EditTest, MultiLineWrapsWords) {
  // Leaving out ES_AUTOHSCROLL is what turns wrapping on; the width of 80 is too small for the
  // whole sentence.
  HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL, RECT{10, 10, 90, 200});
  SetWindowTextA(edit, "alpha beta gamma delta epsilon");
  LRESULT lines = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
  // Only a lower bound, because the exact number of lines depends on the font's widths.
  EXPECT_GE(lines, 3);
  // Every line starts at a word.
  const std::string text = Text(edit);
  // Starts at 1 since the first line has no character before it. The assertion on start also
  // guards the index start - 1 against a result of 0 or -1.
  for (LRESULT i = 1; i < lines; ++i) {
    LRESULT start = SendMessageA(edit, EM_LINEINDEX, WPARAM(i), 0);
    ASSERT_GT(start, 0);
    EXPECT_EQ(text[size_t(start) - 1], ' ') << "line " << i;
  }
}

TEST_F(EditTest, SingleLineScrollsToTheCaretOrRefusesWhatDoesNotFit) {
  // With ES_AUTOHSCROLL the text runs on and the caret stays in view.
  HWND scrolling = MakeEdit(ES_AUTOHSCROLL, RECT{10, 10, 70, 32});
  Type("a long line of text that is much wider than the edit");
  const std::string typed = Text(scrolling);
  EXPECT_EQ(typed.size(), 52u);
  // Asking for the position one past the last character gives the insertion point behind it, which
  // is where the caret stands.
  LRESULT end = SendMessageA(scrolling, EM_POSFROMCHAR, typed.size(), 0);
  RECT client;
  GetClientRect(scrolling, &client);
  // x is packed in the low word and is negative for text scrolled off to the left, so it must be
  // read as a signed 16-bit value; unsigned, it would look like a large positive x.
  EXPECT_GT(int16_t(LOWORD(uintptr_t(end))), 0);
  EXPECT_LE(int16_t(LOWORD(uintptr_t(end))), client.right);
  EXPECT_LT(int16_t(LOWORD(uintptr_t(SendMessageA(scrolling, EM_POSFROMCHAR, 0, 0)))), 0) << "the start scrolled away";
  Key(VK_HOME);
  EXPECT_GE(int16_t(LOWORD(uintptr_t(SendMessageA(scrolling, EM_POSFROMCHAR, 0, 0)))), 0);

  // Without it the edit takes only what fits its width, and says so.
  HWND fixed = MakeEdit(0, RECT{10, 40, 70, 62});
  Type("a long line of text that is much wider than the edit");
  const std::string kept = Text(fixed);
  // The bounds are loose because the number of letters that fit depends on the font; what matters
  // is that the beginning was kept and the rest refused.
  EXPECT_GT(kept.size(), 3u);
  EXPECT_LT(kept.size(), 20u);
  EXPECT_EQ(kept.substr(0, 6), "a long");
  GetClientRect(fixed, &client);
  EXPECT_LE(int16_t(LOWORD(uintptr_t(SendMessageA(fixed, EM_POSFROMCHAR, kept.size(), 0)))), client.right);
  // No EM_LIMITTEXT was sent here: running out of width is reported with the same EN_MAXTEXT as
  // reaching the limit.
  EXPECT_FALSE(Commands(EN_MAXTEXT).empty());
}

TEST_F(EditTest, MultiLineScrollsDownToTheCaret) {
  HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, RECT{10, 10, 210, 60});
  for (int i = 0; i < 8; ++i) {
    Type("line");
    Key(VK_RETURN);
  }
  // Eight breaks make nine lines, the last one empty with the caret in it.
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 9);
  LRESULT first = SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(first, 4);
  Key(VK_HOME, {VK_CONTROL});
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageA(edit, EM_LINESCROLL, 0, 3);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);

  // Without ES_AUTOVSCROLL the lines stop at the bottom of the edit.
  HWND fixed = MakeEdit(ES_MULTILINE | ES_WANTRETURN, RECT{10, 70, 210, 120});
  for (int i = 0; i < 8; ++i) {
    Type("line");
    Key(VK_RETURN);
  }
  // The same input that made nine lines above now stays below five, as the edit is only 50 high.
  LRESULT lines = SendMessageA(fixed, EM_GETLINECOUNT, 0, 0);
  EXPECT_GE(lines, 2);
  EXPECT_LT(lines, 5);
}

TEST_F(EditTest, DialogCodes) {
  HWND single = MakeEdit();
  EXPECT_EQ(SendMessageA(single, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  HWND multi = MakeEdit(ES_MULTILINE, RECT{10, 40, 210, 100});
  // No key message is passed here, so a multi-line edit claims all keys even without
  // ES_WANTRETURN. The next test passes an Enter message and gets a narrower answer.
  EXPECT_EQ(SendMessageA(multi, WM_GETDLGCODE, 0, 0),
            DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
}

// Covers both halves of the agreement: what the edit answers when asked about Enter, and what it
// does if the character reaches it anyway.
TEST_F(EditTest, EnterInADialogBelongsToTheDialogUnlessWantReturn) {
  HWND dialog = CreateWindowExA(0, "#32770", "Dialog", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    DWORD style;
    bool takesEnter;
  };
  for (const Case& c : {Case{ES_MULTILINE, false}, Case{ES_MULTILINE | ES_WANTRETURN, true}}) {
    HWND edit = CreateWindowExA(0, "Edit", "ab", WS_CHILD | WS_VISIBLE | c.style, 5, 5, 200, 80, dialog,
                                reinterpret_cast<HMENU>(intptr_t(10)), nullptr, nullptr);
    MSG enter;
    enter.hwnd = edit;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    // The lParam points to the pending key message, which lets the edit decide for Enter alone.
    LRESULT code = SendMessageA(edit, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter));
    EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, c.takesEnter) << "style " << c.style;
    SendMessageA(edit, EM_SETSEL, 2, 2);
    // Sent straight to the edit, bypassing any dialog key handling, so the edit itself has to
    // ignore the return when it lacks ES_WANTRETURN.
    SendMessageA(edit, WM_CHAR, '\r', 0);
    EXPECT_EQ(GetWindowTextString(edit), c.takesEnter ? "ab\r\n" : "ab") << "style " << c.style;
    DestroyWindow(edit);
  }
  DestroyWindow(dialog);
}

TEST_F(EditTest, FocusNotifications) {
  HWND first = MakeEdit();
  HWND second = MakeEdit(ES_AUTOHSCROLL, RECT{10, 40, 210, 62});
  heard.clear();
  // The second edit holds the focus since its creation, so this one call must produce exactly one
  // loss, from second, and one gain, from first.
  SetFocus(first);
  Pump();
  auto kill = Commands(EN_KILLFOCUS);
  auto set = Commands(EN_SETFOCUS);
  ASSERT_EQ(kill.size(), 1u);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(kill[0].from, second);
  EXPECT_EQ(set[0].from, first);
}

TEST_F(EditTest, MouseDragSelects) {
  HWND edit = MakeEdit();
  SetWindowTextA(edit, "drag over me");
  ButtonDown(edit, POINT{3, 10});
  // The drag ends far to the right of the text, so the selection stops at its length, 12.
  MoveTo(edit, POINT{190, 10});
  ButtonUp(edit, POINT{190, 10});
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD(0), DWORD(12)));
}

// Two procedures hooked on an edit, each calling the one it replaced.
std::vector<std::string>* g_Calls = nullptr;
// A window procedure is a plain function pointer and cannot carry state, so each hook finds its
// predecessor in a global.
WNDPROC g_BeforeInner = nullptr;
WNDPROC g_BeforeOuter = nullptr;
// Records only WM_CHAR, which keeps painting and focus messages out of the list, yet passes every
// message on. CallWindowProcA is used because a stored procedure value may be a handle that cannot
// be called directly.
LRESULT InnerHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) g_Calls->push_back("inner");
  return CallWindowProcA(g_BeforeInner, window, message, wParam, lParam);
}
LRESULT OuterHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) g_Calls->push_back("outer");
  return CallWindowProcA(g_BeforeOuter, window, message, wParam, lParam);
}

TEST_F(EditTest, SubclassChainRunsInOrderAndSurvivesUnhooking) {
  std::vector<std::string> calls;
  g_Calls = &calls;
  HWND edit = MakeEdit();
  g_BeforeInner =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InnerHook)));
  g_BeforeOuter =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OuterHook)));
  // The outer hook's predecessor must be the inner one; that link makes "outer" come before
  // "inner" when a letter is typed.
  EXPECT_EQ(g_BeforeOuter, InnerHook);
  Type("a");
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(Text(edit), "a");

  // The hook put on last is taken off: the inner one and the edit still run.
  calls.clear();
  // Hooks come off in reverse order. Restoring g_BeforeInner at this point would bypass both at
  // once, because it leads directly to the edit.
  EXPECT_EQ(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_BeforeOuter)),
            reinterpret_cast<LONG_PTR>(OuterHook));
  Type("b");
  EXPECT_EQ(calls, (std::vector<std::string>{"inner"}));
  EXPECT_EQ(Text(edit), "ab");
  EXPECT_EQ(Commands(EN_CHANGE).size(), 2u);

  // Then the inner one: the edit alone.
  calls.clear();
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_BeforeInner));
  Type("c");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Text(edit), "abc");
  // calls is a local, so the global must not outlive it. Both hooks are off by now and will not
  // use the pointer again.
  g_Calls = nullptr;
}

bool IsHighlight(COLORREF c) { return c == GetSysColor(COLOR_HIGHLIGHT); }

TEST_F(EditTest, PaintsSelectionAndCaretOnlyWhileFocused) {
  HWND edit = MakeEdit();
  SetWindowTextA(edit, "selected");
  SendMessageA(edit, EM_SETSEL, 0, -1);
  auto focused = Render(edit);
  EXPECT_GT(CountIn(*focused, RECT{0, 0, 200, 22}, IsHighlight), 20);
  // Needed only because MakeEdit takes the focus away from the first edit. Its selection is then
  // no longer painted, while the letters remain visible.
  HWND other = MakeEdit(ES_AUTOHSCROLL, RECT{10, 40, 210, 62});
  (void)other;
  auto unfocused = Render(edit);
  EXPECT_EQ(CountIn(*unfocused, RECT{0, 0, 200, 22}, IsHighlight), 0);
  // The rectangle stays two pixels inside the 200 by 22 window to leave out the sunken border.
  EXPECT_GT(CountIn(*unfocused, RECT{2, 2, 198, 20}, IsDark), 10) << "the text itself";

  // The caret: a dark column at the insertion point of an empty focused edit.
  HWND empty = MakeEdit(ES_AUTOHSCROLL, RECT{10, 70, 210, 92});
  auto caret = Render(empty);
  EXPECT_GE(CountIn(*caret, RECT{0, 0, 6, 18}, IsDark), 8);
}

TEST_F(EditTest, DisabledTextIsGray) {
  HWND edit = MakeEdit();
  SetWindowTextA(edit, "Gray text");
  // Focus goes to the parent before disabling, so that no caret can add dark pixels to a count
  // that must be 0.
  SetFocus(parent());
  EnableWindow(edit, FALSE_);
  auto canvas = Render(edit);
  EXPECT_EQ(CountIn(*canvas, RECT{2, 2, 198, 20}, IsDark), 0);
  EXPECT_GT(CountIn(*canvas, RECT{2, 2, 198, 20}, [](COLORREF c) { return c == GetSysColor(COLOR_GRAYTEXT); }), 10);
}

}  // namespace
}  // namespace ctltest
