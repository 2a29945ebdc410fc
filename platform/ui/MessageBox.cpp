/*
 * Settles a message box by looking for an answer in the queue, then the script, then a real modal
 * dialog, and last in the box's default button. The button table drives it all: it says which
 * types exist, which answers are acceptable and which button is the default. The queue and script
 * are shared by all threads under one mutex, which is released before the script or the dialog
 * runs.
 */
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

#include "platform/ui/UiTrace.h"
#include "platform/ui/dialog/ToolkitDialogs.h"

namespace platform::ui {

namespace {

// Buttons per box type, in the order they appear (index = type & MB_TYPEMASK).
constexpr std::array<std::array<int, 3>, 7> kButtons = {{
    {IDOK, 0, 0},                      // MB_OK
    {IDOK, IDCANCEL, 0},               // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},      // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},           // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                  // MB_YESNO
    {IDRETRY, IDCANCEL, 0},            // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE} // MB_CANCELTRYCONTINUE
}};

struct AnswerText {
  int id;
  const char* name;
};
constexpr AnswerText kAnswerNames[] = {
    {IDOK, "IDOK"},       {IDCANCEL, "IDCANCEL"}, {IDABORT, "IDABORT"},       {IDRETRY, "IDRETRY"},
    {IDIGNORE, "IDIGNORE"}, {IDYES, "IDYES"},     {IDNO, "IDNO"},             {IDTRYAGAIN, "IDTRYAGAIN"},
    {IDCONTINUE, "IDCONTINUE"},
};

std::mutex g_lock;
std::deque<int> g_queue;
MessageBoxScript g_script;

}  // namespace

std::vector<int> MessageBoxButtons(UINT type) {
  // The icon, default and modality bits are masked off: 0x124 (Yes/No, question icon, second
  // button) leaves 4, the Yes/No row. Values 7 to 15 have no row and give an empty list, which
  // callers take as an unknown type.
  const UINT kind = type & MB_TYPEMASK;
  if (kind >= kButtons.size()) return {};
  std::vector<int> out;
  for (const int id : kButtons[kind]) {
    if (id != 0) out.push_back(id);
  }
  return out;
}

int MessageBoxDefault(UINT type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  if (buttons.empty()) return 0;
  // The default bits count buttons from zero: 0x104 gives index 1, so IDNO in a Yes/No box. Index
  // 2 is past that box's two buttons, so 0x204 falls back to the first, IDYES.
  const size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string AnswerName(int answer) {
  for (const auto& a : kAnswerNames) {
    if (a.id == answer) return a.name;
  }
  return std::to_string(answer);
}

void QueueMessageBoxAnswer(int answer) {
  std::lock_guard g(g_lock);
  g_queue.push_back(answer);
}

void SetMessageBoxScript(MessageBoxScript script) {
  std::lock_guard g(g_lock);
  g_script = std::move(script);
}

void ResetMessageBoxScript() {
  std::lock_guard g(g_lock);
  g_queue.clear();
  g_script = nullptr;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return MessageBoxA(owner, text, caption, type, LongText::Scroll);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type, LongText longText) {
  MessageBoxCall call{owner, text ? text : "", caption ? caption : "Error", type};
  const std::vector<int> buttons = MessageBoxButtons(type);
  const std::string head = "MessageBox [" + OneLine(call.caption) + "] " + OneLine(call.text) + " -> ";
  // Leaves before the queue is touched, so a queued answer stays for the next box of a known type.
  if (buttons.empty()) {
    Trace(head + "0 (no such box type)");
    return 0;
  }

  std::optional<int> scripted;
  MessageBoxScript script;
  {
    std::lock_guard g(g_lock);
    if (!g_queue.empty()) {
      scripted = g_queue.front();
      g_queue.pop_front();
    } else {
      script = g_script;  // called unlocked: a script may show boxes of its own
    }
  }
  // The script runs only when the queue was empty, because otherwise its copy was never filled.
  if (!scripted && script) scripted = script(call);

  const int fallback = MessageBoxDefault(type);
  // An answer that is no button here ends the call with the default and opens no dialog; IDOK for
  // a Yes/No box returns IDYES.
  if (scripted && std::find(buttons.begin(), buttons.end(), *scripted) == buttons.end()) {
    Trace(head + AnswerName(fallback) + " (scripted " + AnswerName(*scripted) + " is no button of this box)");
    return fallback;
  }
  if (!scripted) {
    // A person (or a script registered for this box) answers in a real modal box; else no one can.
    try {
      scripted = ShowMessageBoxDialog(owner, call.text, call.caption, type, longText);
    } catch (...) {
      // A dialog that throws is treated like one that gave no answer, and the default is used
      // below.
      scripted.reset();
    }
    // The dialog's result gets the same check as a scripted one, so callers receive only ids of
    // the box's own buttons, or 0 for an unknown type.
    if (scripted && std::find(buttons.begin(), buttons.end(), *scripted) == buttons.end()) {
      Trace(head + AnswerName(fallback) + " (the box ended without an answer)");
      return fallback;
    }
  }
  const int answer = scripted.value_or(fallback);
  Trace(head + AnswerName(answer));
  return answer;
}

}  // namespace platform::ui
