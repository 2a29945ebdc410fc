#pragma once
// Message boxes. A box may be shown from any thread: it answers at once with a scripted answer, or
// else, when a person can answer (a thread with windows on a real display, or headless with a
// dialog script registered for the caption, Script.h), it is a modal dialog in a nested loop; else
// it answers at once with its default button (the first one, or the one that MB_DEFBUTTON2/3/4
// names). A thread without windows never waits. Every box writes the trace line
//   MessageBox [caption] text -> IDxxx

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/ui/WindowHandle.h"

namespace platform::ui {

// Box types: buttons, icon, default button, modality (Win32 values).
enum : UINT {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_CANCELTRYCONTINUE = 0x6,
  MB_TYPEMASK = 0xF,

  MB_ICONHAND = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,

  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFBUTTON4 = 0x300,
  MB_DEFMASK = 0xF00,

  MB_APPLMODAL = 0x0000,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_HELP = 0x4000,
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};

// Answers.
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDTRYAGAIN = 10,
  IDCONTINUE = 11,
};

// What a box does with a text taller than the work area leaves it: the box never grows past the
// work area, so either all of the text shows in a pane that scrolls (the default), or the text is
// cut to the lines that fit and a last line says how many were left out.
enum class LongText { Scroll, Summarise };

// Shows (headless: answers) a box. A null caption shows "Error", as the system's boxes do; a null
// text is empty. Returns 0 for a type without buttons (the bits of MB_TYPEMASK above 6). Escape
// answers Cancel, or OK where OK is the only button, or No in a Yes/No box.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type, LongText longText);

// The buttons of a box type in order (empty for an unknown type) and the default answer.
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefault(UINT type);
// "IDOK", "IDYES" ...; other values in decimal.
std::string AnswerName(int answer);

// What a script sees of a box.
struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
// Returns the answer, or nullopt for the box's default.
using MessageBoxScript = std::function<std::optional<int>(const MessageBoxCall&)>;

// Scripted answers are taken first from the queue, then from the script. An answer that is not a
// button of the box is replaced by the default (the trace notes it).
void QueueMessageBoxAnswer(int answer);
void SetMessageBoxScript(MessageBoxScript script);
// Clears the queue and the script.
void ResetMessageBoxScript();

}  // namespace platform::ui
