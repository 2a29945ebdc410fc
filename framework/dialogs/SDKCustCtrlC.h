#pragma once
// The base of every framework control of a driver dialog: a window of one of the framework's
// classes whose text names the tag it shows and how. The object lives from the window's WM_CREATE
// to its WM_DESTROY and sits in its driver's control list meanwhile, so that every control follows
// a change made anywhere (SDKDriverBaseC::UpdateDialogs).
//
// Text grammar (ParseText): "[%divisor%]name[%multiple][|mask],second,rest", optionally followed
// by an XML part "<?xml ...><properties name='value' .../>". Option items "<name:value>" may
// follow the fields (GetOption).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

class SDKDriverBaseC;
class SDKTagBaseC;

class SDKCustCtrlC {
 public:
  // The XML properties of a control text, in the order read.
  struct SDKControlProperty {
    std::string name;
    std::string value;
  };
  class SDKControlProperties {
   public:
    // The first property whose name begins with `name` (case ignored); null when none.
    const std::string* Find(const char* name) const;
    // Replaces the value of the property found by the same rule, else appends one.
    void Set(const std::string& name, const std::string& value);
    void Clear() { m_Items.clear(); }
    bool Empty() const { return m_Items.empty(); }
    const std::vector<SDKControlProperty>& Items() const { return m_Items; }

   private:
    std::vector<SDKControlProperty> m_Items;
  };

  explicit SDKCustCtrlC(platform::ui::HWND window);
  SDKCustCtrlC(const SDKCustCtrlC&) = delete;
  SDKCustCtrlC& operator=(const SDKCustCtrlC&) = delete;
  virtual ~SDKCustCtrlC();

  // ---- Operations of every class ----
  // Shows the tag's state; `full` is 1 for dialog events and size changes, 0 after a user change.
  virtual void Refresh(int32_t full) = 0;
  virtual void ParseText(const char* text);
  virtual bool IsValidChoiceText(const char* text);
  virtual void OnCommand() {}
  // True when Enter in the dialog runs OnCommand instead of OK.
  virtual bool HandlesEnter() { return false; }
  virtual bool IsPreview() { return false; }
  // The window's messages; the base answers the ones every class shares.
  virtual platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam);

  // The version of the common-controls library this process runs with (read once and kept).
  static bool GetFileVersion(const char* file, int32_t* major, int32_t* minor);
  static bool IsFileVersionAtLeast(const char* file, int32_t major, int32_t minor);
  // The position of the first '<' after at most `count` separators, or null.
  static const char* FindOptions(const char* text, int32_t count, char separator);
  // The first option item named exactly `name`: its value (after ':') in *value; false when none.
  static bool GetOption(const char* text, const char* name, int32_t count, char separator, std::string* value);
  // A colour text: a named colour, a system colour name, "0x" and hexadecimal digits, or decimal.
  static platform::ui::COLORREF ParseColor(const char* text);

  void ShowLinkedControls(bool shown);
  // A hidden tag: the inner and the outer window disabled and hidden.
  void HideBoth();
  platform::ui::COLORREF GetTextColor() const;
  platform::ui::COLORREF GetBackColor() const;
  void UpdateColors();
  // Moves the focus on from this control: next tab-stop sibling, else the previous one; -4523 when
  // there is none.
  void FocusNext(bool outer);
  // Reads the XML properties of a full window text; true when any was read.
  bool ParseProperties(const char* text);
  // Whether choice k of the tag is listed under the divisor and multiple filters: the first and
  // last always; a zero on either side of a test never passes it.
  bool PassesFilters(int32_t k, int32_t count) const;
  // The number of a choice for the filters: the value of a long tag, the quotient of a rational one.
  int64_t ChoiceNumber(int32_t k) const;
  // The choice whose value is the tag's value (long and rational tags), -1 when none: a choice text
  // may dress the value ("200 dpi" for 200), so the tag's text alone need not find it.
  int32_t ValueChoiceIndex() const;

  // ---- State ----
  platform::ui::HWND Window() const { return m_Window; }
  platform::ui::HWND Inner() const { return m_Inner; }
  SDKTagBaseC* Tag() const { return m_Tag; }
  SDKDriverBaseC* Driver() const { return m_Driver; }
  const std::string& Name() const { return m_Name; }
  const std::string& Second() const { return m_Second; }
  const std::string& Rest() const { return m_Rest; }
  uint32_t Mask() const { return m_Mask; }
  int32_t DivisorFilter() const { return m_DivisorFilter; }
  int32_t MultipleFilter() const { return m_MultipleFilter; }
  const SDKControlProperties& Properties() const { return m_Properties; }
  SDKCustCtrlC* Next() const { return m_Next; }

  // The creation of every class: the class's own step (inner window...), the base step, and the
  // class's step after it. A negative result fails the window's creation.
  int32_t Create(const platform::ui::CREATESTRUCTA* create);

 protected:
  // Before the base step: properties, inner window. After it: what needs the tag.
  virtual int32_t CreateInner(const platform::ui::CREATESTRUCTA* /*create*/) { return 0; }
  virtual void AfterCreate() {}
  // Whether the class binds a tag by the text's name.
  virtual bool BindsTag() const { return true; }

  // The shared refresh rules 2-5 for a control with a tag: colours, the tag's dialog hook,
  // visibility and enabling (with the class's extra condition). Returns whether the tag is shown.
  bool RefreshShared(bool extraEnable);
  // Available, not scanning, not locked.
  bool TagEnabled() const;
  // The translation of a label in the driver's locale.
  std::string Translate(const std::string& text) const;
  // Tag-name display is on for this driver and there is a tag.
  bool ShowsTagNames() const;
  // "Tag#%d" when the tag has a number, else the name form; each format takes one argument.
  std::string TagNameText(const char* numberFormat, const char* nameFormat, const std::string& extra) const;
  // Runs f; a thrown code is shown in the error box.
  template <class F>
  void Guarded(F&& f);
  void ShowError(int32_t code);
  // A plain code (-65536..-1) is shown packed with the driver's module number.
  void ShowModuleError(int32_t code);
  // Refreshes every control of the driver.
  void UpdateAll(int32_t full);
  platform::ui::HBRUSH BackBrush();
  // The answer to the inner control's colour message: the control's text and back colours set on
  // its device context (wParam) and the back brush returned.
  platform::ui::LRESULT ColorInner(platform::WPARAM dc);

  platform::ui::HWND m_Window;
  platform::ui::HWND m_Inner = nullptr;
  platform::ui::HFONT m_Font = nullptr;
  std::string m_Name;
  std::string m_Second;
  std::string m_Rest;
  platform::ui::COLORREF m_TextColor;
  platform::ui::COLORREF m_BackColor;
  platform::ui::COLORREF m_ShownTextColor;
  platform::ui::COLORREF m_ShownBackColor;
  uint32_t m_Mask = 0;
  int32_t m_DivisorFilter = -1;
  int32_t m_MultipleFilter = -1;
  bool m_FirstRefresh = true;
  SDKTagBaseC* m_Tag = nullptr;
  SDKDriverBaseC* m_Driver = nullptr;
  SDKControlProperties m_Properties;

 private:
  friend class SDKDriverBaseC;
  SDKCustCtrlC* m_Next = nullptr;
  SDKCustCtrlC* m_Previous = nullptr;
  platform::ui::HBRUSH m_Brush = nullptr;
  platform::ui::COLORREF m_BrushColor = 0;
  bool m_InList = false;
};

template <class F>
void SDKCustCtrlC::Guarded(F&& f) {
  try {
    f();
  } catch (int code) {
    ShowError(code);
  }
}

// The window procedure of a framework class whose object is T.
template <class T>
platform::ui::LRESULT SDKControlWindowProc(platform::ui::HWND window, platform::UINT message,
                                           platform::WPARAM wParam, platform::LPARAM lParam);
platform::ui::LRESULT SDKControlDispatch(platform::ui::HWND window, platform::UINT message,
                                         platform::WPARAM wParam, platform::LPARAM lParam,
                                         SDKCustCtrlC* (*make)(platform::ui::HWND));

template <class T>
platform::ui::LRESULT SDKControlWindowProc(platform::ui::HWND window, platform::UINT message,
                                           platform::WPARAM wParam, platform::LPARAM lParam) {
  return SDKControlDispatch(window, message, wParam, lParam,
                            [](platform::ui::HWND w) -> SDKCustCtrlC* { return new T(w); });
}

// The framework control of a window (its user data), or null.
SDKCustCtrlC* SDKControlOf(platform::ui::HWND window);

// The process-wide driver of the dialog being built: controls being created take it.
void SDKSetCurrentDriver(SDKDriverBaseC* driver);
SDKDriverBaseC* SDKGetCurrentDriver();
