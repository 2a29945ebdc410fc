#pragma once
// A control object over a window of the dialog: it takes the window's messages (the window is
// subclassed) and passes what it does not handle to the window's own procedure. The object is
// owned by its dialog object; the window lets go of it when it is destroyed, and the object lets
// go of the window when it goes first.

#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace brisko {

class CControlWnd {
 public:
  CControlWnd() = default;
  virtual ~CControlWnd();
  CControlWnd(const CControlWnd&) = delete;
  CControlWnd& operator=(const CControlWnd&) = delete;

  // Takes over the dialog item `id` of `dialog`; false when there is no such item or it already
  // belongs to a control object.
  bool SubclassDlgItem(int id, platform::ui::HWND dialog);
  bool SubclassWindow(platform::ui::HWND window);
  // Gives the window its own procedure back (the window stays).
  void UnsubclassWindow();

  platform::ui::HWND m_hWnd = nullptr;

 protected:
  // Called once the window is taken over.
  virtual void OnAttached() {}
  virtual platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  platform::ui::LRESULT Default(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

 private:
  static platform::ui::LRESULT Procedure(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);
  platform::ui::WNDPROC m_Previous = nullptr;
};

}  // namespace brisko
