/*
 * Drives dialogs with scripted input in place of a person. Chained builder calls append steps to a
 * script, which is then registered under a template name or caption, or put in a queue.
 * TakeDialogScript picks the script for a dialog, and RunStep plays one step by index, returning
 * false once the index is past the end. Steps become simulated mouse and keyboard input, clock
 * advances, renders or callbacks, and each one played leaves a trace line. One mutex guards the
 * table of scripts, but playing a step does not hold it.
 */
#include "platform/ui/Script.h"

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "platform/text/NoCase.h"
#include "platform/time/Clock.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/window/Render.h"

namespace platform::ui {

enum class StepKind { Click, ClickAt, DoubleClick, Type, Key, Pick, Drag, Wait, Render, Call };

// One action with the fields of all kinds side by side; kind decides which of them RunStep reads.
struct ScriptStep {
  StepKind kind = StepKind::Call;
  // The control to find, for Click, DoubleClick and Pick.
  int id = 0;
  // In the dialog's client coordinates, turned into screen coordinates when the step is played.
  // ClickAt uses from alone; Drag uses both points.
  POINT from;
  POINT to;
  // The text to type, the item to pick or the path of the PNG, depending on kind.
  std::string text;
  int vk = 0;
  std::vector<int> modifiers;
  uint64_t ms = 0;
  std::function<void(HWND)> call;
};

namespace {

// Registered scripts stay and can be taken again and again, while a queued one is used once. Names
// ignore case. Shared ownership lets a script already taken outlive its removal from the table.
struct ScriptTable {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const DialogScript>, text::NoCaseLess> registered;
  std::deque<std::shared_ptr<const DialogScript>> queued;
};
ScriptTable& Scripts() {
  // Allocated once and never destroyed, so the table can still be used while the process shuts
  // down.
  static ScriptTable* table = new ScriptTable;
  return *table;
}

// Gives the middle in screen coordinates: edges 10 and 21 give 15. A null control or a failed
// rectangle query returns false and leaves the point alone.
bool CentreOf(HWND control, POINT* point) {
  RECT r{};
  if (!control || !GetWindowRect(control, &r)) return false;
  *point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

POINT ToScreen(HWND dialog, POINT client) {
  ClientToScreen(dialog, &client);
  return client;
}

void ClickScreen(POINT p) {
  // The pointer is moved first, so the press arrives with the mouse already over the target.
  InputMouseMove(p);
  InputMouseButton(p, MouseButton::Left, true);
  InputMouseButton(p, MouseButton::Left, false);
}

// Modifiers go down in the order given and come up in reverse, around the key itself. Ctrl, Shift
// and A give Ctrl down, Shift down, A down, A up, Shift up, Ctrl up, so no modifier stays pressed
// for the next step.
void PressWithModifiers(int vk, const std::vector<int>& modifiers) {
  for (int m : modifiers) InputKey(m, true);
  InputKey(vk, true);
  InputKey(vk, false);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) InputKey(*it, false);
}

struct KeyName {
  int vk;
  const char* name;
};
constexpr KeyName kKeyNames[] = {
    {.vk = VK_RETURN, .name = "Enter"}, {.vk = VK_ESCAPE, .name = "Escape"}, {.vk = VK_TAB, .name = "Tab"},
    {.vk = VK_SHIFT, .name = "Shift"},  {.vk = VK_CONTROL, .name = "Ctrl"},  {.vk = VK_MENU, .name = "Alt"},
    {.vk = VK_UP, .name = "Up"},        {.vk = VK_DOWN, .name = "Down"},     {.vk = VK_LEFT, .name = "Left"},
    {.vk = VK_RIGHT, .name = "Right"},  {.vk = VK_HOME, .name = "Home"},     {.vk = VK_END, .name = "End"},
    {.vk = VK_BACK, .name = "Backspace"}, {.vk = VK_SPACE, .name = "Space"}, {.vk = VK_DELETE, .name = "Delete"},
};

// "Enter", "A", "0x70" ...
std::string KeyText(int vk) {
  for (const auto& k : kKeyNames) {
    if (k.vk == vk) return k.name;
  }
  // The virtual key codes of letters and digits equal their ASCII codes, so the code itself is the
  // character.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, char(vk));
  char hex[8];
  // The mask keeps the number to two digits, so the text with its terminator needs 5 of the 8
  // bytes.
  std::snprintf(hex, sizeof hex, "0x%02X", unsigned(vk) & 0xFFu);
  return hex;
}

std::string Point(POINT p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

// Finds the row of the item by its full text, then selects it by keyboard. If the item is missing,
// it fills in why and sends no input.
bool PickItem(HWND dialog, HWND control, const std::string& item, std::string* why) {
  char cls[32] = {};
  GetClassNameA(control, cls, sizeof cls);
  // The two control classes use different search messages. Whatever is not a combo box is asked as
  // a list box.
  const bool combo = text::EqualsNoCase(cls, "COMBOBOX");
  const UINT find = combo ? UINT(CB_FINDSTRINGEXACT) : UINT(LB_FINDSTRINGEXACT);
  // Starting at -1 searches from the first item; a negative answer means that nothing matched.
  const LRESULT index = SendMessageA(control, find, WPARAM(-1), reinterpret_cast<LPARAM>(item.c_str()));
  if (index < 0) {
    *why = "no item \"" + OneLine(item) + "\"";
    return false;
  }
  // The focus as Tab gives it, then the keys a person would press.
  SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), 1);
  // Home gives a known starting row, so the index equals the number of Down presses: index 3 takes
  // three. Without it the count would start from whatever was selected before.
  InputKey(VK_HOME, true);
  InputKey(VK_HOME, false);
  for (LRESULT i = 0; i < index; ++i) {
    InputKey(VK_DOWN, true);
    InputKey(VK_DOWN, false);
  }
  return true;
}

bool RenderWindowToPng(HWND window, const std::string& path) {
  // Goes up to the top-level window, so a child handle still renders the whole window.
  const bool ok = RenderWindowPng(GetAncestor(window, GA_ROOT), path.c_str());
  if (!ok) Trace("Render \"" + OneLine(path) + "\" failed");
  return ok;
}

}  // namespace

// Builds the step while it can still be changed, then stores it as const. The fill function runs
// before this returns, which is why the builders may capture their parameters by reference and
// move out of them.
template <class Fill>
void AddStep(std::vector<std::shared_ptr<const ScriptStep>>* steps, StepKind kind, Fill fill) {
  auto step = std::make_shared<ScriptStep>();
  step->kind = kind;
  fill(*step);
  steps->push_back(std::move(step));
}

DialogScript::DialogScript() = default;
DialogScript::~DialogScript() = default;
// A copied script shares its existing steps with the original, as they are held by pointer and
// never change. Steps added to one copy later do not show up in the other.
DialogScript::DialogScript(const DialogScript&) = default;
DialogScript& DialogScript::operator=(const DialogScript&) = default;
DialogScript::DialogScript(DialogScript&&) noexcept = default;
DialogScript& DialogScript::operator=(DialogScript&&) noexcept = default;

DialogScript& DialogScript::Click(int id) {
  AddStep(&m_Steps, StepKind::Click, [&](ScriptStep& s) { s.id = id; });
  return *this;
}
DialogScript& DialogScript::ClickAt(POINT client) {
  AddStep(&m_Steps, StepKind::ClickAt, [&](ScriptStep& s) { s.from = client; });
  return *this;
}
DialogScript& DialogScript::DoubleClick(int id) {
  AddStep(&m_Steps, StepKind::DoubleClick, [&](ScriptStep& s) { s.id = id; });
  return *this;
}
DialogScript& DialogScript::Type(std::string utf8) {
  AddStep(&m_Steps, StepKind::Type, [&](ScriptStep& s) { s.text = std::move(utf8); });
  return *this;
}
DialogScript& DialogScript::Key(int vk, std::initializer_list<int> modifiers) {
  // The modifiers are copied into the step's vector, because the array behind an initializer list
  // does not outlive the call.
  AddStep(&m_Steps, StepKind::Key, [&](ScriptStep& s) { s.vk = vk; s.modifiers = modifiers; });
  return *this;
}
DialogScript& DialogScript::Pick(int id, std::string itemText) {
  AddStep(&m_Steps, StepKind::Pick, [&](ScriptStep& s) { s.id = id; s.text = std::move(itemText); });
  return *this;
}
DialogScript& DialogScript::Drag(POINT fromClient, POINT toClient) {
  AddStep(&m_Steps, StepKind::Drag, [&](ScriptStep& s) { s.from = fromClient; s.to = toClient; });
  return *this;
}
DialogScript& DialogScript::Wait(uint64_t ms) {
  AddStep(&m_Steps, StepKind::Wait, [&](ScriptStep& s) { s.ms = ms; });
  return *this;
}
DialogScript& DialogScript::Render(std::string pngPath) {
  AddStep(&m_Steps, StepKind::Render, [&](ScriptStep& s) { s.text = std::move(pngPath); });
  return *this;
}
DialogScript& DialogScript::Call(std::function<void(HWND)> step) {
  AddStep(&m_Steps, StepKind::Call, [&](ScriptStep& s) { s.call = std::move(step); });
  return *this;
}

size_t DialogScript::StepCount() const { return m_Steps.size(); }

// Plays one step and returns true even if that step failed; the failure goes into the trace line,
// and the caller can go on with the next index. False means there is no such step.
bool DialogScript::RunStep(size_t index, HWND dialog) const {
  if (index >= m_Steps.size()) return false;
  const ScriptStep& step = *m_Steps[index];
  // The caption is read before the step runs, since the step may change it or close the dialog.
  const std::string head = "Script [" + OneLine(GetWindowTextString(dialog)) + "] ";
  std::string what;
  std::string why;
  switch (step.kind) {
    case StepKind::Click:
    case StepKind::DoubleClick: {
      what = (step.kind == StepKind::Click ? "click " : "double click ") + std::to_string(step.id);
      POINT p{};
      // The control is looked up when the step is played, so the click goes to where the control
      // is now, not where it was when the script was built.
      if (!CentreOf(FindDialogControl(dialog, step.id), &p)) {
        why = "no control " + std::to_string(step.id);
        break;
      }
      ClickScreen(p);
      // A second full click at the same point, with no clock advance by the script in between.
      if (step.kind == StepKind::DoubleClick) ClickScreen(p);
      break;
    }
    case StepKind::ClickAt:
      what = "click at " + Point(step.from);
      ClickScreen(ToScreen(dialog, step.from));
      break;
    case StepKind::Type:
      what = "type \"" + OneLine(step.text) + "\"";
      // No window is passed, so the text goes wherever keyboard input goes at that moment. An
      // earlier step has to put the focus in the right place.
      InputText(step.text.c_str());
      break;
    case StepKind::Key: {
      what = "key ";
      for (int m : step.modifiers) what += KeyText(m) + "+";
      what += KeyText(step.vk);
      PressWithModifiers(step.vk, step.modifiers);
      break;
    }
    case StepKind::Pick: {
      what = "pick \"" + OneLine(step.text) + "\" in " + std::to_string(step.id);
      HWND control = FindDialogControl(dialog, step.id);
      if (!control) {
        why = "no control " + std::to_string(step.id);
      } else {
        PickItem(dialog, control, step.text, &why);
      }
      break;
    }
    case StepKind::Drag: {
      what = "drag " + Point(step.from) + " to " + Point(step.to);
      // Both ends are converted before any input is sent, so a dialog that moves during the drag
      // does not shift the target.
      const POINT a = ToScreen(dialog, step.from), b = ToScreen(dialog, step.to);
      InputMouseMove(a);
      InputMouseButton(a, MouseButton::Left, true);
      // Adds a move at the halfway point while the button is down: from (10,10) to (50,30) it
      // passes (30,20). The window thus sees the pointer travel before it reaches the end.
      InputMouseMove(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
      InputMouseMove(b);
      InputMouseButton(b, MouseButton::Left, false);
      break;
    }
    case StepKind::Wait: {
      what = "wait " + std::to_string(step.ms) + " ms";
      // Moves virtual time forward without sleeping. With any other clock the step is traced as
      // failed and no time is waited.
      if (auto* clock = dynamic_cast<VirtualClock*>(&GetClock())) {
        clock->Advance(step.ms);
      } else {
        why = "the process clock is not virtual";
      }
      break;
    }
    case StepKind::Render:
      what = "render \"" + OneLine(step.text) + "\"";
      if (!RenderWindowToPng(dialog, step.text)) why = "not written";
      break;
    case StepKind::Call:
      what = "call";
      if (step.call) step.call(dialog);
      break;
  }
  // Written after the step, so lines traced by the step's own work come before it.
  Trace(head + what + (why.empty() ? "" : " failed: " + why));
  return true;
}

void RegisterDialogScript(const std::string& templateOrCaption, DialogScript script) {
  ScriptTable& t = Scripts();
  std::lock_guard g(t.lock);
  // A script already registered under this name is replaced. One taken earlier stays alive through
  // its own pointer.
  t.registered[templateOrCaption] = std::make_shared<const DialogScript>(std::move(script));
}

void QueueDialogScript(DialogScript script) {
  ScriptTable& t = Scripts();
  std::lock_guard g(t.lock);
  t.queued.push_back(std::make_shared<const DialogScript>(std::move(script)));
}

void ResetDialogScripts() {
  ScriptTable& t = Scripts();
  std::lock_guard g(t.lock);
  t.registered.clear();
  t.queued.clear();
}

// Looks at registered scripts only; a waiting queue does not count here, though it does in
// HasAnyDialogScript.
bool HasDialogScript(const std::string& templateName, const std::string& caption) {
  ScriptTable& t = Scripts();
  std::lock_guard g(t.lock);
  return (!templateName.empty() && t.registered.count(templateName)) || t.registered.count(caption);
}

bool HasAnyDialogScript() {
  ScriptTable& t = Scripts();
  std::lock_guard g(t.lock);
  return !t.registered.empty() || !t.queued.empty();
}

// Chooses by template name first, then by caption, and last from the queue if useQueue allows it.
// Registered scripts stay in the table, so each dialog of that name gets the same one.
std::shared_ptr<const DialogScript> TakeDialogScript(const std::string& templateName, const std::string& caption,
                                                     bool useQueue) {
  ScriptTable& t = Scripts();
  std::lock_guard g(t.lock);
  // A dialog without a template name goes straight to its caption, so the empty name is not looked
  // up as a template.
  if (!templateName.empty()) {
    if (const auto it = t.registered.find(templateName); it != t.registered.end()) return it->second;
  }
  if (const auto it = t.registered.find(caption); it != t.registered.end()) return it->second;
  if (!useQueue || t.queued.empty()) return nullptr;
  // The oldest queued script goes first and leaves the queue, so each queued script serves one
  // dialog.
  auto script = t.queued.front();
  t.queued.pop_front();
  return script;
}

}  // namespace platform::ui
